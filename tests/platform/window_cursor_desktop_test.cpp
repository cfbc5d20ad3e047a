// Where the window says the pointer is, on a real X server: wherever the
// pointer is and whatever the window last heard of it. The pointer's own
// motion on a server does not always reach a program as events (XTest's and
// remote desktops' motion comes without the input extension's raw events),
// the window's events stop while another window of ours (a menu's pop-up) or
// another program's grab (a window manager's menu) has the pointer, and the
// window keeps hearing nothing of the pointer until it crosses its edge again.
// The full-screen menu decides from this position whether the pointer has
// left it, so a position the window last heard would close it under a
// pointer that never moved.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/tool_window.h"
#include "platform/window.h"
#include "platform/window_messages.h"
#include "support/desktop_test_window.h"
#include "support/x_test_desktop.h"

namespace windowcursor {

using testsupport::XWindow;

class WindowCursorDesktop : public ::testing::Test {
protected:
    // The video on a desktop of the test's own (no window manager: nothing
    // moves the windows), the window shown, and a menu's pop-up of ours over
    // the window's top rows, as the full-screen panel lies over the picture.
    void SetUp() override
    {
        VEYRA_NEED_DESKTOP(desktop_, desktop_.Start(1024, 768));
        ASSERT_NO_FATAL_FAILURE(testsupport::ShowWindowOnDesktop(desktop_, window_, "cursor", game_));
        std::string error;
        int x = 0;
        int y = 0;
        ASSERT_TRUE(window_.GetPosition(x, y));
        ASSERT_TRUE(popup_.CreatePopup(x, y, 640, 52, error)) << error;
        popup_.SetHandler([this](const platform::ToolEvent& event) {
            if (event.kind == platform::ToolEvent::kMotion) {
                popupMotion_ = {event.x, event.y};
            }
        });
        testsupport::XGrab grab;
        ASSERT_TRUE(desktop_.WaitForGrab(
            popupWindow_, [this](XWindow w) { return w != game_ && desktop_.HasSize(w, 640, 52); }, grab,
            [](const testsupport::XGrab&) { return true; }, std::chrono::seconds(60)));
    }

    // Takes what the windows have heard; the last motion the window heard is
    // kept in `heard`.
    void Pump()
    {
        platform::Message message;
        while (window_.PeekMessage(message)) {
            if (message.message == platform::WM_MOUSEMOVE) {
                heard_ = {platform::SignedLowWord(static_cast<std::uint64_t>(message.lParam)),
                          platform::SignedHighWord(static_cast<std::uint64_t>(message.lParam))};
            }
        }
        platform::PumpToolWindows();
    }

    // Pumps until `heard` holds (a hang guard only limits it).
    bool PumpUntil(const std::function<bool()>& heard)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < end) {
            Pump();
            if (heard()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    std::pair<int, int> CursorPos()
    {
        int x = -9999;
        int y = -9999;
        EXPECT_TRUE(window_.GetCursorPos(x, y));
        return {x, y};
    }

    testsupport::XTestDesktop desktop_;
    platform::Window window_;
    platform::ToolWindow popup_;
    XWindow game_ = 0;
    XWindow popupWindow_ = 0;
    std::pair<int, int> heard_{-1, -1};
    std::pair<int, int> popupMotion_{-1, -1};
};

// Each way the window stops hearing of the pointer, then the pointer moved
// on without the window's knowledge: the position is where the pointer is,
// in the window's client pixels.
TEST_F(WindowCursorDesktop, ThePositionIsWhereThePointerIsNotWhereTheWindowLastHeardOfIt)
{
    struct SCase {
        std::string what;
        // What comes first; then the pointer goes to (x, y) of the client area,
        // put there by a program (a warp) or moved by a device.
        std::function<void()> before;
        bool warp;
        int x;
        int y;
        // What the windows must have heard of that move before the position is asked.
        std::function<bool()> heard;
    };
    const std::vector<SCase> cases = {
        {"put onto our pop-up by a program after a click outside the window",
         [&] {
             // The click, and the position asked, with the pointer outside.
             ASSERT_TRUE(desktop_.MovePointer(game_, -100, -80));
             desktop_.Tap(1);
             Pump();
             EXPECT_EQ(CursorPos(), std::make_pair(-100, -80));
         },
         true, 320, 10, [&] { return popupMotion_ == std::make_pair(320, 10); }},
        {"over the window while another program holds the pointer",
         [&] {
             ASSERT_TRUE(desktop_.MovePointer(game_, 100, 100));
             ASSERT_TRUE(PumpUntil([&] { return heard_ == std::make_pair(100, 100); }));
             EXPECT_EQ(CursorPos(), std::make_pair(100, 100));
             ASSERT_TRUE(desktop_.GrabPointer());
         },
         false, 400, 300, [] { return true; }},
        {"back in the window once the pointer is let go, without a motion", [&] { desktop_.UngrabPointer(); },
         false, 400, 300, [] { return true; }},
        {"outside the window, right of and below it", [] {}, false, 700, 500, [] { return true; }},
        {"from our pop-up down into the picture",
         [&] {
             ASSERT_TRUE(desktop_.MovePointer(game_, 200, 20));
             ASSERT_TRUE(PumpUntil([&] { return popupMotion_ == std::make_pair(200, 20); }));
         },
         false, 200, 300, [&] { return heard_ == std::make_pair(200, 300); }},
    };
    for (const SCase& round : cases) {
        SCOPED_TRACE(round.what);
        ASSERT_NO_FATAL_FAILURE(round.before());
        ASSERT_TRUE(round.warp ? desktop_.WarpPointer(game_, round.x, round.y)
                               : desktop_.MovePointer(game_, round.x, round.y));
        ASSERT_TRUE(PumpUntil(round.heard));
        EXPECT_EQ(CursorPos(), std::make_pair(round.x, round.y));
    }

    // With the menu's band above the client area, rows of the band lie above
    // row 0.
    popup_.Destroy();
    ASSERT_TRUE(window_.SetTopBand(20));
    ASSERT_TRUE(PumpUntil([&] { return desktop_.MenuBand(game_) == 20; }));
    for (const int y : {-15, 0, 100}) {
        SCOPED_TRACE("band, row " + std::to_string(y));
        ASSERT_TRUE(desktop_.MovePointer(game_, 50, y));
        EXPECT_EQ(CursorPos(), std::make_pair(50, y));
    }
}

}  // namespace windowcursor
