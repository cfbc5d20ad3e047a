// The model scene parts with a skinned model from an archive: the instance
// services' skeleton and motion slot pose it from its motion, the scene
// renderer's motion object draws it on the recording device, and the bone
// palette the device receives is the one the motion posed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/path_text.h"
#include "base/sjis_literal.h"
#include "base/worker_thread.h"
#include "engine3d/core/engine_error.h"
#include "engine3d/core/notice_recorder.h"
#include "engine3d/core/resource_test_fixture.h"
#include "engine3d/core/texture_manager.h"
#include "engine3d/effects/effect_text.h"
#include "engine3d/effects/particle_effect.h"
#include "engine3d/models/memory_bone_files.h"
#include "engine3d/models/motion_object.h"
#include "engine3d/models/poly_data.h"
#include "engine3d/rendering/mesh_drawer.h"
#include "engine3d/scene/effect_draw_objects.h"
#include "engine3d/scene/instance.h"
#include "engine3d/scene/instance_list.h"
#include "engine3d/scene/model_scene_parts.h"
#include "engine3d/scene/model_skeleton.h"
#include "engine3d/scene/scene_renderer.h"
#include "engine3d/scene/scene_resource_factory.h"
#include "graphics/engine_fixture.h"
#include "graphics/render_param.h"
#include "modelpack/model_writer.h"
#include "scene_fakes.h"

namespace {

using namespace sjis::literals;
using math3d::SMatrix44;
using math3d::SVector3;

constexpr int kFrames = 8;
constexpr float kSkinnedInch = 0.0254f;
const char* const kModel = "Chara\\Arm";

// Two bones at the origin, the second under the first; a quad whose first two
// corners ride the first bone and whose last two ride the second.
modelpack::SModel ArmModel()
{
    modelpack::SModel model;
    modelpack::SMaterial material;
    material.name = "arm";
    model.materials.push_back(material);
    modelpack::SObject object;
    object.name = "arm";
    const float corners[4][2] = {{0, 0}, {4, 0}, {0, 4}, {4, 4}};
    for (int v = 0; v < 4; ++v) {
        object.vertices.push_back({{corners[v][0], corners[v][1], 0.0f}, {{v < 2 ? 1 : 2, 1.0f}}});
    }
    object.uv1 = {{0.0f, 0.0f}};
    object.colours = {0xFFFFFFFFu};
    for (const std::array<uint32_t, 3> face :
         {std::array<uint32_t, 3>{0, 1, 2}, std::array<uint32_t, 3>{1, 3, 2}}) {
        modelpack::SFace f;
        f.vertex = face;
        f.normal = {0, 0, -1, 0, 0, -1, 0, 0, -1};
        object.faces.push_back(f);
    }
    model.objects.push_back(object);
    model.bones = {{"upper(Root)", 1, -1, {0, 0, 0}, {0, 0, 0, 1}}, {"lower", 2, 1, {0, 0, 0}, {0, 0, 0, 1}}};
    return model;
}

// The root walks one inch along x a frame; the lower bone turns 10 degrees a frame about z.
modelpack::SMotion SwingMotion()
{
    modelpack::SMotion motion;
    motion.tracks = {{"upper(Root)", 1, -1, {}}, {"lower", 2, 1, {}}};
    for (int f = 0; f < kFrames; ++f) {
        modelpack::SMotionKey upper;
        upper.position = {static_cast<float>(f), 0, 0};
        motion.tracks[0].keys.push_back(upper);
        modelpack::SMotionKey lower;
        const float half = 0.5f * 10.0f * static_cast<float>(f) * math3d::kDegreesToRadians;
        lower.rotation = {0, 0, std::sin(half), std::cos(half)};
        motion.tracks[1].keys.push_back(lower);
    }
    return motion;
}

class SkinnedSceneDraw : public resourcetest::CResourceFixture {
protected:
    SkinnedSceneDraw()
    {
        lumboengine::RecordMainThread();
        AddZlb(lumboengine::GetPolFileName(kModel), modelpack::WritePol(ArmModel()));
        AddZlb(lumboengine::GetMotionFileName(kModel, "swing"), modelpack::WriteMot(SwingMotion()));
        lumboengine::RegisterModelMakers(factory_);
        manager_ = MakeManager(false);
        manager_->SetObjectFactory(&factory_);
        textures_ = std::make_unique<lumboengine::CTextureManager>(*manager_);
        EXPECT_TRUE(textures_->SetLevel(0));
    }

    void SetUp() override { engine_.SetUp(); }
    void TearDown() override
    {
        // Device objects go before the device.
        object_.reset();
        render_.SetMeshDrawer(nullptr);
        manager_->ClearCaches();
        renderer_.Reset();
        engine_.TearDown();
    }

    // The first rows of the bone palette the last skinned draw handed the
    // device (the constant buffer of vertex slot 2): three transposed rows of
    // 4 floats per entry.
    std::vector<std::vector<float>> DrawnBonePalette(size_t entries)
    {
        const std::string bind = "SetConstantBuffer vertex 2 ";
        const std::vector<uint8_t>* bytes = nullptr;
        for (auto line = engine_.Log().rbegin(); line != engine_.Log().rend() && bytes == nullptr; ++line) {
            if (line->rfind(bind, 0) == 0) {
                bytes = engine_.Device().Contents(std::stoul(line->substr(bind.size())));
            }
        }
        std::vector<std::vector<float>> palette;
        for (size_t i = 0; bytes != nullptr && i < entries && (i + 1) * 48 <= bytes->size(); ++i) {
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
    lumboengine::CSceneResourceFactory factory_;
    std::unique_ptr<lumboengine::CResourceManager> manager_;
    std::unique_ptr<lumboengine::CTextureManager> textures_;
    SEngine engine_;
    lumboengine::CRenderer renderer_;
    lumboengine::CRenderParam render_;
    std::unique_ptr<lumboengine::IMotionObject> object_;
};

void ExpectNear(const SVector3& actual, const SVector3& expected, const std::string& what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-5f) << what;
}

TEST_F(SkinnedSceneDraw, TheMotionsPoseReachesTheDeviceThroughTheSceneRenderersMotionObject)
{
    lumboengine::IInstanceServices& services = lumboengine::ModelSceneParts().GetInstanceServices();
    auto poly = manager_->GetPolyEntry(kModel, true, textures_.get());
    ASSERT_TRUE(poly) << (messages_.empty() ? "" : messages_.front());
    std::unique_ptr<lumboengine::IInstanceSkeleton> skeleton = services.MakeSkeleton();
    ASSERT_TRUE(skeleton->Load(*poly.Get(), *manager_));
    EXPECT_EQ(skeleton->GetBoneCount(), 2);
    std::unique_ptr<lumboengine::IMotionSlot> slot = services.MakeMotionSlot();
    ASSERT_TRUE(slot->SetMotion(kModel, "swing", *manager_));
    EXPECT_EQ(slot->GetName(), "swing");
    EXPECT_EQ(slot->GetTrackCount(), 2);
    const lumboengine::SMotionColours colours = slot->GetColours(3.0f);
    EXPECT_EQ(colours.multiply, (math3d::SVector4{1, 1, 1, 1})) << "no colour keys: the neutral colours";
    EXPECT_EQ(colours.alpha, 1.0f);

    lumboengine::CModelDrawFactory factory(renderer_.GetSurfaceTextures(), renderer_);
    object_ = factory.MakeMotionObject();
    ASSERT_NE(object_, nullptr);
    ASSERT_TRUE(object_->Build(*poly.Get(), true, false, *manager_, nullptr));
    EXPECT_EQ(object_->GetSource(), poly.Get());
    EXPECT_TRUE(object_->GetSwitch6());
    EXPECT_FALSE(object_->GetSwitch0());
    ASSERT_TRUE(object_->CreateD3DObjects(engine_.engine_));
    ASSERT_TRUE(renderer_.GetSurfaceTextures().Update(engine_.engine_, false));
    auto& draw = static_cast<lumboengine::CMotionObjectDraw&>(*object_);
    lumboengine::CMotionObject& motionObject = draw.Object();
    EXPECT_EQ(motionObject.GetBoneGizmos().size(), 2u) << "the first switch shows the bone gizmos";
    ASSERT_TRUE(
        render_.CreateMeshDrawer<lumboengine::CMeshDrawer>(static_cast<IGraphEngine*>(engine_.engine_)));
    object_->SetFlags({true, true, false});

    const SMatrix44 world = SMatrix44::Translation(0, 0, 5);
    for (const float frame : {0.0f, 3.0f, 6.0f}) {
        const std::string at = "frame " + std::to_string(frame);
        skeleton->ResetBones();
        skeleton->ApplyMotion(*slot, frame, 33);
        const std::vector<SMatrix44>& bones = skeleton->GetBoneMatrices();
        ASSERT_EQ(bones.size(), 2u);
        object_->Animate(slot.get(), frame, {1, 1, 1, 1}, {}, 1.0f, 0.0f);
        ASSERT_TRUE(object_->Update(bones, world, SMatrix44::Identity(), 33, 0.3f, engine_.engine_)) << at;
        // The second flag casts shadows and so keeps the sphere around the bones.
        EXPECT_TRUE(object_->HasBoundingSphere()) << at;
        EXPECT_GE(object_->GetBoundingSphere().radius, 0.3f) << at;
        EXPECT_NEAR(object_->GetBoundingSphere().centre.z, 5.0f, 1e-5f) << at;

        lumboengine::SDrawList list;
        draw.AddToDrawList(list);
        ASSERT_EQ(list.singles.size(), 1u) << at << ": drawn whole, not batched";
        ASSERT_TRUE(list.singles[0]->Draw(lumboengine::kPassOpaque, render_, engine_.engine_)) << at;

        // What the device got, by hand: the upper corners walk one inch a
        // frame, the lower ones turn about the origin, walked along.
        const std::vector<std::vector<float>> drawn = DrawnBonePalette(2);
        ASSERT_EQ(drawn.size(), 2u) << at;
        const auto skin = [&](const SVector3& p, size_t entry) {
            const std::vector<float>& rows = drawn[entry];
            return SVector3{p.x * rows[0] + p.y * rows[1] + p.z * rows[2] + rows[3],
                            p.x * rows[4] + p.y * rows[5] + p.z * rows[6] + rows[7],
                            p.x * rows[8] + p.y * rows[9] + p.z * rows[10] + rows[11]};
        };
        const float walked = frame * kSkinnedInch;
        ExpectNear(skin({4 * kSkinnedInch, 0, 0}, 0), {walked + 4 * kSkinnedInch, 0, 0},
                   at + ": the upper corner walks");
        const SVector3 lower = skin({0, 4 * kSkinnedInch, 0}, 1);
        EXPECT_NEAR(std::hypot(lower.x - walked, lower.y), 4 * kSkinnedInch, 1e-5f)
            << at << ": turned about the root";
        const float turned = std::atan2(lower.y, lower.x - walked) - 90.0f * math3d::kDegreesToRadians;
        EXPECT_NEAR(std::abs(turned), frame * 10.0f * math3d::kDegreesToRadians, 1e-4f) << at;
    }

    // A slot the model library did not make poses nothing.
    const std::vector<SMatrix44> before = skeleton->GetBoneMatrices();
    class CForeignSlot final : public lumboengine::IMotionSlot {
    public:
        void Clear() override {}
        bool SetMotion(const std::string&, const std::string&, lumboengine::CResourceManager&) override
        {
            return true;
        }
        std::string GetName() const override { return "foreign"; }
        bool HasMotion() const override { return true; }
        int32_t GetTrackCount() const override { return 2; }
        lumboengine::SMotionColours GetColours(float) const override { return {}; }
    } foreign;
    skeleton->ApplyMotion(foreign, 1.0f, 33);
    EXPECT_EQ(skeleton->GetBoneMatrices(), before);
    EXPECT_TRUE(notices_.Texts().empty()) << notices_.Texts().front();
}

// Instances load their skeleton on the job thread while the main thread
// resets and poses it every frame: what a load builds is taken in by the main
// thread's next call, and emptying drops a load not yet taken in.
TEST_F(SkinnedSceneDraw, ASkeletonLoadedOnAnotherThreadIsTakenInByTheNextCall)
{
    auto poly = manager_->GetPolyEntry(kModel, true, textures_.get());
    ASSERT_TRUE(poly) << (messages_.empty() ? "" : messages_.front());
    lumboengine::CModelSkeleton skeleton;
    EXPECT_EQ(skeleton.GetBoneCount(), 0);
    auto motion = manager_->GetMotionEntry(kModel, "swing");
    ASSERT_TRUE(motion);
    EXPECT_FALSE(skeleton.Load(*motion.Get(), *manager_)) << "not poly data";

    bool loaded = false;
    std::thread job([&] { loaded = skeleton.Load(*poly.Get(), *manager_); });
    job.join();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(skeleton.GetBoneCount(), 2);
    skeleton.ResetBones();
    std::unique_ptr<lumboengine::IMotionSlot> slot =
        lumboengine::ModelSceneParts().GetInstanceServices().MakeMotionSlot();
    ASSERT_TRUE(slot->SetMotion(kModel, "swing", *manager_));
    skeleton.ApplyMotion(*slot, 2.0f, 33);
    EXPECT_EQ(skeleton.GetBoneMatrices().size(), 2u);
    math3d::SQuaternion rotation;
    EXPECT_TRUE(skeleton.GetBoneRotation(1, rotation));
    EXPECT_FALSE(skeleton.GetBoneRotation(2, rotation));

    ASSERT_TRUE(skeleton.Load(*poly.Get(), *manager_));
    skeleton.Empty();
    EXPECT_EQ(skeleton.GetBoneCount(), 0) << "the load was dropped with the bones";
    EXPECT_TRUE(skeleton.GetBoneMatrices().empty());
}

// A model particle of an effect: the effect's model from the archive, with its
// own skeleton posed from the motion its motion table entry names, at the
// entry's first frame plus the particle's age, drawn as a motion object whose
// bone palette reaches the device. An entry the model lacks leaves it still;
// a model that is not there fails the effect's build.
TEST_F(SkinnedSceneDraw, AModelParticlePosesItsOwnSkeletonFromItsMotionTableEntry)
{
    auto poly = manager_->GetPolyData(kModel, textures_.get());
    ASSERT_TRUE(poly) << (messages_.empty() ? "" : messages_.front());
    poly->motions.push_back({"wave", "swing", 2.0f, 7.0f, 2.0f, 7.0f});
    ASSERT_TRUE(
        render_.CreateMeshDrawer<lumboengine::CMeshDrawer>(static_cast<IGraphEngine*>(engine_.engine_)));

    effecttest::CEffectText text("Chara");
    text.Int(effecttest::CEffectText::Emitter("0") + "種類"_sj, lumboengine::kEmitterModel);
    text.String(effecttest::CEffectText::Emitter("0") + "ポリゴン"_sj, "Arm");
    text.String(effecttest::CEffectText::Emitter("0") + "モーション"_sj, "wave");
    lumboengine::CParticleEffect effect("Chara");
    ASSERT_TRUE(effect.Read(text.Load()));
    lumboengine::CParticleViewDraw view(nullptr, &renderer_);
    ASSERT_TRUE(view.Create(effect, *textures_, *manager_, nullptr));
    ASSERT_TRUE(renderer_.GetSurfaceTextures().Update(engine_.engine_, false));
    ASSERT_TRUE(view.CreateEmitterObjects(engine_.engine_));
    const auto& particle = view.View().GetNodes().at(0)->particles.at(0);
    auto* model = dynamic_cast<lumboengine::CParticleModelDraw*>(particle->model.get());
    ASSERT_NE(model, nullptr);
    EXPECT_TRUE(model->HasMotion());
    EXPECT_EQ(model->GetFirstFrame(), 2.0f);

    lumboengine::SParticleInstance instance;
    instance.frame = 1.0f;
    ASSERT_TRUE(view.View().Update(instance, &effect));
    ASSERT_TRUE(view.View().BuildDraw(instance, &effect, {}, engine_.engine_));
    ASSERT_EQ(view.View().GetDrawList().size(), 1u);
    EXPECT_EQ(view.View().GetDrawList()[0], model->GetDrawInstance());
    ASSERT_TRUE(view.View().GetDrawList()[0]->Draw(lumboengine::kPassOpaque, render_, engine_.engine_));
    // The swing at frame 2 + 1: the upper corner walked three inches.
    const std::vector<std::vector<float>> drawn = DrawnBonePalette(1);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_NEAR(drawn[0][3], 3.0f * kSkinnedInch, 1e-5f);

    lumboengine::CParticleModelDraw still(&renderer_);
    ASSERT_TRUE(still.Make(kModel, "run", *textures_, *manager_));
    EXPECT_FALSE(still.HasMotion());
    lumboengine::CParticleModelDraw missing(&renderer_);
    EXPECT_FALSE(missing.Make("Chara\\Gone", "", *textures_, *manager_));
    EXPECT_TRUE(notices_.Texts().empty()) << notices_.Texts().front();
}

// The arm with a tip bone four inches out along x under its lower bone; the
// lower bone and the tip swing, the upper bone (the root) does not.
const char* const kHangingModel = "Chara\\Hanging";

modelpack::SModel HangingArmModel()
{
    modelpack::SModel model = ArmModel();
    model.objects[0].vertices[1].weights = {{3, 1.0f}};
    model.objects[0].vertices[3].weights = {{3, 1.0f}};
    model.bones.push_back({"tip", 3, 2, {4, 0, 0}, {0, 0, 0, 1}});
    return model;
}

// Every frame the rest pose: whatever moves the swinging bones is their own step.
modelpack::SMotion HangingMotion()
{
    modelpack::SMotion motion;
    motion.tracks = {{"upper(Root)", 1, -1, {}}, {"lower", 2, 1, {}}, {"tip", 3, 2, {}}};
    for (int f = 0; f < kFrames; ++f) {
        motion.tracks[0].keys.push_back({});
        motion.tracks[1].keys.push_back({});
        modelpack::SMotionKey tip;
        tip.position = {4, 0, 0};
        motion.tracks[2].keys.push_back(tip);
    }
    return motion;
}

// A model particle's swinging bones move by the time the particle has lived
// since its last pose: under gravity the tip drops below its rest and keeps
// swinging with every frame of age; a pose again at the same age leaves it,
// and so does an age that went back (the particle began again).
TEST_F(SkinnedSceneDraw, AModelParticlesSwingingBonesMoveWithItsAge)
{
    AddZlb(lumboengine::GetPolFileName(kHangingModel), modelpack::WritePol(HangingArmModel()));
    AddZlb(lumboengine::GetMotionFileName(kHangingModel, "hang"), modelpack::WriteMot(HangingMotion()));
    auto poly = manager_->GetPolyData(kHangingModel, textures_.get());
    ASSERT_TRUE(poly) << (messages_.empty() ? "" : messages_.front());
    poly->motions.push_back({"idle", "hang", 0.0f, 7.0f, 0.0f, 7.0f});

    modelpack::SBoneFile bones;
    bones.settings.resize(3);
    bones.settings[1].swing = 1;
    bones.settings[2].swing = 1;
    bonetest::CMemoryBoneFiles files;
    const std::string bonePath = common::ChangeExtension(lumboengine::GetPolFileName(kHangingModel), ".bone");
    files.files[bonePath] = modelpack::WriteBone(bones);

    lumboengine::CParticleModelDraw model(&renderer_, files);
    ASSERT_TRUE(model.Make(kHangingModel, "idle", *textures_, *manager_));
    EXPECT_EQ(files.asked, (std::vector<std::string>{bonePath}));
    ASSERT_TRUE(model.HasMotion());
    ASSERT_TRUE(renderer_.GetSurfaceTextures().Update(engine_.engine_, false));
    ASSERT_TRUE(model.CreateDeviceObjects(engine_.engine_));
    const auto& skeleton = dynamic_cast<const lumboengine::CModelSkeleton&>(model.GetSkeleton()).Skeleton();

    auto tipAt = [&](float age) {
        lumboengine::SParticleModelPose pose;
        pose.age = age;
        EXPECT_TRUE(model.Update(pose)) << age;
        return lumboengine::TranslationOf(skeleton.bones.at(2).world);
    };
    // Four inches out along x, in metres.
    SVector3 last = tipAt(0.0f);
    ExpectNear(last, {4.0f * kSkinnedInch, 0.0f, 0.0f}, "at rest when born");
    const auto moved = [](const SVector3& a, const SVector3& b) {
        return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z) > 1e-4f;
    };
    for (const float age : {1.0f, 2.0f, 2.5f, 4.0f}) {
        const SVector3 tip = tipAt(age);
        EXPECT_TRUE(moved(tip, last)) << "age " << age;
        EXPECT_LT(tip.y, -0.01f) << "age " << age;
        last = tip;
    }
    ExpectNear(tipAt(4.0f), last, "posed again at the same age");
    ExpectNear(tipAt(1.0f), last, "after the age went back");
    EXPECT_TRUE(moved(tipAt(2.0f), last)) << "steps again from the new age";
    EXPECT_TRUE(notices_.Texts().empty()) << notices_.Texts().front();
}

// An effect instance attached to a skinned figure (the first entry of its
// target list): an emitter with a reference bone sits on that bone of the
// figure's current motion, and a bone driver sets the bone's offset and
// scale, which the figure's bone matrices take at once.
TEST_F(SkinnedSceneDraw, AnAttachedEffectFollowsAndDrivesTheBonesOfItsTarget)
{
    thread::CWorkerQueueThread jobs;
    ASSERT_TRUE(jobs.Start());
    scenetest::CRecordingCollisionWorld collision;
    {
        lumboengine::CInstanceList list(lumboengine::ModelSceneParts().GetInstanceServices(), &jobs);
        list.SetThreaded(false);
        std::shared_ptr<lumboengine::CInstance> figure = list.Get(list.Add(&collision));
        figure->kind = lumboengine::kKindSkinnedModel;
        ASSERT_TRUE(figure->Load(kModel, *textures_, *manager_));
        ASSERT_TRUE(figure->SetMotion("swing", *manager_));
        figure->SetPosition(0.0f, 0.0f, 5.0f);
        figure->motionState.frame = 4.0f;
        figure->GetSkeleton().ResetBones();
        figure->PoseSkeleton(0);

        effecttest::CEffectText text("fx");
        text.String(effecttest::CEffectText::Emitter("0") + "参照ボーン"_sj, "lower");
        text.Int(effecttest::CEffectText::Emitter("1") + "種類"_sj, lumboengine::kEmitterBoneDriver);
        text.String(effecttest::CEffectText::Emitter("1") + "参照ボーン"_sj, "lower");
        text.Keys(effecttest::CEffectText::Emitter("1") + "位置リスト"_sj, 5,
                  {{0, 0, {0.0f, 0.5f, 0.0f}}, {60, 0, {0.0f, 0.5f, 0.0f}}});
        auto effect = std::make_shared<lumboengine::CParticleEffect>("fx");
        ASSERT_TRUE(effect->Read(text.Load()));
        std::shared_ptr<lumboengine::CInstance> fx = list.Get(list.Add(&collision));
        fx->kind = lumboengine::kKindParticleEffect;
        fx->GetParticleEffect().Set(effect);
        lumboengine::CParticleViewDraw view(nullptr, &renderer_);
        ASSERT_TRUE(view.Create(*effect, *textures_, *manager_, nullptr));
        ASSERT_TRUE(view.CreateEmitterObjects(engine_.engine_));
        const auto& nodes = view.View().GetNodes();
        ASSERT_EQ(nodes.size(), 2u);

        // Not attached: the emitter stays at the effect instance's place.
        EXPECT_EQ(lumboengine::GetTargetInstance(*fx), nullptr);
        ASSERT_TRUE(view.Advance(1.0f, *fx));
        ExpectNear(nodes[0]->worldPosition, {0, 0, 0}, "not attached");

        fx->targets[0] = 0;
        ASSERT_EQ(lumboengine::GetTargetInstance(*fx), figure);
        const SMatrix44 lower = figure->GetBoneWorldMatrix(1);
        ASSERT_TRUE(view.Advance(1.0f, *fx));
        ExpectNear(nodes[0]->worldPosition, {lower(3, 0), lower(3, 1), lower(3, 2)}, "on the lower bone");
        EXPECT_NEAR(lower(3, 2), 5.0f, 1e-5f);

        // The driver's offset is the lower bone's now, and so are its matrices.
        const lumboengine::CSkeleton& skeleton = *figure->GetSkeleton().GetModelSkeleton();
        ExpectNear(skeleton.bones[1].offset, {0.0f, 0.5f, 0.0f}, "driven offset");
        EXPECT_NE(figure->GetBoneWorldMatrix(1), lower);

        // A target without motion has no bones to find: the emitter stays put.
        figure->ClearMotion();
        lumboengine::CInstanceBoneTarget target(figure);
        EXPECT_EQ(target.FindBone("lower"), -1);
        fx->targets[0] = 7;
        EXPECT_EQ(lumboengine::GetTargetInstance(*fx), nullptr) << "an empty slot";
    }
    jobs.WaitIdle();
    jobs.Stop();
    EXPECT_TRUE(notices_.Texts().empty()) << notices_.Texts().front();
}

}  // namespace
