// Debug lines and the ready-made figures built from them: arrows and cones that
// mark bones, emitters and directions. Owners gather a frame's lines into a vector
// and hand it to a line list view.
#pragma once

#include <cstdint>
#include <vector>

#include "base/math3d.h"

namespace lumboengine {

// One line with a colour at each end (0xAARRGGBB): 32 bytes, a plain record.
struct SDebugLine {
    math3d::SVector3 start;
    uint32_t startColour = 0;
    math3d::SVector3 end;
    uint32_t endColour = 0;
};
static_assert(sizeof(SDebugLine) == 32);

// Channel by channel (a x b) / 255, truncated; each channel keeps its place.
uint32_t MultiplyARGB(uint32_t a, uint32_t b);

// The lines a cone figure and an arrow append.
inline constexpr int kConeLines = 40;
inline constexpr int kArrowLines = kConeLines + 1;
inline constexpr int kDirectionArrowLines = 3;

// A magenta arrow 1.0 long along the rotated y axis from `base`: a shaft of 0.75
// and a cone head of 0.25 with radius 0.125.
void DrawArrow(std::vector<SDebugLine>& lines, const math3d::SVector3& base,
               const math3d::SQuaternion& rotation);

// A red flat arrow 0.4 long along `direction` from `base`, its two barbs spread
// across the plane of the direction and `view` (the direction's length scales it).
void DrawDirectionArrow(std::vector<SDebugLine>& lines, const math3d::SVector3& base,
                        const math3d::SVector3& direction, const math3d::SVector3& view);

// A cone of twenty rim segments around the local y axis with its apex at height
// `height`, taken through `matrix` and moved to `base`: the rim (20 lines) and
// the apex to every rim point (20 lines), all in `colour`.
void DrawCone(std::vector<SDebugLine>& lines, float radius, float height, const math3d::SVector3& base,
              const math3d::SVector4& colour, const math3d::SMatrix44& matrix);

}  // namespace lumboengine
