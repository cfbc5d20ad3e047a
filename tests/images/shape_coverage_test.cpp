/*
 * Tests the arithmetic under the shape drawing and the two classes that apply it. Sampling
 * functions turn a position into a coverage from 0 to 255, and angle, bounds and scan helpers
 * decide which positions count. CSpanList collects coverages, and needs Reset to give it a size
 * before Add, then a composite call writes them to a surface. CShapeCanvas writes to its surface
 * directly and tracks the rectangle it changed.
 */
#include "images/shape_coverage.h"

#include <gtest/gtest.h>

#include "images/shape_canvas.h"
#include "images/span_list.h"
#include "surface_fixture.h"

namespace {

using namespace shapedraw;
using surfacefactory::SurfaceKind;
using testfixture::Get;
using testfixture::MakeSurface;
using testfixture::Pixel;
using testfixture::Put;

// The samples form an 8 × 8 grid with a step of 1/8, starting at the given position. One hit out
// of 64 gives 255 / 64 = 3.98, cut to 3, which is why 3 stands for a single sample below. The disc
// and ring bounds are squared radii.
TEST(ShapeCoverage, SampleCountsGiveTheCoverageScale)
{
    // Wholly inside: all 64 samples.
    EXPECT_EQ(255, DiscCoverage(-0.5, -0.5, 100.0));
    EXPECT_EQ(255, RingCoverage(3.0, 0.0, 0.0, 100.0));
    EXPECT_EQ(255, EllipseCoverage(1.0, 0.0, 0.0, 0.0, 10.0, 5.0));
    // Only the sample at the pixel's own offset (0, 0) lies on a disc of radius 0.
    EXPECT_EQ(3, DiscCoverage(0.0, 0.0, 0.0));
    // The grid starts at 0.1 and grows to the right, so no sample meets the centre.
    EXPECT_EQ(0, DiscCoverage(0.1, 0.0, 0.0));
    // The grid runs from the scan position toward +x and +y: a pixel just left of and above a disc's
    // centre reaches it with its last sample column and row only.
    EXPECT_EQ(3, DiscCoverage(-0.875, -0.875, 0.0));
    // Both ring bounds are included; the ring's hole excludes.
    EXPECT_EQ(3, RingCoverage(0.0, -1.0, 1.0, 1.0));
    // The farthest sample is at 0.875 in both directions, a squared distance of about 1.53. That
    // is below the inner bound of 4, so the whole pixel lies in the hole.
    EXPECT_EQ(0, RingCoverage(0.0, 0.0, 4.0, 9.0));
    // A hole only counts when both inner radii are above 0.
    EXPECT_EQ(255, EllipseRingCoverage(5.0, 5.0, 1.0, 0.0, 0.0, 0.0, 0.0, 3.0));
    EXPECT_EQ(0, EllipseRingCoverage(5.0, 5.0, 1.0, 0.0, 0.0, 0.0, 3.0, 3.0));
}

TEST(ShapeCoverage, ClipShapesLimitOrRefuse)
{
    // Evaluate answers -1 for a pixel the shape refuses, which callers can tell apart from a
    // coverage value.
    SClipShape disc;
    disc.kind = SClipShape::kFilledEllipse;
    disc.centre_x = 10.0;
    disc.centre_y = 10.0;
    disc.outer_x_radius = 4.0;
    disc.outer_y_radius = 4.0;
    EXPECT_EQ(255, disc.Evaluate(10, 10));
    EXPECT_EQ(-1, disc.Evaluate(20, 10));
    SClipShape ring = disc;
    ring.kind = SClipShape::kRing;
    ring.inner_x_radius = 2.0;
    ring.inner_y_radius = 2.0;
    // The centre now falls in the hole of radius 2 and is refused, while a pixel 2 to the right
    // starts exactly on the inner bound and counts in full.
    EXPECT_EQ(-1, ring.Evaluate(10, 10));
    EXPECT_EQ(255, ring.Evaluate(12, 10));
    SClipShape unknown = disc;
    unknown.kind = 7;
    // A kind that is not recognised refuses the pixel instead of letting everything through.
    EXPECT_EQ(-1, unknown.Evaluate(10, 10));
}

TEST(ShapeAngles, DegreeAndAngleUnitConversions)
{
    // A full turn is 65536 units, so 90 degrees is 65536 / 4 = 16384. Degrees are first brought
    // into one turn: 360 becomes 0, -90 becomes 270 and thus 49152, and 450 becomes 90.
    const std::pair<int, int> units[] = {{0, 0},   {90, 16384},  {180, 32768},
                                         {360, 0}, {-90, 49152}, {450, 16384}};
    for (auto [degrees, want] : units) {
        EXPECT_EQ(want, DegreesToAngleUnits(degrees)) << degrees;
    }
    EXPECT_DOUBLE_EQ(DegreesToRadians(359), DegreesToRadians(-1));
    EXPECT_DOUBLE_EQ(0.0, DegreesToRadians(-360));
    // y grows downward: below the centre is a quarter turn clockwise.
    EXPECT_EQ(16384, PointAngleUnits(0.0, 5.0, 0.0, 0.0));
    EXPECT_EQ(49152, PointAngleUnits(0.0, -5.0, 0.0, 0.0));
    // The point comes first and the centre second. Straight up is 270 because angles grow
    // clockwise on a surface whose y runs downward.
    EXPECT_EQ(270, PointAngleDegrees({0.0, -5.0}, {0.0, 0.0}));
    EXPECT_EQ(45, PointAngleDegrees({5.0, 5.0}, {0.0, 0.0}));
}

TEST(ShapeAngles, RangesWrapThroughZeroAndUnsetContainsNothing)
{
    const SAngleRange plain{1000, 2000};
    EXPECT_TRUE(plain.Contains(1000));
    EXPECT_TRUE(plain.Contains(2000));
    EXPECT_FALSE(plain.Contains(999));
    // A first value above the last means the range passes through zero: 60000 to 65535, then 0 to
    // 1000. 30000 lies in the gap.
    const SAngleRange wrapping{60000, 1000};
    EXPECT_TRUE(wrapping.Contains(65000));
    EXPECT_TRUE(wrapping.Contains(0));
    EXPECT_TRUE(wrapping.Contains(1000));
    EXPECT_FALSE(wrapping.Contains(30000));
    // A negative start marks the range as unset, whatever its end, and a default-constructed range
    // is unset too.
    EXPECT_FALSE((SAngleRange{-1, 100}).Contains(50));
    EXPECT_FALSE(SAngleRange{}.Contains(0));
}

TEST(ShapeBounds, ExtendAndClip)
{
    CBounds b;
    EXPECT_TRUE(b.IsEmpty());
    EXPECT_TRUE(b.ClipTo(10, 10).IsEmpty());
    b.Extend(-3, 4);
    b.Extend(12, 6);
    // Both ends of the extent are included. Columns -3 to 12 cut to a width of 10 give 0 to 9, and
    // rows 4 to 6 give a height of 3.
    const CBounds::SRect r = b.ClipTo(10, 8);
    EXPECT_EQ(0, r.x);
    EXPECT_EQ(4, r.y);
    EXPECT_EQ(10, r.width);
    EXPECT_EQ(3, r.height);
    EXPECT_TRUE(b.ClipTo(0, 8).IsEmpty());
    CBounds off;
    off.Extend(20, 20);
    // An extent wholly outside gives an all-zero rectangle, not one with a negative width.
    const CBounds::SRect none = off.ClipTo(10, 10);
    EXPECT_EQ(0, none.x + none.y + none.width + none.height);
}

TEST(ShapeScan, StepsOnTargetKeepPositionsThatTruncateOntoIt)
{
    // Step i stands at start + i, and first and last are the inclusive steps whose position
    // truncates onto 0 to limit - 1. From 50 with limit 55, steps 0 to 4 reach positions 50 to 54.
    struct Case {
        double start;
        long long count;
        int limit;
        long long first;
        long long last;
    };
    const Case cases[] = {
        {0.5, 10, 100, 0, 9},
        // -0.5 truncates to pixel 0 and is kept; -1.5 is not.
        {-1.5, 10, 100, 1, 9},
        {-1.0, 10, 100, 1, 9},
        {-1e8, 300000000, 64, 100000000 - 0, 100000063},
        {50.0, 10, 55, 0, 4},
        {100.0, 10, 55, 0, -1},
        {-100.0, 10, 55, 0, -1},
    };
    for (const Case& c : cases) {
        const SScanRange r = ScanStepsOnTarget(c.start, c.count, c.limit);
        // A case with last below first means that no step lands on the target. Only the order of
        // the returned pair is checked, since its exact values carry no meaning.
        if (c.last < c.first) {
            EXPECT_GT(r.first, r.last) << c.start;
        } else {
            EXPECT_EQ(c.first, r.first) << c.start;
            EXPECT_EQ(c.last, r.last) << c.start;
        }
    }
}

TEST(SpanList, AddKeepsTheLargestClampedValue)
{
    CSpanList list;
    EXPECT_FALSE(list.Reset(0, 5));
    ASSERT_TRUE(list.Reset(4, 3));
    // -1 means that nothing was added at this position. An added 0 is a real entry, as the value
    // -5 clamped to 0 shows below.
    EXPECT_EQ(-1, list.At(1, 1));
    EXPECT_TRUE(list.Bounds().IsEmpty());
    EXPECT_TRUE(list.Add(1, 1, 300));
    EXPECT_EQ(255, list.At(1, 1));
    EXPECT_TRUE(list.Add(2, 0, -5));
    EXPECT_EQ(0, list.At(2, 0));
    EXPECT_TRUE(list.Add(3, 2, 200));
    // A smaller value is accepted but does not lower the entry, so overlapping parts of a shape do
    // not thin each other out.
    EXPECT_TRUE(list.Add(3, 2, 100));
    EXPECT_EQ(200, list.At(3, 2));
    EXPECT_FALSE(list.Add(4, 0, 9));
    EXPECT_FALSE(list.Add(-1, 0, 9));
    EXPECT_EQ(1, list.Bounds().left);
    // The top row comes from the entry of value 0 at (2, 0), so zero entries widen the bounds as
    // well.
    EXPECT_EQ(0, list.Bounds().top);
    EXPECT_EQ(3, list.Bounds().right);
    EXPECT_EQ(2, list.Bounds().bottom);
    // Clear drops the size along with the entries, so the list needs another Reset before it can
    // be used again.
    list.Clear();
    EXPECT_EQ(0, list.Width());
    EXPECT_TRUE(list.Bounds().IsEmpty());
}

TEST(SpanList, CompositesScaleByTheEntry)
{
    struct Case {
        const char* name;
        SurfaceKind kind;
        int op;  // 1 pixel, 2 alpha, 3 pixel and alpha
        Pixel want;
    };
    // With an entry of 128, red 255 becomes 128, blue 10 becomes 10 * 128 / 255 = 5 and alpha 200
    // becomes 100. The scaled value replaces the old one and is not blended with the 9. When
    // colour and alpha are written together only alpha is scaled, unless there is no alpha map;
    // then the colour is scaled instead.
    const Case cases[] = {
        {"pixel", SurfaceKind::ColourAndAlpha, 1, {128, 0, 5, 77}},
        {"alpha", SurfaceKind::ColourAndAlpha, 2, {9, 9, 9, 100}},
        {"alpha without map", SurfaceKind::ColourOnly, 2, {9, 9, 9, 77}},
        {"pixel and alpha", SurfaceKind::ColourAndAlpha, 3, {255, 0, 10, 100}},
        {"pixel and alpha without map", SurfaceKind::ColourOnly, 3, {128, 0, 5, 77}},
    };
    for (const Case& c : cases) {
        auto surface = MakeSurface(3, 3, c.kind);
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 3; ++x) {
                Put(*surface, x, y, {9, 9, 9, 77});
            }
        }
        CSpanList list;
        ASSERT_TRUE(list.Reset(3, 3));
        list.Add(1, 1, 128);
        bool done = false;
        if (c.op == 1) {
            done = list.CompositePixel(255, 0, 10, surface.get());
        } else if (c.op == 2) {
            done = list.CompositeAlpha(200, surface.get());
        } else {
            done = list.CompositePixelAlpha(255, -4, 10, 200, surface.get());
        }
        EXPECT_TRUE(done) << c.name;
        EXPECT_EQ(c.want, Get(*surface, 1, 1)) << c.name;
        EXPECT_EQ((Pixel{9, 9, 9, 77}), Get(*surface, 0, 1)) << c.name << ": untouched entries stay";
    }
    // A list that was never given a size refuses to composite, and so does a sized one without a
    // surface.
    CSpanList empty;
    auto surface = MakeSurface(2, 2);
    EXPECT_FALSE(empty.CompositePixel(1, 2, 3, surface.get()));
    CSpanList sized;
    sized.Reset(2, 2);
    EXPECT_FALSE(sized.CompositePixel(1, 2, 3, nullptr));
}

// A buffer larger than the surface it is composited on writes only the surface's pixels.
TEST(SpanList, CompositeStaysInsideASmallerSurface)
{
    CSpanList list;
    ASSERT_TRUE(list.Reset(50, 50));
    list.Add(49, 49, 255);
    list.Add(1, 1, 255);
    auto surface = MakeSurface(4, 4);
    EXPECT_TRUE(list.CompositePixel(255, 255, 255, surface.get()));
    EXPECT_EQ((Pixel{255, 255, 255, 0}), Get(*surface, 1, 1));
}

TEST(ShapeCanvas, WritersClampAndGrowTheDirtyRectangle)
{
    auto colour_only = MakeSurface(4, 4, SurfaceKind::ColourOnly);
    CShapeCanvas canvas(colour_only.get());
    EXPECT_TRUE(canvas.SetPixel(1, 2, 300, -3, 40));
    EXPECT_EQ((Pixel{255, 0, 40, 0}), Get(*colour_only, 1, 2));
    EXPECT_FALSE(canvas.SetPixel(4, 0, 1, 1, 1));
    EXPECT_FALSE(canvas.SetPixel(0, -1, 1, 1, 1));
    // No alpha map: nothing written, still true, and the dirty rectangle does not grow.
    EXPECT_TRUE(canvas.SetAlpha(3, 3, 9));
    EXPECT_EQ(0, Get(*colour_only, 3, 3)[3]);
    // The right edge is still 1 from the first SetPixel, so the alpha write at column 3 left no
    // trace.
    EXPECT_EQ(1, canvas.DirtyRect().right);
    EXPECT_TRUE(canvas.SetPixelAlpha(0, 0, 1, 2, 3, 4));
    EXPECT_EQ((Pixel{1, 2, 3, 0}), Get(*colour_only, 0, 0));
    EXPECT_EQ(0, canvas.DirtyRect().left);

    // A canvas without a surface refuses each of these calls.
    CShapeCanvas empty;
    EXPECT_FALSE(empty.SetPixel(0, 0, 1, 1, 1));
    EXPECT_FALSE(empty.ResetCoverage());
    EXPECT_FALSE(empty.DrawThinLinePixel(0, 0, 1, 1, 1, 1, 1));
}

TEST(ShapeCanvas, ThinLinesClipAndStep)
{
    struct Case {
        const char* name;
        int x0, y0, x1, y1;
        std::vector<std::pair<int, int>> want;
    };
    // Both end points are drawn. The shallow line is stepped from its left end although given from
    // the right, and its row is cut to a whole number: 3 * 0.25 = 0.75 stays on row 0 and only x =
    // 4 reaches row 1. The far ends are 4,000,000,000 apart, more than a 32-bit int holds.
    const Case cases[] = {
        {"clipped horizontal", -10, 5, 10, 5, {{0, 5}, {1, 5}, {2, 5}, {3, 5}, {4, 5}}},
        {"vertical", 2, 1, 2, 3, {{2, 1}, {2, 2}, {2, 3}}},
        {"45 degrees, one per row", 0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {"shallow from the left end", 4, 1, 0, 0, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 1}}},
        {"wholly outside", -5, -5, -1, -9, {}},
        {"far ends", -2000000000, 7, 2000000000, 7, {{0, 7}, {1, 7}, {2, 7}, {3, 7}, {4, 7}}},
    };
    for (const Case& c : cases) {
        auto surface = MakeSurface(5, 10);
        CShapeCanvas canvas(surface.get());
        // A line wholly outside the surface still returns true and simply draws nothing.
        EXPECT_TRUE(canvas.DrawThinLinePixel(c.x0, c.y0, c.x1, c.y1, 200, 100, 50)) << c.name;
        std::vector<std::pair<int, int>> got;
        // Pixels are collected row by row, so the expected lists have to be in that order too,
        // whatever direction the line was drawn in.
        for (int y = 0; y < 10; ++y) {
            for (int x = 0; x < 5; ++x) {
                if (Get(*surface, x, y)[0] == 200) {
                    got.push_back({x, y});
                }
            }
        }
        EXPECT_EQ(c.want, got) << c.name;
    }
}

}  // namespace
