/*
 * Turns the camera's pose into matrices, a quaternion and the six planes of its view. The rotation
 * comes from the set turn if there is one, else from yaw and pitch, and every method makes that
 * same choice. GetViewRotation goes from world to camera and GetRotationMatrix is its inverse,
 * whose rows Build uses as axes for the planes that Contains then tests.
 */
#include "engine3d/core/camera.h"

#include <cmath>

#include "engine3d/core/vector3_ops.h"

namespace lumboengine {

namespace {

using vec3::Add;
using vec3::Dot;
using vec3::Scale;

using math3d::SMatrix44;
using math3d::SVector3;

// Half the horizontal field of view in radians per degree of it.
constexpr float kHalfDegreeToRadians = 0.008726646f;

SVector3 Row(const SMatrix44& m, int row)
{
    return {m(row, 0), m(row, 1), m(row, 2)};
}

// A zero-length sum keeps its value.
SVector3 Normalised(const SVector3& v)
{
    const float length = std::sqrt(Dot(v, v));
    return length != 0.0f ? Scale(v, 1.0f / length) : v;
}

CViewFrustum::SPlane ThroughPoint(const SVector3& normal, const SVector3& point)
{
    // With d = -(normal . point) the plane's value is 0 at the point itself.
    return {normal.x, normal.y, normal.z, -Dot(normal, point)};
}

}  // namespace

SMatrix44 CCamera::GetViewRotation() const
{
    if (hasTurn_) {
        return turn_.ToMatrix();
    }
    return SMatrix44::Multiply(SMatrix44::RotationY(yaw), SMatrix44::RotationX(pitch));
}

SMatrix44 CCamera::GetViewMatrix() const
{
    // Row vectors meet the left factor first: the world is moved to put the camera at the origin,
    // then turned.
    return SMatrix44::Multiply(SMatrix44::Translation(-position.x, -position.y, -position.z),
                               GetViewRotation());
}

SMatrix44 CCamera::GetRotationMatrix() const
{
    if (hasTurn_) {
        // A pure rotation: its transpose undoes it.
        return turn_.ToMatrix().Transpose();
    }
    // The inverse of a product takes the inverses in reverse order, hence pitch before yaw here.
    return SMatrix44::Multiply(SMatrix44::RotationX(-pitch), SMatrix44::RotationY(-yaw));
}

SCameraTransform CCamera::GetTransform() const
{
    return {hasTurn_ ? turn_ : MatrixToQuaternion(GetViewRotation()), position};
}

void CCamera::SetPose(const SCameraTransform& pose)
{
    // A turn of no length (or not a number) has no rotation to give: the
    // camera keeps turning by its yaw and pitch.
    const math3d::SQuaternion& q = pose.rotation;
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    position = pose.position;
    // Written as !(length > 0) so that NaN is caught as well. The position has already been taken
    // by then, even when the turn is refused.
    if (!(length > 0.0f) || !std::isfinite(length)) {
        hasTurn_ = false;
        return;
    }
    turn_ = q;
    turn_.x /= length;
    turn_.y /= length;
    turn_.z /= length;
    turn_.w /= length;
    hasTurn_ = true;
}

math3d::SQuaternion MatrixToQuaternion(const SMatrix44& m)
{
    const float m00 = m(0, 0), m01 = m(0, 1), m02 = m(0, 2);
    const float m10 = m(1, 0), m11 = m(1, 1), m12 = m(1, 2);
    const float m20 = m(2, 0), m21 = m(2, 1), m22 = m(2, 2);
    math3d::SQuaternion q;
    // For a rotation this is 4w². The identity gives 4, so s = 4 and w = 1.
    const float trace = m00 + m11 + m22 + 1.0f;
    if (trace >= 1.0f) {
        const float s = 2.0f * std::sqrt(trace);
        q.w = s / 4.0f;
        q.x = (m12 - m21) / s;
        q.y = (m20 - m02) / s;
        q.z = (m01 - m10) / s;
    } else if (m00 > m11 && m00 >= m22) {
        const float s = 2.0f * std::sqrt(1.0f + m00 - m11 - m22);
        q.x = s / 4.0f;
        q.y = (m01 + m10) / s;
        q.z = (m20 + m02) / s;
        q.w = (m12 - m21) / s;
    } else if (m00 <= m11 && m11 >= m22) {
        const float s = 2.0f * std::sqrt(1.0f + m11 - m22 - m00);
        q.y = s / 4.0f;
        q.x = (m01 + m10) / s;
        q.z = (m12 + m21) / s;
        q.w = (m20 - m02) / s;
    } else {
        const float s = 2.0f * std::sqrt(1.0f + m22 - m00 - m11);
        q.z = s / 4.0f;
        q.x = (m20 + m02) / s;
        q.y = (m12 + m21) / s;
        q.w = (m01 - m10) / s;
    }
    return q;
}

void CViewFrustum::Clear()
{
    // With all planes zero every test gives 0, which is not below 0, so a cleared frustum contains
    // every point.
    for (SPlane& plane : planes) {
        plane = {};
    }
}

void CViewFrustum::Build(const CCamera& camera, const SProjection& projection)
{
    Clear();
    const SMatrix44 rotation = camera.GetRotationMatrix();
    const SVector3 right = Row(rotation, 0);
    const SVector3 up = Row(rotation, 1);
    const SVector3 forward = Row(rotation, 2);
    const SVector3& eye = camera.position;
    // The fov and the height must be above 0, as both end up as divisors. A fov of 90 gives k = 1:
    // the view reaches as far sideways as it is deep.
    const float k = 1.0f / std::tan(projection.fov * kHalfDegreeToRadians);
    const float aspect = static_cast<float>(projection.width) / static_cast<float>(projection.height);
    // At 1280 x 720 and a fov of 90, k2 is about 1.78, so at depth 10 the view reaches 10 sideways
    // but 5.625 up and down.
    const float k2 = aspect * k;

    planes[0] = ThroughPoint(Normalised(Add(Scale(right, k), forward)), eye);
    planes[1] = ThroughPoint(Normalised(Add(Scale(right, -k), forward)), eye);
    planes[2] = ThroughPoint(Normalised(Add(Scale(up, -k2), forward)), eye);
    planes[3] = ThroughPoint(Normalised(Add(Scale(up, k2), forward)), eye);
    planes[4] = ThroughPoint(forward, Add(eye, Scale(forward, projection.nearZ)));
    const SVector3 back = Scale(forward, -1.0f);
    // The normal points back at the camera, so d is positive for a camera at the origin: with farZ
    // 100, a point at depth 30 gives -30 + 100 = 70, inside.
    planes[5] = {back.x, back.y, back.z, Dot(forward, Add(eye, Scale(forward, projection.farZ)))};
}

bool CViewFrustum::Contains(const SVector3& point) const
{
    for (const SPlane& plane : planes) {
        if (plane.a * point.x + plane.b * point.y + plane.c * point.z + plane.d < 0.0f) {
            return false;
        }
    }
    return true;
}

}  // namespace lumboengine
