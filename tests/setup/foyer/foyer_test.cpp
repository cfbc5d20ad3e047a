// Foyer's menu: button states, the programs it starts, and its picture.
#include "setup/foyer/foyer.h"
#include "base/sjis_literal.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/registry_store.h"
#include "setup/setup_sandbox.h"

namespace {

using setuptest::Sandbox;
namespace fs = std::filesystem;

// One call to the replaced launcher. The launcher's second argument is not kept, so these tests do
// not check it.
struct Launch {
    std::string program;
    std::string folder;
};

// Runs the menu without a screen or real processes: the launcher only records its calls, the
// runner collects message boxes, and commands go straight to DialogProc. Tests must send
// kDialogInit before pressing a button, as that is when the menu reads its settings.
class FoyerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Sandbox::Write(sandbox.InstallSet() / "Installer.ini", setuptest::kSettings);
        // The working folder is the parent of the install set, yet the programs are expected to
        // start from the install set itself.
        fs::current_path(sandbox.InstallSet().parent_path());
        runner.SetQuiet(true);
        SetDialogRunner(&runner);
        SetFoyerLauncher([this](const std::string& program, const std::string&, const std::string& folder) {
            launches.push_back({program, folder});
            return true;
        });
    }
    void TearDown() override
    {
        // The launcher captures this fixture and the runner is one of its members, so both hooks
        // are cleared before the fixture is destroyed.
        SetFoyerLauncher({});
        SetDialogRunner(nullptr);
    }
    // Only the registry value is written. The folder and its files need not exist, which lets
    // tests register a game whose programs are missing.
    void Install(const fs::path& folder)
    {
        platform::RegistryStore().SetString("HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvel\\Demo", "InstallPath",
                                            Sandbox::Engine(folder));
    }
    void Press(HeadlessDialogWindow& window, int id) { dialog.DialogProc(window, kDialogCommand, id, 0); }

    Sandbox sandbox;
    ScriptedDialogRunner runner;
    std::vector<Launch> launches;
    CMenuDlg dialog;
};

// Visible, enabled.
using State = std::pair<bool, bool>;

TEST_F(FoyerTest, ButtonStates)
{
    // Each State is visible, then enabled. Settings with only a game name hide Play and Uninstall.
    // With the full settings both stay visible and are enabled only when the game is registered,
    // while Install is then disabled but still visible.
    struct Case {
        const char* settings;
        bool installed;
        State install, play, directx, uninstall;
    };
    const Case cases[] = {
        {"#GameName = \"Demo\"", false, {true, true}, {false, false}, {true, false}, {false, false}},
        {setuptest::kSettings, true, {true, false}, {true, true}, {true, false}, {true, true}},
        {setuptest::kSettings, false, {true, true}, {true, false}, {true, false}, {true, false}},
    };
    for (const Case& c : cases) {
        Sandbox::Write(sandbox.InstallSet() / "Installer.ini", c.settings);
        platform::RegistryStore store;
        // The second case registers the game, so without this the third would still find it
        // installed.
        store.DeleteKey("HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvel\\Demo");
        if (c.installed) {
            Install(sandbox.Root() / "game");
        }
        CMenuDlg menu;
        HeadlessDialogWindow window(MenuDialogTemplate());
        menu.DialogProc(window, kDialogInit, 0, 0);
        EXPECT_FALSE(window.Ended());
        EXPECT_EQ(window.GetCaption(), "『Demo』スタートメニュー"_sj);
        auto state = [&](int id) { return State(window.IsVisible(id), window.IsEnabled(id)); };
        EXPECT_EQ(state(1001), c.install) << c.settings << c.installed;
        EXPECT_EQ(state(1002), c.play) << c.settings << c.installed;
        EXPECT_EQ(state(1003), c.directx);
        EXPECT_EQ(state(1004), c.uninstall) << c.settings << c.installed;
        EXPECT_EQ(state(1005), State(true, true));
    }
}

TEST_F(FoyerTest, StartsInstallerGameAndUninstaller)
{
    // Installer is started without its extension when that file exists.
    Sandbox::Write(sandbox.InstallSet() / "Installer", "#!/bin/sh\n");
    HeadlessDialogWindow window(MenuDialogTemplate());
    dialog.DialogProc(window, kDialogInit, 0, 0);
    Press(window, 1001);
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].program, Sandbox::Engine(sandbox.InstallSet() / "Installer"));
    EXPECT_EQ(launches[0].folder, Sandbox::Engine(sandbox.InstallSet()));
    // Starting the installer ends the menu, while starting the game, checked below, leaves it
    // open.
    EXPECT_TRUE(window.Ended());

    fs::path game = sandbox.Root() / "game";
    // The game is registered but has no files yet, so the first press on Play shows a message and
    // launches nothing. The launch count stays at 1, which is why the next two launches are at
    // indexes 1 and 2.
    Install(game);
    HeadlessDialogWindow installed(MenuDialogTemplate());
    dialog.DialogProc(installed, kDialogInit, 0, 0);
    Press(installed, 1002);
    EXPECT_FALSE(installed.Ended());
    ASSERT_EQ(runner.Messages().size(), 1u);
    EXPECT_EQ(runner.Messages()[0].request.text, "ゲームの実行ファイルが存在しません"_sj);
    // The files are added while the menu is open and the next presses find them, so the program is
    // looked up at each press and not once at the start.
    Sandbox::Write(game / "Game.exe", "x");
    Sandbox::Write(game / "Uninstall", "x");
    Press(installed, 1002);
    Press(installed, 1004);
    ASSERT_EQ(launches.size(), 3u);
    EXPECT_EQ(launches[1].program, Sandbox::Engine(game / "Game.exe"));
    EXPECT_EQ(launches[1].folder, Sandbox::Engine(game));
    EXPECT_EQ(launches[2].program, Sandbox::Engine(game / "Uninstall"));
}

TEST_F(FoyerTest, MissingUninstallerOffersSweeper)
{
    Install(sandbox.Root() / "game");
    // The folder is registered but holds no uninstaller, so Uninstall asks a yes/no question. Both
    // answers must leave the menu open with the game shown as not installed; only "yes" starts a
    // program.
    for (const char* answer : {"answer no\n", "answer yes\n"}) {
        std::deque<DialogStep> steps;
        int badLine = 0;
        ParseDialogScript(answer, steps, badLine);
        ScriptedDialogRunner scripted(steps);
        scripted.SetQuiet(true);
        SetDialogRunner(&scripted);
        // The list belongs to the fixture and outlives a pass, so it is emptied to make the counts
        // below hold for this answer alone.
        launches.clear();
        HeadlessDialogWindow window(MenuDialogTemplate());
        dialog.DialogProc(window, kDialogInit, 0, 0);
        Press(window, 1004);
        ASSERT_EQ(scripted.Messages().size(), 1u);
        EXPECT_EQ(scripted.Messages()[0].request.buttons, MessageButtons::YesNo);
        EXPECT_FALSE(window.Ended());
        // The menu shows the game as not installed.
        EXPECT_TRUE(window.IsEnabled(1001));
        EXPECT_FALSE(window.IsEnabled(1002));
        EXPECT_FALSE(window.IsEnabled(1004));
        if (std::string(answer) == "answer yes\n") {
            ASSERT_EQ(launches.size(), 1u);
            // Sweeper comes from the install set and runs there, not in the registered game
            // folder.
            EXPECT_EQ(launches[0].program, Sandbox::Engine(sandbox.InstallSet() / "Sweeper.exe"));
            EXPECT_EQ(launches[0].folder, Sandbox::Engine(sandbox.InstallSet()));
        } else {
            EXPECT_TRUE(launches.empty());
        }
    }
}

TEST_F(FoyerTest, UnreadableSettingsEndTheMenu)
{
    // The file can be read, but ".." is refused as a game name, which counts as a failed load.
    Sandbox::Write(sandbox.InstallSet() / "Installer.ini", "#GameName = \"..\"");
    HeadlessDialogWindow window(MenuDialogTemplate());
    dialog.DialogProc(window, kDialogInit, 0, 0);
    EXPECT_TRUE(window.Ended());
    EXPECT_EQ(window.Result(), -1);
    ASSERT_EQ(runner.Messages().size(), 1u);
    // rfind with position 0 matches only at the start, so the message may go on after this
    // sentence.
    EXPECT_EQ(
        runner.Messages()[0].request.text.rfind("インストーラ設定ファイルの読み込みに失敗しました"_sj, 0),
        0u);
}

TEST_F(FoyerTest, RealStartRunsInTheProgramsFolder)
{
    // An empty function takes out the recording launcher, so FoyerLaunch starts a real process.
    SetFoyerLauncher({});
    fs::path program = sandbox.InstallSet() / "Installer";
    // The script writes to a relative path, so both the place of started.txt and the folder named
    // in it show where the process ran.
    Sandbox::Write(program, "#!/bin/sh\npwd > started.txt\n");
    fs::permissions(program, fs::perms::owner_all);
    // The call names Installer.exe, but the test provides only the script without an extension,
    // which must be found in its place.
    ASSERT_TRUE(FoyerLaunch(Sandbox::Engine(sandbox.InstallSet() / "Installer.exe"), {}));
    // The program runs on its own after the call returns, so this polls for up to 200 times 25 ms,
    // or 5 seconds. It waits for text and not just for the file, because the shell creates the
    // file before pwd writes to it.
    for (int i = 0; i < 200 && Sandbox::Read(sandbox.InstallSet() / "started.txt").empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    EXPECT_EQ(Sandbox::Read(sandbox.InstallSet() / "started.txt"), sandbox.InstallSet().string() + "\n");
    EXPECT_FALSE(FoyerLaunch(Sandbox::Engine(sandbox.InstallSet() / "Missing.exe"), {}));
}

// A 24-bit bitmap as the picture files are laid out; `rows` are top-down.
std::vector<std::uint8_t> Bitmap(int width, int height, std::uint8_t seed)
{
    // Bitmap rows are padded to a multiple of 4 bytes: width 3 gives 9 bytes padded to 12, width 5
    // gives 15 padded to 16.
    int rowSize = (width * 3 + 3) / 4 * 4;
    // The pixels start after a 14-byte file header and a 40-byte info header. A 3 by 2 picture
    // takes 54 + 2 * 12 = 78 bytes.
    std::vector<std::uint8_t> file(54 + static_cast<std::size_t>(rowSize) * height, 0);
    // Header numbers are little-endian, lowest byte first.
    auto put32 = [&](std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            file[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
        }
    };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, static_cast<std::uint32_t>(file.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<std::uint32_t>(width));
    put32(22, static_cast<std::uint32_t>(height));
    file[26] = 1;
    file[28] = 24;
    for (std::size_t i = 54; i < file.size(); ++i) {
        // Each byte depends on its position, so a wrong row or offset shows up. With seed 5, byte
        // 54 is 383 mod 256 = 127 and byte 66, where the second row starts, is 467 mod 256 = 211.
        file[i] = static_cast<std::uint8_t>(i * 7 + seed);
    }
    return file;
}

TEST(FoyerPictureTest, DecodesAndDrawsTopDown)
{
    std::vector<std::uint8_t> file = Bitmap(3, 2, 5);
    CDIBSurface surface;
    ASSERT_TRUE(DecodeFoyerPicture(surface, file));
    EXPECT_EQ(surface.Width(), 3);
    // The surface's rows are 16 bytes apart but the file's are 12, so its second row starts at 16
    // where the file's starts at 54 + 12.
    EXPECT_EQ(surface.BytesPerRow(), 16);
    // The bottom row of the file is the first row of the surface.
    EXPECT_EQ(surface.Pixels()[0], file[54]);
    EXPECT_EQ(surface.Pixels()[16], file[54 + 12]);

    Sandbox sandbox;
    Sandbox::Write(sandbox.InstallSet() / "Installer.ini", setuptest::kSettings);
    Sandbox::Write(sandbox.InstallSet() / "Foyer.bmp", std::string(file.begin(), file.end()));
    fs::current_path(sandbox.InstallSet().parent_path());
    CMenuDlg menu;
    HeadlessDialogWindow window(MenuDialogTemplate());
    menu.DialogProc(window, kDialogInit, 0, 0);
    // Zero-filled, so that pixels the drawing must leave alone can be told from drawn ones. The
    // target is 4 by 4 with 4 bytes per pixel, larger than the 3 by 2 picture both ways.
    std::vector<std::uint8_t> pixels(4 * 4 * 4, 0);
    DrawItemTarget target{1006, 4, 4, 16, pixels.data()};
    ASSERT_EQ(menu.DialogProc(window, kDialogDrawItem, 0, reinterpret_cast<std::intptr_t>(&target)), 1);
    EXPECT_EQ(pixels[0], file[54 + 12]);  // top-left is the file's last row
    EXPECT_EQ(pixels[16], file[54]);      // then the first
    EXPECT_EQ(pixels[3 * 4], 0);          // beyond the picture's width: untouched
    EXPECT_EQ(pixels[2 * 16], 0);         // beyond its height: untouched
    menu.DialogProc(window, kDialogClose, 0, 0);
    // After closing, the same draw request returns 0 and is no longer handled.
    EXPECT_EQ(menu.DialogProc(window, kDialogDrawItem, 0, reinterpret_cast<std::intptr_t>(&target)), 0);
}

TEST(FoyerPictureTest, RefusesWhatItsHeaderCannotBack)
{
    struct Case {
        const char* name;
        std::function<void(std::vector<std::uint8_t>&)> change;
    };
    // Each change breaks one thing in a valid 5 by 3 picture of 102 bytes. The height bytes become
    // 0xFFFFFFFE, which is -2. Setting byte 21 to 0x40 makes the width 0x40000005, and three times
    // that no longer fits a signed 32-bit int. The cut to 30 bytes ends just before the
    // compression field.
    const Case cases[] = {
        {"signature", [](auto& f) { f[0] = 'X'; }},
        {"32 bits", [](auto& f) { f[28] = 32; }},
        {"pixel offset", [](auto& f) { f[10] = 60; }},
        {"negative height", [](auto& f) { f[22] = 0xFE, f[23] = f[24] = f[25] = 0xFF; }},
        {"zero width", [](auto& f) { f[18] = 0; }},
        {"huge width", [](auto& f) { f[21] = 0x40; }},
        {"compressed", [](auto& f) { f[30] = 1; }},
        {"one byte short", [](auto& f) { f.pop_back(); }},
        {"header only", [](auto& f) { f.resize(54); }},
        {"cut header", [](auto& f) { f.resize(30); }},
        {"empty", [](auto& f) { f.clear(); }},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> file = Bitmap(5, 3, 1);
        c.change(file);
        CDIBSurface surface;
        EXPECT_FALSE(DecodeFoyerPicture(surface, file)) << c.name;
        // A refused picture must also leave the surface without a bitmap, not half filled.
        EXPECT_FALSE(surface.HasBitmap()) << c.name;
    }
}

}  // namespace
