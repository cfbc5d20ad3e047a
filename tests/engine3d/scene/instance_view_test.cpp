// Instance views against recording draw objects: requested, built and ready
// draw objects on the job thread and at once, rebuilds on changed sources,
// failures that keep the scene loading, and the per-frame build.
#include <gtest/gtest.h>

#include "base/sjis_literal.h"
#include "engine3d/scene/instance_view.h"
#include "engine3d/scene/recording_draw_objects.h"
#include "engine3d/scene/scene_test_fixture.h"

namespace scenetest {
namespace {

using Calls = std::vector<std::string>;

// Runs views through passes of Create and Build and compares the calls that recording draw objects
// log in draw_.record. For a threaded model, one Create queues the build, the job thread carries
// it out, and a later Create does the device step. Build then hands the instance's current state
// to the object for the frame. Take empties the log, so a comparison covers just the calls since
// the last one. With SetThreaded(false) on the views, build and device step both happen inside one
// Create.
class InstanceView : public CInstanceFixture {
protected:
    InstanceView() : views_(draw_, *textures_, &jobs_) {}

    bool Create() { return views_.Create(*list_, options_, *resources_, nullptr, nullptr); }
    bool Build() { return views_.Build(*list_, frame_, options_); }
    DrawList Drawn()
    {
        DrawList list{nullptr};  // emptied first
        views_.CollectDrawInstances(list);
        return list;
    }
    // AddModel must come before Load. The wait means that the poly data is there before the views'
    // first pass and that later jobs in the queue are not left over from this load.
    std::shared_ptr<CInstance> LoadedModel(uint32_t kind, const std::string& name)
    {
        AddModel(name);
        auto instance = MakeInstance(kind, true);
        EXPECT_TRUE(Load(*instance, name));
        jobs_.WaitIdle();
        return instance;
    }

    // Declared before views_, whose constructor takes it: members are built in this order and
    // destroyed in reverse.
    CRecordingDrawFactory draw_;
    CInstanceViewList views_;
    SceneOptions options_{};
    SViewFrame frame_;
};

TEST_F(InstanceView, ThreadedModelGoesFromRequestedToBuiltToReady)
{
    auto instance = LoadedModel(kKindStaticModel, "Chara\\Girl");
    {
        // Keeps the job thread from running until the block ends, so the requested state can be
        // looked at without a race.
        CJobQueueHold hold(jobs_);
        EXPECT_TRUE(Create());
        EXPECT_TRUE(views_.IsBuilding());
        EXPECT_TRUE(Create());  // waiting passes change nothing
        EXPECT_TRUE(Build());
        EXPECT_TRUE(Drawn().empty());
    }
    jobs_.WaitIdle();
    EXPECT_EQ(draw_.record.Take(), (Calls{"poly build Chara\\Girl"}));
    // The build job alone ends IsBuilding; the device step is still to come, in the next Create.
    EXPECT_FALSE(views_.IsBuilding());
    EXPECT_TRUE(views_.MatchesInstances(*list_, options_));
    EXPECT_TRUE(Create());
    EXPECT_EQ(draw_.record.Take(), (Calls{"poly device"}));
    EXPECT_TRUE(Create());
    EXPECT_TRUE(draw_.record.Take().empty());

    instance->multiplyColour = {0.5f, 0.5f, 0.5f, 1.0f};
    instance->boundsFlag = true;
    instance->drawSwitches = {1, 1, 7};
    instance->SetPosition(1.0f, 2.0f, 3.0f);
    EXPECT_TRUE(Build());
    const DrawList drawn = Drawn();
    ASSERT_EQ(drawn.size(), 1u);
    auto* poly = dynamic_cast<CRecordingPolyObject*>(drawn[0]);
    ASSERT_NE(poly, nullptr);
    EXPECT_EQ(poly->flags, (SDrawFlags{false, true, true}));
    EXPECT_EQ(poly->colour, instance->multiplyColour);
    EXPECT_EQ(poly->world, instance->GetWorldMatrix());
    EXPECT_FLOAT_EQ(poly->margin, 0.5f);
    std::vector<SSphereVolume> spheres;
    views_.CollectBoundingSpheres(spheres);
    EXPECT_EQ(spheres, (std::vector<SSphereVolume>{draw_.record.sphere}));
}

TEST_F(InstanceView, AnotherModelReplacesTheObjectOnlyWhenReady)
{
    auto instance = LoadedModel(kKindStaticModel, "A");
    AddModel("B");
    EXPECT_TRUE(Create());
    jobs_.WaitIdle();
    EXPECT_TRUE(Create());
    draw_.record.Take();
    EXPECT_TRUE(instance->Reload("B", *textures_, *resources_));
    jobs_.WaitIdle();
    EXPECT_FALSE(views_.MatchesInstances(*list_, options_));
    {
        CJobQueueHold hold(jobs_);
        EXPECT_TRUE(Create());
        // The pass that requests B deletes A's object at once, so nothing is drawn while B waits
        // for the job thread.
        EXPECT_EQ(draw_.record.Take(), (Calls{"poly deleted"}));
        EXPECT_TRUE(Drawn().empty());
    }
    jobs_.WaitIdle();
    EXPECT_TRUE(Create());
    EXPECT_EQ(draw_.record.Take(), (Calls{"poly build B", "poly device"}));
    EXPECT_EQ(Drawn().size(), 1u);

    // Without poly data the object goes.
    instance->Clear();
    EXPECT_FALSE(views_.MatchesInstances(*list_, options_));
    EXPECT_TRUE(Create());
    EXPECT_EQ(draw_.record.Take(), (Calls{"poly deleted"}));
}

TEST_F(InstanceView, FailedBuildKeepsTheSceneLoadingUntilTheKindChanges)
{
    auto instance = LoadedModel(kKindSkinnedModel, "Chara\\Girl");
    draw_.record.failBuild = true;
    EXPECT_TRUE(Create());
    jobs_.WaitIdle();
    EXPECT_TRUE(views_.IsBuilding());
    // Further passes neither fail nor try again, which is why a single error is found below
    // although IsBuilding stays true.
    EXPECT_TRUE(Create());
    EXPECT_TRUE(Build());
    EXPECT_TRUE(views_.IsBuilding());
    EXPECT_TRUE(Drawn().empty());
    const auto errors = TakeErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("モーションオブジェクト【 Chara\\Girl 】\nの読み込みに失敗しました"_sj),
              std::string::npos);
    // Dropping the poly data and the kind removes the failed object, and with it the unfinished
    // state.
    instance->Clear();
    instance->kind = kKindNone;
    EXPECT_TRUE(Create());
    EXPECT_FALSE(views_.IsBuilding());
}

TEST_F(InstanceView, DeviceFailureFailsEveryPassUntilItWorks)
{
    LoadedModel(kKindStaticModel, "A");
    EXPECT_TRUE(Create());
    jobs_.WaitIdle();
    draw_.record.failDevice = true;
    // A device failure is returned by Create itself, unlike a failed build on the job thread. The
    // built object is kept: after the switch back, one pass without WaitIdle is enough to draw it.
    EXPECT_FALSE(Create());
    EXPECT_FALSE(Create());
    draw_.record.failDevice = false;
    EXPECT_TRUE(Create());
    EXPECT_EQ(Drawn().size(), 1u);
}

TEST_F(InstanceView, SceneOptionsRebuildMotionObjectsAndSwitchShadowSpheres)
{
    LoadedModel(kKindSkinnedModel, "Chara\\Girl");
    views_.SetThreaded(false);
    options_[2] = 1;
    EXPECT_TRUE(Create());
    EXPECT_TRUE(Build());
    EXPECT_EQ(draw_.record.Take(), (Calls{"motion build Chara\\Girl", "motion device", "sphere device"}));
    DrawList drawn = Drawn();
    ASSERT_EQ(drawn.size(), 2u);
    auto* sphere = dynamic_cast<CRecordingShadowSphere*>(drawn[1]);
    ASSERT_NE(sphere, nullptr);
    EXPECT_EQ(sphere->volume, draw_.record.sphere);

    // A motion object is tied to the value option 6 had when it was built, so changing 0 to 5
    // makes it stale. The sphere does not depend on it and is not logged again.
    options_[6] = 5;
    EXPECT_FALSE(views_.MatchesInstances(*list_, options_));
    EXPECT_TRUE(Create());
    EXPECT_EQ(draw_.record.Take(), (Calls{"motion deleted", "motion build Chara\\Girl", "motion device"}));
    // The shadow sphere outlived its model; option 2 at 0 removes it at the next build.
    EXPECT_EQ(Drawn().size(), 2u);
    options_[2] = 0;
    EXPECT_TRUE(Build());
    EXPECT_EQ(draw_.record.Take(), (Calls{"sphere deleted"}));
    EXPECT_EQ(Drawn().size(), 1u);
    EXPECT_TRUE(views_.MatchesInstances(*list_, options_));
}

TEST_F(InstanceView, MotionObjectWithoutColourKeysDrawsWithTheInstanceColours)
{
    auto instance = LoadedModel(kKindSkinnedModel, "Chara\\Girl");
    AddMotion("Chara\\Girl", "walk");
    instance->SetThreaded(false);
    ASSERT_TRUE(instance->SetMotion("walk", *resources_));
    instance->multiplyColour = {0.5f, 0.25f, 1.0f, 1.0f};
    instance->addColour = {0.1f, 0.2f, 0.3f, 0.0f};
    instance->alpha = 0.5f;
    views_.SetThreaded(false);
    EXPECT_TRUE(Create());
    EXPECT_TRUE(Build());
    auto* motion = dynamic_cast<CRecordingMotionObject*>(views_.GetView(0)->GetMotionObject());
    ASSERT_NE(motion, nullptr);
    EXPECT_TRUE(motion->animated);
    EXPECT_EQ(motion->multiply, instance->multiplyColour);
    EXPECT_EQ(motion->add, instance->addColour);
    EXPECT_FLOAT_EQ(motion->alpha, 0.5f);

    draw_.record.failUpdate = true;
    EXPECT_FALSE(Build());
    const auto errors = TakeErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("モーションオブジェクトのビルドに失敗しました"_sj), std::string::npos);
}

TEST_F(InstanceView, BillboardsRebuildOnChangeAndNeedFourCorners)
{
    // Sign has two pictures and so two frames, Lamp has one; the frame count shows as the 2 in the
    // load call.
    for (const char* name : {"Sign\\Sign.png", "Sign\\Sign[1].png", "Lamp\\Lamp.png"}) {
        AddZlb(name, {1});
    }
    auto instance = MakeInstance(kKindBillboard, true);
    ASSERT_TRUE(Load(*instance, "Sign"));
    EXPECT_TRUE(Create());
    jobs_.WaitIdle();
    EXPECT_TRUE(Create());
    // The frame is cut to a whole number, not rounded: 1.9 gives frame index 1.
    instance->motionState.frame = 1.9f;
    EXPECT_TRUE(Build());
    EXPECT_EQ(draw_.record.Take(),
              (Calls{"billboard load Sign 2", "billboard textures", "billboard buffer", "billboard update"}));
    auto* billboard = views_.GetView(0)->GetBillboard();
    ASSERT_NE(billboard, nullptr);
    EXPECT_EQ(billboard->quad.frameIndex, 1);
    EXPECT_EQ(Drawn().size(), 1u);

    // The object was loaded with 2 frames, so a count of 1 no longer matches and the next Create
    // loads it anew.
    instance->billboardFrameCount = 1;
    EXPECT_FALSE(views_.MatchesInstances(*list_, options_));
    views_.SetThreaded(false);
    EXPECT_TRUE(Create());
    EXPECT_EQ(draw_.record.Take(), (Calls{"billboard deleted", "billboard load Sign 1", "billboard textures",
                                          "billboard buffer"}));
    // A billboard needs four corners. With three, Build returns false but adds no error, so the
    // only one found below is Lamp's.
    instance->cornerOffsets.resize(3);
    EXPECT_FALSE(Build());

    draw_.record.failBuild = true;
    ASSERT_TRUE(instance->Reload("Lamp", *textures_, *resources_));
    // Not threaded, so the failed build comes back from this very pass; with the build on the job
    // thread, Create would have returned true.
    EXPECT_FALSE(Create());
    EXPECT_TRUE(views_.IsBuilding());
    const auto errors = TakeErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("ビルボード【 Lamp 】\nの読み込みに失敗しました"_sj), std::string::npos);
}

TEST_F(InstanceView, ParticleViewsFollowTheEffectsChangeCount)
{
    auto instance = MakeInstance(kKindParticleEffect, true);
    ASSERT_TRUE(Load(*instance, "Fire"));
    jobs_.WaitIdle();
    instance->motionState.frame = 7.0f;
    EXPECT_TRUE(Create());
    jobs_.WaitIdle();
    EXPECT_TRUE(Create());
    EXPECT_TRUE(views_.BuildCameras(*list_, nullptr));
    EXPECT_TRUE(views_.EarlyBuild(*list_));
    EXPECT_TRUE(Build());
    EXPECT_EQ(draw_.record.Take(), (Calls{"particles create Fire", "particles device", "particles camera",
                                          "particles advance 7", "particles update"}));
    EXPECT_TRUE(views_.MatchesInstances(*list_, options_));
    EXPECT_TRUE(Create());
    EXPECT_TRUE(draw_.record.Take().empty());

    // The name and the instance stay the same; only the factory's change count moves, and that
    // alone makes the view stale.
    draw_.effectChanges = 1;
    EXPECT_FALSE(views_.MatchesInstances(*list_, options_));
    EXPECT_TRUE(Create());
    jobs_.WaitIdle();
    EXPECT_EQ(draw_.record.Take(), (Calls{"particles deleted", "particles create Fire"}));

    // A hidden instance keeps its view but is neither advanced nor drawn.
    EXPECT_TRUE(Create());
    instance->show = false;
    EXPECT_TRUE(Create());
    draw_.record.Take();
    EXPECT_TRUE(views_.EarlyBuild(*list_));
    EXPECT_TRUE(Build());
    EXPECT_TRUE(draw_.record.Take().empty());
    EXPECT_TRUE(Drawn().empty());

    draw_.record.failUpdate = true;
    instance->show = true;
    EXPECT_TRUE(Create());
    // Both calls return false, but their messages arrive joined in one entry, so the size is 1 and
    // both texts are looked for in it.
    EXPECT_FALSE(views_.BuildCameras(*list_, nullptr));
    EXPECT_FALSE(Build());
    const auto errors = TakeErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("パーティクルエフェクトビューのカメラビルドに失敗しました"_sj),
              std::string::npos);
    EXPECT_NE(errors[0].find("パーティクルエフェクトビューのビルドに失敗しました"_sj), std::string::npos);
}

TEST_F(InstanceView, LineListsFollowTheLinesAndTheirSwitches)
{
    auto instance = MakeInstance(kKindLineList, true);
    EXPECT_TRUE(Create());
    EXPECT_TRUE(Build());
    EXPECT_EQ(views_.GetView(0)->GetLineListView(), nullptr);
    instance->AddLine({}, 1, {1.0f, 0.0f, 0.0f}, 1);
    // Two switches go to the object. A missing one counts as on, so {0} gives 01; {0, 0, 0} gives
    // 00 and its third value has no effect.
    instance->drawSwitches = {0};
    EXPECT_TRUE(Build());
    instance->drawSwitches = {0, 0, 0};
    EXPECT_TRUE(Build());
    EXPECT_EQ(Drawn().size(), 1u);
    // Build itself drops the object when the lines are gone; no further Create is needed.
    instance->lines.clear();
    EXPECT_TRUE(Build());
    EXPECT_EQ(draw_.record.Take(), (Calls{"lines lines 1 01", "lines lines 1 00", "lines deleted"}));
    EXPECT_TRUE(Drawn().empty());
}

TEST_F(InstanceView, SlotsAndKindsDecideWhichViewsExist)
{
    auto model = LoadedModel(kKindStaticModel, "A");
    auto other = MakeInstance(kKindLightParams, true);
    views_.SetThreaded(false);
    EXPECT_TRUE(Create());
    EXPECT_EQ(views_.GetViewCount(), 2u);
    EXPECT_TRUE(views_.MatchesInstances(*list_, options_));
    // The view of an emptied slot stays until the next Create, so the match fails in between. A
    // newly added slot without a view fails it too.
    list_->Slots()[1].reset();
    EXPECT_FALSE(views_.MatchesInstances(*list_, options_));
    EXPECT_TRUE(Create());
    EXPECT_EQ(views_.GetView(1), nullptr);
    EXPECT_TRUE(views_.MatchesInstances(*list_, options_));
    list_->Add(&collision_);
    EXPECT_FALSE(views_.MatchesInstances(*list_, options_));

    // A kind without draw object fails the pass; a kind change clears the model's object first.
    model->kind = 6;
    EXPECT_FALSE(Create());
    model->kind = kKindNone;
    EXPECT_TRUE(Create());
    EXPECT_EQ(draw_.record.Take(), (Calls{"poly build A", "poly device", "poly deleted"}));
}

TEST_F(InstanceView, ViewsBuildAndClearAgainstTheJobThread)
{
    AddModel("A");
    AddModel("B");
    std::vector<std::shared_ptr<CInstance>> instances;
    for (int i = 0; i < 6; ++i) {
        instances.push_back(MakeInstance(i % 2 == 0 ? kKindStaticModel : kKindSkinnedModel, true));
    }
    for (int round = 0; round < 10; ++round) {
        for (size_t i = 0; i < instances.size(); ++i) {
            // round + i flips between even and odd each round, so every instance is given the
            // other model each time, possibly while jobs of the round before are still running.
            instances[i]->Reload((round + i) % 2 == 0 ? "A" : "B", *textures_, *resources_);
        }
        EXPECT_TRUE(Create());
        EXPECT_TRUE(Build());
        // Rounds 0, 3, 6 and 9 empty slots 0, 3, 0 and 3, so a view goes while its job may still
        // be queued. The instances vector keeps the instance alive to put it back.
        if (round % 3 == 0) {
            list_->Slots()[static_cast<size_t>(round % 6)].reset();
            EXPECT_TRUE(Create());
            list_->Slots()[static_cast<size_t>(round % 6)] = instances[static_cast<size_t>(round % 6)];
        }
    }
    // Settles in four steps: the loads end, Create requests builds for the final models, those
    // jobs end, and the last Create does the device steps.
    jobs_.WaitIdle();
    EXPECT_TRUE(Create());
    jobs_.WaitIdle();
    EXPECT_TRUE(Create());
    EXPECT_FALSE(views_.IsBuilding());
    EXPECT_TRUE(views_.MatchesInstances(*list_, options_));
}

}  // namespace
}  // namespace scenetest
