// Functions 135-216: the camera, shadow, render, viewport, projection and
// keyed settings of one plug-in's scene.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine3d/core/camera.h"
#include "lumboengine_fixture.h"

namespace lumbolibtest {
namespace {

// The tests below name plug-in 0, made here, in their calls. Number 1 does not exist and serves as
// the invalid plug-in.
class LumboEngineLibraryScene : public LumboEngineLibraryTest {
protected:
    void SetUp() override
    {
        LumboEngineLibraryTest::SetUp();
        // The number is checked because the tests write 0 into their arguments as a constant.
        ASSERT_EQ(app_->CreatePlugin(), 0);
    }

    // Sets the yaw with function 136 and returns what 139 writes into float slot 0. The checks are
    // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns a
    // value.
    float Yaw(float angle)
    {
        EXPECT_TRUE(RunBool(136, Int(0), Float(angle)));
        EXPECT_TRUE(RunBool(139, Int(0), RefF(0)));
        return SlotFloat(0);
    }
};

// Wrapped into [0, 360) by one fmod: huge angles and infinities end at once.
TEST_F(LumboEngineLibraryScene, CameraAnglesAreWrapped)
{
    // A negative angle comes back from the top, -30 + 360 = 330, and 725 loses two full turns, 725
    // - 720 = 5. A full turn gives 0 and not 360. Infinities and NaN have no usable remainder and
    // are stored as 0.
    const struct {
        float given;
        float stored;
    } cases[] = {{-30.0f, 330.0f},
                 {725.0f, 5.0f},
                 {360.0f, 0.0f},
                 {720.0f, 0.0f},
                 {std::numeric_limits<float>::infinity(), 0.0f},
                 {-std::numeric_limits<float>::infinity(), 0.0f},
                 {std::numeric_limits<float>::quiet_NaN(), 0.0f}};
    for (const auto& c : cases) {
        EXPECT_EQ(Yaw(c.given), c.stored) << c.given;
    }
    // For a huge angle the test asks just for the range, with 360 itself excluded.
    const float huge = Yaw(1e10f);
    EXPECT_GE(huge, 0.0f);
    EXPECT_LT(huge, 360.0f);
    // The angle set by 137 and read by 140 is wrapped in the same way as the yaw.
    EXPECT_TRUE(RunBool(137, Int(0), Float(720.0f)));
    EXPECT_TRUE(RunBool(140, Int(0), RefF(1)));
    EXPECT_EQ(SlotFloat(1), 0.0f);
}

TEST_F(LumboEngineLibraryScene, CameraAxesAreTheRowsOfItsRotation)
{
    // Before any turn, 143 gives (0, 0, 1), the third row of a matrix without rotation.
    EXPECT_TRUE(RunBool(143, Int(0), RefF(0), RefF(1), RefF(2)));
    EXPECT_EQ(SlotFloat(0), 0.0f);
    EXPECT_EQ(SlotFloat(1), 0.0f);
    EXPECT_EQ(SlotFloat(2), 1.0f);
    ASSERT_TRUE(RunBool(136, Int(0), Float(90.0f)));
    const math3d::SMatrix44 rotation = Scene().camera.GetRotationMatrix();
    // Functions 141, 142 and 143 belong to rows 0, 1 and 2. After a turn of 90 degrees they are
    // compared with the camera's own matrix, so a swap of rows and columns would show.
    for (int row = 0; row < 3; ++row) {
        EXPECT_TRUE(RunBool(141 + row, Int(0), RefF(0), RefF(1), RefF(2)));
        EXPECT_EQ(SlotFloat(0), rotation(row, 0)) << row;
        EXPECT_EQ(SlotFloat(1), rotation(row, 1)) << row;
        EXPECT_EQ(SlotFloat(2), rotation(row, 2)) << row;
    }
    // The position is independent of the turn: what 135 sets, 138 gives back.
    EXPECT_TRUE(RunBool(135, Int(0), Float(1.0f), Float(2.0f), Float(3.0f)));
    EXPECT_TRUE(RunBool(138, Int(0), RefF(0), RefF(1), RefF(2)));
    EXPECT_EQ(SlotFloat(2), 3.0f);
}

TEST_F(LumboEngineLibraryScene, ShadowSettings)
{
    EXPECT_TRUE(RunBool(160, Int(0), Float(1.0f), Float(0.0f), Float(0.0f)));
    EXPECT_TRUE(RunBool(153, Int(0), RefF(0), RefF(1), RefF(2)));
    EXPECT_EQ(SlotFloat(0), 1.0f);
    EXPECT_EQ(SlotFloat(1), 0.0f);
    // Entry 4 is the first one past the end. The setter refuses it, and the getter below answers
    // 0.0 for the same number.
    EXPECT_FALSE(RunBool(164, Int(0), Int(4), Float(0.5f))) << "the split list has four entries";
    EXPECT_TRUE(RunBool(164, Int(0), Int(3), Float(0.5f)));
    EXPECT_EQ(RunFloat(158, Int(0), Int(3)), 0.5f);
    EXPECT_EQ(RunFloat(158, Int(0), Int(4)), 0.0f);
    // Entry 1 still has its default, so the write to entry 3 touched no neighbour.
    EXPECT_EQ(RunFloat(158, Int(0), Int(1)), 0.965f);
    for (int level : {-1, 40}) {
        EXPECT_TRUE(RunBool(163, Int(0), Int(level)));
        EXPECT_EQ(RunInt(157, Int(0)), level) << "stored as given";
    }
    EXPECT_EQ(RunInt(197, Int(0)), 0);
    EXPECT_TRUE(RunBool(189, Int(0), Int(2)));
    EXPECT_EQ(RunInt(197, Int(0)), 2);
    // These two read defaults, as nothing in this test sets them.
    EXPECT_EQ(RunFloat(155, Int(0)), 0.5f);
    EXPECT_EQ(RunFloat(166, Int(0)), 0.1f);
}

TEST_F(LumboEngineLibraryScene, KeyedSettingsKeepToTheirThreeKeys)
{
    // The keys are 0 to 2. Reading key 3 gives 0, the same as the default of key 2, so the size is
    // checked too: a refused write must not lengthen the list.
    EXPECT_FALSE(RunBool(187, Int(0), Int(3), Int(5)));
    EXPECT_EQ(Scene().settings.keyed.size(), 3u);
    EXPECT_EQ(RunInt(188, Int(0), Int(2)), 0);
    EXPECT_EQ(RunInt(188, Int(0), Int(1)), 1);
    EXPECT_EQ(RunInt(188, Int(0), Int(3)), 0);
    EXPECT_TRUE(RunBool(187, Int(0), Int(2), Int(5)));
    EXPECT_EQ(RunInt(188, Int(0), Int(2)), 5);
    // 190, 212, 214, 191-195 set the eight ints in order; 198, 211, 213, 199-203 read them.
    const int setters[] = {190, 212, 214, 191, 192, 193, 194, 195};
    const int getters[] = {198, 211, 213, 199, 200, 201, 202, 203};
    // All eight are written before the first is read back, each with its own value from 10 to 17,
    // so two setters sharing one entry would be noticed. For k = 1, setter 212 puts 11 into entry
    // 1 and getter 211 returns it.
    for (int k = 0; k < 8; ++k) {
        EXPECT_TRUE(RunBool(setters[k], Int(0), Int(10 + k)));
    }
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(Scene().settings.keyedInts[static_cast<size_t>(k)], 10 + k) << k;
        EXPECT_EQ(RunInt(getters[k], Int(0)), 10 + k) << k;
    }
    // This list takes numbers 0 to 6 and answers false beyond them, unlike function 216 below,
    // which answers true and leaves its nine floats alone.
    EXPECT_FALSE(RunBool(205, Int(0), Int(7), Int(1)));
    EXPECT_TRUE(RunBool(205, Int(0), Int(6), Int(1)));
    EXPECT_EQ(RunInt(206, Int(0), Int(6)), 1);
    EXPECT_TRUE(RunBool(216, Int(0), Int(9), Float(1.0f))) << "outside the list: true, nothing changes";
    EXPECT_EQ(Scene().settings.floats.size(), 9u);
    EXPECT_TRUE(RunBool(216, Int(0), Int(8), Float(1.5f)));
    EXPECT_EQ(RunFloat(215, Int(0), Int(8)), 1.5f);
}

TEST_F(LumboEngineLibraryScene, InvalidPluginGivesMinusOneForFourGettersAndZeroForTheOthers)
{
    // Plug-in 1 was not created. A caller can tell the -1 of these four from a setting of 0, which
    // the 0 of the next group does not allow.
    for (int number : {186, 197, 198, 208}) {
        EXPECT_EQ(RunInt(number, Int(1)), -1) << number;
    }
    for (int number : {157, 171, 199, 204, 207, 211, 213}) {
        EXPECT_EQ(RunInt(number, Int(1)), 0) << number;
    }
    // With a valid plug-in, 208 answers 1, so the -1 above comes from the plug-in number.
    EXPECT_EQ(RunInt(208, Int(0)), 1);
}

TEST_F(LumboEngineLibraryScene, ProjectionTruncatesItsSidesAndLeavesTheViewport)
{
    // Taken as a copy, so that the comparison below is with the rectangle as it was before the
    // projection was set.
    const common::CRect viewport = Scene().viewport;
    EXPECT_TRUE(
        RunBool(184, Int(0), Float(1280.9f), Float(720.9f), Float(10.0f), Float(70.0f), Float(45.0f)));
    // The fraction is cut off and not rounded: 1280.9 becomes 1280 and 720.9 becomes 720.
    EXPECT_EQ(Scene().projection.width, 1280);
    EXPECT_EQ(Scene().projection.height, 720);
    EXPECT_EQ(Scene().projection.fov, 45.0f);
    EXPECT_EQ(Scene().viewport, viewport);
    // Neither value fits an int, and a plain cast of them would be undefined in C++. The width has
    // to stay positive, and NaN becomes 0.
    EXPECT_TRUE(RunBool(184, Int(0), Float(1e30f), Float(std::numeric_limits<float>::quiet_NaN()),
                        Float(10.0f), Float(70.0f), Float(45.0f)));
    EXPECT_GT(Scene().projection.width, 0);
    EXPECT_EQ(Scene().projection.height, 0);
    EXPECT_TRUE(RunBool(183, Int(0), Int(1), Int(2), Int(300), Int(200)));
    EXPECT_EQ(Scene().viewport, common::CRect(1, 2, 300, 200));
}

TEST_F(LumboEngineLibraryScene, NumberedSettingsAndTheColour)
{
    EXPECT_TRUE(RunBool(170, Int(0), Float(0.5f), Float(0.25f), Float(0.125f)));
    // Function 174 answers through its three references and its result has type 0, so it goes
    // through Run and not RunBool.
    EXPECT_EQ(Run(174, Int(0), RefF(0), RefF(1), RefF(2)).type, 0);
    EXPECT_EQ(SlotFloat(0), 0.5f);
    EXPECT_EQ(SlotFloat(2), 0.125f);
    EXPECT_TRUE(RunBool(168, Int(0), Float(2.5f)));
    EXPECT_EQ(RunFloat(172, Int(0)), 2.5f);
    EXPECT_TRUE(RunBool(181, Int(0), Float(1.0f), Float(2.0f), Float(3.0f)));
    // The call sets three components; the fourth stays 0.
    EXPECT_EQ(Scene().settings.drawParams.vector.w, 0.0f);
    EXPECT_TRUE(RunBool(144, Int(0), Bool(true)));
    // The slot starts at a value that is neither 0 nor 1, so the 1 read afterwards must have been
    // written through the bool reference.
    Slot(3) = -7;
    EXPECT_TRUE(RunBool(148, Int(0), RefSlot(typecode::kRefBool, 3)));
    EXPECT_EQ(Slot(3), 1);
}

TEST_F(LumboEngineLibraryScene, DrawModeZeroTakesTheRendererAway)
{
    // Mode 1 is set first so that there is a renderer for mode 0 to take away.
    EXPECT_TRUE(RunBool(185, Int(0), Int(1)));
    EXPECT_EQ(RunInt(186, Int(0)), 1);
    EXPECT_TRUE(Scene().HasRenderer());
    EXPECT_TRUE(RunBool(185, Int(0), Int(0)));
    EXPECT_FALSE(Scene().HasRenderer());
    EXPECT_EQ(RunInt(186, Int(0)), 0);
}

}  // namespace
}  // namespace lumbolibtest
