// A model and a motion of the model writer, read through the resource manager
// from an archive, posed frame by frame through the skeleton and turned into a
// motion object's bone palette; the motion object's real meshes draw the model
// skinned on the recording device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine3d/core/notice_recorder.h"
#include "engine3d/core/resource_test_fixture.h"
#include "engine3d/core/texture_manager.h"
#include "engine3d/models/const_mesh_list.h"
#include "engine3d/models/motion_data.h"
#include "engine3d/models/motion_object.h"
#include "engine3d/models/poly_data.h"
#include "engine3d/models/poly_object.h"
#include "engine3d/models/skeleton.h"
#include "engine3d/rendering/mesh_drawer.h"
#include "engine3d/rendering/surface_texture.h"
#include "graphics/engine_fixture.h"
#include "graphics/render_param.h"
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
// textures through the source the load context points at, real motions, and
// real constant mesh lists over the surface set their context points at.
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
    EntryPtr MakeConstMeshList(const std::string& name, lumboengine::CResourceCacheBase* cache,
                               lumboengine::CResourceCacheEntry& polyData, bool skinned,
                               void* context) override
    {
        auto* surfaces = static_cast<lumboengine::CSurfaceTextureSet*>(context);
        if (surfaces == nullptr) {
            return {};
        }
        return lumboengine::MakeConstMeshList(name, cache, static_cast<CPolyData&>(polyData), skinned,
                                              *surfaces);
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
    void TearDown() override
    {
        // Device objects go before the device.
        render_.SetMeshDrawer(nullptr);
        manager_->ClearCaches();
        surfaces_.Clear();
        engine_.TearDown();
    }

    // The model's skeleton, without bone files.
    void LoadSkeleton(const CPolyData& poly, lumboengine::CSkeleton& skeleton)
    {
        std::vector<int32_t> parents;
        for (const lumboengine::SPolyBone& bone : poly.bones) {
            parents.push_back(bone.parent);
        }
        skeletonModel_ = {parents, poly.modelPath};
        ASSERT_TRUE(skeleton.Load(&skeletonModel_, noBoneFiles_));
    }

    // The first rows of the bone palette the last skinned draw handed the
    // device (the constant buffer of vertex slot 2): three transposed rows of
    // 4 floats per entry.
    std::vector<std::vector<float>> DrawnBonePalette(int entries)
    {
        const std::string bind = "SetConstantBuffer vertex 2 ";
        const std::vector<uint8_t>* bytes = nullptr;
        for (auto line = engine_.Log().rbegin(); line != engine_.Log().rend() && bytes == nullptr; ++line) {
            if (line->rfind(bind, 0) == 0) {
                bytes = engine_.Device().Contents(std::stoul(line->substr(bind.size())));
            }
        }
        std::vector<std::vector<float>> palette;
        for (size_t i = 0;
             bytes != nullptr && i < static_cast<size_t>(entries) && (i + 1) * 48 <= bytes->size(); ++i) {
            palette.emplace_back(12);
            std::memcpy(palette.back().data(), bytes->data() + i * 48, 48);
        }
        return palette;
    }

    // The graph engine over the recording device, used as a member.
    struct SEngine : enginetest::EngineTest {
        void TestBody() override {}
        using enginetest::EngineTest::Device;
        using enginetest::EngineTest::engine_;
        using enginetest::EngineTest::Log;
        using enginetest::EngineTest::SetUp;
        using enginetest::EngineTest::TearDown;
    };

    engine3dtest::CNoticeRecorder notices_;
    CModelFactory models_;
    std::unique_ptr<lumboengine::CResourceManager> manager_;
    std::unique_ptr<lumboengine::CTextureManager> textures_;
    std::unique_ptr<lumboengine::CTextureManagerSource> source_;
    SEngine engine_;
    lumboengine::CSurfaceTextureSet surfaces_;
    lumboengine::CRenderParam render_;
    lumboengine::SSkeletonModel skeletonModel_;
    CNoBoneFiles noBoneFiles_;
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

TEST_F(ModelpackMotion, RealMeshesDrawTheModelSkinnedWithTheMotionsPalette)
{
    auto poly = manager_->GetPolyData(kModel, source_.get());
    ASSERT_TRUE(poly) << (messages_.empty() ? "" : messages_.front());
    lumboengine::CMotionSlot slot;
    ASSERT_TRUE(slot.SetMotion(*manager_, kModel, "walk"));
    lumboengine::CSkeleton skeleton;
    LoadSkeleton(*poly.Get(), skeleton);
    ASSERT_TRUE(
        render_.CreateMeshDrawer<lumboengine::CMeshDrawer>(static_cast<IGraphEngine*>(engine_.engine_)));

    auto meshes = std::make_unique<lumboengine::CSkinnedMeshes>();
    lumboengine::CSkinnedMeshes& skinned = *meshes;
    lumboengine::CMotionObject object(std::move(meshes));
    ASSERT_TRUE(object.Build(poly, false, false, manager_.get(), &surfaces_));
    lumboengine::CConstMeshList* list = skinned.GetConstMeshList();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->IsSkinned());
    ASSERT_EQ(skinned.GetMeshes().GetCount(), 1u);
    const lumboengine::CMesh& body = skinned.GetMeshes()[0];
    EXPECT_EQ(body.GetOwner(), &object.GetDrawState());
    ASSERT_EQ(object.GetAnimatedMeshes().size(), 1u);
    EXPECT_EQ(object.GetAnimatedMeshes()[0]->GetMeshName(), "body");

    // The same model shown still gets a list of its own, not the skinned one.
    lumboengine::CPolyObject still;
    ASSERT_TRUE(still.Create(poly.Get(), *manager_, surfaces_));
    ASSERT_NE(still.GetConstMeshList(), nullptr);
    EXPECT_NE(still.GetConstMeshList(), list);
    EXPECT_FALSE(still.GetConstMeshList()->IsSkinned());
    still.Reset();

    std::vector<lumboengine::IDrawInstance*> drawList;
    object.AddToDrawList(drawList);
    EXPECT_TRUE(drawList.empty()) << "no buffers yet";
    ASSERT_TRUE(object.CreateD3DObjects(engine_.engine_));
    EXPECT_TRUE(list->AreBuffersCreated());
    ASSERT_TRUE(surfaces_.Update(engine_.engine_, false));
    object.AddToDrawList(drawList);
    EXPECT_EQ(drawList, (std::vector<lumboengine::IDrawInstance*>{&object}));

    // The entry's palette numbers the three model bones the vertices use.
    lumboengine::CConstMesh* entry = body.GetEntry();
    ASSERT_NE(entry, nullptr);
    lumboengine::CMatrixIndexList& bones = entry->GetPalette();
    ASSERT_EQ(bones.GetCount(), 3);

    const lumboengine::CSkeletonMotion walk(*slot.motion.Get());
    for (float frame : {0.0f, 3.0f, 6.5f}) {
        const std::string at = "frame " + std::to_string(frame);
        skeleton.ResetOffsets();
        skeleton.ApplyMotion(frame, &walk, 33.0f);
        ASSERT_TRUE(object.Update(skeleton.boneMatrices, SMatrix44::Translation(0, 0, 5),
                                  SMatrix44::Identity(), 33.0f, poly->shadowBoneRadius, engine_.engine_));
        // What the instance does each frame after the object keys: the mesh keys over the base values.
        const CMotionData* motion = slot.motion.Get();
        lumboengine::ApplyDiffuseAnimation({1, 1, 1, 1}, motion, object.GetAnimatedMeshes(), frame);
        lumboengine::ApplyAmbientAnimation({}, motion, object.GetAnimatedMeshes(), frame);
        lumboengine::ApplyAlphaAnimation(1.0f, motion, object.GetAnimatedMeshes(), frame);
        lumboengine::ApplyTextureAnimation(motion, object.GetAnimatedMeshes(), frame);
        EXPECT_EQ(body.GetAlpha(), 1.0f);
        const size_t from = engine_.Log().size();
        ASSERT_TRUE(object.Draw(lumboengine::kPassOpaque, render_, engine_.engine_)) << at;
        size_t draws = 0;
        for (size_t i = from; i < engine_.Log().size(); ++i) {
            draws += engine_.Log()[i].rfind("DrawIndexed ", 0) == 0 ? 1 : 0;
        }
        EXPECT_EQ(draws, 1u) << at << ": one mesh, one draw";

        const std::vector<std::vector<float>> drawn = DrawnBonePalette(bones.GetCount());
        ASSERT_EQ(drawn.size(), 3u) << at;
        for (int i = 0; i < bones.GetCount(); ++i) {
            const SMatrix44& expected = object.GetPalette().at(static_cast<size_t>(bones.GetIndex(i)));
            for (int row = 0; row < 3; ++row) {
                for (int column = 0; column < 4; ++column) {
                    EXPECT_EQ(drawn[static_cast<size_t>(i)][static_cast<size_t>(row * 4 + column)],
                              expected(column, row))
                        << at << " palette entry " << i << " row " << row << " column " << column;
                }
            }
        }
    }
    // The hip bone walked: what the device got moves with the motion.
    EXPECT_NE(object.GetPalette()[0], object.GetInverseBindMatrices()[0]);
    object.Reset();
    EXPECT_EQ(skinned.GetConstMeshList(), nullptr);
}

}  // namespace
