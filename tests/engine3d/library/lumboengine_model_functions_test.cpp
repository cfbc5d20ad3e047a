// Functions 80-134 built so far: points through bones, the line list, light
// copies between an instance and its scene, and link lines.
#include <gtest/gtest.h>

#include "engine3d/core/light_param_list.h"
#include "lumboengine_fixture.h"

namespace lumbolibtest {
namespace {

// Every test starts with plug-in 0 holding one instance, number 0, into which nothing has been
// loaded. The numbers passed to RunBool, RunInt and RunFloat are library function numbers, and the
// first Int(0) of each call is the plug-in.
class LumboEngineLibraryModel : public LumboEngineLibraryTest {
protected:
    void SetUp() override
    {
        LumboEngineLibraryTest::SetUp();
        MakePlugin();
        ASSERT_EQ(RunInt(7, Int(0)), 0);
        instance_ = Instance(0);
    }

    // Set anew in SetUp and not owned here; the tests use it to look behind the library calls at
    // the instance's lines and light list.
    lumboengine::CInstance* instance_ = nullptr;
};

TEST_F(LumboEngineLibraryModel, APointThroughABoneOfNoModelIsUnchanged)
{
    // Bone 1000 does not exist, yet the call succeeds and hands the point back as it came.
    EXPECT_TRUE(RunBool(80, Int(0), Int(0), Int(1000), Float(1.0f), Float(2.0f), Float(3.0f), RefF(0),
                        RefF(1), RefF(2)));
    EXPECT_EQ(SlotFloat(0), 1.0f);
    EXPECT_EQ(SlotFloat(1), 2.0f);
    EXPECT_EQ(SlotFloat(2), 3.0f);
    // A refused call leaves its output slots alone: slot 3 still reads the -7 it held before.
    EXPECT_FALSE(RunBool(84, Int(0), Int(0), Int(0), RefF(3), RefF(4), RefF(5)));
    EXPECT_EQ(SlotFloat(3), -7.0f);
    EXPECT_FALSE(RunBool(121, Int(0), Int(0), Float(0.0f), Float(0.0f), RefF(6)));
    EXPECT_EQ(RunInt(117, Int(0), Int(0)), 0);
    EXPECT_EQ(TextOf(Run(118, Int(0), Int(0))), "");
}

TEST_F(LumboEngineLibraryModel, LinesAreAddedWithTheirColoursAndCleared)
{
    EXPECT_TRUE(RunBool(123, Int(0), Int(0), Float(1.0f), Float(2.0f), Float(3.0f), Int(0xC0C0C0),
                        Float(4.0f), Float(5.0f), Float(6.0f), Int(0x0000C0)));
    ASSERT_EQ(instance_->lines.size(), 1u);
    EXPECT_EQ(instance_->lines[0].colour0, 0xC0C0C0u);
    EXPECT_EQ(instance_->lines[0].colour1, 0x0000C0u);
    EXPECT_EQ(instance_->lines[0].point1.z, 6.0f);
    EXPECT_TRUE(RunBool(122, Int(0), Int(0)));
    EXPECT_TRUE(instance_->lines.empty());
}

TEST_F(LumboEngineLibraryModel, LightCopiesNeedTheInstancesList)
{
    // Scene value 5 goes through 0.25, a refused copy, a copy to the instance (126), 0.75, and
    // back to 0.25 by the copy from the instance (127).
    ASSERT_TRUE(RunBool(227, Int(0), Int(5), Float(0.25f)));
    EXPECT_FALSE(RunBool(127, Int(0), Int(0))) << "the instance has no light parameters";
    EXPECT_EQ(RunFloat(228, Int(0), Int(5)), 0.25f);
    EXPECT_TRUE(RunBool(126, Int(0), Int(0)));
    // Visit may pass a null list, so -1 tells a missing list from a wrong value.
    const float copied = instance_->GetLightParams().Visit([](const lumboengine::CLightParamList* lights) {
        return lights != nullptr ? lights->Get(5) : -1.0f;
    });
    EXPECT_EQ(copied, 0.25f);
    ASSERT_TRUE(RunBool(227, Int(0), Int(5), Float(0.75f)));
    EXPECT_TRUE(RunBool(127, Int(0), Int(0)));
    EXPECT_EQ(RunFloat(228, Int(0), Int(5)), 0.25f) << "the instance's copy went back";
}

TEST_F(LumboEngineLibraryModel, LinkLinesNeedBothInstances)
{
    // SetUp made instance 0 only, so 7 names none and no line may be added.
    EXPECT_FALSE(RunBool(133, Int(0), Int(0), Int(7), Int(0), Int(1)));
    EXPECT_TRUE(instance_->lines.empty());
}

}  // namespace
}  // namespace lumbolibtest
