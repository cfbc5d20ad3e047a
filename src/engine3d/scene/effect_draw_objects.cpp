#include "engine3d/scene/effect_draw_objects.h"

#include <bit>
#include <memory>

#include "engine3d/core/texture_manager.h"
#include "engine3d/effects/particle_effect.h"
#include "engine3d/effects/particle_services.h"
#include "engine3d/rendering/renderer.h"
#include "engine3d/rendering/sphere_volume.h"
#include "engine3d/scene/instance.h"
#include "engine3d/scene/instance_view.h"
#include "engine3d/scene/scene_resource_factory.h"
#include "sound/tamber_sound_engine.h"

namespace lumboengine {

bool CEngineEffectSound::ConfigureMultiChannelSet(int set, int minimumInterval, bool allowOverlap)
{
    tamber::CTamberSoundEngine* engine = tamber::GetSoundEngine();
    return engine != nullptr && engine->ConfigureMultiChannelSet(set, minimumInterval, allowOverlap);
}

bool CEngineEffectSound::PlayFromMemory(int set, const uint8_t* bytes, size_t size, int startMs)
{
    tamber::CTamberSoundEngine* engine = tamber::GetSoundEngine();
    tamber::CChannelManager* channels = engine != nullptr ? engine->Channels() : nullptr;
    return channels != nullptr && channels->PlayFromMemory(set, bytes, size, startMs);
}

IEffectSound& EngineEffectSound()
{
    static CEngineEffectSound sound;
    return sound;
}

void CBillboardDraw::Reset()
{
    billboard_.Reset();
}

bool CBillboardDraw::Load(const std::string& pictureName, uint32_t frames, CTextureManager& textures)
{
    CTextureParticleResources pictures(textures);
    const int count = frames > static_cast<uint32_t>(INT32_MAX) ? INT32_MAX : static_cast<int>(frames);
    return billboard_.LoadFrames(pictureName, count, pictures);
}

bool CBillboardDraw::CreateTextures(IGraphEngine* graph)
{
    return billboard_.CreateTextures(graph);
}

bool CBillboardDraw::CreateVertexBuffer(IGraphEngine* graph)
{
    return billboard_.CreateVertexBuffer(graph);
}

bool CBillboardDraw::Update(const math3d::SVector3& axisA, const math3d::SVector3& axisB)
{
    billboard_.position = quad.position;
    for (size_t k = 0; k < quad.corners.size(); ++k) {
        // The third value is handed to the vertex as the 32 bits it was stored with.
        const math3d::SVector3& corner = quad.corners[k];
        billboard_.corners[k] = {corner.x, corner.y, std::bit_cast<uint32_t>(corner.z)};
        billboard_.texCoords[k] = quad.texCoords[k];
    }
    billboard_.alpha = quad.alpha;
    billboard_.grayscale = quad.meshValue;
    billboard_.blendKind = quad.blendMode;
    billboard_.depth = quad.depth;
    billboard_.SetFrame(static_cast<float>(quad.frameIndex));
    return billboard_.BuildQuad(axisB, axisA);
}

CParticleViewDraw::CParticleViewDraw(IEffectSound* sound, const CRenderer* renderer) : renderer_(renderer)
{
    view_.SetSoundEngine(sound);
}

bool CParticleViewDraw::HasBoundingSphere() const
{
    return const_cast<CParticleEffectView&>(view_).GetBoundingSphere().radius > 0.0f;
}

SSphereVolume CParticleViewDraw::GetBoundingSphere() const
{
    const CSphereVolume& sphere = const_cast<CParticleEffectView&>(view_).GetBoundingSphere();
    return {{sphere.centre[0], sphere.centre[1], sphere.centre[2]}, sphere.radius};
}

bool CParticleViewDraw::Create(CParticleEffect& effect, CTextureManager& textures, CResourceManager&,
                               CSurfaceSet*)
{
    // Model particles need a model maker the scene does not hand in yet: an
    // effect with one fails to build and is reported as a failed load.
    CTextureParticleResources resources(textures);
    return view_.Build(effect, resources);
}

bool CParticleViewDraw::CreateEmitterObjects(IGraphEngine* graph)
{
    if (!view_.IsReady(graph, graph)) {
        return false;
    }
    view_.SetReady(true);
    return true;
}

class CLineListDraw::CLinesInstance final : public IDrawInstance {
public:
    explicit CLinesInstance(CLineListView& lines) : lines_(lines) {}

    bool Draw(int passType, CRenderParam& render, IGraphEngine* engine) override
    {
        return lines_.Draw(passType, &render, engine);
    }
    bool DrawShadow(CShadowMapBuffer&, IGraphEngine*) override { return lines_.DrawShadow(); }
    bool IsTranslucent() override { return lines_.IsTranslucent(); }
    float GetDepth() override { return lines_.GetDepth(); }
    uintptr_t GetBatchKey(int level) override { return lines_.GetBatchKey(level); }
    bool CastsShadow() override { return lines_.CastsShadow(); }
    const CSphereVolume& GetBoundingSphere() override { return SharedEmptySphere<CLineListDraw>(); }

private:
    CLineListView& lines_;
};

CLineListDraw::CLineListDraw() : instance_(std::make_unique<CLinesInstance>(lines_)) {}

CLineListDraw::~CLineListDraw() = default;

IDrawInstance& CLineListDraw::DrawInstance()
{
    return *instance_;
}

bool CLineListDraw::SetLines(const std::vector<SLineVertexPair>& lines, const math3d::SVector4& colour,
                             bool depthTest, bool depthWrite, IGraphEngine* graph)
{
    converted_.clear();
    for (const SLineVertexPair& line : lines) {
        converted_.push_back({line.point0, line.colour0, line.point1, line.colour1});
    }
    return lines_.SetLines(converted_, colour, depthTest, depthWrite, graph);
}

SParticleInstance ParticleInstanceOf(const CInstance& instance, float frame)
{
    SParticleInstance values;
    values.position = instance.GetPosition();
    for (size_t i = 0; i < instance.rotation.size(); ++i) {
        values.angles[i] = instance.rotation[i];
    }
    values.rotation = instance.rotationMatrix;
    values.scale = {instance.scale[0], instance.scale[1], instance.scale[2]};
    values.frame = frame;
    values.multiplyColour = instance.multiplyColour;
    values.addColour = instance.addColour;
    values.edge = instance.drawSwitches.size() > 2 && instance.drawSwitches[2] != 0;
    // Instances carry no sound switch of their own: an effect with a sound plays it.
    values.soundSwitch = true;
    return values;
}

bool CParticleViewDraw::BuildCamera(CInstance& instance, const CCamera*)
{
    const std::shared_ptr<CParticleEffect> effect = instance.GetParticleEffect().Get();
    SParticleCameraPose pose;
    if (!view_.BuildCamera(ParticleInstanceOf(instance, instance.motionState.frame), effect.get(), pose)) {
        return false;
    }
    pose_ = pose;
    return true;
}

bool CParticleViewDraw::Advance(float frame, CInstance& instance)
{
    const std::shared_ptr<CParticleEffect> effect = instance.GetParticleEffect().Get();
    return view_.Update(ParticleInstanceOf(instance, frame), effect.get());
}

bool CParticleViewDraw::Update(CInstance& instance, const CCameraRecord*, const math3d::SVector3& axisA,
                               const math3d::SVector3& axisB, const math3d::SMatrix44&, int32_t,
                               IGraphEngine* graph)
{
    SParticleCamera camera;
    camera.c1 = axisB;
    camera.c2 = axisA;
    if (renderer_ != nullptr) {
        camera.position = renderer_->GetCamera().position;
    }
    const std::shared_ptr<CParticleEffect> effect = instance.GetParticleEffect().Get();
    return view_.BuildDraw(ParticleInstanceOf(instance, instance.motionState.frame), effect.get(), camera,
                           graph);
}

void AddEffectDraws(CInstanceView& view, SDrawList& list)
{
    if (!view.IsShown()) {
        return;
    }
    if (view.GetKind() == kKindBillboard) {
        auto* billboard = dynamic_cast<CBillboardDraw*>(view.GetBillboard());
        if (billboard != nullptr && billboard->created) {
            list.singles.push_back(&billboard->Billboard());
        }
    } else if (view.GetKind() == kKindParticleEffect) {
        auto* particles = dynamic_cast<CParticleViewDraw*>(view.GetParticleView());
        if (particles != nullptr && particles->created) {
            list.singles.push_back(&particles->View());
        }
    } else if (view.GetKind() == kKindLineList) {
        if (auto* lines = dynamic_cast<CLineListDraw*>(view.GetLineListView())) {
            list.singles.push_back(&lines->DrawInstance());
        }
    }
}

void RegisterEffectMakers(CSceneResourceFactory& factory)
{
    CSceneResourceFactory::SMakers& makers = factory.Makers();
    makers.particleEffect = [](const std::string& name,
                               IEXTreeReader* definition) -> std::shared_ptr<CParticleEffect> {
        auto effect = std::make_shared<CParticleEffect>(name);
        if (definition == nullptr || !effect->Read(definition)) {
            return nullptr;
        }
        return effect;
    };
    makers.effectSound = [](CParticleEffect& effect, common::CInterfacePtr<IMemory> sound) {
        effect.SetSound(std::move(sound));
    };
}

}  // namespace lumboengine
