// Single-precision 3-D math: vectors, float colours, quaternions and 4x4 matrices.
//
// Points are row vectors multiplied from the left (p' = p x M), so translation
// lies in row 3 and the product A x B applies A first. Angles are in degrees
// wherever a name says so.
#pragma once

#include <compare>
#include <cstdint>

#include "base/geometry.h"

namespace math3d {

inline constexpr float kDegreesToRadians = 0.017453292f;
inline constexpr float kRadiansToDegrees = 57.295776f;

struct SMatrix44;

struct SVector3 {
    // (x, y, z, 1) x M divided by the resulting w, except when w is 0: then the
    // undivided product is returned.
    SVector3 Transform(const SMatrix44& matrix) const;
    // In place: divided by the resulting w; when w is 0 the vector is left as it was.
    SVector3& TransformCoord(const SMatrix44& matrix);
    // In place; a zero vector stays zero.
    SVector3& Normalize();

    bool operator==(const SVector3&) const = default;

    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// Also a float colour, r g b a in x y z w, each 0.0 to 1.0.
struct SVector4 {
    // Lexicographic over x, y, z, w.
    auto operator<=>(const SVector4&) const = default;

    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;
};

// A float colour as A<<24 | R<<16 | G<<8 | B; each channel is the float times
// 255, truncated toward zero and clamped to 0..255.
uint32_t ColorToARGB(const SVector4& color);

// A pixel position from floats, each truncated toward zero (and clamped to the
// 32-bit range; NaN gives 0).
common::CPoint ToPoint(float x, float y);

struct SMatrix44 {
    float& operator()(int row, int column) { return m[4 * row + column]; }
    float operator()(int row, int column) const { return m[4 * row + column]; }

    static SMatrix44 Identity();
    // Rows 0 to 2 are the axes (fourth component 0); row 3 is (0, 0, 0, 1).
    static SMatrix44 FromAxes(const SVector3& x, const SVector3& y, const SVector3& z);
    static SMatrix44 Translation(float x, float y, float z);
    static SMatrix44 Scaling(float x, float y, float z);
    static SMatrix44 RotationX(float degrees);
    static SMatrix44 RotationY(float degrees);
    static SMatrix44 RotationZ(float degrees);
    // A x B: A is applied first.
    static SMatrix44 Multiply(const SMatrix44& a, const SMatrix44& b);

    // Each Set* replaces the whole matrix.
    void SetTranslation(float x, float y, float z);
    void SetRotationX(float cosine, float sine);
    void SetRotationY(float cosine, float sine);
    void SetRotationZ(float cosine, float sine);

    // The general inverse by cofactors. A singular matrix is not detected: its
    // result holds infinities or NaNs.
    SMatrix44 Inverse() const;
    SMatrix44 Transpose() const;
    void Copy(const SMatrix44& other) { *this = other; }

    bool operator==(const SMatrix44&) const = default;

    // Row by row: element (row i, column j) is m[4 * i + j].
    float m[16] = {};
};

// x, y, z and the real part w.
struct SQuaternion : SVector4 {
    SQuaternion() = default;
    SQuaternion(float x, float y, float z, float w) : SVector4{x, y, z, w} {}

    // The rotation of a unit quaternion.
    SMatrix44 ToMatrix() const;
    static SQuaternion FromMatrix(const SMatrix44& matrix);
    // The rotation RotationX(x) x RotationY(y) x RotationZ(z).
    static SQuaternion FromEulerDegrees(const SVector3& degrees);
    SVector3 ToEulerDegrees() const;
    // Takes the shorter way round; close quaternions (dot product 0.95 or more)
    // are interpolated linearly without normalising.
    static SQuaternion Slerp(const SQuaternion& q0, const SQuaternion& q1, float t);
};

}  // namespace math3d
