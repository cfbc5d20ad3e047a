/*
 * Builds the parts camera and carries points between part pixels, view space and the screen. Setup
 * derives the matrix, its inverse and the pixel scale from the screen size and angle, and the
 * transforms read these, so it has to run first. A point goes from pixels back onto the plane at
 * depth 20, through the part's matrix, and forward through the camera again. The hit tests work on
 * corners already in screen pixels.
 */
#include "parts/core/projection.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace partsengine {

namespace {

std::unique_ptr<CProjection>& DefaultSlot()
{
    static std::unique_ptr<CProjection> projection;
    return projection;
}

}  // namespace

void CProjection::Setup(int32_t width, int32_t height, float angle)
{
    width = width < 1 ? 1 : width;
    height = height < 1 ? 1 : height;
    // Setup may run again with the other kind of angle, and the orthographic branch leaves (2,3)
    // and (3,2) as the fresh matrix has them.
    p_ = SMatrix44{};
    if (angle > 0) {
        // The angle is the full view across the width: 30 gives t = tan 15° = 0.268, so the x
        // scale is 3.73 and, at 800 x 600, the y scale 4.98.
        const double t =
            std::tan(static_cast<double>(angle) * 0.5 * static_cast<double>(0.017453293005625408f));
        p_(0, 0) = static_cast<float>(1.0 / t);
        p_(1, 1) = static_cast<float>(static_cast<double>(width) / (static_cast<double>(height) * t));
        // w becomes the view depth, and depth runs from 0 at 10 to 1 at 30; the parts plane at 20
        // gets (30 - 15) / 20 = 0.75.
        p_(2, 2) = 1.5f;
        p_(2, 3) = 1.0f;
        p_(3, 2) = -15.0f;
        p_(3, 3) = 0.0f;
    } else {
        // Here the angle is a negated scale, not an angle: -0.5 scales x by 0.5 and y by 0.5 times
        // width over height.
        const float s = -angle;
        p_(0, 0) = s;
        p_(1, 1) = static_cast<float>(width) * s / static_cast<float>(height);
        p_(2, 2) = 0.05f;
        p_(3, 3) = 1.0f;
    }
    // The inverse is written out by hand: x and y stand alone, and z and w form the 2 x 2 block h,
    // k, e, d. A new non-zero entry in the matrix above would need its own terms here.
    const float h = p_(2, 2), k = p_(2, 3), e = p_(3, 2), d = p_(3, 3);
    const float det = h * d - k * e;
    const float r = 1.0f / (p_(0, 0) * p_(1, 1) * det);
    q_ = SMatrix44{};
    q_(0, 0) = p_(1, 1) * det * r;
    q_(1, 1) = p_(0, 0) * det * r;
    q_(2, 2) = d * p_(0, 0) * p_(1, 1) * r;
    q_(2, 3) = -k * p_(0, 0) * p_(1, 1) * r;
    q_(3, 2) = -e * p_(0, 0) * p_(1, 1) * r;
    q_(3, 3) = h * p_(0, 0) * p_(1, 1) * r;

    width_ = width;
    height_ = height;
    halfWidth_ = static_cast<float>(width) * 0.5f;
    halfHeight_ = static_cast<float>(height) * 0.5f;
    near_ = 10.0f;
    far_ = 30.0f;
    angle_ = angle;
    invHalfWidth_ = 1.0f / halfWidth_;
    invHalfHeight_ = 1.0f / halfHeight_;
    const double t = std::tan(static_cast<double>(angle) * 0.5 * 0.017453292519943295);
    const float invWidth = 1.0f / static_cast<float>(width);
    nearHalfWidth_ = static_cast<float>(t * 10.0);
    nearHalfHeight_ = static_cast<float>(height) * static_cast<float>(t * 10.0) * invWidth;
    farHalfWidth_ = static_cast<float>(t * 30.0);
    farHalfHeight_ = static_cast<float>(height) * static_cast<float>(t * 30.0) * invWidth;
    // Uses both matrices, so it comes after them. At angle 30 the depth 0.75 leads back to viewZ
    // 20, and at width 800 one pixel is 20 * 0.268 / 400 = 0.0134 view units.
    referenceDepth_ = TransformPoint({0, 0, 20}, p_).z;
    const float viewZ = 1.0f / (q_(2, 3) * referenceDepth_ + q_(3, 3));
    pixelToViewX_ = viewZ * invHalfWidth_ * q_(0, 0);
    pixelToViewY_ = -(viewZ * invHalfHeight_ * q_(1, 1));
}

// Compares only what Setup was given plus near and far, since the rest is derived from them. Near
// angle 30 neighbouring floats lie further apart than the epsilon, so the angles must in effect be
// equal.
bool CProjection::SameAs(const CProjection& other) const
{
    constexpr float kEpsilon = 1.1920929e-7f;
    return width_ == other.width_ && height_ == other.height_ && std::fabs(near_ - other.near_) <= kEpsilon &&
           std::fabs(far_ - other.far_) <= kEpsilon && std::fabs(angle_ - other.angle_) <= kEpsilon;
}

// Compares bits, so 0.0 and -0.0 differ. It goes field by field to leave out the virtual table
// pointer and padding; a new field must be added here.
bool CProjection::IdenticalTo(const CProjection& other) const
{
    const auto same = [](const auto& a, const auto& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    return same(p_, other.p_) && same(q_, other.q_) && same(referenceDepth_, other.referenceDepth_) &&
           same(width_, other.width_) && same(height_, other.height_) && same(halfWidth_, other.halfWidth_) &&
           same(halfHeight_, other.halfHeight_) && same(invHalfWidth_, other.invHalfWidth_) &&
           same(invHalfHeight_, other.invHalfHeight_) && same(near_, other.near_) && same(far_, other.far_) &&
           same(angle_, other.angle_) && same(nearHalfWidth_, other.nearHalfWidth_) &&
           same(nearHalfHeight_, other.nearHalfHeight_) && same(farHalfWidth_, other.farHalfWidth_) &&
           same(farHalfHeight_, other.farHalfHeight_) && same(pixelToViewX_, other.pixelToViewX_) &&
           same(pixelToViewY_, other.pixelToViewY_);
}

// Destroys the previous default, so a reference taken earlier from GetDefaultProjection must not
// be used after this.
void CreateDefaultProjection(int32_t width, int32_t height)
{
    auto projection = std::make_unique<CProjection>();
    projection->Setup(width, height, 30.0f);
    DefaultSlot() = std::move(projection);
}

const CProjection& GetDefaultProjection()
{
    auto& slot = DefaultSlot();
    if (!slot) {
        slot = std::make_unique<CProjection>();
        slot->Setup(1, 1, 30.0f);
    }
    return *slot;
}

// Reads only the entries Setup fills, so it suits the camera matrix and its inverse but not a
// general transform. With w 0 the point comes back unchanged.
SPoint3 TransformPoint(const SPoint3& point, const SMatrix44& p)
{
    const float w = p(2, 3) * point.z + p(3, 3);
    const SPoint3 result{p(0, 0) * point.x, p(1, 1) * point.y, p(2, 2) * point.z + p(3, 2)};
    if (w == 1.0f) {
        return result;
    }
    if (w == 0.0f) {
        return point;
    }
    return {result.x / w, result.y / w, result.z / w};
}

// The part's matrix sees the plane as z 0, which is why its third row is left out; callers add the
// depth of 20 back before projecting. With w 0 the point stays where it was on the plane,
// untransformed.
SPoint3 PartsPointInView(const CProjection& projection, float x, float y, const SMatrix44& m)
{
    const SPoint3 t = TransformPoint({x * projection.GetInvHalfWidth(), -(y * projection.GetInvHalfHeight()),
                                      projection.GetReferenceDepth()},
                                     projection.Inverse());
    SPoint3 v{t.x * m(0, 0) + t.y * m(1, 0) + m(3, 0), t.x * m(0, 1) + t.y * m(1, 1) + m(3, 1),
              t.x * m(0, 2) + t.y * m(1, 2) + m(3, 2)};
    const float w = t.x * m(0, 3) + t.y * m(1, 3) + m(3, 3);
    if (w == 1.0f) {
        return v;
    }
    if (w == 0.0f) {
        return {t.x, t.y, 0.0f};
    }
    return {v.x / w, v.y / w, v.z / w};
}

// x and y go in as pixels from the drawing position and come out on the screen, with (ox, oy)
// added after the projection. An identity matrix gives just x + ox and y + oy.
void TransformScreenPoint(float& x, float& y, float ox, float oy, const SMatrix44& m,
                          const CProjection& projection)
{
    const SMatrix44& p = projection.Matrix();
    const SPoint3 v = PartsPointInView(projection, x, y, m);
    const float b = 1.0f / (p(2, 3) * (20.0f + v.z) + p(3, 3));
    x = b * p(0, 0) * v.x * projection.GetHalfWidth() + ox;
    y = oy - b * p(1, 1) * v.y * projection.GetHalfHeight();
}

namespace {

// Moves the origin onto the camera's axis after the part's own matrix; callers add it back once
// projected, so perspective shrinks towards (x0, y0) instead of the screen centre. With x0 100, a
// point carried to pixel 110 but at depth 40 instead of 20 keeps half its 10 pixels and shows at
// 105.
SMatrix44 WithOriginShift(const SMatrix44& m, float x0, float y0, const CProjection& projection)
{
    return SMatrix44::Multiply(m, SMatrix44::Translation(-(projection.GetPixelToViewX() * x0),
                                                         -(projection.GetPixelToViewY() * y0), 0));
}

}  // namespace

void ProjectToScreen(float& x, float& y, float x0, float y0, const SMatrix44& m,
                     const CProjection& projection)
{
    TransformScreenPoint(x, y, x0, y0, WithOriginShift(m, x0, y0, projection), projection);
}

// Gives clip coordinates, not pixels: x, y and z are still to be divided by w.
void ProjectQuad(const SMatrix44& m, const SPoint2 corners[4], float x0, float y0, SVertex4 out[4],
                 const CProjection& projection)
{
    const SMatrix44 mm = WithOriginShift(m, x0, y0, projection);
    const SMatrix44& p = projection.Matrix();
    const float kx = projection.GetPixelToViewX();
    const float ky = projection.GetPixelToViewY();
    for (int i = 0; i < 4; ++i) {
        const float px = corners[i].x * kx;
        const float py = corners[i].y * ky;
        float X = px * mm(0, 0) + py * mm(1, 0) + mm(3, 0);
        float Y = px * mm(0, 1) + py * mm(1, 1) + mm(3, 1);
        float Z = px * mm(0, 2) + py * mm(1, 2) + mm(3, 2);
        const float W = px * mm(0, 3) + py * mm(1, 3) + mm(3, 3);
        if (W != 0.0f && W != 1.0f) {
            X /= W;
            Y /= W;
            Z /= W;
        }
        const float zv = Z + 20.0f;
        out[i].w = p(2, 3) * zv + p(3, 3);
        out[i].z = p(2, 2) * zv + p(3, 2);
        // The origin is multiplied by w so that the later division leaves it whole; y is negated
        // because clip space points up.
        out[i].x = X * p(0, 0) + out[i].w * x0 * projection.GetInvHalfWidth();
        out[i].y = Y * p(1, 1) + out[i].w * -(y0 * projection.GetInvHalfHeight());
    }
}

// A point is inside when no edge separates it from the centroid; one exactly on an edge counts as
// inside. For (0,0), (10,0), (0,10) the first edge gives the centroid -33.3 and (2,-1) +10:
// opposite signs, so outside.
bool PointInTriangle(const SPoint2& p, const SPoint2& k1, const SPoint2& k2, const SPoint2& k3)
{
    if (k1.x == k2.x && k1.y == k2.y && k2.x == k3.x && k2.y == k3.y) {
        return false;
    }
    const SPoint2 m{(k1.x + k2.x + k3.x) * 0.33333334f, (k1.y + k2.y + k3.y) * 0.33333334f};
    // Each edge is evaluated from its lesser end, so that the diagonal two
    // triangles of a quad share gives a point the same side in both (reversing
    // an edge flips the signs of both factors, not the product): rounding can
    // then never let a point on it miss both.
    auto side = [](const SPoint2& a, const SPoint2& b, const SPoint2& x) {
        const bool swap = b.x < a.x || (b.x == a.x && b.y < a.y);
        const SPoint2& e1 = swap ? b : a;
        const SPoint2& e2 = swap ? a : b;
        return (e1.x - x.x) * (e1.y - e2.y) + (x.y - e1.y) * (e1.x - e2.x);
    };
    const SPoint2* edges[3][2] = {{&k1, &k2}, {&k2, &k3}, {&k3, &k1}};
    for (const auto& edge : edges) {
        // The centroid on an edge's line means a triangle without area (a part
        // seen edge-on): it covers nothing, where the sign test alone would
        // take every point of the screen.
        const float inner = side(*edge[0], *edge[1], m);
        if (inner == 0 || inner * side(*edge[0], *edge[1], p) < 0) {
            return false;
        }
    }
    return true;
}

// The corners run top-left, top-right, bottom-left, bottom-right, so the two triangles share the
// diagonal from 1 to 2. Passed in ring order they would not cover the quad.
bool HitTestQuadPoints(int32_t x, int32_t y, const SPoint2 points[4])
{
    const SPoint2 p{static_cast<float>(x), static_cast<float>(y)};
    // Both triangles lie within the corners' bounds: most points of a screen
    // are outside them.
    const float minX = std::min(std::min(points[0].x, points[1].x), std::min(points[2].x, points[3].x));
    const float maxX = std::max(std::max(points[0].x, points[1].x), std::max(points[2].x, points[3].x));
    const float minY = std::min(std::min(points[0].y, points[1].y), std::min(points[2].y, points[3].y));
    const float maxY = std::max(std::max(points[0].y, points[1].y), std::max(points[2].y, points[3].y));
    // Written as a negation so that a NaN bound counts as a miss.
    if (!(p.x >= minX && p.x <= maxX && p.y >= minY && p.y <= maxY)) {
        return false;
    }
    return PointInTriangle(p, points[0], points[1], points[2]) ||
           PointInTriangle(p, points[2], points[1], points[3]);
}

// Takes x and y as screen pixels and ignores w, so vertices from ProjectQuad must be divided and
// scaled first.
bool HitTestQuadVertices(int32_t x, int32_t y, const SVertex4 vertices[4])
{
    const SPoint2 points[4] = {{vertices[0].x, vertices[0].y},
                               {vertices[1].x, vertices[1].y},
                               {vertices[2].x, vertices[2].y},
                               {vertices[3].x, vertices[3].y}};
    return HitTestQuadPoints(x, y, points);
}

// The limits are tested before the cast, which is undefined for a value out of range. -1.9 gives
// -1.
int32_t SaturateToInt(double value)
{
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= 2147483647.0) {
        return std::numeric_limits<int32_t>::max();
    }
    if (value <= -2147483648.0) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(value);
}

// Widened first because a float cannot hold 2147483647 exactly.
int32_t SaturateToInt(float value)
{
    return SaturateToInt(static_cast<double>(value));
}

// The keypad column picks the shift. Width 101 in mode 5 gives -50, as the integer division drops
// the half; modes outside 1-9 shift nothing.
int32_t OriginOffsetX(int32_t mode, int32_t width)
{
    switch (mode) {
        case 2:
        case 5:
        case 8:
            return -(width / 2);
        case 3:
        case 6:
        case 9:
            return -width;
        default:
            return 0;
    }
}

// The row picks the shift: height 40 gives 0 in mode 3, -20 in mode 4 and -40 in mode 9.
int32_t OriginOffsetY(int32_t mode, int32_t height)
{
    if (mode >= 4 && mode <= 6) {
        return -(height / 2);
    }
    if (mode >= 7 && mode <= 9) {
        return -height;
    }
    return 0;
}

}  // namespace partsengine
