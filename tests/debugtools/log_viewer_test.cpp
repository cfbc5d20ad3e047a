/*
 * Drives the log viewer through its own methods and checks lines, scroll positions, files on disk
 * and message texts. In most tests a CLogList is filled and attached with a setting to a
 * CLogViewerWindow, which is then created; lines added to the list directly are followed by
 * Refresh before the bars are read. File dialogs and message boxes are answered by responders,
 * which are removed again so that none outlives its test. The library test works on the one shared
 * viewer that CreateLogViewer makes and ReleaseLogViewer takes away.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "base/file_image.h"
#include "base/sjis_literal.h"
#include "debugtools/debugtools_components.h"
#include "debugtools/wendle_log_viewer.h"
#include "debugtools/wendle_log_viewer_library.h"
#include "log_folder_fixture.h"
#include "platform/codepage.h"
#include "platform/file_dialog.h"
#include "platform/font_face.h"
#include "platform/local_clock.h"
#include "platform/message_box.h"

namespace {

using debugtoolstest::CLibraryCaller;
using wendle::CLogList;
using wendle::CLogViewerWindow;

// Copies the list into a vector so that a whole list can be compared at once. Even an empty list
// has one line, the empty one, so the result is never empty.
std::vector<std::string> Lines(const CLogList& list)
{
    std::vector<std::string> lines;
    for (std::int32_t i = 0; i < list.GetLineCount(); ++i) {
        lines.push_back(list.GetLine(i));
    }
    return lines;
}

class LogViewerTest : public debugtoolstest::LogFolderTest {
protected:
    void SetUp() override
    {
        LogFolderTest::SetUp();
        // The responder writes into this fixture, so TearDown has to remove it before the object
        // goes. Each box is kept as "caption|text", the form the save tests compare with.
        platform::SetMessageBoxResponder([this](const platform::MessageBoxRequest& request) {
            messages.push_back(request.caption + "|" + request.text);
            return platform::kMessageBoxOk;
        });
    }
    void TearDown() override
    {
        platform::SetMessageBoxResponder({});
        LogFolderTest::TearDown();
    }

    // Leaves the surface white: the model's tests need no face installed.
    static void NoInk(wendle::SPixelSurface&, std::int32_t, std::int32_t, const std::string&) {}

    // A window over `lines` with auto-scroll as given, sized to the default place.
    void Open(CLogViewerWindow& window, CLogList& lines, wendle::CWendleSetting& setting,
              const std::string& folder = "", CLogViewerWindow::GlyphDrawer drawer = NoInk)
    {
        // An empty drawer leaves the window with the one it has. By default NoInk is set, before
        // Create, because painting begins there.
        if (drawer) {
            window.SetGlyphDrawer(std::move(drawer));
        }
        // The window goes on reading the list and the setting after this call, so the caller must
        // keep both alive for as long as the window. An ASSERT that fails here ends only this
        // helper.
        window.Attach(&lines, &setting);
        ASSERT_TRUE(window.Create("Viewer", folder));
    }

    std::vector<std::string> messages;
};

TEST_F(LogViewerTest, LinesJoinAcrossTextsAndKeepCarriageReturns)
{
    // `lines` is the list after all texts are added, `saved` the bytes of the file. Each line, the
    // last included, is written with CR LF after it. A carriage return kept in a line therefore
    // shows twice: "x\r" becomes x, CR, CR, LF, and an empty list still saves as one CR LF.
    struct Case {
        std::vector<std::string> texts;
        std::vector<std::string> lines;
        std::string saved;
    };
    const Case cases[] = {
        {{"ab", "cd\n"}, {"abcd", ""}, "abcd\r\n\r\n"},
        {{"x\r\ny\r\n"}, {"x\r", "y\r", ""}, "x\r\r\ny\r\r\n\r\n"},
        {{"\n\n"}, {"", "", ""}, "\r\n\r\n\r\n"},
        {{"ア\nイ"_sj}, {"ア"_sj, "イ"_sj}, "ア\r\nイ\r\n"_sj},
        // A lead byte takes the byte after it, a line feed included.
        {{std::string("\x81\n", 2), "z"}, {std::string("\x81\nz", 3)}, std::string("\x81\nz\r\n", 5)},
        {{}, {""}, "\r\n"},
    };
    for (const Case& c : cases) {
        // A fresh list for each case, since texts add up: a text without a line feed at its end is
        // continued by the next one.
        CLogList list;
        for (const std::string& text : c.texts) {
            EXPECT_TRUE(list.AddText(text));
        }
        EXPECT_EQ(Lines(list), c.lines);
        ASSERT_TRUE(list.SaveText(engine_ + "\\saved.txt"));
        EXPECT_EQ(Read("saved.txt"), c.saved);
    }
    CLogList list;
    list.AddText("abc\nabcdef\nab");
    // The longest of the lengths 3, 6 and 2. It sets the range of the horizontal bar, so Clear has
    // to bring it back to 0.
    EXPECT_EQ(list.GetLongestLength(), 6);
    list.Clear();
    EXPECT_EQ(Lines(list), std::vector<std::string>{""});
    EXPECT_EQ(list.GetLongestLength(), 0);
    // A folder that does not exist makes SaveText report failure; it is not created on the way.
    EXPECT_FALSE(list.SaveText(engine_ + "\\missing\\folder\\x.txt"));
}

TEST_F(LogViewerTest, PositionFileKeepsThePlaceInTwentyFourBytes)
{
    CLogList lines;
    wendle::CWendleSetting setting;
    {
        CLogViewerWindow window;
        Open(window, lines, setting, engine_);
        EXPECT_EQ(window.GetPlace().width, 640);
        // The order is left, top, width, height. A negative left, as on a screen to the left of
        // the main one, is valid and has to survive the round trip.
        window.MoveWindow({-20, 30, 800, 600});
        window.Destroy();
        EXPECT_FALSE(window.IsOpen());
    }
    fileimage::CFileImageMaker expected;
    // The layout is a tag taking 4 bytes, then five numbers of 4 bytes: a 0, left, top, width and
    // height, 24 bytes in all.
    expected.WriteString("CFL");
    for (std::int32_t value : {0, -20, 30, 800, 600}) {
        expected.WriteInt(value);
    }
    EXPECT_EQ(Read("LogViewerWindowPos.sav"), std::string(expected.bytes.begin(), expected.bytes.end()));
    CLogViewerWindow again;
    Open(again, lines, setting, engine_);
    EXPECT_EQ(again.GetPlace().left, -20);
    EXPECT_EQ(again.GetPlace().height, 600);
    // Closed before the damaged files are written, so that this window cannot write its own place
    // over them.
    again.Destroy();

    const std::string good(expected.bytes.begin(), expected.bytes.end());
    // Four ways to be unusable: empty, a wrong tag, cut off after 20 of the 24 bytes, and a 1
    // where a good file has 0 after the tag. Each must be refused as a whole, so the place falls
    // back to the default instead of mixing in values that were read.
    const std::string cases[] = {"", "CFX" + good.substr(3), good.substr(0, 20),
                                 good.substr(0, 4) + std::string("\1\0\0\0", 4) + good.substr(8)};
    for (const std::string& bytes : cases) {
        // Written before the window is made, because Create is what reads the file.
        Write("LogViewerWindowPos.sav", bytes);
        wendle::SWindowPlace place;
        CLogViewerWindow window;
        window.SetGlyphDrawer(NoInk);
        window.Attach(&lines, &setting);
        ASSERT_TRUE(window.Create("Viewer", engine_));
        EXPECT_EQ(window.GetPlace().left, 0) << testing::PrintToString(bytes);
        EXPECT_EQ(window.GetPlace().width, 640) << testing::PrintToString(bytes);
        // Asked directly, the loader reports the refusal that Create passed over quietly.
        EXPECT_FALSE(window.LoadPosition(place));
    }
}

TEST_F(LogViewerTest, WithoutASettingFolderNoPositionFileIsReadOrWritten)
{
    CLogList lines;
    wendle::CWendleSetting setting;
    CLogViewerWindow window;
    Open(window, lines, setting);
    window.MoveWindow({5, 5, 300, 200});
    window.Destroy();
    // Moving and closing would both be reasons to store a place, so an empty folder after them
    // shows that no file was written.
    EXPECT_TRUE(std::filesystem::is_empty(host_));
    // The start value would remain if the dialog never appeared, so the comparison below also
    // proves that the responder ran. Answering false means cancel.
    std::string folder = "unset";
    platform::SetFileDialogResponder([&folder](platform::FileDialogState& dialog) {
        folder = dialog.Folder();
        return false;
    });
    ASSERT_TRUE(window.Create("Viewer", ""));
    window.OnCommand(wendle::kCommandSaveAs);
    // The responder holds a reference to the local `folder`, so it is taken away before the test
    // ends.
    platform::SetFileDialogResponder({});
    EXPECT_EQ(folder, std::filesystem::current_path().string())
        << "without a folder of its own the dialog opens at the current folder";
    EXPECT_TRUE(messages.empty()) << "cancel shows nothing";
}

TEST_F(LogViewerTest, AutoScrollShowsTheNewestLine)
{
    CLogList lines;
    wendle::CWendleSetting setting;
    CLogViewerWindow window;
    Open(window, lines, setting);
    // With a menu bar of 20 and a scroll bar of 16 the sum is (480 - 20 - 16) / 16 = 27; a line
    // that fits only in part doesn't count towards the page.
    const std::int32_t page = window.VerticalBar().page;
    // The text gets what the menu bar and the horizontal scroll bar leave of 480.
    EXPECT_EQ(page, (480 - wendle::kMenuBarHeight - wendle::kScrollBarSize) / 16);
    for (int i = 0; i < 100; ++i) {
        lines.AddText("line " + std::to_string(i) + "\n");
        window.Refresh();
        const wendle::CScrollBar& bar = window.VerticalBar();
        // After i + 1 texts ending in a line feed there are i + 1 full lines and the empty one
        // behind them.
        EXPECT_EQ(bar.total, i + 2);
        // The empty last line is the newest and is on the page.
        EXPECT_GE(bar.position + page, bar.total) << i;
    }
    // 101 lines less a page of 27 leave the view at 74, the last full page.
    EXPECT_EQ(window.VerticalBar().position, 101 - page);

    // The command switches the state over; auto-scroll was on from the setting's default. Both the
    // setting and the mark in the menu must follow.
    window.OnCommand(wendle::kCommandAutoScroll);
    EXPECT_FALSE(setting.autoScroll);
    EXPECT_FALSE(window.IsAutoScrollChecked());
    // Goes to the top first, so that a view wrongly following the new line would be seen at once.
    window.OnScroll(true, wendle::kTop);
    lines.AddText("more\n");
    window.Refresh();
    EXPECT_EQ(window.VerticalBar().position, 0) << "without auto-scroll the view stays";
    window.OnCommand(wendle::kCommandClose);
    EXPECT_FALSE(window.IsOpen());
}

TEST_F(LogViewerTest, KeysRequestsAndTheWheelMoveWithinTheRange)
{
    CLogList lines;
    for (int i = 0; i < 100; ++i) {
        lines.AddText(std::string(200, 'x') + "\n");
    }
    wendle::CWendleSetting setting;
    // The table counts from row 0, where the view starts only with auto-scroll off.
    setting.autoScroll = false;
    CLogViewerWindow window;
    Open(window, lines, setting);
    // 101 lines on pages of 27 (444 rows below the menu bar and above the
    // horizontal bar): the last full page starts at 74; 200 columns on pages of
    // 78 (624 left of the vertical bar) at 122.
    struct Case {
        const char* name;
        std::function<void(CLogViewerWindow&)> input;
        std::int32_t row;
        std::int32_t column;
    };
    // The steps share one window, so each row and column is the place after all steps so far. From
    // 12, a thumb position of 40 changes nothing, because only tracking moves the view. A wheel of
    // 119 is under one notch and is dropped, not saved up: the next -120 still gives a full notch
    // of three lines, 15. Then 240 goes back six lines to 9, and 50 notches stop at 0.
    const Case cases[] = {
        {"page down", [](CLogViewerWindow& w) { w.OnKey(0x22); }, 27, 0},
        {"down", [](CLogViewerWindow& w) { w.OnKey(0x28); }, 28, 0},
        {"page up", [](CLogViewerWindow& w) { w.OnKey(0x21); }, 1, 0},
        {"up twice",
         [](CLogViewerWindow& w) {
             w.OnKey(0x26);
             w.OnKey(0x26);
         },
         0, 0},
        {"right", [](CLogViewerWindow& w) { w.OnKey(0x27); }, 0, 1},
        {"left", [](CLogViewerWindow& w) { w.OnKey(0x25); }, 0, 0},
        {"other key", [](CLogViewerWindow& w) { w.OnKey(0x41); }, 0, 0},
        {"bottom", [](CLogViewerWindow& w) { w.OnScroll(true, wendle::kBottom); }, 74, 0},
        {"line up", [](CLogViewerWindow& w) { w.OnScroll(true, wendle::kLineUp); }, 73, 0},
        {"track", [](CLogViewerWindow& w) { w.OnScroll(true, wendle::kThumbTrack, 12); }, 12, 0},
        {"thumb position", [](CLogViewerWindow& w) { w.OnScroll(true, wendle::kThumbPosition, 40); }, 12, 0},
        {"wheel under a notch", [](CLogViewerWindow& w) { w.OnWheel(119); }, 12, 0},
        {"wheel notch down", [](CLogViewerWindow& w) { w.OnWheel(-120); }, 15, 0},
        {"wheel two notches up", [](CLogViewerWindow& w) { w.OnWheel(240); }, 9, 0},
        {"wheel far up", [](CLogViewerWindow& w) { w.OnWheel(120 * 50); }, 0, 0},
        {"top", [](CLogViewerWindow& w) { w.OnScroll(true, wendle::kTop); }, 0, 0},
        {"columns page down", [](CLogViewerWindow& w) { w.OnScroll(false, wendle::kPageDown); }, 0, 78},
        {"columns bottom", [](CLogViewerWindow& w) { w.OnScroll(false, wendle::kBottom); }, 0, 122},
        {"columns line down at the end", [](CLogViewerWindow& w) { w.OnScroll(false, wendle::kLineDown); }, 0,
         122},
    };
    for (const Case& c : cases) {
        c.input(window);
        EXPECT_EQ(window.VerticalBar().position, c.row) << c.name;
        EXPECT_EQ(window.HorizontalBar().position, c.column) << c.name;
    }
}

TEST_F(LogViewerTest, ClearResetsTheRangesAndTheLines)
{
    // Works on the shared viewer, so it has to be released at the end; the library test expects to
    // find none.
    wendle::CreateLogViewer(0);
    wendle::CWendleLogViewer* viewer = wendle::GetLogViewer();
    // The drawer must be set before Create paints. The window is attached to the viewer's own list
    // and setting, so that text given to the viewer reaches it.
    viewer->Window().SetGlyphDrawer(NoInk);
    viewer->Window().Attach(&viewer->Lines(), &viewer->Setting());
    ASSERT_TRUE(viewer->Window().Create("Viewer", ""));
    // The viewer's AddText brings the bars up to date by itself; no Refresh is needed as with a
    // bare list.
    viewer->AddText(std::string(300, 'x') + "\nnext");
    // The maximum is the last column, counted from 0: 300 characters give 299. After Clear it is
    // 0, not -1.
    EXPECT_EQ(viewer->Window().HorizontalBar().maximum, 299);
    EXPECT_EQ(viewer->Window().VerticalBar().total, 2);
    viewer->Clear();
    EXPECT_EQ(viewer->Window().HorizontalBar().maximum, 0);
    EXPECT_EQ(viewer->Window().HorizontalBar().position, 0);
    EXPECT_EQ(viewer->Window().VerticalBar().total, 1);
    EXPECT_EQ(Lines(viewer->Lines()), std::vector<std::string>{""});
    wendle::ReleaseLogViewer();
}

// "名前を付けて保存(A)...": the dialog works in host names (UTF-8, '/'), and
// the message names the file as the person's desktop does.
class LogViewerSaveAs : public LogViewerTest {
protected:
    void TearDown() override
    {
        // The responders in these tests refer to locals of the test body, which are gone by the
        // time TearDown runs. Removing them here keeps a later dialog from calling into them.
        platform::SetFileDialogResponder({});
        LogViewerTest::TearDown();
    }

    // A u8 literal consists of char8_t and does not convert to std::string by itself. The cast
    // takes the bytes over unchanged.
    static std::string Utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

    // The box's text for a host path, in the engine's text as the box takes it.
    static std::string Said(const std::string& hostPath, bool saved)
    {
        std::string text;
        // The whole message is built in UTF-8 and converted in one go, path included. A path
        // without a counterpart in the engine's text makes this check fail, so such a case has to
        // be given in the form the box shows.
        EXPECT_TRUE(platform::Utf8ToSjis(
            Utf8(u8"【 ") + hostPath +
                (saved ? Utf8(u8" 】\n保存しました") : Utf8(u8" 】\n保存に失敗しました")),
            text));
        // "Viewer" is the caption these tests pass to Create; the bar separates caption and text
        // as in `messages`.
        return "Viewer|" + text;
    }

    // The name proposed at a time, as the dialog shows it.
    static std::string ProposedAt(const platform::HostLocalTime& time)
    {
        char name[96];
        // Numbers are padded with zeros and the minute is the finest part, so two proposals within
        // one minute are the same.
        std::snprintf(
            name, sizeof(name),
            "Log%04d\xE5\xB9\xB4%02d\xE6\x9C\x88%02d\xE6\x97\xA5%02d\xE6\x99\x82%02d\xE5\x88\x86.txt",
            time.year, time.month, time.day, time.hour, time.minute);
        return name;
    }
};

TEST_F(LogViewerSaveAs, TheNameIsProposedReadableAndTheFileGoesWhereChosen)
{
    CLogList lines;
    lines.AddText("a\r\nb");
    wendle::CWendleSetting setting;
    CLogViewerWindow window;
    const std::filesystem::path settings = host_ / Utf8(u8"設定");
    const std::filesystem::path chosen = host_ / Utf8(u8"保存先");
    std::filesystem::create_directories(settings);
    std::filesystem::create_directories(chosen);
    std::string settingFolder;
    ASSERT_TRUE(platform::ToEnginePath(settings.string(), settingFolder));
    // The folder is handed over in the engine's spelling with a backslash at its end, while the
    // dialog is expected to show the host's spelling without one.
    Open(window, lines, setting, settingFolder + "\\");

    // The person picks another folder and types a name of their own.
    std::string folderShown;
    std::string nameShown;
    platform::HostLocalTime before;
    platform::HostLocalTime after;
    platform::SetFileDialogResponder([&](platform::FileDialogState& dialog) {
        folderShown = dialog.Folder();
        nameShown = dialog.Name();
        dialog.SetFolder(chosen.string());
        dialog.SetName(Utf8(u8"ログ.txt"));
        return true;
    });
    // The clock is read on both sides of the command because the minute may turn in between: with
    // 10:59 before and 11:00 after, either name is right.
    ASSERT_TRUE(platform::GetLocalTimeNow(before));
    window.OnCommand(wendle::kCommandSaveAs);
    ASSERT_TRUE(platform::GetLocalTimeNow(after));
    EXPECT_EQ(folderShown, settings.string()) << "the dialog opens in the setting folder";
    EXPECT_TRUE(nameShown == ProposedAt(before) || nameShown == ProposedAt(after)) << nameShown;
    // The text "a\r\nb" is held as the lines "a\r" and "b", so the first one is written with two
    // carriage returns.
    EXPECT_EQ(Read(Utf8(u8"保存先/ログ.txt")), "a\r\r\nb\r\n");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], Said((chosen / Utf8(u8"ログ.txt")).string(), true));

    // Confirmed as proposed, the file takes the proposed name in the setting folder.
    platform::SetFileDialogResponder([&](platform::FileDialogState& dialog) {
        nameShown = dialog.Name();
        return true;
    });
    window.OnCommand(wendle::kCommandSaveAs);
    // The file belongs in the setting folder although the first save went elsewhere: a folder
    // picked in the dialog counts for that one save.
    const std::filesystem::path proposed = settings / nameShown;
    EXPECT_TRUE(std::filesystem::is_regular_file(proposed)) << proposed;
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1], Said(proposed.string(), true));
}

TEST_F(LogViewerSaveAs, AFailureNamesThePlaceAndCancelSaysNothing)
{
    CLogList lines;
    lines.AddText("x");
    wendle::CWendleSetting setting;
    CLogViewerWindow window;
    Open(window, lines, setting, engine_);
    struct SCase {
        const char* what;
        std::string path;  // the host path confirmed; empty: cancel
        bool saved;
        std::string shown;  // what the box names
    };
    const SCase cases[] = {
        {"a folder that is not there", (host_ / "none" / "x.txt").string(), false,
         (host_ / "none" / "x.txt").string()},
        // No character of the engine's text for it: nothing can be written
        // through the engine's paths, and the box says where it would have gone.
        {"a name beyond the engine's text", (host_ / Utf8(u8"\U0001F600.txt")).string(), false,
         (host_ / "*.txt").string()},
        {"cancel", "", false, ""},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        platform::SetFileDialogResponder([&](platform::FileDialogState& dialog) {
            // A full host path given as the name decides the place by itself, whatever folder the
            // dialog opened in. An empty one stands for cancel, and the responder then answers
            // false.
            dialog.SetName(c.path);
            return !c.path.empty();
        });
        window.OnCommand(wendle::kCommandSaveAs);
        if (c.path.empty()) {
            EXPECT_TRUE(messages.empty());
            continue;
        }
        // A failed save must not leave a file behind, not even an empty one.
        EXPECT_FALSE(std::filesystem::exists(c.path));
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], Said(c.shown, c.saved));
    }
}

TEST_F(LogViewerTest, LinesRenderInFixedCellsAfterTheMargin)
{
    CLogList lines;
    lines.AddText("aアb\nsecond"_sj);
    wendle::CWendleSetting setting;
    CLogViewerWindow window;
    // Records each call as character@x,y, in the order of drawing.
    std::vector<std::string> drawn;
    // Each character inks the top left pixel of its cell, where that is on the surface.
    Open(window, lines, setting, "",
         [&drawn](wendle::SPixelSurface& surface, std::int32_t x, std::int32_t y,
                  const std::string& character) {
             drawn.push_back(character + "@" + std::to_string(x) + "," + std::to_string(y));
             if (x >= 0 && y >= 0 && x < surface.width && y < surface.height) {
                 surface.pixels[static_cast<std::size_t>(y) * surface.width + x] = 0xFF000000u;
             }
         });
    // Half-width characters take 8 pixels and full-width ones 16: after the margin of 4 come a at
    // 4, the wide one at 12 and b at 28. Lines are 16 apart. The list is compared whole, so a
    // character drawn twice while opening would fail it.
    EXPECT_EQ(drawn, (std::vector<std::string>{"a@4,0", "ア@12,0"_sj, "b@28,0", "s@4,16", "e@12,16",
                                               "c@20,16", "o@28,16", "n@36,16", "d@44,16"}));
    // A reference, not a copy: after the resize and scroll below, the same name shows the new
    // picture.
    const wendle::SPixelSurface& surface = window.GetSurface();
    EXPECT_EQ(surface.width, 640 - wendle::kScrollBarSize) << "the vertical bar takes the right";
    EXPECT_EQ(surface.pixels[4], 0xFF000000u);
    EXPECT_EQ(surface.pixels[5], wendle::kWhite);

    // Three columns to a page, so the six of "second" can scroll.
    window.MoveWindow({0, 0, 24 + wendle::kScrollBarSize, 480});
    drawn.clear();
    window.OnScroll(false, wendle::kLineDown);
    // One column to the right moves everything by 8, from 4 to -4. The drawer is called for a cell
    // that starts off the surface and has to clip for itself.
    EXPECT_EQ(drawn.front(), "a@-4,0");
    for (std::int32_t x = 0; x < wendle::kLeftMargin; ++x) {
        EXPECT_EQ(surface.pixels[static_cast<std::size_t>(x)], wendle::kWhite) << "the margin stays white";
    }
    EXPECT_EQ(surface.pixels[4], 0xFF000000u) << "ア's cell starts at the margin"_sj;
}

// Stands in for the main system's callback list. It holds a reference to each object added and
// gives it back in Clear or on destruction, so a test can play the system's reset by calling
// Clear.
class CCallbackList : public ISetCallback {
public:
    ~CCallbackList() override { Clear(); }
    void Add(IInterface* object) override
    {
        // The reference is taken before the pointer is stored; the same object may be added more
        // than once, and then has one reference for each entry.
        object->AddRef();
        objects.push_back(object);
    }
    void Clear()
    {
        for (IInterface* object : objects) {
            object->Release();
        }
        objects.clear();
    }
    std::vector<IInterface*> objects;
};

TEST_F(LogViewerTest, LibraryOpensTheWindowThroughTheCallbackList)
{
    CLibraryCaller library(wendle::WendleLogViewerDispatch);
    // Without a viewer, opening and adding text answer 0 and do no harm.
    EXPECT_EQ(library.Call(0, {}).value, 0u) << "no viewer";
    EXPECT_EQ(library.Call(4, {"x"}).value, 0u);

    wendle::CreateLogViewer(0);
    wendle::GetLogViewer()->Window().SetGlyphDrawer(NoInk);
    // A viewer alone is not enough: opening needs the callback list as well, since the window's
    // closing at reset hangs on it.
    EXPECT_EQ(library.Call(0, {}).value, 0u) << "no callback list";
    CCallbackList callbacks;
    // The cast to ISetCallback comes before the step to void*, because the receiver can only turn
    // the pointer back into the same type it was made from.
    common::SetInterfaceProvider([&callbacks](const common::InterfaceId& id) -> void* {
        return id == IID_ISetCallback ? static_cast<ISetCallback*>(&callbacks) : nullptr;
    });
    library.Call(3, {"First"});
    EXPECT_EQ(library.Call(0, {}).type, 47);
    EXPECT_EQ(library.Call(0, {}).value, 1u);
    EXPECT_EQ(library.Call(2, {}).value, 1u);
    EXPECT_EQ(callbacks.objects.size(), 2u) << "every open hands the finalizer again";
    // A caption set while the window is open is kept for the next opening, as the check for
    // "Second" further down shows.
    library.Call(3, {"Second"});
    EXPECT_EQ(wendle::GetLogViewer()->Window().GetTitle(), "First") << "an open window keeps its caption";
    EXPECT_EQ(library.Call(4, {"text\n"}).value, 1u);
    EXPECT_EQ(library.Call(5, {}).value, 1u);
    EXPECT_EQ(library.Call(1, {}).value, 1u);
    EXPECT_EQ(library.Call(2, {}).value, 0u);
    EXPECT_EQ(library.Call(1, {}).value, 1u) << "closing a closed window succeeds";
    // A number the library does not know is told by the type -1, not by the value.
    EXPECT_EQ(library.Call(7, {}).type, -1);
    ASSERT_EQ(library.Call(0, {}).value, 1u);
    EXPECT_EQ(wendle::GetLogViewer()->Window().GetTitle(), "Second");

    // The main system's reset releases the list: the window closes.
    callbacks.Clear();
    EXPECT_FALSE(wendle::GetLogViewer()->IsOpen());
    ASSERT_EQ(library.Call(0, {}).value, 1u);
    // A viewer gone before the list is released leaves nothing dangling.
    wendle::ReleaseLogViewer();
    // The reverse order of the reset above: here the viewer goes first, and the list's release
    // must then reach nothing of it.
    callbacks.Clear();
    EXPECT_EQ(library.Call(2, {}).value, 0u);
}

}  // namespace

namespace {

TEST_F(LogViewerTest, TheEngineFaceInksTheText)
{
    platform::SFontFile file;
    if (!platform::FindFontFile(wendle::kFontFace, file)) {
        GTEST_SKIP() << "no stand-in face for the window's font";
    }
    CLogList lines;
    lines.AddText("W");
    wendle::CWendleSetting setting;
    CLogViewerWindow window;
    // No drawer is set, so the window draws with its own face; this test is the one that covers
    // that path.
    window.Attach(&lines, &setting);
    ASSERT_TRUE(window.Create("Viewer", ""));
    const wendle::SPixelSurface& surface = window.GetSurface();
    int inked = 0;
    int outside = 0;
    for (std::int32_t y = 0; y < surface.height; ++y) {
        for (std::int32_t x = 0; x < surface.width; ++x) {
            if (surface.pixels[static_cast<std::size_t>(y) * surface.width + x] != wendle::kWhite) {
                // Anything not white counts as ink, soft edges included. The box allowed for the
                // single "W" is 16 x 16 from the margin, wider than its half cell; more than 10
                // pixels inside show a real glyph, and one outside means drawing has strayed.
                const bool inCell = x >= wendle::kLeftMargin && x < wendle::kLeftMargin + 16 && y < 16;
                (inCell ? inked : outside) += 1;
            }
        }
    }
    EXPECT_GT(inked, 10);
    EXPECT_EQ(outside, 0);
}

}  // namespace
