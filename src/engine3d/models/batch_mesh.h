// A mesh of a shown model as the renderer orders, batches and shadows it:
// runs of meshes of equal material state are drawn as instances of one draw
// call, and a mesh drawn alone draws itself. Shadows are the meshes' own
// shadow draws, into the shadow map being rendered.
#pragma once

#include <span>

#include "engine3d/rendering/renderer.h"

namespace lumboengine {

class CMesh;

class CBatchMesh final : public IBatchMesh, public IDrawInstance {
public:
    explicit CBatchMesh(CMesh& mesh) : mesh_(mesh) {}

    // IBatchMesh: this object is its own draw instance.
    IDrawInstance& GetDrawInstance() override { return *this; }
    // Both compare with meshes of this class only.
    bool BatchLess(IBatchMesh& other) override;
    bool BatchEqual(IBatchMesh& other) override;
    bool DrawBatch(std::span<IBatchMesh* const> batch, int passType, CRenderParam& render,
                   IGraphEngine* engine) override;
    bool DrawBatchShadow(std::span<IBatchMesh* const> batch, CShadowMapBuffer& shadowMap,
                         IGraphEngine* engine) override;

    // IDrawInstance: the mesh's own answers.
    bool Draw(int passType, CRenderParam& render, IGraphEngine* engine) override;
    bool DrawShadow(CShadowMapBuffer& shadowMap, IGraphEngine* engine) override;
    bool IsTranslucent() override;
    float GetDepth() override;
    uintptr_t GetBatchKey(int level) override;
    bool CastsShadow() override;
    const CSphereVolume& GetBoundingSphere() override;

    CMesh& Mesh() const { return mesh_; }

private:
    CMesh& mesh_;
};

}  // namespace lumboengine
