/*
 * Pins down the integer edge cases of points, sizes, rectangles and colours: wrapping, truncation,
 * odd divisors and clamping. Expected values are built with the same constructors and compared
 * through the types' own operators, so a broken equality would weaken other tests here. The tests
 * share only the two int32_t limits below and can run in any order.
 */
#include "base/geometry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

using common::CPoint;
using common::CRect;
using common::CSize;
using common::SColor;

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

TEST(PointTest, DivisionTakesDivisorsOfOneOrLessAsOne)
{
    struct SCase {
        CPoint dividend;
        CPoint divisor;
        CPoint quotient;
    };
    // A divisor component of 1 or less counts as 1, separately per axis: {7, -7} / {2, 0} gives 7
    // / 2 = 3 and -7 / 1 = -7. The last row matters because kMin / -1 does not fit in int32_t.
    const SCase cases[] = {
        {{7, -7}, {2, 0}, {3, -7}},
        {{7, -7}, {-3, 1}, {7, -7}},
        {{-7, 9}, {2, 4}, {-3, 2}},
        {{kMin, kMin}, {-1, 1}, {kMin, kMin}},
    };
    for (const SCase& c : cases) {
        const CPoint q = c.dividend / c.divisor;
        EXPECT_EQ(q.x, c.quotient.x) << c.dividend.x << " / " << c.divisor.x;
        EXPECT_EQ(q.y, c.quotient.y) << c.dividend.y << " / " << c.divisor.y;
    }
}

TEST(PointTest, ArithmeticIsComponentWiseAndWrapsInsteadOfOverflowing)
{
    const CPoint a(3, -4);
    const CPoint b(5, 6);
    EXPECT_EQ(a + b, CPoint(8, 2));
    EXPECT_EQ(a - b, CPoint(-2, -10));
    EXPECT_EQ(a * b, CPoint(15, -24));
    EXPECT_EQ(a, CPoint(3, -4)) << "operands stay unchanged";

    EXPECT_EQ(CPoint(kMax, kMin) + CPoint(1, -1), CPoint(kMin, kMax));
    // Twice kMax is 2^32 - 2, whose low 32 bits read as -2.
    EXPECT_EQ(CPoint(kMax, 0) * CPoint(2, 0), CPoint(-2, 0));
}

TEST(PointTest, ClampNegativeAndInequality)
{
    EXPECT_EQ(CPoint(-1, 5).ClampNegative(), CPoint(0, 5));
    EXPECT_EQ(CPoint(4, kMin).ClampNegative(), CPoint(4, 0));
    EXPECT_TRUE(CPoint(1, 2) != CPoint(1, 3));
    EXPECT_TRUE(CPoint(1, 2) != CPoint(0, 2));
    EXPECT_FALSE(CPoint(1, 2) != CPoint(1, 2));
}

TEST(SizeTest, HalfTruncatesTowardZero)
{
    // An arithmetic shift would turn -5 into -3; the division gives -2.
    EXPECT_EQ(CSize(5, -5).Half(), CSize(2, -2));
    EXPECT_EQ(CSize(3, 4) + CSize(1, -6), CSize(4, -2));
    EXPECT_EQ(CSize(3, 4) - CSize(1, -6), CSize(2, 10));
}

TEST(RectTest, ConstructorsAndEqualityCoverAllFourFields)
{
    EXPECT_EQ(CRect(), CRect(0, 0, 0, 0));
    EXPECT_EQ(CRect(CPoint(1, 2), CSize(3, 4)), CRect(1, 2, 3, 4));
    EXPECT_EQ(CRect(1, 2, 3, 4).size, CSize(3, 4)) << "a rectangle holds its extent, not a second corner";
    // Each of these differs from (1, 2, 3, 4) in one field, so an equality that skips a field
    // fails.
    for (const CRect& other : {CRect(9, 2, 3, 4), CRect(1, 9, 3, 4), CRect(1, 2, 9, 4), CRect(1, 2, 3, 9)}) {
        EXPECT_FALSE(CRect(1, 2, 3, 4) == other);
    }
}

TEST(ColorTest, ChannelsAreClampedAndSetRGBMakesItOpaque)
{
    const SColor clamped(-5, 300, 128, 255);
    EXPECT_EQ(clamped, SColor(0, 255, 128, 255));
    EXPECT_EQ(clamped.r, 0);
    EXPECT_EQ(clamped.g, 255);

    // Alpha starts at 0, so the 255 expected below can come only from SetRGB.
    SColor color(9, 9, 9, 0);
    color.SetRGB(1, 2, 3);
    EXPECT_EQ(color, SColor(1, 2, 3, 255));
    color.SetRGB(-1, 256, kMax);
    EXPECT_EQ(color, SColor(0, 255, 255, 255));
}

TEST(ColorTest, OrderIsLexicographicOverRGBA)
{
    EXPECT_TRUE(SColor(1, 255, 255, 255) < SColor(2, 0, 0, 0));
    EXPECT_TRUE(SColor(1, 2, 3, 4) < SColor(1, 2, 3, 5));
    // Green decides here (3 against 2); the larger blue and alpha on the right must not count.
    EXPECT_TRUE(SColor(1, 3, 0, 0) > SColor(1, 2, 9, 9));
    EXPECT_FALSE(SColor(1, 2, 3, 4) < SColor(1, 2, 3, 4));
    EXPECT_TRUE(SColor(1, 2, 3, 4) != SColor(1, 2, 3, 5));
}

}  // namespace
