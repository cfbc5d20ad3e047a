// What a motion's mesh keys animate of one shown mesh, found by its name: the
// mesh draw instances answer it, and the motion's key lists write through it.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "base/math3d.h"

namespace lumboengine {

class IAnimatedMesh {
public:
    virtual const std::string& GetMeshName() const = 0;
    virtual void SetMultiplyColour(const math3d::SVector4& colour) = 0;
    virtual void SetAddColour(const math3d::SVector4& colour) = 0;
    virtual void SetAlpha(float alpha) = 0;
    virtual void SetTextureFrame(int32_t frame) = 0;

protected:
    ~IAnimatedMesh() = default;
};

using AnimatedMeshes = std::span<IAnimatedMesh* const>;

}  // namespace lumboengine
