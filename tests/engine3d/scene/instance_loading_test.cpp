// Loads of instances on the job thread and at once: flags, failures, clears
// that cancel or wait for jobs, motion swaps and the batch form.
#include <gtest/gtest.h>

#include <thread>

#include "base/file_image.h"
#include "base/sjis_literal.h"
#include "engine3d/core/light_param_list.h"
#include "engine3d/scene/scene_test_fixture.h"

namespace scenetest {
namespace {

using lumboengine::CInstance;
using lumboengine::kKindLightParams;
using lumboengine::kKindNone;
using lumboengine::kKindParticleEffect;
using lumboengine::kKindSeparateStaticModel;
using lumboengine::kKindSkinnedModel;
using lumboengine::kKindStaticModel;

// Drives single instances through loading, clearing and motion changes, with jobs either run on a
// job thread or done inside the call. Most cases follow one path: assets are registered, an
// instance is made, a load is started, the job queue is drained, then flags, data and reported
// errors are checked. Timing is fixed by holding the job queue or by a gate inside the model load,
// so the state before, during and after a job can be seen reliably. Flags and results settle only
// once the queue is idle, so threaded cases wait before checking the outcome.
class InstanceLoading : public CInstanceFixture {};

// Checks both sides of the hold: the flag is up and no poly data exist while the job is queued,
// and the data, skeleton, margin and base matrix are there once it has run.
TEST_F(InstanceLoading, ThreadedModelLoadReturnsAtOnceAndLoadsOnTheJobThread)
{
    SModelSpec spec;
    spec.baseScale = 2.0f;
    spec.baseOffset = {1.0f, 2.0f, 3.0f};
    spec.margin = 0.25f;
    AddModel("Chara\\Girl", spec);
    // The second argument picks the mode: true sends loads to the job thread, false does them
    // inside the call.
    auto instance = MakeInstance(kKindSkinnedModel, true);
    {
        // Without the hold the job could finish before the checks below, and the loading flag
        // would be seen up only by luck.
        CJobQueueHold hold(jobs_);
        EXPECT_TRUE(Load(*instance, "Chara\\Girl"));
        EXPECT_TRUE(instance->IsPolyLoading());
        EXPECT_TRUE(list_->IsLoading());
        EXPECT_FALSE(instance->GetPolyData());
    }
    jobs_.WaitIdle();
    EXPECT_FALSE(list_->IsLoading());
    ASSERT_TRUE(instance->GetPolyData());
    EXPECT_TRUE(sceneFactory_.lastCombine);
    EXPECT_EQ(services_.lastSkeleton->loads, 1);
    EXPECT_FLOAT_EQ(instance->GetBoundingMargin(), 0.25f);
    // A scaling by the base scale followed by the unscaled offset.
    const math3d::SVector3 moved =
        math3d::SVector3{1.0f, 1.0f, 1.0f}.Transform(instance->GetModelBaseMatrix());
    // Point (1, 1, 1) scaled by 2 is (2, 2, 2), and the offset (1, 2, 3) gives (3, 4, 5).
    // Offsetting before scaling would give (4, 6, 8), so the result also fixes the order.
    EXPECT_EQ(moved, (math3d::SVector3{3.0f, 4.0f, 5.0f}));
    EXPECT_TRUE(TakeErrors().empty());
}

// The flag belongs to the instance but shows through the list, so one failed model keeps the whole
// list loading until that instance is cleared.
TEST_F(InstanceLoading, FailedModelLoadKeepsTheListLoadingUntilCleared)
{
    // Threaded or not, a missing model reports and leaves its flag up.
    for (const bool threaded : {true, false}) {
        SCOPED_TRACE(threaded);
        auto instance = MakeInstance(kKindStaticModel, threaded);
        // A threaded load returns true because the call only queues the job; the failure comes
        // later. An unthreaded load meets the failure inside the call and returns false.
        EXPECT_EQ(Load(*instance, "Missing"), threaded);
        jobs_.WaitIdle();
        EXPECT_TRUE(list_->IsLoading());
        const auto errors = TakeErrors();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find("ポリゴンデータ【 Missing 】\nの読み込みに失敗しました"_sj),
                  std::string::npos);
        // The same name again changes nothing, and succeeds.
        EXPECT_TRUE(Load(*instance, "Missing"));
        // Clearing is what ends the failed state: it lowers the flag and empties the name, after
        // which the list no longer counts as loading.
        instance->Clear();
        EXPECT_FALSE(list_->IsLoading());
        EXPECT_EQ(instance->GetName(), "");
    }
}

// A failure after the poly data have loaded does not undo them: the call returns false and the
// flag stays up, yet the data remain readable.
TEST_F(InstanceLoading, SkeletonAndCollisionFailuresKeepThePolyDataAndTheFlag)
{
    SModelSpec spec;
    spec.collision = true;
    spec.margin = 0.4f;
    AddModel("Room", spec);
    struct SCase {
        bool failSkeleton;
        bool failCollision;
        const char* message;
    };
    const SCase cases[] = {
        {true, false, "からのスケルトン作成に失敗しました"_sj},
        {false, true, "からの衝突判定マップの作成に失敗しました"_sj},
    };
    for (const SCase& c : cases) {
        // Both switches are set on every pass, so the failure forced by the previous case is off
        // again and exactly one message is expected.
        services_.failSkeletons = c.failSkeleton;
        collision_.fail = c.failCollision;
        auto instance = MakeInstance(kKindStaticModel, false);
        EXPECT_FALSE(Load(*instance, "Room"));
        EXPECT_TRUE(instance->GetPolyData());
        EXPECT_TRUE(instance->IsPolyLoading());
        // The poly data kept come with their own margin.
        EXPECT_FLOAT_EQ(instance->GetBoundingMargin(), 0.4f);
        const auto errors = TakeErrors();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(c.message), std::string::npos);
    }
}

// A job that has not started is dropped by the clear, so the model is never read.
TEST_F(InstanceLoading, ClearCancelsAQueuedModelJob)
{
    AddModel("Chara\\Girl");
    auto instance = MakeInstance(kKindStaticModel, true);
    {
        CJobQueueHold hold(jobs_);
        EXPECT_TRUE(Load(*instance, "Chara\\Girl"));
        // The queue is still held here, so a clear that waited for the job to run would never
        // return.
        instance->Clear();
        EXPECT_FALSE(instance->IsPolyLoading());
    }
    jobs_.WaitIdle();
    // The count shows that the job was cancelled; missing poly data alone could also mean that it
    // ran and its result was thrown away.
    EXPECT_EQ(sceneFactory_.polyLoads, 0);
    EXPECT_FALSE(instance->GetPolyData());
}

// Once a job is running it can no longer be taken out of the queue, so the clear lets it finish
// and then drops what it loaded.
TEST_F(InstanceLoading, ClearWaitsForARunningModelJob)
{
    AddModel("Chara\\Girl");
    auto instance = MakeInstance(kKindStaticModel, true);
    sceneFactory_.CloseGate();
    EXPECT_TRUE(Load(*instance, "Chara\\Girl"));
    // Returns when the job has reached the closed gate, which rules out the cancelled case of the
    // previous test.
    sceneFactory_.WaitForWaiter();
    // The job runs (held inside the model load); the clear must wait for it.
    std::thread opener([this] { sceneFactory_.OpenGate(); });
    // This blocks while the gate is shut, which is why another thread has to open it. If the gate
    // opens first, the outcome is the same.
    instance->Clear();
    opener.join();
    // One completed load and no poly data: the job ran to its end and the clear removed the
    // result.
    EXPECT_EQ(sceneFactory_.polyLoads, 1);
    EXPECT_FALSE(instance->GetPolyData());
    EXPECT_FALSE(instance->IsPolyLoading());
}

// The counterpart of the skinned load above, where the factory was asked to combine; this kind
// asks for the model uncombined.
TEST_F(InstanceLoading, SeparateModelKindsLoadWithoutCombining)
{
    AddModel("Stage");
    auto instance = MakeInstance(kKindSeparateStaticModel, false);
    EXPECT_TRUE(Load(*instance, "Stage"));
    EXPECT_FALSE(sceneFactory_.lastCombine);
}

// The play range comes from the model's motion table, not from the motion itself: \"walk\" has an
// entry there and \"run\" has none.
TEST_F(InstanceLoading, MotionsLoadOnTheJobThreadAndTakeTheModelTableRange)
{
    SModelSpec spec;
    spec.motions["walk"] = {5.0f, 50.0f, 10.0f, 40.0f};
    AddModel("Chara\\Girl", spec);
    AddMotion("Chara\\Girl", "walk");
    AddMotion("Chara\\Girl", "run");
    auto instance = MakeInstance(kKindSkinnedModel, true);
    EXPECT_TRUE(Load(*instance, "Chara\\Girl"));
    {
        CJobQueueHold hold(jobs_);
        EXPECT_TRUE(instance->SetMotion("walk", *resources_));
        EXPECT_TRUE(instance->SetNextMotion("run", *resources_));
        EXPECT_TRUE(instance->IsMotionLoading());
        EXPECT_TRUE(instance->IsNextMotionLoading());
    }
    jobs_.WaitIdle();
    ASSERT_NE(instance->GetMotionSlot(), nullptr);
    EXPECT_EQ(instance->GetMotionSlot()->GetName(), "walk");
    EXPECT_EQ(instance->GetNextMotionSlot()->GetName(), "run");
    // The table's four values land behind mode 0 and frame 0. The next motion has no entry, so its
    // state stays at the default.
    EXPECT_EQ(instance->motionState, (lumboengine::SMotionPlayState{0, 0.0f, 5.0f, 50.0f, 10.0f, 40.0f}));
    EXPECT_EQ(instance->nextMotionState, lumboengine::SMotionPlayState{});
    // A motion counts as existing when its data are there, even without a table entry, as for
    // \"run\".
    EXPECT_TRUE(instance->ExistsMotion("run", *resources_));
    EXPECT_FALSE(instance->ExistsMotion("jump", *resources_));
}

// Unlike a failed model, a failed motion does not keep the list loading: the slot is empty and the
// flag down, while the requested name remains.
TEST_F(InstanceLoading, FailedMotionLoadClearsTheMotionAndLowersTheFlag)
{
    AddModel("Chara\\Girl");
    AddMotion("Chara\\Girl", "walk");
    for (const bool threaded : {true, false}) {
        auto instance = MakeInstance(kKindSkinnedModel, threaded);
        EXPECT_TRUE(Load(*instance, "Chara\\Girl"));
        EXPECT_TRUE(instance->SetMotion("walk", *resources_));
        // As with models, only the unthreaded call can return the failure; the threaded one has
        // merely queued a job.
        EXPECT_EQ(instance->SetNextMotion("jump", *resources_), threaded);
        jobs_.WaitIdle();
        EXPECT_EQ(instance->GetNextMotionSlot(), nullptr);
        EXPECT_FALSE(list_->IsLoading());
        EXPECT_EQ(instance->GetNextMotionName(), "jump");
        const auto errors = TakeErrors();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find("ネクストモーション【 Chara\\Girl - jump 】\nの読み込みに失敗しました"_sj),
                  std::string::npos);
    }
}

// A motion is looked up under its instance's model name, so without a loaded model the request is
// refused during the call, even in threaded mode. Only one message is expected, so asking whether
// a motion exists reports nothing.
TEST_F(InstanceLoading, MotionOfAnInstanceWithoutNameFails)
{
    auto instance = MakeInstance(kKindSkinnedModel, true);
    EXPECT_FALSE(instance->SetMotion("walk", *resources_));
    EXPECT_FALSE(instance->ExistsMotion("walk", *resources_));
    const auto errors = TakeErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(
        errors[0].find("モーション【 walk 】のロードにおいて、オブジェクトがロードされていませんでした"_sj),
        std::string::npos);
}

TEST_F(InstanceLoading, SwapMotionsWaitsForRunningMotionJobs)
{
    AddModel("Chara\\Girl");
    AddMotion("Chara\\Girl", "walk", 3);
    AddMotion("Chara\\Girl", "run", 4);
    auto instance = MakeInstance(kKindSkinnedModel, true);
    EXPECT_TRUE(Load(*instance, "Chara\\Girl"));
    jobs_.WaitIdle();
    // Kept on the heap so that the helper thread can release it while this thread is blocked in
    // the swap.
    auto hold = std::make_unique<CJobQueueHold>(jobs_);
    EXPECT_TRUE(instance->SetMotion("walk", *resources_));
    EXPECT_TRUE(instance->SetNextMotion("run", *resources_));
    // The swap waits for jobs that cannot start while the queue is held, so the release has to
    // come from another thread.
    std::thread releaser([&hold] { hold->Release(); });
    // Swapped only after both jobs installed their slots: each slot lands where its job meant it.
    instance->SwapMotions();
    releaser.join();
    hold.reset();
    EXPECT_FALSE(instance->IsMotionLoading());
    EXPECT_FALSE(instance->IsNextMotionLoading());
    ASSERT_NE(instance->GetMotionSlot(), nullptr);
    ASSERT_NE(instance->GetNextMotionSlot(), nullptr);
    // Only the slots change places: \"walk\" was loaded as the motion and is now the next one, and
    // \"run\" the reverse.
    EXPECT_EQ(instance->GetMotionSlot()->GetName(), "run");
    EXPECT_EQ(instance->GetNextMotionSlot()->GetName(), "walk");
    // The names stay where they were.
    EXPECT_EQ(instance->GetMotionName(), "walk");
    EXPECT_EQ(instance->GetNextMotionName(), "run");
}

// A job may write the begin, end and loop values of its own state, so the update skips that state
// alone and still advances the other.
TEST_F(InstanceLoading, PlayStatesWaitWhileAJobMayWriteTheirRange)
{
    AddModel("Chara\\Girl");
    AddMotion("Chara\\Girl", "walk");
    auto instance = MakeInstance(kKindSkinnedModel, true);
    EXPECT_TRUE(Load(*instance, "Chara\\Girl"));
    const lumboengine::SMotionPlayState playing{1, 0.0f, 0.0f, 100.0f, 0.0f, 0.0f};
    {
        CJobQueueHold hold(jobs_);
        EXPECT_TRUE(instance->SetMotion("walk", *resources_));
        // Both states start out equal, so the pending job is the only reason for them to differ
        // after the update.
        instance->motionState = playing;
        instance->nextMotionState = playing;
        EXPECT_TRUE(list_->UpdateAll(100, 1));
        EXPECT_FLOAT_EQ(instance->motionState.frame, 0.0f);
        EXPECT_FLOAT_EQ(instance->nextMotionState.frame, 3.0f);
    }
    jobs_.WaitIdle();
    EXPECT_TRUE(list_->UpdateAll(100, 1));
    // The frame is 3 and not 6: the update skipped during the hold is not made up later.
    EXPECT_FLOAT_EQ(instance->motionState.frame, 3.0f);
}

// The reset waits for the pending job; otherwise the job could install its slot after the reset
// had emptied it.
TEST_F(InstanceLoading, ResetNextMotionWaitsAndKeepsTheName)
{
    AddModel("Chara\\Girl");
    AddMotion("Chara\\Girl", "run");
    auto instance = MakeInstance(kKindSkinnedModel, true);
    EXPECT_TRUE(Load(*instance, "Chara\\Girl"));
    // A mode other than the default, so that the comparison below shows the state really was
    // reset.
    instance->nextMotionState.mode = 2;
    {
        auto hold = std::make_unique<CJobQueueHold>(jobs_);
        EXPECT_TRUE(instance->SetNextMotion("run", *resources_));
        std::thread releaser([&hold] { hold->Release(); });
        instance->ResetNextMotion();
        // Joined before the hold goes out of scope, because the thread still uses it through a
        // reference.
        releaser.join();
    }
    EXPECT_FALSE(instance->IsNextMotionLoading());
    EXPECT_EQ(instance->GetNextMotionSlot(), nullptr);
    EXPECT_EQ(instance->nextMotionState, lumboengine::SMotionPlayState{});
    EXPECT_EQ(instance->GetNextMotionName(), "run");
}

// Light parameters follow the model rule, not the motion rule: a failed load leaves the flag up
// and the list empty.
TEST_F(InstanceLoading, LightParametersLoadAndFailWithTheFlagUp)
{
    fileimage::CFileImageMaker maker;
    lumboengine::CLightParamList values;
    values.Set(3, 0.75f);
    values.Write(maker);
    AddZlb("Light\\Day.lit", maker.bytes);
    auto instance = MakeInstance(kKindLightParams, true);
    EXPECT_TRUE(Load(*instance, "Light\\Day.lit"));
    jobs_.WaitIdle();
    EXPECT_FALSE(instance->IsLightLoading());
    instance->GetLightParams().Visit([](const lumboengine::CLightParamList* list) {
        // The visitor can be handed null when no list is loaded, so the pointer is checked before
        // it is read.
        ASSERT_NE(list, nullptr);
        EXPECT_FLOAT_EQ(list->Get(3), 0.75f);
    });

    auto missing = MakeInstance(kKindLightParams, true);
    EXPECT_TRUE(Load(*missing, "Light\\Night.lit"));
    jobs_.WaitIdle();
    EXPECT_TRUE(missing->IsLightLoading());
    EXPECT_TRUE(missing->GetLightParams().IsEmpty());
    const auto errors = TakeErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("ライトパラメータデータ【 Light\\Night.lit 】\nの読み込みに失敗しました"_sj),
              std::string::npos);
}

// Covers how an effect's own range fills the motion state, when it is left out, and how a play
// mode asked for during the load takes effect once the effect is there.
TEST_F(InstanceLoading, ParticleEffectTakesItsRangeAndStartsThePendingPlayMode)
{
    services_.effectRange = {2, 60, 10, 30};
    auto instance = MakeInstance(kKindParticleEffect, true);
    {
        CJobQueueHold hold(jobs_);
        EXPECT_TRUE(Load(*instance, "Fire"));
        // Set while the job is still queued; the finished load moves it into the state's mode and
        // puts the pending value back to 0.
        instance->pendingPlayMode = 2;
    }
    jobs_.WaitIdle();
    EXPECT_FALSE(instance->IsParticleLoading());
    EXPECT_EQ(instance->motionState, (lumboengine::SMotionPlayState{2, 0.0f, 2.0f, 60.0f, 10.0f, 30.0f}));
    EXPECT_EQ(instance->pendingPlayMode.load(), 0u);

    // A begin set before the effect came keeps all four values; no loop makes the loop the range.
    services_.effectRange = {0, 40, -1, 7};
    auto preset = MakeInstance(kKindParticleEffect, false);
    preset->motionState.begin = 5.0f;
    EXPECT_TRUE(Load(*preset, "Smoke"));
    // Begin 5 was already set, so none of the range 0 to 40 is copied, and end and loop keep their
    // zeros.
    EXPECT_EQ(preset->motionState, (lumboengine::SMotionPlayState{0, 0.0f, 5.0f, 0.0f, 0.0f, 0.0f}));
    auto plain = MakeInstance(kKindParticleEffect, false);
    EXPECT_TRUE(Load(*plain, "Smoke"));
    // The loop start of -1 means no loop, so the loop becomes 0 to 40 like the range, and the loop
    // end of 7 is ignored.
    EXPECT_EQ(plain->motionState, (lumboengine::SMotionPlayState{0, 0.0f, 0.0f, 40.0f, 0.0f, 40.0f}));

    sceneFactory_.failEffects = true;
    auto failed = MakeInstance(kKindParticleEffect, false);
    EXPECT_FALSE(Load(*failed, "Broken"));
    EXPECT_TRUE(failed->IsParticleLoading());
    const auto errors = TakeErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("パーティクルエフェクト【 Broken 】\nの読み込みに失敗しました"_sj),
              std::string::npos);
}

// The batch form hands the job to the caller instead of queuing it. An empty result can mean that
// nothing needs doing, that the load is already done, or that it failed, so the flag and data tell
// these apart.
TEST_F(InstanceLoading, BatchLoadQueuesNothingAndLoadsAtOnceWhenNotThreaded)
{
    AddModel("Chara\\Girl");
    // Threaded: the job comes back unqueued, with the flag up.
    auto threaded = MakeInstance(kKindStaticModel, true);
    auto job = threaded->MakeLoadJob("Chara\\Girl", *textures_, *resources_);
    ASSERT_TRUE(job);
    EXPECT_TRUE(threaded->IsPolyLoading());
    // The name is already being loaded, so no second job is made for it.
    EXPECT_FALSE(threaded->MakeLoadJob("Chara\\Girl", *textures_, *resources_));
    // The flag went up when the job was made, and only running the job lowers it, so the caller
    // must queue what it was given. Detaching passes the pointer on to the queue.
    jobs_.Push(job.Detach());
    jobs_.WaitIdle();
    EXPECT_TRUE(threaded->GetPolyData());
    EXPECT_FALSE(threaded->IsPolyLoading());

    // Not threaded: the model is there when the call returns, and a later load of the name keeps it.
    auto direct = MakeInstance(kKindStaticModel, false);
    EXPECT_FALSE(direct->MakeLoadJob("Chara\\Girl", *textures_, *resources_));
    EXPECT_TRUE(direct->GetPolyData());
    EXPECT_FALSE(direct->IsPolyLoading());
    EXPECT_TRUE(Load(*direct, "Chara\\Girl"));
    EXPECT_TRUE(direct->GetPolyData());

    // Not threaded and missing: reported, and the scene stays loading as it would in threaded mode.
    auto missing = MakeInstance(kKindStaticModel, false);
    EXPECT_FALSE(missing->MakeLoadJob("Nobody", *textures_, *resources_));
    EXPECT_TRUE(missing->IsPolyLoading());
    EXPECT_EQ(TakeErrors().size(), 1u);
}

// Only lights and effects in threaded mode yield a job here. A billboard, an empty name and an
// instance without a kind yield none even when threaded, and none of them leaves a flag up.
TEST_F(InstanceLoading, BatchLoadOfLightsAndEffects)
{
    fileimage::CFileImageMaker maker;
    lumboengine::CLightParamList().Write(maker);
    AddZlb("Light\\Day.lit", maker.bytes);
    AddZlb("Sign\\Sign.png", {1});
    struct SCase {
        uint32_t kind;
        const char* name;
        bool threaded;
        bool job;
    };
    const SCase cases[] = {
        {kKindLightParams, "Light\\Day.lit", true, true},
        {kKindLightParams, "Light\\Day.lit", false, false},
        {kKindParticleEffect, "Fire", true, true},
        {kKindParticleEffect, "Fire", false, false},
        {lumboengine::kKindBillboard, "Sign", true, false},
        {kKindLightParams, "", true, false},
        {kKindNone, "Thing", true, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " " + c.name + (c.threaded ? " threaded" : ""));
        auto instance = MakeInstance(c.kind, c.threaded);
        auto job = instance->MakeLoadJob(c.name, *textures_, *resources_);
        EXPECT_EQ(static_cast<bool>(job), c.job);
        // The flag goes up exactly when a job is returned, so a caller that queues each job it
        // gets leaves no instance loading.
        EXPECT_EQ(instance->IsLoading(), c.job);
        EXPECT_EQ(instance->GetName(), c.name);
        if (job) {
            jobs_.Push(job.Detach());
            jobs_.WaitIdle();
        }
        EXPECT_FALSE(instance->IsLoading());
    }
    EXPECT_TRUE(TakeErrors().empty());
}

// Reloading the same name keeps the motion and its state, while another name clears both first.
TEST_F(InstanceLoading, ReloadClearsBeforeLoadingAnotherName)
{
    AddModel("A");
    AddModel("B");
    AddMotion("A", "walk");
    auto instance = MakeInstance(kKindSkinnedModel, true);
    EXPECT_TRUE(instance->Reload("A", *textures_, *resources_));
    EXPECT_TRUE(instance->SetMotion("walk", *resources_));
    jobs_.WaitIdle();
    instance->motionState.mode = 2;
    EXPECT_TRUE(instance->Reload("A", *textures_, *resources_));
    EXPECT_NE(instance->GetMotionSlot(), nullptr);
    EXPECT_TRUE(instance->Reload("B", *textures_, *resources_));
    // Checked before the queue is drained: the old motion is gone as soon as the call returns, not
    // when the new model arrives.
    EXPECT_EQ(instance->GetMotionSlot(), nullptr);
    EXPECT_EQ(instance->motionState, lumboengine::SMotionPlayState{});
    jobs_.WaitIdle();
    EXPECT_EQ(instance->GetPolyData()->GetName(), "B");
}

// Repeats loads, swaps, slot changes, cache trims and clears without waiting between rounds, so
// they meet the job thread at varying points.
TEST_F(InstanceLoading, ManyInstancesLoadAndClearAgainstTheJobThread)
{
    AddModel("Chara\\Girl");
    AddMotion("Chara\\Girl", "walk");
    for (int round = 0; round < 20; ++round) {
        auto instance = MakeInstance(kKindSkinnedModel, true);
        EXPECT_TRUE(Load(*instance, "Chara\\Girl"));
        EXPECT_TRUE(instance->SetMotion("walk", *resources_));
        // The swap waits for the motion job, so only odd rounds can reach the clear with that job
        // still pending.
        if (round % 2 == 0) {
            instance->SwapMotions();
        }
        // Adds an instance and empties its slot at once, so the list changes while jobs may be
        // running.
        list_->Slots()[static_cast<size_t>(list_->Add(&collision_))].reset();
        // Trims the caches while a job may still be loading from them.
        resources_->TrimCaches();
        instance->Clear();
    }
    jobs_.WaitIdle();
    EXPECT_FALSE(list_->IsLoading());
}

}  // namespace
}  // namespace scenetest
