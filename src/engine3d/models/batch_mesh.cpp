/*
 * Adapts a CMesh to the renderer's batching and drawing interfaces. The batch calls turn the
 * renderer's run of IBatchMesh pointers into CMesh pointers and pass it to the shared batch draw
 * functions, while the single-mesh calls forward to the mesh this object refers to. That mesh is
 * held by reference, so it has to outlive the adapter.
 */
#include "engine3d/models/batch_mesh.h"

#include <vector>

#include "engine3d/models/const_mesh.h"
#include "engine3d/models/mesh_draw_instance.h"

namespace lumboengine {

namespace {

// The meshes of a batch made of this class's objects.
std::vector<CMesh*> MeshesOf(std::span<IBatchMesh* const> batch)
{
    std::vector<CMesh*> meshes;
    meshes.reserve(batch.size());
    for (IBatchMesh* mesh : batch) {
        // The cast is unchecked, so an element of another IBatchMesh class would be undefined
        // behaviour. The order of the run is kept.
        meshes.push_back(&static_cast<CBatchMesh*>(mesh)->Mesh());
    }
    return meshes;
}

}  // namespace

bool CBatchMesh::BatchLess(IBatchMesh& other)
{
    return CMesh::BatchLess(mesh_, static_cast<CBatchMesh&>(other).mesh_);
}

bool CBatchMesh::BatchEqual(IBatchMesh& other)
{
    return CMesh::BatchEqual(mesh_, static_cast<CBatchMesh&>(other).mesh_);
}

bool CBatchMesh::DrawBatch(std::span<IBatchMesh* const> batch, int passType, CRenderParam& render,
                           IGraphEngine* engine)
{
    // Only the meshes listed in the batch are drawn; this object's own mesh is not added to them.
    return DrawMeshBatch(MeshesOf(batch), passType, render, engine);
}

bool CBatchMesh::DrawBatchShadow(std::span<IBatchMesh* const> batch, CShadowMapBuffer& shadowMap,
                                 IGraphEngine* engine)
{
    return DrawMeshBatchShadow(MeshesOf(batch), shadowMap, engine);
}

bool CBatchMesh::Draw(int passType, CRenderParam& render, IGraphEngine* engine)
{
    return mesh_.Draw(passType, render, engine);
}

bool CBatchMesh::DrawShadow(CShadowMapBuffer& shadowMap, IGraphEngine* engine)
{
    return mesh_.DrawShadow(shadowMap, engine);
}

bool CBatchMesh::IsTranslucent()
{
    return mesh_.IsTranslucent();
}

float CBatchMesh::GetDepth()
{
    return mesh_.GetDepth();
}

uintptr_t CBatchMesh::GetBatchKey(int level)
{
    return mesh_.GetBatchKey(level);
}

bool CBatchMesh::CastsShadow()
{
    return mesh_.CastsShadow();
}

const CSphereVolume& CBatchMesh::GetBoundingSphere()
{
    return mesh_.GetBoundingSphere();
}

}  // namespace lumboengine
