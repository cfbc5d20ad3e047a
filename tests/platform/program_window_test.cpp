// A debug tool's window brought to the front by its process, on an X server
// of the test's own: with a window manager (asked as a pager asks, which also
// brings a minimised window back) and without one (raised and focused by the
// engine itself). The windows stand for the tools' own: plain windows naming
// a process as the toolkits do (_NET_WM_PID), one a dialog of another.
#include "platform/program_window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "support/x_test_desktop.h"

namespace {

using testsupport::XWindow;

constexpr std::uint32_t kTool = 424242;
constexpr std::uint32_t kOther = 515151;

// Waits for what the server or its window manager does; false after the ceiling.
bool WaitUntil(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

TEST(ProgramWindowFront, TheProcessWindowComesToTheFrontWithTheKeyboard)
{
    for (const bool managed : {false, true}) {
        SCOPED_TRACE(managed ? "with a window manager" : "without a window manager");
        testsupport::XTestDesktop desktop;
        VEYRA_NEED_DESKTOP(desktop, desktop.Start(800, 600));
        if (managed) {
            VEYRA_NEED_DESKTOP(desktop, desktop.StartWindowManager());
        }
        setenv("DISPLAY", desktop.Name().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);

        const XWindow tool = desktop.OpenWindow(40, 40, 300, 200, kTool);
        ASSERT_NE(tool, 0u);
        // Its dialog, shown later, lies above it: the main window is the one brought.
        const XWindow dialog = desktop.OpenWindow(60, 60, 120, 80, kTool, tool);
        ASSERT_NE(dialog, 0u);
        const XWindow other = desktop.OpenWindow(20, 20, 500, 400, kOther);
        ASSERT_NE(other, 0u);
        if (managed) {
            desktop.ActivateWindow(other);
        }
        ASSERT_TRUE(WaitUntil([&] { return desktop.IsAbove(other, tool); }));

        EXPECT_FALSE(platform::BringProgramWindowToFront(999999)) << "a process without a window";
        EXPECT_FALSE(platform::BringProgramWindowToFront(0));
        EXPECT_TRUE(platform::BringProgramWindowToFront(kTool));
        EXPECT_TRUE(WaitUntil([&] { return desktop.IsAbove(tool, other) && desktop.HasFocus(tool); }))
            << "above the other, with the keyboard";

        if (managed) {
            desktop.MinimizeWindow(tool);
            ASSERT_TRUE(WaitUntil([&] { return !desktop.IsShown(tool); }));
            EXPECT_TRUE(platform::BringProgramWindowToFront(kTool));
            EXPECT_TRUE(WaitUntil([&] { return desktop.IsShown(tool) && desktop.HasFocus(tool); }))
                << "a minimised window comes back";
        }
    }
    unsetenv("DISPLAY");
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    EXPECT_FALSE(platform::BringProgramWindowToFront(kTool)) << "headless there is no window to bring";
}

}  // namespace
