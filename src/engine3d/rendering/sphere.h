// A translucent red ball showing a sphere volume: the unit sphere of 16 stacks and 16 slices, scaled and
// moved onto the volume. Motion objects show their shadow sphere with it.
#pragma once

#include <cstdint>

#include "base/interface_ptr.h"
#include "base/math3d.h"
#include "engine3d/rendering/draw_instance.h"
#include "engine3d/rendering/sphere_volume.h"

namespace lumboengine {

// One 88-byte mesh vertex of the sphere: red at half alpha, untextured, unskinned.
void WriteSphereVertex(uint8_t* out, const math3d::SVector3& position, const math3d::SVector3& normal);

class CSphere final : public IDrawInstance {
public:
    static constexpr int kStacks = 16;
    static constexpr int kSlices = 16;
    // ARGB of every vertex.
    static constexpr uint32_t kColour = 0x80ff0000u;

    CSphere();
    ~CSphere() override;
    CSphere(const CSphere&) = delete;
    CSphere& operator=(const CSphere&) = delete;

    // Makes the unit sphere's buffers again from nothing; false (and nothing drawn) at the first failure.
    bool Create(IGraphEngine* engine);
    // Refills buffers whose contents the device lost, then places the sphere on the volume; false (the
    // placement unchanged) when a refill fails.
    bool SetVolume(const CSphereVolume& volume);

    bool Draw(int passType, CRenderParam& render, IGraphEngine* engine) override;
    bool DrawShadow(CShadowMapBuffer&, IGraphEngine*) override { return true; }
    bool IsTranslucent() override { return true; }
    float GetDepth() override { return 0.0f; }
    uintptr_t GetBatchKey(int) override { return 0; }
    bool CastsShadow() override { return false; }
    const CSphereVolume& GetBoundingSphere() override { return SharedEmptySphere<CSphere>(); }

    bool IsCreated() const { return created_; }
    const math3d::SMatrix44& GetWorldMatrix() const { return world_; }
    IVertexBuffer* GetVertexBuffer() const { return vertices_.Get(); }
    IIndexBuffer* GetIndexBuffer() const { return indices_.Get(); }

private:
    bool FillVertices();
    bool FillIndices();

    int stacks_ = 0;
    int slices_ = 0;
    common::CInterfacePtr<IVertexBuffer> vertices_;
    common::CInterfacePtr<IIndexBuffer> indices_;
    bool created_ = false;
    math3d::SMatrix44 world_;
};

}  // namespace lumboengine
