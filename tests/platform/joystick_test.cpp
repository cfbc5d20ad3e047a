#include "platform/joystick.h"

#include <gtest/gtest.h>

namespace {

using namespace platform;

// A virtual controller: its axes and buttons are numbered in the host's
// controller order (left X, left Y, right X, right Y, left trigger, right
// trigger; A, B, X, Y, Back, Guide, Start, left stick, right stick, left
// shoulder, right shoulder, pad up, down, left, right, ...).
class ControllerTest : public testing::Test {
protected:
    void SetUp() override
    {
        device = virtualjoystick::AttachController();
        ASSERT_GE(device, 0);
        ASSERT_TRUE(devices.Open());
        index = devices.Count() - 1;
        ASSERT_GE(index, 0);
    }
    void TearDown() override
    {
        devices.Close();
        virtualjoystick::Detach(device);
    }
    JoystickState Read()
    {
        devices.Update();
        JoystickState state;
        EXPECT_TRUE(devices.Read(index, state));
        return state;
    }

    JoystickDevices devices;
    int device = -1;
    int index = -1;
};

TEST_F(ControllerTest, ButtonsComeInPadOrder)
{
    struct Case {
        int hostButton;
        int engineButton;
    };
    for (const Case test :
         {Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{3, 3}, Case{9, 4}, Case{10, 5}, Case{4, 6}, Case{6, 7},
          Case{7, 8}, Case{8, 9}, Case{5, 10}, Case{11, 13}, Case{14, 16}}) {
        ASSERT_TRUE(virtualjoystick::SetButton(device, test.hostButton, true));
        EXPECT_EQ(Read().buttons, 1u << test.engineButton) << test.hostButton;
        ASSERT_TRUE(virtualjoystick::SetButton(device, test.hostButton, false));
    }
    EXPECT_EQ(Read().buttons, 0u);
}

TEST_F(ControllerTest, SticksAreShiftedAndTriggersPressPastHalfWay)
{
    const std::int16_t raw[4] = {-32768, -1, 0, 32767};
    for (int axis = 0; axis < 4; ++axis) {
        ASSERT_TRUE(virtualjoystick::SetAxis(device, axis, raw[axis]));
    }
    // The host spreads a trigger's raw -32768..32767 over 0..32767: raw 0 is
    // a hair short of half way, raw 1 just past it.
    ASSERT_TRUE(virtualjoystick::SetAxis(device, 4, 0));
    ASSERT_TRUE(virtualjoystick::SetAxis(device, 5, 1));
    const JoystickState state = Read();
    EXPECT_EQ(state.axes[0], 0);
    EXPECT_EQ(state.axes[1], 32767);
    EXPECT_EQ(state.axes[2], 32768);
    EXPECT_EQ(state.axes[3], 65535);
    EXPECT_EQ(state.buttons, 1u << 12) << "only the right trigger is past half way";
}

TEST_F(ControllerTest, ADeviceOutsideTheListReadsAtRest)
{
    JoystickState state;
    state.buttons = 7;
    EXPECT_FALSE(devices.Read(devices.Count(), state));
    EXPECT_EQ(state.buttons, 0u);
    EXPECT_EQ(state.axes[0], 32768);
    EXPECT_FALSE(devices.Read(-1, state));
    devices.Close();
    EXPECT_EQ(devices.Count(), 0);
}

}  // namespace
