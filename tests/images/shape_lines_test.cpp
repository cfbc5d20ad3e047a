/*
 * Checks outline drawing in layers: first the points that integer segments, rectangles and corners
 * turn into, then the coverage per pixel that CRectFill hands to a callback, then the pixels that
 * the line, polyline, rectangle and polygon functions leave on a small surface. Integer
 * coordinates name pixels, whose centres lie at +0.5, and the expected numbers rest on that.
 * Coverage is collected in maps keyed by position, where a missing key means that nothing was
 * recorded for the pixel. Tests build their own surfaces and canvases, so they can run in any
 * order.
 */
#include "images/shape_lines.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include "images/rect_fill.h"
#include "images/shape_canvas.h"
#include "images/shape_outlines.h"
#include "support/thread_cpu_time.h"
#include "surface_fixture.h"

namespace {

using namespace shapedraw;
using testfixture::Get;
using testfixture::MakeSurface;
using testfixture::Pixel;

using Coverage = std::map<std::pair<int, int>, int>;

std::vector<SPoint> PointsOf(const CSpanBuffer& b)
{
    std::vector<SPoint> out;
    for (std::size_t i = 0; i < b.Size(); ++i) {
        out.push_back(b.At(i));
    }
    return out;
}

// The red channel of every pixel that is not black, by position.
Coverage RedOf(ISurface& s)
{
    // A pixel gets an entry when its red byte is nonzero, so the tests that use this map draw with
    // a nonzero red. They check for absence with count, because at throws on a missing key.
    Coverage out;
    for (int y = 0; y < s.GetHeight(); ++y) {
        for (int x = 0; x < s.GetWidth(); ++x) {
            const int red = Get(s, x, y)[0];
            if (red != 0) {
                out[{x, y}] = red;
            }
        }
    }
    return out;
}

// Runs the fill with a callback that only records, so the result is the raw coverage before any
// colour is applied. Fill's return value is dropped: a refused polygon shows up as an empty map.
Coverage FillPolygon(int width, int height, const std::vector<SPoint>& points)
{
    auto surface = MakeSurface(width, height);
    CShapeCanvas canvas(surface.get());
    CSpanBuffer buffer;
    for (const SPoint& p : points) {
        buffer.AddPoint(p.x, p.y, false);
    }
    Coverage got;
    CRectFill fill(canvas, buffer);
    fill.Fill([&](int x, int y, int c) { got[{x, y}] = c; });
    return got;
}

TEST(ShapePoints, SegmentsRectanglesAndIntPairs)
{
    CSpanBuffer seg;
    seg.AddSegment(3, 4, 3, 4);
    // Coincident ends are kept as two equal points, each moved to its pixel's centre.
    EXPECT_EQ((std::vector<SPoint>{{3.5, 4.5}, {3.5, 4.5}}), PointsOf(seg));

    CSpanBuffer rect;
    RectToPolygon(rect, 2, 3, 4, 2, false);
    // The corners lie on the centres of the first and last pixels, so a width of 4 from x 2 ends
    // at 2 + 4 - 1 + 0.5 = 5.5, and a height of 2 from y 3 ends at 4.5.
    EXPECT_EQ((std::vector<SPoint>{{2.5, 3.5}, {5.5, 3.5}, {5.5, 4.5}, {2.5, 4.5}}), PointsOf(rect));

    const auto points = PointsFromInts({1, 2, 3, 4, 5});
    // Five integers make two pairs and the odd last one is dropped. The assertion must come first
    // because points[1] is read next.
    ASSERT_EQ(2u, points.size());
    EXPECT_EQ((SIntPoint{3, 4}), points[1]);
}

// Corners are cut back by min(trunc(length / 4), 4) along each edge.
TEST(ShapePoints, ChamferedCornersAreCutAlongTheirEdges)
{
    struct Case {
        int side;
        double cut;
    };
    // The sides give quarters of 3, 4, 10 and 0.75: below the cap, exactly on it, above it and cut
    // back to 4, and truncated to no cut at all.
    for (const Case c : {Case{12, 3.0}, Case{16, 4.0}, Case{40, 4.0}, Case{3, 0.0}}) {
        CSpanBuffer b;
        AddPolygonEdges(b, {{0, 0}, {c.side, 0}, {c.side, c.side}, {0, c.side}}, true);
        ASSERT_GE(b.Size(), 4u) << c.side;
        if (c.cut == 0.0) {
            // Too short to cut: the corners stay on their pixel centres.
            EXPECT_EQ((SPoint{0.5, 0.5}), b.At(0)) << c.side;
            continue;
        }
        ASSERT_EQ(8u, b.Size()) << c.side;
        // First edge, running right: the cut start moves right of the corner's centre.
        EXPECT_DOUBLE_EQ(c.cut + 0.5, b.At(0).x) << c.side;
        EXPECT_NEAR(-0.5, b.At(0).y, 1e-9) << c.side;
        // The expected edge is not symmetric about its corners. For side 12 it starts at 3.5,
        // which is 3 past the first centre at 0.5, and ends at 8.5, which is 4 short of the second
        // centre at 12.5.
        EXPECT_DOUBLE_EQ(c.side - c.cut - 0.5, b.At(1).x) << c.side;
    }
    // A polyline keeps its two end corners.
    CSpanBuffer open;
    AddPolylinePoints(open, {{0, 0}, {20, 0}, {20, 20}}, true);
    EXPECT_EQ((SPoint{0.5, 0.5}), open.Front());
    EXPECT_EQ((SPoint{20.5, 20.5}), open.Back());
    // Each end contributes one point and the cut middle corner two.
    EXPECT_EQ(4u, open.Size());
}

TEST(ShapePoints, SetAngleTurnsAboutTheCentreOfTheBounds)
{
    CSpanBuffer b;
    b.AddSegment(0, 0, 10, 0);
    SetAngle(b, 90);
    // Bounds 0..10 x 0..0: pivot (5.5, 0.5); (0.5, 0.5) turns a quarter clockwise to (5.5, -4.5).
    EXPECT_NEAR(5.5, b.At(0).x, 1e-9);
    EXPECT_NEAR(-4.5, b.At(0).y, 1e-9);
    EXPECT_NEAR(5.5, b.At(1).x, 1e-9);
    // The other end lies at offset (5, 0) from the pivot and turns to offset (0, 5), which puts it
    // at y 5.5.
    EXPECT_NEAR(5.5, b.At(1).y, 1e-9);
}

TEST(ShapeThickSegment, OutlinesWithEachCapKind)
{
    struct Case {
        const char* name;
        SPoint start;
        SPoint end;
        int width;
        int start_cap;
        int end_cap;
        std::vector<SPoint> want;
    };
    // Level and upright outlines run between pixel centres and measure width - 1 across: width 3
    // about y 5.5 gives 4.5 to 6.5, and width 2 gives 4.5 to 5.5. The fill adds the missing pixel.
    // The upright case without caps also stops at 6.5, one short of its end at 7.5. A diagonal
    // measures the full width: direction (0.6, 0.8) has the normal (0.8, -0.6), which is added to
    // both ends and then subtracted at half of width 2.
    const Case cases[] = {
        {"horizontal, half caps",
         {10.5, 5.5},
         {20.5, 5.5},
         3,
         kCapHalf,
         kCapHalf,
         {{9.5, 4.5}, {21.5, 4.5}, {21.5, 6.5}, {9.5, 6.5}}},
        {"horizontal drawn right to left, full cap at the start",
         {20.5, 5.5},
         {10.5, 5.5},
         2,
         kCapFull,
         kCapNone,
         {{10.5, 4.5}, {21.5, 4.5}, {21.5, 5.5}, {10.5, 5.5}}},
        {"vertical, no caps",
         {3.5, 2.5},
         {3.5, 7.5},
         2,
         kCapNone,
         kCapNone,
         {{2.5, 2.5}, {3.5, 2.5}, {3.5, 6.5}, {2.5, 6.5}}},
        {"coincident ends, half caps: a square",
         {5.5, 5.5},
         {5.5, 5.5},
         4,
         kCapHalf,
         kCapHalf,
         {{3.5, 3.5}, {6.5, 3.5}, {6.5, 6.5}, {3.5, 6.5}}},
        {"coincident ends, round caps: nothing", {5.5, 5.5}, {5.5, 5.5}, 4, kCapRound, kCapRound, {}},
        {"diagonal, no caps",
         {0.0, 0.0},
         {3.0, 4.0},
         2,
         kCapNone,
         kCapNone,
         {{0.8, -0.6}, {3.8, 3.4}, {2.2, 4.6}, {-0.8, 0.6}}},
    };
    for (const Case& c : cases) {
        CSpanBuffer b;
        AddThickSegment(b, c.width, c.start_cap, c.end_cap, c.start, c.end);
        const auto got = PointsOf(b);
        // Stops here on a count mismatch, since the loop below indexes both lists by the size of
        // got.
        ASSERT_EQ(c.want.size(), got.size()) << c.name;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(c.want[i].x, got[i].x, 1e-9) << c.name << " corner " << i;
            EXPECT_NEAR(c.want[i].y, got[i].y, 1e-9) << c.name << " corner " << i;
        }
    }
}

TEST(ShapeFill, SpansGiveFractionsAtTheirEnds)
{
    // Full-height spans, so each row's 8 sub-scanlines agree and the row value equals one sub-scanline's.
    const Coverage narrow = FillPolygon(20, 4, {{5.0, 0.0}, {5.5, 0.0}, {5.5, 3.0}, {5.0, 3.0}});
    // Both ends fall in pixel 5, so it gets just their difference: 0.5 * 255 = 127.5, truncated to
    // 127.
    EXPECT_EQ(127, narrow.at({5, 1}));
    EXPECT_EQ(0u, narrow.count({6, 1}));
    const Coverage wide = FillPolygon(20, 4, {{5.5, 0.0}, {7.25, 0.0}, {7.25, 3.0}, {5.5, 3.0}});
    // When the ends fall in different pixels, the first gets what lies right of the start, the
    // pixels up to and including the one that holds the end are full, and the next one gets the
    // end's fraction. For 5.5 to 7.25 that is 127 at 5, 255 at 6 and 7, and 0.25 * 255 = 63 at 8,
    // one pixel more than the plain length.
    EXPECT_EQ(127, wide.at({5, 1}));
    EXPECT_EQ(255, wide.at({6, 1}));
    EXPECT_EQ(255, wide.at({7, 1}));
    EXPECT_EQ(63, wide.at({8, 1}));
    EXPECT_EQ(0u, wide.count({4, 1}));
    EXPECT_EQ(0u, wide.count({9, 1}));
}

TEST(ShapeFill, RectangleOnPixelCentresCoversItsWidth)
{
    CSpanBuffer rect;
    RectToPolygon(rect, 2, 2, 5, 3, false);
    Coverage got;
    auto surface = MakeSurface(12, 8);
    CShapeCanvas canvas(surface.get());
    CRectFill fill(canvas, rect);
    ASSERT_TRUE(fill.Fill([&](int x, int y, int c) { got[{x, y}] = c; }));
    // Centres 2.5 .. 6.5 give half pixels at 2 and 7 and full ones between: five pixels of width.
    int row_total = 0;
    for (int x = 0; x < 12; ++x) {
        row_total += got.count({x, 3}) ? got.at({x, 3}) : 0;
    }
    // The sum is 1274, one less than 5 * 255, because each half pixel is truncated from 127.5.
    EXPECT_EQ(127 + 4 * 255 + 127, row_total);
    EXPECT_EQ(255, got.at({4, 3}));
    // Interior vertices on sub-scanlines count once: no doubled or missing rows in the middle.
    for (int x = 3; x <= 6; ++x) {
        EXPECT_EQ(255, got.at({x, 3})) << x;
    }
}

TEST(ShapeFill, RefusesWithoutThreePointsOrAnyRowOnTheSurface)
{
    auto surface = MakeSurface(10, 10);
    CShapeCanvas canvas(surface.get());
    int calls = 0;
    // One counter serves all three refusals, so the zero at the end shows that none of them
    // reached the callback.
    auto count = [&](int, int, int) { ++calls; };
    CSpanBuffer two;
    two.AddPoint(1.0, 1.0, false);
    two.AddPoint(5.0, 5.0, false);
    EXPECT_FALSE(CRectFill(canvas, two).Fill(count));
    CSpanBuffer off;
    off.AddPoint(20.0, 20.0, false);
    off.AddPoint(30.0, 20.0, false);
    off.AddPoint(30.0, 30.0, false);
    EXPECT_FALSE(CRectFill(canvas, off).Fill(count));
    CShapeCanvas empty;
    CSpanBuffer three = off;
    EXPECT_FALSE(CRectFill(empty, three).Fill(count));
    EXPECT_EQ(0, calls);
}

TEST(ShapeFill, ClipShapeLimitsAndSkipsPixels)
{
    auto surface = MakeSurface(20, 20);
    CShapeCanvas canvas(surface.get());
    CSpanBuffer square;
    RectToPolygon(square, 0, 0, 20, 20, false);
    SClipShape clip;
    clip.kind = SClipShape::kFilledEllipse;
    clip.centre_x = 10.0;
    clip.centre_y = 10.0;
    clip.outer_x_radius = 3.0;
    clip.outer_y_radius = 3.0;
    Coverage got;
    ASSERT_TRUE(CRectFill(canvas, square, &clip).Fill([&](int x, int y, int c) { got[{x, y}] = c; }));
    EXPECT_EQ(255, got.at({10, 10}));
    EXPECT_EQ(0u, got.count({2, 2}));
    for (const auto& [at, c] : got) {
        // The ellipse lies well inside the square, where the polygon's own coverage is full, so
        // the result must equal the clip's value capped at 255. The loop sees reported pixels
        // only; the check at (2, 2), about 11 from the centre against a radius of 3, stands for
        // the skipped ones.
        EXPECT_EQ(std::min(255, clip.Evaluate(at.first, at.second)), c);
    }
}

TEST(ShapeLines, ThickLineWithHalfCapsCoversItsOutline)
{
    auto surface = MakeSurface(32, 12);
    CShapeCanvas canvas(surface.get());
    ASSERT_TRUE(DrawLinePixel(canvas, 10, 5, 20, 5, 255, 255, 255, 3, false, 0));
    const Coverage got = RedOf(*surface);
    // Outline centres 9.5 .. 21.5 and 4.5 .. 6.5.
    EXPECT_EQ(255, got.at({15, 5}));
    // Pixels 10 to 21 are full and 9 and 22 are halves, which adds up to 13 pixels: 11 for the
    // line from 10 to 20 and one for each cap.
    EXPECT_GT(got.at({9, 5}), 0);
    EXPECT_GT(got.at({22, 5}), 0);
    EXPECT_EQ(0u, got.count({8, 5}));
    EXPECT_EQ(0u, got.count({23, 5}));
    EXPECT_EQ(0u, got.count({15, 3}));
    EXPECT_EQ(0u, got.count({15, 8}));
    // The coverage buffer is emptied after the composite, and the dirty rectangle holds the line.
    EXPECT_EQ(0, canvas.Coverage().Width());
    EXPECT_LE(canvas.DirtyRect().left, 9);
    EXPECT_GE(canvas.DirtyRect().right, 22);
}

TEST(ShapeLines, CoincidentEndsDrawASquareOrNothing)
{
    auto square = MakeSurface(20, 20);
    CShapeCanvas a(square.get());
    EXPECT_TRUE(DrawLinePixel(a, 10, 10, 10, 10, 255, 0, 0, 4, false, 0));
    const Coverage got = RedOf(*square);
    EXPECT_EQ(255, got.at({9, 9}));
    EXPECT_EQ(255, got.at({10, 10}));
    EXPECT_EQ(0u, got.count({14, 10}));

    auto round = MakeSurface(20, 20);
    CShapeCanvas b(round.get());
    // Round caps give coincident ends no body outline, as in the table of thick segments, and the
    // call then fails without drawing end discs.
    EXPECT_FALSE(DrawLinePixel(b, 10, 10, 10, 10, 255, 0, 0, 4, true, 0));
    EXPECT_TRUE(RedOf(*round).empty());
}

TEST(ShapeLines, RoundCapsOnAOnePixelLineDrawAPlainLine)
{
    auto plain = MakeSurface(20, 20);
    auto rounded = MakeSurface(20, 20);
    CShapeCanvas a(plain.get());
    CShapeCanvas b(rounded.get());
    EXPECT_TRUE(DrawLinePixel(a, 2, 3, 15, 9, 255, 0, 0, 1, false, 0));
    EXPECT_TRUE(DrawLinePixel(b, 2, 3, 15, 9, 255, 0, 0, 1, true, 0));
    const Coverage got = RedOf(*rounded);
    EXPECT_EQ(RedOf(*plain), got);
    // The line steps along x, its longer axis, and sets one pixel in each column from 2 to 15.
    EXPECT_EQ(14u, got.size());
    for (const auto& [at, red] : got) {
        EXPECT_EQ(255, red) << "one-pixel lines are not anti-aliased";
    }
}

TEST(ShapeLines, RoundCapsAddDiscsAtTheEnds)
{
    auto half = MakeSurface(40, 20);
    auto round = MakeSurface(40, 20);
    CShapeCanvas a(half.get());
    CShapeCanvas b(round.get());
    EXPECT_TRUE(DrawLinePixel(a, 10, 10, 30, 10, 255, 0, 0, 8, false, 0));
    EXPECT_TRUE(DrawLinePixel(b, 10, 10, 30, 10, 255, 0, 0, 8, true, 0));
    // With width 8 the square cap reaches 4 left of and above (10.5, 10.5), to 6.5, and so touches
    // pixel (6, 6). That pixel's centre is about 5.7 from the end point, outside a disc of radius
    // 4, while (7, 10) is only 3 away.
    const Coverage h = RedOf(*half);
    const Coverage r = RedOf(*round);
    // The half-width cap makes square corners; the round cap leaves them out.
    EXPECT_GT(h.at({6, 6}), 0);
    EXPECT_EQ(0u, r.count({6, 6}));
    EXPECT_EQ(255, r.at({7, 10}));
}

TEST(ShapeLines, ThickLineOffTheSurfaceFailsWithoutCaps)
{
    auto surface = MakeSurface(20, 20);
    CShapeCanvas canvas(surface.get());
    EXPECT_FALSE(DrawLinePixel(canvas, 40, 40, 60, 40, 255, 0, 0, 4, true, 0));
    // The cap disc at (22, 21) would reach onto the surface; it is not drawn once the body fails.
    EXPECT_FALSE(DrawLinePixel(canvas, 22, 21, 60, 21, 255, 0, 0, 8, true, 0));
    EXPECT_TRUE(RedOf(*surface).empty());
}

TEST(ShapeLines, FarEndPointsFinishQuickly)
{
    // The three lines share this surface but each uses a colour channel of its own, so a check
    // cannot pass on pixels left by an earlier line.
    auto surface = MakeSurface(64, 64);
    CShapeCanvas canvas(surface.get());
    const uint64_t start = testsupport::ThreadCpuMilliseconds();
    EXPECT_TRUE(DrawLinePixel(canvas, -1000000000, 30, 1000000000, 30, 255, 0, 0, 5, true, 0));
    EXPECT_EQ(255, Get(*surface, 0, 30)[0]);
    EXPECT_EQ(255, Get(*surface, 63, 30)[0]);
    EXPECT_TRUE(
        DrawLinePixel(canvas, -1000000000, -1000000000, 1000000000, 1000000000, 0, 255, 0, 3, false, 0));
    EXPECT_EQ(255, Get(*surface, 20, 20)[1]);
    // The ends are one pixel apart, so it is the width alone that must carry the colour to the far
    // corner (63, 0).
    EXPECT_TRUE(DrawLinePixel(canvas, 5, 5, 6, 6, 0, 0, 255, 1000000000, true, 0));
    EXPECT_EQ(255, Get(*surface, 63, 0)[2]);
    EXPECT_LT(testsupport::ThreadCpuMilliseconds() - start, 5000u);
}

TEST(ShapeOutlines, PolylineOfTwoPointsIsOneLineWhateverTheJoin)
{
    for (bool join : {false, true}) {
        auto line = MakeSurface(40, 20);
        auto poly = MakeSurface(40, 20);
        CShapeCanvas a(line.get());
        CShapeCanvas b(poly.get());
        EXPECT_TRUE(DrawLinePixel(a, 5, 5, 30, 12, 255, 0, 0, 5, true, 0));
        EXPECT_TRUE(DrawPolylinePixel(b, {{5, 5}, {30, 12}}, 255, 0, 0, 5, true, join, 0));
        EXPECT_EQ(RedOf(*line), RedOf(*poly)) << join;
    }
    auto surface = MakeSurface(4, 4);
    CShapeCanvas c(surface.get());
    // A single point makes no segment, so the call reports failure.
    EXPECT_FALSE(DrawPolylinePixel(c, {{1, 1}}, 255, 0, 0, 3, false, false, 0));
}

// Overlapping pieces of one outline keep the largest coverage: nothing is doubled where they meet.
TEST(ShapeOutlines, JoinsNeverExceedFullCoverageAndCloseTheCorner)
{
    struct Case {
        const char* name;
        int width;
        bool join;
    };
    // With the join flag set, the width picks the kind of join: 3 gives cut corners and 6 gives
    // round ones.
    const Case cases[] = {{"mitre", 6, false}, {"round", 6, true}, {"chamfer", 3, true}, {"thin", 1, false}};
    for (const Case& c : cases) {
        auto surface = MakeSurface(60, 60);
        CShapeCanvas canvas(surface.get());
        EXPECT_TRUE(DrawPolylinePixel(canvas, {{10, 10}, {40, 10}, {40, 45}, {15, 30}}, 200, 0, 0, c.width,
                                      false, c.join, 0))
            << c.name;
        const Coverage got = RedOf(*surface);
        for (const auto& [at, red] : got) {
            // Drawing with 200 instead of 255 leaves room above full coverage, so a doubled piece
            // would show as a larger value instead of being hidden at the top of the byte's range.
            ASSERT_LE(red, 200) << c.name;
        }
        // Along both segments of the turn at (40, 10); the cut corner leaves out the vertex itself.
        EXPECT_EQ(200, got.at({25, 10})) << c.name;
        EXPECT_EQ(200, got.at({40, 25})) << c.name;
        if (c.width != 3) {
            EXPECT_EQ(200, got.at({40, 10})) << c.name;
        }
    }
}

TEST(ShapeOutlines, MitreReachesTheOuterCornerAndRoundJoinDoesNot)
{
    auto mitre = MakeSurface(60, 60);
    auto round = MakeSurface(60, 60);
    CShapeCanvas a(mitre.get());
    CShapeCanvas b(round.get());
    // A right-angle turn from a sloped segment into a level one.
    const std::vector<SIntPoint> points = {{10, 40}, {30, 20}, {50, 40}};
    // The segments run along (20, -20) and (20, 20), whose dot product is 0, so the mitre points
    // straight up. Its tip is at 20.5 - 5.66 = 14.84, while the round join ends at 20.5 - 4 =
    // 16.5, below the whole of pixel (30, 15).
    EXPECT_TRUE(DrawPolylinePixel(a, points, 255, 0, 0, 8, false, false, 0));
    EXPECT_TRUE(DrawPolylinePixel(b, points, 255, 0, 0, 8, false, true, 0));
    const Coverage m = RedOf(*mitre);
    const Coverage r = RedOf(*round);
    // The mitre point lies 4 * sqrt(2) above the vertex's centre (30.5, 20.5).
    EXPECT_EQ(255, m.at({30, 16}));
    EXPECT_EQ(0u, r.count({30, 15}));
    EXPECT_EQ(255, r.at({30, 17}));
}

TEST(ShapeOutlines, RectangleOutlinesInEachMode)
{
    auto surface = MakeSurface(30, 30);
    CShapeCanvas canvas(surface.get());
    EXPECT_TRUE(DrawRect(canvas, 5, 5, 20, 15, 10, 20, 30, 200, 3, false, 0));
    EXPECT_EQ((Pixel{10, 20, 30, 200}), Get(*surface, 5, 5));
    // The rectangle's last row is 5 + 15 - 1 = 19, so this pixel is on the bottom edge, and (15,
    // 12) is in the hollow middle.
    EXPECT_EQ((Pixel{10, 20, 30, 200}), Get(*surface, 15, 19));
    EXPECT_EQ((Pixel{0, 0, 0, 0}), Get(*surface, 15, 12));

    auto thin = MakeSurface(30, 30);
    CShapeCanvas t(thin.get());
    EXPECT_TRUE(DrawRectAlpha(t, 2, 2, 5, 4, 99, 1, false, 0));
    EXPECT_EQ(99, Get(*thin, 2, 2)[3]);
    EXPECT_EQ(99, Get(*thin, 6, 5)[3]);
    EXPECT_EQ(0, Get(*thin, 4, 3)[3]);
    // The alpha variant leaves the colour bytes as they were, here zero.
    EXPECT_EQ(0, Get(*thin, 2, 2)[0]);
}

TEST(ShapeOutlines, PolygonJoinFlagCutsThinCornersAndRoundsThickOnes)
{
    const std::vector<SIntPoint> square = {{10, 10}, {40, 10}, {40, 40}, {10, 40}};
    auto cut = MakeSurface(50, 50);
    auto sharp = MakeSurface(50, 50);
    auto round = MakeSurface(50, 50);
    CShapeCanvas a(cut.get());
    CShapeCanvas b(sharp.get());
    CShapeCanvas c(round.get());
    // Widths 3 and 4 lie on the two sides of the switch from cut to round joins, so changing that
    // limit breaks this test.
    EXPECT_TRUE(DrawPolygonPixel(a, square, 255, 0, 0, 3, true, 0));
    EXPECT_TRUE(DrawPolygonPixel(b, square, 255, 0, 0, 3, false, 0));
    EXPECT_TRUE(DrawPolygonPixel(c, square, 255, 0, 0, 4, true, 0));
    // The sharp square reaches its corner pixel; the cut one leaves it, 4 pixels in along each edge.
    EXPECT_EQ(255, Get(*sharp, 10, 10)[0]);
    EXPECT_EQ(0, Get(*cut, 9, 9)[0]);
    EXPECT_EQ(255, Get(*cut, 25, 9)[0]);
    // Round joins keep the corner point itself covered.
    EXPECT_EQ(255, Get(*round, 10, 10)[0]);
    // This pixel's centre is 3 left of and 3 above the corner's centre, about 4.2 away, beyond the
    // round join's radius of 2.
    EXPECT_EQ(0, Get(*round, 7, 7)[0]);
}

}  // namespace
