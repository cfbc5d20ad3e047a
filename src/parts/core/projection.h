// The parts camera: parts pixels on a plane at depth 20 seen through a
// perspective (angle above 0) or orthographic projection, and the point and
// quad transforms and hit tests built on it.
#pragma once

#include <cstdint>

#include "base/math3d.h"

namespace partsengine {

using math3d::SMatrix44;

struct SPartsDrawState;

class CProjection {
public:
    CProjection() = default;
    CProjection(const CProjection&) = default;
    CProjection& operator=(const CProjection&) = default;
    virtual ~CProjection() = default;

    // Sides below 1 count as 1, so that a screen not known yet never divides by 0.
    void Setup(int32_t width, int32_t height, float angle);

    const SMatrix44& Matrix() const { return p_; }
    const SMatrix44& Inverse() const { return q_; }
    float GetReferenceDepth() const { return referenceDepth_; }
    int32_t GetWidth() const { return width_; }
    int32_t GetHeight() const { return height_; }
    float GetHalfWidth() const { return halfWidth_; }
    float GetHalfHeight() const { return halfHeight_; }
    float GetInvHalfWidth() const { return invHalfWidth_; }
    float GetInvHalfHeight() const { return invHalfHeight_; }
    float GetNear() const { return near_; }
    float GetFar() const { return far_; }
    float GetAngle() const { return angle_; }
    float GetNearHalfWidth() const { return nearHalfWidth_; }
    float GetNearHalfHeight() const { return nearHalfHeight_; }
    float GetFarHalfWidth() const { return farHalfWidth_; }
    float GetFarHalfHeight() const { return farHalfHeight_; }
    // The size of one pixel in view units on the parts plane; Y is negative.
    float GetPixelToViewX() const { return pixelToViewX_; }
    float GetPixelToViewY() const { return pixelToViewY_; }

    // Interchangeable projections: equal sides, near, far and angle within 1.1920929e-7.
    bool SameAs(const CProjection& other) const;
    // Equal in every bit of every value it holds: either may stand for the other.
    bool IdenticalTo(const CProjection& other) const;

private:
    SMatrix44 p_;
    SMatrix44 q_;
    float referenceDepth_ = 0;
    int32_t width_ = 0;
    int32_t height_ = 0;
    float halfWidth_ = 0;
    float halfHeight_ = 0;
    float invHalfWidth_ = 0;
    float invHalfHeight_ = 0;
    float near_ = 10.0f;
    float far_ = 30.0f;
    float angle_ = 0;
    float nearHalfWidth_ = 0;
    float nearHalfHeight_ = 0;
    float farHalfWidth_ = 0;
    float farHalfHeight_ = 0;
    float pixelToViewX_ = 0;
    float pixelToViewY_ = 0;
};

// Replaces the global default projection (angle 30).
void CreateDefaultProjection(int32_t width, int32_t height);
// The global default; set up for 1 x 1 until the engine makes its own.
const CProjection& GetDefaultProjection();

struct SPoint3 {
    float x, y, z;
};
struct SVertex4 {
    float x, y, z, w;
};
struct SPoint2 {
    float x, y;
};

SPoint3 TransformPoint(const SPoint3& point, const SMatrix44& p);
// A point of a part, in its own pixels from its drawing position, taken back
// through the camera onto the parts plane and carried through the part's draw
// transform `m` into view space (before the camera projects it again).
SPoint3 PartsPointInView(const CProjection& projection, float x, float y, const SMatrix44& m);
void TransformScreenPoint(float& x, float& y, float ox, float oy, const SMatrix44& m,
                          const CProjection& projection);
void ProjectToScreen(float& x, float& y, float x0, float y0, const SMatrix44& m,
                     const CProjection& projection);
void ProjectQuad(const SMatrix44& m, const SPoint2 corners[4], float x0, float y0, SVertex4 out[4],
                 const CProjection& projection);
bool PointInTriangle(const SPoint2& p, const SPoint2& k1, const SPoint2& k2, const SPoint2& k3);
bool HitTestQuadPoints(int32_t x, int32_t y, const SPoint2 points[4]);
bool HitTestQuadVertices(int32_t x, int32_t y, const SVertex4 vertices[4]);

// Float to int32 as a screen coordinate wants it: truncated, saturated, NaN as 0.
int32_t SaturateToInt(float value);
int32_t SaturateToInt(double value);

// Origin-mode offsets of a w x h rectangle (modes 1-9 as on a keypad, top row first).
int32_t OriginOffsetX(int32_t mode, int32_t width);
int32_t OriginOffsetY(int32_t mode, int32_t height);

}  // namespace partsengine
