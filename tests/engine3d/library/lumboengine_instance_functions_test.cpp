// Functions 13-79: one instance's placement, appearance, flags and motions.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "lumboengine_fixture.h"

namespace lumbolibtest {
namespace {

// Gives each test plug-in 0 with one new instance, number 0. Tests call the numbered functions and
// then look at the instance's fields through instance_, which catches values stored in the wrong
// place that a getter alone might hide. The pointer is borrowed from the engine and must not be
// used after TearDown.
class LumboEngineLibraryInstance : public LumboEngineLibraryTest {
protected:
    void SetUp() override
    {
        LumboEngineLibraryTest::SetUp();
        MakePlugin();
        // Function 7 gives out the smallest free number, so the first instance is 0, the number
        // the tests below pass.
        ASSERT_EQ(RunInt(7, Int(0)), 0);
        instance_ = Instance(0);
        ASSERT_NE(instance_, nullptr);
    }

    lumboengine::CInstance* instance_ = nullptr;
};

TEST_F(LumboEngineLibraryInstance, MissingInstanceDefaults)
{
    // Instance 4 was never made. The scale getters then answer 1, which changes nothing when
    // multiplied in, and the target getter 73 answers -1, the same as for a target that was never
    // set.
    EXPECT_EQ(RunFloat(25, Int(0), Int(4)), 1.0f);
    EXPECT_EQ(RunFloat(27, Int(0), Int(4)), 1.0f);
    EXPECT_EQ(RunFloat(74, Int(0), Int(4)), 0.0f);
    EXPECT_EQ(RunInt(51, Int(0), Int(4)), 0);
    EXPECT_EQ(RunInt(73, Int(0), Int(4), Int(0)), -1);
    EXPECT_FALSE(RunBool(44, Int(0), Int(4)));
}

TEST_F(LumboEngineLibraryInstance, PositionAndScaleRoundTrip)
{
    EXPECT_TRUE(RunBool(17, Int(0), Int(0), Float(1.5f), Float(-2.0f), Float(3.0f)));
    EXPECT_TRUE(RunBool(18, Int(0), Int(0), RefF(0), RefF(1), RefF(2)));
    EXPECT_EQ(SlotFloat(0), 1.5f);
    EXPECT_EQ(SlotFloat(1), -2.0f);
    EXPECT_EQ(SlotFloat(2), 3.0f);
    const struct {
        int set;
        int get;
    } scales[] = {{28, 25}, {29, 26}, {30, 27}};
    // The values run 2, 3, 4, a different one for each axis, so a getter that reads another axis
    // cannot match by chance.
    float value = 2.0f;
    for (const auto& pair : scales) {
        EXPECT_TRUE(RunBool(pair.set, Int(0), Int(0), Float(value)));
        EXPECT_EQ(RunFloat(pair.get, Int(0), Int(0)), value) << pair.get;
        value += 1.0f;
    }
}

// An equal angle leaves the rotation as it is; a NaN is never equal.
TEST_F(LumboEngineLibraryInstance, AnAngleRebuildsTheRotationOnlyWhenItChanges)
{
    ASSERT_TRUE(RunBool(20, Int(0), Int(0), Float(90.0f)));
    const math3d::SMatrix44 built = instance_->rotationMatrix;
    EXPECT_NE(built, math3d::SMatrix44::Identity());
    // Overwrites the matrix behind the function's back while the stored angle stays 90. The
    // identity now serves as a marker: it survives the next call only if nothing is rebuilt.
    instance_->rotationMatrix = math3d::SMatrix44::Identity();
    EXPECT_TRUE(RunBool(20, Int(0), Int(0), Float(90.0f)));
    EXPECT_EQ(instance_->rotationMatrix, math3d::SMatrix44::Identity()) << "equal value: not rebuilt";
    // NaN differs from the stored 90, so it is accepted and stored, as the next line checks.
    EXPECT_TRUE(RunBool(20, Int(0), Int(0), Float(std::numeric_limits<float>::quiet_NaN())));
    EXPECT_TRUE(std::isnan(instance_->rotation[1]));
    // The stored NaN compares unequal to 90, so this call rebuilds the matrix. That the same value
    // can be set again after a NaN keeps one bad angle from sticking.
    EXPECT_TRUE(RunBool(20, Int(0), Int(0), Float(90.0f)));
    EXPECT_EQ(instance_->rotationMatrix, built);
    EXPECT_TRUE(RunBool(23, Int(0), Int(0), RefF(0)));
    EXPECT_EQ(SlotFloat(0), 90.0f);
}

TEST_F(LumboEngineLibraryInstance, ColoursAlphaAndFlags)
{
    EXPECT_TRUE(RunBool(35, Int(0), Int(0), Float(1.0f), Float(0.5f), Float(0.0f)));
    EXPECT_TRUE(RunBool(36, Int(0), Int(0), RefF(0), RefF(1), RefF(2)));
    EXPECT_EQ(SlotFloat(0), 1.0f);
    EXPECT_EQ(SlotFloat(1), 0.5f);
    EXPECT_EQ(SlotFloat(2), 0.0f);
    // The functions take three components and the fourth is filled in: 0 for the added colour and
    // 1 for the multiplied one, each the value that changes nothing in its operation.
    EXPECT_EQ(instance_->addColour.w, 0.0f);
    EXPECT_TRUE(RunBool(33, Int(0), Int(0), Float(0.25f), Float(0.5f), Float(0.75f)));
    EXPECT_EQ(instance_->multiplyColour.w, 1.0f);
    EXPECT_TRUE(RunBool(34, Int(0), Int(0), RefF(0), RefF(1), RefF(2)));
    EXPECT_EQ(SlotFloat(2), 0.75f);

    EXPECT_TRUE(RunBool(37, Int(0), Int(0), Float(0.3f)));
    EXPECT_TRUE(RunBool(38, Int(0), Int(0), RefF(3)));
    EXPECT_EQ(SlotFloat(3), 0.3f);
    EXPECT_TRUE(RunBool(41, Int(0), Int(0), Bool(false)));
    EXPECT_FALSE(RunBool(44, Int(0), Int(0)));
    EXPECT_TRUE(RunBool(42, Int(0), Int(0), Bool(true)));
    EXPECT_TRUE(RunBool(45, Int(0), Int(0)));
    EXPECT_TRUE(RunBool(75, Int(0), Int(0), Float(60.0f)));
    EXPECT_EQ(RunFloat(74, Int(0), Int(0)), 60.0f);
}

TEST_F(LumboEngineLibraryInstance, ListsRefuseIndexesOutsideThem)
{
    // The list behind function 31 takes indexes 0 to 3, so 4 and -1 are the nearest ones outside
    // it. Function 32 refuses 4 as well, while the list of 47 and 48 has three entries and stops
    // at 2.
    EXPECT_TRUE(RunBool(31, Int(0), Int(0), Int(3), Float(1.0f), Float(2.0f), Float(3.0f)));
    EXPECT_FALSE(RunBool(31, Int(0), Int(0), Int(4), Float(1.0f), Float(2.0f), Float(3.0f)));
    EXPECT_FALSE(RunBool(31, Int(0), Int(0), Int(-1), Float(1.0f), Float(2.0f), Float(3.0f)));
    EXPECT_TRUE(RunBool(32, Int(0), Int(0), Int(0), Float(0.5f), Float(0.5f)));
    EXPECT_FALSE(RunBool(32, Int(0), Int(0), Int(4), Float(0.5f), Float(0.5f)));
    EXPECT_TRUE(RunBool(47, Int(0), Int(0), Int(2), Int(9)));
    EXPECT_FALSE(RunBool(47, Int(0), Int(0), Int(3), Int(9)));
    EXPECT_TRUE(RunBool(48, Int(0), Int(0), Int(2), RefI(0)));
    EXPECT_EQ(Slot(0), 9);
    EXPECT_FALSE(RunBool(48, Int(0), Int(0), Int(3), RefI(1)));
    // The refused read leaves the -7 that RefI put there, so a caller's variable keeps its old
    // value.
    EXPECT_EQ(Slot(1), -7);
    // A target outside the sixteen is still true and changes nothing.
    EXPECT_TRUE(RunBool(72, Int(0), Int(0), Int(16), Int(4)));
    // Sixteen entries, all still -1: the write to index 16 neither grew the list nor landed in
    // another entry.
    EXPECT_EQ(instance_->targets, std::vector<int32_t>(16, -1));
    EXPECT_TRUE(RunBool(72, Int(0), Int(0), Int(15), Int(4)));
    EXPECT_EQ(RunInt(73, Int(0), Int(0), Int(15)), 4);
    // An index outside the list answers -1, which the caller cannot tell from a target that was
    // never set.
    EXPECT_EQ(RunInt(73, Int(0), Int(0), Int(16)), -1);
}

TEST_F(LumboEngineLibraryInstance, AnotherKindReleasesTheModelAndShowsTheInstance)
{
    EXPECT_TRUE(RunBool(16, Int(0), Int(0), Int(1)));
    // The model has to be in place when the load call returns, as its pointer is taken right
    // after.
    Scene().SetThreadedLoading(false);
    ASSERT_TRUE(RunBool(10, Int(0), Int(0), String("chara\\girl")));
    const auto* model = instance_->GetPolyData().Get();
    ASSERT_NE(model, nullptr);
    // Hides the instance first, so that the show flag reveals whether a later change of kind
    // really ran.
    ASSERT_TRUE(RunBool(41, Int(0), Int(0), Bool(false)));
    // Setting the kind it already has is a no-op: the model stays and the instance remains hidden.
    // Only the change to 3 further down releases the model and turns the flag back on.
    EXPECT_TRUE(RunBool(16, Int(0), Int(0), Int(1)));
    EXPECT_EQ(instance_->GetPolyData().Get(), model) << "the same kind keeps the model";
    EXPECT_FALSE(instance_->show);
    EXPECT_TRUE(RunBool(16, Int(0), Int(0), Int(3)));
    EXPECT_EQ(instance_->GetPolyData().Get(), nullptr);
    EXPECT_TRUE(instance_->show);
    EXPECT_EQ(instance_->kind, 3u);
}

TEST_F(LumboEngineLibraryInstance, PlayStatesAndThePendingModeWhileTheEffectLoads)
{
    EXPECT_TRUE(RunBool(55, Int(0), Int(0), Float(2.0f), Float(40.0f)));
    EXPECT_TRUE(RunBool(56, Int(0), Int(0), Float(5.0f), Float(30.0f)));
    EXPECT_TRUE(RunBool(54, Int(0), Int(0), Float(7.0f)));
    EXPECT_TRUE(RunBool(53, Int(0), Int(0), Int(2)));
    // The fields are the mode from 53, the frame from 54, then the two ranges from 55 and 56. The
    // four calls ran in another order than the fields, and none of them may disturb what the
    // others stored.
    const lumboengine::SMotionPlayState expected{2, 7.0f, 2.0f, 40.0f, 5.0f, 30.0f};
    EXPECT_EQ(instance_->motionState, expected);
    EXPECT_EQ(RunInt(51, Int(0), Int(0)), 2);
    EXPECT_EQ(RunFloat(52, Int(0), Int(0)), 7.0f);
    EXPECT_TRUE(RunBool(60, Int(0), Int(0), Float(1.0f), Float(9.0f)));
    EXPECT_TRUE(RunBool(58, Int(0), Int(0), Int(1)));
    // Functions 58 and 60 write to the next state, which is kept apart from the current one that
    // 53 to 56 fill.
    EXPECT_EQ(instance_->nextMotionState.mode, 1u);
    EXPECT_EQ(instance_->nextMotionState.end, 9.0f);
    EXPECT_TRUE(RunBool(62, Int(0), Int(0), Float(0.5f)));
    EXPECT_TRUE(RunBool(63, Int(0), Int(0), Bool(true)));
    EXPECT_TRUE(RunBool(64, Int(0), Int(0)));
    // Checked after 63 and 64 as well, so neither of them may alter the weight that 62 set.
    EXPECT_EQ(instance_->blendWeight, 0.5f);
}

TEST_F(LumboEngineLibraryInstance, MakeFromPointsCountsTheXArrayAndFillsMissingElements)
{
    // The x array has six values while y and z have three. The length of x decides the number of
    // points, so the shorter arrays are filled up and do not make the call fail.
    EXPECT_TRUE(RunBool(13, Int(0), Int(0), FloatArray({0, 1, 2, 3, 4, 5}), FloatArray({1, 1, 1}),
                        FloatArray({2, 2, 2}), IntArray({255, 0, 0, 1, 2, 3}), IntArray({0, 255, 0, 1, 2, 3}),
                        IntArray({0, 0, 255, 1, 2, 3}), Bool(false)));
    EXPECT_NE(instance_->GetPolyData().Get(), nullptr);
    // Instance 3 does not exist, so the call fails whatever the arrays hold.
    EXPECT_FALSE(RunBool(13, Int(0), Int(3), FloatArray({0, 1, 2}), FloatArray({}), FloatArray({}),
                         IntArray({}), IntArray({}), IntArray({}), Bool(false)));
}

TEST_F(LumboEngineLibraryInstance, ReservedFunctionsAnswerTheirFixedValues)
{
    // Plug-in 0 and instance 0 both exist, so these answers are not the defaults for a missing
    // instance.
    EXPECT_EQ(RunFloat(69, Int(0), Int(0), Int(1), Int(2)), 0.0f);
    EXPECT_FALSE(RunBool(70, Int(0), Int(0), Int(1), Int(2), Float(3.0f)));
    EXPECT_FALSE(RunBool(71, Int(0), Int(0)));
}

TEST_F(LumboEngineLibraryInstance, NameAndModelReadOuts)
{
    const int page = NewString("before");
    EXPECT_TRUE(RunBool(15, Int(0), Int(0), RefString(page)));
    // Nothing has been loaded, so the name is empty. The call still succeeds and replaces the text
    // that was there.
    EXPECT_EQ(TextOfPage(page), "");
    EXPECT_EQ(RunInt(67, Int(0), Int(0)), 0);
    EXPECT_EQ(RunInt(76, Int(0), Int(0)), 0);
    const int name = NewString("kept");
    // Without a model, index 0 is already outside the list. The call fails and the caller's string
    // keeps its text, unlike the successful read of an empty name above.
    EXPECT_FALSE(RunBool(68, Int(0), Int(0), Int(0), RefString(name)));
    EXPECT_EQ(TextOfPage(name), "kept");
}

}  // namespace
}  // namespace lumbolibtest
