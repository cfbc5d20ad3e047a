// A model and a motion of the model writer, read through the resource manager
// from an archive, posed frame by frame through the skeleton and turned into a
// motion object's bone palette.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine3d/core/notice_recorder.h"
#include "engine3d/core/resource_test_fixture.h"
#include "engine3d/core/texture_manager.h"
#include "engine3d/models/motion_data.h"
#include "engine3d/models/motion_object.h"
#include "engine3d/models/poly_data.h"
#include "engine3d/models/skeleton.h"
#include "graphics/engine_fixture.h"
#include "modelpack/model_writer.h"
#include "poly_test_support.h"
#include "recording_skinned_meshes.h"

namespace {

using lumboengine::CMotionData;
using lumboengine::CPolyData;
using math3d::SMatrix44;
using math3d::SVector3;

constexpr int kFrames = 8;
constexpr float kInch = 0.0254f;
const char* const kModel = "Chara\\Girl";

// What the scene's factory does for models and motions: real poly data, its
// textures through the source the load context points at, and real motions.
class CModelFactory : public resourcetest::CFakeFactory {
public:
    EntryPtr MakePolyData(const lumboengine::SPolyDataLoad& load) override
    {
        auto* textures = static_cast<lumboengine::IPolyTextureSource*>(load.context);
        lumboengine::CResourceCache<CPolyData>::Ptr made(new CPolyData(load.name, load.cache));
        if (textures == nullptr ||
            !made->Load(load.data, load.size, load.definition, load.fileName, *textures, load.combine)) {
            return {};
        }
        return lumboengine::CResourceCache<CPolyData>::Erase(std::move(made));
    }
    EntryPtr MakeMotionData(const std::string& name, lumboengine::CResourceCacheBase* cache,
                            const uint8_t* data, size_t size, IEXTreeReader* definition) override
    {
        lumboengine::CResourceCache<CMotionData>::Ptr made(new CMotionData(name, cache));
        if (!made->Load(data, size, definition)) {
            return {};
        }
        return lumboengine::CResourceCache<CMotionData>::Erase(std::move(made));
    }
};

// A model without a bone file: every bone keeps its defaults.
class CNoBoneFiles final : public lumboengine::IBoneFileReader {
public:
    bool Read(const std::string&, std::vector<uint8_t>&) override { return false; }
};

// Three bones in a chain (hip, spine 10 inches above it, head 10 above that),
// bound where the motion's frame 0 puts them; three triangles, one on each.
modelpack::SModel ChainModel()
{
    modelpack::SModel model;
    model.materials = {polytest::Material("skin", {{"skin.png", 1}})};
    model.objects = {polytest::Strip("body", 0, 3)};
    for (size_t v = 0; v < model.objects[0].vertices.size(); ++v) {
        model.objects[0].vertices[v].weights = {{static_cast<int32_t>(1 + v / 3), 1.0f}};
    }
    model.bones = {{"hip(Root)", 1, -1, {0, 0, 0}, {0, 0, 0, 1}},
                   {"spine", 2, 1, {0, -10, 0}, {0, 0, 0, 1}},
                   {"head", 3, 2, {0, -20, 0}, {0, 0, 0, 1}}};
    return model;
}

// The hip walks one inch along x a frame; the spine turns 10 degrees a frame
// about y; the head stays on the spine.
modelpack::SMotion WalkMotion()
{
    modelpack::SMotion motion;
    motion.tracks = {{"hip(Root)", 1, -1, {}}, {"spine", 2, 1, {}}, {"head", 3, 2, {}}};
    for (int f = 0; f < kFrames; ++f) {
        modelpack::SMotionKey hip;
        hip.position = {static_cast<float>(f), 0, 0};
        motion.tracks[0].keys.push_back(hip);
        modelpack::SMotionKey spine;
        const float half = 0.5f * 10.0f * static_cast<float>(f) * math3d::kDegreesToRadians;
        spine.rotation = {0, std::sin(half), 0, std::cos(half)};
        spine.position = {0, 10, 0};
        motion.tracks[1].keys.push_back(spine);
        modelpack::SMotionKey head;
        head.position = {0, 10, 0};
        motion.tracks[2].keys.push_back(head);
    }
    return motion;
}

class ModelpackMotion : public resourcetest::CResourceFixture {
protected:
    ModelpackMotion()
    {
        lumboengine::RecordMainThread();
        AddPicture(std::string(kModel) + "\\skin.png",
                   MakeSurface(64, 64, surfacefactory::SurfaceKind::ColourAndAlpha).Get());
        AddZlb(lumboengine::GetPolFileName(kModel), modelpack::WritePol(ChainModel()));
        AddZlb(lumboengine::GetMotionFileName(kModel, "walk"), modelpack::WriteMot(WalkMotion()));
        manager_ = MakeManager(false);
        manager_->SetObjectFactory(&models_);
        textures_ = std::make_unique<lumboengine::CTextureManager>(*manager_);
        EXPECT_TRUE(textures_->SetLevel(0));
        source_ = std::make_unique<lumboengine::CTextureManagerSource>(*textures_);
    }

    void SetUp() override { engine_.SetUp(); }
    void TearDown() override { engine_.TearDown(); }

    // The graph engine over the recording device, used as a member.
    struct SEngine : enginetest::EngineTest {
        void TestBody() override {}
        using enginetest::EngineTest::engine_;
        using enginetest::EngineTest::SetUp;
        using enginetest::EngineTest::TearDown;
    };

    engine3dtest::CNoticeRecorder notices_;
    CModelFactory models_;
    std::unique_ptr<lumboengine::CResourceManager> manager_;
    std::unique_ptr<lumboengine::CTextureManager> textures_;
    std::unique_ptr<lumboengine::CTextureManagerSource> source_;
    SEngine engine_;
};

SVector3 Skin(const SVector3& position, const SMatrix44& palette)
{
    return position.Transform(palette);
}

void ExpectNear(const SVector3& actual, const SVector3& expected, const std::string& what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-5f) << what;
}

TEST_F(ModelpackMotion, ModelAndMotionFromTheArchivePoseTheSkinnedPaletteFrameByFrame)
{
    auto poly = manager_->GetPolyData(kModel, source_.get());
    ASSERT_TRUE(poly) << (messages_.empty() ? "" : messages_.front());
    EXPECT_EQ(manager_->GetPolyData(kModel, source_.get()).Get(), poly.Get()) << "cached per name";
    ASSERT_EQ(poly->bones.size(), 3u);
    ASSERT_EQ(poly->materials.at(0)->frames.size(), 1u) << "the texture came through the texture manager";
    lumboengine::CMotionSlot slot;
    ASSERT_TRUE(slot.SetMotion(*manager_, kModel, "walk"));
    ASSERT_TRUE(slot.motion);
    EXPECT_EQ(slot.motion->frameCount, kFrames);
    ASSERT_EQ(slot.motion->tracks.size(), poly->bones.size());

    std::vector<int32_t> parents;
    for (const lumboengine::SPolyBone& bone : poly->bones) {
        parents.push_back(bone.parent);
    }
    const lumboengine::SSkeletonModel skeletonModel{parents, poly->modelPath};
    CNoBoneFiles noBoneFiles;
    lumboengine::CSkeleton skeleton;
    ASSERT_TRUE(skeleton.Load(&skeletonModel, noBoneFiles));

    motiontest::CRecordingMeshes::SAnswers answers;
    std::vector<std::string> meshLog;
    lumboengine::CMotionObject object(std::make_unique<motiontest::CRecordingMeshes>(answers, meshLog));
    ASSERT_TRUE(object.Build(poly, false, false, manager_.get(), source_.get()));
    ASSERT_TRUE(object.CreateD3DObjects(engine_.engine_));
    object.DrawState().castShadow = true;
    EXPECT_EQ(object.GetRootBoneIndex(), 0);

    const lumboengine::CSkeletonMotion walk(*slot.motion.Get());
    const SMatrix44 world = SMatrix44::Translation(0, 0, 5);
    std::vector<SMatrix44> lastPalette;
    // The vertices on each bone: one corner of each triangle.
    const SVector3 onHip{0, 0, 0};
    const SVector3 onHead{2 * kInch, 0, 0};
    for (float frame : {0.0f, 1.0f, 2.5f, 7.0f, 9.0f}) {
        const std::string at = "frame " + std::to_string(frame);
        skeleton.ResetOffsets();
        skeleton.ApplyMotion(frame, &walk, 33.0f);
        ASSERT_EQ(skeleton.boneMatrices.size(), 3u);
        ASSERT_TRUE(object.Update(skeleton.boneMatrices, world, SMatrix44::Identity(), 33.0f,
                                  poly->shadowBoneRadius, engine_.engine_));
        const std::vector<SMatrix44>& palette = object.GetPalette();
        ASSERT_EQ(palette.size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(palette[i],
                      SMatrix44::Multiply(object.GetInverseBindMatrices()[i], skeleton.boneMatrices[i]))
                << at << " bone " << i;
        }

        // The motion's keys, by hand: the hip walks along x, the head is 20
        // inches above it, turned with the spine (which stands on the hip).
        const float held = std::min(frame, static_cast<float>(kFrames - 1));
        const float walked = held * kInch;
        ExpectNear(Skin(onHip, palette[0]), {walked, 0, 0}, at + ": the hip's vertex walks");
        if (frame == std::trunc(frame)) {
            // On a key the spine's rotation is a key's own (between keys it
            // is blended linearly, not normalised).
            const float turn = held * 10.0f * math3d::kDegreesToRadians;
            const SVector3 head = Skin(onHead, palette[2]);
            // About y the head's vertex turns around the spine's axis at the hip's x.
            EXPECT_NEAR(std::hypot(head.x - walked, head.z), onHead.x, 1e-5f)
                << at << ": turned about the spine";
            EXPECT_NEAR(std::atan2(-head.z, head.x - walked), turn, 1e-4f) << at;
            EXPECT_NEAR(head.y, 0.0f, 1e-5f) << at;
        }
        EXPECT_EQ(object.GetRootBonePosition(),
                  (SVector3{skeleton.boneMatrices[0](3, 0), skeleton.boneMatrices[0](3, 1),
                            skeleton.boneMatrices[0](3, 2)}));
        EXPECT_TRUE(object.CastsShadow()) << at;
        EXPECT_NEAR(object.GetBoundingSphere().centre[2], 5.0f, 1e-5f)
            << at << ": the bones lie at z 0 of the object, 5 in the world";
        if (frame == 9.0f) {
            EXPECT_EQ(palette, lastPalette) << "past the last frame the last key holds";
        }
        lastPalette = palette;
    }
    EXPECT_EQ(std::count(meshLog.begin(), meshLog.end(), "meshes scroll " + std::to_string(33.0f)), 5);

    // Blending the motion with itself through the skeleton gives its own matrices.
    skeleton.ApplyBlend(3.0f, &walk, &walk, 3.0f, 0.5f);
    std::vector<SMatrix44> own;
    CMotionData::ComputeBlendedBoneMatrices(*slot.motion.Get(), 3.0f, 3.0f, *slot.motion.Get(), 0.0f, own);
    EXPECT_EQ(skeleton.boneMatrices, own);
}

}  // namespace
