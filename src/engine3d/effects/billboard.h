// A flat picture that always faces the camera, optionally animated through
// numbered frame pictures; drawn only in the translucent pass.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/interface_ptr.h"
#include "base/math3d.h"
#include "engine3d/core/texture_manager.h"
#include "engine3d/rendering/draw_instance.h"
#include "engine3d/rendering/sphere_volume.h"
#include "graphics/graph_engine_interface.h"

namespace lumboengine {

class IParticleResources;

class CBillboard final : public IDrawInstance {
public:
    // A corner: offsets along the two camera axes and a value handed to its vertex unchanged.
    struct SCorner {
        float first = 0.0f;
        float second = 0.0f;
        uint32_t value = 0;
    };

    CBillboard();
    ~CBillboard() override;
    CBillboard(const CBillboard&) = delete;
    CBillboard& operator=(const CBillboard&) = delete;

    bool Draw(int passType, CRenderParam& render, IGraphEngine* engine) override;
    bool DrawShadow(CShadowMapBuffer&, IGraphEngine*) override { return true; }
    bool IsTranslucent() override { return true; }
    float GetDepth() override { return depth; }
    uintptr_t GetBatchKey(int level) override;
    bool CastsShadow() override { return false; }
    const CSphereVolume& GetBoundingSphere() override { return SharedEmptySphere<CBillboard>(); }

    // Frame i of Effect\Fire is Effect\Fire\Fire.png, then Effect\Fire\Fire[i].png; false at the first
    // frame missing.
    bool LoadFrames(const std::string& pictureName, int frames, IParticleResources& pictures);
    // A texture per frame picture; false, reported, when one cannot be made.
    bool CreateTextures(IGraphEngine* engine);
    bool CreateVertexBuffer(IGraphEngine* engine);
    void Reset();
    // Writes the four corners around the position along camera axes A and B.
    bool BuildQuad(const math3d::SVector3& axisB, const math3d::SVector3& axisA);
    // The instance's frame value as a frame index: clamped as a float first, NaN as 0.
    void SetFrame(float frame);
    // The position's depth through the view-projection matrix.
    void SetDepthFrom(const math3d::SMatrix44& viewProjection);

    const std::vector<std::string>& GetFrameNames() const { return frameNames_; }
    int GetFrameCount() const { return frameCount_; }
    int GetCurrentFrame() const { return currentFrame_; }
    bool IsReady() const { return ready_; }
    IVertexBuffer* GetVertexBuffer() const { return buffer_.Get(); }

    // Per-frame values written by the billboard's instance view before BuildQuad.
    math3d::SVector3 position;
    std::array<SCorner, 4> corners{};
    std::array<std::array<float, 2>, 4> texCoords{{{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}}};
    // 0 normal, 1 additive; other kinds fail to draw.
    int blendKind = 0;
    float alpha = 1.0f;
    float grayscale = 0.0f;
    float depth = 0.0f;

private:
    bool ready_ = false;
    common::CInterfacePtr<IVertexBuffer> buffer_;
    TextureSet pictures_;
    std::vector<common::CInterfacePtr<ITexture>> textures_;
    std::vector<std::string> frameNames_;
    std::string name_;
    int frameCount_ = 0;
    int currentFrame_ = -1;
};

}  // namespace lumboengine
