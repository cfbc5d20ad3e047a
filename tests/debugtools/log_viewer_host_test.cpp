#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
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

// On X the host's input-method support and the X libraries keep allocations to
// the end of the process; they are the system's, not ours.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\nleak:libX11.so\nleak:libxcb.so\n";
}

namespace {

using wendle::CLogList;
using wendle::CLogViewerMenu;
using wendle::CLogViewerWindow;
using wendle::CWendleSetting;

constexpr std::uint32_t kInk = 0xFF000000u;

// A solid 6 x 10 block per character, so the test needs no face installed.
void BlockInk(wendle::SPixelSurface& surface, std::int32_t x, std::int32_t y, const std::string&)
{
    for (std::int32_t row = y + 3; row < y + 13; ++row) {
        for (std::int32_t column = x + 1; column < x + 7; ++column) {
            if (row >= 0 && column >= 0 && row < surface.height && column < surface.width) {
                surface.pixels[static_cast<std::size_t>(row) * static_cast<std::size_t>(surface.width) +
                               static_cast<std::size_t>(column)] = kInk;
            }
        }
    }
}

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

TEST(LogViewerMenuTest, ClicksOpenPopupsAndChooseCommands)
{
    CLogViewerMenu menu;
    EXPECT_EQ(menu.Click(5, 5), 0) << "a closed menu takes no clicks";
    menu.Open(-1);
    const std::vector<CLogViewerMenu::SRect> bar = menu.BarRects();
    ASSERT_EQ(bar.size(), 2u);
    EXPECT_TRUE(menu.PopupRects().empty());

    EXPECT_EQ(menu.Click(MidX(bar[0]), MidY(bar[0])), 0);
    ASSERT_EQ(menu.GetOpenPopup(), 0);
    std::vector<CLogViewerMenu::SRect> items = menu.PopupRects();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].top, CLogViewerMenu::kBarHeight);
    EXPECT_EQ(items[1].bottom - items[1].top, CLogViewerMenu::kSeparatorHeight);
    // The separator chooses nothing and keeps the menu open.
    EXPECT_EQ(menu.Click(MidX(items[1]), MidY(items[1])), 0);
    EXPECT_TRUE(menu.IsOpen());
    EXPECT_EQ(menu.Click(MidX(items[2]), MidY(items[2])), wendle::kCommandClose);
    EXPECT_FALSE(menu.IsOpen());

    menu.Open(1);
    items = menu.PopupRects();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].left, bar[1].left) << "a pop-up hangs below its title";
    EXPECT_EQ(menu.Click(MidX(items[0]), MidY(items[0])), wendle::kCommandAutoScroll);

    // A click outside closes without a command; a second click on the title folds its pop-up.
    menu.Open(0);
    EXPECT_EQ(menu.Click(600, 400), 0);
    EXPECT_FALSE(menu.IsOpen());
    menu.Open(0);
    EXPECT_EQ(menu.Click(MidX(bar[0]), MidY(bar[0])), 0);
    EXPECT_TRUE(menu.IsOpen());
    EXPECT_EQ(menu.GetOpenPopup(), -1);
}

TEST(LogViewerMenuTest, KeysWalkTheItemsAndSkipTheSeparator)
{
    struct Case {
        std::vector<std::uint32_t> keys;
        int command;
        bool openAfter;
    };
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
        if (xserver_ != 0) {
            return display_;
        }
        if (platform::FindProgram("Xvfb").empty()) {
            return {};
        }
        const int first = 100 + static_cast<int>(std::random_device{}() % 400);
        for (int display = first; display < first + 50; ++display) {
            const std::string number = std::to_string(display);
            if (std::filesystem::exists("/tmp/.X11-unix/X" + number) ||
                std::filesystem::exists("/tmp/.X" + number + "-lock")) {
                continue;
            }
            if (!platform::StartProgram({"Xvfb", ":" + number, "-terminate", "-extension", "MIT-SHM",
                                         "-nolisten", "tcp", "-screen", "0", "1280x1024x24"},
                                        &xserver_)) {
                return {};
            }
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
        if (!tool.ReadPresented(shown, width, height)) {
            return false;
        }
        const wendle::SPixelSurface& surface = window.GetSurface();
        if (width < surface.width || height < surface.height) {
            return false;
        }
        return Region(shown, width, 0, 0, surface.width, surface.height) ==
               Region(surface.pixels, surface.width, 0, 0, surface.width, surface.height);
    }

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

    static int xserver_;
    static std::string display_;
};

int LogViewerHostTest::xserver_ = 0;
std::string LogViewerHostTest::display_;

// Headless the viewer makes no window and keeps working on its own picture.
TEST_F(LogViewerHostTest, HeadlessTheViewerShowsNothingAndKeepsItsModel)
{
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
    EXPECT_EQ(window.GetHost(), nullptr);
    const wendle::SPixelSurface& surface = window.GetSurface();
    EXPECT_TRUE(Inked(surface.pixels, surface.width, 0, 0, surface.width, wendle::kLineHeight));
    platform::ToolWindow tool;
    std::string error;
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
    setenv("DISPLAY", display.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    if (!platform::ToolWindowsShown()) {
        GTEST_SKIP() << "the video already runs headless in this process";
    }
    CLogList lines;
    CWendleSetting setting;
    setting.autoScroll = false;
    std::string text;
    for (int i = 0; i < 60; ++i) {
        // Line i is i + 1 characters long: each line's ink ends at its own column.
        text += std::string(static_cast<std::size_t>(i + 1), 'x') + "\n";
    }
    lines.AddText(text);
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
    EXPECT_TRUE(Inked(shown, width, wendle::kLeftMargin, 0, cell2, wendle::kLineHeight));
    EXPECT_FALSE(Inked(shown, width, cell2, 0, cell2 + wendle::kHalfCell, wendle::kLineHeight));
    EXPECT_TRUE(
        Inked(shown, width, cell2, wendle::kLineHeight, cell2 + wendle::kHalfCell, 2 * wendle::kLineHeight));

    // One notch towards the user scrolls three lines; the window shows the new top.
    ASSERT_TRUE(platform::synthetic::ToolWheel(tool, -1.0f));
    platform::PumpToolWindows();
    EXPECT_EQ(window.VerticalBar().position, 3);
    ASSERT_TRUE(tool.ReadPresented(shown, width, height));
    EXPECT_TRUE(Inked(shown, width, wendle::kLeftMargin + 3 * wendle::kHalfCell, 0,
                      wendle::kLeftMargin + 4 * wendle::kHalfCell, wendle::kLineHeight))
        << "line 4 is the top line now";
    EXPECT_TRUE(ShowsTheSurface(window, tool));
    // Keys reach the viewer: Down (usage 0x51) one more line.
    ASSERT_TRUE(platform::synthetic::ToolKey(tool, 0x51, true));
    platform::PumpToolWindows();
    EXPECT_EQ(window.VerticalBar().position, 4);

    // The right button opens menu 160 over the text; it is drawn in the bar's colour.
    ASSERT_TRUE(platform::synthetic::ToolButton(tool, 3, true, 50, 50));
    platform::PumpToolWindows();
    ASSERT_TRUE(host->Menu().IsOpen());
    EXPECT_EQ(host->Menu().GetOpenPopup(), 0);
    ASSERT_TRUE(tool.ReadPresented(shown, width, height));
    const std::vector<CLogViewerMenu::SRect> bar = host->Menu().BarRects();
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

}  // namespace
