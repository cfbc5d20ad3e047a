// Billboards, particle effects and line lists in a scene's instance views,
// made by the renderer's draw-object factory and drawn on the recording
// device: a kind 8 instance builds its effect view, advances it with the
// instance's frame and draws its quads in the translucent pass; a billboard
// instance draws its frame picture there; a line list draws in the pass its
// switches choose; the effect makers read effects and keep their sounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/memory.h"
#include "base/sjis_literal.h"
#include "engine3d/core/camera.h"
#include "engine3d/effects/effect_text.h"
#include "engine3d/effects/particle_effect.h"
#include "engine3d/rendering/mesh_drawer.h"
#include "engine3d/rendering/renderer.h"
#include "engine3d/scene/effect_draw_objects.h"
#include "engine3d/scene/instance_view.h"
#include "engine3d/scene/scene_renderer.h"
#include "engine3d/scene/scene_resource_factory.h"
#include "engine3d/scene/scene_test_fixture.h"
#include "graphics/engine_fixture.h"
#include "graphics/render_param.h"
#include "sound/tamber_sound_engine.h"

namespace scenetest {
namespace {

using effecttest::CEffectText;
using namespace sjis::literals;
using lumboengine::CInstance;

class CRecordingSound : public lumboengine::IEffectSound {
public:
    bool ConfigureMultiChannelSet(int set, int interval, bool overlap) override
    {
        configured.push_back({set, interval, overlap ? 1 : 0});
        return true;
    }
    bool PlayFromMemory(int set, const uint8_t*, size_t size, int startMs) override
    {
        plays.push_back({set, static_cast<int>(size), startMs});
        return true;
    }
    std::vector<std::array<int, 3>> configured;
    std::vector<std::array<int, 3>> plays;
};

// The renderer's own factory, with the particle views' sound swapped for a recording one.
class CSoundRecordingFactory : public lumboengine::IDrawObjectFactory {
public:
    CSoundRecordingFactory(lumboengine::CRenderer& renderer, lumboengine::IEffectSound& sound)
        : inner_(renderer.GetSurfaceTextures(), renderer), renderer_(renderer), sound_(sound)
    {
    }
    std::unique_ptr<lumboengine::IPolyObject> MakePolyObject() override { return inner_.MakePolyObject(); }
    std::unique_ptr<lumboengine::IMotionObject> MakeMotionObject() override { return nullptr; }
    std::unique_ptr<lumboengine::IBillboard> MakeBillboard() override { return inner_.MakeBillboard(); }
    std::unique_ptr<lumboengine::IParticleView> MakeParticleView() override
    {
        return std::make_unique<lumboengine::CParticleViewDraw>(&sound_, &renderer_);
    }
    std::unique_ptr<lumboengine::ILineListView> MakeLineListView() override
    {
        return inner_.MakeLineListView();
    }
    std::unique_ptr<lumboengine::IShadowSphere> MakeShadowSphere() override { return nullptr; }
    const std::string& GetEffectName(const lumboengine::CParticleEffect& effect) override
    {
        return inner_.GetEffectName(effect);
    }
    uint32_t GetEffectChangeCount(const lumboengine::CParticleEffect& effect) override
    {
        return inner_.GetEffectChangeCount(effect);
    }

    lumboengine::CModelDrawFactory inner_;

private:
    lumboengine::CRenderer& renderer_;
    lumboengine::IEffectSound& sound_;
};

class SceneEffects : public CInstanceFixture {
protected:
    SceneEffects()
        : factory_(renderer_, sound_),
          views_(std::make_unique<lumboengine::CInstanceViewList>(factory_, *textures_, &jobs_))
    {
        graphengined3d11::EngineServices services{device_, std::make_shared<enginetest::AnyShaderSource>()};
        engine_ = new graphengined3d11::CGraphEngine(common::CSize(640, 480), common::CSize(640, 480), 1, 0,
                                                     &option_, false, services);
        EXPECT_TRUE(engine_->Initialize());
        EXPECT_TRUE(render_.CreateMeshDrawer<lumboengine::CMeshDrawer>(static_cast<IGraphEngine*>(engine_)));
        views_->SetThreaded(false);
        frame_.axisA = {1.0f, 0.0f, 0.0f};
        frame_.axisB = {0.0f, 1.0f, 0.0f};
        frame_.graph = engine_;
    }
    ~SceneEffects() override
    {
        views_.reset();
        render_.SetMeshDrawer(nullptr);
        engine_->Release();
    }

    // One frame as the renderer runs it: views made, advanced and built, then
    // the translucent pass over what the views hand the draw list.
    bool Frame(float frame)
    {
        for (const auto& slot : list_->Slots()) {
            if (slot) {
                slot->motionState.frame = frame;
            }
        }
        return views_->Create(*list_, options_, *resources_, nullptr, engine_) &&
               views_->EarlyBuild(*list_) && views_->Build(*list_, frame_, options_);
    }
    lumboengine::SDrawList Gathered()
    {
        lumboengine::SDrawList list;
        for (size_t i = 0; i < views_->GetViewCount(); ++i) {
            lumboengine::AddEffectDraws(*views_->GetView(i), list);
        }
        return list;
    }
    int Draws() { return Count("Draw "); }
    int Count(const std::string& prefix)
    {
        const std::vector<std::string>& log = *device_->log;
        return static_cast<int>(std::count_if(log.begin(), log.end(), [&](const std::string& line) {
            return line.compare(0, prefix.size(), prefix) == 0;
        }));
    }
    std::shared_ptr<CInstance> EffectInstance(CEffectText& text)
    {
        auto instance = MakeInstance(lumboengine::kKindParticleEffect, false);
        EXPECT_TRUE(Load(*instance, "Fire"));
        auto effect = std::make_shared<lumboengine::CParticleEffect>("Fire");
        EXPECT_TRUE(effect->Read(text.Load()));
        instance->GetParticleEffect().Set(effect);
        return instance;
    }
    void AddPictureFile(const std::string& name)
    {
        AddPicture(name, MakeSurface(4, 4, surfacefactory::SurfaceKind::ColourOnly).Get());
    }

    std::shared_ptr<platform::gpu::RecordingDeviceFactory> device_ =
        std::make_shared<platform::gpu::RecordingDeviceFactory>();
    enginetest::Option option_;
    graphengined3d11::CGraphEngine* engine_ = nullptr;
    lumboengine::CRenderParam render_;
    lumboengine::CRenderer renderer_;
    CRecordingSound sound_;
    CSoundRecordingFactory factory_;
    std::unique_ptr<lumboengine::CInstanceViewList> views_;
    lumboengine::SceneOptions options_{};
    lumboengine::SViewFrame frame_;
};

TEST_F(SceneEffects, AnEffectInstanceBuildsItsViewAdvancesAndDrawsItsQuadsInTheTranslucentPass)
{
    AddPictureFile("Fire\\Spark.png");
    CEffectText text("Fire");
    text.Int(CEffectText::Emitter("0") + "個数"_sj, 3);
    text.String(CEffectText::Emitter("0") + "テクスチャ"_sj, "Spark");
    auto instance = EffectInstance(text);
    common::CInterfacePtr<IMemory> wave(new common::CIMemory());
    wave->Resize(64);
    instance->GetParticleEffect().Get()->SetSound(wave);
    // The view is rebuilt for the new effect; the sound comes with the build.
    ASSERT_TRUE(Frame(0.0f));

    auto* view = dynamic_cast<lumboengine::CParticleViewDraw*>(views_->GetView(0)->GetParticleView());
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->created);
    EXPECT_TRUE(view->View().GetReady());
    EXPECT_EQ(view->GetEffectName(), "Fire");
    EXPECT_EQ(view->View().GetQuads().Quads().size(), 3u);
    EXPECT_TRUE(views_->MatchesInstances(*list_, options_)) << "a built view is not made again";

    const lumboengine::SDrawList drawn = Gathered();
    ASSERT_EQ(drawn.singles.size(), 1u);
    EXPECT_EQ(drawn.singles[0], &view->View());
    const int before = Draws();
    EXPECT_TRUE(drawn.singles[0]->Draw(lumboengine::kPassOpaque, render_, engine_));
    EXPECT_EQ(Draws(), before);
    EXPECT_TRUE(drawn.singles[0]->Draw(lumboengine::kPassTranslucent, render_, engine_));
    EXPECT_EQ(Draws(), before + 1) << "the three quads in one draw";

    // The instance's frame runs the view: forward plays nothing new, back restarts the sound.
    ASSERT_EQ(sound_.plays.size(), 1u);
    EXPECT_EQ(sound_.plays[0], (std::array<int, 3>{4, 64, 0}));
    ASSERT_TRUE(Frame(12.0f));
    EXPECT_EQ(sound_.plays.size(), 1u);
    ASSERT_TRUE(Frame(3.0f));
    ASSERT_EQ(sound_.plays.size(), 2u);
    EXPECT_EQ(sound_.plays[1], (std::array<int, 3>{4, 64, 100}));
    EXPECT_EQ(sound_.configured.back(), (std::array<int, 3>{4, 200, 1}));

    // A hidden instance hands nothing to the draw list.
    instance->show = false;
    ASSERT_TRUE(Frame(4.0f));
    EXPECT_TRUE(Gathered().singles.empty());
    EXPECT_TRUE(TakeErrors().empty());
}

// A missing picture leaves its particles without one and says which it was.
TEST_F(SceneEffects, AMissingParticlePictureIsReportedByItsPath)
{
    CEffectText text("Fire");
    text.String(CEffectText::Emitter("0") + "テクスチャ"_sj, "Gone");
    EffectInstance(text);
    ASSERT_TRUE(Frame(0.0f));
    const std::vector<std::string> errors = TakeErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("【 Fire/Gone 】"_sj), std::string::npos) << errors[0];
}

TEST_F(SceneEffects, ABillboardInstanceDrawsItsFramePictureInTheTranslucentPass)
{
    for (const char* name : {"Sign\\Sign.png", "Sign\\Sign[1].png"}) {
        AddPictureFile(name);
        AddZlb(name, {1});
    }
    auto instance = MakeInstance(lumboengine::kKindBillboard, false);
    ASSERT_TRUE(Load(*instance, "Sign"));
    ASSERT_EQ(instance->billboardFrameCount, 2u);
    instance->SetPosition(1.0f, 2.0f, 3.0f);
    instance->cornerOffsets = {
        {-1.0f, 1.0f, 0.0f}, {1.0f, 1.0f, 0.0f}, {-1.0f, -1.0f, 0.0f}, {1.0f, -1.0f, 0.0f}};
    instance->alpha = 0.25f;
    ASSERT_TRUE(Frame(1.5f));

    auto* billboard = dynamic_cast<lumboengine::CBillboardDraw*>(views_->GetView(0)->GetBillboard());
    ASSERT_NE(billboard, nullptr);
    lumboengine::CBillboard& drawn = billboard->Billboard();
    EXPECT_EQ(drawn.GetFrameNames(), (std::vector<std::string>{"Sign\\Sign.png", "Sign\\Sign[1].png"}));
    EXPECT_EQ(drawn.GetCurrentFrame(), 1);
    EXPECT_EQ(drawn.position, (math3d::SVector3{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(drawn.corners[3].first, 1.0f);
    EXPECT_EQ(drawn.corners[3].second, -1.0f);
    EXPECT_FLOAT_EQ(drawn.alpha, 0.25f);

    const lumboengine::SDrawList list = Gathered();
    ASSERT_EQ(list.singles.size(), 1u);
    EXPECT_EQ(list.singles[0], &drawn);
    const int before = Draws();
    EXPECT_TRUE(list.singles[0]->Draw(lumboengine::kPassTranslucent, render_, engine_));
    EXPECT_EQ(Draws(), before + 1);

    // A frame past the last picture draws nothing and is no failure.
    ASSERT_TRUE(Frame(2.0f));
    EXPECT_TRUE(list.singles[0]->Draw(lumboengine::kPassTranslucent, render_, engine_));
    EXPECT_EQ(Draws(), before + 1);
    EXPECT_TRUE(TakeErrors().empty());
}

// Every billboard particle of a view shows its emitter's pictures from one
// device texture per picture, made once for the view and released with it.
class ParticleTexturesShared : public SceneEffects {
protected:
    size_t DeviceTextures() { return device_->script->current->LiveObjects("texture"); }
};

TEST_F(ParticleTexturesShared, FiveThousandParticlesMakeOneTexturePerPicture)
{
    // Spark has a second frame picture; Smoke one picture: three in all.
    for (const char* name : {"Fire\\Spark.png", "Fire\\Spark_01.png", "Fire\\Smoke.png"}) {
        AddPictureFile(name);
    }
    CEffectText text("Fire");
    text.Int(CEffectText::Emitter("0") + "個数"_sj, 3000);
    text.String(CEffectText::Emitter("0") + "テクスチャ"_sj, "Spark");
    text.Int(CEffectText::Emitter("1") + "個数"_sj, 2000);
    text.String(CEffectText::Emitter("1") + "テクスチャ"_sj, "Smoke");
    for (const char* emitter : {"0", "1"}) {
        text.Ints(CEffectText::Emitter(emitter) + "寿命"_sj, {100, 0});
    }
    EffectInstance(text);
    const size_t before = DeviceTextures();
    ASSERT_TRUE(Frame(1.0f));
    auto* view = dynamic_cast<lumboengine::CParticleViewDraw*>(views_->GetView(0)->GetParticleView());
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->View().GetReady());
    EXPECT_EQ(view->View().GetQuads().Quads().size(), 5000u);
    EXPECT_EQ(DeviceTextures() - before, 3u);
    EXPECT_EQ(view->View().GetTextureCount(), 3u);
    // The two frames of one emitter are two textures; particles of one frame share one.
    const auto& quads = view->View().GetQuads().Quads();
    std::set<ITexture*> shown;
    for (const lumboengine::CParticleBillboard* quad : quads) {
        shown.insert(quad->GetCurrentTexture());
    }
    EXPECT_LE(shown.size(), 3u);
    ASSERT_TRUE(Frame(2.0f));
    EXPECT_EQ(DeviceTextures() - before, 3u) << "later frames make none";

    // The engine lets go of what nobody holds at its next sweep.
    views_.reset();
    engine_->Sweep();
    EXPECT_EQ(DeviceTextures(), before) << "released with the view";
    EXPECT_TRUE(TakeErrors().empty());
}

// Lines that test or write depth draw with the opaque meshes; lines that do
// neither draw over everything.
// A running camera emitter turns and places the scene's camera in the views'
// camera build: from the effect instance's place, turned against the
// instance's first angle; an effect without one leaves the camera alone.
TEST_F(SceneEffects, ACameraEmitterTurnsAndPlacesTheScenesCamera)
{
    CEffectText text("Fire");
    text.Int(CEffectText::Emitter("0") + "種類"_sj, lumboengine::kEmitterCamera);
    text.Keys(CEffectText::Emitter("0") + "位置リスト"_sj, 5, {{0, 0, {0, 0, 2}}, {60, 0, {0, 0, 2}}});
    auto instance = EffectInstance(text);
    instance->SetPosition(10.0f, 1.0f, 0.0f);
    instance->rotation[0] = 90.0f;
    ASSERT_TRUE(Frame(5.0f));

    lumboengine::CCamera camera;
    camera.yaw = 45.0f;
    ASSERT_TRUE(views_->BuildCameras(*list_, &camera));
    ASSERT_TRUE(camera.HasTurn());
    EXPECT_EQ(camera.yaw, 45.0f);
    EXPECT_FLOAT_EQ(camera.position.x, 10.0f);
    EXPECT_FLOAT_EQ(camera.position.y, 1.0f);
    EXPECT_FLOAT_EQ(camera.position.z, 2.0f);
    const math3d::SMatrix44 expected = math3d::SMatrix44::Multiply(
        math3d::SMatrix44::Translation(-10.0f, -1.0f, -2.0f), math3d::SMatrix44::RotationY(-90.0f));
    const math3d::SMatrix44 view = camera.GetViewMatrix();
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            EXPECT_NEAR(view(i, j), expected(i, j), 1e-5f) << i << "," << j;
        }
    }

    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(SceneEffects, AnEffectWithoutACameraEmitterLeavesTheCameraAlone)
{
    CEffectText text("Fire");
    text.Int(CEffectText::Emitter("0") + "個数"_sj, 1);
    EffectInstance(text);
    ASSERT_TRUE(Frame(6.0f));
    lumboengine::CCamera still;
    still.position = {1.0f, 2.0f, 3.0f};
    ASSERT_TRUE(views_->BuildCameras(*list_, &still));
    EXPECT_FALSE(still.HasTurn());
    EXPECT_EQ(still.position, (math3d::SVector3{1.0f, 2.0f, 3.0f}));
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(SceneEffects, ALineListInstanceDrawsItsLinesInThePassItsSwitchesChoose)
{
    auto instance = MakeInstance(lumboengine::kKindLineList, false);
    instance->AddLine({}, 0xffffffffu, {1.0f, 0.0f, 0.0f}, 0xffffffffu);
    instance->AddLine({}, 0xffffffffu, {0.0f, 1.0f, 0.0f}, 0xffffffffu);
    const struct {
        std::vector<int32_t> switches;
        int drawnIn;
        int notIn;
    } cases[] = {{{1, 1, 0}, lumboengine::kPassOpaque, lumboengine::kPassOverlay},
                 {{0, 1, 0}, lumboengine::kPassOpaque, lumboengine::kPassOverlay},
                 {{0, 0, 0}, lumboengine::kPassOverlay, lumboengine::kPassOpaque}};
    for (const auto& c : cases) {
        instance->drawSwitches = c.switches;
        ASSERT_TRUE(Frame(0.0f));
        const lumboengine::SDrawList list = Gathered();
        ASSERT_EQ(list.singles.size(), 1u);
        lumboengine::IDrawInstance& lines = *list.singles[0];
        EXPECT_FALSE(lines.IsTranslucent());
        EXPECT_FALSE(lines.CastsShadow());
        const int before = Draws();
        EXPECT_TRUE(lines.Draw(c.notIn, render_, engine_));
        EXPECT_EQ(Draws(), before) << c.switches[0] << c.switches[1];
        EXPECT_TRUE(lines.Draw(c.drawnIn, render_, engine_));
        EXPECT_EQ(Draws(), before + 1) << c.switches[0] << c.switches[1];
    }
    instance->lines.clear();
    ASSERT_TRUE(Frame(0.0f));
    EXPECT_TRUE(Gathered().singles.empty());
}

TEST_F(SceneEffects, TheEffectMakersReadTheDefinitionAndKeepTheSound)
{
    lumboengine::CSceneResourceFactory factory;
    lumboengine::RegisterEffectMakers(factory);
    CEffectText text("Fire");
    text.String(CEffectText::Emitter("0") + "テクスチャ"_sj, "Spark");
    std::shared_ptr<lumboengine::CParticleEffect> effect = factory.MakeParticleEffect("Fire", text.Load());
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->GetName(), "Fire");
    EXPECT_EQ(effect->GetEmitterCount(), 1);
    EXPECT_EQ(factory.MakeParticleEffect("Fire", nullptr), nullptr) << "no definition, no effect";
    common::CInterfacePtr<IMemory> wave(new common::CIMemory());
    factory.SetParticleEffectSound(*effect, wave);
    EXPECT_EQ(effect->GetSound(), wave.Get());
}

// Before the game starts its sound engine an effect's sound stays silent: the
// calls answer false and the effect plays on.
TEST(SceneEffectSound, WithoutASoundEngineTheSoundStaysSilent)
{
    ASSERT_EQ(tamber::GetSoundEngine(), nullptr);
    lumboengine::IEffectSound& sound = lumboengine::EngineEffectSound();
    const uint8_t bytes[4] = {};
    EXPECT_FALSE(sound.ConfigureMultiChannelSet(lumboengine::kEffectSoundSet,
                                                lumboengine::kEffectSoundInterval, true));
    EXPECT_FALSE(sound.PlayFromMemory(lumboengine::kEffectSoundSet, bytes, sizeof bytes, 0));
}

}  // namespace
}  // namespace scenetest
