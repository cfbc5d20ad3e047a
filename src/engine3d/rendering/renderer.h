// The 3-D renderer of one scene: each frame it has the scene build its views, keeps the render targets the
// scene's settings ask for (shadow maps, Z map, depth blur, post filter), orders the draw instances and
// draws the passes into the layer's viewport on the graph engine.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "base/interface_ptr.h"
#include "base/math3d.h"
#include "engine3d/rendering/debug_line.h"
#include "engine3d/rendering/draw_instance.h"
#include "engine3d/rendering/line_list.h"
#include "engine3d/rendering/render_target.h"
#include "engine3d/rendering/shadow_map.h"
#include "engine3d/rendering/surface_texture.h"
#include "graphics/render_param.h"

namespace lumboengine {

class CMeshDrawer;

// A mesh the renderer may draw in one instanced batch with meshes of equal material state.
class IBatchMesh {
public:
    virtual IDrawInstance& GetDrawInstance() = 0;
    // The material-state order and equality batches are sorted and cut by.
    virtual bool BatchLess(IBatchMesh& other) = 0;
    virtual bool BatchEqual(IBatchMesh& other) = 0;
    // Draws `batch` (meshes equal to this one, this first) in the pass, or into the shadow map.
    virtual bool DrawBatch(std::span<IBatchMesh* const> batch, int passType, CRenderParam& render,
                           IGraphEngine* engine) = 0;
    virtual bool DrawBatchShadow(std::span<IBatchMesh* const> batch, CShadowMapBuffer& shadowMap,
                                 IGraphEngine* engine) = 0;
    virtual ~IBatchMesh() = default;
};

// One frame's draw list: instances drawn one by one, the meshes gathered for batching, and the batches cut
// from them.
struct SDrawList {
    std::vector<IDrawInstance*> singles;
    std::vector<IBatchMesh*> meshes;
    std::vector<std::vector<IBatchMesh*>> batches;
};

// The draw order: opaque before translucent; translucent farther first (a NaN depth counts as the farthest
// of all, so the order stays total); opaque by their level-0 keys (none first), then their level-1 keys.
bool DrawsBefore(IDrawInstance& a, IDrawInstance& b);
// Cuts runs of equal meshes into batches when the device draws instances (a run of one is drawn alone),
// else puts every mesh in the single list; then orders the single list, keeping the order of equals.
void OrderDrawList(SDrawList& list, bool instancing);

// The camera the views are built with this frame.
struct SRenderCamera {
    math3d::SVector3 position;
    math3d::SVector3 forward{0.0f, 0.0f, 1.0f};
    math3d::SMatrix44 view = math3d::SMatrix44::Identity();
    math3d::SMatrix44 projection = math3d::SMatrix44::Identity();
};

// The view from a camera pose: forward is +z turned by the orientation; the view matrix is the translation by
// the negated position followed by the inverse rotation.
SRenderCamera MakeRenderCamera(const math3d::SVector3& position, const math3d::SQuaternion& orientation,
                               const math3d::SMatrix44& projection);

// What the renderer reads of its scene each frame.
struct SRenderSettings {
    math3d::SVector3 cameraPosition;
    math3d::SQuaternion cameraOrientation{0.0f, 0.0f, 0.0f, 1.0f};
    // x, y, width, height.
    std::array<int, 4> viewport = {0, 0, 1280, 720};
    // The camera's projection block.
    math3d::SMatrix44 projection = math3d::SMatrix44::Identity();
    int projectionWidth = 1280;
    int projectionHeight = 720;
    float nearPlane = 0.0f;
    float farPlane = 0.0f;
    float fov = 0.0f;
    // 0 to 3; lowered to what the device allows.
    int renderLevel = 0;
    int textureLevel = 0;
    int textureFilter = 1;
    int displayMode = 0;
    // Key 0 the edge pass, 1 the lighting switch, 2 the depth blur.
    std::map<int, int> effects;
    int bumpSetting = 0;
    int fogSwitch = 0;
    int specularSwitch = 0;
    int lightMapSwitch = 0;
    int softFogSwitch = 0;
    int postFilterCount = 0;
    int fogValue = 0;
    float softFogScale = 1.0f;
    SSceneRenderValues values;
    // The post filter's shade colour (three floats 0-1), then six filter values.
    std::vector<float> postVector = std::vector<float>(9, 0.0f);
    SBlurSettings blur;
    SShadowSettings shadow;
    // The 41 light values, kept alive by the reference; none for no block.
    const float* lightValues = nullptr;
    std::shared_ptr<const void> lightReference;
    bool showCollisionLines = false;
    bool showShadowSprites = false;
    bool skipParticleCamera = false;

    // The effect table's value under `key`, 0 when absent.
    int Effect(int key) const;
};

// The scene as its renderer drives it. Each build step answers false on failure; the renderer reports it.
class IRenderScene {
public:
    virtual const SRenderSettings& GetRenderSettings() = 0;
    virtual bool SetTextureLevel(int level) = 0;
    // Makes or updates the instance views from the scene's instances.
    virtual bool UpdateViews(int flag, int value) = 0;
    // The particle effect views' camera build.
    virtual bool BuildViewCameras(const SRenderCamera& camera) = 0;
    virtual bool EarlyBuildViews() = 0;
    virtual bool BuildViews(const SRenderCamera& camera) = 0;
    // Adds the bounding sphere of every view whose draw instance casts a shadow.
    virtual void GatherShadowCasters(std::vector<CSphereVolume>& casters) = 0;
    // Adds every view's draw instances: meshes that may be batched into `meshes`, the rest into `singles`.
    virtual void GatherDrawList(SDrawList& list) = 0;
    virtual void SetThreadedLoading(bool threaded) = 0;
    // The collision world's debug lines.
    virtual void GetCollisionLines(std::vector<SDebugLine>& lines) = 0;
    virtual ~IRenderScene() = default;
};

// The render level a scene's setting gets on a device: 3 falls to 2 without level 3, 2 to 1 without level 2.
int LimitRenderLevel(int level, bool level2, bool level3);

class CRenderer {
public:
    CRenderer() = default;
    ~CRenderer();
    CRenderer(const CRenderer&) = delete;
    CRenderer& operator=(const CRenderer&) = delete;

    // Resets, keeps the engine, reads what the device can do and makes the mesh drawer.
    bool Create(IRenderScene* scene, IGraphEngine* engine);
    void Reset();
    // The graph engine releases its device objects and makes them again: the shadow maps, the Z map, the
    // depth blur, the post filter, the viewport and the collision lines go, and the next build makes what
    // the scene's settings ask for anew. The engine, the mesh drawer and the surface textures stay.
    void ResetDeviceObjects();

    // The frame's view build and render resources; true without work with no scene, engine or device.
    bool BuildInstanceViews(int flag, int value);
    // Draws the frame; true without work with no scene, engine or device.
    bool DrawView();
    // Renders the view off-screen and adds each pixel's three colour bytes into `histogram` (256 entries,
    // not cleared first).
    bool DrawToSurface(int* histogram, int value);
    void SetThreadedLoading(bool threaded);
    void SetImmediateLoading(bool immediate) { immediateLoading_ = immediate; }
    bool IsImmediateLoading() const { return immediateLoading_; }

    // The scene counts as loading while a surface texture lacks its device texture.
    CSurfaceTextureSet& GetSurfaceTextures() { return surfaces_; }

    int GetRenderLevel() const { return renderLevel_; }
    bool AreShadowMapsReady() const { return shadows_.IsReady(); }
    const SRenderCamera& GetCamera() const { return camera_; }
    CRenderParam& GetRenderParam() { return render_; }
    CShadowMapSet& GetShadowMaps() { return shadows_; }
    CRenderTarget& GetZMap() { return zMap_; }
    CDepthBlur& GetDepthBlur() { return depthBlur_; }
    CPostFilter& GetPostFilter() { return postFilter_; }

private:
    bool MakeResources(const SRenderSettings& settings);
    void FillRenderParam(const SRenderSettings& settings);
    bool DrawList(SDrawList& list, int passType);
    bool DrawShadowList(SDrawList& list, CShadowMapBuffer& buffer);
    bool DrawMainPass(SDrawList& list, const SRenderSettings& settings);
    bool SwitchViewport(const SRenderSettings& settings);
    bool RestoreViewport();
    CMeshDrawer* Drawer();

    IRenderScene* scene_ = nullptr;
    common::CInterfacePtr<IGraphEngine> engine_;
    CRenderParam render_;
    bool formats_[3] = {};
    bool level2_ = false;
    bool level3_ = false;
    int renderLevel_ = 1;
    int drawnLevel_ = 1;
    bool threadedLoading_ = true;
    bool immediateLoading_ = false;
    CShadowMapSet shadows_;
    SRenderCamera camera_;
    common::CInterfacePtr<IViewport> viewport_;
    CDepthBlur depthBlur_;
    CRenderTarget zMap_;
    CPostFilter postFilter_;
    std::unique_ptr<CLineListView> collisionLines_ = CLineListView::Create();
    CSurfaceTextureSet surfaces_;
};

}  // namespace lumboengine
