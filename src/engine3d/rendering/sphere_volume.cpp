/*
 * Merges spheres in two passes, first boxing them to find a centre and then measuring the radius
 * needed from there.
 */
#include "engine3d/rendering/sphere_volume.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lumboengine {

CSphereVolume MergeSphereVolumes(std::span<const CSphereVolume> spheres)
{
    CSphereVolume merged;
    if (spheres.empty()) {
        return merged;
    }
    float low[3];
    float high[3];
    // Starts inverted so that the first sphere replaces both ends.
    std::fill(low, low + 3, std::numeric_limits<float>::max());
    std::fill(high, high + 3, -std::numeric_limits<float>::max());
    for (const CSphereVolume& sphere : spheres) {
        for (int axis = 0; axis < 3; ++axis) {
            low[axis] = std::min(low[axis], sphere.centre[axis] - sphere.radius);
            high[axis] = std::max(high[axis], sphere.centre[axis] + sphere.radius);
        }
    }
    for (int axis = 0; axis < 3; ++axis) {
        merged.centre[axis] = (high[axis] + low[axis]) * 0.5f;
    }
    for (const CSphereVolume& sphere : spheres) {
        const float dx = sphere.centre[0] - merged.centre[0];
        const float dy = sphere.centre[1] - merged.centre[1];
        const float dz = sphere.centre[2] - merged.centre[2];
        // Reaches the far side of each sphere. Two of radius 1 at x = 0 and x = 10 give centre 5
        // and radius 5 + 1 = 6.
        merged.radius = std::max(merged.radius, std::sqrt(dx * dx + dy * dy + dz * dz) + sphere.radius);
    }
    return merged;
}

}  // namespace lumboengine
