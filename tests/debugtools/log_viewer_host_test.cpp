/*
 * Checks the log viewer's screen side in three stages: the menu as a bare model fed with clicks
 * and keys, the host behind a platform window, and the host's drawn scroll bars fed with hand-made
 * events. A block glyph stands in for text, so ink can be found by exact pixel value. In the
 * display test synthetic input is sent to the tool window, PumpToolWindows runs, and then
 * positions and presented pixels are read. The video starts once per process, so the headless and
 * the display test cannot both run in one; whichever comes second skips.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "debugtools/log_list.h"
#include "debugtools/log_viewer_host.h"
#include "debugtools/log_viewer_window.h"
#include "log_folder_fixture.h"
#include "platform/message_box.h"
#include "platform/process_spawn.h"
#include "platform/program_terminal.h"
#include "platform/tool_window.h"
#include "platform/window.h"

namespace {

using wendle::CLogList;
using wendle::CLogViewerMenu;
using wendle::CLogViewerWindow;
using wendle::CWendleSetting;

// Inked and the pixel checks look for exactly this value. A drawer that blended its edges into the
// background would leave pixels they don't count.
constexpr std::uint32_t kInk = 0xFF000000u;

// A solid 6 x 10 block per character, so the test needs no face installed.
void BlockInk(wendle::SPixelSurface& surface, std::int32_t x, std::int32_t y, const std::string&)
{
    // The block keeps a margin inside its cell: at x = 4 it covers columns 5 to 10 of a cell 8
    // wide, so ink never touches the neighbouring cell. The bounds test is needed because scrolled
    // or clipped characters come with positions partly off the surface.
    for (std::int32_t row = y + 3; row < y + 13; ++row) {
        for (std::int32_t column = x + 1; column < x + 7; ++column) {
            if (row >= 0 && column >= 0 && row < surface.height && column < surface.width) {
                surface.pixels[static_cast<std::size_t>(row) * static_cast<std::size_t>(surface.width) +
                               static_cast<std::size_t>(column)] = kInk;
            }
        }
    }
}

// Copies a rectangle out of a row-by-row picture, with right and bottom exclusive. Nothing is
// clipped: the caller must keep the rectangle inside the picture, or the index runs into the next
// row or past the end. Two regions compare equal only if their pixels match in order, whatever the
// widths of the pictures they came from.
std::vector<std::uint32_t> Region(const std::vector<std::uint32_t>& pixels, int width, int left, int top,
                                  int right, int bottom)
{
    std::vector<std::uint32_t> region;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            region.push_back(pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                    static_cast<std::size_t>(x)]);
        }
    }
    return region;
}

// Centre of a rectangle, for clicks.
int MidX(const CLogViewerMenu::SRect& rect)
{
    return (rect.left + rect.right) / 2;
}
int MidY(const CLogViewerMenu::SRect& rect)
{
    return (rect.top + rect.bottom) / 2;
}

// Click answers with a command number, and 0 stands for "no command", so after a 0 the test also
// looks at IsOpen and GetOpenPopup to tell a fold, a separator and a dismissal apart.
TEST(LogViewerMenuTest, ClicksOpenPopupsAndChooseCommands)
{
    CLogViewerMenu menu;
    EXPECT_EQ(menu.Click(5, 5), 0) << "a closed menu takes no clicks";
    // Opening with -1 shows the bar alone; a number from 0 up also unfolds that title's pop-up.
    // GetOpenPopup reports the same numbers.
    menu.Open(-1);
    const std::vector<CLogViewerMenu::SRect> bar = menu.BarRects();
    ASSERT_EQ(bar.size(), 2u);
    EXPECT_TRUE(menu.PopupRects().empty());

    EXPECT_EQ(menu.Click(MidX(bar[0]), MidY(bar[0])), 0);
    ASSERT_EQ(menu.GetOpenPopup(), 0);
    // The rectangles belong to the pop-up that is unfolded now, so they are fetched again after
    // every change of pop-up. The separator counts as an entry: index 0 is the first command, 1
    // the separator, 2 the last command.
    std::vector<CLogViewerMenu::SRect> items = menu.PopupRects();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].top, CLogViewerMenu::kBarHeight);
    EXPECT_EQ(items[1].bottom - items[1].top, CLogViewerMenu::kSeparatorHeight);
    // The separator chooses nothing and keeps the menu open.
    EXPECT_EQ(menu.Click(MidX(items[1]), MidY(items[1])), 0);
    EXPECT_TRUE(menu.IsOpen());
    // Choosing a command closes the whole menu, bar included, which is why the test opens it anew
    // before trying the second title.
    EXPECT_EQ(menu.Click(MidX(items[2]), MidY(items[2])), wendle::kCommandClose);
    EXPECT_FALSE(menu.IsOpen());

    menu.Open(1);
    items = menu.PopupRects();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].left, bar[1].left) << "a pop-up hangs below its title";
    EXPECT_EQ(menu.Click(MidX(items[0]), MidY(items[0])), wendle::kCommandAutoScroll);

    // A click outside closes without a command; a second click on the title folds its pop-up.
    menu.Open(0);
    // The point lies well away from the bar and the pop-up, so it counts as outside.
    EXPECT_EQ(menu.Click(600, 400), 0);
    EXPECT_FALSE(menu.IsOpen());
    menu.Open(0);
    EXPECT_EQ(menu.Click(MidX(bar[0]), MidY(bar[0])), 0);
    EXPECT_TRUE(menu.IsOpen());
    EXPECT_EQ(menu.GetOpenPopup(), -1);
}

// Each case starts from a fresh menu with the first pop-up unfolded and nothing selected, then
// sends its keys in order.
TEST(LogViewerMenuTest, KeysWalkTheItemsAndSkipTheSeparator)
{
    struct Case {
        std::vector<std::uint32_t> keys;
        int command;
        // Needed beside the command, because Return with nothing selected and Escape both yield 0
        // but leave the menu in different states.
        bool openAfter;
    };
    // Traced for Down, Down, Return: the first Down selects entry 0, the second passes over the
    // separator at 1 and lands on 2, and Return gives the close command. With two titles, Left
    // twice goes from 0 round to 1 and back to 0, so Down, Return then picks the first entry
    // again.
    const Case cases[] = {
        {{0x28, 0x0D}, wendle::kCommandSaveAs, false},              // Down, Return
        {{0x28, 0x28, 0x0D}, wendle::kCommandClose, false},         // the separator is skipped
        {{0x26, 0x0D}, wendle::kCommandClose, false},               // Up wraps to the last item
        {{0x28, 0x28, 0x28, 0x0D}, wendle::kCommandSaveAs, false},  // Down wraps to the first
        {{0x27, 0x28, 0x0D}, wendle::kCommandAutoScroll, false},    // Right: the next pop-up
        {{0x25, 0x25, 0x28, 0x0D}, wendle::kCommandSaveAs, false},  // Left twice comes round
        {{0x0D}, 0, true},                                          // nothing selected yet
        {{0x28, 0x1B}, 0, false},                                   // Escape closes
    };
    for (const Case& c : cases) {
        CLogViewerMenu menu;
        menu.Open(0);
        int command = 0;
        for (const std::uint32_t key : c.keys) {
            // Overwritten by each key, so what is compared is the answer to the last key. A
            // command given too early would show up as a closed menu and a wrong final answer.
            command = menu.Key(key);
        }
        EXPECT_EQ(command, c.command) << "case ending " << c.keys.size() << " keys, first " << c.keys[0];
        EXPECT_EQ(menu.IsOpen(), c.openAfter) << c.keys.size();
    }
}

class LogViewerHostTest : public debugtoolstest::LogFolderTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up first and, in TearDown, taken down last. The responder
        // answers every message box with OK, so no test can hang waiting for someone to press a
        // button.
        LogFolderTest::SetUp();
        platform::SetMessageBoxResponder(
            [](const platform::MessageBoxRequest&) { return platform::kMessageBoxOk; });
    }
    void TearDown() override
    {
        platform::SetMessageBoxResponder({});
        LogFolderTest::TearDown();
    }

    // The video starts once per process and stays on its display: the server
    // lives as long as the suite, so later tests never meet a vanished display.
    static void TearDownTestSuite()
    {
        // Stopped under a connected video, the server takes the host's threads down
        // with it at exit; connected, it ends itself when the process does.
        if (xserver_ != 0 && !platform::ToolWindowsShown()) {
            platform::StopProgram(xserver_);
        }
        xserver_ = 0;
    }

    // A display no one uses, served by Xvfb; empty when none could be started.
    static std::string StartXServer()
    {
        // A server started by an earlier test is reused. display_ has a meaning only while
        // xserver_ is not 0.
        if (xserver_ != 0) {
            return display_;
        }
        if (platform::FindProgram("Xvfb").empty()) {
            return {};
        }
        // Starts at a random number from 100 to 499 and tries up to 50 in a row, which makes it
        // unlikely that test processes running side by side reach for the same display.
        const int first = 100 + static_cast<int>(std::random_device{}() % 400);
        for (int display = first; display < first + 50; ++display) {
            const std::string number = std::to_string(display);
            // Either the socket or the lock file marks a number as taken. A leftover from a dead
            // server also counts, which costs nothing but one number.
            if (std::filesystem::exists("/tmp/.X11-unix/X" + number) ||
                std::filesystem::exists("/tmp/.X" + number + "-lock")) {
                continue;
            }
            // Depth 24 gives eight bits to a colour channel, so pixels read back can be compared
            // for exact equality. The screen is larger than the viewer's default 640 x 480 window.
            if (!platform::StartProgram({"Xvfb", ":" + number, "-terminate", "-extension", "MIT-SHM",
                                         "-nolisten", "tcp", "-screen", "0", "1280x1024x24"},
                                        &xserver_)) {
                return {};
            }
            // The server is ready to be connected to once its socket appears. The wait is at most
            // 200 x 50 ms, about ten seconds; after that the server is stopped and the next number
            // is tried.
            for (int i = 0; i < 200; ++i) {
                if (std::filesystem::exists("/tmp/.X11-unix/X" + number)) {
                    display_ = ":" + number;
                    return display_;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            platform::StopProgram(xserver_);
            xserver_ = 0;
        }
        return {};
    }

    // What the window shows over the viewer's client area.
    static bool ShowsTheSurface(const CLogViewerWindow& window, const platform::ToolWindow& tool)
    {
        std::vector<std::uint32_t> shown;
        int width = 0;
        int height = 0;
        // False means that nothing could be read back, which the callers treat the same as a wrong
        // picture.
        if (!tool.ReadPresented(shown, width, height)) {
            return false;
        }
        const wendle::SPixelSurface& surface = window.GetSurface();
        // The presented picture must hold the menu bar and the whole surface below it. This check
        // also keeps Region inside its bounds; the scroll bars to the right and below are not
        // compared.
        if (width < surface.width || height < surface.height + wendle::kMenuBarHeight) {
            return false;
        }
        // The text lies below menu 160's bar.
        return Region(shown, width, 0, wendle::kMenuBarHeight, surface.width,
                      wendle::kMenuBarHeight + surface.height) ==
               Region(surface.pixels, surface.width, 0, 0, surface.width, surface.height);
    }

    // True if at least one pixel of the rectangle is exactly kInk. It reads through Region, so the
    // same rule holds: the rectangle must lie inside the picture.
    static bool Inked(const std::vector<std::uint32_t>& pixels, int width, int left, int top, int right,
                      int bottom)
    {
        for (const std::uint32_t pixel : Region(pixels, width, left, top, right, bottom)) {
            if (pixel == kInk) {
                return true;
            }
        }
        return false;
    }

    // Static, because the test framework builds a new fixture object for each test while the
    // server has to outlive them. 0 means that no server is running.
    static int xserver_;
    static std::string display_;
};

int LogViewerHostTest::xserver_ = 0;
std::string LogViewerHostTest::display_;

// Headless the viewer makes no window and keeps working on its own picture.
TEST_F(LogViewerHostTest, HeadlessTheViewerShowsNothingAndKeepsItsModel)
{
    // Set before the first question to the platform: once the video has started, a change of the
    // variable comes too late, and the test can only skip.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (platform::ToolWindowsShown()) {
        GTEST_SKIP() << "the video already runs on a display in this process";
    }
    CLogList lines;
    CWendleSetting setting;
    lines.AddText("first\nsecond\n");
    CLogViewerWindow window;
    window.SetGlyphDrawer(BlockInk);
    window.Attach(&lines, &setting);
    ASSERT_TRUE(window.Create("Viewer", engine_));
    // Create succeeds without a host, so code that uses GetHost must be ready for null. The
    // surface is painted all the same, as the ink in the first line's strip shows.
    EXPECT_EQ(window.GetHost(), nullptr);
    const wendle::SPixelSurface& surface = window.GetSurface();
    EXPECT_TRUE(Inked(surface.pixels, surface.width, 0, 0, surface.width, wendle::kLineHeight));
    platform::ToolWindow tool;
    std::string error;
    // A tool window asked for directly must fail with a reason in `error`, and presenting to it
    // must report failure instead of touching a window that does not exist. Pumping with no window
    // open must simply return.
    EXPECT_FALSE(tool.Create("x", 0, 0, 100, 100, error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(tool.Present(surface.pixels.data(), surface.width, surface.height));
    platform::PumpToolWindows();
}

TEST_F(LogViewerHostTest, OnADisplayTheWindowShowsScrollsAndOpensItsMenu)
{
    const std::string display = StartXServer();
    if (display.empty()) {
        GTEST_SKIP() << "Xvfb cannot be started here";
    }
    // Both variables have to be in place before ToolWindowsShown is asked, since the answer
    // depends on the driver the process ends up with.
    setenv("DISPLAY", display.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    if (!platform::ToolWindowsShown()) {
        GTEST_SKIP() << "the video already runs headless in this process";
    }
    CLogList lines;
    CWendleSetting setting;
    // With auto-scroll on, the view would start at the newest line, and the positions below, which
    // count from 0, would not hold.
    setting.autoScroll = false;
    std::string text;
    for (int i = 0; i < 60; ++i) {
        // Line i is i + 1 characters long: each line's ink ends at its own column.
        text += std::string(static_cast<std::size_t>(i + 1), 'x') + "\n";
    }
    lines.AddText(text);
    // Declared after `lines` and `setting`, whose addresses it is given, so it is destroyed before
    // them.
    CLogViewerWindow window;
    window.SetGlyphDrawer(BlockInk);
    window.Attach(&lines, &setting);
    ASSERT_TRUE(window.Create("Viewer", engine_));
    wendle::CLogViewerHost* host = window.GetHost();
    ASSERT_NE(host, nullptr);
    platform::ToolWindow& tool = host->Tool();
    ASSERT_TRUE(tool.IsOpen());
    platform::PumpToolWindows();
    EXPECT_TRUE(ShowsTheSurface(window, tool));

    std::vector<std::uint32_t> shown;
    int width = 0;
    int height = 0;
    ASSERT_TRUE(tool.ReadPresented(shown, width, height));
    // The first line holds one character, the second two: ink in the second cell of row 1 only.
    const int cell2 = wendle::kLeftMargin + wendle::kHalfCell;
    const int row0 = wendle::kMenuBarHeight;
    EXPECT_TRUE(Inked(shown, width, wendle::kLeftMargin, row0, cell2, row0 + wendle::kLineHeight));
    EXPECT_FALSE(Inked(shown, width, cell2, row0, cell2 + wendle::kHalfCell, row0 + wendle::kLineHeight));
    EXPECT_TRUE(Inked(shown, width, cell2, row0 + wendle::kLineHeight, cell2 + wendle::kHalfCell,
                      row0 + 2 * wendle::kLineHeight));

    // One notch towards the user scrolls three lines; the window shows the new top.
    ASSERT_TRUE(platform::synthetic::ToolWheel(tool, -1.0f));
    platform::PumpToolWindows();
    EXPECT_EQ(window.VerticalBar().position, 3);
    ASSERT_TRUE(tool.ReadPresented(shown, width, height));
    // The lines before it have at most three characters, so ink in the fourth cell proves that the
    // view really moved.
    EXPECT_TRUE(Inked(shown, width, wendle::kLeftMargin + 3 * wendle::kHalfCell, row0,
                      wendle::kLeftMargin + 4 * wendle::kHalfCell, row0 + wendle::kLineHeight))
        << "line 4 is the top line now";
    EXPECT_TRUE(ShowsTheSurface(window, tool));
    // Keys reach the viewer: Down (usage 0x51) one more line.
    ASSERT_TRUE(platform::synthetic::ToolKey(tool, 0x51, true));
    platform::PumpToolWindows();
    EXPECT_EQ(window.VerticalBar().position, 4);
    // A click on the drawn bar's down arrow goes through the window to the viewer.
    const wendle::CLogViewerScrollBar::SParts parts = host->VerticalBar().Parts(window.VerticalBar());
    ASSERT_TRUE(platform::synthetic::ToolButton(tool, 1, true, MidX(parts.lineDown), MidY(parts.lineDown)));
    ASSERT_TRUE(platform::synthetic::ToolButton(tool, 1, false, MidX(parts.lineDown), MidY(parts.lineDown)));
    platform::PumpToolWindows();
    EXPECT_EQ(window.VerticalBar().position, 5);
    EXPECT_TRUE(ShowsTheSurface(window, tool));

    // The right button opens menu 160 over the text; it is drawn in the bar's colour.
    ASSERT_TRUE(platform::synthetic::ToolButton(tool, 3, true, 50, 50));
    platform::PumpToolWindows();
    ASSERT_TRUE(host->Menu().IsOpen());
    EXPECT_EQ(host->Menu().GetOpenPopup(), 0);
    ASSERT_TRUE(tool.ReadPresented(shown, width, height));
    const std::vector<CLogViewerMenu::SRect> bar = host->Menu().BarRects();
    // Row 1, two pixels right of the last title: a spot of the bar that no title covers, so its
    // plain ground colour is seen.
    EXPECT_EQ(shown[static_cast<std::size_t>(width) * 1 + static_cast<std::size_t>(bar[1].right + 2)],
              0xFFF0F0F0u);
    EXPECT_FALSE(ShowsTheSurface(window, tool)) << "the menu lies over the text";

    // Window > auto-scroll: the command reaches the viewer and the menu goes.
    ASSERT_TRUE(platform::synthetic::ToolButton(tool, 1, true, MidX(bar[1]), MidY(bar[1])));
    platform::PumpToolWindows();
    const std::vector<CLogViewerMenu::SRect> items = host->Menu().PopupRects();
    ASSERT_EQ(items.size(), 1u);
    ASSERT_TRUE(platform::synthetic::ToolButton(tool, 1, true, MidX(items[0]), MidY(items[0])));
    platform::PumpToolWindows();
    EXPECT_FALSE(host->Menu().IsOpen());
    // The mark in the menu and the attached setting have to change together, since the caller's
    // setting is the one that lasts beyond the window.
    EXPECT_TRUE(window.IsAutoScrollChecked());
    EXPECT_TRUE(setting.autoScroll);
    EXPECT_TRUE(ShowsTheSurface(window, tool));

    // Alt+F4 closes through the viewer, which keeps its place in the position file.
    ASSERT_TRUE(platform::synthetic::ToolKey(tool, 0x3D, true, true));
    platform::PumpToolWindows();
    EXPECT_FALSE(window.IsOpen());
    EXPECT_EQ(window.GetHost(), nullptr);
    EXPECT_EQ(Read(wendle::kPositionFileName).size(), 24u);

    // Opened again, it comes back at the saved size.
    const wendle::SWindowPlace saved = window.GetPlace();
    ASSERT_TRUE(window.Create("Viewer", engine_));
    ASSERT_NE(window.GetHost(), nullptr);
    int x = 0;
    int y = 0;
    ASSERT_TRUE(window.GetHost()->Tool().GetPlace(x, y, width, height));
    EXPECT_EQ(width, saved.width);
    EXPECT_EQ(height, saved.height);
    window.Destroy();
}

// The scroll bars drawn into the viewer's picture, clicked where they are drawn.
// 101 lines of 200 columns in the default 640 x 480 window: 27 lines and 78
// columns to a page.
class LogViewerScrollBars : public ::testing::Test {
public:
    // The host is built directly on the viewer and gets its events by hand, so these tests need no
    // display. The first Present gives Frame a picture before any test reads it.
    void SetUp() override
    {
        std::string text;
        for (int i = 0; i < 100; ++i) {
            text += std::string(200, 'x') + "\n";
        }
        lines_.AddText(text);
        // Keeps the view at row 0 at the start; otherwise it would open on the last page, at row
        // 74.
        setting_.autoScroll = false;
        viewer_.SetGlyphDrawer(BlockInk);
        viewer_.Attach(&lines_, &setting_);
        ASSERT_TRUE(viewer_.Create("Viewer", ""));
        host_ = std::make_unique<wendle::CLogViewerHost>(viewer_);
        host_->Present();
    }

    void Press(int x, int y, int button = 1) { Event(platform::ToolEvent::kButtonDown, x, y, button); }
    void Release(int x, int y) { Event(platform::ToolEvent::kButtonUp, x, y, 1); }
    void Move(int x, int y) { Event(platform::ToolEvent::kMotion, x, y, 0); }
    void Click(int x, int y)
    {
        Press(x, y);
        Release(x, y);
    }
    // Every helper for the mouse comes through here. Presenting after each event keeps the frame
    // in step with the scroll state, so FrameAt can be read straight after a Move or Press.
    void Event(platform::ToolEvent::Kind kind, int x, int y, int button)
    {
        platform::ToolEvent event;
        event.kind = kind;
        event.x = x;
        event.y = y;
        event.button = button;
        host_->OnEvent(event);
        host_->Present();
    }
    // Right-clicks a bar and picks entry 0 (top or left end) or 1 (bottom or right end) with the
    // left button. A failed ASSERT leaves this helper only, not the test that called it.
    void ChooseFromBarMenu(const CLogViewerMenu::SRect& on, std::size_t item)
    {
        Press(MidX(on), MidY(on), 3);
        const std::vector<CLogViewerMenu::SRect> items = host_->BarMenuItems();
        ASSERT_EQ(items.size(), 2u);
        Click(MidX(items[item]), MidY(items[item]));
        EXPECT_TRUE(host_->BarMenuItems().empty());
    }
    // Coordinates are those of the whole window, menu bar and scroll bars included, unlike the
    // viewer's surface, which starts below the menu bar. There is no bounds check.
    std::uint32_t FrameAt(int x, int y) const
    {
        return host_->Frame()[static_cast<std::size_t>(y) * static_cast<std::size_t>(host_->FrameWidth()) +
                              static_cast<std::size_t>(x)];
    }
    // Worked out anew from the viewer's current position at each call. A result kept over a scroll
    // still shows the old thumb, so tests hold on to one only for the length of a drag.
    wendle::CLogViewerScrollBar::SParts Vertical() const
    {
        return host_->VerticalBar().Parts(viewer_.VerticalBar());
    }
    wendle::CLogViewerScrollBar::SParts Horizontal() const
    {
        return host_->HorizontalBar().Parts(viewer_.HorizontalBar());
    }

    // The order matters: members are destroyed from the last to the first, so the host goes before
    // the viewer it refers to, and the viewer before the lines and setting it was attached to.
    CLogList lines_;
    CWendleSetting setting_;
    CLogViewerWindow viewer_;
    std::unique_ptr<wendle::CLogViewerHost> host_;
};

TEST_F(LogViewerScrollBars, TheBarsLieBesideTheTextWithTheMenuBarAbove)
{
    ASSERT_EQ(host_->FrameWidth(), 640);
    ASSERT_EQ(host_->FrameHeight(), 480);
    const CLogViewerMenu::SRect vertical = host_->VerticalBar().GetRect();
    const CLogViewerMenu::SRect horizontal = host_->HorizontalBar().GetRect();
    EXPECT_EQ(vertical.left, 640 - wendle::kScrollBarSize);
    EXPECT_EQ(vertical.top, wendle::kMenuBarHeight);
    // The vertical bar ends where the horizontal one begins, and the horizontal one stops at the
    // vertical one's left edge, so the corner square belongs to neither.
    EXPECT_EQ(vertical.bottom, horizontal.top);
    EXPECT_EQ(horizontal.bottom, 480);
    EXPECT_EQ(horizontal.right, vertical.left);
    // The text fills what is left, below the bar: its first character's ink.
    const wendle::SPixelSurface& surface = viewer_.GetSurface();
    EXPECT_EQ(surface.width, vertical.left);
    EXPECT_EQ(surface.height, horizontal.top - wendle::kMenuBarHeight);
    // Two right and five down from the cell's corner lies inside the block that BlockInk draws
    // (columns 1 to 6, rows 3 to 12).
    EXPECT_EQ(FrameAt(wendle::kLeftMargin + 2, wendle::kMenuBarHeight + 5), kInk);
    EXPECT_EQ(FrameAt(wendle::kLeftMargin + 2, 5), 0xFFF0F0F0u) << "menu 160's bar is shown, not text";

    // The thumb is to the track what a page is to the lines, at the top.
    const auto parts = Vertical();
    EXPECT_EQ(parts.thumb.top, parts.track.top);
    // Integer division: a track of 400 pixels would give 400 * 27 / 101 = 106.
    EXPECT_EQ(parts.thumb.bottom - parts.thumb.top, (parts.track.bottom - parts.track.top) * 27 / 101);
    EXPECT_NE(FrameAt(MidX(parts.thumb), MidY(parts.thumb)),
              FrameAt(MidX(parts.track), parts.track.bottom - 2))
        << "the thumb is drawn apart from its track";

    // The bar's titles open their pop-ups with a left click, no right click first.
    const std::vector<CLogViewerMenu::SRect> titles = host_->Menu().BarRects();
    Click(MidX(titles[1]), MidY(titles[1]));
    EXPECT_TRUE(host_->Menu().IsOpen());
    EXPECT_EQ(host_->Menu().GetOpenPopup(), 1);
}

TEST_F(LogViewerScrollBars, ArrowsPagesAndTheThumbMoveTheView)
{
    struct Case {
        const char* name;
        // Takes the fixture so that the rectangles are worked out when the case runs. Worked out
        // while the table is built, they would all show the thumb at the top.
        std::function<void(LogViewerScrollBars&)> input;
        std::int32_t row;
        std::int32_t column;
    };
    // The cases run in order on one view, so each row and column is the absolute position after
    // that step and depends on the steps before it. Inserting or moving a case changes the numbers
    // that follow.
    const Case cases[] = {
        {"down arrow",
         [](LogViewerScrollBars& t) { t.Click(MidX(t.Vertical().lineDown), MidY(t.Vertical().lineDown)); }, 1,
         0},
        {"up arrow",
         [](LogViewerScrollBars& t) { t.Click(MidX(t.Vertical().lineUp), MidY(t.Vertical().lineUp)); }, 0, 0},
        {"up arrow at the top",
         [](LogViewerScrollBars& t) { t.Click(MidX(t.Vertical().lineUp), MidY(t.Vertical().lineUp)); }, 0, 0},
        {"track below the thumb",
         [](LogViewerScrollBars& t) { t.Click(MidX(t.Vertical().track), t.Vertical().thumb.bottom + 4); }, 27,
         0},
        {"track above the thumb",
         [](LogViewerScrollBars& t) { t.Click(MidX(t.Vertical().track), t.Vertical().thumb.top - 4); }, 0, 0},
        {"thumb dragged to the track's end",
         [](LogViewerScrollBars& t) {
             const auto parts = t.Vertical();
             t.Press(MidX(parts.thumb), MidY(parts.thumb));
             // The pointer goes 50 pixels past the track's end; the position stops at the last
             // full page, 101 - 27 = 74.
             t.Move(MidX(parts.thumb), parts.track.bottom + 50);
             t.Release(MidX(parts.thumb), parts.track.bottom + 50);
         },
         74, 0},
        {"thumb dragged half way back",
         [](LogViewerScrollBars& t) {
             const auto parts = t.Vertical();
             const int travel =
                 (parts.track.bottom - parts.track.top) - (parts.thumb.bottom - parts.thumb.top);
             // Grabbed three pixels below the thumb's top, not at its centre: the view must follow
             // the distance moved. Half the travel back from 74 gives 37, while a thumb that
             // jumped to the pointer would give another row.
             t.Press(MidX(parts.thumb), parts.thumb.top + 3);
             t.Move(MidX(parts.thumb), parts.thumb.top + 3 - travel / 2);
             t.Release(MidX(parts.thumb), parts.thumb.top + 3 - travel / 2);
         },
         37, 0},
        {"right arrow",
         [](LogViewerScrollBars& t) {
             t.Click(MidX(t.Horizontal().lineDown), MidY(t.Horizontal().lineDown));
         },
         37, 1},
        {"columns: track right of the thumb",
         [](LogViewerScrollBars& t) { t.Click(t.Horizontal().thumb.right + 4, MidY(t.Horizontal().track)); },
         37, 79},
        {"columns: thumb dragged far left",
         [](LogViewerScrollBars& t) {
             const auto parts = t.Horizontal();
             // The horizontal bar uses the same part names, so lineDown is its right arrow. The
             // pointer leaves the window on the left here, and the column stops at 0.
             t.Press(MidX(parts.thumb), MidY(parts.thumb));
             t.Move(-300, MidY(parts.thumb));
             t.Release(-300, MidY(parts.thumb));
         },
         37, 0},
        {"a click on the text scrolls nothing", [](LogViewerScrollBars& t) { t.Click(100, 100); }, 37, 0},
        // A right click on a bar opens its own menu: the top and the bottom end.
        {"bar menu: bottom", [](LogViewerScrollBars& t) { t.ChooseFromBarMenu(t.Vertical().track, 1); }, 74,
         0},
        {"bar menu: top", [](LogViewerScrollBars& t) { t.ChooseFromBarMenu(t.Vertical().track, 0); }, 0, 0},
        {"columns bar menu: right end",
         [](LogViewerScrollBars& t) { t.ChooseFromBarMenu(t.Horizontal().track, 1); }, 0, 122},
        {"bar menu left by a click elsewhere",
         [](LogViewerScrollBars& t) {
             t.Press(MidX(t.Vertical().track), MidY(t.Vertical().track), 3);
             EXPECT_EQ(t.host_->BarMenuItems().size(), 2u);
             t.Click(100, 100);
             EXPECT_TRUE(t.host_->BarMenuItems().empty());
         },
         0, 122},
    };
    for (const Case& c : cases) {
        c.input(*this);
        EXPECT_EQ(viewer_.VerticalBar().position, c.row) << c.name;
        EXPECT_EQ(viewer_.HorizontalBar().position, c.column) << c.name;
        // A drag left over from one case would make the next Move scroll the view, so both bars
        // are checked after every step.
        EXPECT_FALSE(host_->VerticalBar().IsDragging() || host_->HorizontalBar().IsDragging()) << c.name;
    }
}

// While the thumb is held the view follows it, and the thumb is drawn where
// the view is.
TEST_F(LogViewerScrollBars, TheViewFollowsTheThumbWhileItIsHeld)
{
    const auto start = Vertical();
    Press(MidX(start.thumb), MidY(start.thumb));
    ASSERT_TRUE(host_->VerticalBar().IsDragging());
    std::int32_t last = 0;
    for (int step = 1; step <= 4; ++step) {
        // Moves are measured from where the thumb was pressed, so `start` is kept and never
        // refreshed during the drag.
        Move(MidX(start.thumb), MidY(start.thumb) + step * 60);
        EXPECT_GT(viewer_.VerticalBar().position, last) << step;
        last = viewer_.VerticalBar().position;
        // The thumb is drawn where the view is, held: the track shows above it.
        const auto parts = Vertical();
        // The thumb is placed from the row the view is on, so rounding can leave it a little short
        // of the pointer. Allowing one step of 60 pixels covers that and still proves that it
        // moved.
        EXPECT_GT(parts.thumb.top, start.thumb.top + (step - 1) * 60) << step;
        EXPECT_EQ(FrameAt(MidX(parts.thumb), MidY(parts.thumb)), 0xFFA8A8A8u) << step;
        EXPECT_EQ(FrameAt(MidX(parts.thumb), parts.thumb.top - 2), 0xFFE4E4E4u) << step;
    }
    // 240 is 4 x 60, the last place the pointer was moved to, so the release itself brings no new
    // distance.
    Release(MidX(start.thumb), MidY(start.thumb) + 240);
    EXPECT_EQ(viewer_.VerticalBar().position, last) << "letting go keeps the place";
    EXPECT_FALSE(host_->VerticalBar().IsDragging());
}

}  // namespace
