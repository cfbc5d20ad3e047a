/*
 * Drives the window's input side with window messages and interface requests and checks what the
 * text input, the mouse cursor and the joystick make of them. A test feeds messages through Send
 * and reads results back from the interfaces that GetInterface answers. The cursor is a shared
 * object that the input object holds from ConnectInput until ReleaseCursor, so the order of those
 * two calls decides what the switches answer. Time comes from a clock that stands still.
 */
#include "mainsystem/window_input.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "mainsystem/input_components.h"
#include "mainsystem/input_engine.h"
#include "platform/joystick.h"
#include "platform/window_messages.h"
#include "vm/main_system_interfaces.h"
#include "vmlib/save_folder_fixture.h"

namespace {

using namespace platform;

class CFixedClock : public ITimer {
public:
    std::uint32_t GetTime() override { return now; }
    std::uint32_t now = 5000;
};

class CScreensaver : public IDisableScreensaver {
public:
    void SetEnabled(bool) override {}
    bool IsEnabled() override { return false; }
};

class WindowInputTest : public vmlibtest::SaveFolderTest {
protected:
    // A failed ASSERT here keeps the test body from running, so no test meets a missing window or
    // input engine. TearDown still runs in that case.
    void SetUp() override
    {
        SaveFolderTest::SetUp();
        ASSERT_TRUE(StartVideo().started);
        std::string error;
        ASSERT_TRUE(window.Create(WindowDescription{}, error)) << error;
        ASSERT_TRUE(ozrel::CreateInputEngine());
    }
    // The fixture's members are destroyed after this, so the input object's destructor runs with
    // the input engine already released.
    void TearDown() override
    {
        ozrel::ReleaseInputEngine();
        SaveFolderTest::TearDown();
    }
    void Send(std::uint32_t message, std::uint64_t wParam = 0, bool menuOpen = false)
    {
        Message sent;
        sent.message = message;
        sent.wParam = wParam;
        input.OnMessage(sent, menuOpen);
    }

    Window window;
    CScreensaver screensaver;
    CFixedClock clock;
    // Declared last because it is built from the window and the screensaver; members die in
    // reverse order, so it also goes before them.
    mainwindow::CWindowInput input{window, &screensaver};
};

TEST_F(WindowInputTest, CharactersAndCompositionReachTheTextInput)
{
    auto* text = static_cast<IInputString*>(input.GetInterface(IID_IInputString));
    ASSERT_EQ(text, &input.GetInputString());
    // Sent before BeginInput, so it must not turn up in the text compared below.
    Send(WM_CHAR, 'x');
    text->BeginInput();
    // 0x93 0xFA is one two-byte Shift_JIS character arriving a byte per message. The control
    // characters 0x0D and 0x7F are dropped, and 0x41 is kept.
    for (const std::uint64_t byte : {0x93u, 0xFAu, 0x0Du, 0x7Fu, 0x41u}) {
        Send(WM_CHAR, byte);
    }
    EXPECT_EQ(text->GetText(), "\x93\xFA\x41");
    Send(WM_IME_STARTCOMPOSITION);
    EXPECT_TRUE(text->IsComposing());
    Send(WM_IME_ENDCOMPOSITION);
    EXPECT_FALSE(text->IsComposing());
    input.SetViewPlacement(10, 20, 0.5f, 0.5f);
    text->SetPosition(100, 50);
    int x = 0;
    int y = 0;
    ASSERT_TRUE(input.GetInputString().GetCompositionPoint(x, y));
    // The position is scaled, then offset: 100 * 0.5 + 10 = 60, and 50 * 0.5 + 20 = 45.
    EXPECT_EQ(x, 60);
    EXPECT_EQ(y, 45);
}

TEST_F(WindowInputTest, CursorSwitchesNeedTheConnectedCursor)
{
    auto* config = static_cast<IMouseCursorConfig*>(input.GetInterface(IID_IMouseCursorConfig));
    auto* hide = static_cast<IHideMouseCursorByGame*>(input.GetInterface(IID_IHideMouseCursorByGame));
    ASSERT_NE(config, nullptr);
    ASSERT_NE(hide, nullptr);
    int value = -1;
    // The interfaces are answered before a cursor is connected, but their calls are refused or
    // have no effect.
    EXPECT_FALSE(config->Set(0, 1));
    EXPECT_FALSE(config->Get(0, &value));
    hide->Hide(true);
    EXPECT_FALSE(hide->IsHidden());

    // Written before ConnectInput, which takes the switches from it. The second argument is switch
    // 1, read back below.
    WriteHost(ozrel::CMouseCursor::kFileName, ozrel::CMouseCursor::Serialise(false, true, false));
    input.ConnectInput(&clock);
    ASSERT_TRUE(input.GetMouseCursor());
    EXPECT_EQ(input.GetMouseCursor(), ozrel::GetMouseCursor());
    ASSERT_TRUE(config->Get(1, &value));
    EXPECT_EQ(value, 1) << "the switches come from the file";
    // Switches 0 to 2 exist; 3 is refused for reading and writing alike.
    EXPECT_FALSE(config->Get(3, &value));
    EXPECT_FALSE(config->Set(3, 1));

    // Switching resting off while the game hides the cursor leaves it hidden.
    EXPECT_TRUE(config->Set(0, 1));
    hide->Hide(true);
    EXPECT_TRUE(hide->IsHidden());
    EXPECT_TRUE(config->Set(0, 0));
    EXPECT_FALSE(input.GetMouseCursor()->IsShown());
    hide->Hide(false);
    EXPECT_TRUE(input.GetMouseCursor()->IsShown());

    // Switching input hiding off shows a cursor hidden for a key press.
    input.GetMouseCursor()->OnInput();
    EXPECT_FALSE(input.GetMouseCursor()->IsShown());
    EXPECT_TRUE(config->Set(1, 0));
    EXPECT_TRUE(input.GetMouseCursor()->IsShown());
    EXPECT_TRUE(config->Set(2, 1));

    // This reference keeps the cursor alive for the checks after ReleaseCursor.
    const auto cursor = input.GetMouseCursor();
    hide->Hide(true);
    input.ReleaseCursor();
    EXPECT_FALSE(input.GetMouseCursor());
    EXPECT_TRUE(cursor->IsShown()) << "nothing stays hidden across a restart";
    EXPECT_FALSE(cursor->hiddenByGame);
    // Releasing writes the switches as last set: 0 off, 1 off and 2 on.
    EXPECT_EQ(HostBytes(ozrel::CMouseCursor::kFileName), ozrel::CMouseCursor::Serialise(false, false, true));
    EXPECT_FALSE(config->Get(0, &value));
}

TEST_F(WindowInputTest, TheMenuShowsTheCursorAndKeysOutsideTheWindowHideNothing)
{
    input.ConnectInput(&clock);
    const auto cursor = input.GetMouseCursor();
    ASSERT_TRUE(cursor);
    cursor->hideOnInput = true;
    cursor->SetHiddenByGame(true);
    Send(WM_TIMER, 1, true);
    EXPECT_TRUE(cursor->menuOpen);
    // Headless, the window never holds the desktop's focus: the cursor is
    // taken as off the window and shown.
    Send(WM_TIMER, 1, false);
    EXPECT_TRUE(cursor->IsShown());
    Send(WM_KEYDOWN, 'A');
    EXPECT_FALSE(cursor->hiddenForInput);
    input.ReleaseCursor();
}

TEST_F(WindowInputTest, TheCursorOutlivesTheWindowWithoutReachingIt)
{
    auto owner = std::make_unique<mainwindow::CWindowInput>(window, &screensaver);
    owner->ConnectInput(&clock);
    const auto cursor = ozrel::GetMouseCursor();
    cursor->hideOnNotify = true;
    owner.reset();
    // The program may still report input after the window went, on the
    // next run's clock.
    cursor->SetClock(&clock);
    cursor->OnNotify();
    EXPECT_FALSE(cursor->IsShown());
    cursor->Update();
    EXPECT_TRUE(cursor->IsShown()) << "without a window the cursor counts as off it";

    owner = std::make_unique<mainwindow::CWindowInput>(window, &screensaver);
    owner->ConnectInput(&clock);
    owner->ReleaseCursor();
    owner.reset();
    cursor->SetHiddenByGame(true);
    cursor->RestartRest();
    cursor->SetHiddenByGame(false);
    EXPECT_TRUE(cursor->IsShown());
    // The clock belongs to this fixture, while the shared cursor may live longer, so the pointer
    // is taken back.
    cursor->SetClock(nullptr);
}

TEST_F(WindowInputTest, TheJoystickIsAnsweredWithAReferenceAndFollowsUseJoypad)
{
    const int device = virtualjoystick::Attach(4, 32);
    ASSERT_GE(device, 0);
    input.OnCreate(false);
    auto* joystick = static_cast<IJoystick*>(input.GetInterface(IID_IJoystick));
    ASSERT_EQ(joystick, static_cast<IJoystick*>(input.GetJoystick()));
    // Release returns the count that remains: the input object's own reference, which keeps the
    // joystick usable below.
    EXPECT_EQ(joystick->Release(), 1) << "the caller's reference";
    EXPECT_EQ(joystick->GetCount(), 0);
    input.OnCreate(true);
    EXPECT_GE(joystick->GetCount(), 1);
    input.OnDestroy();
    EXPECT_EQ(joystick->GetCount(), 0);
    virtualjoystick::Detach(device);
}

}  // namespace
