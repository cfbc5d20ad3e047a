/*
 * Adapts the effect, model and line libraries to the interfaces through which an instance view
 * drives its draw objects. For a particle effect, Create supplies the maker of model particles and
 * CreateEmitterObjects readies the view for the device; BuildCamera, Advance and Update then each
 * gather the instance's current values and pass them on together with the effect. Effects tied to
 * another instance reach its bones through CInstanceBoneTarget, which the caller keeps alive for
 * the length of the call. AddEffectDraws finally puts the shown objects into the draw list.
 * RegisterEffectMakers stands apart and tells the resource factory how effects are made from
 * definitions.
 */
#include "engine3d/scene/effect_draw_objects.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

#include "engine3d/core/camera.h"
#include "engine3d/core/resource_manager.h"
#include "engine3d/core/texture_manager.h"
#include "engine3d/effects/particle_effect.h"
#include "engine3d/effects/particle_services.h"
#include "engine3d/models/motion_data.h"
#include "engine3d/models/motion_object.h"
#include "engine3d/models/poly_data.h"
#include "engine3d/models/skeleton.h"
#include "engine3d/rendering/renderer.h"
#include "engine3d/rendering/sphere_volume.h"
#include "engine3d/scene/instance.h"
#include "engine3d/scene/instance_list.h"
#include "engine3d/scene/instance_view.h"
#include "engine3d/scene/scene_resource_factory.h"
#include "sound/tamber_sound_engine.h"

namespace lumboengine {

bool CEngineEffectSound::ConfigureMultiChannelSet(int set, int minimumInterval, bool allowOverlap)
{
    // The sound engine is looked up at each call and not kept, so a missing one makes the call
    // answer false and nothing more.
    tamber::CTamberSoundEngine* engine = tamber::GetSoundEngine();
    return engine != nullptr && engine->ConfigureMultiChannelSet(set, minimumInterval, allowOverlap);
}

bool CEngineEffectSound::PlayFromMemory(int set, const uint8_t* bytes, size_t size, int startMs)
{
    tamber::CTamberSoundEngine* engine = tamber::GetSoundEngine();
    // The engine may exist without a channel manager, so both are tested before the sound is
    // played.
    tamber::CChannelManager* channels = engine != nullptr ? engine->Channels() : nullptr;
    return channels != nullptr && channels->PlayFromMemory(set, bytes, size, startMs);
}

IEffectSound& EngineEffectSound()
{
    // The one object is made on first use and lasts until the program exits, so views can hold its
    // address without owning it.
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
    // The count is capped because LoadFrames takes a signed number: 3000000000 frames would turn
    // negative in the cast and become 2147483647 instead.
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
    // The view writes only to quad; nothing of it reaches the billboard until this copy, so Update
    // has to follow each change.
    billboard_.position = quad.position;
    for (size_t k = 0; k < quad.corners.size(); ++k) {
        // The third value is handed to the vertex as the 32 bits it was stored with.
        const math3d::SVector3& corner = quad.corners[k];
        // A third value of 1.0 thus arrives as 0x3F800000 and not as 1.
        billboard_.corners[k] = {corner.x, corner.y, std::bit_cast<uint32_t>(corner.z)};
        billboard_.texCoords[k] = quad.texCoords[k];
    }
    billboard_.alpha = quad.alpha;
    billboard_.grayscale = quad.meshValue;
    billboard_.blendKind = quad.blendMode;
    billboard_.depth = quad.depth;
    billboard_.SetFrame(static_cast<float>(quad.frameIndex));
    // The axes change places here: BuildQuad takes axisB first. The particle view's Update makes
    // the same exchange when it fills c1 and c2.
    return billboard_.BuildQuad(axisB, axisA);
}

CParticleModelDraw::CParticleModelDraw(CRenderer* renderer, IBoneFileReader& files)
    : renderer_(renderer), skeleton_(files)
{
}

CParticleModelDraw::~CParticleModelDraw() = default;

bool CParticleModelDraw::Make(const std::string& polygon, const std::string& motion,
                              CTextureManager& textures, CResourceManager& resources)
{
    // -1 means that no pose was made yet, which SwingStepMs tells apart from a pose at age 0.
    posedLivedMs_ = -1;
    poly_ = resources.GetPolyData(polygon, &textures);
    // The model needs both its polygon data and a skeleton loaded from it; if either fails, the
    // maker in CParticleViewDraw::Create throws the whole object away.
    if (!poly_ || !skeleton_.Load(*poly_.Get(), resources)) {
        return false;
    }
    object_ = std::make_unique<CMotionObject>();
    // Without a renderer the object is built with no surface textures rather than refused.
    void* surfaces = renderer_ != nullptr ? &renderer_->GetSurfaceTextures() : nullptr;
    if (!object_->Build(poly_, false, false, &resources, surfaces)) {
        return false;
    }
    // A motion is optional. An unknown name or one that fails to load leaves the model without
    // motion, and Make still succeeds.
    if (const SPolyMotionEntry* entry = poly_->FindMotionEntry(motion)) {
        firstFrame_ = entry->firstFrame;
        if (!motion_.SetMotion(polygon, entry->motionName, resources)) {
            motion_.Clear();
        }
    }
    return true;
}

math3d::SVector3 CParticleModelDraw::GetOffset() const
{
    // The polygon data is read without a test, so this and GetScale may be called only after Make
    // has succeeded.
    return {poly_->offset[0], poly_->offset[1], poly_->offset[2]};
}

math3d::SVector3 CParticleModelDraw::GetScale() const
{
    return {poly_->scale, poly_->scale, poly_->scale};
}

bool CParticleModelDraw::HasMotion() const
{
    return motion_.HasMotion();
}

bool CParticleModelDraw::CreateDeviceObjects(void* graphContext)
{
    // The untyped pointer is taken for an IGraphEngine without a check, so callers must pass
    // nothing else. An object that is ready is not made again.
    return object_->IsReady() || object_->CreateD3DObjects(static_cast<IGraphEngine*>(graphContext));
}

int32_t CParticleModelDraw::SwingStepMs(float age)
{
    // Swinging bones move by the time the particle lived since its last pose,
    // counted in whole milliseconds of its life so no rounding adds up. The
    // first pose steps from its birth; an age that went back (the particle
    // began again) or a pose at the same age does not step.
    const double lived = std::isfinite(age) && age > 0.0f ? static_cast<double>(age) * kParticleFrameMs : 0.0;
    // Capping before the rounding keeps the result, and with it the step, within the 32 bits
    // returned. An age that is negative, infinite or not a number has already become 0.
    const auto livedMs = static_cast<int64_t>(
        std::llround(std::min(lived, static_cast<double>(std::numeric_limits<int32_t>::max()))));
    // Ages of 16.6, 33.2 and 49.8 ms round to 17, 33 and 50, so the steps are 17, 16 and 17. They
    // add up to 50, where rounding each step by itself would give 51.
    const int64_t step = posedLivedMs_ < 0 ? livedMs : std::max<int64_t>(livedMs - posedLivedMs_, 0);
    // The age is stored even when it went back: after 500, a pose at 20 steps 0, and the next one
    // at 37 steps 17.
    posedLivedMs_ = livedMs;
    return static_cast<int32_t>(step);
}

bool CParticleModelDraw::Update(const SParticleModelPose& pose)
{
    const CMotionData* motion = MotionDataOf(&motion_);
    // The particle's age counts from the first frame of its motion entry: with a first frame of
    // 30, an age of 5 shows frame 35.
    const float frame = firstFrame_ + pose.age;
    if (motion != nullptr) {
        // SwingStepMs records the age as well as answering, so it must run once per pose; a second
        // call at the same age would get 0.
        skeleton_.ApplyMotion(motion_, frame, SwingStepMs(pose.age));
    }
    const AnimatedMeshes meshes = object_->GetAnimatedMeshes();
    // Colours and alpha start from the pose's own values, so these three calls are made even with
    // no motion. The texture animation has no such base value and is left out then.
    ApplyDiffuseAnimation(pose.multiplyColour, motion, meshes, frame);
    ApplyAmbientAnimation(pose.addColour, motion, meshes, frame);
    ApplyAlphaAnimation(pose.alpha, motion, meshes, frame);
    if (motion != nullptr) {
        ApplyTextureAnimation(motion, meshes, frame);
    }
    SMeshOwnerState& state = object_->DrawState();
    state.receiveShadow = pose.receiveShadow ? 1 : 0;
    state.castShadow = pose.castShadow ? 1 : 0;
    state.edge = pose.edge ? 1 : 0;
    const math3d::SMatrix44 view =
        renderer_ != nullptr ? renderer_->GetCamera().view : math3d::SMatrix44::Identity();
    // The bone matrices are read only now, after ApplyMotion has posed the skeleton for this
    // frame.
    return object_->Update(skeleton_.GetBoneMatrices(), pose.world, view, 0.0f, 0.0f, nullptr);
}

IDrawInstance* CParticleModelDraw::GetDrawInstance()
{
    // The object stays owned by this model; the pointer is null until Make has built it.
    return object_.get();
}

CParticleViewDraw::CParticleViewDraw(IEffectSound* sound, CRenderer* renderer) : renderer_(renderer)
{
    view_.SetSoundEngine(sound);
}

bool CParticleViewDraw::HasBoundingSphere() const
{
    // The view's getter is not const although this method must be, hence the cast. A radius of 0
    // means there is no sphere to use.
    return const_cast<CParticleEffectView&>(view_).GetBoundingSphere().radius > 0.0f;
}

SSphereVolume CParticleViewDraw::GetBoundingSphere() const
{
    const CSphereVolume& sphere = const_cast<CParticleEffectView&>(view_).GetBoundingSphere();
    return {{sphere.centre[0], sphere.centre[1], sphere.centre[2]}, sphere.radius};
}

bool CParticleViewDraw::Create(CParticleEffect& effect, CTextureManager& textures,
                               CResourceManager& resources, CSurfaceSet*)
{
    // The pointer is copied so that the lambda captures the renderer itself and not this object.
    CRenderer* renderer = renderer_;
    CTextureParticleResources particles(
        textures,
        [renderer, &textures, &resources](const std::string& polygon,
                                          const std::string& motion) -> std::unique_ptr<IParticleModel> {
            auto model = std::make_unique<CParticleModelDraw>(renderer);
            if (!model->Make(polygon, motion, textures, resources)) {
                // A model that failed halfway is not passed on; the particle code gets null in its
                // place.
                return nullptr;
            }
            return model;
        });
    return view_.Build(effect, particles);
}

bool CParticleViewDraw::CreateEmitterObjects(IGraphEngine* graph)
{
    // The ready mark is set only after the view has passed with this graph engine, so a failed
    // call leaves it unset.
    if (!view_.IsReady(graph, graph)) {
        return false;
    }
    view_.SetReady(true);
    return true;
}

// Presents the line list to the renderer as a draw instance. It refers to the lines of the
// CLineListDraw that owns it and must not outlive that object.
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
    // The result is a reference, so the empty sphere has to be a shared one that still exists
    // after the call.
    const CSphereVolume& GetBoundingSphere() override { return SharedEmptySphere<CLineListDraw>(); }

private:
    CLineListView& lines_;
};

CLineListDraw::CLineListDraw() : instance_(std::make_unique<CLinesInstance>(lines_)) {}

// The destructor is defined where CLinesInstance is complete, which unique_ptr needs in order to
// delete it.
CLineListDraw::~CLineListDraw() = default;

IDrawInstance& CLineListDraw::DrawInstance()
{
    return *instance_;
}

bool CLineListDraw::SetLines(const std::vector<SLineVertexPair>& lines, const math3d::SVector4& colour,
                             bool depthTest, bool depthWrite, IGraphEngine* graph)
{
    // Clearing keeps the vector's memory, so setting a similar number of lines again needs no new
    // allocation. An empty input is passed on as an empty list.
    converted_.clear();
    for (const SLineVertexPair& line : lines) {
        converted_.push_back({line.point0, line.colour0, line.point1, line.colour1});
    }
    return lines_.SetLines(converted_, colour, depthTest, depthWrite, graph);
}

int CInstanceBoneTarget::FindBone(const std::string& name)
{
    // A motion still loading is not read.
    const IMotionSlot* slot = target_ ? target_->GetMotionSlot() : nullptr;
    // The slot is tested first because a null slot also covers a missing target, which the next
    // test would follow. DriveBone ignores the -1 given here.
    if (slot == nullptr || target_->IsMotionLoading() || !slot->HasMotion()) {
        return -1;
    }
    return slot->FindTrack(name);
}

math3d::SMatrix44 CInstanceBoneTarget::GetBoneWorldMatrix(int bone)
{
    // With no target the identity is returned, so the caller's own placement is left unchanged.
    return target_ ? target_->GetBoneWorldMatrix(bone) : math3d::SMatrix44::Identity();
}

void CInstanceBoneTarget::DriveBone(int bone, const math3d::SVector3& offset, const math3d::SVector3& scale)
{
    CSkeleton* skeleton = target_ ? target_->GetSkeleton().GetModelSkeleton() : nullptr;
    // The index is checked against the skeleton itself: with 20 bones, 0 to 19 are taken, and -1
    // or 20 changes nothing.
    if (skeleton == nullptr || bone < 0 || static_cast<size_t>(bone) >= skeleton->bones.size()) {
        return;
    }
    SSkeletonBone& driven = skeleton->bones[static_cast<size_t>(bone)];
    // Both values replace the bone's old ones and do not add up over calls. The matrices must be
    // updated afterwards, or they would still show the former pose.
    driven.offset = offset;
    driven.scale = scale;
    skeleton->UpdateMatrices();
}

std::shared_ptr<CInstance> GetTargetInstance(const CInstance& instance)
{
    const CInstanceList* list = instance.GetOwner();
    // Only the first target counts, and a negative number there means none. The shared pointer
    // returned keeps the target alive while the caller works with it.
    if (list == nullptr || instance.targets.empty() || instance.targets[0] < 0) {
        return nullptr;
    }
    return list->Get(instance.targets[0]);
}

SParticleInstance ParticleInstanceOf(const CInstance& instance, float frame, IParticleBoneTarget* target)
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
    // The edge switch is the third one, and a shorter list leaves it off: {1, 1} gives no edge,
    // {1, 1, 1} gives one.
    values.edge = instance.drawSwitches.size() > 2 && instance.drawSwitches[2] != 0;
    // Instances carry no sound switch and no orientation matrix of their own:
    // an effect with a sound plays it, and the orientation is the identity.
    values.soundSwitch = true;
    values.target = target;
    return values;
}

SParticleInstance CParticleViewDraw::ValuesOf(const CInstance& instance, float frame,
                                              CInstanceBoneTarget& target)
{
    // The returned values point at this target, so it lives in the caller's variable; one made
    // inside this function would be gone before the view reads it. The caller's variable must
    // outlast the values.
    target = CInstanceBoneTarget(GetTargetInstance(instance));
    // An instance without a target passes null, so the view can tell that case from a target whose
    // bone was not found.
    return ParticleInstanceOf(instance, frame, target.GetInstance() ? &target : nullptr);
}

bool CParticleViewDraw::BuildCamera(CInstance& instance, CCamera* camera)
{
    const std::shared_ptr<CParticleEffect> effect = instance.GetParticleEffect().Get();
    // The pose is collected in a local value, so a failed call leaves the stored one as it was.
    SParticleCameraPose pose;
    CInstanceBoneTarget target;
    if (!view_.BuildCamera(ValuesOf(instance, instance.motionState.frame, target), effect.get(), pose)) {
        return false;
    }
    pose_ = pose;
    // The camera moves only if the effect set a pose. An effect that sets none still counts as
    // success.
    if (pose.set && camera != nullptr) {
        camera->SetPose({pose.orientation, pose.position});
    }
    return true;
}

bool CParticleViewDraw::Advance(float frame, CInstance& instance)
{
    const std::shared_ptr<CParticleEffect> effect = instance.GetParticleEffect().Get();
    CInstanceBoneTarget target;
    // The frame comes from the caller here, while BuildCamera and Update use the one stored in the
    // instance's motion state.
    return view_.Update(ValuesOf(instance, frame, target), effect.get());
}

bool CParticleViewDraw::Update(CInstance& instance, const CCameraRecord*, const math3d::SVector3& axisA,
                               const math3d::SVector3& axisB, const math3d::SMatrix44&, int32_t,
                               IGraphEngine* graph)
{
    SParticleCamera camera;
    camera.c1 = axisB;
    camera.c2 = axisA;
    // The position is taken from the renderer's camera and not from the record passed in; with no
    // renderer it keeps its initial value.
    if (renderer_ != nullptr) {
        camera.position = renderer_->GetCamera().position;
    }
    const std::shared_ptr<CParticleEffect> effect = instance.GetParticleEffect().Get();
    CInstanceBoneTarget target;
    return view_.BuildDraw(ValuesOf(instance, instance.motionState.frame, target), effect.get(), camera,
                           graph);
}

void AddEffectDraws(CInstanceView& view, SDrawList& list)
{
    if (!view.IsShown()) {
        return;
    }
    if (view.GetKind() == kKindBillboard) {
        // The cast gives null for a missing object or one of another class, and such a view adds
        // nothing. The list receives borrowed pointers, so the view must keep its objects until
        // the list has been drawn.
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
        // Line lists have no created flag to wait for, so an existing one is added at once.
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
        // A missing or unreadable definition gives no effect at all, so that a half-read one is
        // not handed out.
        if (definition == nullptr || !effect->Read(definition)) {
            return nullptr;
        }
        return effect;
    };
    // The sound is set in a step of its own, on an effect that has already been made.
    makers.effectSound = [](CParticleEffect& effect, common::CInterfacePtr<IMemory> sound) {
        effect.SetSound(std::move(sound));
    };
}

}  // namespace lumboengine
