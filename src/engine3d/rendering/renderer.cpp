/*
 * Runs a scene's frame in two steps that share the renderer's members. BuildInstanceViews lets the
 * scene build its views, fixes the camera and the render level, and makes or releases the render
 * targets. DrawView then gathers and orders the draw list once and sends it through the shadow, Z
 * map and main passes, going by which targets exist. It must follow a build of the same frame,
 * since the camera, the level and the targets come from there. DrawToSurface runs both steps into
 * a target of its own and counts the pixels.
 */
#include "engine3d/rendering/renderer.h"

#include <algorithm>
#include <cmath>

#include "base/sjis_literal.h"
#include "engine3d/core/engine_error.h"
#include "engine3d/rendering/mesh_drawer.h"
#include "graphics/surface_factory.h"

namespace lumboengine {

namespace {

using math3d::SMatrix44;
using math3d::SVector3;

constexpr int kEffectEdge = 0;
constexpr int kEffectLighting = 1;
constexpr int kEffectDepthBlur = 2;
// Display mode 5 shows the post filter alone.
constexpr int kDisplayPostFilter = 5;
// Target kinds: colour, Z map, shadow map.
constexpr int kKindColour = 1;
constexpr int kKindZMap = 2;
constexpr int kShadowStage = 5;

// Needs both the effect entry and the blur's own switch. MakeResources asks this to make the blur
// target and DrawMainPass asks it again, so a target that still exists is not drawn into once the
// settings have turned the blur off.
bool DepthBlurAsked(const SRenderSettings& settings)
{
    return settings.Effect(kEffectDepthBlur) > 0 && settings.blur.enabled;
}

// Packs the first three floats into one integer, the first in the highest of the three bytes:
// {1.0, 0.5, 0.0} gives 255, 127 and 0, so 0xFF7F00. A vector shorter than three fills the
// remaining channels with 0.
uint32_t PostColour(const std::vector<float>& post)
{
    uint32_t colour = 0;
    for (size_t i = 0; i < 3; ++i) {
        const float value = i < post.size() ? post[i] * 255.0f : 0.0f;
        // Out of range and NaN channels are held to 0..255.
        const uint32_t channel = value >= 255.0f ? 255u : value > 0.0f ? static_cast<uint32_t>(value) : 0u;
        colour = (colour << 8) | channel;
    }
    return colour;
}

}  // namespace

// Looks the key up with find, so asking for an absent effect does not add it to the table. The
// edge pass and the depth blur test the answer with > 0, which makes an absent key, 0 and a
// negative value all mean off.
int SRenderSettings::Effect(int key) const
{
    const auto found = effects.find(key);
    return found != effects.end() ? found->second : 0;
}

// Serves as the comparison of a stable_sort, so it must stay a strict weak order: false for equal
// instances, and never true both ways round. A new criterion has to keep to that as well.
bool DrawsBefore(IDrawInstance& a, IDrawInstance& b)
{
    const bool translucentA = a.IsTranslucent();
    const bool translucentB = b.IsTranslucent();
    if (translucentA != translucentB) {
        return !translucentA;
    }
    if (translucentA) {
        const float depthA = a.GetDepth();
        const float depthB = b.GetDepth();
        // A plain > is false both ways for a NaN, which would make it equal to every depth and
        // break the order. Here a NaN comes before any number and two NaNs are equal: depths 5,
        // NaN, 9 are drawn as NaN, 9, 5.
        if (std::isnan(depthA) || std::isnan(depthB)) {
            return !std::isnan(depthB);
        }
        return depthA > depthB;
    }
    // By light map, then colour texture. (Comparing the colour textures whenever one light map is missing
    // would not be an order: three instances could each come before the next.)
    const uintptr_t lightMapA = a.GetBatchKey(0);
    const uintptr_t lightMapB = b.GetBatchKey(0);
    if (lightMapA != lightMapB) {
        return lightMapA < lightMapB;
    }
    return a.GetBatchKey(1) < b.GetBatchKey(1);
}

// Fills the singles and batches from the meshes; the pointers are copied and the instances stay
// the scene's. Only the singles go through DrawsBefore, and DrawList draws the batches ahead of
// them, so a batched mesh does not take part in the depth order.
void OrderDrawList(SDrawList& list, bool instancing)
{
    if (instancing) {
        // Cutting below compares neighbours only, so equal meshes must first be brought side by
        // side. Equal meshes that the sort left apart would end up in separate runs.
        std::stable_sort(list.meshes.begin(), list.meshes.end(),
                         [](IBatchMesh* a, IBatchMesh* b) { return a->BatchLess(*b); });
        for (size_t start = 0; start < list.meshes.size();) {
            size_t end = start + 1;
            // Each mesh is compared with the first of its run, the one that later draws the batch.
            // Sorted meshes A A A B give one batch of three and B as a single.
            while (end < list.meshes.size() && list.meshes[start]->BatchEqual(*list.meshes[end])) {
                ++end;
            }
            if (end - start == 1) {
                list.singles.push_back(&list.meshes[start]->GetDrawInstance());
            } else {
                list.batches.emplace_back(list.meshes.begin() + static_cast<std::ptrdiff_t>(start),
                                          list.meshes.begin() + static_cast<std::ptrdiff_t>(end));
            }
            start = end;
        }
    } else {
        for (IBatchMesh* mesh : list.meshes) {
            list.singles.push_back(&mesh->GetDrawInstance());
        }
    }
    std::stable_sort(list.singles.begin(), list.singles.end(),
                     [](IDrawInstance* a, IDrawInstance* b) { return DrawsBefore(*a, *b); });
}

// Pure calculation from the pose. With the identity orientation and position (0, 0, -10), forward
// is (0, 0, 1) and the view moves the world by +10 along z, which puts the origin 10 in front of
// the camera.
SRenderCamera MakeRenderCamera(const SVector3& position, const math3d::SQuaternion& orientation,
                               const SMatrix44& projection)
{
    SRenderCamera camera;
    camera.position = position;
    const SMatrix44 rotation = orientation.ToMatrix();
    camera.forward = SVector3{0.0f, 0.0f, 1.0f}.Transform(rotation);
    // Negating x, y and z inverts a rotation only for a unit quaternion, so the orientation has to
    // arrive normalized.
    const math3d::SQuaternion inverse(-orientation.x, -orientation.y, -orientation.z, orientation.w);
    camera.view = SMatrix44::Multiply(SMatrix44::Translation(-position.x, -position.y, -position.z),
                                      inverse.ToMatrix());
    camera.projection = projection;
    return camera;
}

// The checks run from the top down so that a level can fall twice: 3 with neither capability
// becomes 2 and then 1. Levels 0 and 1 pass through unchanged.
int LimitRenderLevel(int level, bool level2, bool level3)
{
    if (level == 3 && !level3) {
        level = 2;
    }
    if (level == 2 && !level2) {
        level = 1;
    }
    return level;
}

// ---- CRenderer

CRenderer::~CRenderer()
{
    Reset();
}

// The cast relies on Create having put a CMeshDrawer into the render parameters. After Reset the
// answer is null, so callers test it.
CMeshDrawer* CRenderer::Drawer()
{
    return static_cast<CMeshDrawer*>(render_.GetMeshDrawer());
}

// The engine reference is dropped last, after everything made from the engine has been let go. The
// scene pointer stays, but without an engine the build and the draw return before doing any work.
void CRenderer::Reset()
{
    surfaces_.Clear();
    ResetDeviceObjects();
    render_.SetMeshDrawer(nullptr);
    renderLevel_ = 1;
    engine_.Reset();
}

// The line view is replaced rather than just dropped, because BuildInstanceViews and DrawMainPass
// use it without a null test.
void CRenderer::ResetDeviceObjects()
{
    // A dynamic buffer comes back from the engine empty, and the quads of the targets are written once,
    // when made: kept, the composites would draw nothing and blank the layer. Made anew they are filled.
    // The surface textures come back from their surfaces, whole.
    collisionLines_ = CLineListView::Create();
    postFilter_.Release();
    zMap_.Release();
    depthBlur_.Release();
    viewport_.Reset();
    shadows_.Release();
}

bool CRenderer::Create(IRenderScene* scene, IGraphEngine* engine)
{
    Reset();
    scene_ = scene;
    engine_ = common::CInterfacePtr<IGraphEngine>::Share(engine);
    threadedLoading_ = true;
    if (engine != nullptr) {
        // Slot 0 answers for target kind 2, the Z map, and slot 1 for kind 3; MakeResources reads
        // them before it makes the Z map or the shadow maps.
        for (int kind = 2; kind <= 4; ++kind) {
            formats_[kind - 2] = engine->QueryCapability33(kind);
        }
        level2_ = engine->QueryCapability36();
        level3_ = engine->CanResample();
    }
    if (engine == nullptr || !render_.CreateMeshDrawer<CMeshDrawer>(engine)) {
        return ReportEngineError("レンダラの初期化に失敗しました"_sj);
    }
    return true;
}

// The value is kept here for the surface textures and handed on to the scene for its own loading.
// Immediate loading overrides it when the surface textures are updated.
void CRenderer::SetThreadedLoading(bool threaded)
{
    threadedLoading_ = threaded;
    if (scene_ != nullptr) {
        scene_->SetThreadedLoading(threaded);
    }
}

// The scene steps run in a fixed order: texture level, views, particle cameras, early build,
// build. Each failure ends the frame's build at once. A device that is not ready counts as
// success, so a frame without a device is skipped rather than reported.
bool CRenderer::BuildInstanceViews(int flag, int value)
{
    IGraphEngine* engine = engine_.Get();
    if (scene_ == nullptr || engine == nullptr || !engine->IsDeviceReady()) {
        return true;
    }
    const SRenderSettings& settings = scene_->GetRenderSettings();
    // Set before MakeResources, which makes no shadow maps, Z map, blur or post filter below level
    // 2.
    renderLevel_ = LimitRenderLevel(settings.renderLevel, level2_, level3_);
    if (!scene_->SetTextureLevel(settings.textureLevel)) {
        return false;
    }
    if (!scene_->UpdateViews(flag, value)) {
        return ReportEngineError("インスタンスビューリストの生成に失敗しました"_sj);
    }
    camera_ = MakeRenderCamera(settings.cameraPosition, settings.cameraOrientation, settings.projection);
    if (!settings.skipParticleCamera) {
        if (!scene_->BuildViewCameras(camera_)) {
            return ReportEngineError("インスタンスビューリストのカメラビルドに失敗しました"_sj);
        }
        // A particle effect's camera may have moved the scene's camera: the
        // frame is seen from where it left it.
        const SRenderSettings& moved = scene_->GetRenderSettings();
        camera_ = MakeRenderCamera(moved.cameraPosition, moved.cameraOrientation, moved.projection);
    }
    if (!scene_->EarlyBuildViews()) {
        return ReportEngineError("インスタンスビューリストの早期ビルドに失敗しました"_sj);
    }
    if (!scene_->BuildViews(camera_)) {
        return ReportEngineError("インスタンスビューリストのビルドに失敗しました"_sj);
    }
    surfaces_.BeginFrame();
    if (!surfaces_.Update(engine, threadedLoading_ && !immediateLoading_)) {
        return ReportEngineError("サーフェステクスチャの作成に失敗しました"_sj);
    }
    // The scene only adds to this list, so without the clear the spheres of earlier frames would
    // pile up.
    shadows_.Casters().clear();
    scene_->GatherShadowCasters(shadows_.Casters());
    if (!MakeResources(settings)) {
        return false;
    }
    if (settings.showCollisionLines) {
        std::vector<SDebugLine> lines;
        scene_->GetCollisionLines(lines);
        collisionLines_->WorldMatrix() = SMatrix44::Identity();
        if (!collisionLines_->SetLines(lines, {1.0f, 1.0f, 1.0f, 1.0f}, false, false, engine)) {
            return false;
        }
    }
    return true;
}

// Decides anew at every build which targets exist, and releases those no longer wanted. The
// drawing code goes by IsCreated and IsReady, so a target kept here by mistake would still be
// drawn.
bool CRenderer::MakeResources(const SRenderSettings& settings)
{
    IGraphEngine* engine = engine_.Get();
    const bool targets = renderLevel_ >= 2;
    const int width = settings.viewport[2];
    const int height = settings.viewport[3];

    const bool shadows = targets && settings.shadow.count > 0 && formats_[1] && engine->QueryCapability40();
    if (!shadows_.Update(shadows, settings.shadow.sizeLevel, engine)) {
        return false;
    }

    // Every effect that reads the Z map asks for it; they are made only when it can be.
    const bool softFog = settings.softFogSwitch > 0 && engine->QueryCapability41();
    const bool depthBlur = DepthBlurAsked(settings) && engine->QueryCapability42();
    const bool postFilter = settings.postFilterCount > 0 && engine->QueryCapability43();
    // The Z map needs at least one reader, and the blur and the post filter in turn need the Z
    // map. With soft fog off and only the blur wanted, the Z map and the blur target are made; at
    // level 1 neither is, whatever the settings say.
    const bool zMap = targets && formats_[0] && (softFog || depthBlur || postFilter);

    if (zMap && depthBlur) {
        // The blur target takes the engine's antialias level if the device accepts it for this
        // use, else 0.
        const int backBuffer = engine->GetAntialiasLevel();
        const int format = engine->QueryCapability35(backBuffer) ? backBuffer : 0;
        if (!depthBlur_.UpdateTarget(width, height, format, engine) ||
            !depthBlur_.UpdateBuffer(width, height, engine)) {
            return false;
        }
    } else {
        depthBlur_.Release();
    }
    if (zMap) {
        // Made again only when missing or of another size, so a steady viewport keeps its texture
        // from frame to frame while a change from 1280 x 720 to 1920 x 1080 replaces it.
        if ((!zMap_.IsCreated() || zMap_.GetWidth() != width || zMap_.GetHeight() != height) &&
            !zMap_.Create(width, height, kKindZMap, 0, 1, engine)) {
            return false;
        }
    } else {
        zMap_.Release();
    }
    if (zMap && postFilter) {
        if (!postFilter_.Update(settings.viewport[0], settings.viewport[1], width, height, engine)) {
            return false;
        }
    } else {
        postFilter_.Release();
    }
    return true;
}

// Copies the frame's state into the parameters that the draw calls receive, so it has to run
// before the first pass. Position and view come from the camera fixed at the build, the rest
// mainly from the settings.
void CRenderer::FillRenderParam(const SRenderSettings& settings)
{
    render_.SetCamera(camera_.position.x, camera_.position.y, camera_.position.z);
    render_.SetViewMatrix(camera_.view);
    render_.SetProjectionMatrix(settings.projection);
    render_.SetPlanes(settings.nearPlane, settings.farPlane);
    if (zMap_.IsCreated()) {
        render_.SetZMap(zMap_.GetTexture(), zMap_.GetWidth(), zMap_.GetHeight());
    } else {
        // Clears the texture of an earlier frame, which would otherwise stay set after the Z map
        // was released.
        render_.SetZMap(nullptr, 1, 1);
    }
    render_.SetTextureFilter(settings.textureFilter);
    // Fog switched off is passed on as the value 0, not as a separate switch.
    render_.SetFogValue(settings.fogSwitch != 0 ? settings.fogValue : 0);
    render_.SetLightingSwitch(settings.Effect(kEffectLighting));
    render_.SetLightMapSwitch(settings.lightMapSwitch);
    render_.SetSpecularSwitch(settings.specularSwitch);
    render_.SetSoftFogSwitch(settings.softFogSwitch);
    render_.SetSoftFogScale(settings.softFogScale);
    render_.SetSceneValues(settings.values);
    render_.SetScreenSize(settings.viewport[2], settings.viewport[3]);
    render_.SetLightBlock(settings.lightValues, settings.lightReference);
    render_.SetShadowMapsReady(shadows_.IsReady());
    render_.SetShadowStrength(settings.shadow.strength);
    render_.SetDisplayMode(settings.displayMode);
}

// Walks the whole list for each pass; the pass type is handed to the instances, not used to filter
// here. OrderDrawList puts at least two meshes in a batch, so front() exists. The first failure
// stops the pass.
bool CRenderer::DrawList(SDrawList& list, int passType)
{
    IGraphEngine* engine = engine_.Get();
    for (auto& batch : list.batches) {
        if (!batch.front()->DrawBatch(batch, passType, render_, engine)) {
            return false;
        }
    }
    for (IDrawInstance* instance : list.singles) {
        if (!instance->Draw(passType, render_, engine)) {
            return false;
        }
    }
    return true;
}

// The shadow counterpart of DrawList, called back from the shadow maps' Render with the buffer to
// fill. It takes the same ordered list as the visible passes.
bool CRenderer::DrawShadowList(SDrawList& list, CShadowMapBuffer& buffer)
{
    IGraphEngine* engine = engine_.Get();
    for (auto& batch : list.batches) {
        if (!batch.front()->DrawBatchShadow(batch, buffer, engine)) {
            return false;
        }
    }
    for (IDrawInstance* instance : list.singles) {
        if (!instance->DrawShadow(buffer, engine)) {
            return false;
        }
    }
    return true;
}

// Shadow maps and Z map are drawn before the main pass, which reads them. As in the build, a
// missing scene, engine or device is success without work.
bool CRenderer::DrawView()
{
    IGraphEngine* engine = engine_.Get();
    if (scene_ == nullptr || engine == nullptr || !engine->IsDeviceReady()) {
        return true;
    }
    const SRenderSettings& settings = scene_->GetRenderSettings();
    if (!engine->SetBlendMode(0)) {
        return false;
    }
    SDrawList list;
    scene_->GatherDrawList(list);
    // Done once, as every pass below, shadows included, reuses this order.
    OrderDrawList(list, engine->QueryCapability44());
    FillRenderParam(settings);

    if (shadows_.IsReady()) {
        SShadowFrame frame;
        frame.cameraPosition = camera_.position;
        frame.cameraForward = camera_.forward;
        frame.view = camera_.view;
        frame.projection = camera_.projection;
        if (!shadows_.Render(frame, settings.shadow, Drawer(),
                             [&](CShadowMapBuffer& buffer) { return DrawShadowList(list, buffer); })) {
            return ReportEngineError("シャドウマップのビルドに失敗しました"_sj);
        }
    }
    drawnLevel_ = renderLevel_;
    if (CMeshDrawer* drawer = Drawer()) {
        drawer->SetRenderSettings(renderLevel_, settings.bumpSetting);
    }

    if (zMap_.IsCreated()) {
        if (!zMap_.Begin()) {
            return false;
        }
        if (!engine->ClearTargetAndDepth(0, 0)) {
            zMap_.End();
            return false;
        }
        if (!DrawList(list, kPassZMap)) {
            render_.EndMeshDraw();
            zMap_.End();
            return ReportEngineError("インスタンスビューのＺマップ描画に失敗しました"_sj);
        }
        if (!render_.EndMeshDraw() || !zMap_.End()) {
            return false;
        }
    }
    // Runs after the Z map has been ended, because it reads that map as a texture. MakeResources
    // keeps the post filter only together with a Z map.
    if (postFilter_.IsCreated()) {
        SPostFilterValues values;
        values.projectionWidth = settings.projectionWidth;
        values.projectionHeight = settings.projectionHeight;
        values.fov = settings.fov;
        values.nearPlane = settings.nearPlane;
        values.farPlane = settings.farPlane;
        for (size_t i = 0; i < 6; ++i) {
            // The first three entries are the shade colour, so filter values 0 to 5 come from
            // entries 3 to 8. A shorter vector leaves the rest at 0.
            values.filter[i] = 3 + i < settings.postVector.size() ? settings.postVector[3 + i] : 0.0f;
        }
        if (!postFilter_.Run(engine, values, zMap_.GetTexture(), zMap_.GetWidth(), zMap_.GetHeight())) {
            return false;
        }
    }
    if (!DrawMainPass(list, settings)) {
        return false;
    }
    engine->ResetPipeline();
    return true;
}

// Draws opaque meshes, edges, the post filter's composite and then the translucent passes, into
// the blur target if there is one, else straight into the layer's viewport.
bool CRenderer::DrawMainPass(SDrawList& list, const SRenderSettings& settings)
{
    IGraphEngine* engine = engine_.Get();
    CRenderTarget& blurTarget = depthBlur_.GetTarget();
    const bool blur = blurTarget.IsCreated() && DepthBlurAsked(settings);
    // With blur the viewport switch waits until the blur target has been ended, as only the
    // composite is then drawn into the layer.
    if (blur) {
        if (!blurTarget.Begin()) {
            return false;
        }
    } else if (!SwitchViewport(settings)) {
        return false;
    }
    // A failure past this point ends the blur target, so the next frame can begin it again.
    const auto fail = [&] {
        render_.EndMeshDraw();
        if (blur) {
            blurTarget.End();
        }
        return false;
    };
    if (blur && !engine->ClearTargetAndDepth(0, 0)) {
        return fail();
    }
    if (shadows_.IsReady()) {
        CShadowMapBuffer* buffer = shadows_.GetBuffer(0);
        IRenderTexture* texture = buffer != nullptr ? buffer->GetTarget().GetTexture() : nullptr;
        if (texture == nullptr || !texture->Bind(kShadowStage, 1, 0, 1)) {
            return fail();
        }
        CRenderShadowParam shadow;
        shadow.SetBias(settings.shadow.bias);
        shadow.SetMatrix(buffer->GetTextureMatrix());
        shadow.SetLightDirection(settings.shadow.direction[0], settings.shadow.direction[1],
                                 settings.shadow.direction[2]);
        shadow.SetSplit(settings.shadow.splits.empty() ? 0.0f : settings.shadow.splits[0]);
        render_.SetShadow(shadow);
    }
    if (!DrawList(list, kPassOpaque)) {
        return fail();
    }
    if (settings.Effect(kEffectEdge) > 0) {
        render_.SetEdgePass(true);
        const bool drawn =
            engine->SetRasterizerMode(1) && DrawList(list, kPassEdge) && engine->SetRasterizerMode(2);
        // The flag is cleared before the result is looked at, so a failed edge draw does not leave
        // later draws marked as edges.
        render_.SetEdgePass(false);
        if (!drawn) {
            fail();
            return ReportEngineError("エッジ描画に失敗しました"_sj);
        }
    }
    // Ends the mesh drawing before the post filter composites; the passes after it start mesh
    // drawing again, which is why there is a second EndMeshDraw further down.
    if (!render_.EndMeshDraw()) {
        return fail();
    }
    const bool postOnly = settings.displayMode == kDisplayPostFilter;
    if (postFilter_.IsCreated() &&
        !postFilter_.Composite(engine, PostColour(settings.postVector), postOnly, blur)) {
        return fail();
    }
    if (!postOnly) {
        // The first translucent pass runs with colour writes off, so it can leave depth but no
        // colour; the colour passes follow. The order of the chain matters, as each step runs only
        // if the one before succeeded.
        if (!engine->SetColorWrite(false) || !DrawList(list, kPassTranslucentDepth) ||
            !engine->SetColorWrite(true) || !DrawList(list, kPassTranslucent) ||
            !DrawList(list, kPassAdditive) || !DrawList(list, kPassOverlay)) {
            // The chain may have stopped while colour writes were off; left so, later draws would
            // show nothing.
            engine->SetColorWrite(true);
            return fail();
        }
    }
    if (settings.showShadowSprites && !shadows_.DrawDebugSprites()) {
        return fail();
    }
    if (settings.showCollisionLines && !collisionLines_->Draw(kPassOverlay, &render_, engine)) {
        return fail();
    }
    if (!render_.EndMeshDraw()) {
        return fail();
    }
    if (blur) {
        // The blur target is ended before its picture is composited. From here on failures return
        // directly, since fail() would end the target a second time.
        if (!blurTarget.End() || !SwitchViewport(settings)) {
            return false;
        }
        if (depthBlur_.GetBuffer().IsCreated() &&
            !depthBlur_.Composite(engine, zMap_.GetTexture(), settings.farPlane, settings.blur)) {
            return false;
        }
    }
    // Both ways through the function have switched the viewport by now, so it is put back once
    // here.
    return RestoreViewport();
}

// Refuses a negative x or y without a report. The viewport object is made on first use and kept
// until ResetDeviceObjects, while the rectangle is set on every call.
bool CRenderer::SwitchViewport(const SRenderSettings& settings)
{
    const auto& rect = settings.viewport;
    if (rect[0] < 0 || rect[1] < 0) {
        return false;
    }
    if (!viewport_) {
        viewport_.Reset(engine_->CreateViewport());
        if (!viewport_) {
            return false;
        }
    }
    viewport_->Set(rect[0], rect[1], rect[2], rect[3], 0.0f, 1.0f);
    if (!viewport_->Apply()) {
        return ReportEngineError("ビューポートの切り替えに失敗しました"_sj);
    }
    return true;
}

bool CRenderer::RestoreViewport()
{
    if (!viewport_) {
        return false;
    }
    if (!viewport_->Restore()) {
        return ReportEngineError("ビューポートの復帰に失敗しました"_sj);
    }
    return true;
}

// Both the build and the target's creation come before BeginScene, so their failures need no
// EndScene.
bool CRenderer::DrawToSurface(int* histogram, int value)
{
    IGraphEngine* engine = engine_.Get();
    if (scene_ == nullptr || engine == nullptr || histogram == nullptr) {
        return false;
    }
    common::CInterfacePtr<ISurfaceFactory> factory = surfacefactory::GetSurfaceFactory();
    if (!factory || !BuildInstanceViews(0, value)) {
        return false;
    }
    const SRenderSettings& settings = scene_->GetRenderSettings();
    const int width = settings.viewport[2];
    const int height = settings.viewport[3];
    CRenderTarget target;
    if (!target.Create(width, height, kKindColour, 0, 1, engine)) {
        return false;
    }
    if (!engine->BeginScene()) {
        return false;
    }
    bool drawn = target.Begin();
    drawn = drawn && engine->ClearTargetAndDepth(0, 0) && DrawView();
    // End and EndScene stand on the left of && so that they run even when drawing has failed; the
    // other way round, a failure would leave the target and the scene open.
    drawn = target.End() && drawn;
    drawn = engine->EndScene() && drawn;
    if (!drawn) {
        return false;
    }
    common::CInterfacePtr<ISurface> surface(factory->CreateSurface(width, height, 32));
    if (!surface || !target.GetTexture()->ReadBack(surface.Get())) {
        return false;
    }
    // Each row's address is asked for separately, so no row pitch is assumed. A null row ends the
    // count with the rows before it already added.
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = surface->GetPixelAddress(0, y);
        if (row == nullptr) {
            return false;
        }
        for (int x = 0; x < width; ++x) {
            for (int channel = 0; channel < 3; ++channel) {
                // The three channels share one set of 256 counters and the fourth byte of the
                // pixel is left out. A pixel with bytes 10, 10, 200 adds 2 to entry 10 and 1 to
                // entry 200; a 4 x 2 picture adds 24 in all.
                ++histogram[row[x * 4 + channel]];
            }
        }
    }
    return true;
}

}  // namespace lumboengine
