// Installs into a temporary HOME through the real dialogs, driven by a script.
#include "base/sjis_literal.h"

#include <gtest/gtest.h>

#include <deque>

#include "platform/process_spawn.h"
#include "platform/registry_store.h"
#include "setup/common/setup_path.h"
#include "setup/installer/install_registration.h"
#include "setup/installer/install_run.h"
#include "setup/installer/installer_app.h"
#include "setup/installer/installer_runs.h"
#include "setup/installer/main_dlg.h"
#include "setup/installer/uninstaller.h"
#include "setup/setup_sandbox.h"

namespace {

using setuptest::FilesLeft;
using setuptest::Outcome;
using setuptest::RunInstaller;
using setuptest::RunUninstaller;
using setuptest::Sandbox;
namespace fs = std::filesystem;

// 3u << 20 is 3,145,728 bytes, large next to the other files, so one byte can be changed inside
// it, its listed size can be made plainly wrong, and a stop can fall in the middle of the run.
const std::string kBig(3u << 20, 'q');

// Builds a fresh map on each call, so a test can add, change or erase files in its own copy
// without touching the others. The map sorts by path: "Data\Deep\small.txt" comes before
// "Data\big.bin" because 'D' sorts before 'b', and "Uninstall" comes last.
std::map<std::string, std::string> GameFiles()
{
    // The paths carry backslashes, as the medium's file list does; a test that looks for the
    // installed file must turn them into '/' first.
    return {{"Game.exe", "game program"},
            {"Manual.txt", "manual"},
            {"Uninstall", "#!/bin/sh\n"},
            {"Data\\big.bin", kBig},
            {"Data\\Deep\\small.txt", "small"}};
}

// Control 1004 starts the install from the main dialog, and the yes goes to the question asked
// before copying. A run that is refused before the dialog opens leaves both steps unused.
const char kInstallScript[] = "press 1004\nanswer yes\n";
// The full completion text, with the second paragraph that points to the manual. A game without a
// manual in its menu gets the first line alone, which
// CompletionMentionsTheManualOnlyWhenTheMenuHasOne checks.
constexpr auto& kDone =
    "インストールを完了しました\r\n\r\n※プレイングマニュアルは、スタートメニューより閲覧出来ます"_sj;

// Follows one install through its whole life: files and their permissions, save settings, store
// values, desktop and menu entries, the refusal of a second run, and removal. The later tests each
// vary one part of this path.
TEST(InstallerTest, InstallsFilesEntriesAndStoreValues)
{
    Sandbox sandbox;
    sandbox.WriteMedium(setuptest::kSettings, GameFiles());
    // Writes the same bytes again, so the size and CRC in the medium's list still fit, and then
    // marks the file executable there. The permission check further down thus shows that the bit
    // travels with the copy.
    sandbox.Write(sandbox.InstallSet() / "InstallData" / "Game.exe", "game program");
    fs::permissions(sandbox.InstallSet() / "InstallData" / "Game.exe", fs::perms::owner_exec,
                    fs::perm_options::add);
    Outcome outcome = RunInstaller(sandbox, kInstallScript);
    ASSERT_TRUE(outcome.ok);
    // A successful run shows two messages: the question before copying at index 0 and the
    // completion text at index 1. Failed runs that got past the question put their error at index
    // 1 in the same way.
    ASSERT_EQ(outcome.messages.size(), 2u);
    EXPECT_EQ(outcome.messages[1], kDone);

    fs::path folder = sandbox.Data() / "Corvel" / "Demo";
    for (const auto& [path, bytes] : GameFiles()) {
        // "Data\Deep\small.txt" becomes "Data/Deep/small.txt", the name the file has on the host.
        std::string host = path;
        std::replace(host.begin(), host.end(), '\\', '/');
        EXPECT_EQ(Sandbox::Read(folder / host), bytes) << path;
    }
    EXPECT_TRUE((fs::status(folder / "Game.exe").permissions() & fs::perms::owner_exec) != fs::perms::none);
    EXPECT_EQ(Sandbox::Read(folder / "InstallInfo" / "Installer.ini"), setuptest::kSettings);
    // The length of 12 must be given, because the text holds zero bytes and would otherwise end
    // after "SFSF". The byte at offset 8 is the save folder mode, 0 when no other mode was chosen;
    // SaveFolderModes covers the rest.
    EXPECT_EQ(Sandbox::Read(folder / "InstallInfo" / "SaveFolderSetting.ini"),
              std::string("SFSF\0\0\0\0\0\0\0\0", 12));

    platform::RegistryStore store;
    std::string text;
    // The store keeps folders in the engine's form of the path, while the uninstall command and
    // the desktop entries below use the host's form. Mixing the two up would make these
    // comparisons fail.
    std::string engineFolder = Sandbox::Engine(folder);
    ASSERT_TRUE(store.GetString("HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvel\\Demo", "InstallPath", text));
    EXPECT_EQ(text, engineFolder);
    const std::string entry =
        "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\CorvelGame_Demo";
    ASSERT_TRUE(store.GetString(entry, "UninstallString", text));
    // The command is a host path inside quotes, so a folder name with a space stays one argument.
    EXPECT_EQ(text, "\"" + folder.string() + "/Uninstall\"");
    ASSERT_TRUE(store.GetString(entry, "InstallLocation", text));
    // InstallLocation ends in a backslash, whereas InstallPath above holds the same folder without
    // one.
    EXPECT_EQ(text, engineFolder + "\\");
    ASSERT_TRUE(store.GetString(entry, "Publisher", text));
    EXPECT_EQ(text, "コルベル"_sj);
    ASSERT_TRUE(store.GetString(entry, "DisplayVersion", text));
    EXPECT_EQ(text, "1.00");
    std::uint32_t number = 0;
    ASSERT_TRUE(store.GetInteger(entry, "NoModify", number));
    EXPECT_EQ(number, 1u);

    // The menu file lies under the maker's and the game's folder and is named after the shortcut's
    // label, not after the program it starts.
    std::string menu = Sandbox::Read(sandbox.Menu() / "Corvel" / "Demo" / "Play Demo.desktop");
    EXPECT_NE(menu.find("Name=Play Demo\n"), std::string::npos) << menu;
    // Exec is compared up to its closing quote and line end, so an extra argument would be
    // noticed. Path makes the game start in its own folder.
    EXPECT_NE(menu.find("Exec=\"" + folder.string() + "/Game.exe\"\n"), std::string::npos) << menu;
    EXPECT_NE(menu.find("Path=" + folder.string() + "\n"), std::string::npos) << menu;
    // A document is opened by GLib's opener with the desktop's handler (the
    // suite MenuEntriesOpen starts them); every entry is a game's, with the
    // engine's picture where the game brings none.
    std::string manual = Sandbox::Read(sandbox.Menu() / "Corvel" / "Demo" / "Manual.desktop");
    // TryExec lets a desktop hide the entry where gio is not installed, and the "--" keeps a path
    // from being read as an option.
    EXPECT_NE(manual.find("Type=Application\nName=Manual\nTryExec=gio\nExec=gio open -- \"" +
                          folder.string() + "/Manual.txt\"\n"),
              std::string::npos)
        << manual;
    const fs::path icon = folder / "InstallInfo" / "VeyraRun.png";
    // The leading "\n" in both searches makes the key start its line, so a longer key that merely
    // ends in "Icon=" cannot match.
    for (const std::string& text : {menu, manual, Sandbox::Read(sandbox.Desktop() / "Demo.desktop")}) {
        EXPECT_NE(text.find("\nIcon=" + icon.string() + "\n"), std::string::npos) << text;
        EXPECT_NE(text.find("\nCategories=Game;\n"), std::string::npos) << text;
    }
    // These eight bytes are the PNG signature, so the icon must be a real picture file and not
    // just an existing path.
    EXPECT_EQ(Sandbox::Read(icon).substr(0, 8), "\x89PNG\r\n\x1a\n");

    // The maker's and the game's menu folders, the way the desktop's menu reads them.
    const fs::path directories = sandbox.Data() / "desktop-directories";
    // The maker's file is compared whole. Its name holds the maker alone, while the game's file
    // adds the game: "veyrarun-Corvel" against "veyrarun-Corvel-Demo".
    const std::string maker = Sandbox::Read(directories / "veyrarun-Corvel.directory");
    EXPECT_EQ(maker, "[Desktop Entry]\nType=Directory\nName=Corvel\nIcon=" + icon.string() + "\n");
    const std::string game = Sandbox::Read(directories / "veyrarun-Corvel-Demo.directory");
    EXPECT_NE(game.find("\nName=Demo\n"), std::string::npos) << game;
    const std::string merged = Sandbox::Read(sandbox.Home() / ".config" / "menus" / "applications-merged" /
                                             "veyrarun-Corvel-Demo.menu");
    // A desktop file's id is its path below the applications folder with '/' turned into '-', so
    // Corvel/Demo/Play Demo.desktop must be listed as "Corvel-Demo-Play Demo.desktop". A wrong id
    // would leave the submenu empty. The search starts at the first <Menu>, which leaves the
    // file's header unchecked.
    EXPECT_NE(merged.find("<Menu>\n  <Name>Applications</Name>\n"
                          "  <Menu>\n    <Name>Corvel</Name>\n"
                          "    <Directory>veyrarun-Corvel.directory</Directory>\n"
                          "    <Menu>\n      <Name>Demo</Name>\n"
                          "      <Directory>veyrarun-Corvel-Demo.directory</Directory>\n"
                          "      <Include>\n"
                          "        <Filename>Corvel-Demo-Play Demo.desktop</Filename>\n"
                          "        <Filename>Corvel-Demo-Manual.desktop</Filename>\n"
                          "      </Include>\n"
                          "    </Menu>\n  </Menu>\n</Menu>\n"),
              std::string::npos)
        << merged;

    // The same game again is refused while it is installed.
    Outcome again = RunInstaller(sandbox, kInstallScript);
    // The refusal rests on the store key of the first run:
    // InstallingAgainKeepsTheEarlierInstallUninstallable deletes that key and is then let through.
    // It comes as the single message, before any question.
    EXPECT_FALSE(again.ok);
    ASSERT_EQ(again.messages.size(), 1u);
    EXPECT_EQ(again.messages[0], "【 Demo 】\nは既にインストールされています"_sj);

    // The uninstaller leaves no file, entry or key.
    Outcome removed = RunUninstaller(sandbox, "answer yes\n");
    EXPECT_TRUE(removed.ok);
    // Comparing with an empty list, rather than testing for emptiness, prints the names of
    // leftover files when this fails.
    EXPECT_EQ(FilesLeft(sandbox), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(sandbox.Data() / "Corvel"));
    EXPECT_FALSE(fs::exists(sandbox.Menu() / "Corvel"));
    // The root key itself must go too, so the uninstaller has to remove parents such as SOFTWARE
    // once they are empty.
    EXPECT_FALSE(platform::RegistryStore().KeyExists("HKEY_LOCAL_MACHINE"));
}

// An empty "Registry" key still registers the game: its install path on the
// root key and an uninstall entry, all removed again. A game's own picture
// beside its program is the entries' icon.
TEST(InstallerTest, AnEmptyRegistryKeyStillRegistersAndTheGamesPictureIsTheIcon)
{
    Sandbox sandbox;
    std::string settings = setuptest::kSettings;
    // If kSettings no longer held this line, find would return npos and replace would throw
    // std::out_of_range. The test then fails loudly instead of running with the ordinary key.
    settings.replace(settings.find("#Registry = \"SOFTWARE\\Corvel\\Demo\""),
                     std::string("#Registry = \"SOFTWARE\\Corvel\\Demo\"").size(), "#Registry = \"\"");
    std::map<std::string, std::string> files = GameFiles();
    // The picture shares the program's base name, Game.exe and Game.png, and is copied like any
    // other listed file.
    files["Game.png"] = "the game's picture";
    sandbox.WriteMedium(settings, files);
    ASSERT_TRUE(RunInstaller(sandbox, kInstallScript).ok);

    const fs::path folder = sandbox.Data() / "Corvel" / "Demo";
    platform::RegistryStore store;
    std::string text;
    // With no subkey to hold it, the install path sits directly on the root key. The uninstall
    // entry's name likewise ends at "CorvelGame_", with nothing after the underscore, while its
    // display name is still the game's.
    ASSERT_TRUE(store.GetString("HKEY_LOCAL_MACHINE", "InstallPath", text));
    EXPECT_EQ(text, Sandbox::Engine(folder));
    ASSERT_TRUE(store.GetString(
        "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\CorvelGame_",
        "DisplayName", text));
    EXPECT_EQ(text, "Demo");
    const std::string menu = Sandbox::Read(sandbox.Menu() / "Corvel" / "Demo" / "Play Demo.desktop");
    EXPECT_NE(menu.find("\nIcon=" + (folder / "Game.png").string() + "\n"), std::string::npos) << menu;
    // The engine's picture is written just for games without one of their own; here it would be a
    // file that no entry uses.
    EXPECT_FALSE(fs::exists(folder / "InstallInfo" / "VeyraRun.png"));

    Outcome removed = RunUninstaller(sandbox, "answer yes\n");
    EXPECT_TRUE(removed.ok);
    EXPECT_EQ(FilesLeft(sandbox), std::vector<std::string>{});
    EXPECT_FALSE(platform::RegistryStore().KeyExists("HKEY_LOCAL_MACHINE"));
}

// Watches the progress dialog through the runner's observer, keeping the first text it shows and
// the last state it reaches. RunScripted offers no observer, so the runner is set up by hand here.
TEST(InstallerTest, ProgressDialogShowsTheLastFileAndFullBars)
{
    Sandbox sandbox;
    sandbox.WriteMedium(setuptest::kSettings, GameFiles());
    fs::current_path(sandbox.InstallSet());
    std::deque<DialogStep> steps;
    int badLine = 0;
    ParseDialogScript(kInstallScript, steps, badLine);
    ScriptedDialogRunner runner(steps);
    runner.SetQuiet(true);
    std::vector<std::string> texts;
    std::vector<int> bars;
    std::string first;
    bool opened = false;
    runner.SetObserver([&](HeadlessDialogWindow& window) {
        // The observer may see other dialogs as well, so the caption picks out the progress
        // dialog.
        if (window.GetCaption() == "インストール中 - Installer"_sj) {
            if (!opened) {
                opened = true;
                first = window.GetItemText(1001);
            }
            // Each call overwrites the previous values, so after the run these hold the last state
            // seen. Item 1001 is the destination path, 1007 and 1008 are the texts for the file
            // and the total, and 1005 and 1006 are their bars.
            texts = {window.GetItemText(1001), window.GetItemText(1007), window.GetItemText(1008)};
            bars = {window.GetProgress(1005), window.GetProgress(1006)};
        }
    });
    SetDialogRunner(&runner);
    EXPECT_TRUE(InstallerRun());
    // The runner is a local object, so it is taken out of use before the checks and before it goes
    // out of scope.
    SetDialogRunner(nullptr);
    // The list is kept in file order; "Uninstall" comes last.
    EXPECT_EQ(texts, (std::vector<std::string>{(sandbox.Data() / "Corvel" / "Demo" / "Uninstall").string(),
                                               "ファイル 100%"_sj, "トータル 100%"_sj}));
    // Both bars must end at exactly 100, even though the last file is tiny beside the big one.
    EXPECT_EQ(bars, (std::vector<int>{100, 100}));
    // The destination shows from the dialog's opening on: the install folder,
    // or a file inside it once the copy is under way.
    const std::string folder = (sandbox.Data() / "Corvel" / "Demo").string();
    // rfind with start 0 can match at the beginning only, so this asks whether the text starts
    // with the folder, whatever file name follows.
    EXPECT_EQ(first.rfind(folder, 0), 0u) << first;
}

// Picks each of the three save folder choices in the dialog and reads the chosen mode back from
// the settings file of the finished install.
TEST(InstallerTest, SaveFolderModes)
{
    struct Case {
        const char* script;
        char mode;
    };
    // The three check boxes 1006, 1007 and 1008 map to the modes 0, 1 and 2 in that order.
    const Case cases[] = {
        {"check 1006 on\n", 0},
        {"check 1007 on\n", 1},
        {"check 1008 on\n", 2},
    };
    for (const Case& c : cases) {
        Sandbox sandbox;
        sandbox.WriteMedium(setuptest::kSettings, {{"Uninstall", "u"}});
        // The folder lies outside the data folder, because mode 2 is refused below it, as
        // DialogChecksBeforeInstalling shows. The script has to choose the folder and the mode
        // before kInstallScript presses the start button.
        std::string script =
            "folder " + (sandbox.Root() / "Games").string() + "\n" + c.script + kInstallScript;
        Outcome outcome = RunInstaller(sandbox, script);
        ASSERT_TRUE(outcome.ok) << c.script;
        std::string expected("SFSF\0\0\0\0\0\0\0\0", 12);
        // For "check 1008 on" the expected bytes are "SFSF", four zeros, a 2 and three zeros.
        expected[8] = c.mode;
        EXPECT_EQ(Sandbox::Read(sandbox.Root() / "Games" / "Demo" / "InstallInfo" / "SaveFolderSetting.ini"),
                  expected);
    }
}

// A refused entry keeps the dialog open, so one script can try several in a row. Quitting the
// dialog counts as success, while saying No to the install question counts as failure.
TEST(InstallerTest, DialogChecksBeforeInstalling)
{
    Sandbox sandbox;
    sandbox.WriteMedium(setuptest::kSettings, {{"Uninstall", "u"}});
    // Mode 2 below the data folder, a relative folder, and an answer of No.
    Outcome outcome = RunInstaller(sandbox,
                                   "check 1008 on\npress 1004\nfolder games\npress 1004\n"
                                   "check 1006 on\nfolder /usr/local/games\npress 1004\n");
    EXPECT_TRUE(outcome.ok);  // the person quit without installing
    // One message for each press of 1004: mode 2 below the data folder, the relative folder
    // "games", and a folder below /usr. No install question is among them, so none of the three
    // got as far as asking.
    ASSERT_EQ(outcome.messages.size(), 3u);
    EXPECT_EQ(outcome.messages[0].rfind("ProgramFilesフォルダ以下へインストールする場合は、"_sj, 0), 0u);
    EXPECT_EQ(outcome.messages[1], "インストールフォルダ名が不正です"_sj);
    EXPECT_EQ(outcome.messages[2], "インストールフォルダ名が不正です"_sj);

    // The first run installed nothing, so this one starts from the default folder and mode without
    // being refused as already installed.
    Outcome declined = RunInstaller(sandbox, "press 1004\nanswer no\n");
    EXPECT_FALSE(declined.ok);
    ASSERT_EQ(declined.messages.size(), 2u);
    // Index 0 is the question that was declined; this is the notice that follows it.
    EXPECT_EQ(declined.messages[1], "インストールを中止しました"_sj);
    EXPECT_FALSE(fs::exists(sandbox.Data() / "Corvel"));
}

// A shortcut target that no menu entry could start (a '=' in a path that holds
// a '%') is refused before anything is copied, by a box that names it and says
// what is wrong: the medium's target when the '%' comes from the medium (the
// program then ends), the chosen folder when the '%' is the folder's (the
// dialog stays). A desktop target counts only when desktop entries are wanted.
TEST(InstallerTest, AShortcutNoMenuCouldStartIsRefusedByName)
{
    // The expected result of a row: No lets the install go through, Target refuses the medium
    // before the dialog, and Folder refuses the player's choice inside the dialog.
    enum class Refused { No, Target, Folder };
    struct Row {
        const char* what;
        std::string gameFolder;  // "DefaultGameFolderName"
        std::string chosen;      // below the sandbox; empty: the default folder
        bool desktop;            // the desktop check box
        Refused refused;
    };
    // The target is "bin\a=b.exe" in each row, so the '=' is always there and the '%' decides. In
    // the first two rows the medium itself supplies it through "Demo 5%", and the check box makes
    // no difference because the refusal comes before the dialog. In the last two rows the '%'
    // arrives with the chosen folder, and the check box decides.
    const std::vector<Row> rows = {
        {"the game's folder with '%'", "Demo 5%", "", true, Refused::Target},
        {"the game's folder with '%', without desktop entries", "Demo 5%", "", false, Refused::Target},
        {"a chosen folder with '%'", "Demo", "Games 5%", true, Refused::Folder},
        {"a chosen folder with '%', without desktop entries", "Demo", "Games 5%", false, Refused::No},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Sandbox sandbox;
        // Only the desktop entry's target has a '='.
        sandbox.WriteMedium(
            "#GameName = \"Demo\"\n#Registry = \"SOFTWARE\\Corvel\\Demo\"\n"
            "#DefaultGameMakerName = \"Corvel\"\n#DefaultGameMakerProgramMenuName = \"Corvel\"\n"
            "#DefaultGameFolderName = \"" +
                row.gameFolder +
                "\"\n#GameExeFileName = \"Game.exe\"\n#UninstallerExeFileName = \"Uninstall.exe\"\n"
                "#Shortcut = \"Game.exe\", \"Play\"\n#DesktopShortcut = \"bin\\a=b.exe\", \"Play\"\n",
            {{"Game.exe", "game"}, {"bin\\a=b.exe", "other"}, {"Uninstall", "#!/bin/sh\n"}});
        // A chosen folder takes the place of the data folder and the maker's folder together; the
        // game's folder name is added below either one.
        const fs::path parent = row.chosen.empty() ? sandbox.Data() / "Corvel" : sandbox.Root() / row.chosen;
        std::string script = row.chosen.empty() ? "" : "folder " + parent.string() + "\n";
        // Control 1003 is the check box for desktop entries, switched on unless the script clears
        // it.
        script += row.desktop ? "" : "check 1003 off\n";
        const Outcome outcome = RunInstaller(sandbox, script + kInstallScript);
        // Without desktop entries the '=' target is an ordinary file: it is copied into the folder
        // with '%', and just its shortcut is missing.
        if (row.refused == Refused::No) {
            EXPECT_TRUE(outcome.ok);
            EXPECT_EQ(Sandbox::Read(parent / row.gameFolder / "bin" / "a=b.exe"), "other");
            EXPECT_FALSE(fs::exists(sandbox.Desktop() / "Play.desktop"));
            continue;
        }
        const std::string reason = "メニューやデスクトップから起動できません"_sj;
        // The target message names the path from the game's folder on, "Demo 5%/bin/a=b.exe". The
        // folder message names the chosen folder and then the target without the game's folder,
        // "bin/a=b.exe". Both show '/' although the medium writes '\'.
        const std::string message =
            row.refused == Refused::Target
                ? "ショートカットのリンク先名が不正です\n\n【 Demo 5%/bin/a=b.exe 】\n\n"_sj
                  "リンク先に「=」と「%」の両方を含むプログラムは\n"_sj +
                      reason
                : "インストールフォルダ名が不正です\n\n【 "_sj + parent.string() +
                      " 】\n\n「%」を含むフォルダからは、リンク先に「=」を含むプログラム「bin/a=b.exe」を\n"_sj +
                      reason;
        // The whole list is compared, so this must be the single message; a question about
        // installing would mean the check came too late.
        EXPECT_EQ(outcome.messages, std::vector<std::string>{message});
        // Refused at the start, the program ends with a failure; from the dialog, the person quits.
        EXPECT_EQ(outcome.ok, row.refused == Refused::Folder);
        // Neither the game's folder nor the menu may exist, since the check comes before the first
        // write.
        EXPECT_FALSE(fs::exists(parent / row.gameFolder));
        EXPECT_FALSE(fs::exists(sandbox.Menu()));
    }
}

// The function takes the engine's form of a path, with backslashes and a leading one for the root.
TEST(InstallerTest, ValidInstallFolders)
{
    EXPECT_TRUE(IsValidInstallFolder("\\home\\user\\.local\\share\\Maker"));
    EXPECT_TRUE(IsValidInstallFolder("\\opt\\games"));
    // A '%' is fine in itself; it matters only together with a shortcut target that holds a '='.
    EXPECT_TRUE(IsValidInstallFolder("\\home\\100%"));
    // The rejected kinds are: empty, the root alone, relative, a drive letter, an empty part,
    // "..", ".", system folders in either letter case, and a control character. The last one holds
    // a real tab, which is also what separates the fields of a journal line.
    for (const char* bad :
         {"", "\\", "games", "C:\\games", "\\home\\\\games", "\\home\\..\\usr", "\\home\\.\\x", "\\usr",
          "\\USR\\local", "\\etc\\x", "\\proc\\self", "\\home\\a\tb"}) {
        EXPECT_FALSE(IsValidInstallFolder(bad)) << bad;
    }
}

// Replaces the medium's list by hand to show how size and CRC work together, and then removes the
// list altogether.
TEST(InstallerTest, ListedSizesAndMissingLists)
{
    Sandbox sandbox;
    sandbox.WriteMedium(setuptest::kSettings, GameFiles());
    // An unchecked entry with a wrong size is copied whole.
    Sandbox::Write(sandbox.InstallSet() / "InstallFiles.ini",
                   "#InstallFileList { \"Uninstall\", 1, 0x0 \"Data\\big.bin\", 5, 0x00000000 }");
    // The list claims 5 bytes and the file has 3,145,728. With a CRC of 0 the claim is not held
    // against the file, and the copy must not stop at byte 5 either.
    ASSERT_TRUE(RunInstaller(sandbox, kInstallScript).ok);
    EXPECT_EQ(Sandbox::Read(sandbox.Data() / "Corvel" / "Demo" / "Data" / "big.bin"), kBig);
    // Removing the install also clears its store key; otherwise the next run would be refused as
    // already installed.
    EXPECT_TRUE(RunUninstaller(sandbox, "answer yes\n").ok);

    // The same entry with a CRC fails on its size.
    Sandbox::Write(sandbox.InstallSet() / "InstallFiles.ini",
                   "#InstallFileList { \"Uninstall\", 1, 0x0 \"Data\\big.bin\", 5, 0x12345678 }");
    Outcome checked = RunInstaller(sandbox, kInstallScript);
    EXPECT_FALSE(checked.ok);
    ASSERT_EQ(checked.messages.size(), 2u);
    // The CRC could not match either, but the size is what gets reported. The message names the
    // source file by its host path.
    EXPECT_EQ(checked.messages[1], "コピー元ファイル【 "_sj +
                                       (sandbox.InstallSet() / "InstallData" / "Data" / "big.bin").string() +
                                       " 】\nファイルサイズが一致しません"_sj);
    EXPECT_EQ(FilesLeft(sandbox), std::vector<std::string>{});

    fs::remove(sandbox.InstallSet() / "InstallFiles.ini");
    Outcome missing = RunInstaller(sandbox, kInstallScript);
    EXPECT_FALSE(missing.ok);
    // The missing list is noticed before the install question, so the error stands alone and the
    // yes in the script goes unused.
    ASSERT_EQ(missing.messages.size(), 1u);
    EXPECT_EQ(missing.messages[0],
              "インストールファイル情報リストファイルの読み込みに失敗しました\n\n【 "_sj +
                  (sandbox.InstallSet() / "InstallFiles.ini").string() + " 】が存在しません"_sj);
}

// Calls the check directly instead of running an install, once with each answer, because no real
// install could go to the other file system used here.
TEST(InstallerTest, AnotherFileSystemThanHomeIsConfirmed)
{
    Sandbox sandbox;
    for (const char* answer : {"answer no\n", "answer yes\n"}) {
        std::deque<DialogStep> steps;
        int badLine = 0;
        ParseDialogScript(answer, steps, badLine);
        ScriptedDialogRunner runner(steps);
        runner.SetQuiet(true);
        SetDialogRunner(&runner);
        HeadlessDialogWindow window(MainDialogTemplate());
        // None of the last three folders exists, so the check has to judge by a parent that does.
        // That one is on HOME's file system, and the install may go on without a question.
        EXPECT_TRUE(ConfirmInstallDrive(window, Sandbox::Engine(sandbox.Home() / "not" / "made" / "yet")));
        EXPECT_TRUE(runner.Messages().empty());
        // /proc is a file system of its own on every Linux system.
        EXPECT_EQ(ConfirmInstallDrive(window, "\\proc\\games"), std::string(answer) == "answer yes\n");
        // The runner is detached before the ASSERT below, which can leave the test early while the
        // runner is being destroyed.
        SetDialogRunner(nullptr);
        ASSERT_EQ(runner.Messages().size(), 1u);
        EXPECT_EQ(runner.Messages()[0].request.buttons, MessageButtons::YesNo);
        EXPECT_EQ(runner.Messages()[0].request.text.rfind("インストール先がポータブルHDDなどの場合"_sj, 0),
                  0u);
    }
}

// Damages one byte of a source file without changing its length, so the size check passes and the
// CRC has to catch it.
TEST(InstallerTest, CorruptSourceGivesBothCrcsAndLeavesNothing)
{
    Sandbox sandbox;
    sandbox.WriteMedium(setuptest::kSettings, GameFiles());
    std::string broken = kBig;
    // One 'q' among the 3,145,728 becomes an 'x'.
    broken[12345] = 'x';
    sandbox.Write(sandbox.InstallSet() / "InstallData" / "Data" / "big.bin", broken);
    // UpdateCrc32 carries the running value only: the start value of all ones and the final
    // inversion are left to the caller. Both values must be worked out this way to match the
    // message.
    std::uint32_t good =
        ~UpdateCrc32(0xFFFFFFFFu, reinterpret_cast<const std::uint8_t*>(kBig.data()), kBig.size());
    std::uint32_t bad =
        ~UpdateCrc32(0xFFFFFFFFu, reinterpret_cast<const std::uint8_t*>(broken.data()), broken.size());

    Outcome outcome = RunInstaller(sandbox, kInstallScript);
    EXPECT_FALSE(outcome.ok);
    ASSERT_EQ(outcome.messages.size(), 2u);
    char crcs[64];
    // The value found in the source comes first and the listed one second. The text takes 25
    // characters and its closing zero, well within the buffer.
    std::snprintf(crcs, sizeof(crcs), "\n0x%08x != 0x%08x", bad, good);
    std::string source = (sandbox.InstallSet() / "InstallData" / "Data" / "big.bin").string();
    EXPECT_EQ(outcome.messages[1],
              "コピー元ファイル【 "_sj + source + " 】\nファイルが破損しています"_sj + crcs);
    // The files copied before the damage was found have to be removed again, along with the
    // folders made for them.
    EXPECT_EQ(FilesLeft(sandbox), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(sandbox.Data() / "Corvel"));
    EXPECT_FALSE(platform::RegistryStore().KeyExists("HKEY_LOCAL_MACHINE"));
}

// Drives RunInstall directly instead of through the main dialog, because the stop has to come from
// a hook inside the copy loop.
TEST(InstallerTest, StopDuringTheCopyLeavesOnlyItsMessage)
{
    Sandbox sandbox;
    sandbox.WriteMedium(setuptest::kSettings, GameFiles());
    fs::current_path(sandbox.InstallSet());
    std::deque<DialogStep> steps;
    int badLine = 0;
    // There is no "press 1004" here: the main dialog is not run, so the question before copying is
    // the one thing to answer.
    ParseDialogScript("answer yes\n", steps, badLine);
    ScriptedDialogRunner runner(steps);
    runner.SetQuiet(true);
    SetDialogRunner(&runner);
    InstallContext context;
    // The settings are read from the current folder, which is why it was changed to the medium's
    // folder above.
    ASSERT_TRUE(InstallerLoadSettings(context));
    // The stop button, pressed while the first block of the big file is written.
    context.afterBlock = [](InstallContext& running) {
        // The hook raises the flag as soon as any bytes have been counted, so the copy ends
        // partway and leaves files to clean up.
        if (running.totalCopied > 0) {
            running.stopRequested = true;
        }
    };
    HeadlessDialogWindow owner(MainDialogTemplate());
    EXPECT_FALSE(RunInstall(owner, context, true, 0));
    SetDialogRunner(nullptr);
    // The question and the stop notice; a second message about a failed copy would raise the
    // count.
    ASSERT_EQ(runner.Messages().size(), 2u);
    EXPECT_EQ(runner.Messages()[1].request.text, "停止しました"_sj);
    EXPECT_EQ(FilesLeft(sandbox), std::vector<std::string>{});
}

// Starts from a folder that already holds the player's files and shows that they return after a
// failed install as well as after an uninstall.
TEST(InstallerTest, ReplacedFilesComeBackAfterRollbackAndUninstall)
{
    Sandbox sandbox;
    fs::path folder = sandbox.Data() / "Corvel" / "Demo";
    // Three cases: Manual.txt is also on the medium and gets replaced, save1.dat is unknown to the
    // medium and must stay untouched, and the desktop file has the name of an entry the install
    // creates.
    Sandbox::Write(folder / "Manual.txt", "the player's own notes");
    Sandbox::Write(folder / "Saves" / "save1.dat", "progress");
    Sandbox::Write(sandbox.Desktop() / "Demo.desktop", "someone's own entry");

    // A failed run: the list names a file the medium lacks.
    sandbox.WriteMedium(setuptest::kSettings, GameFiles());
    // The file is deleted after the medium was written, so the list still names it.
    fs::remove(sandbox.InstallSet() / "InstallData" / "Data" / "Deep" / "small.txt");
    Outcome failed = RunInstaller(sandbox, kInstallScript);
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(Sandbox::Read(folder / "Manual.txt"), "the player's own notes");
    EXPECT_EQ(Sandbox::Read(folder / "Saves" / "save1.dat"), "progress");
    EXPECT_FALSE(fs::exists(folder / "Game.exe"));
    // InstallInfo is where replaced files are kept during an install. It may go only after they
    // are back in place, and nothing of it may stay behind.
    EXPECT_FALSE(fs::exists(folder / "InstallInfo"));

    // A complete run replaces them; the uninstaller puts them back.
    sandbox.WriteMedium(setuptest::kSettings, GameFiles());
    Outcome installed = RunInstaller(sandbox, kInstallScript);
    ASSERT_TRUE(installed.ok);
    // Because the folder already exists, the question asks about overwriting and names the folder.
    EXPECT_EQ(installed.messages[0], "インストールフォルダ【 "_sj + folder.string() +
                                         " 】\nが既に存在します。上書きしてもよろしいですか？"_sj);
    EXPECT_EQ(Sandbox::Read(folder / "Manual.txt"), "manual");
    EXPECT_NE(Sandbox::Read(sandbox.Desktop() / "Demo.desktop"), "someone's own entry");
    Outcome removed = RunUninstaller(sandbox, "answer yes\n");
    EXPECT_TRUE(removed.ok);
    // The game's folder itself stays this time, since it still holds the player's files.
    EXPECT_EQ(Sandbox::Read(folder / "Manual.txt"), "the player's own notes");
    EXPECT_EQ(Sandbox::Read(folder / "Saves" / "save1.dat"), "progress");
    EXPECT_EQ(Sandbox::Read(sandbox.Desktop() / "Demo.desktop"), "someone's own entry");
    EXPECT_FALSE(fs::exists(folder / "Game.exe"));
    EXPECT_FALSE(fs::exists(folder / "InstallInfo"));
}

// The completion message points to a manual only when the menu has one.
TEST(InstallerTest, CompletionMentionsTheManualOnlyWhenTheMenuHasOne)
{
    struct Case {
        const char* shortcuts;
        bool manual;
    };
    // A program and an .ini file do not count as a manual even when both are in the menu, while
    // Manual.HTML counts in spite of its capitals. The manuals are not among the medium's files,
    // so the message depends on the settings alone.
    for (const Case& c :
         {Case{"#Shortcut = \"Game.exe\", \"Play\"\n", false},
          Case{"#Shortcut = \"Game.exe\", \"Play\"\n#Shortcut = \"Game.ini\", \"Set\"\n", false},
          Case{"#Shortcut = \"Doc\\Manual.HTML\", \"Read\"\n", true},
          Case{"#Shortcut = \"Manual.pdf\", \"Read\"\n", true}}) {
        Sandbox sandbox;
        const std::string settings =
            "#InstallerSetupFileVersion = 100\n#GameName = \"Demo\"\n"
            "#Registry = \"SOFTWARE\\Corvel\\Demo\"\n"
            "#DefaultGameMakerName = \"Corvel\"\n"
            "#DefaultGameMakerProgramMenuName = \"Corvel\"\n"
            "#DefaultGameFolderName = \"Demo\"\n#GameExeFileName = \"Game.exe\"\n"
            "#UninstallerExeFileName = \"Uninstall.exe\"\n" +
            std::string(c.shortcuts);
        sandbox.WriteMedium(settings, {{"Game.exe", "g"}, {"Uninstall", "u"}});
        Outcome outcome = RunInstaller(sandbox, kInstallScript);
        ASSERT_TRUE(outcome.ok) << c.shortcuts;
        ASSERT_EQ(outcome.messages.size(), 2u);
        EXPECT_EQ(outcome.messages[1],
                  c.manual ? std::string(kDone) : std::string("インストールを完了しました"_sj))
            << c.shortcuts;
    }
}

// Installing again over an install whose mark Sweeper removed: a failed run
// leaves the earlier install and its journal as they were, a complete run adds
// to the journal, and the uninstaller removes both runs' files.
TEST(InstallerTest, InstallingAgainKeepsTheEarlierInstallUninstallable)
{
    Sandbox sandbox;
    fs::path folder = sandbox.Data() / "Corvel" / "Demo";
    sandbox.WriteMedium(setuptest::kSettings, GameFiles());
    ASSERT_TRUE(RunInstaller(sandbox, kInstallScript).ok);
    // Kept as text so that the failed run below can be checked byte for byte.
    const std::string journal = Sandbox::Read(folder / "InstallInfo" / "InstallJournal.txt");
    // Deletes the key that marks the game as installed and leaves the files and the journal alone.
    ASSERT_TRUE(platform::RegistryStore().DeleteKey("HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvel\\Demo"));

    // A second medium with one more file, which fails on its last file.
    std::map<std::string, std::string> more = GameFiles();
    more["Extra.txt"] = "extra";
    sandbox.WriteMedium(setuptest::kSettings, more);
    fs::remove(sandbox.InstallSet() / "InstallData" / "Data" / "Deep" / "small.txt");
    EXPECT_FALSE(RunInstaller(sandbox, kInstallScript).ok);
    // A journal that had lost or gained entries here would make the later uninstall miss files or
    // look for ones that were rolled back.
    EXPECT_EQ(Sandbox::Read(folder / "InstallInfo" / "InstallJournal.txt"), journal);
    // The failed run may have replaced the first install's files, so its rollback has to restore
    // them and not just delete what it copied.
    EXPECT_EQ(Sandbox::Read(folder / "Game.exe"), "game program");
    EXPECT_FALSE(fs::exists(folder / "Extra.txt"));
    EXPECT_TRUE(fs::exists(sandbox.Desktop() / "Demo.desktop"));

    sandbox.WriteMedium(setuptest::kSettings, more);
    Outcome again = RunInstaller(sandbox, kInstallScript);
    ASSERT_TRUE(again.ok);
    EXPECT_EQ(again.messages[0], "インストールフォルダ【 "_sj + folder.string() +
                                     " 】\nが既に存在します。上書きしてもよろしいですか？"_sj);
    EXPECT_EQ(Sandbox::Read(folder / "Extra.txt"), "extra");

    Outcome removed = RunUninstaller(sandbox, "answer yes\n");
    EXPECT_TRUE(removed.ok);
    // Files overwritten by the second run were the first run's own. They must not come back as if
    // they had been the player's.
    EXPECT_EQ(FilesLeft(sandbox), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(sandbox.Data() / "Corvel"));
    EXPECT_FALSE(fs::exists(sandbox.Menu() / "Corvel"));
    EXPECT_FALSE(platform::RegistryStore().KeyExists("HKEY_LOCAL_MACHINE"));
}

// Puts links where the install wants to write, one in place of a folder and one in place of a
// file, both leading outside the game's folder.
TEST(InstallerTest, PlantedLinksAreNotFollowed)
{
    Sandbox sandbox;
    fs::path folder = sandbox.Data() / "Corvel" / "Demo";
    fs::path outside = sandbox.Root() / "outside";
    fs::create_directories(outside);
    Sandbox::Write(outside / "target.txt", "outside file");
    fs::create_directories(folder);
    fs::create_directory_symlink(outside, folder / "Data");
    fs::create_symlink(outside / "target.txt", folder / "Manual.txt");

    sandbox.WriteMedium(setuptest::kSettings, GameFiles());
    Outcome outcome = RunInstaller(sandbox, kInstallScript);
    EXPECT_FALSE(outcome.ok);
    ASSERT_EQ(outcome.messages.size(), 2u);
    // Data is a link and not a real folder, so making Data/Deep below it is refused and the run
    // ends there.
    EXPECT_EQ(outcome.messages[1],
              "フォルダ【 "_sj + (folder / "Data" / "Deep").string() + " 】\nの作成に失敗しました"_sj);
    EXPECT_EQ(Sandbox::Read(outside / "target.txt"), "outside file");
    // The outside folder still holds its single file, so no "Deep" folder and no game file was
    // made through the link.
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
    // The links themselves are back as they were.
    EXPECT_TRUE(fs::is_symlink(folder / "Data"));
    EXPECT_TRUE(fs::is_symlink(folder / "Manual.txt"));
}

// The version comes from the game's Version.txt and needs a full stop to be split into its parts.
TEST(InstallerTest, VersionWithoutFullStopFailsTheRegistration)
{
    Sandbox sandbox;
    std::map<std::string, std::string> files = GameFiles();
    files["Version.txt"] = "12";
    sandbox.WriteMedium(setuptest::kSettings, files);
    Outcome outcome = RunInstaller(sandbox, kInstallScript);
    EXPECT_FALSE(outcome.ok);
    ASSERT_EQ(outcome.messages.size(), 2u);
    // The files are already copied when the registration fails, so the rollback has to undo the
    // copies as well as the store values.
    EXPECT_EQ(outcome.messages[1], "「プログラムの追加と削除」への登録に失敗しました"_sj);
    EXPECT_EQ(FilesLeft(sandbox), std::vector<std::string>{});
    EXPECT_FALSE(platform::RegistryStore().KeyExists("HKEY_LOCAL_MACHINE"));

    Sandbox other;
    files["Version.txt"] = "2.35\n";
    other.WriteMedium(setuptest::kSettings, files);
    ASSERT_TRUE(RunInstaller(other, kInstallScript).ok);
    platform::RegistryStore store;
    const std::string entry =
        "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\CorvelGame_Demo";
    std::uint32_t minor = 0;
    std::string text;
    ASSERT_TRUE(store.GetInteger(entry, "VersionMinor", minor));
    // The minor number is the single digit after the full stop: "2.35" gives 3, not 35. The
    // display text is stored as read, with its line end.
    EXPECT_EQ(minor, 3u);
    ASSERT_TRUE(store.GetString(entry, "DisplayVersion", text));
    EXPECT_EQ(text, "2.35\n");
}

TEST(InstallerTest, ExecArgumentsAreQuoted)
{
    EXPECT_EQ(QuoteExecArgument("/a b/c"), "\"/a b/c\"");
    EXPECT_EQ(QuoteExecArgument("/a\"$`\\%"), "\"/a\\\"\\$\\`\\\\%%\"");
}

// The uninstaller acts on the paths in the journal, so a line that leads out of its place must
// make the whole text fail to load.
TEST(InstallJournalTest, RefusesPathsOutsideTheirPlace)
{
    InstallJournal journal;
    // After the header, each line holds a kind, a place and a path, separated by tabs. An R line
    // adds the path below InstallInfo\Replaced where the replaced file is kept.
    EXPECT_TRUE(
        journal.FromText("InstallJournal 1\nF\tI\ta\\b.txt\nR\tS\tx.desktop\tInstallInfo\\Replaced\\1\n"
                         "F\tT\tveyrarun-a.directory\nF\tU\tveyrarun-a.menu\n"));
    EXPECT_EQ(journal.Entries().size(), 4u);
    EXPECT_EQ(journal.Entries()[3].place, InstallJournal::Place::MergedMenu);
    InstallJournal again;
    ASSERT_TRUE(again.FromText(journal.ToText())) << "the menu folders' places read back";
    EXPECT_EQ(again.Entries()[2].place, InstallJournal::Place::MenuDirectories);
    // In order: a parent step, an absolute path, an unknown place, an unknown kind, a kept file
    // reached through "..", a kept file outside InstallInfo\Replaced, another format number, a
    // missing path, and a parent step in the merged menu place.
    for (const char* bad :
         {"InstallJournal 1\nF\tI\t..\\x\n", "InstallJournal 1\nF\tI\t\\etc\\passwd\n",
          "InstallJournal 1\nF\tX\ta\n", "InstallJournal 1\nQ\tI\ta\n", "InstallJournal 1\nR\tI\ta\t..\\b\n",
          "InstallJournal 1\nR\tI\ta\tother\\b\n", "InstallJournal 2\n", "InstallJournal 1\nF\tI\n",
          "InstallJournal 1\nF\tU\t..\\menus\\x.menu\n"}) {
        EXPECT_FALSE(journal.FromText(bad)) << bad;
    }
}

// The program itself: exit codes and the uninstaller it leaves as a copy of itself.
TEST(InstallerProgramTest, InstallsAndUninstallsWithItsOwnCopy)
{
    Sandbox sandbox;
    std::map<std::string, std::string> files = GameFiles();
    // With no uninstaller on the medium, the file checked below can only have come from the
    // Installer itself.
    files.erase("Uninstall");
    sandbox.WriteMedium(setuptest::kSettings, files);
    Sandbox::Write(sandbox.Root() / "install.txt", kInstallScript);
    Sandbox::Write(sandbox.Root() / "yes.txt", "answer yes\n");
    Sandbox::Write(sandbox.Root() / "no.txt", "press 1004\nanswer no\n");
    std::string installer = VEYRA_SETUP_BIN_DIR "/Installer";
    // The Installer finds its medium through the current folder, so this must come before the
    // program starts.
    fs::current_path(sandbox.InstallSet());
    std::string output;
    int exitCode = -1;
    // The ASSERT covers only whether the program could be started; how it ended is in exitCode.
    // Declining leaves nothing installed, so the next run is not refused.
    ASSERT_TRUE(platform::RunProgramCaptured(
        {installer, "--headless", "--respond", (sandbox.Root() / "no.txt").string()}, output, exitCode));
    EXPECT_NE(exitCode, 0);  // declined
    ASSERT_TRUE(platform::RunProgramCaptured(
        {installer, "--headless", "--respond", (sandbox.Root() / "install.txt").string()}, output, exitCode));
    EXPECT_EQ(exitCode, 0);
    fs::path uninstaller = sandbox.Data() / "Corvel" / "Demo" / "Uninstall";
    ASSERT_TRUE(fs::exists(uninstaller));
    // The uninstaller starts away from both the medium and the game's folder, so it has to find
    // its install without help from the current folder.
    fs::current_path(sandbox.Root());
    ASSERT_TRUE(platform::RunProgramCaptured({uninstaller.string(), "--headless"}, output, exitCode));
    EXPECT_NE(exitCode, 0);  // an unscripted question is answered No
    EXPECT_TRUE(fs::exists(uninstaller));
    ASSERT_TRUE(platform::RunProgramCaptured(
        {uninstaller.string(), "--headless", "--respond", (sandbox.Root() / "yes.txt").string()}, output,
        exitCode));
    // The program has deleted its own file by now, which Linux allows while it is still running.
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(FilesLeft(sandbox), std::vector<std::string>{});
    EXPECT_FALSE(platform::RegistryStore().KeyExists("HKEY_LOCAL_MACHINE"));
}

}  // namespace
