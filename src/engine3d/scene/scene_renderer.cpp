/*
 * Connects a scene to the renderer that draws it. The scene calls in with a frame's job thread and
 * resource managers, which are stored; the renderer then calls back through a small adapter to
 * read the settings, build the instance views and gather shadow casters and draw lists. The views
 * get their draw objects from a factory whose classes wrap the model library's objects.
 * PrepareViews has to succeed before the renderer's build callbacks run, because they use the view
 * list, managers and elapsed time it stored. Views are destroyed before the renderer's resources
 * are reset, since their draw objects refer to these.
 */
#include "engine3d/scene/scene_renderer.h"

#include <algorithm>
#include <utility>

#include "base/sjis_literal.h"
#include "engine3d/core/engine_error.h"
#include "engine3d/core/texture_manager.h"
#include "engine3d/effects/particle_effect.h"
#include "engine3d/models/mesh_draw_instance.h"
#include "engine3d/models/motion_data.h"
#include "engine3d/models/motion_object.h"
#include "engine3d/models/poly_data.h"
#include "engine3d/models/poly_object.h"
#include "engine3d/scene/effect_draw_objects.h"
#include "engine3d/scene/model_skeleton.h"
#include "engine3d/scene/scene.h"
#include "engine3d/scene/scene_collision_world.h"

namespace lumboengine {

// The object keeps references to the surface set and the renderer, so it must not outlive either.
// The same holds for motion objects.
std::unique_ptr<IPolyObject> CModelDrawFactory::MakePolyObject()
{
    return std::make_unique<CPolyObjectDraw>(surfaces_, renderer_);
}

std::unique_ptr<IBillboard> CModelDrawFactory::MakeBillboard()
{
    return std::make_unique<CBillboardDraw>();
}

std::unique_ptr<IParticleView> CModelDrawFactory::MakeParticleView()
{
    return std::make_unique<CParticleViewDraw>(&EngineEffectSound(), &renderer_);
}

std::unique_ptr<ILineListView> CModelDrawFactory::MakeLineListView()
{
    return std::make_unique<CLineListDraw>();
}

std::unique_ptr<IMotionObject> CModelDrawFactory::MakeMotionObject()
{
    return std::make_unique<CMotionObjectDraw>(surfaces_, renderer_);
}

std::unique_ptr<IShadowSphere> CModelDrawFactory::MakeShadowSphere()
{
    return std::make_unique<CShadowSphereDraw>();
}

bool CShadowSphereDraw::SetVolume(const SSphereVolume& sphere)
{
    return sphere_.SetVolume(CSphereVolume(sphere.centre.x, sphere.centre.y, sphere.centre.z, sphere.radius));
}

const std::string& CModelDrawFactory::GetEffectName(const CParticleEffect& effect)
{
    return effect.GetName();
}

uint32_t CModelDrawFactory::GetEffectChangeCount(const CParticleEffect& effect)
{
    return static_cast<uint32_t>(effect.GetRevision());
}

CPolyObjectDraw::CPolyObjectDraw(CSurfaceTextureSet& surfaces, CRenderer& renderer)
    : surfaces_(surfaces), renderer_(renderer), object_(std::make_unique<CPolyObject>())
{
}

CPolyObjectDraw::~CPolyObjectDraw() = default;

// A sphere counts only while the shadow casting flag is set and its radius is above zero. Callers
// should ask this before they use GetBoundingSphere, which returns whatever the object holds.
bool CPolyObjectDraw::HasBoundingSphere() const
{
    return flags_.bounds && object_->GetBoundingSphere().radius > 0.0f;
}

SSphereVolume CPolyObjectDraw::GetBoundingSphere() const
{
    const CSphereVolume& sphere = object_->GetBoundingSphere();
    return {{sphere.centre[0], sphere.centre[1], sphere.centre[2]}, sphere.radius};
}

bool CPolyObjectDraw::Build(CResourceCacheEntry& polyData, CResourceManager& resources, CSurfaceSet*)
{
    // The map's keys are addresses of the previous model's meshes, so they go before Create may
    // replace those meshes. After a failed build the map stays empty.
    batchMeshes_.clear();
    if (!object_->Create(dynamic_cast<CPolyData*>(&polyData), resources, surfaces_)) {
        return false;
    }
    // Each mesh gets one batch wrapper, found again by the mesh's address when the draw list is
    // filled.
    for (const std::unique_ptr<CMesh>& mesh : object_->GetMeshes().Meshes()) {
        batchMeshes_[mesh.get()] = std::make_unique<CBatchMesh>(*mesh);
    }
    return true;
}

bool CPolyObjectDraw::CreateD3DObjects(IGraphEngine* graph)
{
    return object_->Prepare(graph);
}

const CResourceCacheEntry* CPolyObjectDraw::GetSource() const
{
    return object_->GetPolyData();
}

void CPolyObjectDraw::SetFlags(const SDrawFlags& flags)
{
    // In order: the meshes receive shadows, the object casts them (and so keeps
    // its bounding sphere), the meshes join the edge pass.
    flags_ = flags;
    object_->SetOptions(flags.draw, flags.bounds, flags.third);
}

void CPolyObjectDraw::SetColours(const math3d::SVector4& multiply, const math3d::SVector4& add, float alpha,
                                 float meshValue)
{
    SPolyColours colours;
    const float mul[4] = {multiply.x, multiply.y, multiply.z, multiply.w};
    const float plus[4] = {add.x, add.y, add.z, add.w};
    std::copy(mul, mul + 4, colours.multiply);
    std::copy(plus, plus + 4, colours.add);
    colours.alpha = alpha;
    colours.grayscale = meshValue;
    object_->SetColours(colours);
}

// The view matrix comes from the renderer's current camera and the second matrix is ignored, so
// the renderer's camera has to be set for the frame before this call.
void CPolyObjectDraw::SetTransform(const math3d::SMatrix44& world, const math3d::SMatrix44&,
                                   int32_t elapsedMs, float margin)
{
    object_->Update(world, renderer_.GetCamera().view, static_cast<float>(elapsedMs), margin);
}

// Meshes that must be drawn alone go straight into the singles. A batchable mesh is replaced by
// its wrapper from Build; one without a wrapper joins the singles, so it is still drawn.
void CPolyObjectDraw::AddToDrawList(SDrawList& list)
{
    std::vector<CMesh*> batchable;
    object_->CollectDraws(list.singles, batchable);
    for (CMesh* mesh : batchable) {
        const auto found = batchMeshes_.find(mesh);
        if (found != batchMeshes_.end()) {
            list.meshes.push_back(found->second.get());
        } else {
            list.singles.push_back(mesh);
        }
    }
}

CMotionObjectDraw::CMotionObjectDraw(CSurfaceTextureSet& surfaces, CRenderer& renderer)
    : surfaces_(surfaces), renderer_(renderer)
{
    // The motion object takes ownership of the meshes. The plain pointer is taken before the move
    // and stays usable as long as object_ lives; Animate reaches the meshes through it.
    auto meshes = std::make_unique<CSkinnedMeshes>();
    meshes_ = meshes.get();
    object_ = std::make_unique<CMotionObject>(std::move(meshes));
}

CMotionObjectDraw::~CMotionObjectDraw() = default;

bool CMotionObjectDraw::HasBoundingSphere() const
{
    // Unlike a poly object, a motion object must also be ready before its sphere is asked for.
    return flags_.bounds && object_->IsReady() && object_->GetBoundingSphere().radius > 0.0f;
}

SSphereVolume CMotionObjectDraw::GetBoundingSphere() const
{
    const CSphereVolume& sphere = object_->GetBoundingSphere();
    return {{sphere.centre[0], sphere.centre[1], sphere.centre[2]}, sphere.radius};
}

bool CMotionObjectDraw::Build(CResourceCacheEntry& polyData, bool switch6, bool switch0,
                              CResourceManager& resources, CSurfaceSet*)
{
    // An entry that is not poly data gives a null pointer here and ends in the failure branch,
    // without a call to the object's Build.
    common::CInterfacePtr<CPolyData> poly =
        common::CInterfacePtr<CPolyData>::Share(dynamic_cast<CPolyData*>(&polyData));
    if (!poly || !object_->Build(poly, switch6, switch0, &resources, &surfaces_)) {
        // Dropping the source makes GetSource return null after a failed build, so the object does
        // not pass for one built from the earlier model. The two switches are stored only on
        // success.
        source_.Reset();
        return false;
    }
    source_ = std::move(poly);
    switch6_ = switch6;
    switch0_ = switch0;
    return true;
}

bool CMotionObjectDraw::CreateD3DObjects(IGraphEngine* graph)
{
    return object_->CreateD3DObjects(graph);
}

const CResourceCacheEntry* CMotionObjectDraw::GetSource() const
{
    return source_.Get();
}

void CMotionObjectDraw::SetFlags(const SDrawFlags& flags)
{
    // As a poly object's: receive shadows, cast them, join the edge pass.
    flags_ = flags;
    // The flags are written straight into the object's shared draw state as 1 or 0, where a poly
    // object passes them through SetOptions.
    SMeshOwnerState& state = object_->DrawState();
    state.receiveShadow = flags.draw ? 1 : 0;
    state.castShadow = flags.bounds ? 1 : 0;
    state.edge = flags.third ? 1 : 0;
}

void CMotionObjectDraw::Animate(const IMotionSlot* motion, float frame, const math3d::SVector4& multiply,
                                const math3d::SVector4& add, float alpha, float meshValue)
{
    // The same frame of the motion drives all four animations. The multiply colour is the base for
    // diffuse, the add colour for ambient, and alpha for transparency; texture animation takes no
    // base value.
    const CMotionData* data = MotionDataOf(motion);
    const AnimatedMeshes meshes = object_->GetAnimatedMeshes();
    ApplyDiffuseAnimation(multiply, data, meshes, frame);
    ApplyAmbientAnimation(add, data, meshes, frame);
    ApplyAlphaAnimation(alpha, data, meshes, frame);
    ApplyTextureAnimation(data, meshes, frame);
    // Grayscale does not come from the motion, so it is set on every mesh directly.
    for (const auto& mesh : meshes_->GetMeshes().Meshes()) {
        mesh->SetGrayscale(meshValue);
    }
}

bool CMotionObjectDraw::Update(const std::vector<math3d::SMatrix44>& bones, const math3d::SMatrix44& world,
                               const math3d::SMatrix44&, int32_t elapsedMs, float margin, IGraphEngine* graph)
{
    return object_->Update(bones, world, renderer_.GetCamera().view, static_cast<float>(elapsedMs), margin,
                           graph);
}

void CMotionObjectDraw::AddToDrawList(SDrawList& list)
{
    object_->AddToDrawList(list.singles);
}

namespace {

// Translates the scene's field names into the renderer's: `enabled` becomes the count, valueA the
// bias, valueB the strength, fitValue the smallest radius and mapValues the margins. A new field
// has to be added here to reach the renderer.
SShadowSettings ShadowSettingsOf(const SSceneShadowSettings& scene)
{
    SShadowSettings shadow;
    shadow.count = scene.enabled;
    shadow.fitMode = scene.fitMode;
    shadow.direction[0] = scene.lightDirection.x;
    shadow.direction[1] = scene.lightDirection.y;
    shadow.direction[2] = scene.lightDirection.z;
    shadow.bias = scene.valueA;
    shadow.sizeLevel = scene.sizeLevel;
    shadow.margins = scene.mapValues;
    shadow.splits = scene.splits;
    shadow.strength = scene.valueB;
    shadow.minRadius = scene.fitValue;
    return shadow;
}

}  // namespace

void FillRenderSettings(const CScene& scene, SRenderSettings& settings)
{
    const SSceneSettings& values = scene.settings;
    settings.cameraPosition = scene.camera.position;
    // The camera's own turn in the world (its rows are the camera's axes); the
    // renderer takes the inverse of it for the view, as the scene's view matrix has it.
    settings.cameraOrientation = MatrixToQuaternion(scene.camera.GetRotationMatrix());
    settings.viewport = {scene.viewport.pos.x, scene.viewport.pos.y, scene.viewport.size.cx,
                         scene.viewport.size.cy};
    settings.projection = scene.projection.matrix;
    settings.projectionWidth = scene.projection.width;
    settings.projectionHeight = scene.projection.height;
    settings.nearPlane = scene.projection.nearZ;
    settings.farPlane = scene.projection.farZ;
    settings.fov = scene.projection.fov;
    // The eight keyed ints: render level, texture level, bump setting, fog
    // switch, specular switch, light-map switch, soft fog switch and post
    // filter count; the fog value counts only while the fog switch is on.
    const std::array<int32_t, 8>& ints = values.keyedInts;
    // Only the render level is limited here: 5 becomes 3 and -1 becomes 0. The other ints pass
    // through unchanged.
    settings.renderLevel = std::clamp(ints[0], 0, 3);
    settings.textureLevel = ints[1];
    settings.bumpSetting = ints[2];
    settings.fogSwitch = ints[3];
    settings.specularSwitch = ints[4];
    settings.lightMapSwitch = ints[5];
    settings.softFogSwitch = ints[6];
    settings.postFilterCount = ints[7];
    // With setting171 at 40, a fog switch of 1 gives 40 and a switch of 0 gives 0.
    settings.fogValue = ints[3] != 0 ? values.setting171 : 0;
    settings.softFogScale = values.setting172;
    settings.displayMode = values.setting207;
    settings.textureFilter = values.setting208;
    // The settings object is reused between calls, so without clearing, a key the scene has
    // dropped would stay in force.
    settings.effects.clear();
    for (const auto& [key, value] : values.keyed) {
        settings.effects[key] = value;
    }
    settings.values.value1 = values.drawParams.value1;
    settings.values.value2 = values.drawParams.value2;
    settings.values.edgeColour[0] = values.drawParams.vector.x;
    settings.values.edgeColour[1] = values.drawParams.vector.y;
    settings.values.edgeColour[2] = values.drawParams.vector.z;
    settings.values.edgeColour[3] = values.drawParams.vector.w;
    settings.postVector = values.floats;
    settings.blur.enabled = values.point.on;
    settings.blur.values[0] = values.point.point.x;
    settings.blur.values[1] = values.point.point.y;
    settings.blur.values[2] = values.point.point.z;
    settings.shadow = ShadowSettingsOf(values.shadow);
    const std::shared_ptr<CLightParamList>& lights = scene.GetLightParams();
    // The plain pointer reads into the light list's own storage. The shared reference stored
    // beside it keeps that list alive even if the scene takes another one. Without lights both are
    // null.
    settings.lightValues = lights ? lights->Values().data() : nullptr;
    settings.lightReference = lights;
}

// The scene as the renderer reads it.
class CSceneRenderer::CRenderSceneView final : public IRenderScene {
public:
    // Forwards the renderer's calls to the owner. Arguments it drops, such as the elapsed time in
    // UpdateViews and the camera in BuildViewCameras, are replaced by what the owner holds: the
    // time stored by PrepareViews and the scene's own camera.
    explicit CRenderSceneView(CSceneRenderer& owner) : owner_(owner) {}

    const SRenderSettings& GetRenderSettings() override { return owner_.GetRenderSettings(); }
    bool SetTextureLevel(int level) override { return owner_.SetTextureLevel(level); }
    bool UpdateViews(int, int) override { return owner_.UpdateViews(); }
    bool BuildViewCameras(const SRenderCamera&) override { return owner_.BuildViewCameras(); }
    bool EarlyBuildViews() override { return owner_.EarlyBuildViews(); }
    bool BuildViews(const SRenderCamera& camera) override { return owner_.BuildViews(camera); }
    void GatherShadowCasters(std::vector<CSphereVolume>& casters) override
    {
        owner_.GatherShadowCasters(casters);
    }
    void GatherDrawList(SDrawList& list) override { owner_.GatherDrawList(list); }
    void SetThreadedLoading(bool threaded) override { owner_.SetViewsThreaded(threaded); }
    void GetCollisionLines(std::vector<SDebugLine>& lines) override { owner_.GetCollisionLines(lines); }

private:
    CSceneRenderer& owner_;
};

// The factory is given the surface set of an already constructed renderer, so renderer_ must be
// declared before factory_ in the class. The adapter only stores the reference to this object.
CSceneRenderer::CSceneRenderer()
    : view_(std::make_unique<CRenderSceneView>(*this)), factory_(renderer_.GetSurfaceTextures(), renderer_)
{
}

CSceneRenderer::~CSceneRenderer()
{
    // The views' builds read the renderer's surface set: they go first.
    views_.reset();
    renderer_.Reset();
}

bool CSceneRenderer::Init(CScene& scene, IGraphEngine* graph)
{
    scene_ = &scene;
    graph_ = common::CInterfacePtr<IGraphEngine>::Share(graph);
    // The renderer reports its own failure.
    const bool created = renderer_.Create(view_.get(), graph);
    // The switch may have been set before Init, so it is handed on again once the renderer has
    // been created, whatever the result.
    renderer_.SetThreadedLoading(threaded_);
    return created;
}

void CSceneRenderer::SetThreadedLoading(bool threaded)
{
    // The renderer hands the switch on to the views.
    threaded_ = threaded;
    renderer_.SetThreadedLoading(threaded);
}

// The renderer's callback end of SetThreadedLoading. Without a view list only the value is kept,
// and PrepareViews applies it to the next list it makes.
void CSceneRenderer::SetViewsThreaded(bool threaded)
{
    threaded_ = threaded;
    if (views_) {
        views_->SetThreaded(threaded);
    }
}

bool CSceneRenderer::PrepareViews(int32_t elapsedMs, thread::CWorkerQueueThread* jobs,
                                  CTextureManager& textures, CResourceManager& resources)
{
    // The build callbacks below use the scene and its instance list without asking again, so a
    // frame without them stops here.
    if (scene_ == nullptr || scene_->GetInstances() == nullptr) {
        return false;
    }
    // A view list is bound to its texture manager and job thread when it is made, so a change of
    // either needs a new list. The old views are then lost and get built afresh.
    if (!views_ || jobs != jobs_ || &textures != textures_) {
        views_ = std::make_unique<CInstanceViewList>(factory_, textures, jobs);
        views_->SetThreaded(threaded_);
    }
    // The renderer's callbacks carry none of these, so they are kept for the rest of the frame.
    jobs_ = jobs;
    textures_ = &textures;
    resources_ = &resources;
    elapsedMs_ = elapsedMs;
    // A running camera emitter turns the camera again in this frame's camera
    // build; without one the camera turns by its yaw and pitch.
    scene_->camera.ClearTurn();
    return true;
}

bool CSceneRenderer::BuildInstanceViews(int32_t elapsedMs, thread::CWorkerQueueThread* jobs,
                                        CTextureManager& textures, CResourceManager& resources)
{
    if (!PrepareViews(elapsedMs, jobs, textures, resources)) {
        return false;
    }
    // The flag is read and cleared in one step, so one reset causes one immediate rebuild, even if
    // that build fails. When PrepareViews fails, this is not reached and the request waits for a
    // later frame.
    if (!std::exchange(rebuildAtOnce_, false)) {
        return renderer_.BuildInstanceViews(elapsedMs, 0);
    }
    // After a device reset every view, and every surface texture, is made here
    // and now from the loaded instances: the first frame after a change of the
    // window's size shows the whole scene, nothing pops in.
    const bool immediate = renderer_.IsImmediateLoading();
    views_->SetThreaded(false);
    renderer_.SetImmediateLoading(true);
    const bool built = renderer_.BuildInstanceViews(elapsedMs, 0);
    views_->SetThreaded(threaded_);
    renderer_.SetImmediateLoading(immediate);
    return built;
}

bool CSceneRenderer::DrawToSurface(int* histogram, thread::CWorkerQueueThread* jobs,
                                   CTextureManager& textures, CResourceManager& resources)
{
    // No time passes for the picture: the views stand as the last frame left them.
    return PrepareViews(0, jobs, textures, resources) && renderer_.DrawToSurface(histogram, 0);
}

bool CSceneRenderer::DrawView()
{
    return renderer_.DrawView();
}

// After this graph_ is null, unlike after ResetDeviceObjects, which keeps the engine for the
// rebuild.
void CSceneRenderer::ReleaseDeviceObjects()
{
    // The graph engine is ending: the views with their device objects, the
    // renderer's maps and targets and every reference to the engine go; the
    // scene's later frames draw nothing.
    views_.reset();
    renderer_.Reset();
    graph_.Reset();
}

void CSceneRenderer::ResetDeviceObjects()
{
    // The views go with every draw object they made; the next build makes the
    // views again from the instances, over the engine's restored device.
    views_.reset();
    renderer_.ResetDeviceObjects();
    rebuildAtOnce_ = true;
}

bool CSceneRenderer::IsLoading()
{
    // Surface textures are asked first, so an unfinished one counts as loading even when the scene
    // has no instances.
    if (!renderer_.GetSurfaceTextures().AllReady()) {
        return true;
    }
    CInstanceList* instances = scene_ != nullptr ? scene_->GetInstances() : nullptr;
    if (instances == nullptr) {
        return false;
    }
    // Before the first build, a scene with at least one filled slot is loading, while an empty one
    // has nothing to wait for.
    if (!views_) {
        return std::any_of(instances->Slots().begin(), instances->Slots().end(),
                           [](const auto& slot) { return static_cast<bool>(slot); });
    }
    // Finished views are not enough: an instance added since the last update has no view yet, and
    // the mismatch keeps the answer true until the list catches up.
    return views_->IsBuilding() || !views_->MatchesInstances(*instances, scene_->settings.options);
}

// The settings are filled again from the scene on each call, so changes to the scene take effect
// at the next request. The returned reference is to one shared object that the next call
// overwrites. Without a scene it holds its last values.
const SRenderSettings& CSceneRenderer::GetRenderSettings()
{
    if (scene_ != nullptr) {
        FillRenderSettings(*scene_, settings_);
    }
    return settings_;
}

bool CSceneRenderer::SetTextureLevel(int level)
{
    // No texture manager yet, or one already at this level, means there is nothing to do and
    // counts as success; only a real change of level can fail.
    if (textures_ == nullptr || textures_->GetLevel() == level) {
        return true;
    }
    return textures_->SetLevel(level);
}

bool CSceneRenderer::UpdateViews()
{
    // False until PrepareViews has made the list and stored the resources. Create then matches the
    // views to the scene's instances.
    if (!views_ || resources_ == nullptr) {
        return false;
    }
    return views_->Create(*scene_->GetInstances(), scene_->settings.options, *resources_, nullptr,
                          graph_.Get());
}

bool CSceneRenderer::BuildViewCameras()
{
    // The scene's own camera is passed by address because a camera emitter may turn it during this
    // step. Its turn was cleared in PrepareViews, so no turn from the previous frame remains.
    return views_ && views_->BuildCameras(*scene_->GetInstances(), &scene_->camera);
}

bool CSceneRenderer::EarlyBuildViews()
{
    return views_ && views_->EarlyBuild(*scene_->GetInstances());
}

bool CSceneRenderer::BuildViews(const SRenderCamera& camera)
{
    if (!views_) {
        return false;
    }
    SViewFrame frame;
    // Billboards face the camera: its right and up axes in the world.
    frame.axisA = {camera.view(0, 0), camera.view(1, 0), camera.view(2, 0)};
    frame.axisB = {camera.view(0, 1), camera.view(1, 1), camera.view(2, 1)};
    frame.viewProjection = math3d::SMatrix44::Multiply(camera.view, camera.projection);
    // Zero when the build serves DrawToSurface, so that effects and motions do not advance for the
    // picture.
    frame.elapsedMs = elapsedMs_;
    frame.graph = graph_.Get();
    return views_->Build(*scene_->GetInstances(), frame, scene_->settings.options);
}

// Calls `poly` or `motion` for the model objects of the views that are shown. Shadow casters and
// model draws both go through here, so a hidden instance neither casts a shadow nor draws its
// model. Empty view slots are skipped.
template <class F, class G>
void CSceneRenderer::ForEachModelObject(F poly, G motion)
{
    if (!views_) {
        return;
    }
    for (size_t i = 0; i < views_->GetViewCount(); ++i) {
        CInstanceView* view = views_->GetView(i);
        if (view == nullptr || !view->IsShown()) {
            continue;
        }
        // Every draw object of these views was made by this renderer's factory.
        if (IPolyObject* object = view->GetPolyObject()) {
            poly(static_cast<CPolyObjectDraw&>(*object));
        }
        if (IMotionObject* object = view->GetMotionObject()) {
            motion(static_cast<CMotionObjectDraw&>(*object));
        }
    }
}

void CSceneRenderer::GatherShadowCasters(std::vector<CSphereVolume>& casters)
{
    // One generic lambda serves both kinds of object, as both wrappers offer Object() with the
    // same two calls. The spheres are copied, so the list stays valid when the objects change.
    auto add = [&casters](auto& object) {
        if (object.Object().CastsShadow()) {
            casters.push_back(object.Object().GetBoundingSphere());
        }
    };
    ForEachModelObject(add, add);
}

void CSceneRenderer::GetCollisionLines(std::vector<SDebugLine>& lines)
{
    // The cast gives null for a scene without a collision world and for a world of another class;
    // the lines are then left as they were.
    auto* world =
        scene_ != nullptr ? dynamic_cast<CSceneCollisionWorld*>(scene_->GetCollisionWorld()) : nullptr;
    if (world != nullptr) {
        world->GetDebugLines(lines);
    }
}

void AddShadowSphereDraw(CInstanceView& view, SDrawList& list)
{
    // The view hands over its shadow sphere only while it is shown and its
    // draw object is not being built.
    DrawList objects;
    view.CollectDrawInstances(objects);
    for (IDrawObject* object : objects) {
        // Only the shadow sphere is picked from the view's draw objects. Models and effects reach
        // the list by other routes in GatherDrawList and would be drawn twice if taken here as
        // well.
        if (object == view.GetShadowSphere()) {
            list.singles.push_back(&static_cast<CShadowSphereDraw*>(object)->DrawInstance());
        }
    }
}

// Models come first, then each view's effects and shadow sphere. The second loop does not ask
// IsShown itself and leaves that to the helpers and the view. Entries are added to the list, which
// is not cleared here, and they point into the views' objects, so the list must be used before the
// views are rebuilt or dropped.
void CSceneRenderer::GatherDrawList(SDrawList& list)
{
    auto add = [&list](auto& object) { object.AddToDrawList(list); };
    ForEachModelObject(add, add);
    for (size_t i = 0; views_ && i < views_->GetViewCount(); ++i) {
        if (CInstanceView* view = views_->GetView(i)) {
            AddEffectDraws(*view, list);
            AddShadowSphereDraw(*view, list);
        }
    }
}

}  // namespace lumboengine
