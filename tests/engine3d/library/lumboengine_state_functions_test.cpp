// Functions 217-247 built so far: screen and world points, loading state,
// scene lights, threaded loading, suspend, slot count, easing, definitions.
#include <gtest/gtest.h>

#include "lumboengine_fixture.h"

namespace lumbolibtest {
namespace {

class LumboEngineLibraryState : public LumboEngineLibraryTest {
protected:
    void SetUp() override
    {
        LumboEngineLibraryTest::SetUp();
        MakePlugin();
    }
};

TEST_F(LumboEngineLibraryState, TheCameraPositionHasNoPixelAndAPointAheadIsTheCentre)
{
    ASSERT_TRUE(RunBool(135, Int(0), Float(0.0f), Float(0.0f), Float(-50.0f)));
    EXPECT_FALSE(RunBool(224, Int(0), Float(0.0f), Float(0.0f), Float(-50.0f), RefI(0), RefI(1)));
    EXPECT_EQ(Slot(0), -7) << "nothing written";
    EXPECT_TRUE(RunBool(224, Int(0), Float(0.0f), Float(0.0f), Float(-20.0f), RefI(0), RefI(1)));
    const common::CRect viewport = Scene().viewport;
    EXPECT_EQ(Slot(0), viewport.pos.x + viewport.size.cx / 2);
    EXPECT_EQ(Slot(1), viewport.pos.y + viewport.size.cy / 2);
    EXPECT_TRUE(
        RunBool(237, Int(0), Int(640), Int(360), RefF(2), RefF(3), RefF(4), RefF(5), RefF(6), RefF(7)));
    EXPECT_LT(SlotFloat(4), SlotFloat(7)) << "the far point lies ahead of the near one";
}

TEST_F(LumboEngineLibraryState, SceneLightsKeepToTheirFortyOneValues)
{
    EXPECT_FALSE(RunBool(227, Int(0), Int(41), Float(2.0f)));
    EXPECT_FALSE(RunBool(227, Int(0), Int(-1), Float(2.0f)));
    EXPECT_TRUE(RunBool(227, Int(0), Int(40), Float(2.0f)));
    EXPECT_EQ(RunFloat(228, Int(0), Int(40)), 2.0f);
    EXPECT_EQ(RunFloat(228, Int(0), Int(41)), 0.0f);
    EXPECT_TRUE(RunBool(226, Int(0)));
    EXPECT_NE(RunFloat(228, Int(0), Int(40)), 2.0f);
}

TEST_F(LumboEngineLibraryState, ThreadedLoadingAndSuspendWhileLoading)
{
    EXPECT_TRUE(RunBool(230, Int(0))) << "a new scene loads on the job thread";
    EXPECT_TRUE(RunBool(229, Int(0), Bool(true)));
    ASSERT_EQ(RunInt(7, Int(0)), 0);
    ASSERT_TRUE(RunBool(16, Int(0), Int(0), Int(1)));
    factory_.CloseGate();
    ASSERT_TRUE(RunBool(10, Int(0), Int(0), String("chara\\girl")));
    factory_.WaitForWaiter();
    EXPECT_TRUE(RunBool(225, Int(0)));
    EXPECT_TRUE(RunBool(12, Int(0), Int(0)));
    EXPECT_FALSE(RunBool(232, Int(0)));
    EXPECT_FALSE(RunBool(233, Int(0)));
    factory_.OpenGate();
    app_->GetJobThread().WaitIdle();
    EXPECT_FALSE(RunBool(225, Int(0)));
    EXPECT_TRUE(RunBool(229, Int(0), Bool(false)));
    EXPECT_FALSE(RunBool(230, Int(0)));
    EXPECT_FALSE(Scene().GetInstances()->IsThreaded());
}

TEST_F(LumboEngineLibraryState, SlotCountEasingAndDefinitions)
{
    EXPECT_EQ(RunInt(236, Int(0)), 0);
    ASSERT_EQ(RunInt(7, Int(0)), 0);
    ASSERT_EQ(RunInt(7, Int(0)), 1);
    ASSERT_TRUE(RunBool(8, Int(0), Int(1)));
    EXPECT_EQ(RunInt(236, Int(0)), 2) << "empty slots count";
    EXPECT_FLOAT_EQ(RunFloat(244, Float(0.0f), Float(0.0f), Float(0.0f), Float(0.0f), Float(0.3f)), 0.3f);
    EXPECT_TRUE(RunBool(231, Int(0)));
}

TEST(LumboEngineLibraryStateWithoutEngine, WithoutTheEngineObjectThereAreNoPlugins)
{
    ASSERT_EQ(lumboengine::GetApp(), nullptr);
    ryn3vm::ScriptValue result;
    lumboengine::LumboEngineDispatch(&result, 0, nullptr);
    EXPECT_EQ(result.type, ryn3vm::typecode::kInt);
    EXPECT_EQ(result.value, 0u);
}

}  // namespace
}  // namespace lumbolibtest
