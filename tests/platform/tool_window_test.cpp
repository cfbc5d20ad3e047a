#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/sjis_literal.h"
#include "platform/process_spawn.h"
#include "platform/program_terminal.h"
#include "platform/tool_window.h"

// On X the host's input-method support and the X libraries keep allocations to
// the end of the process, and so do GTK and the libraries under it once a box
// has been shown (the dialog owner's desktop test); they are the system's, not
// ours. One list for the whole test program.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\nleak:libX11.so\nleak:libxcb.so\nleak:libgtk-3\nleak:libgdk-3\nleak:libglib-2."
           "0\n"
           "leak:libgobject-2.0\nleak:libgio-2.0\nleak:libfontconfig\nleak:libpango\nleak:libcairo\n"
           "leak:libharfbuzz\nleak:libatk\n";
}

namespace {

class ToolWindowTest : public testing::Test {
protected:
    // The video starts once per process and stays on its display: one server
    // serves every test of the suite and goes when the suite ends.
    static void TearDownTestSuite()
    {
        // Stopped under a connected video, the server takes the host's threads down
        // with it at exit; connected, it ends itself when the process does.
        if (xserver_ != 0 && !platform::ToolWindowsShown()) {
            platform::StopProgram(xserver_);
        }
        xserver_ = 0;
    }

    // Points the video at an Xvfb of its own; false (test skipped) when none can be had.
    static bool UseXServer()
    {
        if (xserver_ != 0) {
            return platform::ToolWindowsShown();
        }
        if (platform::FindProgram("Xvfb").empty()) {
            return false;
        }
        const int first = 100 + static_cast<int>(std::random_device{}() % 400);
        for (int display = first; display < first + 50; ++display) {
            const std::string number = std::to_string(display);
            if (std::filesystem::exists("/tmp/.X11-unix/X" + number) ||
                std::filesystem::exists("/tmp/.X" + number + "-lock")) {
                continue;
            }
            if (!platform::StartProgram({"Xvfb", ":" + number, "-terminate", "-extension", "MIT-SHM",
                                         "-nolisten", "tcp", "-screen", "0", "1024x768x24"},
                                        &xserver_)) {
                return false;
            }
            for (int i = 0; i < 200; ++i) {
                if (std::filesystem::exists("/tmp/.X11-unix/X" + number)) {
                    const std::string name = ":" + number;
                    setenv("DISPLAY", name.c_str(), 1);
                    setenv("SDL_VIDEODRIVER", "x11", 1);
                    return platform::ToolWindowsShown();
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            platform::StopProgram(xserver_);
            xserver_ = 0;
        }
        return false;
    }

    static int xserver_;
};

int ToolWindowTest::xserver_ = 0;

TEST_F(ToolWindowTest, APictureIsShownAtTheTopLeftOnWhite)
{
    if (!UseXServer()) {
        GTEST_SKIP() << "no X server for a shown window";
    }
    platform::ToolWindow window;
    std::string error;
    ASSERT_TRUE(window.Create("ツール"_sj, 10, 20, 100, 80, error)) << error;
    EXPECT_NE(window.Handle(), 0u);
    const std::vector<std::uint32_t> picture = {0xFF112233u, 0xFF445566u, 0xFF778899u,
                                                0xFF000000u, 0xFFABCDEFu, 0xFF010203u};
    ASSERT_TRUE(window.Present(picture.data(), 3, 2));
    std::vector<std::uint32_t> shown;
    int width = 0;
    int height = 0;
    ASSERT_TRUE(window.ReadPresented(shown, width, height));
    ASSERT_EQ(width, 100);
    ASSERT_EQ(height, 80);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(shown[static_cast<std::size_t>(y * width + x)],
                      picture[static_cast<std::size_t>(y * 3 + x)])
                << x << "," << y;
        }
    }
    EXPECT_EQ(shown[3], 0xFFFFFFFFu);
    EXPECT_EQ(shown[static_cast<std::size_t>(2 * width)], 0xFFFFFFFFu);
    EXPECT_EQ(shown.back(), 0xFFFFFFFFu);

    // A picture larger than the window is cut at its edges; a missing one is refused.
    const std::vector<std::uint32_t> large(200u * 200u, 0xFF0000FFu);
    EXPECT_TRUE(window.Present(large.data(), 200, 200));
    ASSERT_TRUE(window.ReadPresented(shown, width, height));
    EXPECT_EQ(shown.back(), 0xFF0000FFu);
    EXPECT_FALSE(window.Present(nullptr, 4, 4));
    EXPECT_FALSE(window.Present(large.data(), -1, 4));

    window.Destroy();
    EXPECT_FALSE(window.IsOpen());
    EXPECT_EQ(window.Handle(), 0u);
    EXPECT_FALSE(window.ReadPresented(shown, width, height));
}

TEST_F(ToolWindowTest, EventsReachOnlyTheirWindowAndStopWhenItGoes)
{
    if (!UseXServer()) {
        GTEST_SKIP() << "no X server for a shown window";
    }
    auto first = std::make_unique<platform::ToolWindow>();
    platform::ToolWindow second;
    std::string error;
    ASSERT_TRUE(first->Create("1", 0, 0, 120, 90, error)) << error;
    ASSERT_TRUE(second.Create("2", 200, 0, 120, 90, error)) << error;

    std::vector<platform::ToolEvent> firstEvents;
    std::vector<platform::ToolEvent> secondEvents;
    first->SetHandler([&](const platform::ToolEvent& event) {
        firstEvents.push_back(event);
        // The handler may destroy the window that is being pumped.
        if (event.kind == platform::ToolEvent::kClose) {
            first.reset();
        }
    });
    second.SetHandler([&](const platform::ToolEvent& event) { secondEvents.push_back(event); });
    platform::PumpToolWindows();
    firstEvents.clear();
    secondEvents.clear();

    // Half a notch away from the user, a key with Alt, a right click, then a close
    // and an event after it that must never arrive.
    ASSERT_TRUE(platform::synthetic::ToolWheel(*first, 0.5f));
    ASSERT_TRUE(platform::synthetic::ToolKey(second, 0x4B, true, true));
    ASSERT_TRUE(platform::synthetic::ToolButton(second, 3, true, 7, 9));
    ASSERT_TRUE(platform::synthetic::ToolKey(*first, 0x51, true));
    platform::PumpToolWindows();

    ASSERT_EQ(firstEvents.size(), 2u);
    EXPECT_EQ(firstEvents[0].kind, platform::ToolEvent::kWheel);
    EXPECT_EQ(firstEvents[0].wheel, 60);
    EXPECT_EQ(firstEvents[1].kind, platform::ToolEvent::kKey);
    EXPECT_EQ(firstEvents[1].virtualKey, 0x28u);
    EXPECT_FALSE(firstEvents[1].alt);
    ASSERT_EQ(secondEvents.size(), 2u);
    EXPECT_EQ(secondEvents[0].virtualKey, 0x21u);
    EXPECT_TRUE(secondEvents[0].alt);
    EXPECT_EQ(secondEvents[1].kind, platform::ToolEvent::kButtonDown);
    EXPECT_EQ(secondEvents[1].button, 3);
    EXPECT_EQ(secondEvents[1].x, 7);
    EXPECT_EQ(secondEvents[1].y, 9);

    // Closing: the window is gone in its own handler; what was queued after is dropped.
    firstEvents.clear();
    ASSERT_TRUE(platform::synthetic::ToolClose(*first));
    ASSERT_TRUE(platform::synthetic::ToolWheel(*first, 1.0f));
    platform::PumpToolWindows();
    EXPECT_EQ(first, nullptr);
    ASSERT_EQ(firstEvents.size(), 1u);
    EXPECT_EQ(firstEvents[0].kind, platform::ToolEvent::kClose);
    platform::PumpToolWindows();
    EXPECT_EQ(firstEvents.size(), 1u);
    EXPECT_TRUE(second.IsOpen());
}

}  // namespace
