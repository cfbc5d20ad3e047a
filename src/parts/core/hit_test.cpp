/*
 * Places the part's rectangle by its origin offset, projects the corners through the draw state's
 * matrix and tests the point against the resulting quad, so a hit follows the part's transform.
 */
#include "parts/core/hit_test.h"

#include "parts/core/draw_state.h"
#include "parts/core/projected_point.h"

namespace partsengine {

void ProjectedQuadCorners(const SPartsDrawState& state, int32_t width, int32_t height, SPoint2 corners[4])
{
    const CProjection& projection = state.GetProjection();
    // In 64 bits: a width near the int32 limit plus a negative offset stays exact.
    const int64_t ox = OriginOffsetX(state.originMode, width);
    const int64_t oy = OriginOffsetY(state.originMode, height);
    const float xs[2] = {static_cast<float>(ox), static_cast<float>(ox + width)};
    const float ys[2] = {static_cast<float>(oy), static_cast<float>(oy + height)};
    for (int i = 0; i < 4; ++i) {
        // Bit 0 of i picks left or right and bit 1 top or bottom: i = 2 takes xs[0] and ys[1], the
        // bottom-left corner.
        const SVertex4 v = ProjectPartsPoint(projection, xs[i & 1], ys[i >> 1], state.transform.matrix);
        corners[i] = {v.x, v.y};
    }
}

bool HitTestProjectedQuad(int32_t x, int32_t y, const SPartsDrawState& state, int32_t width, int32_t height)
{
    if (width < 1 || height < 1) {
        return false;
    }
    SPoint2 corners[4];
    ProjectedQuadCorners(state, width, height, corners);
    return HitTestQuadPoints(x, y, corners);
}

}  // namespace partsengine
