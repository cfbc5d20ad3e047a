// Sequences a program can run against the job thread: a batch load naming one
// instance twice and then deleting it, a save written while a motion loads,
// and the model's placement read while its job publishes it. Each runs many
// times, so that the thread sanitizer sees the accesses meet.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/file_image.h"
#include "base/main_system_services.h"
#include "engine3d/core/light_param_list.h"
#include "engine3d/scene/recording_renderer.h"
#include "engine3d/scene/scene.h"
#include "engine3d/scene/scene_test_fixture.h"

namespace scenetest {
namespace jobraces {
namespace {

using lumboengine::CInstance;
using lumboengine::kKindLightParams;
using lumboengine::kKindSkinnedModel;
using lumboengine::kKindStaticModel;

constexpr int kRounds = 200;

class CClock final : public ITimer {
public:
    uint32_t GetTime() override { return 0; }
};

class InstanceJobRaces : public CInstanceFixture {
protected:
    InstanceJobRaces() { scene_.Init(&clock_, {}, textures_.get(), resources_.get(), &jobs_, parts_); }
    ~InstanceJobRaces() override { scene_.Destroy(); }

    int32_t AddInstance(uint32_t kind)
    {
        const int32_t number = scene_.GetInstances()->Add(scene_.GetCollisionWorld());
        scene_.GetInstances()->Get(number)->kind = kind;
        return number;
    }
    // What the library's DeleteInstance does.
    void Delete(int32_t number) { scene_.GetInstances()->Slots()[static_cast<size_t>(number)].reset(); }

    static std::vector<uint8_t> Record(const CInstance& instance)
    {
        fileimage::CFileImageMaker maker;
        instance.Save(maker);
        return maker.bytes;
    }

    CClock clock_;
    CRecordingSceneParts parts_;
    lumboengine::CScene scene_;
};

// The later load replaces the earlier: only it loads, and deleting the
// instance while both would be queued leaves no job behind that holds it.
TEST_F(InstanceJobRaces, ABatchNamingAnInstanceTwiceQueuesOnlyTheLaterLoad)
{
    AddModel("a");
    AddModel("b");
    const int32_t number = AddInstance(kKindStaticModel);
    const int before = sceneFactory_.polyLoads.load();
    ASSERT_TRUE(scene_.LoadInstances({{number, "a"}, {number, "b"}}));
    jobs_.WaitIdle();
    EXPECT_EQ(sceneFactory_.polyLoads.load() - before, 1);
    const auto instance = scene_.GetInstances()->Get(number);
    EXPECT_EQ(instance->GetName(), "b");
    ASSERT_TRUE(instance->GetPolyData());
    EXPECT_EQ(instance->GetPolyData()->GetName(), "b");
    EXPECT_FALSE(scene_.IsLoading());

    // The same name twice: the first job stands, the second makes none.
    const int32_t other = AddInstance(kKindStaticModel);
    ASSERT_TRUE(scene_.LoadInstances({{other, "a"}, {other, "a"}}));
    jobs_.WaitIdle();
    EXPECT_EQ(scene_.GetInstances()->Get(other)->GetName(), "a");
    EXPECT_TRUE(scene_.GetInstances()->Get(other)->GetPolyData());
    EXPECT_FALSE(scene_.IsLoading());
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(InstanceJobRaces, DeletingAnInstanceLoadedTwiceInOneBatchLeavesNoJobOnIt)
{
    AddModel("a");
    AddModel("b");
    for (int round = 0; round < kRounds; ++round) {
        const int32_t number = AddInstance(kKindSkinnedModel);
        if (round % 2 == 0) {
            // Both jobs still queued when the instance goes.
            CJobQueueHold hold(jobs_);
            ASSERT_TRUE(scene_.LoadInstances({{number, "a"}, {number, "b"}}));
            Delete(number);
        } else {
            ASSERT_TRUE(scene_.LoadInstances({{number, "a"}, {number, "b"}}));
            Delete(number);
        }
    }
    jobs_.WaitIdle();
    EXPECT_FALSE(scene_.IsLoading());
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(InstanceJobRaces, DeletingALightInstanceLoadedTwiceInOneBatchLeavesNoJobOnIt)
{
    // Light jobs are waited for rather than cancelled: the earlier one would
    // lower the flag the deletion waits on while the later still ran.
    for (const char* name : {"light\\a.litp", "light\\b.litp"}) {
        lumboengine::CLightParamList lights;
        fileimage::CFileImageMaker maker;
        lights.Write(maker);
        AddZlb(name, maker.bytes);
    }
    for (int round = 0; round < kRounds; ++round) {
        const int32_t number = AddInstance(kKindLightParams);
        ASSERT_TRUE(scene_.LoadInstances({{number, "light\\a.litp"}, {number, "light\\b.litp"}}));
        Delete(number);
    }
    jobs_.WaitIdle();
    EXPECT_FALSE(scene_.IsLoading());
    EXPECT_TRUE(TakeErrors().empty());
}

// The record names the motion the job loads: it is written after the job.
TEST_F(InstanceJobRaces, ASaveWhileAMotionLoadsRecordsTheLoadedMotion)
{
    SModelSpec spec;
    spec.motions["walk"] = {1.0f, 20.0f, 5.0f, 15.0f};
    spec.motions["run"] = {2.0f, 30.0f, 2.0f, 30.0f};
    AddModel("chara", spec);
    AddMotion("chara", "walk");
    AddMotion("chara", "run", 3);
    const int32_t number = AddInstance(kKindSkinnedModel);
    ASSERT_TRUE(scene_.LoadInstance(number, "chara"));
    const auto instance = scene_.GetInstances()->Get(number);
    for (int round = 0; round < kRounds; ++round) {
        const std::string motion = round % 2 == 0 ? "walk" : "run";
        if (round % 3 == 0) {
            ASSERT_TRUE(scene_.SetNextMotion(number, motion));
        } else {
            ASSERT_TRUE(scene_.SetMotion(number, motion));
        }
        const std::vector<uint8_t> during = Record(*instance);
        jobs_.WaitIdle();
        ASSERT_EQ(during, Record(*instance)) << round;
        const lumboengine::IMotionSlot* slot =
            round % 3 == 0 ? instance->GetNextMotionSlot() : instance->GetMotionSlot();
        ASSERT_NE(slot, nullptr) << round;
        EXPECT_EQ(slot->GetName(), motion) << round;
    }
    EXPECT_TRUE(TakeErrors().empty());
}

// Whoever sees the poly data sees them placed: the base matrix and margin
// come with them, never the identity and the default of the cleared instance.
TEST_F(InstanceJobRaces, TheModelIsPublishedWithItsBaseMatrixAndMargin)
{
    SModelSpec spec;
    spec.baseScale = 2.0f;
    spec.baseOffset = {1.0f, 2.0f, 3.0f};
    spec.margin = 0.25f;
    AddModel("chara", spec);
    const math3d::SMatrix44 placed = lumboengine::MultiplyScalingTranslation(
        lumboengine::MakeScalingMatrix(2.0f, 2.0f, 2.0f), math3d::SMatrix44::Translation(1.0f, 2.0f, 3.0f));
    const int32_t number = AddInstance(kKindStaticModel);
    const auto instance = scene_.GetInstances()->Get(number);
    for (int round = 0; round < kRounds; ++round) {
        instance->Clear();
        ASSERT_TRUE(scene_.LoadInstance(number, "chara"));
        // Read as the library and the views read them, until the job is done.
        for (;;) {
            const bool loading = instance->IsPolyLoading();
            const CInstance::PolyDataPtr polyData = instance->GetPolyData();
            const math3d::SMatrix44 base = instance->GetModelBaseMatrix();
            const float margin = instance->GetBoundingMargin();
            const math3d::SMatrix44 world = instance->GetWorldMatrix();
            if (polyData) {
                ASSERT_EQ(base, placed) << round;
                ASSERT_EQ(margin, 0.25f) << round;
                ASSERT_EQ(world, placed) << round;
            }
            if (!loading) {
                break;
            }
        }
        ASSERT_TRUE(instance->GetPolyData());
    }
    EXPECT_TRUE(TakeErrors().empty());
}

}  // namespace
}  // namespace jobraces
}  // namespace scenetest
