/*
 * Redraws two captured screens every frame as textured screen-space geometry: rows pushed sideways
 * in a wave, a star over a full-screen quad, or a spinning and scaling quad. Init sizes the two
 * vertex sets through MakeSets and has to come before DrawAt, which returns false when its
 * vertices are null. DrawAt turns the progress into vertices, uploads the sets that changed and
 * calls DrawTarget twice. The vertices share one depth and DrawTarget turns the depth test off, so
 * the later call lies over the earlier one.
 */
#include "graphics/transition_shapes.h"

#include <algorithm>
#include <cmath>

#include "base/math3d.h"

namespace viewtrans {

namespace {

constexpr float kDegrees = math3d::kDegreesToRadians;
// Three copies of a row, each a quad of six list vertices.
constexpr int kRowVertices = 18;

struct SPoint {
    float x;
    float y;
};

float Cross(SPoint a, SPoint b)
{
    return a.x * b.y - a.y * b.x;
}

SPoint Minus(SPoint a, SPoint b)
{
    return {a.x - b.x, a.y - b.y};
}

// The crossing of segments a0-a1 and b0-b1 as a point of a0-a1; a0 when they are parallel or do not meet.
SPoint Crossing(SPoint a0, SPoint a1, SPoint b0, SPoint b1)
{
    // Example: (0,0)-(2,2) against (0,2)-(2,0) gives a denominator of -8 and -4 for both
    // numerators, so s = t = 0.5 and the crossing is (1,1).
    const SPoint da = Minus(a1, a0);
    const SPoint db = Minus(b1, b0);
    const float denominator = Cross(da, db);
    // Also taken when a segment has no length, as with a star of radius 0; it keeps the divisions
    // below from dividing by zero.
    if (denominator == 0.0f) {
        return a0;
    }
    const SPoint start = Minus(b0, a0);
    const float s = Cross(start, db) / denominator;
    const float t = Cross(start, da) / denominator;
    if (s < 0.0f || s > 1.0f || t < 0.0f || t > 1.0f) {
        return a0;
    }
    return {a0.x + s * da.x, a0.y + s * da.y};
}

// A crossing on a vertical or horizontal segment takes that segment's own coordinate, as rounding would
// otherwise move it off the segment.
SPoint Snap(SPoint point, SPoint c0, SPoint c1)
{
    if (c0.x == c1.x) {
        point.x = c0.x;
    } else if (c0.y == c1.y) {
        point.y = c0.y;
    }
    return point;
}

}  // namespace

bool CDXTransitionCrossFadeUneuneY::Init(IGraphEngine* engine, int width, int height)
{
    // The row count times 18 must fit the buffer's vertex count.
    if (height > (1 << 20) / kRowVertices) {
        return false;
    }
    return MakeSets(engine, width, height, height * kRowVertices, height * kRowVertices);
}

bool CDXTransitionCrossFadeUneuneY::DrawAt(IGraphEngine* engine, IRenderTexture* newScreen,
                                           IRenderTexture* oldScreen, float p)
{
    STransformedVertex* newRows = first_.Transformed();
    STransformedVertex* oldRows = second_.Transformed();
    if (newRows == nullptr || oldRows == nullptr) {
        return false;
    }
    // Truncated once and complemented for the old screen, so the two alphas add up to 255: p = 0.5
    // gives 127 and 128.
    const int alpha = static_cast<int>(p * 255.0f);
    // At p = 1 the shift equals the height, which the modulo below turns back into 0, so the roll
    // ends with the rows in place.
    const int shift = rolling_ ? static_cast<int>(static_cast<float>(height_) * p) : 0;
    const float amplitude = static_cast<float>(width_) * amplitude_;
    // Rises from 0 to 1 at half time and falls back to 0, so both ends of the transition show
    // straight rows.
    const float envelope = p < 0.5f ? 2.0f * p : 2.0f * (1.0f - p);
    // Four full turns of the wave over the transition.
    const float phase = p * 25.132742f;
    const float w = static_cast<float>(width_);
    const float h = static_cast<float>(height_);
    const uint32_t oldColour = WhiteWithAlpha(255 - alpha);
    const uint32_t newColour = WhiteWithAlpha(alpha);
    for (int g = 0; g < height_; ++g) {
        const int row = (g + shift) % height_;
        const float v0 = static_cast<float>(row) / h;
        const float v1 = static_cast<float>(row + 1) / h;
        const float y0 = static_cast<float>(g);
        const float y1 = static_cast<float>(g + 1);
        // The old screen carries two waves down its height, the new one a single wave a quarter
        // turn ahead. The integer division steps the angle in whole degrees.
        const float oldAngle = static_cast<float>(720 * g / height_) * kDegrees + phase;
        const float newAngle = static_cast<float>(360 * g / height_) * kDegrees + phase + 1.5707964f;
        // Cut to whole pixels, so a row moves sideways by complete texels.
        const float oldShift =
            static_cast<float>(static_cast<int>(std::sin(oldAngle) * amplitude * envelope));
        const float newShift =
            static_cast<float>(static_cast<int>(std::sin(newAngle) * amplitude * envelope));
        // Copies one width to the left and right fill the gap a shifted row leaves; this covers
        // the line as long as the shift is no more than one width.
        for (int copy = 0; copy < 3; ++copy) {
            const float offset = static_cast<float>(copy - 1) * w;
            WriteQuadList(oldRows + g * kRowVertices + copy * 6, oldShift + offset, y0, oldShift + offset + w,
                          y1, 0.0f, v0, 1.0f, v1, oldColour);
            WriteQuadList(newRows + g * kRowVertices + copy * 6, newShift + offset, y0, newShift + offset + w,
                          y1, 0.0f, v0, 1.0f, v1, newColour);
        }
    }
    return first_.Upload() && second_.Upload() && DrawTarget(engine, oldScreen, second_, 0, true, false) &&
           DrawTarget(engine, newScreen, first_, 0, true, false);
}

bool CDXTransitionZoomStar::Init(IGraphEngine* engine, int width, int height)
{
    // The quad does not depend on the progress, so it is written and uploaded once here; only the
    // star is rewritten per frame.
    return MakeSets(engine, width, height, sixPoints_ ? 6 : 12, 4) && WriteFullScreenQuad(second_) &&
           second_.Upload();
}

bool CDXTransitionZoomStar::DrawAt(IGraphEngine* engine, IRenderTexture* newScreen, IRenderTexture* oldScreen,
                                   float p)
{
    STransformedVertex* v = first_.Transformed();
    if (v == nullptr) {
        return false;
    }
    const float h = grow_ ? p : 1.0f - p;
    const float step = sixPoints_ ? 60.0f : 72.0f;
    const float a = step * kDegrees;
    const int halfWidth = width_ / 2;
    const int halfHeight = height_ / 2;
    // Squaring h makes the star grow slowly at first. For six points at 640x480 the larger term is
    // 320 * tan 60, about 554 pixels, and h = 0.5 leaves a quarter of it.
    const float radius =
        std::max(static_cast<float>(halfHeight) / std::cos(a), static_cast<float>(halfWidth) * std::tan(a)) *
        h * h;
    // One full turn over the range of h, with tip 0 pointing straight up at both ends, since y
    // runs downwards.
    const float rotation = h * 360.0f + 270.0f;
    // Entries 0 to 5 are the tips for six points; for five, 0 to 4 are tips and 5 and 6 inner
    // corners.
    SPoint points[7] = {};
    const int outer = sixPoints_ ? 6 : 5;
    for (int i = 0; i < outer; ++i) {
        const float angle = (rotation + static_cast<float>(i) * step) * kDegrees;
        points[i] = {std::cos(angle) * radius + static_cast<float>(halfWidth),
                     std::sin(angle) * radius + static_cast<float>(halfHeight)};
    }
    // Two large overlapping triangles make the six-pointed star; the five-pointed one takes four
    // triangles over its tips and two inner corners.
    static constexpr int kSixOrder[6] = {0, 2, 4, 1, 3, 5};
    static constexpr int kFiveOrder[12] = {0, 2, 5, 3, 0, 5, 6, 1, 3, 4, 1, 6};
    const int* order = kSixOrder;
    if (!sixPoints_) {
        // The crossing is computed along the first segment, then snapped to the second, whose edge
        // the triangles share.
        points[5] = Snap(Crossing(points[2], points[4], points[1], points[3]), points[1], points[3]);
        points[6] = Snap(Crossing(points[0], points[3], points[2], points[4]), points[2], points[4]);
        order = kFiveOrder;
    }
    const float w = static_cast<float>(width_);
    const float hh = static_cast<float>(height_);
    for (int i = 0; i < first_.Count(); ++i) {
        const SPoint& point = points[order[i]];
        // Texture coordinates follow the screen position, so the star uncovers its picture in
        // place instead of scaling it. Here hh is the full height.
        v[i] = {point.x, point.y, 0.5f, 1.0f, kOpaqueWhite, point.x / w, point.y / hh};
    }
    return first_.Upload() && DrawTarget(engine, grow_ ? oldScreen : newScreen, second_, 0, false, true) &&
           DrawTarget(engine, grow_ ? newScreen : oldScreen, first_, 0, false, false);
}

bool CDXTransitionRotateZ::Init(IGraphEngine* engine, int width, int height)
{
    return MakeSets(engine, width, height, 4, 4) && WriteFullScreenQuad(first_) && first_.Upload();
}

bool CDXTransitionRotateZ::DrawAt(IGraphEngine* engine, IRenderTexture* newScreen, IRenderTexture* oldScreen,
                                  float p)
{
    STransformedVertex* v = second_.Transformed();
    if (v == nullptr) {
        return false;
    }
    // The moving screen either shrinks away or grows in, making one full turn meanwhile.
    const float scale = shrinkOld_ ? 1.0f - p : p;
    const float angle = p * (negativeTurn_ ? -6.2831855f : 6.2831855f);
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const int halfWidth = width_ / 2;
    const int halfHeight = height_ / 2;
    const float hw = static_cast<float>(halfWidth);
    const float hh = static_cast<float>(halfHeight);
    // Corners are relative to the centre and in strip order, matching uv.
    const SPoint corners[4] = {{-hw, -hh}, {hw, -hh}, {-hw, hh}, {hw, hh}};
    const SPoint uv[4] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}};
    for (int i = 0; i < 4; ++i) {
        // Rotate and scale about the centre, then move to it. At 640x480 with p = 0.25, a growing
        // positive turn takes (-320,-240) to (380,160).
        const float x = (corners[i].x * c - corners[i].y * s) * scale + hw;
        const float y = (corners[i].x * s + corners[i].y * c) * scale + hh;
        v[i] = {x, y, 0.5f, 1.0f, kOpaqueWhite, uv[i].x, uv[i].y};
    }
    // The still screen is point sampled; the turning one uses the linear filter, as its texels no
    // longer fall on pixels.
    return second_.Upload() &&
           DrawTarget(engine, shrinkOld_ ? newScreen : oldScreen, first_, 0, false, true) &&
           DrawTarget(engine, shrinkOld_ ? oldScreen : newScreen, second_, 1, false, true);
}

}  // namespace viewtrans
