// Shadows from one directional light: the scene's shadow settings, the light view and projection fitted
// around what casts shadows (a sphere around the casters, or a slice of the camera's frustum), and the
// shadow-map buffer the casters' depth is drawn into and the main pass samples.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "base/math3d.h"
#include "engine3d/rendering/render_target.h"
#include "engine3d/rendering/sphere_volume.h"
#include "graphics/draw_param.h"

namespace fileimage {
class CFileImageMaker;
class CFileImageAnalyser;
}  // namespace fileimage

namespace lumboengine {

class CMeshDrawer;

struct SShadowSettings {
    // Shadows are on when above 0.
    int count = 0;
    // 0 a sphere around the casters, 1 a slice of the camera's frustum.
    int fitMode = 0;
    float direction[3] = {0.0f, -1.0f, 0.0f};
    float bias = 0.007f;
    // The map is 4096 >> level texels square.
    int sizeLevel = 2;
    std::vector<float> margins = {0.0f, 0.0f, 0.0f, 0.0f};
    // Map i covers the normalised depth range [split i, split i + 1] in fit mode 1.
    std::vector<float> splits = {0.0f, 0.965f, 0.975f, 1.0f};
    float strength = 0.5f;
    float minRadius = 0.1f;

    // Count, fit mode, direction, bias, size level, the two lists (each its count and its values),
    // strength, minimum radius: 32 bits each.
    void Save(fileimage::CFileImageMaker& maker) const;
    // False on a short stream or a list longer than what remains.
    bool Load(fileimage::CFileImageAnalyser& analyser);
};

// 4096 >> level, at least 1: levels below 0 count as 0, levels of 13 and more give 1.
int ShadowMapSize(int level);

// What the renderer hands the shadow maps each frame.
struct SShadowFrame {
    math3d::SVector3 cameraPosition;
    math3d::SVector3 cameraForward;
    math3d::SMatrix44 view = math3d::SMatrix44::Identity();
    math3d::SMatrix44 projection = math3d::SMatrix44::Identity();
    math3d::SVector3 lightDirection{0.0f, -1.0f, 0.0f};
};

// Eye at `eye` looking at `target`: the axes as columns, the translation row (-E.X, -E.Y, -E.Z).
math3d::SMatrix44 LookAt(const math3d::SVector3& eye, const math3d::SVector3& target,
                         const math3d::SVector3& up);

// The light view and projection, with the texture matrix that takes world points to shadow-map texels.
struct SLightMatrices {
    math3d::SMatrix44 view = math3d::SMatrix44::Identity();
    math3d::SMatrix44 projection = math3d::SMatrix44::Identity();
};

// Fit mode 0: an orthographic box of half-width max(1.03 r, minimum radius) around the casters' sphere,
// the casters' depth range filling [0, 1 / 1.1].
SLightMatrices FitCasterSphere(const SShadowFrame& frame, std::span<const CSphereVolume> casters,
                               float minRadius);
// Fit mode 1: a perspective projection along the camera's forward direction over the frustum slice
// [split0, split1] of normalised depth, its eye `margin` short of the slice.
SLightMatrices FitFrustumSlice(const SShadowFrame& frame, float split0, float split1, float margin);

class CShadowMapBuffer {
public:
    static constexpr int kBlurSamples = 5;
    static constexpr int kSpriteSize = 128;

    CShadowMapBuffer() = default;
    CShadowMapBuffer(const CShadowMapBuffer&) = delete;
    CShadowMapBuffer& operator=(const CShadowMapBuffer&) = delete;

    // The square depth target, its blur, the bias matrix and the debug sprite; reports what failed.
    bool Create(int level, IGraphEngine* engine);
    void Release();
    // Remakes the debug sprite's quad when the device lost its vertices.
    bool RefillSprite() { return sprite_.Refill(); }

    // Fits the light matrices for this frame: mode 0 or 1, false for any other.
    bool Fit(int mode, const SShadowFrame& frame, std::span<const CSphereVolume> casters, float minRadius,
             float split0, float split1, float margin);
    // Makes the target current, cleared to white and depth 1, depth test and write on, no blending.
    bool Begin();
    // Ends the target and blurs it.
    bool End();
    // One mesh part into this map through the light's matrices (the mesh drawer's shadow draw).
    bool DrawMesh(CDrawParam& draw, uint8_t skinning, const float* world, IMatrixList* matrices,
                  IMatrixIndexList* indices);
    // The map as a 128 x 128 sprite at the top left of the screen.
    bool DrawDebugSprite();

    void SetMeshDrawer(CMeshDrawer* drawer) { drawer_ = drawer; }
    // The drawer the casters draw through while this map renders; null before the first render.
    CMeshDrawer* GetMeshDrawer() const { return drawer_; }
    bool IsCreated() const { return created_; }
    bool IsRendering() const { return rendering_; }
    int GetSize() const { return size_; }
    int GetLevel() const { return level_; }
    CRenderTarget& GetTarget() { return target_; }
    CBlurBuffer& GetBlur() { return blur_; }
    const math3d::SMatrix44& GetBias() const { return bias_; }
    const math3d::SMatrix44& GetLightView() const { return light_.view; }
    const math3d::SMatrix44& GetLightProjection() const { return light_.projection; }
    // Light view x light projection x bias.
    const math3d::SMatrix44& GetTextureMatrix() const { return textureMatrix_; }

private:
    common::CInterfacePtr<IGraphEngine> engine_;
    bool created_ = false;
    int size_ = 0;
    int level_ = 0;
    CRenderTarget target_;
    CBlurBuffer blur_;
    math3d::SMatrix44 bias_ = math3d::SMatrix44::Identity();
    SLightMatrices light_;
    math3d::SMatrix44 textureMatrix_ = math3d::SMatrix44::Identity();
    bool rendering_ = false;
    CScreenQuad sprite_;
    CMeshDrawer* drawer_ = nullptr;
};

// The renderer's shadow maps (one is made and sampled) with the casters they are fitted to.
class CShadowMapSet {
public:
    // Keeps the maps when wanted and made at `level`, else makes them again; releases them when not
    // wanted. False (reported) when one cannot be made.
    bool Update(bool wanted, int level, IGraphEngine* engine);
    void Release();
    bool IsReady() const { return ready_; }

    std::vector<CSphereVolume>& Casters() { return casters_; }
    // Fits, clears and draws every map (through `drawList`), then blurs it; false at the first failure.
    bool Render(const SShadowFrame& frame, const SShadowSettings& settings, CMeshDrawer* drawer,
                const std::function<bool(CShadowMapBuffer&)>& drawList);
    bool DrawDebugSprites();

    std::size_t GetCount() const { return buffers_.size(); }
    CShadowMapBuffer* GetBuffer(std::size_t i) { return i < buffers_.size() ? buffers_[i].get() : nullptr; }

private:
    std::vector<std::unique_ptr<CShadowMapBuffer>> buffers_;
    int level_ = -1;
    bool ready_ = false;
    std::vector<CSphereVolume> casters_;
};

}  // namespace lumboengine
