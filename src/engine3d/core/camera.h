// The camera of a 3-D scene and its projection, with the matrices and the view
// frustum built from them. Left-handed, row vectors (p' = p x M), the camera
// looking along its own +Z; angles in degrees.
#pragma once

#include <cstdint>

#include "base/math3d.h"

namespace lumboengine {

struct SProjection {
    math3d::SMatrix44 matrix;
    int32_t width = 0;
    int32_t height = 0;
    float nearZ = 0.0f;
    float farZ = 0.0f;
    // Horizontal, in degrees.
    float fov = 0.0f;
};

// A rotation and a place.
struct SCameraTransform {
    math3d::SQuaternion rotation;
    math3d::SVector3 position;
};

// The camera turns by its yaw and pitch, or, while a whole turn is set on it
// (a particle effect's camera emitter sets its own each frame), by that turn:
// the view's rotation, world to camera, any roll included.
class CCamera {
public:
    // Translation(-position) x RotationY(yaw) x RotationX(pitch), or x the set turn.
    math3d::SMatrix44 GetViewMatrix() const;
    // RotationX(-pitch) x RotationY(-yaw), or the set turn undone: rows are the
    // camera's right, up and forward axes in world space.
    math3d::SMatrix44 GetRotationMatrix() const;
    // The rotation RotationY(yaw) x RotationX(pitch) (or the set turn) as a
    // quaternion, and the position.
    SCameraTransform GetTransform() const;

    // Takes a pose as GetTransform gives it: the turn replaces the yaw and pitch
    // (which keep their values) until ClearTurn; the place becomes the position.
    void SetPose(const SCameraTransform& pose);
    void ClearTurn() { hasTurn_ = false; }
    bool HasTurn() const { return hasTurn_; }

    math3d::SVector3 position;
    // About Y.
    float yaw = 0.0f;
    // About X.
    float pitch = 0.0f;

private:
    // World to camera.
    math3d::SMatrix44 GetViewRotation() const;

    math3d::SQuaternion turn_{0.0f, 0.0f, 0.0f, 1.0f};
    bool hasTurn_ = false;
};

// The rotation of the upper 3 x 3 block.
math3d::SQuaternion MatrixToQuaternion(const math3d::SMatrix44& m);

// Six planes (a, b, c, d), left, right, top, bottom, near, far, each normal of
// length 1 pointing inwards: p is inside a plane when a p.x + b p.y + c p.z + d >= 0.
class CViewFrustum {
public:
    struct SPlane {
        float a = 0.0f;
        float b = 0.0f;
        float c = 0.0f;
        float d = 0.0f;
    };
    static constexpr int kPlaneCount = 6;

    void Build(const CCamera& camera, const SProjection& projection);
    void Clear();
    // Inside all six planes, tested in order.
    bool Contains(const math3d::SVector3& point) const;

    SPlane planes[kPlaneCount];
};

}  // namespace lumboengine
