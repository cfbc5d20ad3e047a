/*
 * Exercises the script libraries that reach the operating system: file operations, file dialogs,
 * the clipboard and the installation check. Each fixture swaps the real surroundings for its own,
 * such as a temporary folder tree, a recorded dialog or a private registry folder, and puts the
 * old state back afterwards. Calls go in through the dispatch functions with engine paths, and
 * results are checked on the host side where possible. The base folder, current folder, save
 * folder, interface provider and environment are shared by the whole process, so teardown has to
 * undo each change.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/debug_output.h"
#include "base/file.h"
#include "base/sjis_literal.h"
#include "library_fixture.h"
#include "platform/host_fs.h"
#include "platform/local_clock.h"
#include "platform/registry_store.h"
#include "vm/main_system_interfaces.h"
#include "vmlib/oslibs/clipboard_library.h"
#include "vmlib/oslibs/file_dialog_library.h"
#include "vmlib/oslibs/file_operation_library.h"
#include "vmlib/oslibs/install_info_library.h"
#include "vmlib/savedata/save_data.h"

namespace {

namespace fs = std::filesystem;
using ryn3vm::typecode::kRefInt;

// Gives each test a game folder, a save folder and a folder outside both, all under one temporary
// root. The outside folder is where a change that escapes its bounds would show.
class TreeTest : public vmlibtest::LibraryTest {
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        // The random number keeps runs on the same machine from sharing a tree, which matters
        // because TearDown deletes everything below the root.
        root = fs::temp_directory_path() / ("veyra-oslibs-" + std::to_string(std::random_device{}()));
        fs::create_directories(root / "game" / "data" / "deep");
        fs::create_directories(root / "save");
        fs::create_directories(root / "outside");
        Put(root / "game" / "data" / "a.txt", "alpha");
        Put(root / "game" / "data" / "deep" / "b.txt", "bravo!");
        Put(root / "outside" / "secret.txt", "keep me");
        ASSERT_TRUE(platform::ToEnginePath((root / "game").string(), base));
        ASSERT_TRUE(platform::ToEnginePath((root / "save").string(), save));
        ASSERT_TRUE(platform::ToEnginePath((root / "outside").string(), outside));
        // Remembered before it is replaced, as the setting outlives the fixture.
        oldBase = filesystem::GetBaseFolder();
        // The folder settings end in a separator, while the members base and save do not, so tests
        // can append "\\name" to the members.
        filesystem::SetBaseFolder(base + "\\");
        savedata::g_SaveFolderPath = save + "\\";
        // As in the engine, relative paths start at the base folder.
        ASSERT_TRUE(filesystem::GetCurrentFolder(oldCurrent));
        ASSERT_TRUE(filesystem::SetCurrentFolder(base));
    }
    void TearDown() override
    {
        // Leaves the tree before it is deleted, so the process does not stay in a folder that is
        // gone.
        filesystem::SetCurrentFolder(oldCurrent);
        savedata::g_SaveFolderPath.clear();
        filesystem::SetBaseFolder(oldBase);
        // The overload with an error code does not throw, so leftovers cannot stop the rest of the
        // teardown.
        std::error_code ignored;
        fs::remove_all(root, ignored);
        LibraryTest::TearDown();
    }
    static void Put(const fs::path& path, const std::string& text)
    {
        // Binary mode writes the text byte for byte, which the size check relies on.
        std::ofstream out(path, std::ios::binary);
        out << text;
    }
    template <class... A>
    ryn3vm::ScriptValue Files(int function, A&&... arguments)
    {
        return Call(fileoperation::FileOperationDispatch, function, std::forward<A>(arguments)...);
    }
    // Returns the strings of the array the call answers with. A missing folder is expected to
    // answer an empty array, not another type.
    std::vector<std::string> List(int function, const std::string& folder)
    {
        const ryn3vm::ScriptValue value = Files(function, String(folder));
        EXPECT_EQ(value.type, ryn3vm::typecode::kArray);
        return Texts(value.page);
    }

    fs::path root;
    // The three roots as engine paths, without a closing separator. The host path root is kept
    // beside them, so results can be checked without the library under test.
    std::string base;
    std::string save;
    std::string outside;
    std::string oldBase;
    std::string oldCurrent;
};

TEST_F(TreeTest, FilesAndFoldersAreToldApart)
{
    struct Case {
        std::string path;
        bool file;
        bool folder;
    };
    const std::vector<Case> cases = {
        {base + "\\data\\a.txt", true, false}, {"data\\a.txt", true, false},
        {"DATA\\A.TXT", true, false},          {base + "\\data", false, true},
        {base + "\\missing", false, false},    {"", false, false},
    };
    // Both questions are put to each path, so a folder must not pass as a file nor a file as a
    // folder. The upper-case row shows that names match without regard to case even on a host that
    // tells them apart. An empty path is neither.
    for (const Case& c : cases) {
        EXPECT_EQ(BoolOf(Files(0, String(c.path))), c.file) << c.path;
        EXPECT_EQ(BoolOf(Files(8, String(c.path))), c.folder) << c.path;
    }
    // The 99 shows that the call writes the slot: 6 is the length of "bravo!", and a folder has no
    // size, so the slot is cleared to 0 rather than left alone.
    Slot(0) = 99;
    EXPECT_TRUE(BoolOf(Files(7, String("data\\deep\\b.txt"), RefSlot(kRefInt, 0))));
    EXPECT_EQ(Slot(0), 6);
    Slot(0) = 99;
    EXPECT_FALSE(BoolOf(Files(7, String("data"), RefSlot(kRefInt, 0))));
    EXPECT_EQ(Slot(0), 0);
    EXPECT_FALSE(BoolOf(Files(11, String("data\\a.txt")))) << "a file is no folder to open";
    EXPECT_FALSE(BoolOf(Files(11, String("missing"))));
    EXPECT_EQ(Files(15).type, -1);
}

TEST_F(TreeTest, FileTimesAreLocalAndZeroWhenUnreadable)
{
    platform::HostLocalTime now;
    ASSERT_TRUE(platform::GetLocalTimeNow(now));
    // Year, month and day into slots 0 to 2; the weekday, hour, minute and
    // second one after another into slot 3.
    const auto timeOf = [this](int function, const std::string& path) {
        // The frame is built by hand because the seven references come from a loop: indexes 0 to 2
        // get their own slots and the other four share slot 3.
        std::vector<ryn3vm::ScriptArgument> frame;
        frame.push_back(String(path));
        for (int i = 0; i < 7; ++i) {
            frame.push_back(RefSlot(kRefInt, i < 3 ? i : 3));
        }
        ryn3vm::ScriptValue result;
        fileoperation::FileOperationDispatch(&result, function, &frame);
        return BoolOf(result);
    };
    for (int function : {4, 5, 6}) {
        ASSERT_TRUE(timeOf(function, "data\\a.txt")) << function;
        // Made moments ago: today, give or take a midnight.
        EXPECT_EQ(Slot(0), now.year) << function;
        EXPECT_GE(Slot(1), 1);
        EXPECT_LE(Slot(1), 12);
        EXPECT_GE(Slot(2), 1);
        EXPECT_LE(Slot(2), 31);
        // Slot 3 holds whatever was written last, normally the second. 60 is allowed for a leap
        // second.
        EXPECT_LE(Slot(3), 60);
        // Filled with a value no time field could have, so the zeros below prove that a failed
        // call clears all its outputs.
        Slot(0) = Slot(1) = Slot(2) = Slot(3) = 1234;
        EXPECT_FALSE(timeOf(function, "data\\missing.txt"));
        EXPECT_EQ(Slot(0), 0);
        EXPECT_EQ(Slot(1), 0);
        EXPECT_EQ(Slot(2), 0);
        EXPECT_EQ(Slot(3), 0);
    }
}

TEST_F(TreeTest, ListsNameFilesFoldersAndWholeTrees)
{
    Put(root / "game" / "data" / "c.txt", "c");
    // Function 12 gives bare file names without sub-folders and 14 gives only the folders.
    // Function 13 walks the whole tree, gives full paths and lists the files of a sub-folder
    // before those of the folder holding it.
    EXPECT_EQ(List(12, "data"), (std::vector<std::string>{"a.txt", "c.txt"}));
    EXPECT_EQ(List(14, "data"), (std::vector<std::string>{"deep"}));
    EXPECT_EQ(List(13, base + "\\data"),
              (std::vector<std::string>{base + "\\data\\deep\\b.txt", base + "\\data\\a.txt",
                                        base + "\\data\\c.txt"}));
    EXPECT_TRUE(List(12, "missing").empty());
}

// Functions 2 and 3 take the destination first and the source second. Both ends are held to the
// two folders, so a copy can neither write outside nor bring in a file from there.
TEST_F(TreeTest, ChangesStayInsideTheGameAndSaveFolders)
{
    const std::string secret = outside + "\\secret.txt";
    EXPECT_FALSE(BoolOf(Files(1, String(secret))));
    // A relative path that climbs out has to be resolved before it is compared, since its text
    // names no outside root.
    EXPECT_FALSE(BoolOf(Files(1, String("..\\outside\\secret.txt"))));
    EXPECT_FALSE(BoolOf(Files(2, String(outside + "\\copy.txt"), String("data\\a.txt"))));
    EXPECT_FALSE(BoolOf(Files(2, String("data\\stolen.txt"), String(secret))))
        << "nothing is read from outside";
    EXPECT_FALSE(BoolOf(Files(3, String(outside + "\\tree"), String("data"))));
    EXPECT_FALSE(BoolOf(Files(9, String(outside + "\\made"))));
    EXPECT_FALSE(BoolOf(Files(10, String(outside))));
    // A false answer alone would not show that nothing happened, so the disk is looked at as well.
    EXPECT_TRUE(fs::exists(root / "outside" / "secret.txt"));
    EXPECT_FALSE(fs::exists(root / "outside" / "copy.txt"));
    EXPECT_FALSE(fs::exists(root / "outside" / "tree"));
    EXPECT_FALSE(fs::exists(root / "outside" / "made"));
    EXPECT_FALSE(fs::exists(root / "game" / "data" / "stolen.txt"));

    // Inside, each works.
    EXPECT_TRUE(BoolOf(Files(2, String(save + "\\a.bak"), String("data\\a.txt"))));
    EXPECT_TRUE(fs::exists(root / "save" / "a.bak"));
    EXPECT_TRUE(BoolOf(Files(1, String(save + "\\a.bak"))));
    EXPECT_FALSE(fs::exists(root / "save" / "a.bak"));
    // Creates the missing parents in one call and accepts a closing separator.
    EXPECT_TRUE(BoolOf(Files(9, String("made\\two\\levels\\"))));
    EXPECT_TRUE(fs::is_directory(root / "game" / "made" / "two" / "levels"));
    EXPECT_TRUE(BoolOf(Files(9, String("made")))) << "an existing folder is fine";
    EXPECT_TRUE(BoolOf(Files(3, String(save + "\\copy"), String("data"))));
    EXPECT_TRUE(fs::exists(root / "save" / "copy" / "deep" / "b.txt"));
    EXPECT_TRUE(BoolOf(Files(10, String(save + "\\copy"))));
    EXPECT_FALSE(fs::exists(root / "save" / "copy"));
}

TEST_F(TreeTest, AFolderIsNeverCopiedIntoItself)
{
    // Copying into a folder below the source would keep finding its own output. The rows cover a
    // new folder inside, the source itself, and an existing sub-folder spelled in another case.
    for (const char* destination : {"data\\deep\\again", "data", "DATA\\deep"}) {
        EXPECT_FALSE(BoolOf(Files(3, String(destination), String("data")))) << destination;
    }
    EXPECT_FALSE(fs::exists(root / "game" / "data" / "deep" / "again"));
    // "data2" begins with the text "data" but is a sibling, so the check has to compare whole
    // folder names and not just leading characters.
    EXPECT_TRUE(BoolOf(Files(3, String("data2"), String("data"))));
    EXPECT_TRUE(BoolOf(Files(3, String("data"), String("data\\deep")))) << "a sub-folder may be copied up";
    // The contents of deep are merged into the existing data folder, so b.txt arrives directly in
    // it.
    EXPECT_TRUE(fs::exists(root / "game" / "data" / "b.txt"));
}

TEST_F(TreeTest, DeletingATreeRemovesLinksButNotWhatTheyLeadTo)
{
    // One link to a folder deep in the tree and one to a file near its top, both leading to the
    // outside folder.
    fs::create_directory_symlink(root / "outside", root / "game" / "data" / "deep" / "way-out");
    fs::create_symlink(root / "outside" / "secret.txt", root / "game" / "data" / "secret-link.txt");
    // Through a link nothing is changed at all.
    EXPECT_FALSE(BoolOf(Files(1, String("data\\deep\\way-out\\secret.txt"))));
    // Naming the link itself as the folder to delete is refused too, yet deleting the tree around
    // it succeeds. The deletion must remove the link as an entry and not walk into it, or
    // secret.txt would go.
    EXPECT_FALSE(BoolOf(Files(10, String("data\\deep\\way-out"))));
    EXPECT_TRUE(BoolOf(Files(10, String("data"))));
    EXPECT_FALSE(fs::exists(root / "game" / "data"));
    EXPECT_TRUE(fs::exists(root / "outside" / "secret.txt"));
}

TEST_F(TreeTest, TheGameAndSaveFoldersThemselvesAreNeverDeleted)
{
    fs::create_directories(root / "game" / "SaveData");
    // Moves the save folder inside the game folder, so it lies within the allowed area and needs
    // protection of its own.
    savedata::g_SaveFolderPath = base + "\\SaveData\\";
    // Different spellings of the two protected folders: with and without the closing separator, as
    // the current folder, in lower case, and by way of a parent step. Each must be reduced to the
    // same folder before the comparison.
    for (const std::string& path : {base, base + "\\", std::string("."), base + "\\SaveData",
                                    std::string("savedata\\"), save + "\\..\\game"}) {
        EXPECT_FALSE(BoolOf(Files(10, String(path)))) << path;
    }
    EXPECT_TRUE(fs::exists(root / "game" / "data" / "a.txt"));
    EXPECT_TRUE(fs::exists(root / "game" / "SaveData"));
}

// Replaces the dialog with a function that records the request and returns a prepared answer, so
// no window opens and tests can read what would have been shown.
class FileDialogTest : public vmlibtest::LibraryTest {
protected:
    static constexpr common::InterfaceId kMainWindowId = {
        0x860DCAD5, 0xDE1F, 0x4B97, {0xA2, 0x7A, 0x14, 0xFF, 0xF7, 0x4A, 0x0C, 0xF5}};

    void SetUp() override
    {
        LibraryTest::SetUp();
        // Answers only for the main window's id, and only while withWindow is set. The address of
        // a plain int is enough to show that a window exists, but nothing may call through it.
        common::SetInterfaceProvider([this](const common::InterfaceId& id) -> void* {
            return withWindow && id == kMainWindowId ? &windowStandIn : nullptr;
        });
        // An empty answer plays the cancelled dialog. The request is recorded either way, so the
        // length of shown tells whether a dialog was reached at all.
        filedialog::SetDialogRunner([this](const platform::FileDialogRequest& request, std::string& chosen) {
            shown.push_back(request);
            chosen = answer;
            return !answer.empty();
        });
    }
    void TearDown() override
    {
        // Both callbacks hold a pointer to this fixture and would dangle if they outlived it.
        filedialog::SetDialogRunner({});
        common::SetInterfaceProvider({});
        LibraryTest::TearDown();
    }
    template <class... A>
    ryn3vm::ScriptValue Dialog(int function, A&&... arguments)
    {
        return Call(filedialog::FileDialogDispatch, function, std::forward<A>(arguments)...);
    }

    bool withWindow = true;
    int windowStandIn = 0;
    std::string answer;
    std::vector<platform::FileDialogRequest> shown;
};

TEST_F(FileDialogTest, FiltersPairUpAndMismatchedArraysShowNothing)
{
    const int file = NewString("");
    const int one = NewStringArray({"Saves"});
    const int two = NewStringArray({"*.qsv", "*.sav"});
    // One description against two patterns cannot be paired, so the call answers false before the
    // runner is asked.
    EXPECT_FALSE(
        BoolOf(Dialog(0, RefString(file), String("t"), String(""), StringArray(one), StringArray(two))));
    EXPECT_TRUE(shown.empty());
    const int none = NewStringArray({});
    const int none2 = NewStringArray({});
    EXPECT_FALSE(
        BoolOf(Dialog(1, RefString(file), String(""), String(""), StringArray(none), StringArray(none2))));
    ASSERT_EQ(shown.size(), 1u) << "two empty arrays show a dialog without filters";
    EXPECT_TRUE(shown[0].filters.empty());
    EXPECT_EQ(shown[0].kind, platform::FileDialogKind::Save);
    EXPECT_EQ(TextOfPage(file), "") << "a cancel leaves the text";
}

TEST_F(FileDialogTest, AConfirmedChoiceIsWrittenBackAsAnEnginePath)
{
    answer = "/tmp/chosen file.qsv";
    std::string expected;
    // The runner answers with a host path while the script must get an engine path, so the
    // expected text comes from the same conversion.
    ASSERT_TRUE(platform::ToEnginePath(answer, expected));
    const int file = NewString("start.qsv");
    const int descriptions = NewStringArray({"セーブファイル (*.qsv)"_sj, "All"});
    const int patterns = NewStringArray({"*.qsv", "*.*"});
    // The start folder and the current file name are joined and turned into a host path: "\\tmp\\"
    // and "start.qsv" become "/tmp/start.qsv". Title and descriptions reach the runner in the
    // encoding the script used.
    ASSERT_TRUE(BoolOf(Dialog(0, RefString(file), String("開く"_sj), String("\\tmp\\"),
                              StringArray(descriptions), StringArray(patterns))));
    EXPECT_EQ(TextOfPage(file), expected);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].kind, platform::FileDialogKind::Open);
    EXPECT_EQ(shown[0].title, "開く"_sj);
    EXPECT_EQ(shown[0].initialPath, "/tmp/start.qsv");
    ASSERT_EQ(shown[0].filters.size(), 2u);
    EXPECT_EQ(shown[0].filters[0].description, "セーブファイル (*.qsv)"_sj);
    EXPECT_EQ(shown[0].filters[1].pattern, "*.*");

    answer = "/tmp";
    const int folder = NewString("\\var");
    // The folder dialog takes its reference last, where the file dialogs take it first. The start
    // folder gains a closing separator on the way, so "\\var" is passed on as "/var/".
    ASSERT_TRUE(BoolOf(Dialog(2, String("name"), String("フォルダ"_sj), RefString(folder))));
    EXPECT_EQ(shown.back().kind, platform::FileDialogKind::Folder);
    EXPECT_EQ(shown.back().initialPath, "/var/");
    ASSERT_TRUE(platform::ToEnginePath("/tmp", expected));
    EXPECT_EQ(TextOfPage(folder), expected);
}

TEST_F(FileDialogTest, WithoutTheMainWindowNoDialogIsShown)
{
    withWindow = false;
    // An answer is prepared on purpose: if the runner were asked, the call would succeed and the
    // text would change.
    answer = "/tmp/x";
    const int file = NewString("kept");
    const int none = NewStringArray({});
    EXPECT_FALSE(
        BoolOf(Dialog(0, RefString(file), String(""), String(""), StringArray(none), StringArray(none))));
    EXPECT_FALSE(BoolOf(Dialog(2, String(""), String(""), RefString(file))));
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(TextOfPage(file), "kept");
}

TEST_F(FileDialogTest, ThePlatformDialogIsCancelledWithoutADisplay)
{
    // Without a replacement runner the platform's own dialog is used.
    filedialog::SetDialogRunner({});
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // With a display the call would open a real dialog and wait for a person. A variable that is
    // set but empty counts as no display.
    if ((display != nullptr && *display != '\0') || (wayland != nullptr && *wayland != '\0')) {
        GTEST_SKIP() << "a display is there: the dialog would be shown";
    }
    const int folder = NewString("kept");
    EXPECT_FALSE(BoolOf(Dialog(2, String(""), String(""), RefString(folder))));
    EXPECT_EQ(TextOfPage(folder), "kept");
}

using ClipboardTest = vmlibtest::LibraryTest;

TEST_F(ClipboardTest, TextRoundTripsHeadless)
{
    clipboard::CreateClipboard();
    // Covers plain text, double-byte text and the empty string. As the empty one comes last, it
    // also shows that setting it replaces the earlier text.
    for (const std::string text : {"plain", "日本語のテキスト"_sj, ""}) {
        Call(clipboard::ClipboardDispatch, 0, String(text));
        EXPECT_EQ(TextOf(Call(clipboard::ClipboardDispatch, 1)), text);
    }
    clipboard::ReleaseClipboard();
    // After the release, text is dropped without an error and reading answers an empty string.
    Call(clipboard::ClipboardDispatch, 0, String("nobody keeps it"));
    EXPECT_EQ(TextOf(Call(clipboard::ClipboardDispatch, 1)), "");
    EXPECT_EQ(Call(clipboard::ClipboardDispatch, 2).type, -1);
}

// Start-up settings with fixed values, of which only regName is varied by the test. GetRegName
// returns a pointer into that string, so it is valid only until regName is next assigned.
class FakeStartSettings : public IRyn0Ini2 {
public:
    int GetIniFileVersion() override { return 1; }
    const char* GetGameName() override { return "Game"; }
    const char* GetRegName() override { return regName.c_str(); }
    const char* GetCodeName() override { return "code.qcf"; }
    const char* GetDLLFolder() override { return "DLL"; }
    const char* GetLoadDLL(int) override { return nullptr; }
    const char* GetSaveFolder() override { return "SaveData"; }
    bool UseJoypad() override { return false; }
    int GetViewWidth() override { return 1280; }
    int GetViewHeight() override { return 720; }
    int GetSubViewWidth() override { return 1280; }
    int GetSubViewHeight() override { return 720; }
    std::string regName;
};

// Points the registry at an empty temporary folder through an environment variable, so the tests
// neither see nor change the user's own entries.
class InstallInfoTest : public vmlibtest::LibraryTest {
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        folder = fs::temp_directory_path() / ("veyra-registry-" + std::to_string(std::random_device{}()));
        fs::create_directories(folder);
        const char* old = std::getenv("VEYRA_REGISTRY_ROOT");
        // Copied before setenv is called, because the pointer from getenv may not survive a change
        // to the variable.
        oldRoot = old != nullptr ? old : "";
        // Tells an unset variable from an empty one, so that TearDown can restore either exactly.
        hadRoot = old != nullptr;
        setenv("VEYRA_REGISTRY_ROOT", folder.c_str(), 1);
    }
    void TearDown() override
    {
        // The provider may still refer to the settings object, a local of the test body that is
        // already gone by now.
        common::SetInterfaceProvider({});
        if (hadRoot) {
            setenv("VEYRA_REGISTRY_ROOT", oldRoot.c_str(), 1);
        } else {
            unsetenv("VEYRA_REGISTRY_ROOT");
        }
        std::error_code ignored;
        fs::remove_all(folder, ignored);
        LibraryTest::TearDown();
    }
    template <class... A>
    ryn3vm::ScriptValue Info(int function, A&&... arguments)
    {
        return Call(installinfo::InstallInfoDispatch, function, std::forward<A>(arguments)...);
    }

    fs::path folder;
    std::string oldRoot;
    bool hadRoot = false;
};

TEST_F(InstallInfoTest, AGameCountsAsInstalledUnderAnyOfTheFourKeys)
{
    const char* const roots[] = {
        "HKEY_LOCAL_MACHINE\\SOFTWARE\\CorvelGames\\",
        "HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvel\\",
        "HKEY_CURRENT_USER\\SOFTWARE\\CorvelGames\\",
        "HKEY_CURRENT_USER\\SOFTWARE\\Corvel\\",
    };
    platform::RegistryStore store(folder.string());
    for (int i = 0; i < 4; ++i) {
        // A new name for each root, so a key made on an earlier turn cannot answer for a later
        // one. The check before CreateKey shows that the name starts out unknown.
        const std::string name = "Game" + std::to_string(i);
        EXPECT_FALSE(BoolOf(Info(0, String(name)))) << name;
        ASSERT_TRUE(store.CreateKey(std::string(roots[i]) + name));
        EXPECT_TRUE(BoolOf(Info(0, String(name)))) << roots[i];
        EXPECT_TRUE(BoolOf(Info(0, String("game" + std::to_string(i))))) << "names compare without case";
    }
    EXPECT_FALSE(BoolOf(Info(0, String("Other"))));
    EXPECT_EQ(Info(2).type, -1);
}

TEST_F(InstallInfoTest, ADownloadRegistrationStartsItsLastPartWithDL)
{
    EXPECT_EQ(IntOf(Info(1)), 0) << "no start-up settings";
    FakeStartSettings settings;
    // The cast to the interface comes first because the receiver gets a void pointer and can only
    // treat it as that interface. A pointer to the whole object need not be the same address.
    common::SetInterfaceProvider([&settings](const common::InterfaceId& id) -> void* {
        return id == IID_IRyn0Ini2 ? static_cast<IRyn0Ini2*>(&settings) : nullptr;
    });
    struct Case {
        std::string regName;
        int kind;
    };
    // Only the part after the last separator counts, and it must begin with a capital "DL":
    // "Maker\\DLX" gives 2, "DL\\Game" gives 1 because its last part is "Game". In the double-byte
    // row, 0x5C belongs to the character before it, so the name is a single part that starts with
    // 0x95 and gives 1. That literal is split in two because the D would otherwise be read as
    // another hex digit.
    const std::vector<Case> cases = {
        {"DLGame", 2},
        {"Maker\\DL", 2},
        {"Maker\\DLX", 2},
        {"D", 1},
        {"", 1},
        {"DL\\Game", 1},
        {"dlGame", 1},
        {"Maker\\", 1},
        {"Game", 1},
        {"Maker\\Sub\\DLc", 2},
        // A double-byte character whose second byte looks like a separator.
        {"\x95\x5C"
         "DL",
         1},
        {"\x95\x5C\\DL", 2},
    };
    for (const Case& c : cases) {
        // The provider holds a reference to the settings, so the new name is seen by the next call
        // without installing it again.
        settings.regName = c.regName;
        EXPECT_EQ(IntOf(Info(1)), c.kind) << c.regName;
    }
}

}  // namespace
