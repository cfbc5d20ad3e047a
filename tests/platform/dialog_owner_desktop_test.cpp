// A box of the engine over the game's window on a real desktop (an X server
// with a window manager): it belongs to the window (transient for it, centred
// on it, the window answering its window manager meanwhile), and what a
// person gives the window while the box is up never reaches the game, while
// what came before it does.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/message_box.h"
#include "platform/window.h"
#include "platform/window_messages.h"
#include "support/x_test_desktop.h"

#include <X11/keysym.h>

namespace dialogowner {

using testsupport::XGeometry;
using testsupport::XWindow;

// Keys, typed text, the mouse's motion, buttons and wheel.
bool IsInput(std::uint32_t message)
{
    return (message >= platform::WM_KEYDOWN && message <= platform::WM_SYSKEYUP) ||
           (message >= platform::WM_MOUSEMOVE && message <= platform::WM_XBUTTONUP);
}

class DialogOwnerDesktop : public ::testing::Test {
protected:
    // The window's input messages waiting now.
    std::vector<platform::Message> InputWaiting()
    {
        std::vector<platform::Message> input;
        platform::Message message;
        while (window_.PeekMessage(message)) {
            if (IsInput(message.message)) {
                input.push_back(message);
            }
        }
        return input;
    }

    testsupport::XTestDesktop desktop_;
    platform::Window window_;
};

TEST_F(DialogOwnerDesktop, ABoxBelongsToTheGameWindowAndKeepsItsInputFromTheGame)
{
    VEYRA_NEED_DESKTOP(desktop_, desktop_.Start(1024, 768) && desktop_.StartWindowManager());
    setenv("DISPLAY", desktop_.Name().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    const platform::VideoStart video = platform::StartVideo();
    ASSERT_TRUE(video.started) << video.error;
    ASSERT_FALSE(video.headless);
    std::string error;
    platform::WindowDescription description;
    description.title = "owner";
    description.width = 640;
    description.height = 480;
    ASSERT_TRUE(window_.Create(description, error)) << error;
    ASSERT_TRUE(window_.Show());
    XWindow game = 0;
    testsupport::XGrab grab;
    ASSERT_TRUE(desktop_.WaitForGrab(
        game, [this](XWindow w) { return desktop_.Title(w) == "owner"; }, grab,
        [](const testsupport::XGrab&) { return true; }, std::chrono::seconds(60)));
    InputWaiting();

    // A click given before the box reaches the game after it.
    ASSERT_TRUE(desktop_.MovePointer(game, 100, 100));
    desktop_.Tap(1);

    XWindow box = 0;
    XWindow owner = 0;
    bool pinged = false;
    XGeometry boxPlace;
    XGeometry gamePlace;
    std::thread person([&] {
        testsupport::XGrab shown;
        // Drawn: mostly light.
        const auto drawn = [](const testsupport::XGrab& grab) {
            std::size_t light = 0;
            for (const testsupport::XPixel& pixel : grab.pixels) {
                light += pixel.red > 160 && pixel.green > 160 && pixel.blue > 160 ? 1 : 0;
            }
            return light > grab.pixels.size() / 2;
        };
        if (!desktop_.WaitForGrab(
                box, [this](XWindow w) { return desktop_.IsDialog(w) && desktop_.Title(w) == "box"; }, shown,
                drawn, std::chrono::seconds(120))) {
            return;
        }
        testsupport::XTestDesktop::KeepShot(shown, "dialog-owner-box");
        owner = desktop_.TransientFor(box);
        // The window answers its window manager while the box is up.
        pinged = desktop_.Ping(game);
        desktop_.GetGeometry(box, boxPlace);
        desktop_.GetGeometry(game, gamePlace);
        // Clicks, motion, a drag and the wheel on the window while the box
        // is up; then the box's Escape (the box has the keyboard).
        desktop_.MovePointer(game, 20, 20);
        desktop_.Tap(1);
        desktop_.Tap(3);
        desktop_.Tap(4);
        desktop_.Button(1, true);
        desktop_.MovePointer(game, 30, 40);
        desktop_.Button(1, false);
        desktop_.PressKeys({XK_a, XK_Escape});
    });
    platform::MessageBoxRequest request;
    request.caption = "box";
    request.text = "a box over the game";
    request.owner = window_.Handle();
    const int answer = platform::ShowMessageBox(request);
    person.join();
    ASSERT_NE(box, 0u) << "the box never came";
    EXPECT_EQ(answer, platform::kMessageBoxOk);
    EXPECT_EQ(owner, game) << "the box is transient for the game's window";
    EXPECT_TRUE(pinged) << "the game's window did not answer its window manager's ping under the box";
    EXPECT_NEAR(boxPlace.x + boxPlace.width / 2, gamePlace.x + gamePlace.width / 2, 4);
    EXPECT_NEAR(boxPlace.y + boxPlace.height / 2, gamePlace.y + gamePlace.height / 2, 40);

    // Edges reach the game one pump at a time.
    std::vector<std::uint32_t> clicks;
    for (int pump = 0; pump < 16; ++pump) {
        for (const platform::Message& message : InputWaiting()) {
            if (message.message != platform::WM_MOUSEMOVE) {
                clicks.push_back(message.message);
                continue;
            }
            const int x = static_cast<std::int16_t>(message.lParam & 0xFFFF);
            const int y = static_cast<std::int16_t>((message.lParam >> 16) & 0xFFFF);
            EXPECT_EQ(x, 100) << "motion while the box was up reached the game";
            EXPECT_EQ(y, 100) << "motion while the box was up reached the game";
        }
    }
    EXPECT_EQ(clicks, (std::vector<std::uint32_t>{platform::WM_LBUTTONDOWN, platform::WM_LBUTTONUP}))
        << "only the click before the box";
}

}  // namespace dialogowner
