// Instances and their list: slots, kinds, play states, matrices, placement
// and the collision registration, billboard frames and models from points.
#include <gtest/gtest.h>

#include <cmath>

#include "base/file.h"
#include "base/sjis_literal.h"
#include "engine3d/core/light_param_list.h"
#include "engine3d/scene/scene_test_fixture.h"

namespace scenetest {
namespace {

using lumboengine::CInstance;
using lumboengine::SMotionPlayState;

class SceneInstance : public CInstanceFixture {};

TEST_F(SceneInstance, AddReusesTheFirstEmptySlot)
{
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(list_->Add(&collision_), i);
    }
    // Emptying a slot moves nothing, so the other instances keep their numbers. Slots 2 and 4 are
    // now holes in a list of five.
    list_->Slots()[2].reset();
    list_->Slots()[4].reset();
    EXPECT_FALSE(list_->Get(2));
    // Numbers outside the list give an empty result, just like an empty slot.
    EXPECT_FALSE(list_->Get(-1));
    EXPECT_FALSE(list_->Get(5));
    // The holes are filled from the front, 2 and then 4. The third Add finds none left and extends
    // the list with slot 5.
    EXPECT_EQ(list_->Add(&collision_), 2);
    EXPECT_EQ(list_->Add(&collision_), 4);
    EXPECT_EQ(list_->Add(&collision_), 5);
    EXPECT_EQ(list_->Get(3)->GetOwner(), list_.get());
}

TEST_F(SceneInstance, SetThreadedReachesEveryInstanceAndNewOnes)
{
    auto first = MakeInstance(lumboengine::kKindNone, true);
    // The setting has to do two things: reach the instance that already exists and be remembered
    // for the one added below.
    list_->SetThreaded(false);
    EXPECT_FALSE(first->IsThreaded());
    EXPECT_FALSE(list_->Get(list_->Add(&collision_))->IsThreaded());
}

TEST_F(SceneInstance, KindsWithoutALoadStoreTheNameAndFail)
{
    for (const uint32_t kind : {0u, 5u, 6u, 7u, 9u}) {
        SCOPED_TRACE(kind);
        auto instance = MakeInstance(kind, true);
        EXPECT_FALSE(Load(*instance, "Thing"));
        EXPECT_EQ(instance->GetName(), "Thing");
        // The name was stored by the failed call, so the same name now counts as no change and
        // succeeds without trying to load anything.
        EXPECT_TRUE(Load(*instance, "Thing"));
    }
    // The refusal shows in the result alone; no notice goes out.
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(SceneInstance, PlayStatesAdvanceLoopClampAndStop)
{
    // A state lists mode, frame, begin, end, loop begin and loop end. Mode 0 is stopped, 1 plays
    // once and 2 loops.
    struct SCase {
        const char* what;
        SMotionPlayState state;
        int32_t elapsed;
        SMotionPlayState expected;
    };
    // Time turns into frames at 30 a second, so 100 ms are 3 frames. In the first case 19 + 3 = 22
    // lies 2 past the loop end of 20 and lands on 10 + 2 = 12. In the third, the loop of 20 to 40
    // is cut to the end at 10, leaving frame 10. Playing once, 95 + 30 = 125 is held at 100 and
    // the mode drops to 0, while mode 5 is held too but keeps its mode.
    const SCase cases[] = {
        {"loop 19 -> 22 wraps to 12",
         {2, 19.0f, 0.0f, 100.0f, 10.0f, 20.0f},
         100,
         {2, 12.0f, 0.0f, 100.0f, 10.0f, 20.0f}},
        {"empty loop sits on its begin",
         {2, 50.0f, 0.0f, 100.0f, 30.0f, 30.0f},
         100,
         {2, 30.0f, 0.0f, 100.0f, 30.0f, 30.0f}},
        {"loop outside the range is clamped",
         {2, 35.0f, 0.0f, 10.0f, 20.0f, 40.0f},
         0,
         {2, 10.0f, 0.0f, 10.0f, 20.0f, 40.0f}},
        {"once stops at the end",
         {1, 95.0f, 0.0f, 100.0f, 0.0f, 0.0f},
         1000,
         {0, 100.0f, 0.0f, 100.0f, 0.0f, 0.0f}},
        {"stopped stays", {0, 7.0f, 0.0f, 100.0f, 0.0f, 0.0f}, 1000, {0, 7.0f, 0.0f, 100.0f, 0.0f, 0.0f}},
        {"other modes run on",
         {5, 95.0f, 0.0f, 100.0f, 0.0f, 0.0f},
         1000,
         {5, 100.0f, 0.0f, 100.0f, 0.0f, 0.0f}},
        {"below the begin", {1, -4.0f, 2.0f, 100.0f, 0.0f, 0.0f}, 0, {1, 2.0f, 2.0f, 100.0f, 0.0f, 0.0f}},
    };
    auto instance = MakeInstance(lumboengine::kKindNone, true);
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        instance->motionState = c.state;
        instance->nextMotionState = c.state;
        // One call moves both states by the same rules, so each case is checked on the current and
        // on the next motion.
        instance->AdvancePlayStates(c.elapsed);
        EXPECT_EQ(instance->motionState, c.expected);
        EXPECT_EQ(instance->nextMotionState, c.expected);
    }
}

TEST_F(SceneInstance, UpdateAllScalesTimeOnlyForTimeScaledInstances)
{
    auto scaled = MakeInstance(lumboengine::kKindNone, true);
    auto plain = MakeInstance(lumboengine::kKindNone, true);
    plain->timeScaled = false;
    for (auto* instance : {scaled.get(), plain.get()}) {
        // The end at frame 1000 is far enough away that the first update is not clamped.
        instance->motionState = {1, 0.0f, 0.0f, 1000.0f, 0.0f, 0.0f};
    }
    list_->Slots().emplace_back();  // an empty slot is passed over
    EXPECT_TRUE(list_->UpdateAll(100, 3));
    // 100 ms times 3 are 300 ms, or 9 frames. The plain instance sees the bare 100 ms, or 3
    // frames.
    EXPECT_FLOAT_EQ(scaled->motionState.frame, 9.0f);
    EXPECT_FLOAT_EQ(plain->motionState.frame, 3.0f);
    // A huge scale does not overflow the elapsed time.
    EXPECT_TRUE(list_->UpdateAll(1 << 30, 1 << 30));
    // The product is 2 to the power of 60, which does not fit in 32 bits. Time that wrapped around
    // would not bring the frame to its end at 1000.
    EXPECT_FLOAT_EQ(scaled->motionState.frame, 1000.0f);
}

TEST_F(SceneInstance, PoseFollowsMotionBlendAndShow)
{
    AddModel("Chara\\Girl");
    // Walk and run have three tracks and wave has one; the blend below depends on this difference.
    AddMotion("Chara\\Girl", "walk", 3);
    AddMotion("Chara\\Girl", "run", 3);
    AddMotion("Chara\\Girl", "wave", 1);
    auto instance = MakeInstance(lumboengine::kKindSkinnedModel, false);
    ASSERT_TRUE(Load(*instance, "Chara\\Girl"));
    auto* skeleton = services_.lastSkeleton;
    // No motion is set yet, so the skeleton is reset but gets no pose.
    list_->UpdateAll(16, 1);
    EXPECT_TRUE(skeleton->poses.empty());
    ASSERT_TRUE(instance->SetMotion("walk", *resources_));
    ASSERT_TRUE(instance->SetNextMotion("run", *resources_));
    // The updates from here on pass no time, so the frames stay at 1 and 2 and the pose texts can
    // be compared exactly.
    instance->motionState = {2, 1.0f, 0.0f, 100.0f, 0.0f, 100.0f};
    instance->nextMotionState = {2, 2.0f, 0.0f, 100.0f, 0.0f, 100.0f};
    // A next motion alone changes nothing: while blend is off, walk is posed by itself.
    list_->UpdateAll(0, 1);
    instance->blend = true;
    instance->blendWeight = 0.5f;
    list_->UpdateAll(0, 1);
    ASSERT_TRUE(instance->SetNextMotion("wave", *resources_));
    // Wave has one track against the three of walk, so the two cannot be blended and walk is posed
    // alone.
    list_->UpdateAll(0, 1);
    instance->show = false;
    // A hidden instance gets no pose.
    list_->UpdateAll(0, 1);
    EXPECT_EQ(skeleton->poses,
              (std::vector<std::string>{"walk@1.000000/0", "walk@1.000000+run@2.000000*0.500000",
                                        "walk@1.000000/0"}));
    // Five updates ran and each reset the bones, including the one without a motion and the hidden
    // one, though just three of them left a pose.
    EXPECT_EQ(skeleton->resets, 5);
}

TEST_F(SceneInstance, RotationAndWorldMatrices)
{
    auto instance = MakeInstance(lumboengine::kKindNone, true);
    // Three different angles, so swapped axes or another order of the turns would change the
    // result.
    instance->rotation = {30.0f, 45.0f, 60.0f};
    instance->UpdateRotationMatrix();
    // The factor is pi / 180, turning degrees into radians.
    const float cx = std::cos(30.0f * 0.017453292f), sx = std::sin(30.0f * 0.017453292f);
    const float cy = std::cos(45.0f * 0.017453292f), sy = std::sin(45.0f * 0.017453292f);
    const float cz = std::cos(60.0f * 0.017453292f), sz = std::sin(60.0f * 0.017453292f);
    // Written out for row vectors. The first angle turns about the y axis, the second about x and
    // the third about z, applied in that order. With the first angle alone the top row becomes
    // (cx, 0, -sx), which is a turn about y.
    const float expected[16] = {
        cz * cx - sy * sx * sz, sy * sx * cz + sz * cx, -cy * sx, 0, -sz * cy, cz * cy, sy, 0,
        sy * cx * sz + cz * sx, sz * sx - sy * cx * cz, cy * cx,  0, 0,        0,       0,  1};
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(instance->rotationMatrix.m[i], expected[i], 1e-6f) << i;
    }

    // W = (B x S) x R x T: base scale 2 and offset (1, 0, 0), scale (1, 3, 1), a quarter turn about y,
    // position.
    instance->SetModelBaseMatrix(lumboengine::MultiplyScalingTranslation(
        lumboengine::MakeScalingMatrix(2, 2, 2), math3d::SMatrix44::Translation(1, 0, 0)));
    // The scale is uneven on purpose: applied after the turn it would stretch another axis, giving
    // (-2, 9, 0) before the move and not (-6, 3, 0).
    instance->scale = {1.0f, 3.0f, 1.0f};
    instance->rotation = {0.0f, 0.0f, 90.0f};
    instance->UpdateRotationMatrix();
    instance->SetPosition(10.0f, 20.0f, 30.0f);
    const math3d::SVector3 p = math3d::SVector3{1.0f, 1.0f, 0.0f}.Transform(instance->GetWorldMatrix());
    // Base: (3, 2, 0); scaled: (3, 6, 0); about z by 90 degrees: (-6, 3, 0); moved.
    EXPECT_NEAR(p.x, 4.0f, 1e-5f);
    EXPECT_NEAR(p.y, 23.0f, 1e-5f);
    EXPECT_NEAR(p.z, 30.0f, 1e-5f);

    const math3d::SMatrix44 st = lumboengine::MultiplyScalingTranslation(
        lumboengine::MakeScalingMatrix(2, 3, 4), math3d::SMatrix44::Translation(5, 6, 7));
    // The offsets in the last row stay 5, 6, 7, because the scaling comes first. The other order
    // would scale them as well, to 10, 18 and 28.
    const float product[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 5, 6, 7, 1};
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(st.m[i], product[i]) << i;
    }
}

TEST_F(SceneInstance, PositionChangesReRegisterModelsWithCollisionObjects)
{
    SModelSpec room;
    room.collision = true;
    AddModel("Room", room);
    AddModel("Chair");
    auto withCollision = MakeInstance(lumboengine::kKindStaticModel, false);
    ASSERT_TRUE(Load(*withCollision, "Room"));
    auto without = MakeInstance(lumboengine::kKindStaticModel, false);
    ASSERT_TRUE(Load(*without, "Chair"));
    // Loading alone has registered the room once. The chair has no collision object and adds
    // nothing.
    EXPECT_EQ(collision_.SetCount(), 1u);

    // The instance already stands at the origin, so this is no change and nothing is registered
    // again.
    withCollision->SetPosition(0.0f, 0.0f, 0.0f);
    EXPECT_EQ(collision_.SetCount(), 1u);
    withCollision->SetPosition(1.0f, 2.0f, 3.0f);
    without->SetPosition(1.0f, 2.0f, 3.0f);
    ASSERT_EQ(collision_.SetCount(), 2u);
    EXPECT_EQ(collision_.sets[1], (math3d::SVector3{1.0f, 2.0f, 3.0f}));
    // NaN never equals itself, so the second call with the same values counts as a change too.
    // Both calls register, taking the count from 2 to 4.
    withCollision->SetPosition(NAN, 2.0f, 3.0f);
    withCollision->SetPosition(NAN, 2.0f, 3.0f);
    EXPECT_EQ(collision_.SetCount(), 4u);

    collision_.fail = true;
    withCollision->SetPosition(4.0f, 5.0f, 6.0f);
    // The new position stays although the registration failed; the failure shows as a notice.
    EXPECT_EQ(withCollision->GetPosition(), (math3d::SVector3{4.0f, 5.0f, 6.0f}));
    const auto errors = TakeErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("位置変更にともなう衝突判定データの更新に失敗しました"_sj), std::string::npos);

    // Clearing takes the model out and rebuilds the world on the job thread.
    withCollision->Clear();
    // The rebuild runs as a job, so the counters below are settled only once the queue is idle.
    jobs_.WaitIdle();
    EXPECT_EQ(collision_.removes, 1);
    EXPECT_EQ(collision_.rebuilds, 1);
    // The base matrix came from the model and goes back to identity with it.
    EXPECT_EQ(withCollision->GetModelBaseMatrix(), math3d::SMatrix44::Identity());
}

TEST_F(SceneInstance, BillboardFramesCountUntilTheFirstGap)
{
    for (const char* name : {"Sign\\Sign.png", "Sign\\Sign[1].png", "Sign\\Sign[3].png", "Lamp\\Lamp.png",
                             "Lamp\\Lamp[1].png", "Lamp\\Lamp[2].png"}) {
        // One byte is no picture, yet the counts below come out right: finding the frames takes
        // the names, not the contents.
        AddZlb(name, {1});
    }
    struct SCase {
        const char* name;
        bool result;
        uint32_t frames;
    };
    // Sign has no frame 2, so its frame 3 is not reached and the count is 2. Lamp has the plain
    // file and frames 1 and 2, which makes 3. The last two cases find no file and leave the count
    // alone, whether the load fails or succeeds.
    const SCase cases[] = {{"Sign", true, 2}, {"Lamp", true, 3}, {"Nothing", false, 7}, {"", true, 7}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto instance = MakeInstance(lumboengine::kKindBillboard, true);
        // No case counts up to 7, so a 7 afterwards means the load did not write the field.
        instance->billboardFrameCount = 7;
        EXPECT_EQ(Load(*instance, c.name), c.result);
        EXPECT_EQ(instance->billboardFrameCount, c.frames);
    }
}

TEST_F(SceneInstance, ModelFromPointsLoadsAtOnceAndRegistersCollision)
{
    SModelSpec spec;
    spec.collision = true;
    // The fake factory gives out registered models only, so the one built from points needs its
    // spec as well.
    sceneFactory_.AddModel("", spec);
    auto instance = MakeInstance(lumboengine::kKindStaticModel, true);
    // Differs from the 0.5 of the fake model, so the check below shows that building from points
    // keeps the margin set on the instance.
    instance->SetBoundingMargin(0.3f);
    const std::vector<std::array<float, 3>> points{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    // One colour for each of the three points.
    const std::vector<std::array<float, 4>> colours(3, {1, 1, 1, 1});
    EXPECT_TRUE(instance->CreatePolyDataFromPoints(points, colours, true, *textures_, *resources_));
    EXPECT_TRUE(instance->GetPolyData());
    // The data is there when the call returns, with no job to wait for.
    EXPECT_FALSE(instance->IsPolyLoading());
    EXPECT_FLOAT_EQ(instance->GetBoundingMargin(), 0.3f);
    EXPECT_EQ(collision_.SetCount(), 1u);

    collision_.fail = true;
    // A failed registration makes the call fail, but the new model stays on the instance.
    EXPECT_FALSE(instance->CreatePolyDataFromPoints(points, colours, true, *textures_, *resources_));
    EXPECT_TRUE(instance->GetPolyData());
    // The factory now knows no model, so this time the data itself cannot be made, and the
    // instance is left without any, not with the previous model.
    sceneFactory_.models.clear();
    EXPECT_FALSE(instance->CreatePolyDataFromPoints(points, colours, false, *textures_, *resources_));
    EXPECT_FALSE(instance->GetPolyData());
    // Both reports of the step show in one notice.
    const auto errors = TakeErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("ポリゴンデータ【  】\nからの衝突判定マップの作成に失敗しました"_sj),
              std::string::npos);
    EXPECT_NE(errors[0].find("ポリゴンデータの作成に失敗しました"_sj), std::string::npos);
}

TEST_F(SceneInstance, SaveLightParamsWritesTheBlockOfLightInstancesOnly)
{
    auto light = MakeInstance(lumboengine::kKindLightParams, true);
    const std::string path = folder_.Engine() + "\\light.lit";
    EXPECT_FALSE(light->SaveLightParams(""));
    ASSERT_TRUE(light->SaveLightParams(path));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(filesystem::ReadFileToVector(path, bytes));
    // The file is the bare block: its size matches exactly, with nothing before or after it.
    EXPECT_EQ(bytes.size(), lumboengine::CLightParamList::kBlockSize);
    auto model = MakeInstance(lumboengine::kKindStaticModel, true);
    // The path was good enough for the light instance, so the refusal comes from the kind.
    EXPECT_FALSE(model->SaveLightParams(path));
    // Saving does not create missing folders.
    EXPECT_FALSE(light->SaveLightParams(folder_.Engine() + "\\missing\\folder\\light.lit"));
}

TEST_F(SceneInstance, CornerOffsetsAreBounded)
{
    auto instance = MakeInstance(lumboengine::kKindBillboard, true);
    EXPECT_TRUE(instance->SetCornerOffset(3, 1.0f, 2.0f, 3.0f));
    // There are four corners, 0 to 3. A number past them is refused, and corner 3 keeps the value
    // set before.
    EXPECT_FALSE(instance->SetCornerOffset(4, 1.0f, 2.0f, 3.0f));
    EXPECT_EQ(instance->cornerOffsets[3], (math3d::SVector3{1.0f, 2.0f, 3.0f}));
}

}  // namespace
}  // namespace scenetest
