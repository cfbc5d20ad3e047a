/*
 * Implements vector, matrix and quaternion arithmetic for row vectors: a point is multiplied from
 * the left, translation sits in row 3, and in a product the left matrix acts first. Euler angles
 * become a quaternion by way of three rotation matrices and FromMatrix, and come back through
 * ToMatrix, so the signs in the SetRotation methods, ToMatrix, FromMatrix and ToEulerDegrees must
 * agree. The matrix builders write only some of the cells and need a new matrix to start as all
 * zero. Angles are in degrees at the public functions, while the trigonometric calls work in
 * radians.
 */
#include "base/math3d.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace math3d {

namespace {

// (x, y, z, 1) x M as x', y', z', w'.
SVector4 TransformPoint(const SVector3& v, const SMatrix44& m)
{
    return {v.x * m(0, 0) + v.y * m(1, 0) + v.z * m(2, 0) + m(3, 0),
            v.x * m(0, 1) + v.y * m(1, 1) + v.z * m(2, 1) + m(3, 1),
            v.x * m(0, 2) + v.y * m(1, 2) + v.z * m(2, 2) + m(3, 2),
            v.x * m(0, 3) + v.y * m(1, 3) + v.z * m(2, 3) + m(3, 3)};
}

// Converting a float outside the integer range is undefined, so the range
// (and NaN) is settled while still in floats.
int32_t TruncateToInt(float value, int32_t low, int32_t high)
{
    if (std::isnan(value)) {
        return 0;
    }
    if (value <= static_cast<float>(low)) {
        return low;
    }
    // The largest int32_t becomes 2147483648 as a float, one past the range, so the test must
    // include equality. The next float below it is 2147483520, which converts without trouble.
    if (value >= static_cast<float>(high)) {
        return high;
    }
    return static_cast<int32_t>(value);
}

uint32_t ColorChannel(float value)
{
    // Truncates rather than rounds: 0.5 gives 127.5 and so 127. Values below 0 or above 1 end at 0
    // or 255, so a channel cannot spill into its neighbour when the colour is packed.
    return static_cast<uint32_t>(TruncateToInt(value * 255.0f, 0, 255));
}

// The determinant of m without the given row and column.
float Minor(const SMatrix44& m, int row, int column)
{
    int rows[3];
    int columns[3];
    // Collects the three indices that stay, in ascending order: leaving out row 1 gives rows 0, 2
    // and 3. Both lists need their own write position because row and column may differ.
    for (int i = 0, r = 0, c = 0; i < 4; ++i) {
        if (i != row) {
            rows[r++] = i;
        }
        if (i != column) {
            columns[c++] = i;
        }
    }
    const auto at = [&](int i, int j) { return m(rows[i], columns[j]); };
    return at(0, 0) * (at(1, 1) * at(2, 2) - at(1, 2) * at(2, 1)) -
           at(0, 1) * (at(1, 0) * at(2, 2) - at(1, 2) * at(2, 0)) +
           at(0, 2) * (at(1, 0) * at(2, 1) - at(1, 1) * at(2, 0));
}

float Cofactor(const SMatrix44& m, int row, int column)
{
    const float minor = Minor(m, row, column);
    return (row + column) % 2 == 0 ? minor : -minor;
}

float Dot(const SVector4& a, const SVector4& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}

float& Component(SQuaternion& q, int axis)
{
    return axis == 0 ? q.x : axis == 1 ? q.y : q.z;
}

}  // namespace

// A w of 0 has no quotient, so the undivided coordinates are returned; a w of 1 needs no division.
SVector3 SVector3::Transform(const SMatrix44& matrix) const
{
    const SVector4 p = TransformPoint(*this, matrix);
    if (p.w == 0.0f || p.w == 1.0f) {
        return {p.x, p.y, p.z};
    }
    const float inverse = 1.0f / p.w;
    return {p.x * inverse, p.y * inverse, p.z * inverse};
}

// Differs from Transform when w is 0: the vector then keeps its old value instead of taking the
// undivided coordinates.
SVector3& SVector3::TransformCoord(const SMatrix44& matrix)
{
    const SVector4 p = TransformPoint(*this, matrix);
    if (p.w == 1.0f) {
        *this = {p.x, p.y, p.z};
    } else if (p.w != 0.0f) {
        const float inverse = 1.0f / p.w;
        *this = {p.x * inverse, p.y * inverse, p.z * inverse};
    }
    return *this;
}

SVector3& SVector3::Normalize()
{
    const float length = std::sqrt(x * x + y * y + z * z);
    // A zero vector has no direction and stays zero; dividing would fill it with NaN.
    if (length != 0.0f) {
        const float inverse = 1.0f / length;
        x *= inverse;
        y *= inverse;
        z *= inverse;
    }
    return *this;
}

// Expects red, green, blue and alpha in x, y, z and w. For example, (1, 0.5, 0, 1) packs to
// 0xFFFF7F00.
uint32_t ColorToARGB(const SVector4& color)
{
    return ColorChannel(color.w) << 24 | ColorChannel(color.x) << 16 | ColorChannel(color.y) << 8 |
           ColorChannel(color.z);
}

common::CPoint ToPoint(float x, float y)
{
    // The full integer range makes huge coordinates stop at its ends, while NaN becomes 0 and -2.7
    // becomes -2.
    constexpr int32_t low = std::numeric_limits<int32_t>::min();
    constexpr int32_t high = std::numeric_limits<int32_t>::max();
    return {TruncateToInt(x, low, high), TruncateToInt(y, low, high)};
}

SMatrix44 SMatrix44::Identity()
{
    SMatrix44 result;
    result(0, 0) = result(1, 1) = result(2, 2) = result(3, 3) = 1.0f;
    return result;
}

SMatrix44 SMatrix44::FromAxes(const SVector3& x, const SVector3& y, const SVector3& z)
{
    SMatrix44 result;
    // The axes become rows, so multiplying (1, 0, 0) by the result gives back the x axis.
    const SVector3* axes[3] = {&x, &y, &z};
    for (int row = 0; row < 3; ++row) {
        result(row, 0) = axes[row]->x;
        result(row, 1) = axes[row]->y;
        result(row, 2) = axes[row]->z;
    }
    result(3, 3) = 1.0f;
    return result;
}

SMatrix44 SMatrix44::Translation(float x, float y, float z)
{
    SMatrix44 result;
    result.SetTranslation(x, y, z);
    return result;
}

SMatrix44 SMatrix44::Scaling(float x, float y, float z)
{
    SMatrix44 result;
    result(0, 0) = x;
    result(1, 1) = y;
    result(2, 2) = z;
    result(3, 3) = 1.0f;
    return result;
}

SMatrix44 SMatrix44::RotationX(float degrees)
{
    const float radians = degrees * kDegreesToRadians;
    SMatrix44 result;
    result.SetRotationX(std::cos(radians), std::sin(radians));
    return result;
}

SMatrix44 SMatrix44::RotationY(float degrees)
{
    const float radians = degrees * kDegreesToRadians;
    SMatrix44 result;
    result.SetRotationY(std::cos(radians), std::sin(radians));
    return result;
}

SMatrix44 SMatrix44::RotationZ(float degrees)
{
    const float radians = degrees * kDegreesToRadians;
    SMatrix44 result;
    result.SetRotationZ(std::cos(radians), std::sin(radians));
    return result;
}

// A row vector times the result goes through a first and then b, so swapping the arguments changes
// the transform. The product is built in a local, so a caller may assign it over either argument.
SMatrix44 SMatrix44::Multiply(const SMatrix44& a, const SMatrix44& b)
{
    SMatrix44 result;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            result(i, j) = a(i, 0) * b(0, j) + a(i, 1) * b(1, j) + a(i, 2) * b(2, j) + a(i, 3) * b(3, j);
        }
    }
    return result;
}

// Replaces the whole matrix: a rotation or scale held before is lost, and combining them takes
// Multiply.
void SMatrix44::SetTranslation(float x, float y, float z)
{
    *this = Identity();
    (*this)(3, 0) = x;
    (*this)(3, 1) = y;
    (*this)(3, 2) = z;
}

void SMatrix44::SetRotationX(float cosine, float sine)
{
    *this = {};
    (*this)(0, 0) = 1.0f;
    (*this)(1, 1) = cosine;
    (*this)(1, 2) = sine;
    (*this)(2, 1) = -sine;
    (*this)(2, 2) = cosine;
    (*this)(3, 3) = 1.0f;
}

void SMatrix44::SetRotationY(float cosine, float sine)
{
    *this = {};
    (*this)(0, 0) = cosine;
    (*this)(0, 2) = -sine;
    (*this)(1, 1) = 1.0f;
    (*this)(2, 0) = sine;
    (*this)(2, 2) = cosine;
    (*this)(3, 3) = 1.0f;
}

// Cosine and sine must belong to one angle. At 90 degrees row 0 becomes (0, 1, 0, 0), so the x
// axis turns onto the y axis; SetRotationX likewise turns y onto z, and SetRotationY turns z onto
// x.
void SMatrix44::SetRotationZ(float cosine, float sine)
{
    *this = {};
    (*this)(0, 0) = cosine;
    (*this)(0, 1) = sine;
    (*this)(1, 0) = -sine;
    (*this)(1, 1) = cosine;
    (*this)(2, 2) = 1.0f;
    (*this)(3, 3) = 1.0f;
}

// Divides the transposed cofactors by the determinant, which must not be 0. Scaling by 2, 4 and 5
// has determinant 40 and first cofactor 20, so the first element becomes 0.5.
SMatrix44 SMatrix44::Inverse() const
{
    float determinant = 0.0f;
    for (int column = 0; column < 4; ++column) {
        determinant += (*this)(0, column) * Cofactor(*this, 0, column);
    }
    const float inverseDeterminant = 1.0f / determinant;
    SMatrix44 result;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            // Row and column are swapped on purpose, which does the transposing.
            result(i, j) = Cofactor(*this, j, i) * inverseDeterminant;
        }
    }
    return result;
}

SMatrix44 SMatrix44::Transpose() const
{
    SMatrix44 result;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            result(i, j) = (*this)(j, i);
        }
    }
    return result;
}

// Needs a unit quaternion, or the result also scales and skews. With z and w both about 0.7071,
// m(0, 0) is 0 and m(0, 1) is 1, the same as RotationZ(90).
SMatrix44 SQuaternion::ToMatrix() const
{
    SMatrix44 m;
    m(0, 0) = 1.0f - 2.0f * (y * y + z * z);
    m(0, 1) = 2.0f * (x * y + w * z);
    m(0, 2) = 2.0f * (x * z - w * y);
    m(1, 0) = 2.0f * (x * y - w * z);
    m(1, 1) = 1.0f - 2.0f * (x * x + z * z);
    m(1, 2) = 2.0f * (y * z + w * x);
    m(2, 0) = 2.0f * (x * z + w * y);
    m(2, 1) = 2.0f * (y * z - w * x);
    m(2, 2) = 1.0f - 2.0f * (x * x + y * y);
    m(3, 3) = 1.0f;
    return m;
}

SQuaternion SQuaternion::FromMatrix(const SMatrix44& m)
{
    SQuaternion q;
    // For a pure rotation with m(3, 3) of 1 this sum is 4w², so r below equals 4w and the
    // differences divided by it give x, y and z.
    const float s = m(0, 0) + m(1, 1) + m(2, 2) + m(3, 3);
    if (s >= 1.0f) {
        const float r = 2.0f * std::sqrt(s);
        q.w = r / 4.0f;
        q.x = (m(1, 2) - m(2, 1)) / r;
        q.y = (m(2, 0) - m(0, 2)) / r;
        q.z = (m(0, 1) - m(1, 0)) / r;
        return q;
    }
    // Here w is under one half, too small to divide by accurately, so the largest diagonal element
    // picks the component to solve first. A half turn about z has the diagonal -1, -1, 1: i is 2,
    // r is 4, z is 1 and w is 0.
    int i = 0;
    if (m(2, 2) > std::max(m(0, 0), m(1, 1))) {
        i = 2;
    } else if (m(0, 0) <= m(1, 1)) {
        i = 1;
    }
    // j and k follow i in cyclic order, which keeps the sign of w right for each choice of i.
    const int j = (i + 1) % 3;
    const int k = (j + 1) % 3;
    const float r = 2.0f * std::sqrt(m(i, i) - m(j, j) - m(k, k) + 1.0f);
    Component(q, i) = r / 4.0f;
    Component(q, j) = (m(i, j) + m(j, i)) / r;
    Component(q, k) = (m(i, k) + m(k, i)) / r;
    q.w = (m(j, k) - m(k, j)) / r;
    return q;
}

SQuaternion SQuaternion::FromEulerDegrees(const SVector3& degrees)
{
    // Turns about x first, then y, then z; ToEulerDegrees takes apart exactly this order.
    const SMatrix44 xy =
        SMatrix44::Multiply(SMatrix44::RotationX(degrees.x), SMatrix44::RotationY(degrees.y));
    return FromMatrix(SMatrix44::Multiply(xy, SMatrix44::RotationZ(degrees.z)));
}

// The y angle comes from asin and stays within a quarter turn, so angles may return in another
// form: a y of 120 degrees comes back as 60, with x and z each a half turn.
SVector3 SQuaternion::ToEulerDegrees() const
{
    const SMatrix44 m = ToMatrix();
    // Rounding can push a unit quaternion's element a little past 1 at a
    // quarter turn, where asin would give NaN.
    const float y = std::asin(std::clamp(-m(0, 2), -1.0f, 1.0f));
    float k = std::cos(y);
    // Keeps the division below from dividing by zero.
    if (k == 0.0f) {
        k = 0.0001f;
    }
    const float inverse = 1.0f / k;
    const float x = std::atan2(m(1, 2) * inverse, m(2, 2) * inverse);
    const float z = std::atan2(m(0, 1) * inverse, m(0, 0) * inverse);
    return {x * kRadiansToDegrees, y * kRadiansToDegrees, z * kRadiansToDegrees};
}

SQuaternion SQuaternion::Slerp(const SQuaternion& q0, const SQuaternion& q1, float t)
{
    SQuaternion target = q1;
    float d = Dot(q0, q1);
    // A quaternion and its negative are the same rotation; flipping the target takes the shorter
    // way round.
    if (d < 0.0f) {
        target = {-q1.x, -q1.y, -q1.z, -q1.w};
        d = -d;
    }
    // Near-equal rotations are blended linearly, since sin(theta) would approach 0 as a divisor.
    // The result is not normalised: halfway at d = 0.95 its length is about 0.987.
    if (d >= 0.95f) {
        return {q0.x + t * (target.x - q0.x), q0.y + t * (target.y - q0.y), q0.z + t * (target.z - q0.z),
                q0.w + t * (target.w - q0.w)};
    }
    // Assumes unit inputs, so d is the cosine of the angle between them. At 60 degrees and t = 0.5
    // both weights are 0.5 / 0.866, about 0.577.
    const float theta = std::acos(d);
    const float a = std::sin((1.0f - t) * theta);
    const float b = std::sin(t * theta);
    const float inverse = 1.0f / std::sin(theta);
    return {(q0.x * a + target.x * b) * inverse, (q0.y * a + target.y * b) * inverse,
            (q0.z * a + target.z * b) * inverse, (q0.w * a + target.w * b) * inverse};
}

}  // namespace math3d
