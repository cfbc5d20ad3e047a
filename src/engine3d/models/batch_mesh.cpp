#include "engine3d/models/batch_mesh.h"

#include <vector>

#include "engine3d/models/mesh_draw_instance.h"

namespace lumboengine {

IDrawInstance& CBatchMesh::GetDrawInstance()
{
    return mesh_;
}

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
    std::vector<CMesh*> meshes;
    meshes.reserve(batch.size());
    for (IBatchMesh* mesh : batch) {
        meshes.push_back(&static_cast<CBatchMesh*>(mesh)->mesh_);
    }
    return DrawMeshBatch(meshes, passType, render, engine);
}

}  // namespace lumboengine
