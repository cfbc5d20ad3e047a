// Functions 79, 81-83 and 85-107 over the model library's skeleton and motion
// slots: the track search of the loaded motion, the bone settings and links,
// and the ".bone" file they are saved to and read back from.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/file.h"
#include "engine3d/models/bone_file.h"
#include "lumboengine_fixture.h"

namespace lumbolibtest {
namespace {

// Two instances in one plug-in: instance 0 has the three-bone model loaded, instance 1 is left
// without a model for the tests of missing data. Tests that need a third create number 2
// themselves.
class LumboEngineLibrarySkeleton : public LumboEngineLibraryTest {
protected:
    void SetUp() override
    {
        LumboEngineLibraryTest::SetUp();
        MakePlugin();
        // Has to be set before the first model load, because it decides which kind of skeleton an
        // instance gets. The last test turns it off to get the other kind.
        engine_.parts.services.modelSkeletons = true;
        // The model is given a path in the test's folder because the bone file is written beside
        // it: girl.pol leads to girl.bone.
        modelPath_ = folder_.Engine() + "\\girl.pol";
        // The bones form a chain, 0 as parent of 1 and 1 as parent of 2. Valid bone numbers are
        // therefore 0 to 2.
        factory_.polyModels["chara\\girl"] = [this](lumboengine::CPolyData& poly) {
            poly.bones.resize(3);
            poly.bones[1].parent = 0;
            poly.bones[2].parent = 1;
            poly.modelPath = modelPath_;
        };
        // The name "arm" appears twice on purpose, as tracks 1 and 2, so that the search by name
        // has a duplicate to decide on.
        factory_.motions["chara\\girl/walk"] = [](lumboengine::CMotionData& motion) {
            for (const char* name : {"root", "arm", "arm"}) {
                motion.tracks.emplace_back();
                motion.tracks.back().name = name;
            }
        };
        // Without threaded loading a load is done when its call returns, and the tests can look at
        // the result on the next line.
        Scene().SetThreadedLoading(false);
        ASSERT_EQ(RunInt(7, Int(0)), 0);
        ASSERT_EQ(RunInt(7, Int(0)), 1);
        LoadModel(0);
    }

    // Gives an existing instance the test model. The instance must have been created with function
    // 7 before, and the last check makes sure that it received a skeleton of the model library's
    // kind.
    void LoadModel(int instance)
    {
        ASSERT_TRUE(RunBool(16, Int(0), Int(instance), Int(1)));
        ASSERT_TRUE(RunBool(10, Int(0), Int(instance), String("chara\\girl")));
        ASSERT_NE(Instance(instance)->GetSkeleton().GetModelSkeleton(), nullptr);
    }

    std::string BoneFilePath() const { return folder_.Engine() + "\\girl.bone"; }

    std::string modelPath_;
};

TEST_F(LumboEngineLibrarySkeleton, TracksOfTheLoadedMotionByName)
{
    EXPECT_EQ(RunInt(79, Int(0), Int(0), String("arm")), -1) << "no motion yet";
    ASSERT_TRUE(RunBool(49, Int(0), Int(0), String("walk")));
    const struct {
        const char* track;
        int number;
    } cases[] = {{"root", 0}, {"arm", 1}, {"ARM", -1}, {"", -1}, {"leg", -1}};
    // Of the two tracks named "arm" the first one counts, number 1. The comparison respects case,
    // and neither an empty nor an unknown name matches a track.
    for (const auto& c : cases) {
        EXPECT_EQ(RunInt(79, Int(0), Int(0), String(c.track)), c.number) << c.track;
    }
    EXPECT_EQ(RunInt(79, Int(0), Int(1), String("root")), -1) << "instance 1 plays nothing";
}

TEST_F(LumboEngineLibrarySkeleton, NoTrackIsFoundWhileTheMotionLoads)
{
    // Set before the load so that the motion of instance 2 goes through the job queue.
    Scene().SetThreadedLoading(true);
    ASSERT_EQ(RunInt(7, Int(0)), 2);
    LoadModel(2);
    {
        // Holds the queue back, so the motion is certain to be still loading when the search is
        // tried. The block ends the hold before WaitIdle, which waits for that same queue.
        scenetest::CJobQueueHold hold(app_->GetJobThread());
        ASSERT_TRUE(RunBool(49, Int(0), Int(2), String("walk")));
        ASSERT_TRUE(Instance(2)->IsMotionLoading());
        EXPECT_EQ(RunInt(79, Int(0), Int(2), String("root")), -1);
    }
    app_->GetJobThread().WaitIdle();
    EXPECT_EQ(RunInt(79, Int(0), Int(2), String("arm")), 1);
}

// Each setter with its getter: the defaults of a skeleton without a bone file,
// then the value set on bone 1 (bones 0 and 2 keep theirs).
TEST_F(LumboEngineLibrarySkeleton, BoneSettingsAreKeptPerBone)
{
    EXPECT_FALSE(RunBool(82, Int(0), Int(0), Int(1)));
    ASSERT_TRUE(RunBool(83, Int(0), Int(0), Int(1), Bool(true)));
    EXPECT_TRUE(RunBool(82, Int(0), Int(0), Int(1)));
    EXPECT_FALSE(RunBool(82, Int(0), Int(0), Int(2)));
    // The skeleton's flag follows the bones: it is on while bone 1 swings and goes off again when
    // the one swinging bone is switched off.
    EXPECT_TRUE(Instance(0)->GetSkeleton().GetModelSkeleton()->hasSwingBones);
    ASSERT_TRUE(RunBool(83, Int(0), Int(0), Int(1), Bool(false)));
    EXPECT_FALSE(Instance(0)->GetSkeleton().GetModelSkeleton()->hasSwingBones);

    // Setter, its getter, the default and a new value. The new values are exact in binary and
    // compared exactly, while defaults such as 0.2 are compared with a tolerance. The -3.0 comes
    // back unchanged, so function 91 does not clamp it.
    const struct {
        int set;
        int get;
        float before;
        float value;
    } scalars[] = {{89, 92, 0.5f, 0.125f}, {90, 93, 1.0f, 2.5f}, {91, 94, 0.2f, -3.0f}};
    for (const auto& c : scalars) {
        SCOPED_TRACE(c.set);
        EXPECT_FLOAT_EQ(RunFloat(c.get, Int(0), Int(0), Int(1)), c.before);
        ASSERT_TRUE(RunBool(c.set, Int(0), Int(0), Int(1), Float(c.value)));
        EXPECT_EQ(RunFloat(c.get, Int(0), Int(0), Int(1)), c.value);
        // Bone 0 must still show the default, which would fail if the value were stored once for
        // the whole skeleton.
        EXPECT_FLOAT_EQ(RunFloat(c.get, Int(0), Int(0), Int(0)), c.before);
    }

    // The lower limits start at -180 on the axes and the upper ones at 180. The third component is
    // set to half the default, -90 or 90, so the two rounds write different triples.
    const struct {
        int set;
        int get;
        float before;
    } limits[] = {{87, 85, -180.0f}, {88, 86, 180.0f}};
    for (const auto& c : limits) {
        SCOPED_TRACE(c.set);
        ASSERT_TRUE(RunBool(c.get, Int(0), Int(0), Int(1), RefF(0), RefF(1), RefF(2)));
        EXPECT_EQ(SlotFloat(0), c.before);
        EXPECT_EQ(SlotFloat(2), c.before);
        ASSERT_TRUE(RunBool(c.set, Int(0), Int(0), Int(1), Float(10.0f), Float(-20.0f), Float(c.before / 2)));
        ASSERT_TRUE(RunBool(c.get, Int(0), Int(0), Int(1), RefF(0), RefF(1), RefF(2)));
        EXPECT_EQ(SlotFloat(0), 10.0f);
        EXPECT_EQ(SlotFloat(1), -20.0f);
        EXPECT_EQ(SlotFloat(2), c.before / 2);
        ASSERT_TRUE(RunBool(c.get, Int(0), Int(0), Int(2), RefF(0), RefF(1), RefF(2)));
        EXPECT_EQ(SlotFloat(1), c.before);
    }
}

// Bone and link numbers outside the tables give the failure values, leave the
// references unwritten and change nothing; so does an instance whose skeleton
// has no model (no bones, and no file to save).
TEST_F(LumboEngineLibrarySkeleton, NumbersOutsideTheTablesChangeNothing)
{
    // One link is added so that the link table is not empty. The numbers below lie outside both
    // tables: -1 before them, 3 just past the three bones, and 1000 far off.
    ASSERT_TRUE(RunBool(106, Int(0), Int(0)));
    // A copy of the whole skeleton; a reference would change along with it and the comparison at
    // the end would prove nothing.
    const lumboengine::CSkeleton before = *Instance(0)->GetSkeleton().GetModelSkeleton();
    for (const int number : {-1, 3, 1000}) {
        SCOPED_TRACE(number);
        EXPECT_FALSE(RunBool(82, Int(0), Int(0), Int(number)));
        EXPECT_FALSE(RunBool(83, Int(0), Int(0), Int(number), Bool(true)));
        EXPECT_FALSE(RunBool(85, Int(0), Int(0), Int(number), RefF(0), RefF(1), RefF(2)));
        EXPECT_FALSE(RunBool(86, Int(0), Int(0), Int(number), RefF(0), RefF(1), RefF(2)));
        EXPECT_FALSE(RunBool(87, Int(0), Int(0), Int(number), Float(1.0f), Float(1.0f), Float(1.0f)));
        EXPECT_FALSE(RunBool(88, Int(0), Int(0), Int(number), Float(1.0f), Float(1.0f), Float(1.0f)));
        for (const int set : {89, 90, 91}) {
            EXPECT_FALSE(RunBool(set, Int(0), Int(0), Int(number), Float(9.0f))) << set;
        }
        // A float getter answers 0.0 on failure, which can also be a real setting. The two int
        // getters below answer -1.
        for (const int get : {92, 93, 94, 99}) {
            EXPECT_EQ(RunFloat(get, Int(0), Int(0), Int(number)), 0.0f) << get;
        }
        EXPECT_EQ(RunInt(96, Int(0), Int(0), Int(number)), -1);
        EXPECT_EQ(RunInt(100, Int(0), Int(0), Int(number)), -1);
        EXPECT_FALSE(RunBool(97, Int(0), Int(0), Int(number), RefF(0), RefF(1), RefF(2)));
        EXPECT_FALSE(RunBool(98, Int(0), Int(0), Int(number), RefF(0), RefF(1), RefF(2)));
        EXPECT_FALSE(RunBool(101, Int(0), Int(0), Int(number), Int(1)));
        EXPECT_FALSE(RunBool(102, Int(0), Int(0), Int(number), Float(1.0f), Float(1.0f), Float(1.0f)));
        EXPECT_FALSE(RunBool(103, Int(0), Int(0), Int(number), Float(1.0f), Float(1.0f), Float(1.0f)));
        EXPECT_FALSE(RunBool(104, Int(0), Int(0), Int(number), Float(1.0f)));
        EXPECT_FALSE(RunBool(105, Int(0), Int(0), Int(number), Int(2)));
        EXPECT_FALSE(RunBool(107, Int(0), Int(0), Int(number)));
        // The slots still hold their starting value of -7, so none of the refused getters wrote
        // through its references.
        for (int slot = 0; slot < 3; ++slot) {
            EXPECT_EQ(SlotFloat(slot), -7.0f);
        }
    }
    // Compares links and bone settings with the copy, in case a refused setter changed something
    // in spite of its false.
    const lumboengine::CSkeleton& after = *Instance(0)->GetSkeleton().GetModelSkeleton();
    EXPECT_EQ(after.links, before.links);
    for (size_t k = 0; k < after.bones.size(); ++k) {
        EXPECT_EQ(after.bones[k].settings, before.bones[k].settings) << k;
    }

    EXPECT_EQ(RunInt(95, Int(0), Int(1)), 0) << "no model, no links";
    EXPECT_FALSE(RunBool(82, Int(0), Int(1), Int(0)));
    EXPECT_FALSE(RunBool(81, Int(0), Int(1)));
}

TEST_F(LumboEngineLibrarySkeleton, LinksAreAppendedWithDefaultsAndErasedByNumber)
{
    EXPECT_EQ(RunInt(95, Int(0), Int(0)), 0);
    for (int k = 0; k < 3; ++k) {
        ASSERT_TRUE(RunBool(106, Int(0), Int(0)));
        EXPECT_EQ(RunInt(95, Int(0), Int(0)), k + 1);
    }
    // A new link starts on bone 0 with a value of 0.0 from function 99, -1 from function 100 and
    // six zeros for its two vectors.
    EXPECT_EQ(RunInt(96, Int(0), Int(0), Int(2)), 0);
    EXPECT_EQ(RunFloat(99, Int(0), Int(0), Int(2)), 0.0f);
    EXPECT_EQ(RunInt(100, Int(0), Int(0), Int(2)), -1);
    ASSERT_TRUE(RunBool(97, Int(0), Int(0), Int(2), RefF(0), RefF(1), RefF(2)));
    ASSERT_TRUE(RunBool(98, Int(0), Int(0), Int(2), RefF(3), RefF(4), RefF(5)));
    for (int slot = 0; slot < 6; ++slot) {
        EXPECT_EQ(SlotFloat(slot), 0.0f) << slot;
    }

    // Link 1 gets every field; then link 0 goes and link 1 becomes link 0.
    ASSERT_TRUE(RunBool(101, Int(0), Int(0), Int(1), Int(1)));
    // Every component gets a different number from 1 to 6, so that swapped axes or swapped vectors
    // would show in the comparison below.
    ASSERT_TRUE(RunBool(102, Int(0), Int(0), Int(1), Float(1.0f), Float(2.0f), Float(3.0f)));
    ASSERT_TRUE(RunBool(103, Int(0), Int(0), Int(1), Float(4.0f), Float(5.0f), Float(6.0f)));
    ASSERT_TRUE(RunBool(104, Int(0), Int(0), Int(1), Float(0.75f)));
    ASSERT_TRUE(RunBool(105, Int(0), Int(0), Int(1), Int(2)));
    // Erasing closes the gap. The numbers of the later links drop by one, so a number kept from
    // before the call now means another link.
    ASSERT_TRUE(RunBool(107, Int(0), Int(0), Int(0)));
    EXPECT_EQ(RunInt(95, Int(0), Int(0)), 2);
    EXPECT_EQ(RunInt(96, Int(0), Int(0), Int(0)), 1);
    EXPECT_EQ(RunFloat(99, Int(0), Int(0), Int(0)), 0.75f);
    EXPECT_EQ(RunInt(100, Int(0), Int(0), Int(0)), 2);
    ASSERT_TRUE(RunBool(97, Int(0), Int(0), Int(0), RefF(0), RefF(1), RefF(2)));
    ASSERT_TRUE(RunBool(98, Int(0), Int(0), Int(0), RefF(3), RefF(4), RefF(5)));
    const float expected[] = {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f};
    for (int slot = 0; slot < 6; ++slot) {
        EXPECT_EQ(SlotFloat(slot), expected[slot]) << slot;
    }
    EXPECT_EQ(RunInt(96, Int(0), Int(0), Int(1)), 0) << "the former third link";

    // The link lines read the same links.
    EXPECT_EQ(Instance(0)->GetSkeleton().GetLinks().front().q.z, 6.0f);
}

TEST_F(LumboEngineLibrarySkeleton, TheSavedBoneFileIsWhatTheNextLoadReads)
{
    // The changes are spread over bones 2 and 0 and one link, so the file has to keep each value
    // with its own bone. Function 81 then writes them out.
    ASSERT_TRUE(RunBool(83, Int(0), Int(0), Int(2), Bool(true)));
    ASSERT_TRUE(RunBool(87, Int(0), Int(0), Int(2), Float(-30.0f), Float(-40.0f), Float(-50.0f)));
    ASSERT_TRUE(RunBool(90, Int(0), Int(0), Int(0), Float(4.0f)));
    ASSERT_TRUE(RunBool(106, Int(0), Int(0)));
    ASSERT_TRUE(RunBool(104, Int(0), Int(0), Int(0), Float(0.5f)));
    ASSERT_TRUE(RunBool(105, Int(0), Int(0), Int(0), Int(1)));
    ASSERT_TRUE(RunBool(81, Int(0), Int(0)));

    std::vector<uint8_t> bytes;
    // The file is first read directly, which separates a fault in saving from one in loading.
    ASSERT_TRUE(filesystem::ReadFileToVector(BoneFilePath(), bytes));
    lumboengine::SBoneFileData data;
    // The bone count 3 is handed to the reader and has to be that of the model the file was saved
    // for.
    ASSERT_TRUE(lumboengine::ReadBoneFile(bytes.data(), bytes.size(), 3, data));
    EXPECT_TRUE(data.settings[2].swing);
    EXPECT_EQ(data.settings[2].minAngles.y, -40.0f);
    EXPECT_EQ(data.settings[0].mass, 4.0f);
    // The size must be certain before the first link is accessed.
    ASSERT_EQ(data.links.size(), 1u);
    EXPECT_EQ(data.links[0].bone, 1);

    // Instance 1 had no model until now and nothing was set on it, so the values read from it
    // below can come from the bone file alone.
    LoadModel(1);
    EXPECT_TRUE(RunBool(82, Int(0), Int(1), Int(2)));
    EXPECT_EQ(RunFloat(93, Int(0), Int(1), Int(0)), 4.0f);
    EXPECT_EQ(RunInt(95, Int(0), Int(1)), 1);
    EXPECT_EQ(RunFloat(99, Int(0), Int(1), Int(0)), 0.5f);
}

// The scene tests' skeleton is not the model library's: nothing to edit.
TEST_F(LumboEngineLibrarySkeleton, AnotherKindOfSkeletonAnswersTheFailureValues)
{
    // Turned off before instance 2 loads its model; instance 0 loaded its own earlier. The load
    // itself still succeeds, and the skeleton functions then answer as they do without a model.
    engine_.parts.services.modelSkeletons = false;
    ASSERT_EQ(RunInt(7, Int(0)), 2);
    ASSERT_TRUE(RunBool(16, Int(0), Int(2), Int(1)));
    ASSERT_TRUE(RunBool(10, Int(0), Int(2), String("chara\\girl")));
    EXPECT_FALSE(RunBool(106, Int(0), Int(2)));
    EXPECT_EQ(RunInt(95, Int(0), Int(2)), 0);
    EXPECT_FALSE(RunBool(81, Int(0), Int(2)));
    EXPECT_EQ(RunFloat(92, Int(0), Int(2), Int(0)), 0.0f);
}

}  // namespace
}  // namespace lumbolibtest
