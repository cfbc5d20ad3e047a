// Bounding spheres: what every draw instance answers for its extent, and the sphere around a list of them.
#pragma once

#include <span>

namespace lumboengine {

class CSphereVolume {
public:
    CSphereVolume() = default;
    CSphereVolume(float x, float y, float z, float radius) : centre{x, y, z}, radius(radius) {}
    CSphereVolume(const CSphereVolume&) = default;
    CSphereVolume& operator=(const CSphereVolume&) = default;
    virtual ~CSphereVolume() = default;

    float centre[3] = {};
    float radius = 0.0f;
};

// One empty sphere (centre at the origin, radius 0) per owning class, made on first use.
template <class Owner>
const CSphereVolume& SharedEmptySphere()
{
    static const CSphereVolume empty;
    return empty;
}

// A sphere enclosing every sphere of the list, centred on their bounding box (not the smallest one);
// the empty sphere for an empty list.
CSphereVolume MergeSphereVolumes(std::span<const CSphereVolume> spheres);

}  // namespace lumboengine
