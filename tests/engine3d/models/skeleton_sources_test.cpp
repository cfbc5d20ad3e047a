/*
 * Checks the adapters that let a skeleton be built from poly data and posed from motion data.
 * Boned writes a model of three bones and Walk a motion with matching tracks; both are loaded from
 * bytes, wrapped by the adapters and given to CSkeleton. The bone table is deliberately not in
 * hierarchy order, so code that mixes up bone ids, table indices and parent order gives wrong
 * results. The model and motion data are handed to the adapters by reference and stay alive
 * throughout each test.
 */
#include "engine3d/models/skeleton_sources.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine3d/core/geometry3d.h"
#include "engine3d/models/memory_bone_files.h"
#include "engine3d/models/motion_data.h"
#include "engine3d/models/poly_test_support.h"

namespace {

using bonetest::CMemoryBoneFiles;
using lumboengine::CMotionData;
using lumboengine::CMotionDataSkeletonMotion;
using lumboengine::CSkeleton;
using lumboengine::TranslationOf;
using math3d::SMatrix44;
using polytest::PolyPtr;

using MotionPtr = common::CInterfacePtr<CMotionData>;

// A skinned triangle over three bones: root, then arm (child of root) and hand
// (child of arm), listed hand first so table order and hierarchy differ.
modelpack::SModel Boned()
{
    modelpack::SObject object = polytest::Strip("body", 0, 1);
    // Every vertex hangs on bone id 10, the root, with full weight.
    for (auto& vertex : object.vertices) {
        vertex.weights = {{10, 1.0f}};
    }
    modelpack::SModel model;
    model.materials = {polytest::Material("m")};
    model.objects = {object};
    // After the name come the bone's own id and its parent's id, with -1 for no parent. Ids are
    // not table positions: id 10 stands at index 1. Arm and hand each sit 10 units above their
    // parent.
    model.bones = {{"hand", 30, 20, {0, 10, 0}, {0, 0, 0, 1}},
                   {"root", 10, -1, {0, 0, 0}, {0, 0, 0, 1}},
                   {"arm", 20, 10, {0, 10, 0}, {0, 0, 0, 1}}};
    return model;
}

// One track per bone of Boned(), in its table order, each frame moving the root along x.
modelpack::SMotion Walk(float step)
{
    modelpack::SMotion motion;
    const char* names[] = {"hand", "root", "arm"};
    const int32_t ids[] = {30, 10, 20};
    const int32_t parents[] = {20, -1, 10};
    for (int t = 0; t < 3; ++t) {
        modelpack::SMotionTrack track;
        track.name = names[t];
        track.boneId = ids[t];
        track.parentId = parents[t];
        for (int frame = 0; frame < 3; ++frame) {
            modelpack::SMotionKey key;
            // Positions are relative to the parent. Only track 1, the root, moves, by step per
            // frame, so Walk(10) has it at x 20 in frame 2; the other two keep their offset of 10
            // in y.
            key.position = {t == 1 ? step * static_cast<float>(frame) : 0.0f, t == 1 ? 0.0f : 10.0f, 0.0f};
            track.keys.push_back(key);
        }
        motion.tracks.push_back(track);
    }
    return motion;
}

class SkeletonSources : public polytest::PolyFixture {
protected:
    // A failed load is recorded as a test failure, but the data is still returned, so the caller
    // runs on with it.
    MotionPtr LoadMotion(const modelpack::SMotion& motion)
    {
        const std::vector<uint8_t> bytes = modelpack::WriteMot(motion);
        MotionPtr data(new CMotionData("walk", nullptr));
        EXPECT_TRUE(data->Load(bytes.data(), bytes.size(), nullptr));
        return data;
    }

    CMemoryBoneFiles files;
};

TEST_F(SkeletonSources, ModelGivesTheBoneParentsAndTheBoneFileBesideIt)
{
    const PolyPtr poly = Load(Boned());
    ASSERT_TRUE(poly);
    const lumboengine::SSkeletonModel model = lumboengine::MakeSkeletonModel(*poly.Get());
    // Parent ids have become table indices: hand's parent id 20 is the arm at index 2, arm's
    // parent id 10 is the root at index 1, and the root keeps -1.
    EXPECT_EQ(model.parents, (std::vector<int32_t>{2, -1, 1}));
    EXPECT_EQ(model.path, "Chara\\Rock\\Rock.pol");

    modelpack::SBoneFile bone;
    bone.settings.resize(3);
    bone.settings[0].drag = 0.25f;
    // Stored under the model's path with the extension replaced, which is where the skeleton has
    // to look for it.
    files.files["Chara\\Rock\\Rock.bone"] = modelpack::WriteBone(bone);
    CSkeleton skeleton;
    ASSERT_TRUE(skeleton.Load(&model, files));
    // The skeleton asks for this one file, once.
    EXPECT_EQ(files.asked, std::vector<std::string>{"Chara\\Rock\\Rock.bone"});
    // Parents come before their children, root, arm and then hand, so a bone's matrix can be built
    // on its parent's finished one.
    EXPECT_EQ(skeleton.hierarchyOrder, (std::vector<int32_t>{1, 2, 0}));
    // The settings go by table index, so the first entry belongs to the hand and not to the root.
    EXPECT_FLOAT_EQ(skeleton.bones[0].settings.drag, 0.25f);
}

TEST_F(SkeletonSources, BonesThatAreTheirOwnOrEachOthersParentFailTheSkeleton)
{
    struct SCase {
        const char* what;
        std::vector<int32_t> parentIds;
    };
    // The ids are for root, arm and hand, in that order. In the first case the arm (20) is its own
    // parent; in the second arm and hand (30) name each other. The root is valid in both, so
    // having one is not enough.
    const SCase cases[] = {{"own parent", {-1, 20, 20}}, {"each other's", {-1, 30, 20}}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        modelpack::SModel model = Boned();
        model.bones[1].parentId = c.parentIds[0];
        model.bones[2].parentId = c.parentIds[1];
        model.bones[0].parentId = c.parentIds[2];
        const PolyPtr poly = Load(model);
        // The model itself loads in spite of the loop; it is the skeleton that refuses it.
        ASSERT_TRUE(poly);
        const lumboengine::SSkeletonModel skeletonModel = lumboengine::MakeSkeletonModel(*poly.Get());
        CSkeleton skeleton;
        EXPECT_FALSE(skeleton.Load(&skeletonModel, files));
    }
}

TEST_F(SkeletonSources, MotionDataPosesTheSkeletonTrackByTrack)
{
    const PolyPtr poly = Load(Boned());
    ASSERT_TRUE(poly);
    const lumboengine::SSkeletonModel model = lumboengine::MakeSkeletonModel(*poly.Get());
    CSkeleton skeleton;
    ASSERT_TRUE(skeleton.Load(&model, files));
    const MotionPtr walk = LoadMotion(Walk(10));
    const CMotionDataSkeletonMotion motion(*walk.Get());

    const auto pose = motion.GetPose(2);
    ASSERT_EQ(pose.size(), 3u);
    // The pose is in metres while the keys were written in inches: 20 x 0.0254 = 0.508.
    EXPECT_FLOAT_EQ(pose[1].position.x, 20 * 0.0254f);

    skeleton.ApplyMotion(2, &motion, 1000.0f / 30);
    ASSERT_EQ(skeleton.boneMatrices.size(), 3u);
    // The root moved 20 inches along x; arm and hand stack 10 inches each above it.
    const math3d::SVector3 hand = TranslationOf(skeleton.boneMatrices[0]);
    EXPECT_NEAR(hand.x, 20 * 0.0254f, 1e-5);
    EXPECT_NEAR(hand.y, 20 * 0.0254f, 1e-5);
    EXPECT_NEAR(TranslationOf(skeleton.boneMatrices[1]).x, 20 * 0.0254f, 1e-5);
    EXPECT_NEAR(TranslationOf(skeleton.boneMatrices[2]).y, 10 * 0.0254f, 1e-5);
}

TEST_F(SkeletonSources, BlendsGoThroughTheMotionDataAndOnlyWithMotionData)
{
    const PolyPtr poly = Load(Boned());
    ASSERT_TRUE(poly);
    const lumboengine::SSkeletonModel model = lumboengine::MakeSkeletonModel(*poly.Get());
    CSkeleton skeleton;
    ASSERT_TRUE(skeleton.Load(&model, files));
    const MotionPtr slow = LoadMotion(Walk(10));
    const MotionPtr fast = LoadMotion(Walk(30));
    const CMotionDataSkeletonMotion a(*slow.Get());
    const CMotionDataSkeletonMotion b(*fast.Get());

    // Frame 1 belongs to the first motion and frame 2 to the second. The direct call below takes
    // the same values in another order, with both frames before the second motion.
    skeleton.ApplyBlend(1, &a, &b, 2, 0.25f);
    std::vector<SMatrix44> expected;
    CMotionData::ComputeBlendedBoneMatrices(*slow.Get(), 1, 2, *fast.Get(), 0.25f, expected);
    ASSERT_EQ(skeleton.boneMatrices.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        for (int k = 0; k < 16; ++k) {
            EXPECT_FLOAT_EQ(skeleton.boneMatrices[i].m[k], expected[i].m[k]) << i << " " << k;
        }
    }
    // Root x: 10 inches of the slow motion's frame 1 and 60 of the fast one's frame 2, a quarter of the way.
    EXPECT_NEAR(TranslationOf(skeleton.boneMatrices[1]).x, (10 + 0.25f * 50) * 0.0254f, 1e-5);

    // A motion not backed by CMotionData, which gives no pose and leaves the output matrices
    // untouched.
    class COther final : public lumboengine::ISkeletonMotion {
    public:
        std::vector<lumboengine::SSkeletonKey> GetPose(float) const override { return {}; }
        void ComputeBlendedBoneMatrices(float, const ISkeletonMotion&, float, float,
                                        std::vector<SMatrix44>&) const override
        {
        }
    } other;
    // A copy, because the next call works on the skeleton's own vector.
    const std::vector<SMatrix44> before = skeleton.boneMatrices;
    // The blend has to be refused as a whole: the matrices of the last blend stay, neither cleared
    // nor resized.
    skeleton.ApplyBlend(1, &a, &other, 2, 0.5f);
    ASSERT_EQ(skeleton.boneMatrices.size(), before.size());
    EXPECT_EQ(TranslationOf(skeleton.boneMatrices[1]).x, TranslationOf(before[1]).x);
}

}  // namespace
