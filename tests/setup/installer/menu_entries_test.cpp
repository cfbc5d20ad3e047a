// The Installer's menu and desktop entries as desktops take them: loaded by
// GLib's desktop-entry loader and launched by it, with a default handler of
// the test's own (temporary XDG folders) that records what a document entry
// hands it.
#include <gtest/gtest.h>

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <sys/wait.h>

#include <algorithm>
#include <set>

#include "base/sjis_literal.h"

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

// Launches the entry as a menu does and waits for the program it started to end.
bool LaunchAndWait(const AppInfo& info)
{
    GPid pid = 0;
    GError* error = nullptr;
    const bool launched =
        g_desktop_app_info_launch_uris_as_manager(
            info.get(), nullptr, nullptr,
            static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr, nullptr,
            [](GDesktopAppInfo*, GPid started, gpointer out) { *static_cast<GPid*>(out) = started; }, &pid,
            &error) != FALSE;
    EXPECT_TRUE(launched) << (error != nullptr ? error->message : "");
    if (error != nullptr) {
        g_error_free(error);
    }
    int status = 0;
    return launched && pid > 0 && waitpid(pid, &status, 0) == pid;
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
        if (entry.target.empty()) {
            // The game starts in its install folder, with nothing added to its command.
            ASSERT_TRUE(LaunchAndWait(info));
            EXPECT_EQ(Sandbox::Read(gameRecord), folder.string() + "\n0\n");
        } else {
            ASSERT_TRUE(Launch(info));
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

// Names with '%' in every key of an entry that carries a name (Name, Exec,
// Path, Icon, the menu's folders): each entry loads and starts through GLib,
// or the install is refused before anything is copied. The rows install games
// of their own side by side.
TEST(MenuEntriesOpen, NamesWithPercentLoadAndStartOrAreRefusedBeforeCopying)
{
    Sandbox sandbox;
    const testsupport::DesktopHandler handler(sandbox.Root() / "desktop", "%f");
    const fs::path menu = handler.DataHome() / "applications";
    const fs::path record = sandbox.Root() / "game-ran";
    struct Row {
        const char* what;
        std::string chosen;      // below the sandbox
        std::string gameFolder;  // "DefaultGameFolderName"
        std::string menuFolder;  // "DefaultGameMakerProgramMenuName"
        std::string game;        // "GameName", the game's folder of the menu
        std::string program;     // "GameExeFileName", the shortcut's target
        std::string shortcut;    // the program's entry, in the menu and on the desktop
        std::string document;    // a document's entry of the same name, when not empty
        std::string refusal;     // the message when the install is refused
    };
    // A refusal says what is wrong with which name: the medium's target, or the chosen folder.
    const std::string badTarget =
        "ショートカットのリンク先名が不正です\n\n【 Demo 5/Run=100%.exe 】\n\n"_sj
        "リンク先に「=」と「%」の両方を含むプログラムは\n"_sj
        "メニューやデスクトップから起動できません"_sj;
    const std::string badFolder =
        "インストールフォルダ名が不正です\n\n【 "_sj + (sandbox.Root() / "Games 5%").string() +
        " 】\n\n「%」を含むフォルダからは、リンク先に「=」を含むプログラム「Run=1.exe」を\n"_sj
        "メニューやデスクトップから起動できません"_sj;
    const std::vector<Row> rows = {
        {"a program named with '%'", "Games", "Demo", "Corvel", "Demo", "Run 100%.exe", "Run 100%", "", ""},
        {"a chosen folder with '%'", "Games 100%", "Demo", "Corvel", "Demo 2", "Game.exe", "Play",
         "Read 5%.txt", ""},
        {"the game's folder and menu names with '%'", "Games", "Demo 100%", "Corvel 5%", "Demo 100%",
         "Game.exe", "Play 100%", "Manual 1%.txt", ""},
        {"a program named with '=' where no '%' is", "Games", "Demo 4", "Corvel", "Demo 4", "Run=1.exe",
         "Run=1", "", ""},
        {"a program named with '=' and '%'", "Games", "Demo 5", "Corvel", "Demo 5", "Run=100%.exe", "Run", "",
         badTarget},
        {"a program named with '=' in a chosen folder with '%'", "Games 5%", "Demo 6", "Corvel", "Demo 6",
         "Run=1.exe", "Run", "", badFolder},
    };
    int number = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string& game = row.game;
        std::string settings =
            "#GameName = \"" + game + "\"\n#Registry = \"SOFTWARE\\Corvel\\Game" + std::to_string(++number) +
            "\"\n#DefaultGameMakerName = \"Corvel\"\n#DefaultGameMakerProgramMenuName = \"" + row.menuFolder +
            "\"\n#DefaultGameFolderName = \"" + row.gameFolder + "\"\n#GameExeFileName = \"" + row.program +
            "\"\n#UninstallerExeFileName = \"Uninstall.exe\"\n#Shortcut = \"" + row.program + "\", \"" +
            row.shortcut + "\"\n#DesktopShortcut = \"" + row.program + "\", \"" + row.shortcut + "\"\n";
        std::map<std::string, std::string> files = {
            {row.program, "#!/bin/sh\nprintf '%s\\n' \"$PWD\" \"$#\" > '" + record.string() + "'\n"},
            {row.program.substr(0, row.program.size() - 4) + ".png", "the game's picture"},
            {"Uninstall", "#!/bin/sh\n"}};
        if (!row.document.empty()) {
            settings += "#Shortcut = \"" + row.document + "\", \"" +
                        row.document.substr(0, row.document.size() - 4) + "\"\n";
            files[row.document] = "the manual\n";
        }
        sandbox.WriteMedium(settings, files);
        fs::permissions(sandbox.InstallSet() / "InstallData" / row.program, fs::perms::owner_exec,
                        fs::perm_options::add);
        const fs::path folder = sandbox.Root() / row.chosen / row.gameFolder;
        const setuptest::Outcome outcome = setuptest::RunInstaller(
            sandbox, "folder " + (sandbox.Root() / row.chosen).string() + "\npress 1004\nanswer yes\n");

        const fs::path gameMenu = menu / row.menuFolder / game;
        if (!row.refusal.empty()) {
            ASSERT_FALSE(outcome.messages.empty());
            EXPECT_EQ(outcome.messages[0], row.refusal);
            EXPECT_FALSE(fs::exists(folder));
            EXPECT_FALSE(fs::exists(gameMenu));
            EXPECT_FALSE(fs::exists(sandbox.Desktop() / (row.shortcut + ".desktop")));
            continue;
        }
        ASSERT_TRUE(outcome.ok);
        const std::string program = row.program.substr(0, row.program.size() - 4);
        for (const fs::path& entry :
             {gameMenu / (row.shortcut + ".desktop"), sandbox.Desktop() / (row.shortcut + ".desktop")}) {
            SCOPED_TRACE(entry.string());
            AppInfo info = Load(entry, row.shortcut);
            if (info == nullptr) {
                continue;
            }
            // The game's picture beside its program is the icon, by its path.
            GIcon* icon = g_app_info_get_icon(G_APP_INFO(info.get()));
            ASSERT_TRUE(icon != nullptr && G_IS_FILE_ICON(icon));
            char* iconPath = g_file_get_path(g_file_icon_get_file(G_FILE_ICON(icon)));
            EXPECT_EQ(std::string(iconPath != nullptr ? iconPath : ""),
                      (folder / (program + ".png")).string());
            g_free(iconPath);
            // The game starts in its install folder, with nothing added to its command.
            fs::remove(record);
            ASSERT_TRUE(LaunchAndWait(info));
            EXPECT_EQ(Sandbox::Read(record), folder.string() + "\n0\n");
        }
        if (!row.document.empty()) {
            handler.Handle({TypeOf(folder / row.document)});
            const std::string name = row.document.substr(0, row.document.size() - 4);
            AppInfo info = Load(gameMenu / (name + ".desktop"), name);
            if (info != nullptr) {
                handler.Forget();
                ASSERT_TRUE(Launch(info));
                EXPECT_EQ(handler.Received(), "1\n" + (folder / row.document).string() + "\n");
            }
        }
        // The menu's folders are named as the game's medium names them.
        GKeyFile* directory = g_key_file_new();
        const fs::path description = handler.DataHome() / "desktop-directories" /
                                     ("veyrarun-" + row.menuFolder + "-" + game + ".directory");
        ASSERT_TRUE(g_key_file_load_from_file(directory, description.c_str(), G_KEY_FILE_NONE, nullptr))
            << description;
        char* shown = g_key_file_get_locale_string(directory, "Desktop Entry", "Name", nullptr, nullptr);
        EXPECT_EQ(std::string(shown != nullptr ? shown : ""), game);
        g_free(shown);
        g_key_file_free(directory);
    }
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
