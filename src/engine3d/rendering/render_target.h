// Off-screen drawing of the 3-D renderer: the render-target holder every pass draws into, the full-screen
// quad of the filter passes, the two-pass blur, and the two effects built on them: the depth blur (the
// sharp and the blurred frame mixed by the Z map) and the post filter (ambient occlusion from the Z map,
// blurred and laid over the frame).
#pragma once

#include <cstdint>
#include <vector>

#include "base/interface_ptr.h"
#include "graphics/graph_engine_interface.h"

namespace lumboengine {

class CRenderTarget {
public:
    // Releases the old target and makes a new one of (width, height, 1, kind, format, flag); reports the
    // failure to the player.
    bool Create(int width, int height, int kind, int format, int flag, IGraphEngine* engine);
    void Release();
    // Makes it the render target.
    bool Begin();
    // Back to the previous target; true when there is no target.
    bool End();
    // Stage 0, linear, clamped.
    bool BindTexture();
    bool UnbindTexture();
    IRenderTexture* GetTexture() const { return texture_.Get(); }

    bool IsCreated() const { return created_; }
    int GetWidth() const { return width_; }
    int GetHeight() const { return height_; }
    int GetKind() const { return kind_; }
    int GetFormat() const { return format_; }
    int GetFlag() const { return flag_; }

private:
    common::CInterfacePtr<IRenderTexture> texture_;
    int width_ = 0;
    int height_ = 0;
    int kind_ = 0;
    int format_ = 0;
    int flag_ = 0;
    bool created_ = false;
};

// Four vertices in target pixels (position as 4 floats, an ARGB colour, texture coordinates) drawn as a
// strip: (x, y) at (0, 0), (x + width, y) at (u, 0), (x, y + height) at (0, v), the far corner at (u, v).
class CScreenQuad {
public:
    static constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;
    // 16 + 4 + 8 bytes.
    static constexpr int kVertexSize = 28;

    bool Create(float x, float y, IGraphEngine* engine, float width, float height);
    // Fills the buffer again when the device lost its contents; true at once when they are there.
    bool Refill();
    bool Draw();
    void Release();

    void SetColour(uint32_t colour) { colour_ = colour; }
    void SetExtent(float u, float v);
    bool IsCreated() const { return vertices_ && vertices_->IsCreated(); }
    float GetX() const { return x_; }
    float GetY() const { return y_; }
    float GetWidth() const { return width_; }
    float GetHeight() const { return height_; }
    IVertexBuffer* GetVertexBuffer() const { return vertices_.Get(); }
    // The 4 x 28 bytes the buffer holds.
    std::vector<uint8_t> Vertices() const;

private:
    bool Fill();

    common::CInterfacePtr<IVertexBuffer> vertices_;
    float x_ = 0.0f;
    float y_ = 0.0f;
    float width_ = 0.0f;
    float height_ = 0.0f;
    uint32_t colour_ = kOpaqueWhite;
    float u_ = 1.0f;
    float v_ = 1.0f;
};

// A separable blur: the source drawn along x into the first target, that along y into the second. The
// engine picks the blur shader by the sample count and the filter values ("g" Gaussian, "w" weighted).
class CBlurBuffer {
public:
    bool Create(int kind, int width, int height, int samples, IGraphEngine* engine, bool filter1,
                bool filter2);
    void Release();
    // Blurs `source` at the given size; the result is `GetTexture`.
    bool Draw(IGraphEngine* engine, ITexture* source, int width, int height);
    IRenderTexture* GetTexture() const { return second_.GetTexture(); }
    CScreenQuad& GetQuad() { return quad_; }

    bool IsCreated() const { return second_.IsCreated(); }
    int GetWidth() const { return second_.GetWidth(); }
    int GetHeight() const { return second_.GetHeight(); }
    int GetSamples() const { return samples_; }
    bool GetFilter1() const { return filter1_; }
    bool GetFilter2() const { return filter2_; }

private:
    bool filter1_ = false;
    bool filter2_ = false;
    int samples_ = 3;
    CRenderTarget first_;
    CRenderTarget second_;
    CScreenQuad quad_;
};

// The depth blur's values of the scene: switched on by the enabled flag, then the focus depth, the focus
// range and the blur amount (thousandths).
struct SBlurSettings {
    bool enabled = false;
    float values[3] = {};
};

// The depth-of-field composite of the main pass: the frame is drawn into the blur target, blurred, and the
// sharp and blurred frames are mixed into the viewport by the Z map.
class CDepthBlur {
public:
    static constexpr int kSamples = 11;

    // Makes the target (kind 1, `format`, flag 1) when missing or of another size or format.
    bool UpdateTarget(int width, int height, int format, IGraphEngine* engine);
    // Makes the blur buffer (kind 1, 11 samples, weighted) when missing or of another size.
    bool UpdateBuffer(int width, int height, IGraphEngine* engine);
    void ReleaseTarget() { target_.Release(); }
    void ReleaseBuffer() { blur_.Release(); }
    void Release();

    // Blurs the target and mixes the two into the current target by `zMap` (the camera's far plane and
    // the scene's blur values).
    bool Composite(IGraphEngine* engine, IRenderTexture* zMap, float farPlane, const SBlurSettings& settings);

    CRenderTarget& GetTarget() { return target_; }
    CBlurBuffer& GetBuffer() { return blur_; }

private:
    CRenderTarget target_;
    CBlurBuffer blur_;
};

// The post filter's values from the scene's camera projection and post vector.
struct SPostFilterValues {
    int projectionWidth = 0;
    int projectionHeight = 0;
    float fov = 0.0f;
    float nearPlane = 0.0f;
    float farPlane = 0.0f;
    // Post vector entries 3 to 8.
    float filter[6] = {};
};

// The post filter: the ambient occlusion of the Z map drawn into a target of the viewport, blurred, and laid
// over the frame in the main pass.
class CPostFilter {
public:
    static constexpr int kSamples = 3;

    // Makes the quad, target and blur buffer when missing or when the rectangle changed.
    bool Update(int x, int y, int width, int height, IGraphEngine* engine);
    void Release();
    bool IsCreated() const { return created_; }

    bool Run(IGraphEngine* engine, const SPostFilterValues& values, IRenderTexture* zMap, int zMapWidth,
             int zMapHeight);
    // Lays the blurred result over the current target through a viewport of the filter's rectangle: the
    // frame shaded towards `colour` (0xRRGGBB) by the occlusion in the result's alpha (blend mode 1), or, in
    // display mode 5, white times the light left (blend mode 6). `atOrigin`: the frame is drawn into a
    // target of the filter's size (the depth blur's), so the viewport lies at its origin.
    bool Composite(IGraphEngine* engine, uint32_t colour, bool displayMode5, bool atOrigin = false);

    CRenderTarget& GetTarget() { return target_; }
    CBlurBuffer& GetBuffer() { return blur_; }
    CScreenQuad& GetQuad() { return quad_; }

private:
    CScreenQuad quad_;
    // Covers the composite's viewport: the view's size at its origin.
    CScreenQuad cover_;
    CRenderTarget target_;
    CBlurBuffer blur_;
    common::CInterfacePtr<IViewport> viewport_;
    int rect_[4] = {};
    bool created_ = false;
};

}  // namespace lumboengine
