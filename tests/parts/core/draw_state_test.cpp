/*
 * Checks how draw settings are folded down a chain of parts and how a projection turns the result
 * into screen pixels. A SPartsDrawState holds what the parents have built up; Combine folds one
 * part's SPartsDrawParameters into it in place and returns it, so levels chain from parent to
 * child in that order. Colours, switches, clip, projection and transform each follow a rule of
 * their own. The ProjectionTest cases work without the fixture, on the camera and on the free
 * helpers for points, quads, number conversion and origin offsets.
 */
#include "parts/core/draw_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "parts/core/projection.h"

namespace partsengine {
namespace {

class DrawStateTest : public ::testing::Test {
protected:
    // The screen size and the default projection are shared, not held by a state, and a state
    // without a projection of its own falls back on that default, so both are set before each
    // test.
    void SetUp() override
    {
        SetPartsScreenSize(1280, 720);
        CreateDefaultProjection(1280, 720);
    }
    // Puts the shared screen size back so that it does not carry over into later tests.
    void TearDown() override { SetPartsScreenSize(0, 0); }
};

TEST_F(DrawStateTest, CombineFoldsColoursAlphaAndSwitchesIntoTheParents)
{
    struct Case {
        const char* name;
        int32_t parent;
        int32_t own;
        int32_t expected;
    };
    // The result is parent * own / 255 with the fraction dropped: 128 and 128 give 16384 / 255 =
    // 64, while 1 and 254 give 254 / 255 = 0. Nothing clamps at 255, so 300 under 255 stays 300.
    for (const Case& c :
         {Case{"defaults", 255, 255, 255}, Case{"halves", 128, 128, 64}, Case{"one", 255, 1, 1},
          Case{"below one", 1, 254, 0}, Case{"zero", 0, 255, 0}, Case{"unclamped", 300, 255, 300}}) {
        SCOPED_TRACE(c.name);
        SPartsDrawState state;
        state.alpha = c.parent;
        state.multiply[1] = c.parent;
        SPartsDrawParameters own;
        own.alpha = c.own;
        own.multiply[1] = c.own;
        state.Combine(own);
        EXPECT_EQ(state.alpha, c.expected);
        EXPECT_EQ(state.multiply[1], c.expected);
        // Channels are folded separately, so channel 0 keeps its default.
        EXPECT_EQ(state.multiply[0], 255);
    }

    SPartsDrawState state;
    state.add[0] = 200;
    state.drawFilter = 3;
    SPartsDrawParameters own;
    own.add[0] = 100;
    own.add[2] = -40;
    state.Combine(own);
    // Added colours are plain sums, free to pass 255 or fall below zero: 200 + 100 = 300 and 0 -
    // 40 = -40.
    EXPECT_EQ(state.add[0], 300);
    EXPECT_EQ(state.add[2], -40);
    // A part that leaves its filter at the default keeps the parent's 3; a filter of its own, as
    // below, replaces it.
    EXPECT_EQ(state.drawFilter, 3);
    own.drawFilter = 2;
    EXPECT_EQ(SPartsDrawState(state).Combine(own).drawFilter, 2);

    // Filtering off and addressing 1 hold for the whole subtree.
    SPartsDrawParameters off;
    off.textureFiltering = 0;
    off.textureAddressing = 1;
    SPartsDrawParameters plain;
    SPartsDrawState below = state;
    // The two plain levels show that a descendant's default settings do not undo the switches.
    below.Combine(off).Combine(plain).Combine(plain);
    EXPECT_EQ(below.textureFiltering, 0);
    EXPECT_EQ(below.textureAddressing, 1);
    EXPECT_EQ(SPartsDrawState().Combine(plain).textureFiltering, 1);
}

TEST_F(DrawStateTest, ExtremeColoursSaturateInsteadOfOverflowing)
{
    SPartsDrawState state;
    state.add[0] = std::numeric_limits<int32_t>::max();
    state.alpha = std::numeric_limits<int32_t>::max();
    SPartsDrawParameters own;
    own.add[0] = 5;
    own.alpha = std::numeric_limits<int32_t>::max();
    state.Combine(own);
    // The sum INT32_MAX + 5 would overflow a signed int, and the alpha product divided by 255 is
    // about 1.8e16, so both are held at the largest value.
    EXPECT_EQ(state.add[0], std::numeric_limits<int32_t>::max());
    EXPECT_EQ(state.alpha, std::numeric_limits<int32_t>::max());
}

TEST_F(DrawStateTest, ClipsIntersectAndDisjointOnesShowNothing)
{
    SPartsDrawState state;
    state.IntersectClip(common::CRect(10, 10, 100, 100));
    EXPECT_TRUE(state.clipOn);
    EXPECT_EQ(state.clip, (SIntRect{10, 10, 100, 100}));
    state.IntersectClip(common::CRect(50, 0, 100, 40));
    // Across, 10..110 meets 50..150 in 50..110, a width of 60; down, 10..110 meets 0..40 in
    // 10..40, a height of 30.
    EXPECT_EQ(state.clip, (SIntRect{50, 10, 60, 30}));
    state.IntersectClip(common::CRect(500, 500, 10, 10));
    // An empty overlap has a width and height of zero or less with the clip still on, which
    // differs from having no clip.
    EXPECT_LE(state.clip.width, 0);
    EXPECT_LE(state.clip.height, 0);
    // The right and bottom edges of this rectangle do not fit in an int; an empty clip must stay
    // empty all the same.
    state.IntersectClip(common::CRect(INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX));
    EXPECT_LE(state.clip.width, 0);
    state.ClearClip();
    EXPECT_FALSE(state.clipOn);
    EXPECT_EQ(state.clip, SIntRect{});
}

TEST_F(DrawStateTest, AProjectionIsCopiedOnlyWhenItsParametersChange)
{
    CProjection a;
    a.Setup(1280, 720, 30);
    CProjection same;
    same.Setup(1280, 720, 30);
    CProjection wider;
    wider.Setup(1280, 720, 45);
    SPartsDrawState state;
    EXPECT_EQ(&state.GetProjection(), &GetDefaultProjection());
    state.SetProjection(a);
    const CProjection* first = state.projection.get();
    state.SetProjection(same);
    // The parameters decide, not the object: an equal projection leaves the held copy in place.
    EXPECT_EQ(state.projection.get(), first);
    // Copying a state shares its projection. The child also keeps the first one alive, so its
    // address cannot be reused by the wider one compared below.
    SPartsDrawState child = state;
    EXPECT_EQ(child.projection.get(), first);
    state.SetProjection(wider);
    EXPECT_NE(state.projection.get(), first);
    EXPECT_FLOAT_EQ(state.GetProjection().GetAngle(), 45);
    // A change gives the state a new projection instead of altering the shared one, so the child
    // still sees 30.
    EXPECT_FLOAT_EQ(child.GetProjection().GetAngle(), 30);
}

TEST_F(DrawStateTest, FlippingTwiceAndRotatingByNegativeZeroChangeNothing)
{
    SPartsDrawState straight;
    SPartsDrawParameters move;
    move.x = 30;
    move.y = 20;
    straight.Combine(move).Combine(move);

    SPartsDrawState flipped;
    SPartsDrawParameters flip = move;
    flip.flipX = 1;
    flipped.Combine(flip);
    EXPECT_TRUE(flipped.transform.flipX);
    // The flipped parent turns -30 into +30, so both chains end at 60, 40, and the second flip
    // cancels the first.
    flip.x = -30;  // the mirrored parent turns the second offset round
    flipped.Combine(flip);
    EXPECT_FALSE(flipped.transform.flipX);
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(flipped.transform.matrix.m[i], straight.transform.matrix.m[i], 1e-5f) << i;
    }

    SPartsDrawState turned;
    SPartsDrawParameters zero = move;
    // Negative zero equals zero, so it must not mark the transform as rotated; the matrix then
    // matches exactly, with no tolerance.
    zero.rotationZ = -0.0f;
    zero.rotationX = -0.0f;
    turned.Combine(zero).Combine(zero);
    EXPECT_FALSE(turned.transform.rotated);
    EXPECT_EQ(turned.transform.matrix, straight.transform.matrix);

    // NaN does not equal zero, and it does count as a rotation.
    zero.rotationY = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(SPartsDrawState().Combine(zero).transform.rotated);
}

TEST_F(DrawStateTest, APartsPositionProjectsBackToItsPixels)
{
    struct Case {
        float x, y, rotation;
        float screenX, screenY;
    };
    // Positions off the screen are kept as they are, and a turn of 90 degrees leaves the part's
    // own position at 300, 200.
    for (const Case& c : {Case{0, 0, 0, 0, 0}, Case{100, 50, 0, 100, 50}, Case{-20, 700, 0, -20, 700},
                          Case{300, 200, 90, 300, 200}}) {
        SCOPED_TRACE(c.x);
        SPartsDrawState state;
        SPartsDrawParameters p;
        p.x = c.x;
        p.y = c.y;
        p.rotationZ = c.rotation;
        state.Combine(p);
        float x = 0, y = 0;
        ProjectToScreen(x, y, state.transform.centreX, state.transform.centreY, state.transform.matrix,
                        state.GetProjection());
        EXPECT_NEAR(x, c.screenX, 1e-2f);
        EXPECT_NEAR(y, c.screenY, 1e-2f);
    }
    // A child 10 pixels right of a parent turned 90 degrees clockwise sits 10 pixels below it.
    SPartsDrawState state;
    SPartsDrawParameters parent;
    parent.x = 300;
    parent.y = 200;
    parent.rotationZ = 90;
    SPartsDrawParameters child;
    child.x = 10;
    // The parent goes in first, so its turn acts on the child's offset: 10, 0 becomes 0, 10, which
    // gives 300, 210.
    state.Combine(parent).Combine(child);
    float x = 0, y = 0;
    ProjectToScreen(x, y, state.transform.centreX, state.transform.centreY, state.transform.matrix,
                    state.GetProjection());
    EXPECT_NEAR(x, 300, 1e-2f);
    EXPECT_NEAR(y, 210, 1e-2f);
}

TEST(ProjectionTest, DefaultCameraForA1280By720Screen)
{
    CProjection p;
    p.Setup(1280, 720, 30);
    // The tangent of half the 30 degree angle, about 0.268. The first diagonal entry is then about
    // 3.73, and the second is that times 1280 / 720, about 6.63.
    const double t = std::tan(15.0 * 3.14159265358979 / 180.0);
    EXPECT_NEAR(p.Matrix()(0, 0), 1.0 / t, 1e-5);
    EXPECT_NEAR(p.Matrix()(1, 1), 1280.0 / (720.0 * t), 1e-5);
    EXPECT_NEAR(p.GetReferenceDepth(), 0.75f, 1e-6f);
    EXPECT_NEAR(p.GetPixelToViewX(), 40.0 * t / 1280.0, 1e-7);
    // Same size as across, so pixels are square; the sign is negative because screen y grows
    // downwards.
    EXPECT_NEAR(p.GetPixelToViewY(), -40.0 * t / 1280.0, 1e-7);
    EXPECT_NEAR(p.GetNearHalfHeight(), t * 10 * 720 / 1280, 1e-5);
    CProjection flat;
    flat.Setup(1280, 720, -2);
    EXPECT_FLOAT_EQ(flat.GetReferenceDepth(), 1.0f);
}

TEST(ProjectionTest, AScreenNotKnownYetCountsAsOnePixel)
{
    // Width and height are divided by, so a zero would put infinities or NaN into the matrix, its
    // inverse and the pixel sizes. Each is raised to at least 1.
    for (auto [w, h] : {std::pair{0, 0}, std::pair{-5, 720}, std::pair{1280, 0}}) {
        CProjection p;
        p.Setup(w, h, 30);
        EXPECT_GE(p.GetWidth(), 1);
        EXPECT_GE(p.GetHeight(), 1);
        for (float v : p.Matrix().m) {
            EXPECT_TRUE(std::isfinite(v));
        }
        for (float v : p.Inverse().m) {
            EXPECT_TRUE(std::isfinite(v));
        }
        EXPECT_TRUE(std::isfinite(p.GetPixelToViewX()));
        EXPECT_TRUE(std::isfinite(p.GetPixelToViewY()));
    }
}

TEST(ProjectionTest, TransformPointDividesOnlyWhenItMust)
{
    SMatrix44 m = SMatrix44::Identity();
    m(0, 0) = 2;
    const SPoint3 one = TransformPoint({1, 2, 3}, m);
    EXPECT_EQ(one.x, 2);
    EXPECT_EQ(one.z, 3);
    m(3, 3) = 0;
    const SPoint3 zero = TransformPoint({1, 2, 0}, m);
    // With w = 0 there is no division and the point comes back as given: x is 1, not the scaled 2.
    EXPECT_EQ(zero.x, 1);
    EXPECT_EQ(zero.y, 2);
    m(3, 3) = 2;
    // Here w = 2, so the scaled x of 2 is divided back to 1.
    EXPECT_EQ(TransformPoint({1, 2, 0}, m).x, 1);
}

TEST(ProjectionTest, QuadHitTests)
{
    // Corners go row by row, left to right, not round the edge.
    const SPoint2 square[4] = {{0, 0}, {10, 0}, {0, 10}, {10, 10}};
    const SPoint2 point[4] = {{5, 5}, {5, 5}, {5, 5}, {5, 5}};
    struct Case {
        const SPoint2* quad;
        int32_t x, y;
        bool hit;
    };
    // Edges count as inside, so 0, 0 and 10, 10 hit and 11, 5 misses. Points 5, 5 and 3, 7 lie on
    // the diagonal between the second and third corners. A quad without area is not hit even at
    // its own point.
    for (const Case& c : {Case{square, 5, 5, true}, Case{square, 3, 7, true}, Case{square, 0, 0, true},
                          Case{square, 10, 10, true}, Case{square, 11, 5, false}, Case{square, -1, -1, false},
                          Case{point, 5, 5, false}}) {
        EXPECT_EQ(HitTestQuadPoints(c.x, c.y, c.quad), c.hit) << c.x << "," << c.y;
    }
}

TEST(ProjectionTest, FloatToIntSaturatesAndReadsNaNAsZero)
{
    struct Case {
        float value;
        int32_t expected;
    };
    // Converting a float outside the int range is undefined in C++, so these values must be caught
    // before the cast; ordinary ones drop the fraction towards zero.
    const float inf = std::numeric_limits<float>::infinity();
    for (const Case& c :
         {Case{3.9f, 3}, Case{-3.9f, -3}, Case{3e9f, INT32_MAX}, Case{-3e9f, INT32_MIN}, Case{inf, INT32_MAX},
          Case{-inf, INT32_MIN}, Case{std::numeric_limits<float>::quiet_NaN(), 0}}) {
        EXPECT_EQ(SaturateToInt(c.value), c.expected) << c.value;
    }
}

TEST(ProjectionTest, OriginModeOffsets)
{
    // Modes 1 to 9 run row by row through a 3 by 3 grid of anchor points, each shifting by none,
    // half or all of the size. Halves drop the fraction: mode 5 on 11 by 7 gives -5, -3.
    const int32_t xs[9] = {0, -5, -11, 0, -5, -11, 0, -5, -11};
    const int32_t ys[9] = {0, 0, 0, -3, -3, -3, -7, -7, -7};
    for (int32_t mode = 1; mode <= 9; ++mode) {
        EXPECT_EQ(OriginOffsetX(mode, 11), xs[mode - 1]) << mode;
        EXPECT_EQ(OriginOffsetY(mode, 7), ys[mode - 1]) << mode;
    }
    // A mode outside the grid shifts nothing.
    EXPECT_EQ(OriginOffsetX(0, 11), 0);
}

}  // namespace
}  // namespace partsengine
