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
    std::vector<STrianglePositions> collected;
    if (!poly->CollectTriangles([](const SPolyMesh& mesh) { return mesh.IsCollisionMesh(); }, collected)) {
        return ICollisionInstance::ECollect::kFailed;
    }
    triangles.reserve(collected.size());
    for (const STrianglePositions& t : collected) {
        SInputTriangle triangle;
        for (size_t i = 0; i < 3; ++i) {
            triangle.points[i] = {t[i][0], t[i][1], t[i][2]};
        }
        triangles.push_back(triangle);
    }
    return ICollisionInstance::ECollect::kCollected;
}

}  // namespace lumboengine
