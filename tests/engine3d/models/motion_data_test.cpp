/*
 * Builds motions in memory, writes them with the model writer and loads the bytes back, then
 * checks hierarchy, poses, blending and the additional data. The usual path is Track and FileKey
 * to an SMotion, then the fixture's Load, which returns either a loaded CMotionData or an empty
 * pointer. Key values are plain functions of the frame number, so an expected pose can be worked
 * out by hand from the frame alone. The fixture records the main thread before anything is loaded.
 * The last two tests need no motion and call the texture key lookup and the play record reader
 * directly.
 */
#include "engine3d/models/motion_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/file_image.h"
#include "base/sjis_literal.h"
#include "engine3d/models/poly_test_support.h"
#include "modelpack/model_writer.h"

using namespace sjis::literals;

namespace {

using lumboengine::CMotionData;
using lumboengine::SMotionKey;
using modelpack::SMotion;
using modelpack::SMotionTrack;
using MotionPtr = common::CInterfacePtr<CMotionData>;

constexpr float kMotionScale = 0.0254f;

// Key f of a track: position (f, 10 f, 0) in file units, rotation about y growing with f.
modelpack::SMotionKey FileKey(float f)
{
    modelpack::SMotionKey key;
    key.position = {f, 10 * f, 0};
    // A unit quaternion holds the sine and cosine of half the turn, so key 2 has y = sin(0.2) and
    // w = cos(0.2), a turn of 0.4 radians.
    const float half = 0.1f * f;
    key.rotation = {0, std::sin(half), 0, std::cos(half)};
    return key;
}

SMotionTrack Track(const std::string& name, int32_t bone, int32_t parent, int frames)
{
    SMotionTrack track;
    track.name = name;
    track.boneId = bone;
    track.parentId = parent;
    // Keys count from 0, so 4 frames end at key 3, and 0 frames give a track without keys.
    for (int f = 0; f < frames; ++f) {
        track.keys.push_back(FileKey(static_cast<float>(f)));
    }
    return track;
}

class MotionData : public ::testing::Test {
protected:
    MotionData() { lumboengine::RecordMainThread(); }

    MotionPtr Load(const SMotion& motion, IEXTreeReader* definition = nullptr,
                   const std::string& name = "Chara/walk")
    {
        // The bytes are gone when Load returns, so what the tests read later is only what the
        // motion has kept for itself.
        const std::vector<uint8_t> bytes = modelpack::WriteMot(motion);
        MotionPtr data(new CMotionData(name, nullptr));
        if (!data->Load(bytes.data(), bytes.size(), definition)) {
            return {};
        }
        return data;
    }

    engine3dtest::CNoticeRecorder notices;
    polytest::CDefinitions definitions;
};

// The results are indices into tracks, not bone ids, with -1 for a root.
std::vector<int32_t> Parents(const CMotionData& motion)
{
    std::vector<int32_t> parents;
    for (const auto& track : motion.tracks) {
        parents.push_back(track.parent);
    }
    return parents;
}

TEST_F(MotionData, ParentsResolveByBoneIdAndCyclesBecomeRoots)
{
    struct SCase {
        const char* what;
        std::vector<std::pair<int32_t, int32_t>> bones;  // bone id, parent id
        std::vector<int32_t> parents;
    };
    // A cycle is cut at one link and the others stay. In the last case bones 4, 1, 2 and 3 are
    // tracks 0 to 3; tracks 0, 1 and 2 keep their parents 1, 2 and 3, and track 3, whose parent id
    // leads back to track 1, becomes the root. A track that names its own id takes another track
    // with that id if there is one, and is a root otherwise.
    const SCase cases[] = {
        {"chain", {{1, -1}, {2, 1}, {3, 2}}, {-1, 0, 1}},
        {"child before parent", {{3, 2}, {2, 1}, {1, -1}}, {1, 2, -1}},
        {"unknown parent id", {{1, 9}, {2, 1}}, {-1, 0}},
        {"itself", {{1, 1}, {2, 1}}, {-1, 0}},
        {"itself, another track with the id", {{1, 1}, {1, -1}}, {1, -1}},
        {"two each other", {{1, 2}, {2, 1}}, {1, -1}},
        {"cycle of three under a tail", {{4, 1}, {1, 2}, {2, 3}, {3, 1}}, {1, 2, 3, -1}},
    };
    for (const SCase& c : cases) {
        SMotion motion;
        for (const auto& [bone, parent] : c.bones) {
            motion.tracks.push_back(Track("t" + std::to_string(bone), bone, parent, 2));
        }
        const MotionPtr data = Load(motion);
        ASSERT_TRUE(data) << c.what;
        EXPECT_EQ(Parents(*data.Get()), c.parents) << c.what;
        // Every parent comes before its children in the order.
        std::vector<int> place(data->tracks.size(), -1);
        // This inverts the order list. For "child before parent" the order has to be 2, 1, 0, so
        // track 0 gets place 2 and track 2 gets place 0. A track left out of the order keeps -1
        // and fails the check below.
        for (size_t i = 0; i < data->order.size(); ++i) {
            place[static_cast<size_t>(data->order[i])] = static_cast<int>(i);
        }
        for (size_t i = 0; i < data->tracks.size(); ++i) {
            ASSERT_GE(place[i], 0) << c.what;
            if (data->tracks[i].parent != -1) {
                EXPECT_LT(place[static_cast<size_t>(data->tracks[i].parent)], place[i]) << c.what;
            }
        }
        std::vector<math3d::SMatrix44> matrices;
        // A child's matrix needs its parent's finished one, so the blend is run on each of these
        // hierarchies too, including those with a cut cycle.
        CMotionData::ComputeBlendedBoneMatrices(*data.Get(), 0.5f, 1.0f, *data.Get(), 0.5f, matrices);
        EXPECT_EQ(matrices.size(), data->tracks.size()) << c.what;
    }
}

TEST_F(MotionData, PoseInterpolatesBetweenKeysAndHoldsTheEnds)
{
    SMotion motion;
    motion.tracks = {Track("a", 1, -1, 4), Track("b", 2, 1, 4)};
    const MotionPtr data = Load(motion);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->frameCount, 4);
    EXPECT_EQ(data->FindTrack("b"), 1);
    // The lookup is case sensitive, and -1 means that no track has the name.
    EXPECT_EQ(data->FindTrack("B"), -1);

    // Frame 2.5 is halfway between keys 2 and 3, so y is (20 + 30) / 2 = 25 file units before
    // scaling. Track 1 has track 0 as parent, yet x is 2.5 and not 5: a pose holds local values
    // that are not combined with the parent's.
    const auto half = data->GetPose(2.5f);
    ASSERT_EQ(half.size(), 2u);
    EXPECT_FLOAT_EQ(half[1].position[0], 2.5f * kMotionScale);
    EXPECT_FLOAT_EQ(half[1].position[1], 25.0f * kMotionScale);
    // Keys 2 and 3 are 0.1 rad apart: close enough for the linear blend.
    EXPECT_FLOAT_EQ(half[1].rotation[1], (std::sin(0.2f) + std::sin(0.3f)) / 2);

    struct SCase {
        float frame;
        float key;
    };
    // Frame 3 is the last key and has no next key to blend with. NaN, infinity and 1e30 have no
    // defined conversion to an integer, so they must be dealt with before a key index is made from
    // the frame.
    const SCase ends[] = {{7.0f, 3},
                          {3.0f, 3},
                          {0.0f, 0},
                          {-1.0f, 0},
                          {std::nanf(""), 0},
                          {1e30f, 3},
                          {std::numeric_limits<float>::infinity(), 3},
                          {-std::numeric_limits<float>::infinity(), 0}};
    for (const SCase& c : ends) {
        const auto pose = data->GetPose(c.frame);
        ASSERT_EQ(pose.size(), 2u);
        EXPECT_FLOAT_EQ(pose[0].position[0], c.key * kMotionScale) << c.frame;
        EXPECT_FLOAT_EQ(pose[0].rotation[3], std::cos(0.1f * c.key)) << c.frame;
    }
}

TEST_F(MotionData, WithoutKeysEveryFrameGivesTheDefaultKey)
{
    SMotion motion;
    // Neither the motion nor its track offers a key, so each lookup has to fall back to the
    // default key instead of indexing an empty list.
    motion.frameCount = 0;
    motion.tracks = {Track("a", 1, -1, 0)};
    const MotionPtr data = Load(motion);
    ASSERT_TRUE(data);
    for (float frame : {-1.0f, 0.0f, 2.5f, 1e30f}) {
        const auto pose = data->GetPose(frame);
        ASSERT_EQ(pose.size(), 1u);
        EXPECT_EQ(pose[0].rotation[3], 1.0f) << frame;
        EXPECT_EQ(pose[0].position[0], 0.0f) << frame;
    }
    std::vector<math3d::SMatrix44> matrices;
    // Zero position and a rotation with w = 1 make an identity matrix, and blending that with
    // itself at half weight must not change it.
    CMotionData::ComputeBlendedBoneMatrices(*data.Get(), 3.0f, 3.0f, *data.Get(), 0.5f, matrices);
    ASSERT_EQ(matrices.size(), 1u);
    EXPECT_EQ(matrices[0], math3d::SMatrix44::Identity());
}

TEST_F(MotionData, BlendWeightsPickEitherMotionAndChildrenFollowTheirParents)
{
    SMotion first;
    first.tracks = {Track("root", 1, -1, 4), Track("arm", 2, 1, 4)};
    // The second motion differs only in z, 50 against 0, so z shows which motion a result came
    // from while x shows which frame was read.
    SMotion second = first;
    for (auto& track : second.tracks) {
        for (auto& key : track.keys) {
            key.position[2] = 50;
        }
    }
    const MotionPtr a = Load(first);
    const MotionPtr b = Load(second);
    ASSERT_TRUE(a && b);

    // The wrong size at the start shows that the call resizes the list to the number of tracks.
    std::vector<math3d::SMatrix44> matrices(5);
    // The first frame belongs to the first motion and the second frame to the second motion.
    // Weight 0 gives the first motion alone, here frame 1 of a.
    CMotionData::ComputeBlendedBoneMatrices(*a.Get(), 1.0f, 2.0f, *b.Get(), 0.0f, matrices);
    ASSERT_EQ(matrices.size(), 2u);
    const auto poseA = a->GetPose(1.0f);
    // The root alone: its own key.
    EXPECT_FLOAT_EQ(matrices[0](3, 0), poseA[0].position[0]);
    EXPECT_FLOAT_EQ(matrices[0](3, 2), 0.0f);
    // The child: its local matrix times the root's.
    math3d::SMatrix44 local = math3d::SQuaternion(poseA[1].rotation[0], poseA[1].rotation[1],
                                                  poseA[1].rotation[2], poseA[1].rotation[3])
                                  .ToMatrix();
    local(3, 0) = poseA[1].position[0];
    local(3, 1) = poseA[1].position[1];
    local(3, 2) = poseA[1].position[2];
    // Translation sits in row 3, so vectors multiply from the left: the child's local matrix comes
    // first and the parent's after it. Swapped, the root's turn would not move the arm's offset.
    const math3d::SMatrix44 expected = math3d::SMatrix44::Multiply(local, matrices[0]);
    for (int e = 0; e < 16; ++e) {
        EXPECT_FLOAT_EQ(matrices[1].m[e], expected.m[e]) << e;
    }

    // At weight 1 only b counts, at its own frame 2, so x is 2 and z is 50 file units.
    CMotionData::ComputeBlendedBoneMatrices(*a.Get(), 1.0f, 2.0f, *b.Get(), 1.0f, matrices);
    EXPECT_FLOAT_EQ(matrices[0](3, 0), 2.0f * kMotionScale);
    EXPECT_FLOAT_EQ(matrices[0](3, 2), 50.0f * kMotionScale);

    // Frames outside the keys: NaN is frame 0, huge frames hold the last key,
    // negative frames extrapolate the first two keys.
    CMotionData::ComputeBlendedBoneMatrices(*a.Get(), std::nanf(""), 1e30f, *b.Get(), 1.0f, matrices);
    EXPECT_FLOAT_EQ(matrices[0](3, 0), 3.0f * kMotionScale);
    // GetPose holds key 0 for the same frame. Here the line through key 0 (x = 0) and key 1 (x =
    // 1) is carried on to x = -1.
    CMotionData::ComputeBlendedBoneMatrices(*a.Get(), -1.0f, 0.0f, *b.Get(), 0.0f, matrices);
    EXPECT_FLOAT_EQ(matrices[0](3, 0), -1.0f * kMotionScale);
}

TEST_F(MotionData, AdditionalDataKeysAreSortedByFrame)
{
    // Frame 10 is written before frame 5, so ascending lists can only come from sorting. The entry
    // "other" has an alpha key of its own, which must not turn up in the lists of walk.
    IEXTreeReader* tree = definitions.Tree(
        "モーション追加データ\n"_sj
        "* walk\n"
        "** \"10\"\n"
        "*** オブジェクトディフューズ乗算カラー = [0.5, 0.25]\n"_sj
        "*** オブジェクトアルファ乗算カラー = 0.75\n"_sj
        "*** メッシュテクスチャアニメーション\n**** body = 2\n"_sj
        "*** メッシュディフューズ乗算カラー\n**** body = [1, 2, 3]\n**** head = 4\n"_sj
        "** \"5\"\n"
        "*** オブジェクトディフューズ乗算カラー = [1, 1, 1]\n"_sj
        "*** オブジェクトアンビエント加算カラー = [0.1, 0.2, 0.3]\n"_sj
        "*** メッシュアルファ乗算カラー\n**** body = 0.5\n"_sj
        "*** メッシュアンビエント加算カラー\n**** body = [0, 0, 1]\n"_sj
        "*** メッシュテクスチャアニメーション\n**** body = 1\n"_sj
        "* other\n** \"1\"\n*** オブジェクトアルファ乗算カラー = 0.5\n"_sj);
    SMotion motion;
    motion.tracks = {Track("a", 1, -1, 2)};
    const MotionPtr data = Load(motion, tree);
    ASSERT_TRUE(data);
    ASSERT_EQ(data->objectMulColor.size(), 2u);
    EXPECT_EQ(data->objectMulColor[0].frame, 5);
    EXPECT_EQ(data->objectMulColor[1].frame, 10);
    EXPECT_EQ(data->objectMulColor[1].r, 0.5f);
    EXPECT_EQ(data->objectMulColor[1].g, 0.25f);
    // The array gives two numbers only, and the missing third component becomes 0.
    EXPECT_EQ(data->objectMulColor[1].b, 0.0f);
    EXPECT_EQ(data->objectMulColor[1].a, 0.0f);
    EXPECT_EQ(data->objectMulColor[1].type, 1);
    ASSERT_EQ(data->objectAddColor.size(), 1u);
    EXPECT_EQ(data->objectAddColor[0].b, 0.3f);
    ASSERT_EQ(data->objectAlpha.size(), 1u);
    EXPECT_EQ(data->objectAlpha[0].value, 0.75f);
    // Mesh lists are looked up by mesh name. Body has texture 2 at frame 10 and texture 1 at frame
    // 5, so in frame order the textures are 1, 2.
    ASSERT_EQ(data->meshTexture.at("body").size(), 2u);
    EXPECT_EQ(data->meshTexture.at("body")[0].texture, 1);
    EXPECT_EQ(data->meshTexture.at("body")[1].texture, 2);
    EXPECT_EQ(data->meshTexture.at("body")[1].type, 0);
    EXPECT_EQ(data->meshMulColor.at("body")[0].b, 3.0f);
    // A value that is not an array gives 0, 0, 0.
    EXPECT_EQ(data->meshMulColor.at("head")[0].r, 0.0f);
    EXPECT_EQ(data->meshAlpha.at("body")[0].value, 0.5f);
    EXPECT_EQ(data->meshAddColor.at("body")[0].b, 1.0f);

    // The definition is found after the first "/" of the name.
    const MotionPtr nested = Load(motion, tree, "Chara/other");
    ASSERT_TRUE(nested);
    EXPECT_EQ(nested->objectAlpha.size(), 1u);
    // A name without a slash is looked up whole.
    const MotionPtr plain = Load(motion, tree, "walk");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->objectAlpha.size(), 1u);
    // What follows the first slash is "other/x", which matches no entry. Taking the part before
    // the slash would have found walk. The motion still loads, with empty lists.
    const MotionPtr deeper = Load(motion, tree, "walk/other/x");
    ASSERT_TRUE(deeper);
    EXPECT_TRUE(deeper->objectAlpha.empty());

    // Reloading without a tree empties the earlier lists and counts as success.
    EXPECT_TRUE(data->ReloadAdditionalData(nullptr));
    EXPECT_TRUE(data->objectMulColor.empty());
    EXPECT_TRUE(data->meshTexture.empty());
}

TEST_F(MotionData, AFrameNameThatIsNoNumberStopsTheAdditionalDataOnly)
{
    // The entry for frame 3 is valid but comes after the bad one, so an empty alpha list shows
    // that reading stops at the first bad name.
    IEXTreeReader* tree = definitions.Tree(
        "モーション追加データ\n* walk\n** frame\n*** オブジェクトアルファ乗算カラー = 0.5\n"_sj
        "** \"3\"\n*** オブジェクトアルファ乗算カラー = 0.5\n"_sj);
    SMotion motion;
    motion.tracks = {Track("a", 1, -1, 2)};
    const MotionPtr data = Load(motion, tree);
    ASSERT_TRUE(data);
    EXPECT_TRUE(data->objectAlpha.empty());
    ASSERT_EQ(notices.Texts().size(), 1u);
    EXPECT_EQ(notices.Texts()[0], "フレーム番号の解析に失敗しました"_sj);
    // The reload reports the failure that Load passed over: the motion loaded above although its
    // additional data did not.
    EXPECT_FALSE(data->ReloadAdditionalData(tree));
}

TEST_F(MotionData, ABadFileLoadsNothing)
{
    SMotion motion;
    // The version alone makes this motion unacceptable. Load then fails without a notice, while a
    // bad frame name gives a notice and still loads.
    motion.version = 1;
    motion.tracks = {Track("a", 1, -1, 2)};
    EXPECT_FALSE(Load(motion));
    EXPECT_TRUE(notices.Texts().empty());
}

TEST(MotionDataKeys, TextureFrameIsTheLastKeyStartedOrTheFirst)
{
    // The first number is the start frame and the last the texture. Textures switch without
    // blending: 9.99 still shows texture 0, and 10 shows texture 2.
    const std::vector<lumboengine::STextureKey> keys = {{0, 0, 0}, {10, 0, 2}, {20, 0, 1}};
    const std::pair<float, int32_t> cases[] = {{-1.0f, 0},  {0.0f, 0},  {9.99f, 0}, {10.0f, 2},
                                               {19.99f, 2}, {20.0f, 1}, {1e9f, 1}};
    for (const auto& [frame, texture] : cases) {
        EXPECT_EQ(lumboengine::GetTextureKeyAt(keys, frame), texture) << frame;
    }
    // No keys give texture 0. A frame before the first key takes that key, so frame 1 already
    // shows the texture that starts at frame 5.
    EXPECT_EQ(lumboengine::GetTextureKeyAt({}, 5.0f), 0);
    EXPECT_EQ(lumboengine::GetTextureKeyAt({{5, 0, 7}}, 1.0f), 7);
}

TEST(MotionDataKeys, PlayRecordNeedsAll24Bytes)
{
    fileimage::CFileImageMaker maker;
    // One 4-byte integer and five 4-byte floats make the 24 bytes; the floats are 0.5, 1, 1.5, 2
    // and 2.5.
    maker.WriteInt(9);
    for (int i = 1; i <= 5; ++i) {
        maker.WriteFloat(static_cast<float>(i) / 2);
    }
    std::vector<uint8_t> bytes = maker.bytes;
    lumboengine::SMotionPlayRecord record;
    fileimage::CFileImageAnalyser whole(bytes);
    ASSERT_TRUE(lumboengine::ReadMotionPlayRecord(whole, record));
    EXPECT_EQ(record.value, 9);
    EXPECT_EQ(record.values[4], 2.5f);
    EXPECT_EQ(whole.GetRemaining(), 0u);
    bytes.pop_back();
    fileimage::CFileImageAnalyser shorter(bytes);
    EXPECT_FALSE(lumboengine::ReadMotionPlayRecord(shorter, record));
    // All 23 bytes are still there, so a record that is too short is refused without moving the
    // read position.
    EXPECT_EQ(shorter.GetRemaining(), 23u);
}

}  // namespace
