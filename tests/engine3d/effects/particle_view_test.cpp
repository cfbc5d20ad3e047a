// The particle effect view: building from an effect, the frame's order of update, goal and draw
// set-up, the sound restart, the camera emitters, shadows through reference particles and the debug
// lines, with a recording sound engine and device.
#include "engine3d/effects/particle_effect_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "base/memory.h"
#include "effect_text.h"
#include "engine3d/rendering/mesh_drawer.h"
#include "graphics/engine_fixture.h"
#include "graphics/render_param.h"
#include "particle_fakes.h"

namespace lumboengine {
namespace {

using effecttest::CEffectText;
using effecttest::CFakeParticleResources;
using effecttest::EmitterKey;
using math3d::SVector3;
using namespace sjis::literals;

// Stands in for the sound engine: it answers true to everything and keeps the arguments in call
// order, so a test can tell a restart from silence by counting plays. The wave data is not kept,
// only its size.
class CRecordingSound : public IEffectSound {
public:
    struct SPlay {
        int set;
        size_t size;
        int startMs;
    };
    bool ConfigureMultiChannelSet(int set, int interval, bool overlap) override
    {
        configured.push_back({set, interval, overlap});
        return true;
    }
    bool PlayFromMemory(int set, const uint8_t*, size_t size, int startMs) override
    {
        plays.push_back({set, size, startMs});
        return true;
    }
    struct SSet {
        int set;
        int interval;
        bool overlap;
    };
    std::vector<SSet> configured;
    std::vector<SPlay> plays;
};

// Runs a whole view against the engine fixture. The instance, camera, sound and resources are
// members, so a test changes one between frames and the next Frame call uses it.
class ParticleView : public enginetest::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        ASSERT_TRUE(render_.CreateMeshDrawer<CMeshDrawer>(static_cast<IGraphEngine*>(engine_)));
    }
    void TearDown() override
    {
        // The view and the mesh drawer are let go before the base class tears down the engine they
        // worked with. As members they would otherwise live until after TearDown.
        view_.Reset();
        render_.SetMeshDrawer(nullptr);
        EngineTest::TearDown();
    }
    CParticleEffect& Effect()
    {
        // Read once and then kept, so flags a test sets on the effect survive later frames and a
        // second Build.
        if (!effect_) {
            effect_ = std::make_unique<CParticleEffect>("fx");
            EXPECT_TRUE(effect_->Read(text_.Load()));
        }
        return *effect_;
    }
    void Build(bool ready = true)
    {
        // An ASSERT here leaves only this helper, not the test that called it; the failure is
        // still recorded.
        ASSERT_TRUE(view_.Build(Effect(), resources_));
        ASSERT_TRUE(view_.IsReady(engine_, nullptr));
        view_.SetReady(ready);
        view_.SetSoundEngine(&sound_);
    }
    // One frame as the 3-D core runs it.
    bool Frame(float frame)
    {
        instance_.frame = frame;
        // Update has to come first, and a false from it skips BuildDraw.
        return view_.Update(instance_, &Effect()) && view_.BuildDraw(instance_, &Effect(), camera_, engine_);
    }
    void CameraEmitter(const std::string& node, int first, int last, float x)
    {
        text_.Int(EmitterKey(node, "種類"_sj), kEmitterCamera);
        // Both keys hold the same x, so the camera stands still and a test can tell which emitter
        // was chosen from the position alone. The key frames set when it runs.
        text_.Keys(EmitterKey(node, "位置リスト"_sj), 5, {{first, 0, {x, 0, 0}}, {last, 0, {x, 0, 0}}});
    }

    CEffectText text_;
    CFakeParticleResources resources_;
    CRecordingSound sound_;
    SParticleInstance instance_;
    SParticleCamera camera_;
    std::unique_ptr<CParticleEffect> effect_;
    CParticleEffectView view_;
    CRenderParam render_;
};

TEST_F(ParticleView, AnEffectWithoutEmittersDrawsNothing)
{
    // One key that belongs to no emitter gives a readable effect with an empty emitter list.
    text_.Int("ループ開始フレーム"_sj, 0);
    Build();
    EXPECT_TRUE(view_.GetNodes().empty());
    EXPECT_EQ(view_.GetName(), "fx");
    EXPECT_EQ(view_.GetRevision(), Effect().GetRevision());
    EXPECT_FALSE(view_.HasCameraEmitter());
    ASSERT_TRUE(Frame(10.0f));
    // Taken after the frame, so only draws made by the passes below can change the count.
    const int draws = Count("Draw");
    for (int pass = kPassOpaque; pass <= kPassOverlay; ++pass) {
        EXPECT_TRUE(view_.Draw(pass, render_, engine_));
    }
    EXPECT_EQ(Count("Draw"), draws);
    EXPECT_EQ(view_.GetBoundingSphere().radius, 0.0f);
    EXPECT_FALSE(view_.CastsShadow());
    EXPECT_FALSE(view_.Update(instance_, nullptr)) << "an instance without its effect";
}

TEST_F(ParticleView, ANotReadyViewAnswersTrueAndLeavesItsNodesAlone)
{
    // With this speed the particle would move by frame 50, and the camera emitter would write the
    // pose. Unchanged values therefore show that neither was touched.
    text_.Floats(EmitterKey("0", "速度"_sj), {10.0f});
    CameraEmitter("1", 0, 10, 3.0f);
    Build(false);
    const SVector3 before = view_.GetNodes()[0]->particles[0]->worldPosition;
    instance_.frame = 50.0f;
    SParticleCameraPose pose;
    pose.position = {-1.0f, -1.0f, -1.0f};
    // The null effect is accepted only because the view is not ready; a ready view answers false
    // to it.
    EXPECT_TRUE(view_.Update(instance_, nullptr));
    EXPECT_TRUE(view_.BuildDraw(instance_, nullptr, camera_, engine_));
    EXPECT_TRUE(view_.BuildCamera(instance_, nullptr, pose));
    EXPECT_EQ(view_.GetNodes()[0]->particles[0]->worldPosition, before);
    EXPECT_EQ(pose.position, (SVector3{-1.0f, -1.0f, -1.0f}));
}

TEST_F(ParticleView, TheSoundRestartsOnlyWhenTheFrameGoesBack)
{
    text_.Int(EmitterKey("0", "種類"_sj), kEmitterHidden);
    common::CInterfacePtr<IMemory> wave(new common::CIMemory());
    wave->Resize(100);
    Effect().SetSound(wave);
    Build();
    instance_.soundSwitch = true;
    // Start times are frame * 1000 / 30 with the fraction cut off: frame 5 gives 166 and frame 1
    // gives 33. The first frame starts the sound, and showing the same frame again restarts it. A
    // negative or NaN frame starts at 0, and the frame after NaN restarts as well.
    const struct {
        float frame;
        int startMs;  // -1: no restart
    } steps[] = {{3.0f, 100}, {10.0f, -1},        {20.0f, -1}, {5.0f, 166}, {5.0f, 166}, {6.0f, -1},
                 {-3.0f, 0},  {std::nanf(""), 0}, {1.0f, 33},  {1e30f, -1}, {2.0f, 66}};
    for (const auto& step : steps) {
        const size_t before = sound_.plays.size();
        ASSERT_TRUE(Frame(step.frame));
        if (step.startMs < 0) {
            EXPECT_EQ(sound_.plays.size(), before) << step.frame;
            continue;
        }
        ASSERT_EQ(sound_.plays.size(), before + 1) << step.frame;
        EXPECT_EQ(sound_.plays.back().set, 4);
        EXPECT_EQ(sound_.plays.back().size, 100u);
        EXPECT_EQ(sound_.plays.back().startMs, step.startMs) << step.frame;
    }
    ASSERT_FALSE(sound_.configured.empty());
    EXPECT_EQ(sound_.configured.back().set, 4);
    EXPECT_EQ(sound_.configured.back().interval, 200);
    EXPECT_TRUE(sound_.configured.back().overlap);

    instance_.soundSwitch = false;
    const size_t before = sound_.plays.size();
    // Frame 0 lies before the last frame, 2, so with the switch on this step would have restarted
    // the sound.
    ASSERT_TRUE(Frame(0.0f));
    EXPECT_EQ(sound_.plays.size(), before) << "the instance's sound switch is off";
    // The largest float below 2^31 is 2^31 - 128 = 2147483520. Clamping there keeps the conversion
    // to int in range, where INT_MAX itself would round up to 2^31 as a float.
    EXPECT_EQ(SoundStartMs(1e30f), 2147483520);
}

TEST_F(ParticleView, TheRunningCameraEmitterWinsElseTheLatestOne)
{
    CameraEmitter("0", 0, 60, 1.0f);
    CameraEmitter("1", 40, 120, 2.0f);
    text_.Int(EmitterKey("2", "種類"_sj), kEmitterHidden);
    Build();
    ASSERT_TRUE(view_.HasCameraEmitter());
    instance_.position = {100.0f, 0.0f, 0.0f};
    instance_.scale = {2.0f, 1.0f, 1.0f};
    const struct {
        float frame;
        // Expected x is 100 + 2 * the emitter's x. At frame 50 both cameras run and the first one
        // wins (102); at 130 both are over and emitter 1 is used (104); at 30 only emitter 0 runs.
        float x;
    } cases[] = {{50.0f, 102.0f}, {130.0f, 104.0f}, {30.0f, 102.0f}};
    for (const auto& c : cases) {
        instance_.frame = c.frame;
        SParticleCameraPose pose;
        ASSERT_TRUE(view_.BuildCamera(instance_, &Effect(), pose));
        EXPECT_TRUE(pose.set) << c.frame;
        EXPECT_EQ(pose.position.x, c.x) << c.frame;
        EXPECT_EQ(pose.orientation, (math3d::SQuaternion{0.0f, 0.0f, 0.0f, 1.0f}));
    }
    instance_.frame = -5.0f;
    SParticleCameraPose untouched;
    untouched.position = {7.0f, 7.0f, 7.0f};
    // Having no camera to offer still counts as success, so callers must look at the pose's set
    // flag and not at the return value.
    ASSERT_TRUE(view_.BuildCamera(instance_, &Effect(), untouched));
    EXPECT_EQ(untouched.position.x, 7.0f) << "no camera has started";
    EXPECT_FALSE(untouched.set);

    instance_.angles[0] = 90.0f;
    instance_.frame = 50.0f;
    SParticleCameraPose turned;
    ASSERT_TRUE(view_.BuildCamera(instance_, &Effect(), turned));
    // The first instance angle turns about the y axis with its sign reversed: 90 gives the
    // rotation for -90. Such a rotation has only y and w parts, and these are the two compared.
    const math3d::SQuaternion expected =
        math3d::SQuaternion::FromMatrix(math3d::SMatrix44::RotationY(-90.0f));
    EXPECT_NEAR(turned.orientation.y, expected.y, 1e-6f);
    EXPECT_NEAR(turned.orientation.w, expected.w, 1e-6f);
}

TEST_F(ParticleView, ShadowsAreFoundThroughReferenceParticles)
{
    text_.Int(EmitterKey("0", "種類"_sj), kEmitterModel);
    text_.String(EmitterKey("0", "ポリゴン"_sj), "Rock");
    text_.String(EmitterKey("0", "エミッタ名"_sj), "rock");
    text_.Int(EmitterKey("0", "表示フラグ"_sj), 0);
    text_.Int(EmitterKey("1", "種類"_sj), kEmitterReference);
    text_.String(EmitterKey("1", "参照エミッタ"_sj), "rock");
    Build();
    EXPECT_FALSE(view_.CastsShadow());
    resources_.castShadows = true;
    // The models must be made again, because those from the first build were created while shadows
    // were off.
    Build();
    auto& own = static_cast<effecttest::CFakeParticleModel&>(*view_.GetNodes()[0]->particles[0]->model);
    // Switches off the rock's own model, leaving only the one below the reference particle to make
    // the answer true.
    own.instance.casts = false;
    EXPECT_TRUE(view_.CastsShadow()) << "the rock under the reference particle casts";
    ASSERT_TRUE(Frame(0.0f));
    EXPECT_TRUE(view_.GetDrawList().empty())
        << "the hidden rock draws nothing, the reference draws no models itself";
}

TEST_F(ParticleView, ModelsAreSortedFarFirstAndTheirShadowsBoundTheView)
{
    for (const char* node : {"0", "1"}) {
        text_.Int(EmitterKey(node, "種類"_sj), kEmitterModel);
        text_.String(EmitterKey(node, "ポリゴン"_sj), "Rock");
    }
    resources_.castShadows = true;
    Build();
    auto& near = static_cast<effecttest::CFakeParticleModel&>(*view_.GetNodes()[0]->particles[0]->model);
    auto& far = static_cast<effecttest::CFakeParticleModel&>(*view_.GetNodes()[1]->particles[0]->model);
    near.instance.depth = 1.0f;
    far.instance.depth = 5.0f;
    near.instance.sphere = CSphereVolume(0, 0, 0, 1);
    far.instance.sphere = CSphereVolume(4, 0, 0, 1);
    ASSERT_TRUE(Frame(0.0f));
    ASSERT_EQ(view_.GetDrawList().size(), 2u);
    EXPECT_EQ(view_.GetDrawList()[0], &far.instance);
    // NaN compares false with everything, which would give the sort no consistent order; a fixed
    // place at the far end avoids that.
    near.instance.depth = std::nanf("");
    ASSERT_TRUE(Frame(0.0f));
    EXPECT_EQ(view_.GetDrawList()[0], &near.instance) << "a NaN depth counts as the farthest";
    near.instance.depth = 1.0f;
    ASSERT_TRUE(Frame(0.0f));
    // Spheres of radius 1 at x = 0 and x = 4 reach from -1 to 5, so the sphere around both has its
    // centre at 2 and a radius of 3.
    EXPECT_EQ(view_.GetBoundingSphere().centre[0], 2.0f);
    EXPECT_EQ(view_.GetBoundingSphere().radius, 3.0f);
}

// A model particle's object picks its own passes (opaque meshes in the opaque
// pass): it is handed every pass but the translucent depth pre-pass.
TEST_F(ParticleView, ModelParticlesDrawInEveryPassButTheTranslucentDepthPrePass)
{
    text_.Int(EmitterKey("0", "種類"_sj), kEmitterModel);
    text_.String(EmitterKey("0", "ポリゴン"_sj), "Rock");
    Build();
    ASSERT_TRUE(Frame(0.0f));
    ASSERT_EQ(view_.GetDrawList().size(), 1u);
    auto& rock = static_cast<effecttest::CFakeParticleModel&>(*view_.GetNodes()[0]->particles[0]->model);
    for (int pass = kPassOpaque; pass <= kPassOverlay; ++pass) {
        EXPECT_TRUE(view_.Draw(pass, render_, engine_));
    }
    // The view still answers true for the pass it holds back, so only this record shows that the
    // model was not called.
    EXPECT_EQ(rock.instance.passes, (std::vector<int>{kPassOpaque, kPassEdge, kPassZMap, kPassTranslucent,
                                                      kPassAdditive, kPassOverlay}));
}

TEST_F(ParticleView, DebugLinesComeAndGoWithTheFlags)
{
    text_.Int(EmitterKey("0", "生成位置タイプ"_sj), 1);
    text_.Floats(EmitterKey("0", "生成範囲"_sj), {1.0f});
    text_.Keys(EmitterKey("0", "位置リスト"_sj), 5, {{0, 0, {0, 0, 0}}, {10, 0, {1, 0, 0}}});
    text_.String(EmitterKey("0", "テクスチャ"_sj), "Spark");
    resources_.files = {"fx\\Spark.png"};
    Build();
    ASSERT_TRUE(Frame(5.0f));
    EXPECT_EQ(view_.GetDebugLines(), nullptr);
    // The flags are read anew each frame, so setting one on the built effect is enough and no
    // second Build is needed.
    Effect().GetWritableEmitter(0)->showEmitter = true;
    ASSERT_TRUE(Frame(5.0f));
    // Each cube has 12 edges, giving 36 + 1 + 60 = 97 lines. Frame 5 lies between the keys at 0
    // and 10, so the current cube is a third one.
    ASSERT_NE(view_.GetDebugLines(), nullptr);
    // Two key cubes, the line between them, the current cube and three circles.
    EXPECT_EQ(view_.GetDebugLineList().size(), 3u * 12u + 1u + 3u * 20u);
    Effect().GetWritableEmitter(0)->showParticles = true;
    ASSERT_TRUE(Frame(5.0f));
    EXPECT_EQ(view_.GetDebugLineList().size(), 3u * 12u + 1u + 3u * 20u + 6u + kDirectionArrowLines);
    const int overlay = Count("Draw");
    EXPECT_TRUE(view_.Draw(kPassOverlay, render_, engine_));
    // All lines go out in a single draw call, however many there are.
    EXPECT_EQ(Count("Draw"), overlay + 1) << "the lines draw over the picture";
    Effect().GetWritableEmitter(0)->showEmitter = false;
    Effect().GetWritableEmitter(0)->showParticles = false;
    ASSERT_TRUE(Frame(5.0f));
    // Once nothing is left to show, the line object is gone again, so callers must expect null
    // here at any frame.
    EXPECT_EQ(view_.GetDebugLines(), nullptr);
}

TEST_F(ParticleView, BillboardParticlesDrawInTheTranslucentPass)
{
    text_.Int(EmitterKey("0", "個数"_sj), 3);
    text_.String(EmitterKey("0", "テクスチャ"_sj), "Spark");
    text_.Int(EmitterKey("0", "ブレンドタイプ"_sj), 1);
    resources_.files = {"fx\\Spark.png"};
    Build();
    ASSERT_TRUE(Frame(0.0f));
    EXPECT_EQ(view_.GetQuads().Quads().size(), 3u);
    // The space after the name keeps out log entries that merely begin with the same letters.
    const int before = Count("Draw ");
    EXPECT_TRUE(view_.Draw(kPassTranslucentDepth, render_, engine_));
    EXPECT_TRUE(view_.Draw(kPassOpaque, render_, engine_));
    EXPECT_EQ(Count("Draw "), before);
    EXPECT_TRUE(view_.Draw(kPassTranslucent, render_, engine_));
    EXPECT_EQ(Count("Draw "), before + 1);
    std::string last;
    for (const std::string& line : Log()) {
        if (line.rfind("Draw ", 0) == 0) {
            last = line;
        }
    }
    // Three quads of six vertices each make the 18. A change of picture or blend between them
    // would split the run into several draws.
    EXPECT_EQ(last, "Draw 18 0") << "one picture, one blend: one run";
}

TEST_F(ParticleView, AFailedBuildLeavesTheViewNotReady)
{
    text_.Int(EmitterKey("0", "個数"_sj), 1);
    text_.Int(EmitterKey("1", "個数"_sj), kMaxParticlesPerNode + 1);
    // A local view is used because the fixture's Build demands success.
    CParticleEffectView view;
    EXPECT_FALSE(view.Build(Effect(), resources_));
    EXPECT_FALSE(view.GetReady());
    // Emitter 0 was finished before emitter 1 broke the limit, so a caller must go by the ready
    // flag and not by whether there are nodes.
    EXPECT_EQ(view.GetNodes().size(), 1u) << "the nodes made before the failure stay";
}

}  // namespace
}  // namespace lumboengine
