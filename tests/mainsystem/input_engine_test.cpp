/*
 * Checks joystick polling and the numbered input functions that scripts call, with virtual devices
 * and a fake window in place of real hardware. The joystick tests set the device's state, poll it
 * with Update and read buttons and axes back. The library tests go through
 * OzrelInputEngineDispatch, which finds the window through the interface provider and writes
 * by-reference results into the fixture's slots. The provider, the keyboard state and the virtual
 * devices outlive a single test, so they have to be put back afterwards.
 */
#include "mainsystem/input_engine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "mainsystem/component_supplier.h"
#include "mainsystem/input_components.h"
#include "mainsystem/joystick.h"
#include "mainsystem/mouse_cursor.h"
#include "mainsystem/ozrel_input_engine_library.h"
#include "mainsystem/window_interfaces.h"
#include "platform/joystick.h"
#include "platform/window.h"
#include "vm/main_system_interfaces.h"
#include "vmlib/library_fixture.h"

namespace {

namespace typecode = ryn3vm::typecode;

// A clock past the cursor's first second, so input may hide it at once.
class CLaterClock : public ITimer {
public:
    std::uint32_t GetTime() override { return 5000; }
};

class CCountingScreensaver : public IDisableScreensaver {
public:
    // Counts only the calls that enable; disabling does not lower the count. Tests set held to 0
    // before a step to see whether that step counted as input.
    void SetEnabled(bool enabled) override { held += enabled ? 1 : 0; }
    bool IsEnabled() override { return held > 0; }
    int held = 0;
};

// A virtual joystick with 4 axes and 32 buttons, and the engine's joystick
// opened over every device attached.
class JoystickTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Attached before Init, because that is when the joystick opens the devices it finds.
        device = platform::virtualjoystick::Attach(4, 32);
        ASSERT_GE(device, 0);
        ASSERT_TRUE(joystick->Init());
        // The virtual device is listed after any real one.
        index = joystick->GetCount() - 1;
        ASSERT_GE(index, 0);
    }
    void TearDown() override
    {
        // The joystick lets go of its devices before the virtual one is taken away.
        joystick->Shutdown();
        platform::virtualjoystick::Detach(device);
    }
    // Sets the X axis (0 to 65535) and polls.
    void SetX(int value)
    {
        // Shifts the range to the signed one the device uses: 0 becomes -32768, 21845 becomes
        // -10923 and 65535 becomes 32767.
        ASSERT_TRUE(platform::virtualjoystick::SetAxis(device, 0, static_cast<std::int16_t>(value - 32768)));
        ASSERT_TRUE(joystick->Update());
    }

    // Declared before the joystick, which keeps a pointer to it, so that it is destroyed after the
    // joystick.
    CCountingScreensaver screensaver;
    common::CInterfacePtr<ozrel::CJoystick> joystick{new ozrel::CJoystick(&screensaver)};
    int device = -1;
    int index = -1;
};

TEST_F(JoystickTest, TheXAxisPushesButtonsOneAndTwoPastAThird)
{
    struct Case {
        int x;
        bool left, right;
    };
    // The range is cut at 65535 / 3 = 21845 and at twice that, 43690. Button 1 is down below the
    // first limit and button 2 above the second; both limits themselves belong to the neutral
    // middle.
    for (const Case test : {Case{0, true, false}, Case{21844, true, false}, Case{21845, false, false},
                            Case{32768, false, false}, Case{43690, false, false}, Case{43691, false, true},
                            Case{65535, false, true}}) {
        SetX(test.x);
        EXPECT_EQ(joystick->GetButton(index, 1), test.left) << test.x;
        EXPECT_EQ(joystick->GetButton(index, 2), test.right) << test.x;
        EXPECT_FALSE(joystick->GetButton(index, 3)) << test.x;
        EXPECT_FALSE(joystick->GetButton(index, 4)) << test.x;
    }
    // The raw value is divided by 32768, so the lowest position is exactly -1 while the highest
    // stays just under 1.
    SetX(65535);
    EXPECT_NEAR(joystick->GetAxis(index, 0), 32767.0f / 32768.0f, 1e-6f);
    SetX(0);
    EXPECT_EQ(joystick->GetAxis(index, 0), -1.0f);
}

TEST_F(JoystickTest, AnAxisCountsAsInputBeyondAFifth)
{
    struct Case {
        int x;
        bool input;
    };
    // A fifth of 32768 is 6553.6. 39321 is 6553 from the centre and does not count, 39322 is 6554
    // away and does; 26215 and 26214 are the same pair on the other side.
    for (const Case test : {Case{39321, false}, Case{39322, true}, Case{26215, false}, Case{26214, true}}) {
        screensaver.held = 0;
        SetX(test.x);
        EXPECT_EQ(screensaver.held > 0, test.input) << test.x;
    }
}

TEST_F(JoystickTest, DeviceButtonsAreFiveOnAndInputHidesTheCursor)
{
    auto cursor = std::make_shared<ozrel::CMouseCursor>();
    CLaterClock clock;
    cursor->SetClock(&clock);
    cursor->hideOnInput = true;
    joystick->SetMouseCursor(cursor);
    // Device buttons are reported five higher: 0 reads as 5 and 31 as 36. Numbers 1 and 2 belong
    // to the X axis.
    ASSERT_TRUE(platform::virtualjoystick::SetButton(device, 0, true));
    ASSERT_TRUE(platform::virtualjoystick::SetButton(device, 31, true));
    ASSERT_TRUE(joystick->Update());
    EXPECT_FALSE(joystick->GetButton(index, 0));
    EXPECT_TRUE(joystick->GetButton(index, 5));
    EXPECT_FALSE(joystick->GetButton(index, 6));
    EXPECT_TRUE(joystick->GetButton(index, 36));
    EXPECT_FALSE(joystick->GetButton(index, 37));
    // A button or joystick number out of range answers false instead of failing.
    EXPECT_FALSE(joystick->GetButton(index, -1));
    EXPECT_FALSE(joystick->GetButton(index + 1, 5));
    EXPECT_TRUE(cursor->hiddenForInput);
    // Two buttons are down, but one Update enables the screensaver block only once.
    EXPECT_EQ(screensaver.held, 1);
    // The cursor still points to the clock on this stack frame, and the joystick lives on until
    // TearDown, so it has to let the cursor go here.
    joystick->SetMouseCursor(nullptr);
}

TEST_F(JoystickTest, AxesZeroOneTwoAndFiveAreReadAndOthersAreZero)
{
    // The device's four axes appear as 0, 1, 2 and 5. Divided by 32768, 16384 gives 0.5 and -16384
    // gives -0.5. Numbers 3 and 4 read as zero even though the device has a fourth axis.
    const std::int16_t raw[4] = {-32768, 16384, -16384, 32767};
    for (int axis = 0; axis < 4; ++axis) {
        ASSERT_TRUE(platform::virtualjoystick::SetAxis(device, axis, raw[axis]));
    }
    ASSERT_TRUE(joystick->Update());
    EXPECT_EQ(joystick->GetAxis(index, 0), -1.0f);
    EXPECT_EQ(joystick->GetAxis(index, 1), 0.5f);
    EXPECT_EQ(joystick->GetAxis(index, 2), -0.5f);
    EXPECT_NEAR(joystick->GetAxis(index, 5), 1.0f, 1e-4f);
    for (int axis : {3, 4, 6, -1}) {
        EXPECT_EQ(joystick->GetAxis(index, axis), 0.0f) << axis;
    }
    EXPECT_EQ(joystick->GetAxis(index + 1, 0), 0.0f);
}

TEST(JoystickSwitchTest, WithUseJoypadOffNoDeviceIsSeen)
{
    const int device = platform::virtualjoystick::Attach(4, 32);
    ASSERT_GE(device, 0);
    common::CInterfacePtr<ozrel::CJoystick> joystick(new ozrel::CJoystick(nullptr));
    // Switched off before Init. Init and Update still report success, but no device is listed.
    joystick->SetEnabled(false);
    EXPECT_TRUE(joystick->Init());
    ASSERT_TRUE(platform::virtualjoystick::SetButton(device, 0, true));
    EXPECT_TRUE(joystick->Update());
    EXPECT_EQ(joystick->GetCount(), 0);
    EXPECT_FALSE(joystick->GetButton(0, 5));
    EXPECT_EQ(joystick->GetAxis(0, 0), 0.0f);
    platform::virtualjoystick::Detach(device);
}

TEST(JoystickSwitchTest, AGameControllerKeepsItsPadOrder)
{
    const int device = platform::virtualjoystick::AttachController();
    ASSERT_GE(device, 0);
    common::CInterfacePtr<ozrel::CJoystick> joystick(new ozrel::CJoystick(nullptr));
    ASSERT_TRUE(joystick->Init());
    const int index = joystick->GetCount() - 1;
    ASSERT_GE(index, 0);
    // Controller A and the left stick's X.
    ASSERT_TRUE(platform::virtualjoystick::SetButton(device, 0, true));
    ASSERT_TRUE(platform::virtualjoystick::SetAxis(device, 0, -32768));
    ASSERT_TRUE(joystick->Update());
    // Numbered like a plain joystick: device button 0 reads as 5, and the stick pushed fully left
    // also presses button 1.
    EXPECT_TRUE(joystick->GetButton(index, 5));
    EXPECT_TRUE(joystick->GetButton(index, 1));
    EXPECT_EQ(joystick->GetAxis(index, 0), -1.0f);
    joystick->Shutdown();
    platform::virtualjoystick::Detach(device);
}

// The window's input interfaces as the input engine asks for them.
class CFakeWindow : public IMainSystem,
                    public IInputDevice,
                    public IMouseCursorPos,
                    public IMouseWheel,
                    public IHideMouseCursorByGame,
                    public IWindowActiveState {
public:
    // The result is an untyped pointer, so each branch first converts to the interface asked for.
    // With several base classes the addresses differ, and returning plain this would give callers
    // the wrong one.
    void* GetInterface(const common::InterfaceId& id) override
    {
        if (id == IID_IInputDevice) {
            return static_cast<IInputDevice*>(this);
        }
        if (id == IID_IMouseCursorPos) {
            return static_cast<IMouseCursorPos*>(this);
        }
        if (id == IID_IMouseWheel) {
            return static_cast<IMouseWheel*>(this);
        }
        if (id == IID_IHideMouseCursorByGame) {
            return static_cast<IHideMouseCursorByGame*>(this);
        }
        if (id == IID_IWindowActiveState) {
            return static_cast<IWindowActiveState*>(this);
        }
        if (id == IID_IJoystick && joystick) {
            // The joystick is reference-counted, so the caller receives a reference of its own.
            // The window's other interfaces are handed out without one.
            joystick->AddRef();
            return static_cast<IJoystick*>(joystick.Get());
        }
        return nullptr;
    }
    const char* GetVersionString() override { return ""; }
    void ClearCallbacks() override {}
    void RequestRestart() override {}
    bool IsRestartRequested() override { return false; }
    void SetRestarted(bool) override {}
    bool IsRestarted() override { return false; }

    // Writes the position even when it answers false, so a test can tell a point off the picture
    // from no answer at all.
    bool GetCursorPos(int* x, int* y) override
    {
        *x = 12;
        *y = 34;
        return onPicture;
    }
    bool SetCursorPos(int x, int y) override
    {
        moves.push_back({x, y});
        return true;
    }
    void Clear() override { up = down = 0; }
    int GetUp() override { return up; }
    int GetDown() override { return down; }
    void Hide(bool hide) override { hidden = hide; }
    bool IsHidden() override { return hidden; }
    bool IsActive() override { return active; }

    bool onPicture = true;
    std::vector<std::pair<int, int>> moves;
    int up = 3;
    int down = 4;
    bool hidden = false;
    bool active = true;
    // Empty unless a test sets it; until then a request for the joystick interface gets null.
    common::CInterfacePtr<ozrel::CJoystick> joystick;
};

class InputEngineLibraryTest : public vmlibtest::LibraryTest {
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        mainsystem::SetInterfaceProvider(&window);
        ASSERT_TRUE(ozrel::CreateInputEngine());
    }
    void TearDown() override
    {
        ozrel::ReleaseInputEngine();
        // The provider points to a member of this fixture and must be cleared before the fixture
        // is destroyed.
        mainsystem::SetInterfaceProvider(nullptr);
        std::uint8_t clear[256] = {};
        // Releases every key, so that one test's keyboard state does not reach the next.
        platform::SetKeyboardState(clear);
        LibraryTest::TearDown();
    }
    // Calls a library function by number. As used here: 0 reads the cursor position, 1 moves the
    // cursor, 2 hides it and 3 tells whether it is hidden; 4 notifies the cursor, 5 clears the
    // wheel and 6 reads it; 7 tests a key; 8 begins a new joystick frame, 9 counts joysticks, 10
    // reads a button and 11 an axis.
    template <class... A>
    ryn3vm::ScriptValue Run(int function, A&&... arguments)
    {
        return Call(&ozrel::OzrelInputEngineDispatch, function, std::forward<A>(arguments)...);
    }

    CFakeWindow window;
};

TEST_F(InputEngineLibraryTest, CursorWheelAndHidingReachTheWindow)
{
    // The value -1 is one the window does not return, so a slot that was not written stands out.
    Slot(0) = -1;
    Slot(1) = -1;
    EXPECT_TRUE(BoolOf(Run(0, RefSlot(typecode::kRefInt, 0), RefSlot(typecode::kRefInt, 1))));
    EXPECT_EQ(Slot(0), 12);
    EXPECT_EQ(Slot(1), 34);
    window.onPicture = false;
    Slot(0) = -1;
    EXPECT_FALSE(BoolOf(Run(0, RefSlot(typecode::kRefInt, 0), RefSlot(typecode::kRefInt, 1))));
    EXPECT_EQ(Slot(0), 12) << "a point off the picture is still written";

    EXPECT_TRUE(BoolOf(Run(1, Int(5), Int(6))));
    EXPECT_EQ(window.moves, (std::vector<std::pair<int, int>>{{5, 6}}));
    EXPECT_TRUE(BoolOf(Run(2, Bool(true))));
    EXPECT_TRUE(window.hidden);
    EXPECT_TRUE(BoolOf(Run(3)));

    EXPECT_EQ(Run(6, RefSlot(typecode::kRefInt, 0), RefSlot(typecode::kRefInt, 1)).type, typecode::kVoid);
    EXPECT_EQ(Slot(0), 3);
    EXPECT_EQ(Slot(1), 4);
    // Clearing sets both wheel counts to zero, so the next read no longer gives 3 and 4.
    Run(5);
    Run(6, RefSlot(typecode::kRefInt, 0), RefSlot(typecode::kRefInt, 1));
    EXPECT_EQ(Slot(0), 0);
    EXPECT_EQ(Slot(1), 0);
}

TEST_F(InputEngineLibraryTest, NotifyHidesThroughTheSharedCursor)
{
    const auto cursor = ozrel::GetMouseCursor();
    ASSERT_TRUE(cursor);
    CLaterClock clock;
    cursor->SetClock(&clock);
    cursor->hideOnNotify = true;
    EXPECT_EQ(Run(4).type, typecode::kVoid);
    EXPECT_TRUE(cursor->hiddenForNotify);
    EXPECT_EQ(ozrel::GetMouseCursor(), cursor) << "one cursor object for the window and the program";
    cursor->Show();
    // The cursor is shared and the clock is local, so the link is cut before the clock goes out of
    // scope.
    cursor->SetClock(nullptr);
}

TEST_F(InputEngineLibraryTest, KeysAreDownOnlyWhileTheWindowIsActiveAndNeverF10ToF24)
{
    std::uint8_t state[256] = {};
    // The high bit of a key's byte marks it as down.
    state['A'] = 0x80;
    state[121] = 0x80;
    state[123] = 0x80;
    state[135] = 0x80;
    state[120] = 0x80;
    platform::SetKeyboardState(state);
    struct Case {
        int key;
        bool down;
    };
    // By Windows key codes 120 is F9, 121 is F10, 123 is F12 and 135 is F24. All four are held
    // down, but only F9 is reported. Codes outside the 256-entry table answer false.
    for (const Case test : {Case{'A', true}, Case{'B', false}, Case{120, true}, Case{121, false},
                            Case{123, false}, Case{135, false}, Case{-1, false}, Case{256, false}}) {
        EXPECT_EQ(BoolOf(Run(7, Int(test.key))), test.down) << test.key;
    }
    window.active = false;
    EXPECT_FALSE(BoolOf(Run(7, Int('A'))));
}

TEST_F(InputEngineLibraryTest, JoysticksArePolledOncePerFrame)
{
    const int device = platform::virtualjoystick::Attach(4, 32);
    ASSERT_GE(device, 0);
    window.joystick = common::CInterfacePtr<ozrel::CJoystick>(new ozrel::CJoystick(nullptr));
    ASSERT_TRUE(window.joystick->Init());
    const int count = window.joystick->GetCount();
    ASSERT_GE(count, 1);
    EXPECT_EQ(IntOf(Run(9)), count);
    const int index = count - 1;

    ASSERT_TRUE(platform::virtualjoystick::SetButton(device, 2, true));
    // The first read of the frame polls the devices. Device button 2 is number 7 because of the
    // offset of five.
    EXPECT_TRUE(BoolOf(Run(10, Int(index), Int(7))));
    // Later in the same frame the devices are not read again.
    ASSERT_TRUE(platform::virtualjoystick::SetButton(device, 2, false));
    ASSERT_TRUE(platform::virtualjoystick::SetAxis(device, 1, -32768));
    EXPECT_TRUE(BoolOf(Run(10, Int(index), Int(7))));
    // The axis has already moved, but the value from the first poll is still given.
    EXPECT_EQ(FloatOf(Run(11, Int(index), Int(1))), 0.0f);
    // Starts a new frame, so the next read polls again and sees both the released button and the
    // moved axis.
    EXPECT_EQ(Run(8).type, typecode::kVoid);
    EXPECT_FALSE(BoolOf(Run(10, Int(index), Int(7))));
    EXPECT_EQ(FloatOf(Run(11, Int(index), Int(1))), -1.0f);

    // The engine is released first, as it may hold a reference to the joystick. Only then is the
    // joystick shut down and the device detached. TearDown releases the engine a second time.
    ozrel::ReleaseInputEngine();
    window.joystick->Shutdown();
    window.joystick.Reset();
    platform::virtualjoystick::Detach(device);
}

TEST_F(InputEngineLibraryTest, WithoutTheWindowEveryFunctionAnswersItsEmptyResult)
{
    // Taken away after the engine was created: the functions look for the window when they are
    // called, not just at creation.
    mainsystem::SetInterfaceProvider(nullptr);
    Slot(0) = -1;
    Slot(1) = -1;
    EXPECT_FALSE(BoolOf(Run(0, RefSlot(typecode::kRefInt, 0), RefSlot(typecode::kRefInt, 1))));
    // Without a window the cursor read leaves its slots alone, whereas the wheel read further down
    // writes zeros.
    EXPECT_EQ(Slot(0), -1);
    EXPECT_FALSE(BoolOf(Run(1, Int(1), Int(2))));
    EXPECT_FALSE(BoolOf(Run(2, Bool(true))));
    EXPECT_FALSE(BoolOf(Run(3)));
    Run(6, RefSlot(typecode::kRefInt, 0), RefSlot(typecode::kRefInt, 1));
    EXPECT_EQ(Slot(0), 0);
    EXPECT_EQ(Slot(1), 0);
    EXPECT_FALSE(BoolOf(Run(7, Int('A'))));
    EXPECT_EQ(IntOf(Run(9)), 0);
    EXPECT_FALSE(BoolOf(Run(10, Int(0), Int(5))));
    EXPECT_EQ(FloatOf(Run(11, Int(0), Int(0))), 0.0f);
    // A number past the last function gives the type -1, which differs from the void type of a
    // function without a result.
    EXPECT_EQ(Run(12).type, -1);
    // With the window but without a joystick.
    mainsystem::SetInterfaceProvider(&window);
    EXPECT_EQ(IntOf(Run(9)), 0);
    EXPECT_FALSE(BoolOf(Run(10, Int(0), Int(5))));
    ozrel::ReleaseInputEngine();
    EXPECT_FALSE(BoolOf(Run(3)));
    EXPECT_EQ(ozrel::GetMouseCursor(), nullptr);
}

}  // namespace
