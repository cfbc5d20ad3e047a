// A mesh of a shown model as the renderer batches it: runs of meshes of equal
// material state are drawn as instances of one draw call.
#pragma once

#include <span>

#include "engine3d/rendering/renderer.h"

namespace lumboengine {

class CMesh;

class CBatchMesh final : public IBatchMesh {
public:
    explicit CBatchMesh(CMesh& mesh) : mesh_(mesh) {}

    IDrawInstance& GetDrawInstance() override;
    // Both compare with meshes of this class only.
    bool BatchLess(IBatchMesh& other) override;
    bool BatchEqual(IBatchMesh& other) override;
    bool DrawBatch(std::span<IBatchMesh* const> batch, int passType, CRenderParam& render,
                   IGraphEngine* engine) override;
    // The meshes' shadows are not drawn into the renderer's shadow maps yet.
    bool DrawBatchShadow(std::span<IBatchMesh* const>, CShadowMapBuffer&, IGraphEngine*) override
    {
        return true;
    }

    CMesh& Mesh() const { return mesh_; }

private:
    CMesh& mesh_;
};

}  // namespace lumboengine
