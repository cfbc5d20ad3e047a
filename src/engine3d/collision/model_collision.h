// What the collision world takes from a loaded model: the triangles of its
// meshes named as collision meshes, in the model's own coordinates.
#pragma once

#include <vector>

#include "base/math3d.h"
#include "engine3d/collision/collision_world.h"
#include "engine3d/collision/detect_polygon.h"

namespace lumboengine {

class CPolyData;

// kNoModel without poly data, kFailed when a face names a vertex the model
// does not have; otherwise the collision meshes' triangles (none when the
// model has no collision mesh).
ICollisionInstance::ECollect CollectModelCollisionTriangles(const CPolyData* poly,
                                                            std::vector<SInputTriangle>& triangles);

// A model placed at a position, as the world asks an instance. The caller
// keeps the poly data alive while the world may ask.
class CModelCollisionInstance final : public ICollisionInstance {
public:
    CModelCollisionInstance(const CPolyData* poly, const math3d::SVector3& position)
        : poly_(poly), position_(position)
    {
    }

    ECollect CollectCollisionTriangles(std::vector<SInputTriangle>& triangles) override
    {
        return CollectModelCollisionTriangles(poly_, triangles);
    }
    math3d::SVector3 GetCollisionPosition() override { return position_; }

    void SetPosition(const math3d::SVector3& position) { position_ = position; }

private:
    const CPolyData* poly_;
    math3d::SVector3 position_;
};

}  // namespace lumboengine
