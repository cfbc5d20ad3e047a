/*
 * Drives a CMainWindow with synthetic host input, posted messages and a clock the test sets, and
 * checks the commands, capture, menus, program events, message boxes and exit codes that come of
 * it. The fakes for the main system, sound, plug-ins and events live in the fixture, and Open
 * links them to the window before creating it. A test then queues input, runs the pump and reads
 * the results. Time stands still unless a test changes `now`, and time rules are carried out when
 * a posted WM_TIMER is pumped. A second fixture builds on the first to compare the key-state table
 * and the typed text with what the menu takes.
 */
#include "mainsystem/main_window.h"
#include "base/sjis_literal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "mainsystem/ini_file.h"
#include "mainsystem/main_system.h"
#include "platform/message_box.h"
#include "platform/shared_memory.h"
#include "platform/user_message_socket.h"
#include "platform/window_messages.h"
#include "sound/sound_engine_component.h"
#include "window_fakes.h"

namespace {

using namespace platform;
using mainwindow::CMainWindow;

// The main system the window is created on. It answers just the ini file and the debug mode, and
// it logs the moment the callbacks are cleared, so that a test can check the order of the window's
// closing.
class CallbackLogMainSystem : public IMainSystem {
public:
    void* GetInterface(const common::InterfaceId& id) override
    {
        // Both ini IDs get the same IRyn0Ini2 pointer. The cast before the conversion to void*
        // matters: it fixes which base class address the caller receives.
        if (id == IID_IRyn0Ini2 || id == IID_IRyn0Ini) {
            return static_cast<IRyn0Ini2*>(&ini);
        }
        if (id == IID_IDebugMode) {
            return static_cast<IDebugMode*>(&debugMode);
        }
        return nullptr;
    }
    const char* GetVersionString() override { return "1.00"; }
    void ClearCallbacks() override
    {
        // The entry tells whether the window handle still existed at the call. A clearing after
        // the window was destroyed would log the shorter text and fail the comparison in the
        // closing test.
        log.push_back(window != nullptr && window->GetWindowHandle() != 0 ? "callbacks cleared, window open"
                                                                          : "callbacks cleared");
    }
    void RequestRestart() override { restart = true; }
    bool IsRestartRequested() override { return restart; }
    void SetRestarted(bool) override {}
    bool IsRestarted() override { return false; }

    startup::CIniFile ini;
    mainsystemtest::FakeDebugMode debugMode;
    bool restart = false;
    // Not owned. Open sets it before Create, so that a ClearCallbacks from then on can look at the
    // handle.
    CMainWindow* window = nullptr;
    std::vector<std::string> log;
};

// Remembers the state and lists each change in order, so a test sees not just the final value but
// also that the window told the sound once and not on every message.
class FakeSound : public mainwindow::ISoundWindowActive {
public:
    bool GetWindowActive(bool& value) override
    {
        value = active;
        return true;
    }
    void SetWindowActive(bool value) override
    {
        active = value;
        sets.push_back(value);
    }
    bool active = true;
    std::vector<bool> sets;
};

// Records the message numbers the window forwards and answers a single interface ID, which shows
// the window's fallback for IDs it does not know itself.
class FakePlugins : public mainwindow::IDebugPlugins {
public:
    void ForwardMessage(std::uint64_t, std::uint32_t message, std::uint64_t, std::int64_t) override
    {
        seen.push_back(message);
    }
    void* QueryInterface(const common::InterfaceId& id) override
    {
        return id == kAnswered ? &answer : nullptr;
    }
    // Two texts, so that the plug-in pop-up has a second entry whose command number can be
    // checked.
    std::vector<std::string> GetMenuTexts() override { return {"DPAnalysis", "DPParts"}; }
    void UnloadAll() override { ++unloads; }

    static constexpr common::InterfaceId kAnswered = {0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};
    int answer = 0;
    std::vector<std::uint32_t> seen;
    int unloads = 0;
};

// Counts references without deleting itself at zero. The object lives on a test's stack, and the
// test reads the count after the window has let go.
class FakeJoystick : public IInterface {
public:
    int32_t AddRef() override { return ++count; }
    int32_t Release() override { return --count; }
    // Starts at 1 for the creator's own reference.
    int32_t count = 1;
};

// Stands in for the drawing side: it counts the frames presented and the engine references given
// out, and the other calls do nothing or report success.
class FakeView : public mainwindow::IWindowView {
public:
    void SetSize(int, int) override {}
    bool Present(std::uint64_t, int, bool) override
    {
        ++presents;
        return true;
    }
    void Reset() override {}
    void EndGraphEngine() override {}
    void ClearPlugins() override {}
    void* GetGraphEngine(std::uint64_t, bool) override
    {
        ++engineReferences;
        return &engine;
    }
    void* GetOption() override { return &option; }
    bool ClientToView(int&, int&) override { return true; }
    void ViewToClient(int&, int&) override {}

    int engine = 0;
    int option = 0;
    int presents = 0;
    int engineReferences = 0;
};

// The shared fixture. Tests set `answer`, `executing`, `now` or the events' switches at any time,
// because the lambdas given to the window read the members when called and not when registered.
// `realSound` is different: it is read once, in Open.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A random suffix gives each test its own value, and the last argument replaces one
        // inherited from the environment. It is set here, before a test can open a window, and
        // removed again in TearDown.
        setenv("VEYRA_OBJECT_NAMESPACE", ("main-window-" + std::to_string(std::random_device{}())).c_str(),
               1);
        // The key table outlives a single test, so keys a former test left down are cleared first.
        std::uint8_t cleared[256] = {};
        SetKeyboardState(cleared);
        // A message box is recorded and answered at once, without anyone to click it. `answer` is
        // read at the time of the box, so a test may change it after Open.
        SetMessageBoxResponder([this](const MessageBoxRequest& request) {
            boxes.push_back(request);
            return answer;
        });
    }

    void TearDown() override
    {
        // The window goes first, while the responder is still there for a box it might raise.
        // Tests that closed the window still hold their reference, so the release is due for them
        // too.
        if (window != nullptr) {
            window->Release();
        }
        // The responder captures this fixture and must not outlive it.
        SetMessageBoxResponder({});
        unsetenv("VEYRA_OBJECT_NAMESPACE");
    }

    void Open(bool development = false)
    {
        // The mode has to stand before Create: the window opened in development mode has a user
        // message socket, the other has none.
        system.debugMode.on = development;
        CMainWindow::SLinks links;
        links.clock = [this] { return now; };
        links.events = &events;
        // With the real engine the fake is left out, and WithEngineLinks below supplies the sound
        // link from the same set of links.
        links.sound = realSound ? nullptr : &sound;
        links.plugins = &plugins;
        window = new CMainWindow(0, realSound ? mainsystem::WithEngineLinks(links) : links);
        system.window = window;
        ASSERT_TRUE(window->Create(&system));
        // Accelerator commands are logged as negative numbers, all others as positive ones, so one
        // list shows both the command and where it came from.
        window->SetCommandHandler(
            [this](int command, bool accelerator) { commands.push_back(accelerator ? -command : command); });
        window->SetMachineQuery([this] { return executing; });
        // Throws away what the creation queued. Unlike PumpAll, a message the pump left waiting is
        // taken off by the peek and not posted again, so tests begin with an empty queue.
        while (window->PumpMessages()) {
            Message message;
            if (!window->GetPlatformWindow().PeekMessage(message)) {
                break;
            }
        }
        // Cleared a second time, since the messages just drained may have touched the key table.
        std::uint8_t cleared[256] = {};
        SetKeyboardState(cleared);
    }

    void Post(std::uint32_t message, std::uint64_t wParam = 0, std::int64_t lParam = 0)
    {
        window->GetPlatformWindow().PostMessage(message, wParam, lParam);
    }

    // Pumps until the queue is empty (or the window has closed).
    void PumpAll()
    {
        // One PumpMessages call stands for one frame and may leave a message for the next, as a
        // release after its press. The peek that looks for such a message also removes it, so it
        // is posted again, behind whatever else is waiting. Tests about the exact frame call
        // PumpMessages themselves. The bound of 100 ends the loop if the queue keeps refilling.
        for (int i = 0; i < 100 && window->PumpMessages(); ++i) {
            Message message;
            if (!window->GetPlatformWindow().PeekMessage(message)) {
                return;
            }
            window->GetPlatformWindow().PostMessage(message.message, message.wParam, message.lParam);
        }
    }

    IWinMsg* WinMsg() { return static_cast<IWinMsg*>(window->GetInterface(IID_IWinMsg)); }

    CallbackLogMainSystem system;
    mainsystemtest::FakeEvents events;
    FakeSound sound;
    FakePlugins plugins;
    std::uint32_t now = 1000;
    bool executing = true;
    bool realSound = false;
    int answer = kMessageBoxOk;
    std::vector<MessageBoxRequest> boxes;
    std::vector<int> commands;
    CMainWindow* window = nullptr;
};

// A press and release handled in the same frame would leave a program that polls the key state
// nothing to see. The pump therefore stops after the press, for keys and mouse buttons alike.
TEST_F(MainWindowTest, APressAndItsReleaseReachTwoFrames)
{
    Open();
    // Keys are given to the host as keyboard usage numbers of the USB HID tables, not as virtual
    // key codes.
    synthetic::Key(window->GetPlatformWindow(), 0x04, true);
    synthetic::Key(window->GetPlatformWindow(), 0x04, false);
    EXPECT_TRUE(window->PumpMessages());
    Message left;
    // The peek takes the key release off the queue, so the mouse half below starts clean.
    ASSERT_TRUE(window->GetPlatformWindow().PeekMessage(left));
    EXPECT_EQ(left.message, WM_KEYUP) << "the release waits for the next frame";

    Post(WM_LBUTTONDOWN);
    Post(WM_LBUTTONUP);
    // The first call handles the press alone and the count is 1; the second handles the release
    // and brings it back to 0.
    EXPECT_TRUE(window->PumpMessages());
    EXPECT_EQ(window->GetCaptureCount(), 1);
    EXPECT_TRUE(window->PumpMessages());
    EXPECT_EQ(window->GetCaptureCount(), 0);
}

// The counterpart of the frame rule: none of these messages ends a frame. If one did, the peek
// after the single call would still find something.
TEST_F(MainWindowTest, MovesTypedTextAndSystemKeysDrainInOneCall)
{
    Open();
    platform::Window& host = window->GetPlatformWindow();
    synthetic::Move(host, 1, 2);
    synthetic::Text(host, "ab");
    synthetic::Move(host, 3, 4);
    synthetic::Key(host, 0xE2, true);  // Alt: a system key
    synthetic::Key(host, 0xE2, false);
    EXPECT_TRUE(window->PumpMessages());
    Message left;
    EXPECT_FALSE(host.PeekMessage(left));
}

TEST_F(MainWindowTest, AltEnterIsAnAcceleratorCommand)
{
    Open();
    synthetic::Key(window->GetPlatformWindow(), 0xE2, true);
    synthetic::Key(window->GetPlatformWindow(), 0x28, true);
    // One call is enough for both presses, because Alt is a system key and does not end the frame.
    EXPECT_TRUE(window->PumpMessages());
    EXPECT_EQ(commands, std::vector<int>{-mainwindow::CAccelerator::kToggleFullScreen});
    // F11 without modifiers is one too; Return alone is not.
    synthetic::Key(window->GetPlatformWindow(), 0xE2, false);
    synthetic::Key(window->GetPlatformWindow(), 0x28, false);
    synthetic::Key(window->GetPlatformWindow(), 0x28, true);
    synthetic::Key(window->GetPlatformWindow(), 0x44, true);
    PumpAll();
    // The list still holds the first command, so two entries mean that Return without Alt added
    // nothing and F11 added one.
    EXPECT_EQ(commands, (std::vector<int>{-mainwindow::CAccelerator::kToggleFullScreen,
                                          -mainwindow::CAccelerator::kToggleFullScreenKey}));
}

// The quit message is met at its place in the queue, ahead of the WM_USER posted after it. The
// window then stays ended: the second call returns false as well and leaves WM_USER where it is.
TEST_F(MainWindowTest, QuitEndsThePumpWithItsExitCodeAndLeavesLaterMessages)
{
    Open();
    window->GetPlatformWindow().PostQuitMessage(5);
    Post(WM_USER);
    EXPECT_FALSE(window->PumpMessages());
    EXPECT_EQ(window->GetExitCode(), 5);
    EXPECT_FALSE(window->PumpMessages());
    Message left;
    ASSERT_TRUE(window->GetPlatformWindow().PeekMessage(left));
    EXPECT_EQ(left.message, WM_USER);
}

// False here does not mean the window has closed. The press stays queued while the restart is
// pending and is handled once the flag is down again, which the capture count shows by going from
// 0 to 1.
TEST_F(MainWindowTest, APendingRestartLeavesTheQueueAlone)
{
    Open();
    Post(WM_LBUTTONDOWN);
    system.restart = true;
    EXPECT_FALSE(window->PumpMessages());
    EXPECT_EQ(window->GetCaptureCount(), 0);
    system.restart = false;
    EXPECT_TRUE(window->PumpMessages());
    EXPECT_EQ(window->GetCaptureCount(), 1);
}

// A notch is 120 units and the remainder is carried over. Three times 40 makes 120, one notch up;
// 240 makes two. Then -119 gives nothing, and the following -1 completes -120, one notch down.
TEST_F(MainWindowTest, WheelDeltasBecomeWholeNotches)
{
    Open();
    auto* wheel = static_cast<IMouseWheel*>(window->GetInterface(IID_IMouseWheel));
    ASSERT_NE(wheel, nullptr);
    struct Case {
        std::vector<int> deltas;
        int up;
        int down;
    };
    const Case cases[] = {
        {{40, 40, 40}, 1, 0}, {{240}, 2, 0}, {{-119}, 0, 0}, {{-1}, 0, 1},  // with the -119 left over
        {{-240}, 0, 2},
    };
    for (const Case& c : cases) {
        for (const int delta : c.deltas) {
            // The delta sits in the upper 16 bits of wParam. The cast to 16 bits keeps the sign
            // from spreading into the bits above: -119 becomes 0xFF89 and wParam 0xFF890000.
            Post(WM_MOUSEWHEEL, static_cast<std::uint64_t>(static_cast<std::uint16_t>(delta)) << 16);
        }
        PumpAll();
        EXPECT_EQ(wheel->GetUp(), c.up);
        EXPECT_EQ(wheel->GetDown(), c.down);
        // Clears the counted notches but not the remainder: the -119 of the third case survives
        // this call and counts in the fourth.
        wheel->Clear();
    }
}

// Capture is counted per press, so the order of the releases must not matter. The three orders let
// go of the left, the middle and the right button first.
TEST_F(MainWindowTest, CaptureLastsUntilTheLastOfThreeButtonsIsReleased)
{
    Open();
    const std::uint32_t downs[] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
    const std::vector<std::vector<std::uint32_t>> orders = {
        {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP},
        {WM_MBUTTONUP, WM_RBUTTONUP, WM_LBUTTONUP},
        {WM_RBUTTONUP, WM_LBUTTONUP, WM_MBUTTONUP},
    };
    for (const auto& order : orders) {
        for (const std::uint32_t down : downs) {
            Post(down);
            // Each press needs its own call, since a button press ends the frame.
            window->PumpMessages();
            EXPECT_TRUE(window->GetPlatformWindow().HasCapture());
        }
        EXPECT_EQ(window->GetCaptureCount(), 3);
        for (std::size_t i = 0; i < order.size(); ++i) {
            Post(order[i]);
            window->PumpMessages();
            // With three buttons down the host keeps the capture after releases 0 and 1 and loses
            // it after release 2, the one that brings the count to 0.
            EXPECT_EQ(window->GetPlatformWindow().HasCapture(), i + 1 < order.size());
        }
        EXPECT_EQ(window->GetCaptureCount(), 0);
    }
    Post(WM_LBUTTONUP);
    window->PumpMessages();
    EXPECT_EQ(window->GetCaptureCount(), 0) << "a release without a press changes nothing";
}

// Follows the rule on the test's clock, once with an interruption: a tick at 299 ms does nothing,
// leaving the top row starts the wait over, and the tick at exactly 300 ms opens the panel.
TEST_F(MainWindowTest, TopRowRuleOpensTheSlidingMenuAfter300Milliseconds)
{
    Open();
    ASSERT_TRUE(window->EnterFullScreen());
    platform::Window& host = window->GetPlatformWindow();
    synthetic::Move(host, 10, 0);
    PumpAll();  // the move arms the rule at 1000
    // 1299 is 299 ms after the arming at 1000, one too few.
    now = 1299;
    Post(WM_TIMER, CMainWindow::kMainTimer);
    PumpAll();
    EXPECT_FALSE(window->GetMenuOverlay().IsOpen());
    // Off the top row in between: disarmed, so 300 ms more are needed.
    synthetic::Move(host, 10, 5);
    PumpAll();
    // 300 ms after the first arming. The panel would open here if the move to row 5 had not
    // disarmed the rule.
    now = 1300;
    Post(WM_TIMER, CMainWindow::kMainTimer);
    PumpAll();
    EXPECT_FALSE(window->GetMenuOverlay().IsOpen());
    synthetic::Move(host, 10, 0);
    PumpAll();  // armed at 1300
    now = 1599;
    Post(WM_TIMER, CMainWindow::kMainTimer);
    PumpAll();
    EXPECT_FALSE(window->GetMenuOverlay().IsOpen());
    // 300 ms after the second arming at 1300. The slide starts at this tick too, so its steps are
    // reckoned from 1600.
    now = 1600;
    Post(WM_TIMER, CMainWindow::kMainTimer);
    PumpAll();
    mainwindow::CMenuOverlay& menu = window->GetMenuOverlay();
    ASSERT_TRUE(menu.IsOpen());
    EXPECT_TRUE(host.HasTimer(CMainWindow::kSlideTimer));
    // The slide: timed steps, not a busy loop.
    // The panel: the game's caption above the bar.
    const int height = menu.GetHeight();
    EXPECT_EQ(height, CMainWindow::kPanelCaptionHeight + mainwindow::CMenuOverlay::kBarHeight);
    // At the start the panel lies wholly above the client area, its lower edge at row 0.
    EXPECT_EQ(menu.GetTop(), -height);
    // 75 ms into the slide the panel has come halfway down, and at 1750, after 150 ms, it is
    // there. The position follows from the clock and not from the number of ticks.
    now = 1675;
    Post(WM_TIMER, CMainWindow::kSlideTimer);
    PumpAll();
    EXPECT_EQ(menu.GetTop(), -height / 2);
    EXPECT_FALSE(menu.IsShownFully());
    now = 1750;
    Post(WM_TIMER, CMainWindow::kSlideTimer);
    PumpAll();
    EXPECT_EQ(menu.GetTop(), 0);
    EXPECT_TRUE(menu.IsShownFully());
    // The timer has to stop with the slide, or its messages would go on for a panel that no longer
    // moves.
    EXPECT_FALSE(host.HasTimer(CMainWindow::kSlideTimer));
    // The cursor leaving the bar downwards closes it.
    synthetic::Move(host, 10, height + 2);
    PumpAll();
    EXPECT_FALSE(menu.IsOpen());
}

// However the full-screen window is minimised, the panel and its open pop-up
// go with it; the pointer left on the top row brings nothing down while the
// window is away, and once it is back the pointer rests anew before the
// panel comes down. In a window the bar stays and only its pop-up goes.
TEST_F(MainWindowTest, AMinimisedWindowTakesItsMenuAlong)
{
    Open();
    platform::Window& host = window->GetPlatformWindow();
    mainwindow::CMenuOverlay& menu = window->GetMenuOverlay();
    // Moves the clock first and then lets the main timer see the new time; the other order would
    // test the old one.
    const auto tick = [&](std::uint32_t after) {
        now += after;
        Post(WM_TIMER, CMainWindow::kMainTimer);
        PumpAll();
    };
    // A way to minimise, with a name for the trace: a failure in the loop below would otherwise
    // not tell which of the four it was.
    struct SWay {
        const char* what;
        std::function<void()> minimise;
    };
    const std::vector<SWay> ways = {
        {"the window manager, with a size message",
         [&] {
             host.Minimize();
             Post(WM_SIZE, SIZE_MINIMIZED);
             PumpAll();
         }},
        {"the window manager, unannounced",
         [&] {
             // No size message is posted, so the window can find out at its next tick only. One
             // millisecond will do, as no waiting rule is involved.
             host.Minimize();
             tick(1);
         }},
        {"another program taking the focus",
         [&] {
             // Losing the focus does not minimise by itself. The full-screen window does so at the
             // tick that finds the focus still away.
             Post(WM_ACTIVATE, WA_INACTIVE);
             PumpAll();
             tick(1);
         }},
        {"the window's own command",
         [&] {
             Post(WM_SYSCOMMAND, SC_MINIMIZE);
             PumpAll();
         }},
    };
    ASSERT_TRUE(window->EnterFullScreen());
    for (const SWay& way : ways) {
        SCOPED_TRACE(way.what);
        synthetic::Move(host, 10, 0);
        PumpAll();
        tick(CMainWindow::kTopRowDelay);
        ASSERT_TRUE(window->IsFullScreenMenuOpen());
        // The pop-up is open when the window goes, so the panel has to close although its menu is
        // in use.
        menu.OpenPopup(2);
        way.minimise();
        ASSERT_TRUE(host.IsMinimized());
        EXPECT_FALSE(menu.IsOpen()) << "the panel stays while the window is away";
        // Four full delays with the pointer still on row 0. A rule that stayed armed would bring
        // the panel down at the first.
        for (int rest = 0; rest < 4; ++rest) {
            tick(CMainWindow::kTopRowDelay);
        }
        EXPECT_FALSE(menu.IsOpen()) << "the resting pointer brought the panel down while the window is away";

        host.Restore();
        Post(WM_ACTIVATE, WA_ACTIVE);
        PumpAll();
        // The first tick after the return just starts the wait anew, although a whole delay has
        // passed since the last one. The second tick, one more delay later, opens the panel.
        tick(CMainWindow::kTopRowDelay);
        EXPECT_FALSE(menu.IsOpen()) << "the pointer has not rested since the window is back";
        tick(CMainWindow::kTopRowDelay);
        EXPECT_TRUE(menu.IsOpen());
        // Row 300 is well below the panel, which closes, so the next way begins with the menu
        // shut.
        synthetic::Move(host, 10, 300);
        PumpAll();
        ASSERT_FALSE(menu.IsOpen());
    }

    // Back in a window the same menu object is the fixed bar, open without any waiting. Minimising
    // it must close the pop-up and leave the bar.
    ASSERT_TRUE(window->LeaveFullScreen());
    ASSERT_TRUE(menu.IsOpen());
    menu.OpenPopup(2);
    host.Minimize();
    Post(WM_SIZE, SIZE_MINIMIZED);
    PumpAll();
    EXPECT_TRUE(menu.IsOpen()) << "the bar belongs to the window";
    // A negative index means that no pop-up is open.
    EXPECT_LT(menu.GetOpenPopup(), 0) << "the bar's pop-up stays while the window is away";
}

// The leaving rule holds during the slide as well, and does not wait for the panel to be down.
TEST_F(MainWindowTest, MenuClosesWhenTheCursorLeavesWhileItSlides)
{
    Open();
    ASSERT_TRUE(window->EnterFullScreen());
    synthetic::Move(window->GetPlatformWindow(), 10, 0);
    PumpAll();
    now += 300;
    Post(WM_TIMER, CMainWindow::kMainTimer);
    PumpAll();
    ASSERT_TRUE(window->GetMenuOverlay().IsSliding());
    synthetic::Move(window->GetPlatformWindow(), 10, 40);
    // 20 of the slide's 150 ms have passed, so just a small part of the panel shows when the
    // pointer is already at row 40.
    now += 20;
    Post(WM_TIMER, CMainWindow::kSlideTimer);
    PumpAll();
    EXPECT_FALSE(window->GetMenuOverlay().IsOpen());
}

// In a window the bar lies in a band the host keeps above the client area. Client sizes and client
// coordinates do not include it, so the picture keeps its size with the bar there.
TEST_F(MainWindowTest, AWindowShowsItsBarAboveTheClientArea)
{
    Open();
    platform::Window& host = window->GetPlatformWindow();
    mainwindow::CMenuOverlay& menu = window->GetMenuOverlay();
    ASSERT_TRUE(menu.IsOpen()) << "the bar is there without any key";
    EXPECT_TRUE(menu.IsShownFully());
    EXPECT_FALSE(menu.IsActive());
    EXPECT_EQ(host.GetTopBand(), mainwindow::CMenuOverlay::kBarHeight);
    // Title 0 is the window menu and titles 1 and 2 are the main menu's own; other tests open them
    // by these numbers.
    ASSERT_EQ(menu.TitleCount(), 3);
    EXPECT_TRUE(menu.IsSystemTitle(0)) << "the window menu at the bar's left";
    int width = 0;
    int height = 0;
    ASSERT_TRUE(host.GetClientSize(width, height));
    EXPECT_EQ(width, window->GetClientWidth());
    EXPECT_EQ(height, window->GetClientHeight()) << "the band is frame, not client";
    EXPECT_EQ(menu.GetWidth(), width);
    // The pointer anywhere, the bar stays; in full screen it goes with the band.
    synthetic::Move(host, 10, 200);
    // Row 200 would close the panel in full screen. The bar in a window does not follow the
    // pointer.
    PumpAll();
    EXPECT_TRUE(menu.IsOpen());
    ASSERT_TRUE(window->EnterFullScreen());
    EXPECT_FALSE(menu.IsOpen());
    EXPECT_EQ(host.GetTopBand(), 0);
    ASSERT_TRUE(window->LeaveFullScreen());
    EXPECT_TRUE(menu.IsOpen());
    EXPECT_EQ(host.GetTopBand(), mainwindow::CMenuOverlay::kBarHeight);
}

// The bar takes the keyboard when Alt is released, provided nothing came between press and
// release. Each way in and out is tried in turn, and the bar must be inactive again before the
// next one.
TEST_F(MainWindowTest, AltAloneOrF10GivesTheBarTheKeyboardAndItsChoiceIsCarriedOut)
{
    Open();
    platform::Window& host = window->GetPlatformWindow();
    synthetic::Key(host, 0xE2, true);
    synthetic::Key(host, 0xE2, false);
    PumpAll();
    mainwindow::CMenuOverlay& menu = window->GetMenuOverlay();
    ASSERT_TRUE(menu.IsActive());
    // The pointer far below the bar takes nothing away from it.
    synthetic::Move(host, 10, 300);
    PumpAll();
    EXPECT_TRUE(menu.IsActive());
    synthetic::Key(host, 0x43, true);  // F10 lets go again
    PumpAll();
    EXPECT_FALSE(menu.IsActive());
    // Alt with another key between is no menu key.
    synthetic::Key(host, 0xE2, true);
    // The letter key between Alt's press and release makes it a combination, so the release does
    // nothing.
    synthetic::Key(host, 0x04, true);
    synthetic::Key(host, 0xE2, false);
    PumpAll();
    EXPECT_FALSE(menu.IsActive());
    // Nor is an Alt whose window lost the focus in between (Alt+Tab).
    synthetic::Key(host, 0xE2, true);
    // With the focus lost, the release belongs to another press as far as the window can tell, so
    // it must not open the menu.
    synthetic::Focus(host, false);
    synthetic::Focus(host, true);
    synthetic::Key(host, 0xE2, false);
    PumpAll();
    EXPECT_FALSE(menu.IsActive());
    synthetic::Key(host, 0x43, true);
    PumpAll();
    ASSERT_TRUE(menu.IsActive());
    synthetic::Key(host, 0x29, true);  // Escape
    PumpAll();
    EXPECT_FALSE(menu.IsActive());
    // A click on the first title in the band opens its pop-up; its letter X
    // chooses "quit", and the window's own closing follows.
    const int band = host.GetTopBand();
    // Index 1 is the first title after the window menu.
    const mainwindow::SMenuRect bar = menu.BarRects()[1];
    // Bar rectangles count from the top of the band, host clicks from the top of the client area
    // just below it. Taking the band away gives a negative row, which is how a click in the band
    // arrives.
    synthetic::Button(host, 1, true, bar.left + 1, bar.top + 1 - band);
    synthetic::Button(host, 1, false, bar.left + 1, bar.top + 1 - band);
    PumpAll();
    ASSERT_EQ(menu.GetOpenPopup(), 1);
    // Cancel keeps the window open after the question, so the state of the menu can still be read.
    answer = kMessageBoxCancel;
    synthetic::Key(host, 0x1B, true);  // X
    PumpAll();
    EXPECT_FALSE(menu.IsActive());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, CMainWindow::kQuitQuestion);
    EXPECT_EQ(boxes[0].icon, MessageBoxIcon::Question) << "MB_YESNO | MB_ICONQUESTION";
}

// Alt with a letter goes straight to the title marked with it, and Alt with Space to the window
// menu. These presses carry the Alt modifier, as a host reports them while the key is held.
TEST_F(MainWindowTest, AltLetterOpensItsTitleUnlessAnAcceleratorHasTheKey)
{
    Open();
    platform::Window& host = window->GetPlatformWindow();
    mainwindow::CMenuOverlay& menu = window->GetMenuOverlay();
    synthetic::Key(host, 0xE2, true, synthetic::kModAlt);
    synthetic::Key(host, 0x0B, true, synthetic::kModAlt);  // H
    PumpAll();
    EXPECT_EQ(menu.GetOpenPopup(), 2) << "Alt+H opens the help menu";
    synthetic::Key(host, 0x0B, false, synthetic::kModAlt);
    synthetic::Key(host, 0xE2, false);
    PumpAll();
    EXPECT_EQ(menu.GetOpenPopup(), 2) << "Alt released after a letter keeps the pop-up";
    // Escape twice: the first closes the pop-up, the second lets go of the bar. A single one would
    // leave the menu active.
    synthetic::Key(host, 0x29, true);
    synthetic::Key(host, 0x29, false);
    synthetic::Key(host, 0x29, true);
    PumpAll();
    EXPECT_FALSE(menu.IsActive());
    // Alt+Space opens the window menu with its placement reset.
    synthetic::Key(host, 0xE2, true, synthetic::kModAlt);
    synthetic::Key(host, 0x2C, true, synthetic::kModAlt);
    PumpAll();
    ASSERT_EQ(menu.GetOpenPopup(), 0);
    // The placement reset comes first in the window menu, ahead of the usual window commands.
    EXPECT_EQ(menu.GetOpenMenu()->Items()[0].command, mainwindow::CMenu::kResetPlacement);
    synthetic::Key(host, 0x2C, false, synthetic::kModAlt);
    synthetic::Key(host, 0xE2, false);
    synthetic::Key(host, 0x29, true);
    synthetic::Key(host, 0x29, true);
    PumpAll();
    EXPECT_FALSE(menu.IsActive());
}

// Silence comes with a tick that finds the window inactive, while the return of the sound needs no
// tick. Comparing whole lists shows that each change was passed on once.
TEST_F(MainWindowTest, AnInactiveTickSilencesTheSoundAndActivationBringsItBack)
{
    Open();
    Post(WM_ACTIVATE, WA_INACTIVE);
    Post(WM_TIMER, CMainWindow::kMainTimer);
    PumpAll();
    EXPECT_EQ(sound.sets, std::vector<bool>{false});
    EXPECT_FALSE(window->IsActive());
    Post(WM_ACTIVATE, WA_ACTIVE);
    PumpAll();
    EXPECT_EQ(sound.sets, (std::vector<bool>{false, true}));
    EXPECT_TRUE(window->IsActive());
}

// The same course as with the fake, but read from the engine itself. The engine must exist and
// realSound must be set before Open, which picks the links.
TEST_F(MainWindowTest, TheEngineLinksTellTheProcessWideSoundEngine)
{
    ASSERT_TRUE(tamber::CreateSoundEngine());
    realSound = true;
    Open();
    Post(WM_ACTIVATE, WA_INACTIVE);
    Post(WM_TIMER, CMainWindow::kMainTimer);
    PumpAll();
    EXPECT_FALSE(tamber::IsWindowActive());
    Post(WM_ACTIVATE, WA_ACTIVE);
    PumpAll();
    EXPECT_TRUE(tamber::IsWindowActive());
    tamber::ReleaseSoundEngine();
}

TEST_F(MainWindowTest, FullScreenMinimisesOnlyWhenTheFocusStaysAway)
{
    Open();
    ASSERT_TRUE(window->EnterFullScreen());
    // The game's own box takes the focus and gives it back before the tick.
    Post(WM_ACTIVATE, WA_INACTIVE);
    // The focus is back before the tick, so the tick sees an active window and leaves it on
    // screen. Minimising at the deactivation itself would make the game vanish behind each of its
    // own boxes.
    Post(WM_ACTIVATE, WA_ACTIVE);
    Post(WM_TIMER, CMainWindow::kMainTimer);
    PumpAll();
    EXPECT_FALSE(window->GetPlatformWindow().IsMinimized());
    // This time nothing gives the focus back, and the next tick minimises.
    Post(WM_ACTIVATE, WA_INACTIVE);
    Post(WM_TIMER, CMainWindow::kMainTimer);
    PumpAll();
    EXPECT_TRUE(window->GetPlatformWindow().IsMinimized());
}

// The key combination has to end in the same question as the close button. Cancel leaves the
// handle valid.
TEST_F(MainWindowTest, AltF4AsksAsTheCloseButtonDoes)
{
    Open();
    answer = kMessageBoxCancel;
    synthetic::Key(window->GetPlatformWindow(), 0xE2, true);
    synthetic::Key(window->GetPlatformWindow(), 0x3D, true);
    PumpAll();
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_NE(window->GetWindowHandle(), 0u);
}

// A keypad key can go down under one code and come up under another when Shift or NumLock changes
// in between, and the first code would then stay down. Releasing either key therefore clears the
// keypad codes, those with NumLock on and those with it off.
TEST_F(MainWindowTest, ReleasingShiftOrNumLockClearsStuckKeypadKeys)
{
    Open();
    struct Case {
        int released;
        bool clears;
    };
    // The last case is the control: releasing an ordinary letter must clear nothing.
    for (const Case& c :
         {Case{VK_SHIFT, true}, Case{VK_RSHIFT, true}, Case{VK_NUMLOCK, true}, Case{'A', false}}) {
        // Filled anew in each round, because the round before may have cleared entries.
        std::uint8_t state[256] = {};
        state[VK_END] = 0x80;
        // 0x81 is the down bit with the toggle bit. Both must go, hence the comparison with 0
        // below and not a look at the down bit alone.
        state[VK_NUMPAD0 + 7] = 0x81;
        state[VK_CLEAR] = 0x80;
        state['Q'] = 0x80;
        SetKeyboardState(state);
        Message release;
        release.message = WM_KEYUP;
        release.wParam = static_cast<std::uint64_t>(c.released);
        // Called directly and not through the host, so that the table changes by the window's
        // handling alone.
        window->WindowProc(release);
        EXPECT_EQ(GetKeyState(VK_END) != 0, !c.clears) << c.released;
        EXPECT_EQ(GetKeyState(VK_NUMPAD0 + 7) != 0, !c.clears) << c.released;
        EXPECT_EQ(GetKeyState(VK_CLEAR) != 0, !c.clears) << c.released;
        // A negative key state means the high bit is set, so Q is still down.
        EXPECT_LT(GetKeyState('Q'), 0) << "other keys keep their state";
    }
}

// A request made at 1000 holds up to but not including 31000: at 30999 it is still enabled, at
// 31000 it is not. It runs out by itself, so a program that stops asking does not keep the
// screensaver off.
TEST_F(MainWindowTest, ScreensaverIsHeldOffFor30SecondsAfterARequest)
{
    Open();
    auto* screensaver = static_cast<IDisableScreensaver*>(window->GetInterface(IID_IDisableScreensaver));
    ASSERT_NE(screensaver, nullptr);
    EXPECT_FALSE(screensaver->IsEnabled());
    screensaver->SetEnabled(true);
    // The host's permission changes at the main tick and not in SetEnabled, so a tick is needed
    // here and again after the time has run out.
    Post(WM_TIMER, CMainWindow::kMainTimer);
    PumpAll();
    EXPECT_FALSE(IsScreenSaverAllowed());
    Message command;
    command.message = WM_SYSCOMMAND;
    command.wParam = SC_SCREENSAVE;
    // 1 means the window has swallowed the command and the screensaver does not start; 0
    // afterwards lets it pass.
    EXPECT_EQ(window->WindowProc(command), 1);
    now += 29999;
    EXPECT_TRUE(screensaver->IsEnabled());
    now += 1;
    EXPECT_FALSE(screensaver->IsEnabled());
    EXPECT_EQ(window->WindowProc(command), 0);
    Post(WM_TIMER, CMainWindow::kMainTimer);
    PumpAll();
    EXPECT_TRUE(IsScreenSaverAllowed());
    screensaver->SetEnabled(true);
    screensaver->SetEnabled(false);
    EXPECT_FALSE(screensaver->IsEnabled()) << "switched off at once";
}

// When the program wants the close event, the decision is its own: the event is queued, no
// question is asked, and both the machine's pump and the window go on.
TEST_F(MainWindowTest, CloseEventGoesToTheProgramWithoutAQuestion)
{
    Open();
    events.closeEvent = true;
    synthetic::Close(window->GetPlatformWindow());
    PumpAll();
    EXPECT_EQ(events.events, (std::vector<mainsystemtest::Event>{{mainwindow::kEventClose, ""}}));
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(WinMsg()->PumpMessages());
    EXPECT_NE(window->GetWindowHandle(), 0u);
}

// A machine that has stopped could not act on a close event, so the window falls back to its
// question even though the program had asked for the event.
TEST_F(MainWindowTest, AStoppedMachineGetsNoCloseEventAndTheWindowClosesAsUsual)
{
    Open();
    events.closeEvent = true;
    executing = false;
    answer = kMessageBoxOk;
    Message close;
    close.message = WM_CLOSE;
    window->WindowProc(close);
    EXPECT_TRUE(events.events.empty());
    EXPECT_EQ(boxes.size(), 1u);
    // The answer stops the machine's pump first. The window itself goes in the next PumpMessages,
    // after which the handle is 0.
    EXPECT_FALSE(WinMsg()->PumpMessages());
    EXPECT_FALSE(window->PumpMessages());
    EXPECT_EQ(window->GetWindowHandle(), 0u);
}

// Closing takes two steps. The close message stops the machine's pump and queues the shutdown
// message; the window's pump handles that later and only then destroys the window. The machine can
// thus leave its loop while the window still exists.
TEST_F(MainWindowTest, WithoutConfirmationTheMachinesPumpStopsBeforeTheWindowIsDestroyed)
{
    Open();
    window->GetSetting().confirmQuit = false;
    Message close;
    close.message = WM_CLOSE;
    window->WindowProc(close);
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(WinMsg()->PumpMessages());
    EXPECT_NE(window->GetWindowHandle(), 0u) << "0x7FFF is still on its way";
    EXPECT_FALSE(window->PumpMessages());
    EXPECT_EQ(window->GetWindowHandle(), 0u);
    EXPECT_EQ(window->GetExitCode(), 0);
    // One entry, logged with the handle still valid: the callbacks are cleared once, and before
    // the destruction.
    EXPECT_EQ(system.log, std::vector<std::string>{"callbacks cleared, window open"})
        << "the callbacks go before the window";
}

// Cancel stands for "no" here: both pumps' owner and the window carry on as if nothing had been
// asked.
TEST_F(MainWindowTest, AnsweringNoKeepsTheGameRunning)
{
    Open();
    answer = kMessageBoxCancel;
    synthetic::Close(window->GetPlatformWindow());
    PumpAll();
    ASSERT_EQ(boxes.size(), 1u);
    // The literal is converted to Shift-JIS, the encoding the box text is compared in.
    EXPECT_EQ(boxes[0].text, "ゲームを終了しますか？\n\n※セーブされていないデータは失われます"_sj);
    EXPECT_TRUE(WinMsg()->PumpMessages());
    EXPECT_NE(window->GetWindowHandle(), 0u);
}

// The request skips the question. The machine's pump is false straight away, before any message
// has been handled, and the window's pump stays false when called again.
TEST_F(MainWindowTest, ShutdownStopsTheMachinesPumpAtOnce)
{
    Open();
    auto* shutdown = static_cast<IShutdown*>(window->GetInterface(IID_IShutdown));
    ASSERT_NE(shutdown, nullptr);
    EXPECT_TRUE(WinMsg()->PumpMessages());
    shutdown->Shutdown();
    EXPECT_FALSE(WinMsg()->PumpMessages());
    EXPECT_FALSE(window->PumpMessages());
    EXPECT_FALSE(window->PumpMessages());
    EXPECT_EQ(window->GetExitCode(), 0);
    EXPECT_TRUE(plugins.seen.empty()) << "0x7FFF never reaches the plug-ins";
}

// A headless window has nobody to close it, so the pump asks whether the program has ended.
TEST_F(MainWindowTest, HeadlessWindowClosesOnceTheProgramHasStopped)
{
    Open();
    ASSERT_TRUE(window->IsHeadless());
    bool ended = false;
    window->SetProgramEndQuery([&](int& exitCode) {
        // The code is written even while the program runs. The first pump returning true shows
        // that the return value alone decides; the 3 counts once the query says ended.
        exitCode = 3;
        return ended;
    });
    EXPECT_TRUE(window->PumpMessages());
    ended = true;
    EXPECT_FALSE(window->PumpMessages());
    EXPECT_EQ(window->GetExitCode(), 3);
}

TEST_F(MainWindowTest, UserMessagesReachTheProgramInDevelopmentModeOnly)
{
    Open(true);
    const std::string socket = UserMessageSocketName();
    SharedMemory mapping;
    // Exactly five bytes, with no room for a terminator, so the length has to come from the
    // mapping's size. Reading on to a NUL would run past its end.
    ASSERT_TRUE(mapping.Create(CMainWindow::kUserMessageMapping, 5));
    std::memcpy(mapping.Data(), "hello", 5);  // no NUL anywhere
    ASSERT_TRUE(SendUserMessage(socket, 0x8A01, 2, 3));
    ASSERT_TRUE(SendUserMessage(socket, 0x8A02, 4, 5));
    // Only user messages come through the socket.
    ASSERT_TRUE(SendUserMessage(socket, WM_APP_SHUTDOWN, 0, 0));
    // Sending succeeds for these as well. That they are dropped shows further down: the pump still
    // returns true, and the plug-ins saw the two user messages alone.
    ASSERT_TRUE(SendUserMessage(socket, WM_QUIT, 0, 0));
    PumpAll();
    // Each message becomes a run of entries: an 8, the message number, then wParam and lParam.
    // 0x8A01 also brings the shared memory's text, while 0x8A02 has numbers only.
    EXPECT_EQ(
        events.events,
        (std::vector<mainsystemtest::Event>{
            {8, ""}, {0x8A01, ""}, {2, ""}, {3, ""}, {0, "hello"}, {8, ""}, {0x8A02, ""}, {4, ""}, {5, ""}}));
    EXPECT_TRUE(window->PumpMessages());
    EXPECT_EQ(plugins.seen, (std::vector<std::uint32_t>{0x8A01, 0x8A02}));
    // Without the shared memory a text message is dropped whole.
    events.events.clear();
    mapping.Close();
    // 0x8A03 needs the text. With the mapping closed not even its numbers are queued, so the
    // program never reads half a message.
    ASSERT_TRUE(SendUserMessage(socket, 0x8A03, 0, 0));
    PumpAll();
    EXPECT_TRUE(events.events.empty());
}

// The mode decides about the program's events and the socket, not about the plug-ins, which get
// both messages even here.
TEST_F(MainWindowTest, UserMessagesOutsideDevelopmentModeQueueNothing)
{
    Open(false);
    EXPECT_TRUE(window->GetUserMessageSocketPath().empty());
    Post(0x8A02, 1, 1);
    Post(WM_USER + 5);
    PumpAll();
    EXPECT_TRUE(events.events.empty());
    EXPECT_EQ(plugins.seen, (std::vector<std::uint32_t>{0x8A02, WM_USER + 5}))
        << "the plug-ins see them first";
}

TEST_F(MainWindowTest, DroppedFilesArriveWholeInDevelopmentMode)
{
    Open(true);
    // 300 characters is more than the classic Windows path limit of 260, so a fixed buffer of that
    // size would cut the name.
    const std::string name(300, 'd');
    synthetic::DropFiles(window->GetPlatformWindow(), {"/tmp/" + name, "/tmp/b"});
    PumpAll();
    // The run is a 9, the number of files and one text per file, with the slashes turned into
    // backslashes.
    EXPECT_EQ(events.events,
              (std::vector<mainsystemtest::Event>{{9, ""}, {2, ""}, {0, "\\tmp\\" + name}, {0, "\\tmp\\b"}}));
}

// Most IDs answer a plain pointer that belongs to the window. The joystick and the graph engine
// are counted, and each answer adds a reference the caller has to give back.
TEST_F(MainWindowTest, InterfaceTableAnswersEveryObjectAndCountsTheCountedOnes)
{
    Open();
    // The window takes ownership of the view. The raw pointer is kept for reading the counters and
    // is good for as long as the window keeps that view.
    auto* view = new FakeView();
    window->SetView(std::unique_ptr<mainwindow::IWindowView>(view));
    FakeJoystick joystick;
    // This reference is for the window, which takes it over without adding one. The count runs 1,
    // 2 with this line, and 4 after two answers.
    joystick.AddRef();
    window->SetJoystick(&joystick);
    const common::InterfaceId plain[] = {IID_IWinMsg,
                                         IID_IShutdown,
                                         IID_IWindowSetting,
                                         IID_IWindowActiveState,
                                         IID_IInputDevice,
                                         IID_IMouseWheel,
                                         IID_IMouseCursorPos,
                                         IID_IMouseCursorConfig,
                                         IID_IHideMouseCursorByGame,
                                         IID_IDisableScreensaver};
    for (const auto& id : plain) {
        // Asked twice, because callers may keep the pointer: the second answer must be the same
        // object and not a new one.
        void* first = window->GetInterface(id);
        EXPECT_NE(first, nullptr);
        EXPECT_EQ(window->GetInterface(id), first);
    }
    EXPECT_EQ(window->GetInterface(IID_IJoystick), &joystick);
    EXPECT_EQ(window->GetInterface(IID_IJoystick), &joystick);
    EXPECT_EQ(joystick.count, 4) << "two answers, two references";
    const common::InterfaceId graphEngine = {
        0x0C03E68B, 0x24CE, 0x459D, {0x96, 0xF1, 0xEE, 0x30, 0x7D, 0x3B, 0x9D, 0xFF}};
    const common::InterfaceId dxOption = {
        0x7D53FB48, 0xB44D, 0x4D8A, {0xAA, 0xD7, 0x30, 0x7E, 0xB0, 0x83, 0x75, 0x01}};
    EXPECT_EQ(window->GetInterface(graphEngine), &view->engine);
    EXPECT_EQ(view->engineReferences, 1);
    EXPECT_EQ(window->GetInterface(dxOption), &view->option);
    EXPECT_EQ(window->GetInterface(FakePlugins::kAnswered), &plugins.answer)
        << "unknown IDs go to the plug-ins";
    EXPECT_EQ(window->GetInterface(IID_IMainWindow), nullptr) << "the main system answers the window itself";
    // The window gives back its one reference, 4 to 3. It must also forget the joystick here,
    // since the object ends with this test and the window is released later, in TearDown.
    window->SetJoystick(nullptr);
    EXPECT_EQ(joystick.count, 3);
}

// A setting is addressed by its kind number: 1 is the filter, 4 the quit question, and 5 is
// refused.
TEST_F(MainWindowTest, WindowSettingsFollowTheirKinds)
{
    Open();
    auto* view = new FakeView();
    window->SetView(std::unique_ptr<mainwindow::IWindowView>(view));
    auto* setting = static_cast<IWindowSetting*>(window->GetInterface(IID_IWindowSetting));
    int value = -1;
    EXPECT_TRUE(setting->Set(1, 0));
    // The same value a second time: the first call changed the filter and drew a frame, this one
    // changes nothing and draws none.
    EXPECT_TRUE(setting->Set(1, 0));
    EXPECT_EQ(view->presents, 1) << "a frame only when the filter changes";
    EXPECT_TRUE(setting->Get(1, &value));
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(setting->Set(4, 0));
    EXPECT_TRUE(setting->Get(4, &value));
    EXPECT_EQ(value, 0);
    EXPECT_FALSE(window->GetSetting().confirmQuit);
    EXPECT_FALSE(setting->Set(5, 1));
    value = 9;
    // A refused read leaves the caller's variable alone, so the 9 is still there.
    EXPECT_FALSE(setting->Get(5, &value));
    EXPECT_EQ(value, 9);
}

// The plug-ins' pop-up goes at the end of the bar and the development entries into the first
// pop-up. Comparing whole command lists catches a misplaced separator too, as separators have
// command 0.
TEST_F(MainWindowTest, DevelopmentMenuAndPluginPopupSitWhereTheyBelong)
{
    Open(true);
    window->AddDebugMenu();
    window->LoadDebugPlugins(true, false);
    const auto& bar = window->GetMainMenu()->Items();
    ASSERT_EQ(bar.size(), 3u);
    ASSERT_TRUE(bar[2].popup);
    EXPECT_EQ(bar[2].text, "デバッグプラグイン(&P)"_sj);
    ASSERT_EQ(bar[2].popup->Items().size(), 2u);
    // The second plug-in entry has 40121, so a plug-in's place in the list decides its command
    // number.
    EXPECT_EQ(bar[2].popup->Items()[1].command, 40121);
    // Hides the fixture's main system of the same name for the rest of this test.
    std::vector<int> system;
    for (const auto& item : bar[0].popup->Items()) {
        system.push_back(item.command);
    }
    EXPECT_EQ(system, (std::vector<int>{40101, 0, 40102, 0, 43011, 0, 43012, 43013, 0, 40103}));
    // The codes from 0xF000 up are the Win32 system commands, here restore, move, size, minimise,
    // maximise and close in that order.
    std::vector<int> windowMenu;
    for (const auto& item : window->GetSystemMenu()->Items()) {
        windowMenu.push_back(item.command);
    }
    // The placement reset and a separator above the window's own commands.
    EXPECT_EQ(windowMenu, (std::vector<int>{40112, 0, 0xF120, 0xF010, 0xF000, 0xF020, 0xF030, 0, 0xF060}));
}

// The window menu (Alt+Space, or the box at the bar's left) and the
// full-screen panel's (Alt+Space, or the caption's icon) end with "close", and
// their commands are the window's: close asks the quit question, minimise
// minimises, the panel's restore leaves full screen. What cannot be done now
// is greyed: restore in a window, move and size with nobody to move the
// window, and in the maximised panel move, size and maximise.
TEST_F(MainWindowTest, TheWindowMenusEndWithCloseAndCarryOutTheWindowsCommands)
{
    Open();
    platform::Window& host = window->GetPlatformWindow();
    mainwindow::CMenuOverlay& menu = window->GetMenuOverlay();
    // Space goes down and up while Alt is held, and Alt is let go last. The pop-up survives that
    // release, because another key came in between.
    const auto altSpace = [&] {
        synthetic::Key(host, 0xE2, true);
        synthetic::Key(host, 0x2C, true);
        synthetic::Key(host, 0x2C, false);
        synthetic::Key(host, 0xE2, false);
        PumpAll();
    };
    const auto press = [&](int usage) {
        synthetic::Key(host, usage, true);
        synthetic::Key(host, usage, false);
        PumpAll();
    };
    // Reads the menu that is open right now, so a pop-up has to be open at the call.
    const auto greyed = [&] {
        std::vector<int> commands;
        for (const auto& item : menu.GetOpenMenu()->Items()) {
            if (item.disabled) {
                commands.push_back(item.command);
            }
        }
        return commands;
    };
    altSpace();
    ASSERT_EQ(menu.GetOpenPopup(), 0);
    // A reference into the open menu, read before the keys below choose an item and close it.
    const auto& items = menu.GetOpenMenu()->Items();
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items.back().kind, mainwindow::SMenuItem::Kind::Command) << "no separator at the end";
    EXPECT_EQ(items.back().text, "閉じる(&C)\tAlt+F4"_sj);
    // Restore, move and size, in menu order. The panel's list further down greys maximise in place
    // of restore, since full screen can be left but not grown.
    EXPECT_EQ(greyed(), (std::vector<int>{0xF120, 0xF010, 0xF000})) << "headless nobody moves the window";
    // Up from the top wraps to the last item: close asks the quit question.
    answer = kMessageBoxCancel;
    press(0x52);  // Up
    press(0x28);  // Return
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, CMainWindow::kQuitQuestion);
    // Its letter N minimises the window.
    altSpace();
    // The choice before closed the menu, which is why it is opened anew for this letter.
    press(0x11);  // N
    EXPECT_TRUE(host.IsMinimized());
    host.Restore();

    // In full screen the panel's window menu is the caption's icon's.
    ASSERT_TRUE(window->EnterFullScreen());
    synthetic::Move(host, 10, 0);
    PumpAll();
    now += CMainWindow::kTopRowDelay;
    Post(WM_TIMER, CMainWindow::kMainTimer);
    PumpAll();
    ASSERT_TRUE(window->IsFullScreenMenuOpen());
    ASSERT_TRUE(menu.IsSystemTitle(0));
    EXPECT_EQ(menu.BarRects()[0], (mainwindow::SMenuRect{0, 0, CMainWindow::kPanelCaptionHeight,
                                                         CMainWindow::kPanelCaptionHeight}))
        << "the icon at the caption's left";
    altSpace();
    ASSERT_EQ(menu.GetOpenPopup(), 0);
    // Full screen has a window menu object of its own. The comparison is of pointers, so the
    // window's menu with equal items would not pass.
    ASSERT_EQ(menu.GetOpenMenu(), window->GetPanelSystemMenu().get());
    EXPECT_EQ(menu.GetOpenMenu()->Items().back().command, 0xF060);
    EXPECT_EQ(greyed(), (std::vector<int>{0xF010, 0xF000, 0xF030}));
    // Its letter R restores: the window leaves full screen.
    press(0x15);  // R
    EXPECT_FALSE(window->IsFullScreen());
}

}  // namespace

namespace {

// What the parts engine reads of the keyboard and mouse (the key-state table
// and the window's typed text) while the menu takes keys and clicks: input
// comes as host events through the event translator and the window's pump.
class ControlsThroughRealInputMenu : public MainWindowTest {
protected:
    // Looks at the down bit alone. The toggle bit can remain set after a release and must not
    // count as down.
    static bool Down(int virtualKey) { return (GetKeyState(virtualKey) & 0x80) != 0; }
    std::string Typed() { return window->GetInput().GetInputString().GetText(); }

    // A key pressed with the text it types, as a keyboard gives both.
    void Type(int usage, const char* text)
    {
        // The key stays down on return, so the caller can look at it before calling Release. Keys
        // that type nothing pass an empty text.
        synthetic::Key(window->GetPlatformWindow(), usage, true);
        synthetic::Text(window->GetPlatformWindow(), text);
        PumpAll();
    }
    void Release(int usage)
    {
        synthetic::Key(window->GetPlatformWindow(), usage, false);
        PumpAll();
    }
    void AltAlone()
    {
        synthetic::Key(window->GetPlatformWindow(), 0xE2, true);
        synthetic::Key(window->GetPlatformWindow(), 0xE2, false);
        PumpAll();
    }
};

// Covers both ways a key can reach the game, the key-state table and the typed text. The text
// input is begun at the start, because without that all text is dropped and the empty results
// would prove nothing.
TEST_F(ControlsThroughRealInputMenu, KeysAndLettersTheMenuTakesReachNoControl)
{
    Open();
    mainwindow::CMenuOverlay& menu = window->GetMenuOverlay();
    // A text box of the game's has the focus and takes typed text.
    window->GetInput().GetInputString().BeginInput();
    // Without the menu a key is down for the parts and its letter is typed.
    Type(0x05, "b");
    EXPECT_TRUE(Down('B'));
    EXPECT_EQ(Typed(), "b");
    Release(0x05);
    // Emptied, so that each later comparison with "" speaks of letters typed into the menu.
    window->GetInput().GetInputString().ClearText();

    AltAlone();
    ASSERT_TRUE(menu.IsActive());
    // The pop-up expected after each key, with -1 for none. Escape leaves the bar active, which is
    // why Return can open the first menu again in the last step.
    struct Step {
        int usage;
        int virtualKey;
        int openPopup;
    };
    // Down opens the first menu, Up walks it, Right and Left move between
    // menus, Escape closes the pop-up; none of them is down for the parts.
    for (const Step& step : {Step{0x51, VK_DOWN, 1}, Step{0x52, VK_UP, 1}, Step{0x4F, VK_RIGHT, 2},
                             Step{0x50, VK_LEFT, 1}, Step{0x29, VK_ESCAPE, -1}, Step{0x28, VK_RETURN, 1}}) {
        Type(step.usage, "");
        // Checked between press and release, while the key is physically held; after the release
        // the test would pass in any case.
        EXPECT_FALSE(Down(step.virtualKey)) << step.virtualKey;
        EXPECT_EQ(menu.GetOpenPopup(), step.openPopup) << step.virtualKey;
        Release(step.usage);
    }
    // A letter no item marks, then the letter of "quit": neither is typed,
    // nor down; the window asks its question.
    answer = kMessageBoxCancel;
    // No item has this letter. The menu still swallows it and stays open, or the X below would
    // choose nothing.
    Type(0x14, "q");
    EXPECT_FALSE(Down('Q'));
    Release(0x14);
    Type(0x1B, "x");
    EXPECT_FALSE(Down('X'));
    // The menu has closed by now, so this release comes without a press the key table knew of.
    Release(0x1B);
    EXPECT_EQ(Typed(), "");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, CMainWindow::kQuitQuestion);
    EXPECT_EQ(boxes[0].icon, MessageBoxIcon::Question) << "MB_YESNO | MB_ICONQUESTION";
    EXPECT_FALSE(menu.IsActive());

    // Alt+H and the version's letter: again nothing typed.
    synthetic::Key(window->GetPlatformWindow(), 0xE2, true);
    // Pressed while Alt is held, so the letter's text comes along with the combination and must be
    // dropped too.
    Type(0x0B, "h");
    Release(0x0B);
    synthetic::Key(window->GetPlatformWindow(), 0xE2, false);
    PumpAll();
    ASSERT_EQ(menu.GetOpenPopup(), 2);
    Type(0x29, "");
    Release(0x29);
    Type(0x29, "");
    Release(0x29);
    EXPECT_EQ(Typed(), "");
    EXPECT_FALSE(menu.IsActive());
    // Once the menu has let go, keys and letters reach the parts again.
    Type(0x51, "");
    EXPECT_TRUE(Down(VK_DOWN));
    Release(0x51);
    Type(0x05, "b");
    // Just "b": a letter held back while the menu was active would turn up here.
    EXPECT_EQ(Typed(), "b");
}

// Three clicks in turn: on the bar, beside an open pop-up, and on the free picture. The first two
// belong to the menu from press to release; the third has to reach the game.
TEST_F(ControlsThroughRealInputMenu, ClicksOnTheMenuReachNoControl)
{
    Open();
    platform::Window& host = window->GetPlatformWindow();
    mainwindow::CMenuOverlay& menu = window->GetMenuOverlay();
    // The band's height turns the bar's own rows into client rows, which are negative inside the
    // band.
    const int band = host.GetTopBand();
    const mainwindow::SMenuRect help = menu.BarRects()[2];
    // A click on a title in the bar opens its menu and presses nothing.
    synthetic::Button(host, 1, true, help.left + 2, help.top + 2 - band);
    PumpAll();
    EXPECT_EQ(menu.GetOpenPopup(), 2);
    EXPECT_FALSE(Down(VK_LBUTTON));
    EXPECT_EQ(window->GetCaptureCount(), 0) << "the window saw no press in its client area";
    // The release of a swallowed press is sent as well, as a hand would do it, so that the next
    // click starts with the button up.
    synthetic::Button(host, 1, false, help.left + 2, help.top + 2 - band);
    PumpAll();
    // With the pop-up open, a click on the picture closes the menu and does
    // nothing else.
    synthetic::Button(host, 1, true, 300, 200);
    PumpAll();
    EXPECT_FALSE(menu.IsActive());
    // The click that closes the menu must not also press something in the picture beneath, so
    // neither the key table nor the capture shows it.
    EXPECT_FALSE(Down(VK_LBUTTON));
    EXPECT_EQ(window->GetCaptureCount(), 0);
    synthetic::Button(host, 1, false, 300, 200);
    PumpAll();
    // The next click on the picture is the game's.
    synthetic::Button(host, 1, true, 300, 200);
    PumpAll();
    EXPECT_TRUE(Down(VK_LBUTTON));
    // The same spot as before, now with the menu closed: the press is down in the key table and
    // takes the capture.
    EXPECT_EQ(window->GetCaptureCount(), 1);
    synthetic::Button(host, 1, false, 300, 200);
    PumpAll();
}

}  // namespace
