/*
 * Exercises the wrappers around system objects: the patch library, named mutexes, file mappings,
 * registry, clipboard, file dialogs and loaded libraries. The tests use the real platform layer,
 * but keep to random names, temporary folders and an offscreen video driver so that runs do not
 * disturb each other. Several wrappers are checked in pairs, one object holding a name while a
 * second one tries to take it. Library tests copy a prebuilt module into a temporary folder under
 * the name the wrapper looks for.
 */
#include "base/system_objects.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>

#include "base/path_text.h"
#include "platform/file_dialog.h"
#include "platform/host_fs.h"
#include "platform/registry_store.h"
#include "platform/shared_library.h"

namespace {

namespace fs = std::filesystem;

// Mutex and mapping names are shared between processes, so a fixed name could collide with a test
// run going on at the same time.
std::string Unique(const std::string& stem)
{
    return stem + "-" + std::to_string(std::random_device{}()) + std::to_string(std::random_device{}());
}

// Owns a fresh folder and deletes it with its content at the end of the scope. Declare it before
// the objects that use its files: locals are destroyed in reverse order, so the folder then goes
// last.
class TempFolder {
public:
    TempFolder() : path(fs::temp_directory_path() / Unique("veyra-objects")) { fs::create_directories(path); }
    ~TempFolder() { fs::remove_all(path); }
    // The wrappers take paths in the engine's form, while std::filesystem needs the host's form in
    // path.
    std::string EnginePath() const
    {
        std::string engine;
        platform::ToEnginePath(path.string(), engine);
        return engine;
    }
    fs::path path;
};

// Looks beside the running test binary, found through its /proc link, so the working directory
// does not matter.
fs::path BuiltModule(const char* name)
{
    return fs::read_symlink("/proc/self/exe").parent_path() / name;
}

TEST(PatchLibraryTest, PathHasOneSeparator)
{
    // A separator is added only where the folder does not already end in one.
    EXPECT_EQ(win32only::CVeyraRunPatch("C:\\").GetPath(), "C:\\VeyraRunPatch.dll");
    EXPECT_EQ(win32only::CVeyraRunPatch("C:\\Game").GetPath(), "C:\\Game\\VeyraRunPatch.dll");
    EXPECT_EQ(win32only::CVeyraRunPatch("\\srv\\game\\").GetPath(), "\\srv\\game\\VeyraRunPatch.dll");
}

TEST(PatchLibraryTest, RunPassesTheArgumentsAndAnswersTheExportsResult)
{
    const std::string text(33, 'x');
    TempFolder base;
    win32only::CVeyraRunPatch missing(base.EnginePath());
    EXPECT_EQ(missing.Run(11, 0, "-C", 5, text), 0) << "no library";

    // The copy ends in .so although GetPath names a .dll; the platform layer does the mapping.
    fs::copy_file(BuiltModule("veyra_test_module.so"), base.path / "VeyraRunPatch.so");
    win32only::CVeyraRunPatch patch(base.EnginePath());
    EXPECT_EQ(patch.Run(11, 0, "-C", 5, text), 77);
    // Starts at a value the export does not return, so the 77 must come from the call.
    int result = -1;
    EXPECT_TRUE(patch.TryRun(11, 0, "-C", 5, text, result));
    EXPECT_EQ(result, 77);
    // AttachLoaded finds only libraries already in the process, so its failure shows that the run
    // has unloaded the module.
    platform::SharedLibrary probe;
    EXPECT_FALSE(probe.AttachLoaded((base.path / "VeyraRunPatch.so").string())) << "freed after the run";
}

TEST(PatchLibraryTest, LibraryWithoutTheExportAnswersZero)
{
    TempFolder base;
    fs::copy_file(BuiltModule("veyra_test_module_plain.so"), base.path / "VeyraRunPatch.so");
    win32only::CVeyraRunPatch patch(base.EnginePath());
    EXPECT_EQ(patch.Run(11, 0, "-C", 5, std::string(33, 'x')), 0);
    // Run answers 0 both for a missing library and for a missing export; TryRun's return value
    // tells that nothing was called.
    int result = -1;
    EXPECT_FALSE(patch.TryRun(11, 0, "-C", 5, std::string(33, 'x'), result)) << "nothing ran";
    platform::SharedLibrary probe;
    EXPECT_FALSE(probe.AttachLoaded((base.path / "VeyraRunPatch.so").string()));
}

TEST(DualBootTest, SecondCreateOfTheSameNameFails)
{
    std::string name = Unique("Ryn0Mutex");
    win32only::CDualBoot first;
    win32only::CDualBoot second;
    EXPECT_TRUE(first.Create(name));
    // The name is held by the other object, not by the process, so a second create fails even
    // here.
    EXPECT_FALSE(second.Create(name));
    EXPECT_TRUE(first.Create(name)) << "a create releases the object's earlier mutex first";
}

TEST(FileMappingTest, OpenKnowsTheSizeAndReadsWithinIt)
{
    std::string name = Unique("mapping");
    win32only::CFileMapping created;
    ASSERT_TRUE(created.Create(name, 3));
    // Three bytes without a NUL fill the mapping completely, so ReadText has to stop at the size
    // and not search for an end.
    std::memcpy(created.GetView(), "abc", 3);

    win32only::CFileMapping opened;
    ASSERT_TRUE(opened.Open(name));
    EXPECT_EQ(opened.GetSize(), 3u);
    EXPECT_EQ(opened.ReadText(), "abc");
    EXPECT_EQ(opened.GetName(), name);

    // A create that fails must leave no view and no size behind.
    win32only::CFileMapping clash;
    EXPECT_FALSE(clash.Create(name, 3));
    EXPECT_EQ(clash.GetView(), nullptr);
    EXPECT_EQ(clash.GetSize(), 0u);

    // Dropping the view and giving up the name are separate steps: a new create fails after Unmap
    // and succeeds after Close. The second mapping is still open at that point and does not hold
    // the name.
    created.Unmap();
    EXPECT_EQ(created.GetView(), nullptr);
    EXPECT_FALSE(clash.Create(name, 3)) << "unmapping keeps the name";
    created.Close();
    EXPECT_TRUE(clash.Create(name, 3));
}

TEST(RegistryTest, OpensExistingKeysForReading)
{
    TempFolder root;
    // Points the registry store at the empty temporary folder; it must be set before the first
    // store call.
    setenv("VEYRA_REGISTRY_ROOT", root.path.c_str(), 1);
    platform::RegistryStore store;
    ASSERT_TRUE(store.SetString("HKEY_LOCAL_MACHINE\\Software\\Maker\\Game", "InstallPath", "\\opt\\game"));
    ASSERT_TRUE(store.SetInteger("HKEY_LOCAL_MACHINE\\Software\\Maker\\Game", "Version", 3));

    win32only::CRegistry key;
    // The same key exists only under the other root, so the root has to be part of the lookup.
    EXPECT_FALSE(key.Open(win32only::CRegistry::RootKey::CurrentUser, "Software\\Maker\\Game"));
    ASSERT_TRUE(key.Open(win32only::CRegistry::RootKey::LocalMachine, "Software\\Maker\\Game"));
    std::string text;
    std::uint32_t number = 0;
    EXPECT_TRUE(key.QueryString("InstallPath", text));
    EXPECT_EQ(text, "\\opt\\game");
    EXPECT_TRUE(key.QueryInteger("Version", number));
    EXPECT_EQ(number, 3u);

    std::vector<std::string> names;
    // Opening again replaces the key held so far. The list has direct children only: "Maker",
    // without the "Game" below it.
    ASSERT_TRUE(key.Open(win32only::CRegistry::RootKey::LocalMachine, "Software"));
    EXPECT_TRUE(key.EnumerateSubkeys(names));
    EXPECT_EQ(names, std::vector<std::string>{"Maker"});
    key.Close();
    EXPECT_FALSE(key.QueryString("InstallPath", text));
    unsetenv("VEYRA_REGISTRY_ROOT");
}

TEST(ClipboardWrapperTest, EmptyTextLeavesAnEmptyText)
{
    win32only::CClipboard clipboard;
    // Gives the clipboard a content first, so that ignoring the empty text would show up.
    clipboard.SetText("before");
    clipboard.SetText("");
    EXPECT_EQ(clipboard.GetText(), "");
    clipboard.SetText("\x83\x65\x83\x4c\x83\x58\x83\x67");
    EXPECT_EQ(clipboard.GetText(), "\x83\x65\x83\x4c\x83\x58\x83\x67");
}

TEST(FileDialogWrapperTest, FiltersMustFitTheirBuffer)
{
    win32only::COpenFileDlg dialog;
    // 1,024 bytes hold the pairs with their NULs and one final NUL.
    std::string description(1000, 'd');
    // 1000 + 1 and 21 + 1 make 1023 bytes, and the final NUL fills the 1,024. After that even an
    // empty pair, which needs two NULs, is refused.
    EXPECT_TRUE(dialog.AddFilter(description, std::string(21, 'p'))) << "exactly full";
    EXPECT_FALSE(dialog.AddFilter("", ""));

    win32only::CSaveFileDlg other;
    EXPECT_FALSE(other.AddFilter(description, std::string(22, 'p')));
    // The pair refused before, one byte too long, has used up no space.
    EXPECT_TRUE(other.AddFilter("BMP", "*.bmp"));
}

TEST(FileDialogWrapperTest, HeadlessDialogsAreCancelled)
{
    // With the offscreen driver no dialog can appear, so Show answers as if the user had
    // cancelled, and the names set before stay as they were.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    win32only::CSaveFileDlg dialog;
    dialog.SetFileName("shot.bmp");
    EXPECT_FALSE(dialog.Show(0));
    EXPECT_EQ(dialog.GetFileName(), "shot.bmp");
    std::string folder = "unchanged";
    EXPECT_FALSE(win32only::BrowseForFolder(0, "", "t", "\\tmp", folder));
    EXPECT_EQ(folder, "unchanged");
}

TEST(FileDialogWrapperTest, ScreenshotNameFollowsTheFileType)
{
    // Type 1 gives .bmp and type 2 gives .jpg; another index leaves the name without an extension.
    // The folder part is dropped.
    const struct {
        const char* path;
        int index;
        const char* name;
    } cases[] = {
        {"shot.bmp", 2, "shot.jpg"},
        {"shot", 2, "shot.jpg"},
        {"C:\\Pictures\\shot.jpg", 1, "shot.bmp"},
        {"shot.bmp", 3, "shot"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(win32only::CSaveFileNameDlg::NameForFileType(c.path, c.index), c.name) << c.path;
    }
}

// The screenshot dialog's name box, as the platform's dialog shows it: the
// type's rule works on its host text, Japanese names and typed paths included.
TEST(FileDialogWrapperTest, TheScreenshotDialogsNameBoxFollowsTheType)
{
    // Host text is UTF-8 with forward slashes, unlike the engine paths above, so "sub/dir/" has to
    // be recognised as a folder here.
    const struct {
        const char8_t* name;
        int index;
        const char8_t* shown;
    } cases[] = {
        {u8"ゲーム_20240103_140509.bmp", 2, u8"ゲーム_20240103_140509.jpg"},
        {u8"表.jpg", 1, u8"表.bmp"},
        {u8"sub/dir/shot.bmp", 2, u8"shot.jpg"},
        {u8"shot", 1, u8"shot.bmp"},
    };
    for (const auto& c : cases) {
        const std::string name = reinterpret_cast<const char*>(c.name);
        EXPECT_EQ(win32only::CSaveFileNameDlg::HostNameForFileType(name, c.index),
                  reinterpret_cast<const char*>(c.shown))
            << name;
    }
    // A name the engine's text cannot carry stays as typed.
    const std::string foreign = reinterpret_cast<const char*>(u8"\U0001F600.bmp");
    EXPECT_EQ(win32only::CSaveFileNameDlg::HostNameForFileType(foreign, 2), foreign);

    // The dialog shown for a screenshot applies the rule when the type changes.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    // Plays the user: it switches from the first type to the second, counted from 1, and accepts
    // the dialog by returning true.
    platform::SetFileDialogResponder([](platform::FileDialogState& dialog) {
        EXPECT_EQ(dialog.FilterIndex(), 1);
        dialog.ChooseFilter(2);
        return true;
    });
    win32only::CSaveFileNameDlg dialog;
    dialog.AddFilter("BMP", "*.bmp");
    dialog.AddFilter("JPEG", "*.jpg");
    dialog.SetInitialFolder("\\tmp");
    dialog.SetFileName("shot.bmp");
    ASSERT_TRUE(dialog.Show(0));
    EXPECT_EQ(dialog.GetFilterIndex(), 2);
    // The dialog answers with a path, so only its last part is compared.
    EXPECT_EQ(common::GetFileName(dialog.GetFileName()), "shot.jpg");
    // The responder is global; an empty one keeps this lambda from answering later dialogs.
    platform::SetFileDialogResponder({});
}

TEST(GetDLLTest, FindsOnlyLoadedLibraries)
{
    win32only::CGetDLL unloaded;
    // Attach does not load a library itself, and lookups on an unattached object answer null.
    EXPECT_FALSE(unloaded.Attach(Unique("NotLoaded") + ".dll"));
    EXPECT_EQ(unloaded.GetProcAddress("CreateInterface"), nullptr);

    TempFolder folder;
    fs::copy_file(BuiltModule("veyra_test_module.so"), folder.path / "ShaderCompiler.so");
    platform::SharedLibrary loaded;
    // This object keeps the module in the process while the next one attaches to it by its engine
    // path.
    ASSERT_TRUE(loaded.Load((folder.path / "ShaderCompiler.dll").string()));
    win32only::CGetDLL attached;
    ASSERT_TRUE(attached.Attach(folder.EnginePath() + "\\ShaderCompiler.dll"));
    EXPECT_NE(attached.GetProcAddress("VeyraTestModuleAnswer"), nullptr);
}

}  // namespace
