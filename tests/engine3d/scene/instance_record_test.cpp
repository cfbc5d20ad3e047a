// Queries on an instance's model and skeleton, debug lines, and the save
// record of instances and of the list.
#include <gtest/gtest.h>

#include <cmath>

#include "base/file_image.h"
#include "engine3d/core/light_param_list.h"
#include "engine3d/scene/scene_test_fixture.h"

namespace scenetest {
namespace {

using lumboengine::CInstance;
using lumboengine::SMotionPlayState;

// Asks instances about their model and skeleton, draws debug lines from skeleton links, and writes
// instances to a byte image that a second instance or list reads back. A model or motion has to be
// added under its name before an instance can load it. An instance made with true as second
// argument loads its model on the job thread, so the result is there only after WaitIdle. The save
// tests read the image unchanged, cut short or with single bytes altered.
class InstanceQuery : public CInstanceFixture {};
class InstanceSave : public CInstanceFixture {};

TEST_F(InstanceQuery, WithoutPolyDataEveryQueryGivesItsEmptyAnswer)
{
    auto instance = MakeInstance(lumboengine::kKindStaticModel, false);
    // Bone 0 gets a matrix that moves a point by (1, 2, 3). The unmoved point and the identity
    // matrix below therefore come from the missing poly data and not from an index past the table.
    services_.lastSkeleton->matrices.assign(2, math3d::SMatrix44::Translation(1, 2, 3));
    std::string name = "kept";
    float height = 5.0f;
    // Starts away from zero because a failed IntersectSegment still clears its output; a failed
    // GetMaterialName leaves the string as it was.
    math3d::SVector3 hit{1.0f, 1.0f, 1.0f};
    EXPECT_EQ(instance->TransformByBone({1.0f, 2.0f, 3.0f}, 0), (math3d::SVector3{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(instance->GetBoneWorldMatrix(0), math3d::SMatrix44::Identity());
    EXPECT_EQ(instance->GetMaterialCount(), 0);
    EXPECT_FALSE(instance->GetMaterialName(0, name));
    EXPECT_EQ(name, "kept");
    EXPECT_EQ(instance->GetBoneCount(), 0);
    EXPECT_EQ(instance->GetTextureMemorySize(), 0);
    EXPECT_EQ(instance->GetModelInfoText(), "");
    EXPECT_EQ(instance->GetModelTextureText(), "");
    EXPECT_FALSE(instance->GetGroundHeight(0.0f, 0.0f, height));
    EXPECT_FALSE(instance->IntersectSegment({}, {0.0f, 0.0f, 1.0f}, math3d::SMatrix44::Identity(), hit));
    EXPECT_EQ(hit, math3d::SVector3{});
}

TEST_F(InstanceQuery, ModelAndBoneQueries)
{
    SModelSpec spec;
    spec.materials = {"skin", "cloth"};
    spec.bones = 3;
    spec.textureMemory = 4096;
    spec.hasGrid = true;
    spec.height = 1.5f;
    spec.hit = {1.0f, 2.0f, 3.0f};
    AddModel("Chara\\Girl", spec);
    auto instance = MakeInstance(lumboengine::kKindSkinnedModel, false);
    ASSERT_TRUE(Load(*instance, "Chara\\Girl"));
    auto* skeleton = services_.lastSkeleton;
    // Two matrices for a model of three bones: GetBoneCount still gives the model's 3, while
    // TransformByBone goes by this table, so bone 2 counts as out of range.
    skeleton->matrices = {math3d::SMatrix44::Identity(), math3d::SMatrix44::Translation(0, 1, 0)};
    skeleton->rotations = {math3d::SQuaternion(0, 0, 0, 1)};
    instance->SetPosition(10.0f, 0.0f, 0.0f);

    // The bone moves (1, 0, 0) to (1, 1, 0) and the instance's position then adds 10 to x. A bad
    // index skips both steps.
    EXPECT_EQ(instance->TransformByBone({1.0f, 0.0f, 0.0f}, 1), (math3d::SVector3{11.0f, 1.0f, 0.0f}));
    EXPECT_EQ(instance->TransformByBone({1.0f, 0.0f, 0.0f}, 2), (math3d::SVector3{1.0f, 0.0f, 0.0f}));
    EXPECT_EQ(instance->TransformByBone({1.0f, 0.0f, 0.0f}, -1), (math3d::SVector3{1.0f, 0.0f, 0.0f}));
    EXPECT_EQ(instance->GetBoneWorldMatrix(1), math3d::SMatrix44::Translation(10, 1, 0));
    EXPECT_EQ(instance->GetMaterialCount(), 2);
    std::string name;
    EXPECT_TRUE(instance->GetMaterialName(1, name));
    EXPECT_EQ(name, "cloth");
    EXPECT_FALSE(instance->GetMaterialName(2, name));
    EXPECT_FALSE(instance->GetMaterialName(-1, name));
    EXPECT_EQ(instance->GetBoneCount(), 3);
    math3d::SVector3 degrees{9.0f, 9.0f, 9.0f};
    EXPECT_TRUE(instance->GetBoneRotation(0, degrees));
    EXPECT_EQ(degrees, math3d::SVector3{});
    EXPECT_FALSE(instance->GetBoneRotation(2, degrees));
    EXPECT_EQ(instance->GetTextureMemorySize(), 4096);
    EXPECT_EQ(instance->GetModelInfoText(), "info Chara\\Girl");
    float height = 0.0f;
    EXPECT_TRUE(instance->GetGroundHeight(0.0f, 0.0f, height));
    EXPECT_FLOAT_EQ(height, 1.5f);
    // The model answers in its own coordinates; the instance gives the hit back in the world.
    math3d::SVector3 hit;
    EXPECT_TRUE(instance->IntersectSegment({}, {0.0f, 0.0f, 1.0f}, math3d::SMatrix44::Identity(), hit));
    EXPECT_EQ(hit, (math3d::SVector3{11.0f, 2.0f, 3.0f}));
}

// The distance of every line end from the centre, per circle of 20 lines.
void ExpectCircles(const std::vector<lumboengine::SLineVertexPair>& lines, size_t first,
                   const math3d::SVector3& centre, float radius, uint32_t colour)
{
    // Three circles of 20 lines make one sphere. The ASSERT leaves only this function, not the
    // calling test, but it stops the loop from indexing past the end.
    ASSERT_GE(lines.size(), first + 60);
    for (size_t i = first; i < first + 60; ++i) {
        const auto& line = lines[i];
        for (const math3d::SVector3& p : {line.point0, line.point1}) {
            const float d = std::hypot(p.x - centre.x, p.y - centre.y, p.z - centre.z);
            EXPECT_NEAR(d, radius, 1e-4f) << i;
        }
        EXPECT_EQ(line.colour0, colour);
        EXPECT_EQ(line.colour1, colour);
    }
    // XZ first: its points keep the centre's y.
    EXPECT_FLOAT_EQ(lines[first].point0.y, centre.y);
    EXPECT_NEAR(lines[first].point0.x, centre.x + radius, 1e-5f);
    // The circles close.
    EXPECT_NEAR(lines[first + 19].point1.x, centre.x + radius, 1e-4f);
}

TEST_F(InstanceQuery, LinkShapesDrawScaledSpheresCapsulesAndHighlights)
{
    AddModel("Chara\\Girl");
    auto owner = MakeInstance(lumboengine::kKindSkinnedModel, false);
    ASSERT_TRUE(Load(*owner, "Chara\\Girl"));
    owner->scale = {5.0f, 5.0f, 5.0f};  // the owner's scale leaves the radius alone
    auto* skeleton = services_.lastSkeleton;
    skeleton->matrices = {math3d::SMatrix44::Translation(0, 1, 0)};
    lumboengine::SSkeletonLink sphere;
    sphere.shape = 0;
    sphere.p = {1.0f, 0.0f, 0.0f};
    sphere.radius = 2.0f;
    sphere.bone = 0;
    lumboengine::SSkeletonLink capsule = sphere;
    capsule.shape = 1;
    capsule.q = {1.0f, 4.0f, 0.0f};
    capsule.radius = 1.0f;
    // Bone 1 has no matrix and shape 7 below is neither sphere nor capsule, so both links draw
    // nothing.
    lumboengine::SSkeletonLink outside = sphere;
    outside.bone = 1;
    lumboengine::SSkeletonLink unknown = sphere;
    unknown.shape = 7;
    skeleton->links = {sphere, outside, capsule, unknown};

    auto lines = MakeInstance(lumboengine::kKindLineList, false);
    lines->scale = {3.0f, 1.0f, 1.0f};
    // A line from before, to show that AddLinkShapeLines starts from an empty list: the count
    // below leaves no room for it.
    lines->AddLine({}, 1, {}, 1);
    // The two numbers are link indices to highlight, counted over the whole list with the skipped
    // links in it: 0 is the sphere, 2 the capsule.
    EXPECT_TRUE(lines->AddLinkShapeLines(*owner, 0, 2));
    ASSERT_EQ(lines->lines.size(), 60u + 60u + 60u + 4u);
    // Sphere: radius 2 x this instance's scale 3, around the point moved by the bone (and the owner's scale).
    const math3d::SVector3 centre = owner->TransformByBone(sphere.p, 0);
    ExpectCircles(lines->lines, 0, centre, 6.0f, 0x40FFFF);
    // The capsule's ends keep the link's own radius of 1; the scale of 3 is applied to the sphere
    // only.
    ExpectCircles(lines->lines, 60, owner->TransformByBone(capsule.p, 0), 1.0f, 0xFFFF40);
    ExpectCircles(lines->lines, 120, owner->TransformByBone(capsule.q, 0), 1.0f, 0xFFFF40);
    // Index 180 is the first of the four lines that join the capsule's ends. The radius is added
    // along +y before the bone and owner transform, p (1, 0, 0) becoming (1, 1, 0) and q (1, 4, 0)
    // becoming (1, 5, 0), so the owner's scale does stretch this offset.
    const auto& joint = lines->lines[180];
    EXPECT_EQ(joint.point0, owner->TransformByBone({1.0f, 1.0f, 0.0f}, 0));
    EXPECT_EQ(joint.point1, owner->TransformByBone({1.0f, 5.0f, 0.0f}, 0));

    // No link has index -1, so the sphere falls back to the plain colour.
    EXPECT_TRUE(lines->AddLinkShapeLines(*owner, -1, -1));
    EXPECT_EQ(lines->lines[0].colour0, 0xFF40FFu);
}

// An instance list with an empty slot, a model with motions and everything set away from its default.
class InstanceSaveData : public InstanceSave {
protected:
    // The order matters: models and motions are registered first, loads come next, and the plain
    // fields are set last so that no load can overwrite them. A failed ASSERT here makes gtest
    // skip the test body.
    void SetUp() override
    {
        SModelSpec spec;
        spec.motions["walk"] = {0.0f, 80.0f, 10.0f, 70.0f};
        AddModel("Chara\\Girl", spec);
        AddMotion("Chara\\Girl", "walk");
        AddMotion("Chara\\Girl", "run");
        list_->Add(&collision_);
        list_->Add(&collision_);
        // Slot 0 is emptied but stays in the list, so the record holds an absent slot ahead of a
        // present one.
        list_->Slots()[0].reset();
        auto instance = list_->Get(1);
        instance->kind = lumboengine::kKindSkinnedModel;
        ASSERT_TRUE(Load(*instance, "Chara\\Girl"));
        ASSERT_TRUE(instance->SetMotion("walk", *resources_));
        ASSERT_TRUE(instance->SetNextMotion("run", *resources_));
        jobs_.WaitIdle();
        instance->SetPosition(1.0f, 2.0f, 3.0f);
        instance->rotation = {0.0f, 90.0f, 0.0f};
        instance->UpdateRotationMatrix();
        instance->scale = {2.0f, 2.0f, 2.0f};
        // Five corners take 60 bytes in the record; HugeCountsFailBeforeAnyResize relies on this
        // number for its last offset.
        instance->cornerOffsets.resize(5, {1.0f, 1.0f, 1.0f});
        instance->multiplyColour = {0.5f, 0.5f, 0.5f, 0.5f};
        instance->alpha = 0.25f;
        instance->meshValue = 3.0f;
        instance->show = false;
        instance->drawFlag = true;
        instance->drawSwitches = {0, 1};
        instance->timeScaled = false;
        instance->reservedValue = 9.0f;
        // The range 1, 99, 3, 4 differs in each value from walk's table entry 0, 80, 10, 70, which
        // lets the restore test tell which one was used.
        instance->motionState = {2, 12.0f, 1.0f, 99.0f, 3.0f, 4.0f};
        instance->nextMotionState = {1, 5.0f, 0.0f, 50.0f, 0.0f, 50.0f};
        instance->blend = true;
        instance->blendWeight = 0.75f;
        instance->targets[0] = 4;
        instance->frameRate = 60.0f;
        instance->EnsureLightParams();
        instance->GetLightParams().Visit([](lumboengine::CLightParamList* list) { list->Set(0, 0.125f); });
        instance->AddLine({1.0f, 2.0f, 3.0f}, 0xFF0000, {4.0f, 5.0f, 6.0f}, 0x00FF00);
        instance->SetBoundingMargin(0.75f);
        instance->userFlag = true;
        list_->SetThreaded(true);
        list_->Save(saved_);
    }

    fileimage::CFileImageMaker saved_;
};

TEST_F(InstanceSaveData, RestoreIntoAnEmptyListRebuildsLayoutAndReloadsAtOnce)
{
    lumboengine::CInstanceList restored(services_, &jobs_);
    fileimage::CFileImageAnalyser in(saved_.bytes);
    ASSERT_TRUE(restored.Restore(in, &collision_, *textures_, *resources_));
    EXPECT_EQ(in.GetRemaining(), 0u);
    ASSERT_EQ(restored.GetSlotCount(), 2u);
    EXPECT_FALSE(restored.Get(0));
    auto instance = restored.Get(1);
    ASSERT_TRUE(instance);
    EXPECT_TRUE(restored.IsThreaded());
    // Loaded at once, then threaded again.
    EXPECT_TRUE(instance->GetPolyData());
    ASSERT_NE(instance->GetMotionSlot(), nullptr);
    EXPECT_EQ(instance->GetMotionSlot()->GetName(), "walk");
    EXPECT_EQ(instance->GetNextMotionSlot()->GetName(), "run");
    EXPECT_TRUE(instance->IsThreaded());
    EXPECT_FALSE(restored.IsLoading());
    EXPECT_EQ(instance->GetPosition(), (math3d::SVector3{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(instance->rotationMatrix, list_->Get(1)->rotationMatrix);
    EXPECT_EQ(instance->cornerOffsets.size(), 5u);
    EXPECT_FALSE(instance->show);
    EXPECT_TRUE(instance->drawFlag);
    EXPECT_EQ(instance->drawSwitches, (std::vector<int32_t>{0, 1}));
    EXPECT_FALSE(instance->timeScaled);
    // The model's table wins over the saved range; the frame and mode come from the save.
    EXPECT_EQ(instance->motionState, (SMotionPlayState{2, 12.0f, 0.0f, 80.0f, 10.0f, 70.0f}));
    // run has no entry in the model's table, so the saved range 0 to 50 stays.
    EXPECT_EQ(instance->nextMotionState, (SMotionPlayState{1, 5.0f, 0.0f, 50.0f, 0.0f, 50.0f}));
    EXPECT_TRUE(instance->blend);
    EXPECT_EQ(instance->targets[0], 4);
    EXPECT_FLOAT_EQ(instance->frameRate, 60.0f);
    instance->GetLightParams().Visit([](const lumboengine::CLightParamList* list) {
        ASSERT_NE(list, nullptr);
        EXPECT_FLOAT_EQ(list->Get(0), 0.125f);
    });
    EXPECT_EQ(instance->lines, list_->Get(1)->lines);
    EXPECT_FLOAT_EQ(instance->GetBoundingMargin(), 0.75f);
    EXPECT_TRUE(instance->userFlag);

    // Saved again, only the range the model's table gave differs: the record keeps its size.
    fileimage::CFileImageMaker again;
    restored.Save(again);
    EXPECT_EQ(again.bytes.size(), saved_.bytes.size());
}

TEST_F(InstanceSaveData, EveryTruncatedPrefixFailsCleanly)
{
    // Runs from no bytes at all to one byte short of the full record. Each length gets a new list,
    // so a partly filled one is not carried over.
    for (size_t size = 0; size < saved_.bytes.size(); ++size) {
        lumboengine::CInstanceList restored(services_, &jobs_);
        fileimage::CFileImageAnalyser in(saved_.bytes.data(), size);
        EXPECT_FALSE(restored.Restore(in, &collision_, *textures_, *resources_)) << size;
    }
}

TEST_F(InstanceSaveData, HugeCountsFailBeforeAnyResize)
{
    // Offsets of the counts in the record of slot 1: after the slot count, the two presence bytes,
    // kind, name, position, rotation and scale.
    const size_t record = 4 + 1 + 1;
    // The record of slot 1 starts at byte 6, as the empty slot wrote only its presence byte.
    // Adding 4 for the kind, 10 letters and a terminating zero for the name and 36 for three
    // vectors gives 57 for the corner count.
    const size_t corners = record + 4 + std::string("Chara\\Girl").size() + 1 + 36;
    // The last offset skips the 4-byte corner count and five corners of 12 bytes: 57 + 4 + 60 =
    // 121, where the next count sits.
    for (const size_t offset : {size_t{0}, corners, corners + 4 + 5 * 12}) {
        std::vector<uint8_t> bytes = saved_.bytes;
        // Low byte first, the four bytes read 0x7FFFFFFF, the largest positive signed 32-bit
        // number, so a test for negative counts alone would not stop it.
        bytes[offset] = 0xFF;
        bytes[offset + 1] = 0xFF;
        bytes[offset + 2] = 0xFF;
        bytes[offset + 3] = 0x7F;
        lumboengine::CInstanceList restored(services_, &jobs_);
        fileimage::CFileImageAnalyser in(bytes);
        EXPECT_FALSE(restored.Restore(in, &collision_, *textures_, *resources_)) << offset;
    }
}

TEST_F(InstanceSave, SwappedAndFailedMotionsAreSavedByTheSlotsNames)
{
    AddModel("Chara\\Girl");
    AddMotion("Chara\\Girl", "walk");
    AddMotion("Chara\\Girl", "run");
    auto instance = MakeInstance(lumboengine::kKindSkinnedModel, false);
    ASSERT_TRUE(Load(*instance, "Chara\\Girl"));
    ASSERT_TRUE(instance->SetMotion("walk", *resources_));
    ASSERT_TRUE(instance->SetNextMotion("run", *resources_));
    instance->SwapMotions();
    fileimage::CFileImageMaker swapped;
    instance->Save(swapped);
    // jump was never added. The failed call leaves the motion slot empty and does not touch the
    // next one, which is why the second case expects no motion but still walk.
    EXPECT_FALSE(instance->SetMotion("jump", *resources_));
    fileimage::CFileImageMaker failed;
    instance->Save(failed);
    TakeErrors();

    struct SCase {
        const std::vector<uint8_t>* bytes;
        const char* motion;
        const char* next;
    };
    const SCase cases[] = {{&swapped.bytes, "run", "walk"}, {&failed.bytes, nullptr, "walk"}};
    for (const SCase& c : cases) {
        // Starts with no kind and threaded: the motions have to come from the record, and the
        // slots can be checked without WaitIdle because Restore loads at once.
        auto restored = MakeInstance(lumboengine::kKindNone, true);
        fileimage::CFileImageAnalyser in(*c.bytes);
        ASSERT_TRUE(restored->Restore(in, *textures_, *resources_));
        if (c.motion == nullptr) {
            EXPECT_EQ(restored->GetMotionSlot(), nullptr);
        } else {
            ASSERT_NE(restored->GetMotionSlot(), nullptr);
            EXPECT_EQ(restored->GetMotionSlot()->GetName(), c.motion);
        }
        ASSERT_NE(restored->GetNextMotionSlot(), nullptr);
        EXPECT_EQ(restored->GetNextMotionSlot()->GetName(), c.next);
    }
}

TEST_F(InstanceSave, AFailedLoadEndsTheRestoreNotThreaded)
{
    auto instance = MakeInstance(lumboengine::kKindStaticModel, true);
    EXPECT_TRUE(Load(*instance, "Missing"));  // threaded: the failure comes from the job
    jobs_.WaitIdle();
    fileimage::CFileImageMaker saved;
    // The name is saved although its load failed, so the restore tries the same missing model
    // again.
    instance->Save(saved);
    // Drops the first failure's error, so the single error counted at the end is the restore's
    // own.
    TakeErrors();
    auto restored = MakeInstance(lumboengine::kKindNone, true);
    fileimage::CFileImageAnalyser in(saved.bytes);
    EXPECT_FALSE(restored->Restore(in, *textures_, *resources_));
    EXPECT_FALSE(restored->IsThreaded());
    EXPECT_EQ(TakeErrors().size(), 1u);
}

TEST_F(InstanceSave, LineCountsWithTheTopBitAddNoLines)
{
    auto instance = MakeInstance(lumboengine::kKindLineList, true);
    fileimage::CFileImageMaker saved;
    instance->Save(saved);
    // The line count sits before the margin, threaded and user flag (4 + 1 + 1 bytes).
    const size_t count = saved.bytes.size() - 6 - 4;
    // The count starts 10 bytes before the end because no line data follows it. Setting its top
    // byte turns 0 into 0x80000000, which is negative as a signed 32-bit number.
    saved.bytes[count + 3] = 0x80;
    auto restored = MakeInstance(lumboengine::kKindLineList, true);
    // An old line, to show that the restore also drops lines the instance already had.
    restored->AddLine({}, 1, {}, 2);
    fileimage::CFileImageAnalyser in(saved.bytes);
    EXPECT_TRUE(restored->Restore(in, *textures_, *resources_));  // no name: nothing to load
    EXPECT_TRUE(restored->lines.empty());
    EXPECT_EQ(in.GetRemaining(), 0u);
}

}  // namespace
}  // namespace scenetest
