#include "parts/core/hit_test.h"

#include <gtest/gtest.h>

#include <cmath>

#include "parts/core/draw_state.h"
#include "parts/core/draw_transform.h"
#include "parts/core/projected_point.h"

namespace partsengine {
namespace {

using math3d::SMatrix44;

struct SDouble2 {
    double x, y;
};

// The projection of a part's point redone in double precision from the
// camera's definition, with the draw matrix's entries widened.
SDouble2 ReferencePoint(int32_t width, int32_t height, double x, double y, const SMatrix44& m)
{
    const double t = std::tan(30.0 * 0.5 * 0.017453292519943295);
    const double p00 = 1.0 / t, p11 = width / (height * t), p22 = 1.5, p23 = 1.0, p32 = -15.0;
    const double hw = width * 0.5, hh = height * 0.5;
    // Depth of the plane at view z 20, and the view point the inverse gives.
    const double depth = (p22 * 20 + p32) / (p23 * 20);
    const double viewZ = -p32 / (p22 - depth * p23);
    const double tx = x / hw * viewZ / p00;
    const double ty = -(y / hh) * viewZ / p11;
    const double X = tx * m(0, 0) + ty * m(1, 0) + m(3, 0);
    const double Y = tx * m(0, 1) + ty * m(1, 1) + m(3, 1);
    const double Z = tx * m(0, 2) + ty * m(1, 2) + m(3, 2);
    const double w = p23 * (Z + 20);
    return {p00 * X / w * hw, -(p11 * Y / w * hh)};
}

// Inside the convex quad, or -1 when the point is too close to an edge for
// single precision to be expected to agree.
int ReferenceHit(const SDouble2 c[4], double px, double py)
{
    const SDouble2 ring[4] = {c[0], c[1], c[3], c[2]};
    int positive = 0, negative = 0;
    for (int i = 0; i < 4; ++i) {
        const SDouble2& a = ring[i];
        const SDouble2& b = ring[(i + 1) % 4];
        const double length = std::hypot(b.x - a.x, b.y - a.y);
        const double d = ((b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x)) / length;
        if (std::fabs(d) < 0.05) {
            return -1;
        }
        (d > 0 ? positive : negative)++;
    }
    return positive == 4 || negative == 4 ? 1 : 0;
}

class HitTestTest : public ::testing::Test {
protected:
    void SetUp() override { projection_.Setup(1280, 720, 30); }

    SPartsDrawState State(float x, float y, float rx, float ry, float rz, uint8_t originMode)
    {
        SPartsDrawState state;
        state.SetProjection(projection_);
        state.originMode = originMode;
        state.transform.matrix = SDrawTransform::MakeLocalMatrix(projection_, x, y, 1.5f, 1.0f, rx, ry, rz);
        return state;
    }

    CProjection projection_;
};

TEST_F(HitTestTest, ProjectedPointIdentityAndWZero)
{
    const SVertex4 centre = ProjectPartsPoint(projection_, 0, 0, SMatrix44::Identity());
    EXPECT_NEAR(centre.x, 0, 1e-4);
    EXPECT_NEAR(centre.y, 0, 1e-4);
    EXPECT_FLOAT_EQ(centre.w, 20.0f);
    const SVertex4 p = ProjectPartsPoint(projection_, 100, -50, SMatrix44::Identity());
    EXPECT_NEAR(p.x, 100, 1e-3);
    EXPECT_NEAR(p.y, -50, 1e-3);
    EXPECT_NEAR(p.z, 0.75f, 1e-6);

    // A fourth column that gives w = 0 leaves the plane point as it was.
    SMatrix44 flat = SMatrix44::Identity();
    flat(0, 0) = 3;
    flat(3, 0) = 7;
    flat(3, 3) = 0;
    const SVertex4 kept = ProjectPartsPoint(projection_, 100, -50, flat);
    EXPECT_NEAR(kept.x, 100, 1e-3);
    EXPECT_NEAR(kept.y, -50, 1e-3);
}

TEST_F(HitTestTest, EmptyRectanglesDiagonalAndCoincidingCorners)
{
    const SPartsDrawState state = State(0, 0, 0, 0, 0, 1);
    EXPECT_FALSE(HitTestProjectedQuad(5, 5, state, 0, 10));
    EXPECT_FALSE(HitTestProjectedQuad(5, 5, state, 10, 0));
    EXPECT_FALSE(HitTestProjectedQuad(5, 5, state, -3, 10));
    EXPECT_TRUE(HitTestProjectedQuad(5, 5, state, 10, 10));

    // The diagonal both triangles share, from top-right to bottom-left.
    const SPoint2 square[4] = {{0, 0}, {10, 0}, {0, 10}, {10, 10}};
    for (int i = 0; i <= 10; ++i) {
        EXPECT_TRUE(HitTestQuadPoints(10 - i, i, square)) << i;
    }
    const SPoint2 point[4] = {{3, 3}, {3, 3}, {3, 3}, {3, 3}};
    EXPECT_FALSE(HitTestQuadPoints(3, 3, point));
    // Corners on one line (a part seen edge-on) cover nothing: no point of
    // the line, nor any other, is hit.
    const SPoint2 line[4] = {{0, 0}, {10, 0}, {20, 0}, {30, 0}};
    const SPoint2 column[4] = {{4, -50}, {4, 50}, {4, -50}, {4, 50}};
    for (const auto& [x, y] : {std::pair{5, 0}, std::pair{15, 0}, std::pair{0, 0}}) {
        EXPECT_FALSE(HitTestQuadPoints(x, y, line)) << x;
    }
    EXPECT_FALSE(HitTestQuadPoints(4, 0, column));
    const SPoint2 k1{0, 0}, k2{10, 0}, k3{20, 0};
    EXPECT_FALSE(PointInTriangle({5, 100}, k1, k2, k3));
    const SVertex4 vertices[4] = {{0, 0, 0, 1}, {10, 0, 0, 1}, {0, 10, 0, 1}, {10, 10, 0, 1}};
    EXPECT_TRUE(HitTestQuadVertices(5, 9, vertices));
    EXPECT_FALSE(HitTestQuadVertices(11, 9, vertices));
}

// Every origin mode under a quarter turn about Z and a 60 degree turn about Y
// in perspective, on a grid of points, against the double-precision camera.
// Points on the diagonal the two triangles share are compared too: (6, -8)
// lies on it in mode 1 under the quarter turn, where rounding once let it
// miss both triangles.
TEST_F(HitTestTest, OriginModesUnderRotationAgreeWithADoubleReference)
{
    struct Turn {
        float rx, ry, rz;
    };
    int compared = 0, hits = 0;
    for (const Turn turn : {Turn{0, 0, 90}, Turn{0, 60, 0}, Turn{25, 60, 90}}) {
        for (uint8_t mode = 1; mode <= 9; ++mode) {
            const SPartsDrawState state = State(30, -20, turn.rx, turn.ry, turn.rz, mode);
            const int32_t w = 40, h = 30;
            const int32_t ox = OriginOffsetX(mode, w), oy = OriginOffsetY(mode, h);
            SDouble2 ref[4];
            for (int i = 0; i < 4; ++i) {
                ref[i] =
                    ReferencePoint(1280, 720, ox + (i & 1) * w, oy + (i >> 1) * h, state.transform.matrix);
            }
            for (int32_t y = -80; y <= 60; y += 3) {
                for (int32_t x = -60; x <= 120; x += 3) {
                    const int expected = ReferenceHit(ref, x, y);
                    if (expected < 0) {
                        continue;
                    }
                    ++compared;
                    hits += expected;
                    EXPECT_EQ(HitTestProjectedQuad(x, y, state, w, h), expected == 1)
                        << "mode " << int(mode) << " at " << x << "," << y << " turn " << turn.rx << ","
                        << turn.ry << "," << turn.rz;
                }
            }
        }
    }
    EXPECT_GT(hits, 500);
    EXPECT_GT(compared, hits * 3);
}

}  // namespace
}  // namespace partsengine
