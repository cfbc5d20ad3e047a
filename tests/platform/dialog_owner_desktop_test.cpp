// A box of the engine over the game's window on a real desktop (an X server
// with a window manager): it belongs to the window (transient for it, centred
// on it, the window answering its window manager meanwhile), and what a
// person gives the window while the box is up never reaches the game, while
// what came before it does. Every kind of dialog stands over the window with
// the title bar buttons it has, and no others.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/control_dialog.h"
#include "platform/file_dialog.h"
#include "platform/message_box.h"
#include "platform/window.h"
#include "platform/window_messages.h"
#include "support/desktop_test_window.h"
#include "support/message_box_look.h"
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

    // The desktop with its window manager, the video on it and the game's
    // window shown; the window's X id in `game`.
    void StartGame(XWindow& game)
    {
        setenv("NO_AT_BRIDGE", "1", 1);
        testsupport::ShowWindowOnDesktop(desktop_, window_, "owner", game);
    }

    testsupport::XTestDesktop desktop_;
    platform::Window window_;
};

TEST_F(DialogOwnerDesktop, ABoxBelongsToTheGameWindowAndKeepsItsInputFromTheGame)
{
    VEYRA_NEED_DESKTOP(desktop_, desktop_.Start(1024, 768) && desktop_.StartWindowManager());
    XWindow game = 0;
    ASSERT_NO_FATAL_FAILURE(StartGame(game));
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

// What the window manager and a person see of a dialog over the game window.
struct SDialogSeen {
    bool shown = false;
    XWindow owner = 0;
    XGeometry place;
    std::vector<unsigned long> frame;
    std::vector<std::string> allowed;
};

// The engine's boxes and dialogs over the game window, as the program shows
// them: each is the window's own (transient for it, a dialog, centred on it),
// and its title bar has the buttons it has and no others, drawn by itself
// (the window manager draws none, which would add minimise and maximise to
// every dialog): the message box and the web-page confirmation the close
// button, the machine's error dialog, which has no window menu, none at all.
// A file chooser opens at a sensible size over the window, never nearly as
// big as the screen.
TEST_F(DialogOwnerDesktop, EachDialogStandsOverTheGameWindowWithTheCaptionButtonsItHas)
{
    VEYRA_NEED_DESKTOP(desktop_, desktop_.Start(1024, 768) && desktop_.StartWindowManager());
    XWindow game = 0;
    ASSERT_NO_FATAL_FAILURE(StartGame(game));
    // In the middle of the screen: a dialog centred on it fits around it.
    desktop_.MoveResizeWindow(game, 192, 144, 640, 480);
    XGeometry gamePlace;
    ASSERT_TRUE(desktop_.WaitForGeometry(
        game, [](const XGeometry& g) { return g.x >= 192 && g.y >= 144 && g.width == 640; }, gamePlace));

    const auto controlDialog = [this](const std::string& caption, bool closeBox) {
        platform::ControlDialog dialog;
        dialog.caption = caption;
        dialog.width = 263;
        dialog.height = 165;
        dialog.closeBox = closeBox;
        dialog.owner = window_.Handle();
        dialog.controls.push_back(platform::MakeControl(0, platform::DialogControlKind::Label, 5, 5, 250, 8,
                                                        "a dialog of the game"));
        dialog.controls.push_back(
            platform::MakeControl(1, platform::DialogControlKind::Button, 172, 144, 40, 14, "OK"));
        dialog.controls.push_back(
            platform::MakeControl(2, platform::DialogControlKind::Button, 217, 144, 40, 14, "Cancel"));
        dialog.onCommand = [](int command, platform::ControlDialog& shown) {
            if (command == 1 || command == 2) {
                shown.End(command == 1 ? 1 : 0);
            }
        };
        platform::RunControlDialog(dialog);
    };
    struct SCase {
        std::string caption;
        std::vector<std::string> buttons;
        bool resizable;
        std::function<void()> show;
    };
    const std::vector<SCase> cases = {
        {"box",
         {"close"},
         false,
         [this] {
             platform::MessageBoxRequest request;
             request.caption = "box";
             request.text = "a box over the game";
             request.owner = window_.Handle();
             platform::ShowMessageBox(request);
         }},
        {"error dialog", {}, false, [&] { controlDialog("error dialog", false); }},
        {"web page", {"close"}, false, [&] { controlDialog("web page", true); }},
        {"open a file",
         {"close"},
         true,
         [this] {
             platform::FileDialogRequest request;
             request.title = "open a file";
             request.initialPath = desktop_.Folder().string() + "/";
             request.owner = window_.Handle();
             std::string chosen;
             platform::ShowFileDialog(request, chosen);
         }},
    };
    std::vector<SDialogSeen> seen(cases.size());
    std::thread person([&] {
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const std::string& caption = cases[i].caption;
            XWindow dialog = 0;
            testsupport::XGrab shown;
            if (!desktop_.WaitForGrab(
                    dialog, [&](XWindow w) { return desktop_.IsDialog(w) && desktop_.Title(w) == caption; },
                    shown,
                    [&](const testsupport::XGrab&) {
                        // Placed by the window manager once it has framed it.
                        std::vector<unsigned long> frame;
                        return desktop_.GetProperty32(dialog, "_NET_FRAME_EXTENTS", frame);
                    },
                    std::chrono::seconds(120))) {
                return;
            }
            SDialogSeen& s = seen[i];
            s.shown = true;
            s.owner = desktop_.TransientFor(dialog);
            desktop_.GetGeometry(dialog, s.place);
            desktop_.GetProperty32(dialog, "_NET_FRAME_EXTENTS", s.frame);
            s.allowed = desktop_.AtomNames(dialog, "_NET_WM_ALLOWED_ACTIONS");
            testsupport::XGrab screen;
            if (desktop_.GrabScreen({0, 0, desktop_.ScreenWidth(), desktop_.ScreenHeight()}, screen)) {
                testsupport::XTestDesktop::KeepShot(screen, "dialog-over-game-" + std::to_string(i));
            }
            // Escape answers each (a box's, a dialog's cancel, the chooser's).
            for (int attempt = 0; attempt < 12; ++attempt) {
                desktop_.PressKeys({XK_Escape});
                if (testsupport::WaitBoxGone(desktop_, dialog, std::chrono::seconds(10))) {
                    break;
                }
            }
        }
    });
    testsupport::CShownDialogs dialogs;
    dialogs.Start();
    for (const SCase& c : cases) {
        c.show();
    }
    person.join();
    dialogs.Stop();
    ASSERT_EQ(dialogs.Dialogs().size(), cases.size()) << "one dialog a case";

    for (std::size_t i = 0; i < cases.size(); ++i) {
        const SCase& c = cases[i];
        const SDialogSeen& s = seen[i];
        SCOPED_TRACE(c.caption);
        ASSERT_TRUE(s.shown) << "the dialog never came";
        EXPECT_EQ(s.owner, game) << "transient for the game's window";
        EXPECT_NEAR(s.place.x + s.place.width / 2, gamePlace.x + gamePlace.width / 2, 8) << "centred on it";
        EXPECT_NEAR(s.place.y + s.place.height / 2, gamePlace.y + gamePlace.height / 2, 40)
            << "centred on it";
        // The window manager frames it without a title bar of its own.
        ASSERT_EQ(s.frame.size(), 4u);
        EXPECT_LE(s.frame[2], 2u) << "the window manager draws a title bar over the dialog's own";
        const testsupport::SShownDialog& shown = dialogs.Dialogs()[i];
        ASSERT_TRUE(shown.ownTitleBar) << "no title bar";
        EXPECT_EQ(shown.caption, c.caption);
        EXPECT_TRUE(shown.captionWhole);
        EXPECT_EQ(shown.captionButtons, c.buttons);
        const auto allows = [&s](const char* action) {
            return std::find(s.allowed.begin(), s.allowed.end(), action) != s.allowed.end();
        };
        EXPECT_TRUE(allows("_NET_WM_ACTION_MOVE"));
        EXPECT_EQ(allows("_NET_WM_ACTION_MAXIMIZE_HORZ"), c.resizable);
        EXPECT_EQ(allows("_NET_WM_ACTION_RESIZE"), c.resizable);
        if (c.resizable) {
            EXPECT_LT(s.place.width, desktop_.ScreenWidth() * 9 / 10) << "nearly as wide as the screen";
            EXPECT_LT(s.place.height, desktop_.ScreenHeight() * 9 / 10) << "nearly as high as the screen";
            EXPECT_GT(s.place.width, gamePlace.width / 2);
            EXPECT_GT(s.place.height, gamePlace.height / 2);
        }
    }
}

}  // namespace dialogowner
