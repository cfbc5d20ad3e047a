/*
 * Gathers the triangles of a model's collision meshes into the caller's vector, replacing what it
 * held, and reports whether there was a model and whether its faces could be read.
 */
#include "engine3d/collision/model_collision.h"

#include "engine3d/models/poly_data.h"

namespace lumboengine {

ICollisionInstance::ECollect CollectModelCollisionTriangles(const CPolyData* poly,
                                                            std::vector<SInputTriangle>& triangles)
{
    triangles.clear();
    if (poly == nullptr) {
        return ICollisionInstance::ECollect::kNoModel;
    }
    if (!poly->CollectTriangles([](const SPolyMesh& mesh) { return mesh.IsCollisionMesh(); }, triangles)) {
        // A failed collection leaves the caller no partial list.
        triangles.clear();
        return ICollisionInstance::ECollect::kFailed;
    }
    return ICollisionInstance::ECollect::kCollected;
}

}  // namespace lumboengine
