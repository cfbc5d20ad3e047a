/*
 * Checks how a file dialog request becomes an answer, without putting a real dialog on a screen.
 * The first tests build a FileDialogState from a request and read back folder, name, path and type
 * as the type or name changes. The later ones go through ShowFileDialog, either with a responder
 * working the state or with no usable display. Responders and environment variables belong to the
 * whole process, so a test that installs a responder removes it at its end, and the video driver
 * one test sets is still set for the next.
 */
#include "platform/file_dialog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/codepage.h"
#include "platform/message_box.h"

namespace {

using platform::FileDialogKind;
using platform::FileDialogRequest;
using platform::FileDialogState;

// The screenshot dialog's rule: the name's extension follows the type.
std::string ExtensionForType(const std::string& name, int index)
{
    // The folder is cut off before the dot is looked for, so a dot in a folder's name is not taken
    // for the start of an extension. What comes back is a bare name, never a path.
    const std::size_t slash = name.rfind('/');
    std::string file = slash == std::string::npos ? name : name.substr(slash + 1);
    const std::size_t dot = file.rfind('.');
    if (dot != std::string::npos) {
        // Only the last dot and what follows it go: "a.b.bmp" becomes "a.b", and with index 2
        // "a.b.jpg". A name without a dot keeps all of itself and gains the extension.
        file.erase(dot);
    }
    // The index counts from 1 and has to agree with the order of the filters in ScreenshotRequest:
    // 1 is BMP, and any other value gives ".jpg".
    return file + (index == 1 ? ".bmp" : ".jpg");
}

FileDialogRequest ScreenshotRequest(const std::string& initialPath, int filterIndex)
{
    FileDialogRequest request;
    request.kind = FileDialogKind::Save;
    request.initialPath = initialPath;
    request.filters = {{"BMP", "*.bmp"}, {"JPEG", "*.jpg"}};
    request.filterIndex = filterIndex;
    // ChooseFilter applies this rule to the name of a save dialog; the tests below clear it or
    // change the kind to show when it is not used.
    request.nameForFilter = ExtensionForType;
    return request;
}

TEST(FileDialogTest, TheStartingPathSplitsIntoFolderAndName)
{
    // Without a folder, or with a relative one, the dialog starts from the
    // current folder (the game's base folder), as the system's dialogs do.
    const std::string current = std::filesystem::current_path().string();
    // A save or open path is cut at its last '/', and a trailing '/' means there is no name.
    // Path() is then empty, although the folder is known. A folder dialog is the other way round:
    // its name stays empty and Path() is the folder. For "/top.bmp" the root keeps its '/'.
    const struct {
        FileDialogKind kind;
        std::string initial;
        std::string folder;
        std::string name;
        std::string path;
    } cases[] = {
        {FileDialogKind::Save, "/home/u/shot.bmp", "/home/u", "shot.bmp", "/home/u/shot.bmp"},
        {FileDialogKind::Save, "/home/u/", "/home/u", "", ""},
        {FileDialogKind::Save, "/top.bmp", "/", "top.bmp", "/top.bmp"},
        {FileDialogKind::Open, "name.txt", current, "name.txt", current + "/name.txt"},
        {FileDialogKind::Open, "", current, "", ""},
        {FileDialogKind::Save, "save/a.qsv", current + "/save", "a.qsv", current + "/save/a.qsv"},
        // A folder dialog names the folder itself, with or without the '/'.
        {FileDialogKind::Folder, "/srv/data/", "/srv/data", "", "/srv/data"},
        {FileDialogKind::Folder, "/srv/data", "/srv/data", "", "/srv/data"},
        {FileDialogKind::Folder, "", current, "", current},
        {FileDialogKind::Folder, "data/", current + "/data", "", current + "/data"},
    };
    for (const auto& c : cases) {
        FileDialogRequest request;
        request.kind = c.kind;
        request.initialPath = c.initial;
        const FileDialogState state(request);
        EXPECT_EQ(state.Folder(), c.folder) << c.initial;
        EXPECT_EQ(state.Name(), c.name) << c.initial;
        EXPECT_EQ(state.Path(), c.path) << c.initial;
    }
    // A name typed as a path of its own is taken whole.
    const FileDialogRequest request = ScreenshotRequest("/home/u/shot.bmp", 1);
    FileDialogState state(request);
    // The absolute name replaces the whole path, so the folder "/home/u" from the request must not
    // be put in front of it.
    state.SetName("/elsewhere/mine.bmp");
    EXPECT_EQ(state.Path(), "/elsewhere/mine.bmp");
}

TEST(FileDialogTest, ChangingTheTypeChangesTheNamesExtension)
{
    const FileDialogRequest request = ScreenshotRequest("/home/u/A_20240103_140509.bmp", 1);
    FileDialogState state(request);
    EXPECT_EQ(state.FilterIndex(), 1);
    // Type 2 runs the rule on the name alone: the last dot is cut and ".jpg" added, while the
    // folder stays. Going back to type 1 must give the first name again, which shows that
    // extensions do not pile up.
    ASSERT_TRUE(state.ChooseFilter(2));
    EXPECT_EQ(state.FilterIndex(), 2);
    EXPECT_EQ(state.Name(), "A_20240103_140509.jpg");
    EXPECT_EQ(state.Path(), "/home/u/A_20240103_140509.jpg");
    ASSERT_TRUE(state.ChooseFilter(1));
    EXPECT_EQ(state.Name(), "A_20240103_140509.bmp");
    // A type the list does not have changes nothing.
    EXPECT_FALSE(state.ChooseFilter(3));
    // Types count from 1, so 0 lies just below the list as 3 lies just above its two entries.
    EXPECT_FALSE(state.ChooseFilter(0));
    EXPECT_EQ(state.FilterIndex(), 1);
    EXPECT_EQ(state.Name(), "A_20240103_140509.bmp");

    // Without a rule (any other save dialog) the name stays as typed.
    FileDialogRequest plain = request;
    plain.nameForFilter = nullptr;
    FileDialogState other(plain);
    // The change of type itself still succeeds without a rule; only the renaming is left out.
    ASSERT_TRUE(other.ChooseFilter(2));
    EXPECT_EQ(other.Name(), "A_20240103_140509.bmp");
    // An open dialog's selection is never renamed.
    FileDialogRequest open = request;
    open.kind = FileDialogKind::Open;
    FileDialogState opening(open);
    ASSERT_TRUE(opening.ChooseFilter(2));
    EXPECT_EQ(opening.Name(), "A_20240103_140509.bmp");
}

TEST(FileDialogTest, TheFirstTypeIsTheOneAskedForWhenTheListHasIt)
{
    // A type from 1 to the number of filters is kept. Anything else falls back to the first, so 3
    // of 2 shows 1, and an empty list shows 0 whatever was asked.
    const struct {
        int asked;
        std::size_t filters;
        int shown;
    } cases[] = {{2, 2, 2}, {1, 2, 1}, {3, 2, 1}, {0, 2, 1}, {-1, 2, 1}, {1, 0, 0}, {2, 0, 0}};
    for (const auto& c : cases) {
        FileDialogRequest request = ScreenshotRequest("/x/a.bmp", c.asked);
        request.filters.resize(c.filters);
        EXPECT_EQ(FileDialogState(request).FilterIndex(), c.shown) << c.asked << " of " << c.filters;
    }
    // Both filters are still in this request and type 2 would be valid, so the 0 comes from the
    // kind alone.
    FileDialogRequest folder = ScreenshotRequest("/x/", 2);
    folder.kind = FileDialogKind::Folder;
    EXPECT_EQ(FileDialogState(folder).FilterIndex(), 0) << "a folder dialog has no types";
}

TEST(FileDialogTest, PatternsMatchEitherCase)
{
    // Each letter turns into a set of its lower and upper case, while '*', '?' and '.' pass
    // through unchanged. GTK's patterns tell the cases apart, so a plain "*.bmp" would not list
    // "SHOT.BMP".
    const struct {
        const char* pattern;
        const char* gtk;
    } cases[] = {
        {"*.bmp", "*.[bB][mM][pP]"}, {"*.*", "*.*"}, {"shot?.JPG", "[sS][hH][oO][tT]?.[jJ][pP][gG]"}};
    for (const auto& c : cases) {
        EXPECT_EQ(platform::CaseFoldPattern(c.pattern), c.gtk);
    }
}

TEST(FileDialogTest, AResponderWorksTheDialogInPlaceOfAPerson)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    const FileDialogRequest request = ScreenshotRequest("/home/u/shot.bmp", 1);
    // The responder changes the type and returns true to confirm. It never touches the name, so
    // "shot.jpg" in the answer can only come from the request's rule.
    platform::SetFileDialogResponder([](FileDialogState& dialog) {
        dialog.ChooseFilter(2);
        return true;
    });
    platform::FileDialogAnswer answer;
    EXPECT_TRUE(platform::ShowFileDialog(request, answer));
    EXPECT_EQ(answer.path, "/home/u/shot.jpg");
    EXPECT_EQ(answer.filterIndex, 2);

    // Cancelled, or confirmed with nothing named: no answer.
    for (bool confirm : {false, true}) {
        // An empty name leaves the state with no path, so confirming it counts as a cancel too.
        // The old text in the output string shows that a refused dialog clears it instead of
        // leaving it alone.
        platform::SetFileDialogResponder([confirm](FileDialogState& dialog) {
            dialog.SetName("");
            return confirm;
        });
        std::string chosen = "stale";
        EXPECT_FALSE(platform::ShowFileDialog(request, chosen));
        EXPECT_EQ(chosen, "");
    }
    // An empty function takes the responder away; left in place it would answer the dialogs of
    // later tests.
    platform::SetFileDialogResponder({});
}

TEST(FileDialogTest, WithoutADisplayTheDialogIsCancelledSilently)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    int boxes = 0;
    // The lambda counts into a local variable by reference, so it has to be removed before this
    // test returns.
    platform::SetMessageBoxResponder([&boxes](const platform::MessageBoxRequest&) {
        ++boxes;
        return platform::kMessageBoxOk;
    });
    FileDialogRequest request;
    request.initialPath = "/tmp/";
    std::string chosen = "stale";
    EXPECT_FALSE(platform::ShowFileDialog(request, chosen));
    EXPECT_EQ(chosen, "");
    EXPECT_EQ(boxes, 0) << "there is nobody to tell";
    platform::SetMessageBoxResponder({});
}

// A display is named but no dialog can be put on it: the person who pressed
// the key is told so in a box, not left without an answer.
TEST(FileDialogTest, ADialogThatCannotBeShownOnADisplayIsSaidInABox)
{
    const char* display = std::getenv("DISPLAY");
    // The value is copied because a later setenv may invalidate the pointer from getenv. An empty
    // copy stands for a variable that was unset or empty, and both are put back as unset.
    const std::string savedDisplay = display != nullptr ? display : "";
    // With the offscreen driver still set, the dialog would be cancelled silently, as in the test
    // above, and no box would come.
    unsetenv("SDL_VIDEODRIVER");
    setenv("DISPLAY", "veyra-no-such-host:91", 1);
    std::vector<platform::MessageBoxRequest> boxes;
    platform::SetMessageBoxResponder([&boxes](const platform::MessageBoxRequest& request) {
        boxes.push_back(request);
        return platform::kMessageBoxOk;
    });
    FileDialogRequest request = ScreenshotRequest("/tmp/shot.bmp", 1);
    // The number is arbitrary; it only has to come out again as the owner of the box.
    request.owner = 7;
    platform::FileDialogAnswer answer;
    EXPECT_FALSE(platform::ShowFileDialog(request, answer));
    EXPECT_EQ(answer.path, "");
    // The checks below index the first box, so the test has to stop here if there is none.
    ASSERT_EQ(boxes.size(), 1u);
    std::string text;
    // The box carries its text in Shift-JIS, so it is converted before it is compared with the
    // UTF-8 literal.
    ASSERT_TRUE(platform::SjisToUtf8(boxes[0].text, text));
    EXPECT_EQ(text, reinterpret_cast<const char*>(u8"ファイルを選ぶ画面を表示できませんでした。"));
    std::string caption;
    ASSERT_TRUE(platform::SjisToUtf8(boxes[0].caption, caption));
    EXPECT_EQ(caption, reinterpret_cast<const char*>(u8"名前を付けて保存")) << "the dialog's usual title";
    EXPECT_EQ(boxes[0].owner, 7u);
    platform::SetMessageBoxResponder({});
    savedDisplay.empty() ? unsetenv("DISPLAY") : setenv("DISPLAY", savedDisplay.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
}

}  // namespace
