/*
 * Checks vectors, matrices and quaternions against hand-computed values and against each other.
 * The conventions fixed here are row vectors multiplied from the left, angles in degrees and
 * translation in row 3. Exact comparison is used where the arithmetic has no rounding to forgive,
 * and the ExpectNear overloads elsewhere. Quaternion results are often checked through their
 * matrices, so a fault in the matrix code can show up in the quaternion tests too.
 */
#include "base/math3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using math3d::SMatrix44;
using math3d::SQuaternion;
using math3d::SVector3;
using math3d::SVector4;

// An absolute tolerance per component, suited to the small values used here; larger numbers need
// their own, as the Euler test passes.
constexpr float kTolerance = 1e-4f;

void ExpectNear(const SVector3& actual, const SVector3& expected, float tolerance = kTolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

void ExpectNear(const SQuaternion& actual, const SQuaternion& expected, float tolerance = kTolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
    EXPECT_NEAR(actual.w, expected.w, tolerance);
}

void ExpectNear(const SMatrix44& actual, const SMatrix44& expected, float tolerance = kTolerance)
{
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(actual.m[i], expected.m[i], tolerance) << "element " << i;
    }
}

// The four values must not all be zero, since the length is used as a divisor.
SQuaternion Normalized(float x, float y, float z, float w)
{
    const float length = std::sqrt(x * x + y * y + z * z + w * w);
    return {x / length, y / length, z / length, w / length};
}

// Rotations, scaling, translation and a perspective column, so that every
// cofactor of the inverse matters.
SMatrix44 GeneralMatrix()
{
    SMatrix44 m = SMatrix44::Multiply(SMatrix44::RotationX(30.0f), SMatrix44::RotationY(-50.0f));
    m = SMatrix44::Multiply(m, SMatrix44::Scaling(2.0f, 0.5f, 3.0f));
    m = SMatrix44::Multiply(m, SMatrix44::Translation(4.0f, -2.0f, 7.0f));
    // Non-zero elements in column 3 make w' depend on x and z, which rotations, scaling and
    // translation never do.
    m(0, 3) = 0.25f;
    m(2, 3) = -0.5f;
    return m;
}

TEST(VectorTest, TransformDividesByWExceptWhenWIsZero)
{
    struct SCase {
        float w;
        SVector3 transformed;
        SVector3 transformedCoord;
    };
    // Row 3 translates by (10, 20, 30) and supplies w' directly.
    const SCase cases[] = {
        {1.0f, {11.0f, 22.0f, 33.0f}, {11.0f, 22.0f, 33.0f}},
        {2.0f, {5.5f, 11.0f, 16.5f}, {5.5f, 11.0f, 16.5f}},
        {0.0f, {11.0f, 22.0f, 33.0f}, {1.0f, 2.0f, 3.0f}},
    };
    for (const SCase& c : cases) {
        SMatrix44 m = SMatrix44::Translation(10.0f, 20.0f, 30.0f);
        // The rest of column 3 is zero, so w' equals this element. For w' = 2, x becomes (1 + 10)
        // / 2 = 5.5. At w' = 0, Transform returns the undivided sum 11, while TransformCoord
        // leaves the vector as it was.
        m(3, 3) = c.w;
        const SVector3 v{1.0f, 2.0f, 3.0f};
        EXPECT_EQ(v.Transform(m), c.transformed) << "w' = " << c.w;
        // TransformCoord overwrites its vector as well as returning the result, so it needs a copy
        // that is not const.
        SVector3 inPlace = v;
        EXPECT_EQ(inPlace.TransformCoord(m), c.transformedCoord) << "w' = " << c.w;
        EXPECT_EQ(inPlace, c.transformedCoord);
    }
}

TEST(VectorTest, NormalizeKeepsTheZeroVector)
{
    SVector3 zero;
    EXPECT_EQ(zero.Normalize(), SVector3{});
    SVector3 v{3.0f, 0.0f, -4.0f};
    ExpectNear(v.Normalize(), {0.6f, 0.0f, -0.8f});
}

TEST(VectorTest, Vector4OrderIsLexicographic)
{
    EXPECT_TRUE((SVector4{1, 9, 9, 9} < SVector4{2, 0, 0, 0}));
    EXPECT_TRUE((SVector4{1, 2, 3, 4} < SVector4{1, 2, 3, 4.5f}));
    EXPECT_TRUE((SVector4{1, 2, 4, 0} > SVector4{1, 2, 3, 9}));
    EXPECT_FALSE((SVector4{1, 2, 3, 4} < SVector4{1, 2, 3, 4}));
}

TEST(ConversionTest, ColorToARGBTruncatesThenClamps)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct SCase {
        SVector4 color;
        uint32_t argb;
    };
    // Channels are scaled by 255 and cut, not rounded: 0.5 gives 127.5 and so 0x7F, 0.1 gives 25.5
    // and so 0x19. Alpha 2.0 gives 510 and is clamped to 0xFF. NaN becomes 0.
    const SCase cases[] = {
        {{1.0f, 0.5f, 0.0f, 2.0f}, 0xFFFF7F00u},
        {{-0.5f, 0.999f, 0.1f, 1.0f}, 0xFF00FE19u},
        {{nan, 1e30f, -1e30f, 0.0f}, 0x0000FF00u},
    };
    for (const SCase& c : cases) {
        EXPECT_EQ(math3d::ColorToARGB(c.color), c.argb);
    }
}

TEST(ConversionTest, ToPointTruncatesTowardZeroAndStaysInRange)
{
    EXPECT_EQ(math3d::ToPoint(1.9f, -1.9f), common::CPoint(1, -1));
    // 3e9 lies beyond the int32_t limit of 2147483647, so each coordinate stops at the nearer end
    // of the range.
    EXPECT_EQ(math3d::ToPoint(3e9f, -3e9f),
              common::CPoint(std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min()));
    EXPECT_EQ(math3d::ToPoint(std::numeric_limits<float>::quiet_NaN(), 0.0f), common::CPoint(0, 0));
}

TEST(MatrixTest, RotationsFollowTheRowVectorLeftHandedConvention)
{
    // A positive quarter turn takes y to z about X, z to x about Y, and x to y about Z. Swapping
    // the sign of the sines would break all three.
    ExpectNear(SVector3{0, 1, 0}.Transform(SMatrix44::RotationX(90.0f)), {0, 0, 1});
    ExpectNear(SVector3{0, 0, 1}.Transform(SMatrix44::RotationY(90.0f)), {1, 0, 0});
    ExpectNear(SVector3{1, 0, 0}.Transform(SMatrix44::RotationZ(90.0f)), {0, 1, 0});
    ExpectNear(SVector3{1, 2, 0}.Transform(SMatrix44::RotationZ(180.0f)), {-1, -2, 0});

    SMatrix44 fromCosSin;
    // Takes the cosine first and then the sine, of an angle in radians, whereas RotationY wants
    // degrees.
    fromCosSin.SetRotationY(std::cos(0.3f), std::sin(0.3f));
    ExpectNear(fromCosSin, SMatrix44::RotationY(0.3f * math3d::kRadiansToDegrees));
}

TEST(MatrixTest, ProductAppliesTheLeftMatrixFirst)
{
    const SMatrix44 translate = SMatrix44::Translation(1.0f, 0.0f, 0.0f);
    const SMatrix44 scale = SMatrix44::Scaling(2.0f, 2.0f, 2.0f);
    const SVector3 p{1.0f, 0.0f, 0.0f};
    // Moving first gives (1 + 1) * 2 = 4; scaling first gives 1 * 2 + 1 = 3.
    EXPECT_EQ(p.Transform(SMatrix44::Multiply(translate, scale)), (SVector3{4.0f, 0.0f, 0.0f}));
    EXPECT_EQ(p.Transform(SMatrix44::Multiply(scale, translate)), (SVector3{3.0f, 0.0f, 0.0f}));
}

TEST(MatrixTest, FromAxesTransposeAndSetTranslation)
{
    const SMatrix44 axes = SMatrix44::FromAxes({1, 2, 3}, {4, 5, 6}, {7, 8, 9});
    // The axes fill the rows, and m runs row by row, so element (row, column) sits at m[row * 4 +
    // column].
    const float expected[16] = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 0, 0, 0, 1};
    const float transposed[16] = {1, 4, 7, 0, 2, 5, 8, 0, 3, 6, 9, 0, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(axes.m[i], expected[i]) << i;
        EXPECT_EQ(axes.Transpose().m[i], transposed[i]) << i;
    }

    SMatrix44 m = axes;
    m.SetTranslation(5.0f, 6.0f, 7.0f);
    EXPECT_EQ(m, SMatrix44::Translation(5.0f, 6.0f, 7.0f)) << "SetTranslation replaces the whole matrix";
}

TEST(MatrixTest, InverseUndoesTheMatrixAndReversesProducts)
{
    const SMatrix44 a = GeneralMatrix();
    const SMatrix44 b =
        SMatrix44::Multiply(SMatrix44::RotationZ(70.0f), SMatrix44::Translation(-3.0f, 1.0f, 2.0f));

    ExpectNear(SMatrix44::Multiply(a, a.Inverse()), SMatrix44::Identity());
    ExpectNear(SMatrix44::Multiply(a.Inverse(), a), SMatrix44::Identity());
    // The inverse of a product has its factors in reverse order: the step applied last is undone
    // first.
    ExpectNear(SMatrix44::Multiply(a, b).Inverse(), SMatrix44::Multiply(b.Inverse(), a.Inverse()));
    ExpectNear(SMatrix44::Translation(1.0f, 2.0f, 3.0f).Inverse(),
               SMatrix44::Translation(-1.0f, -2.0f, -3.0f));
}

TEST(MatrixTest, InverseOfASingularMatrixIsNotFinite)
{
    // Flattening y makes the determinant 0. Inverse has no other signal for that than infinities
    // or NaN among its elements, so a caller who may pass such a matrix has to test the result.
    const SMatrix44 singular = SMatrix44::Scaling(1.0f, 0.0f, 1.0f);
    bool allFinite = true;
    for (float element : singular.Inverse().m) {
        allFinite = allFinite && std::isfinite(element);
    }
    EXPECT_FALSE(allFinite);
}

TEST(QuaternionTest, MatrixRoundTripGivesTheSameRotation)
{
    // Each branch of FromMatrix: positive trace, then the largest diagonal
    // element on x, y and z.
    const SQuaternion cases[] = {
        {0.0f, 0.0f, 0.0f, 1.0f},
        Normalized(0.5f, 0.5f, 0.5f, 0.5f),
        Normalized(0.2f, -0.4f, 0.1f, 0.9f),
        {1.0f, 0.0f, 0.0f, 0.0f},
        {0.0f, 1.0f, 0.0f, 0.0f},
        {0.0f, 0.0f, 1.0f, 0.0f},
        Normalized(0.9f, 0.3f, -0.2f, 0.1f),
        Normalized(-0.1f, 0.8f, 0.5f, 0.05f),
        Normalized(0.3f, 0.2f, -0.9f, -0.1f),
    };
    // For a unit quaternion the trace of the rotation part is 4w^2 - 1, so the three half turns
    // with w = 0 have trace -1 and are told apart by their largest diagonal element.
    for (const SQuaternion& q : cases) {
        const SQuaternion back = SQuaternion::FromMatrix(q.ToMatrix());
        // q and -q describe the same rotation, and FromMatrix may return either. A negative dot
        // product means the opposite one came back, so its sign is turned before comparing.
        const float sign = (back.x * q.x + back.y * q.y + back.z * q.z + back.w * q.w) < 0.0f ? -1.0f : 1.0f;
        ExpectNear({back.x * sign, back.y * sign, back.z * sign, back.w * sign}, q);
    }
}

TEST(QuaternionTest, EulerAnglesRoundTrip)
{
    ExpectNear(SQuaternion(0, 0, 0, 1).ToEulerDegrees(), {0, 0, 0});

    const SVector3 angles{30.0f, 45.0f, -60.0f};
    const SQuaternion q = SQuaternion::FromEulerDegrees(angles);
    // Fixes the order of the angles: X first, then Y, then Z, as the left matrix applies first.
    const SMatrix44 expected = SMatrix44::Multiply(
        SMatrix44::Multiply(SMatrix44::RotationX(angles.x), SMatrix44::RotationY(angles.y)),
        SMatrix44::RotationZ(angles.z));
    ExpectNear(q.ToMatrix(), expected);
    ExpectNear(q.ToEulerDegrees(), angles, 1e-2f);
}

TEST(QuaternionTest, EulerAnglesAtAQuarterTurnPitchStayFinite)
{
    // (a, b, a, -b) with a^2 + b^2 = 1/2 pitches by -90 degrees; for this a the
    // rotation matrix element m02 rounds to just above 1.
    const float a = 0.04f;
    const float b = std::sqrt(0.5f - a * a);
    const SQuaternion rounded{a, b, a, -b};
    // Makes sure the rounding really happens. The arcsine of a value above 1 is NaN, and without
    // such a value the case would prove nothing.
    ASSERT_GT(rounded.ToMatrix()(0, 2), 1.0f);

    for (const SQuaternion& q : {rounded, SQuaternion::FromEulerDegrees({0.0f, 90.0f, 0.0f})}) {
        const SVector3 back = q.ToEulerDegrees();
        ASSERT_TRUE(std::isfinite(back.x) && std::isfinite(back.y) && std::isfinite(back.z));
        // The two inputs pitch in opposite directions, hence the absolute value. The wide
        // tolerance is needed because the arcsine is steep near 1: an error of 6e-8 there already
        // moves the angle by about 0.02 degrees.
        EXPECT_NEAR(std::fabs(back.y), 90.0f, 0.5f);
    }
}

TEST(QuaternionTest, SlerpEndsAndShortestPath)
{
    const SQuaternion q0{0.0f, 0.0f, 0.0f, 1.0f};
    const float half = std::sqrt(0.5f);
    // A quaternion stores the sine and cosine of half the angle, so 90 degrees about Z gives sin
    // 45 = cos 45 = half. The eighth turn below uses 22.5 degrees, 0.3926991 in radians.
    const SQuaternion quarterZ{0.0f, 0.0f, half, half};

    ExpectNear(SQuaternion::Slerp(q0, quarterZ, 0.0f), q0);
    ExpectNear(SQuaternion::Slerp(q0, quarterZ, 1.0f), quarterZ);
    const SQuaternion eighthZ{0.0f, 0.0f, std::sin(0.3926991f), std::cos(0.3926991f)};
    ExpectNear(SQuaternion::Slerp(q0, quarterZ, 0.5f), eighthZ);

    const SQuaternion negated{-quarterZ.x, -quarterZ.y, -quarterZ.z, -quarterZ.w};
    // The dot product with q0 is negative here. Unless Slerp turns one end round, the path goes
    // the long way and its middle is not the eighth turn.
    ExpectNear(SQuaternion::Slerp(q0, negated, 0.5f), eighthZ);

    const SQuaternion q = Normalized(0.2f, -0.4f, 0.1f, 0.9f);
    const SQuaternion minusQ{-q.x, -q.y, -q.z, -q.w};
    for (float t : {0.0f, 0.3f, 1.0f}) {
        // The dot product is -1, and 1 once the sign is turned. The angle between the ends is then
        // 0, where dividing by its sine would give NaN.
        ExpectNear(SQuaternion::Slerp(q, minusQ, t), q);
    }
}

TEST(QuaternionTest, SlerpOfCloseQuaternionsIsLinearWithoutNormalising)
{
    // The dot product is exactly 0.95: the linear branch.
    const SQuaternion q0{0.0f, 0.0f, 0.0f, 1.0f};
    // Not a unit quaternion: its squared length is 1.0625. Just w meets a non-zero part of q0, so
    // the dot product is 0.95.
    const SQuaternion q1{0.4f, 0.0f, 0.0f, 0.95f};
    const SQuaternion mid = SQuaternion::Slerp(q0, q1, 0.5f);
    EXPECT_EQ(mid.x, 0.2f);
    // (1 + 0.95) / 2 = 0.975. The result has a length of about 0.995, and normalising it would
    // raise w to about 0.98, so callers that need unit length must do that themselves.
    EXPECT_EQ(mid.w, 0.975f);
}

}  // namespace
