// The Installer's menu and desktop entries as desktops take them: loaded by
// GLib's desktop-entry loader and launched by it, with a default handler of
// the test's own (temporary XDG folders) that records what a document entry
// hands it.
#include <gtest/gtest.h>

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <algorithm>
#include <set>

#include "platform/process_spawn.h"
#include "setup/installer/installer_runs.h"
#include "setup/setup_sandbox.h"
#include "support/desktop_handler.h"

namespace {

using setuptest::Sandbox;
namespace fs = std::filesystem;

// Every desktop entry below a folder, by its path relative to it.
std::map<std::string, fs::path> EntriesBelow(const fs::path& folder)
{
    std::map<std::string, fs::path> entries;
    if (!fs::exists(folder)) {
        return entries;
    }
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file() && entry.path().extension() == ".desktop" &&
            entry.path().filename() != "veyra-test-handler.desktop") {
            entries[fs::relative(entry.path(), folder).string()] = entry.path();
        }
    }
    return entries;
}

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using AppInfo = std::unique_ptr<GDesktopAppInfo, GObjectUnref>;

// GLib's loader takes the entry, a menu shows it, and it has the name and category given.
AppInfo Load(const fs::path& file, const std::string& name)
{
    AppInfo info(g_desktop_app_info_new_from_filename(file.c_str()));
    EXPECT_TRUE(info != nullptr) << "GLib refuses " << file << ":\n" << Sandbox::Read(file);
    if (info != nullptr) {
        GAppInfo* app = G_APP_INFO(info.get());
        EXPECT_TRUE(g_app_info_should_show(app)) << file;
        EXPECT_EQ(std::string(g_app_info_get_name(app)), name) << file;
        const char* categories = g_desktop_app_info_get_categories(info.get());
        EXPECT_EQ(std::string(categories != nullptr ? categories : ""), "Game;") << file;
    }
    return info;
}

bool Launch(const AppInfo& info)
{
    GError* error = nullptr;
    const bool launched = g_app_info_launch(G_APP_INFO(info.get()), nullptr, nullptr, &error) != FALSE;
    EXPECT_TRUE(launched) << (error != nullptr ? error->message : "");
    if (error != nullptr) {
        g_error_free(error);
    }
    return launched;
}

// The type the desktop's opener gives a document, asked of it in a process of
// its own (it reads the file types of the folders set for the test).
std::string TypeOf(const fs::path& file)
{
    std::string output;
    int exitCode = -1;
    EXPECT_TRUE(platform::RunProgramCaptured({"gio", "info", "-a", "standard::content-type", file.string()},
                                             output, exitCode));
    const std::string key = "standard::content-type: ";
    const std::size_t at = output.find(key);
    EXPECT_NE(at, std::string::npos) << output;
    if (at == std::string::npos) {
        return {};
    }
    const std::size_t end = output.find('\n', at);
    return output.substr(at + key.size(),
                         end == std::string::npos ? std::string::npos : end - at - key.size());
}

// The ids of the entries a merged menu file puts into the menu.
std::set<std::string> MenuFileIds(const fs::path& menuFile)
{
    std::set<std::string> ids;
    const std::string text = Sandbox::Read(menuFile);
    for (std::size_t at = text.find("<Filename>"); at != std::string::npos;
         at = text.find("<Filename>", at + 1)) {
        const std::size_t end = text.find("</Filename>", at);
        ids.insert(text.substr(at + 10, end - at - 10));
    }
    return ids;
}

// A desktop-file id: the entry's path below "applications" with '-' for '/'.
std::string DesktopId(const std::string& relative)
{
    std::string id = relative;
    std::replace(id.begin(), id.end(), '/', '-');
    return id;
}

// A medium whose menu holds the game, documents of three kinds (one with a
// name that would be an option, field codes and shell words if it were not
// quoted) and whose desktop holds the game and its manual; installed into a
// folder whose name would be an option and shell words too.
TEST(MenuEntriesOpen, EveryEntryLoadsAndOpensItsTarget)
{
    Sandbox sandbox;
    const testsupport::DesktopHandler handler(sandbox.Root() / "desktop", "%f");
    // No '%' in the folder: the Installer refuses one, as GLib's menus cannot start a program there.
    const std::string odd = "-x $HOME 'q' `id`";
    std::string settings =
        "#InstallerSetupFileVersion = 100\n#GameName = \"Demo\"\n#Registry = \"SOFTWARE\\Corvel\\Demo\"\n"
        "#DefaultGameMakerName = \"Corvel\"\n#DefaultGameMakerProgramMenuName = \"Corvel\"\n"
        "#DefaultGameFolderName = \"Demo\"\n#GameExeFileName = \"Game.exe\"\n"
        "#UninstallerExeFileName = \"Uninstall.exe\"\n"
        "#Shortcut = \"Game.exe\", \"Play Demo\"\n"
        "#Shortcut = \"Manual.txt\", \"Manual\"\n"
        "#Shortcut = \"Doc\\-x %f %u $HOME 'q' `id` .html\", \"Read Me\"\n"
        "#Shortcut = \"Demo.ini\", \"Settings\"\n"
        "#DesktopShortcut = \"Game.exe\", \"Demo\"\n"
        "#DesktopShortcut = \"Manual.txt\", \"Demo Manual\"\n";
    const fs::path gameRecord = sandbox.Root() / "game-ran";
    sandbox.WriteMedium(
        settings,
        {{"Game.exe", "#!/bin/sh\nprintf '%s\\n' \"$PWD\" \"$#\" > '" + gameRecord.string() + "'\n"},
         {"Manual.txt", "the manual\n"},
         {"Doc\\-x %f %u $HOME 'q' `id` .html", "<html><body>read me</body></html>\n"},
         {"Demo.ini", "[Demo]\nVolume=3\n"},
         {"Uninstall", "#!/bin/sh\n"}});
    fs::permissions(sandbox.InstallSet() / "InstallData" / "Game.exe", fs::perms::owner_exec,
                    fs::perm_options::add);
    const fs::path chosen = sandbox.Root() / ("Games " + odd);
    const fs::path folder = chosen / "Demo";

    ASSERT_TRUE(
        setuptest::RunInstaller(sandbox, "folder " + chosen.string() + "\npress 1004\nanswer yes\n").ok);
    ASSERT_TRUE(fs::exists(folder / "Game.exe"));

    std::vector<std::string> types;
    for (const char* document : {"Manual.txt", "Demo.ini"}) {
        types.push_back(TypeOf(folder / document));
    }
    types.push_back(TypeOf(folder / "Doc" / "-x %f %u $HOME 'q' `id` .html"));
    handler.Handle(types);

    struct Expected {
        fs::path file;
        std::string name;
        fs::path target;  // a document the handler is given; empty for the game
    };
    const fs::path menu = handler.DataHome() / "applications";
    const std::vector<Expected> expected = {
        {menu / "Corvel" / "Demo" / "Play Demo.desktop", "Play Demo", {}},
        {menu / "Corvel" / "Demo" / "Manual.desktop", "Manual", folder / "Manual.txt"},
        {menu / "Corvel" / "Demo" / "Read Me.desktop", "Read Me",
         folder / "Doc" / "-x %f %u $HOME 'q' `id` .html"},
        {menu / "Corvel" / "Demo" / "Settings.desktop", "Settings", folder / "Demo.ini"},
        {sandbox.Desktop() / "Demo.desktop", "Demo", {}},
        {sandbox.Desktop() / "Demo Manual.desktop", "Demo Manual", folder / "Manual.txt"},
    };
    std::set<fs::path> written;
    for (const auto& below : {EntriesBelow(menu), EntriesBelow(sandbox.Desktop())}) {
        for (const auto& [relative, file] : below) {
            written.insert(file);
        }
    }
    std::set<fs::path> listed;
    for (const Expected& entry : expected) {
        listed.insert(entry.file);
    }
    EXPECT_EQ(written, listed);

    for (const Expected& entry : expected) {
        SCOPED_TRACE(entry.file.string());
        AppInfo info = Load(entry.file, entry.name);
        if (info == nullptr) {
            continue;
        }
        handler.Forget();
        fs::remove(gameRecord);
        ASSERT_TRUE(Launch(info));
        if (entry.target.empty()) {
            // The game starts in its install folder, with nothing added to its command.
            for (int i = 0; i < 3000 && !fs::exists(gameRecord); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            EXPECT_EQ(Sandbox::Read(gameRecord), folder.string() + "\n0\n");
        } else {
            EXPECT_EQ(handler.Received(), "1\n" + entry.target.string() + "\n");
        }
    }

    // The menu file names each menu entry by the id desktops give it.
    std::set<std::string> ids;
    for (const auto& [relative, file] : EntriesBelow(menu)) {
        ids.insert(DesktopId(relative));
    }
    EXPECT_EQ(
        MenuFileIds(handler.ConfigHome() / "menus" / "applications-merged" / "veyrarun-Corvel-Demo.menu"),
        ids);
}

// The sample medium's own entries: its game and its settings file, which the
// desktop's handler opens.
TEST(MenuEntriesOpen, TheSampleMediumsSettingsOpenFromTheMenu)
{
    Sandbox sandbox;
    const testsupport::DesktopHandler handler(sandbox.Root() / "desktop", "%f");
    const fs::path medium = VEYRA_SETUP_MEDIUM_DIR;
    fs::current_path(medium / "InstallSet");
    std::string output;
    int exitCode = -1;
    ASSERT_TRUE(platform::RunProgramCaptured({(medium / "InstallSet" / "Installer").string(), "--headless",
                                              "--respond", (medium / "install.txt").string()},
                                             output, exitCode));
    ASSERT_EQ(exitCode, 0) << output;
    const fs::path folder = handler.DataHome() / "VeyraRun" / "Hello";
    handler.Handle({TypeOf(folder / "VeyraStart.ini")});

    // "ハロー" and "ハローの設定" in the game's menu folder "VeyraRun/ハロー".
    const std::string hello = "\xE3\x83\x8F\xE3\x83\xAD\xE3\x83\xBC";
    const std::string settings = hello + "\xE3\x81\xAE\xE8\xA8\xAD\xE5\xAE\x9A";
    const fs::path menu = handler.DataHome() / "applications" / "VeyraRun" / hello;
    const std::map<std::string, fs::path> written = EntriesBelow(menu);
    EXPECT_EQ(written.size(), 2u);
    AppInfo game = Load(menu / (hello + ".desktop"), hello);
    if (game != nullptr) {
        const char* command = g_app_info_get_commandline(G_APP_INFO(game.get()));
        EXPECT_EQ(std::string(command != nullptr ? command : ""),
                  "\"" + (folder / "VeyraRun").string() + "\"");
    }
    EXPECT_TRUE(Load(sandbox.Desktop() / (hello + ".desktop"), hello) != nullptr);
    AppInfo settingsEntry = Load(menu / (settings + ".desktop"), settings);
    ASSERT_TRUE(settingsEntry != nullptr);
    handler.Forget();
    ASSERT_TRUE(Launch(settingsEntry));
    EXPECT_EQ(handler.Received(), "1\n" + (folder / "VeyraStart.ini").string() + "\n");

    // Removed again by the uninstaller.
    fs::current_path(sandbox.Root());
    ASSERT_TRUE(platform::RunProgramCaptured(
        {(folder / "Uninstall").string(), "--headless", "--respond", (medium / "uninstall.txt").string()},
        output, exitCode));
    EXPECT_EQ(exitCode, 0) << output;
    EXPECT_EQ(EntriesBelow(handler.DataHome() / "applications"), (std::map<std::string, fs::path>{}));
    EXPECT_EQ(EntriesBelow(sandbox.Desktop()), (std::map<std::string, fs::path>{}));
}

}  // namespace
