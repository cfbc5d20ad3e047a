#include "images/shape_circles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <thread>
#include <utility>
#include <vector>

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

PixelWriter Capture(Coverage& into)
{
    return [&into](int x, int y, int c) { into[{x, y}] = c; };
}

struct Canvas {
    testfixture::SurfaceRef surface;
    CShapeCanvas canvas;
    Canvas(int w, int h) : surface(MakeSurface(w, h)), canvas(surface.get()) {}
};

TEST(ShapeCircles, OutlineRingSpansTheLineWidth)
{
    Canvas c(48, 48);
    Coverage thin;
    ASSERT_TRUE(DrawEllipse(c.canvas, 20.5, 20.5, 10.0, 1, Capture(thin)));
    // Inner radius 9.5 and outer 10.5: the pixel whose samples lie 9.5 to 10.4 right of the centre is
    // wholly inside the ring, the centre and the pixel 12 away are not touched.
    EXPECT_EQ(255, thin.at({30, 20}));
    EXPECT_EQ(0u, thin.count({20, 20}));
    EXPECT_EQ(0u, thin.count({32, 20}));
    EXPECT_EQ(0u, thin.count({28, 20}));

    Coverage thick;
    ASSERT_TRUE(DrawEllipse(c.canvas, 20.5, 20.5, 10.0, 30, Capture(thick)));
    // Inner radius below 0 becomes 0: a disc of radius 25.
    EXPECT_EQ(255, thick.at({20, 20}));
    EXPECT_EQ(255, thick.at({40, 20}));

    Coverage none;
    EXPECT_FALSE(DrawEllipse(c.canvas, 20.5, 20.5, 0.0, 1, Capture(none)));
    CShapeCanvas empty;
    EXPECT_FALSE(DrawEllipse(empty, 20.5, 20.5, 10.0, 1, Capture(none)));
    EXPECT_TRUE(none.empty());
}

// Rotating radii (20, 10) by 90 degrees runs the x radius vertically: the same pixels as radii (10, 20)
// unrotated, up to samples that sit exactly on the edge.
TEST(ShapeCircles, QuarterTurnSwapsTheRadii)
{
    Canvas c(64, 64);
    for (int line_width : {0, 3}) {
        Coverage turned;
        Coverage upright;
        if (line_width == 0) {
            ASSERT_TRUE(FillEllipseCore(c.canvas, 32.0, 32.0, 20.0, 10.0, 90, Capture(turned)));
            ASSERT_TRUE(FillEllipseCore(c.canvas, 32.0, 32.0, 10.0, 20.0, 0, Capture(upright)));
        } else {
            ASSERT_TRUE(DrawEllipseCore(c.canvas, 32.0, 32.0, 20.0, 10.0, line_width, 90, Capture(turned)));
            ASSERT_TRUE(DrawEllipseCore(c.canvas, 32.0, 32.0, 10.0, 20.0, line_width, 0, Capture(upright)));
        }
        ASSERT_GT(upright.size(), 100u);
        int differing = 0;
        for (const auto& [at, v] : upright) {
            const int w = turned.count(at) ? turned.at(at) : 0;
            differing += std::abs(w - v) > 16 ? 1 : 0;
        }
        for (const auto& [at, v] : turned) {
            differing += upright.count(at) ? 0 : (v > 16 ? 1 : 0);
        }
        EXPECT_EQ(0, differing) << "line width " << line_width;
        // The long axis runs down: the fill reaches 15 pixels below the centre and the ring 19, while
        // 15 to the right is outside both.
        EXPECT_EQ(255, turned.at(line_width == 0 ? std::pair{32, 47} : std::pair{32, 51})) << line_width;
        EXPECT_EQ(0u, turned.count({47, 32})) << line_width;
    }
}

TEST(ShapeCircles, DiscScanReachesPixelZeroFromJustPastTheEdge)
{
    Canvas c(8, 8);
    std::vector<std::pair<int, int>> calls;
    ASSERT_TRUE(FillEllipse(c.canvas, 0.5, 0.5, 3.0, nullptr, [&](int x, int y, int) {
        calls.push_back({x, y});
    }));
    // Positions -0.5 and 0.5 both truncate to pixel 0.
    int zero_zero = 0;
    for (auto p : calls) {
        zero_zero += p == std::pair{0, 0} ? 1 : 0;
    }
    EXPECT_EQ(4, zero_zero);
    // Through the standard writer the surface takes what it can and nothing beyond its edges.
    ASSERT_TRUE(
        FillEllipse(c.canvas, 0.5, 0.5, 3.0, nullptr, MakeWriter(c.canvas, kModePixel, 255, 0, 0, 0)));
    EXPECT_GT(Get(*c.surface, 0, 0)[0], 0);
    EXPECT_GE(c.canvas.DirtyRect().left, 0);
    EXPECT_LE(c.canvas.DirtyRect().right, 7);
}

// The scan covers only the target's area, so radii far beyond it cost no more than the area.
TEST(ShapeCircles, HugeRadiiFinishQuickly)
{
    Canvas c(64, 64);
    const uint64_t start = testsupport::ThreadCpuMilliseconds();
    Coverage ring;
    ASSERT_TRUE(DrawEllipse(c.canvas, 32.0, 32.0 - 1.0e8, 1.0e8, 4, Capture(ring)));
    EXPECT_EQ(255, ring.at({32, 31}));
    EXPECT_EQ(0u, ring.count({32, 40}));
    Coverage disc;
    ASSERT_TRUE(FillEllipse(c.canvas, 0.0, 0.0, 1.0e9, nullptr, Capture(disc)));
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            ASSERT_EQ(255, disc.at({x, y}));
        }
    }
    Coverage ellipse;
    ASSERT_TRUE(DrawEllipseCore(c.canvas, 32.0, 32.0, 1.0e8, 5.0e7, 2, 30, Capture(ellipse)));
    ASSERT_TRUE(FillEllipseCore(c.canvas, 32.0, 32.0, 1.0e8, 5.0e7, 30, Capture(ellipse)));
    EXPECT_EQ(255, ellipse.at({10, 10}));
    CPieFill pie(c.canvas);
    pie.centre_x = 32.0;
    pie.centre_y = 32.0;
    pie.x_radius = 60000.0;
    pie.y_radius = 60000.0;
    pie.start = 0;
    pie.sweep = 90;
    Coverage wedge;
    ASSERT_TRUE(pie.Fill(Capture(wedge)));
    EXPECT_EQ(255, wedge.at({50, 50}));
    EXPECT_EQ(0u, wedge.count({10, 10}));
    EXPECT_TRUE(
        CArc::DrawPixel(c.canvas, 32, 32, kMaxArcRadius, kMaxArcRadius, 0, 90, 255, 0, 0, 3, true, 0));
    EXPECT_TRUE(DrawPiePixel(c.canvas, 32, 32, kMaxArcRadius, kMaxArcRadius, 0, 90, 0, 255, 0, 5, 0));
    EXPECT_LT(testsupport::ThreadCpuMilliseconds() - start, 5000u);

    // Past the bounds the shapes are refused rather than drawn imprecisely.
    Coverage refused;
    EXPECT_FALSE(FillEllipse(c.canvas, 0.0, 0.0, 4.0e9, nullptr, Capture(refused)));
    EXPECT_FALSE(FillEllipse(c.canvas, std::nan(""), 0.0, 4.0, nullptr, Capture(refused)));
    EXPECT_FALSE(CArc::DrawPixel(c.canvas, 32, 32, kMaxArcRadius * 2, 10.0, 0, 90, 255, 0, 0, 3, true, 0));
    EXPECT_TRUE(refused.empty());
}

Coverage ArcCoverage(IShapeTarget& target, double cx, double cy, double r, int start, int sweep, int width,
                     bool round_caps)
{
    CArc arc(target);
    arc.centre_x = cx;
    arc.centre_y = cy;
    arc.x_radius = r;
    arc.y_radius = r;
    arc.start = start;
    arc.sweep = sweep;
    arc.line_width = width;
    arc.round_caps = round_caps;
    Coverage out;
    EXPECT_TRUE(arc.Prepare());
    EXPECT_TRUE(target.ResetCoverage());
    EXPECT_TRUE(arc.Draw(kModeCoverage));
    const CSpanList& list = target.Coverage();
    for (int y = 0; y < list.Height(); ++y) {
        for (int x = 0; x < list.Width(); ++x) {
            if (list.At(x, y) > 0) {
                out[{x, y}] = list.At(x, y);
            }
        }
    }
    return out;
}

TEST(ShapeArcs, SweepOfNothingOrAFullTurnKeepsOnlyTheStartAngle)
{
    Canvas c(48, 48);
    for (int sweep : {0, 360}) {
        // Centre on a whole position so that the scan passes through angle 0 exactly.
        const Coverage got = ArcCoverage(c.canvas, 20.0, 20.0, 10.0, 0, sweep, 2, false);
        ASSERT_FALSE(got.empty()) << sweep;
        for (const auto& [at, v] : got) {
            EXPECT_EQ(20, at.second) << sweep;
            EXPECT_GT(at.first, 20) << sweep;
        }
    }
}

TEST(ShapeArcs, NegativeStartOrSweepDrawsNothingAndSucceeds)
{
    for (auto [start, sweep] : {std::pair{-10, 90}, std::pair{10, -90}}) {
        Canvas c(48, 48);
        EXPECT_TRUE(CArc::DrawPixel(c.canvas, 20, 20, 10.0, 10.0, start, sweep, 255, 255, 255, 3, true, 0));
        for (int y = 0; y < 48; ++y) {
            for (int x = 0; x < 48; ++x) {
                ASSERT_EQ((Pixel{0, 0, 0, 0}), Get(*c.surface, x, y));
            }
        }
    }
}

// The round cap of a 30-wide arc is a disc of radius 15 + 10 percent = 16.5 about the end point, kept
// within the ring.
TEST(ShapeArcs, RoundCapRadiusGrowsByATenth)
{
    Canvas c(128, 128);
    const Coverage capped = ArcCoverage(c.canvas, 60.0, 60.0, 30.0, 0, 90, 30, true);
    const Coverage square = ArcCoverage(c.canvas, 60.0, 60.0, 30.0, 0, 90, 30, false);
    // Above the start point (90, 60), outside the angle range.
    EXPECT_EQ(0u, square.count({90, 50}));
    EXPECT_EQ(255, capped.at({90, 50}));
    EXPECT_EQ(255, capped.at({90, 44}));
    EXPECT_EQ(DiscCoverage(0.5, -16.5, 16.5 * 16.5), capped.at({90, 43}));
    EXPECT_EQ(0u, capped.count({90, 42}));
    // A width of 2 gets a radius of 1 + 1.
    const Coverage small = ArcCoverage(c.canvas, 60.0, 60.0, 30.0, 0, 90, 2, true);
    EXPECT_EQ(DiscCoverage(0.0, -2.0, 4.0), small.at({90, 58}));
}

TEST(ShapeArcs, ArcPlacedByRectangleMatchesArcPlacedByCentre)
{
    Canvas a(64, 64);
    Canvas b(64, 64);
    EXPECT_TRUE(CArc::DrawPixelAlpha(a.canvas, 30, 30, 20.0, 10.0, 45, 200, 9, 8, 7, 200, 4, true, 20));
    EXPECT_TRUE(CArc::DrawPixelAlphaInRect(b.canvas, 10, 20, 40, 20, 45, 200, 9, 8, 7, 200, 4, true, 20));
    int drawn = 0;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            ASSERT_EQ(Get(*a.surface, x, y), Get(*b.surface, x, y)) << x << "," << y;
            drawn += Get(*a.surface, x, y)[3] > 0 ? 1 : 0;
        }
    }
    EXPECT_GT(drawn, 50);
}

TEST(ShapePies, FillRangeWrapsThroughZero)
{
    Canvas c(100, 100);
    CPieFill pie(c.canvas);
    pie.centre_x = 50.5;
    pie.centre_y = 50.5;
    pie.x_radius = 30.0;
    pie.y_radius = 30.0;
    pie.start = 300;
    pie.sweep = 120;
    Coverage got;
    ASSERT_TRUE(pie.Fill(Capture(got)));
    EXPECT_EQ(255, got.at({70, 50}));    // 0 degrees
    EXPECT_EQ(255, got.at({65, 35}));    // 315 degrees
    EXPECT_EQ(255, got.at({65, 62}));    // about 39 degrees
    EXPECT_EQ(0u, got.count({50, 70}));  // 90 degrees
    EXPECT_EQ(0u, got.count({30, 50}));  // 180 degrees
    EXPECT_EQ(0u, got.count({50, 30}));  // 270 degrees
}

TEST(ShapePies, OutlinesDrawTheArcAndBothRadii)
{
    for (int width : {1, 6}) {
        Canvas c(64, 64);
        ASSERT_TRUE(DrawPiePixel(c.canvas, 30, 30, 20.0, 20.0, 0, 90, 255, 0, 0, width, 0)) << width;
        // Both radii, the arc between them, and nothing on the far side.
        EXPECT_EQ(255, Get(*c.surface, 40, 30)[0]) << width;
        EXPECT_EQ(255, Get(*c.surface, 30, 40)[0]) << width;
        int on_arc = 0;
        for (int y = 43; y <= 45; ++y) {
            for (int x = 43; x <= 45; ++x) {
                on_arc += Get(*c.surface, x, y)[0] == 255 ? 1 : 0;
            }
        }
        EXPECT_GT(on_arc, 0) << width;
        EXPECT_EQ(0, Get(*c.surface, 16, 16)[0]) << width;
        EXPECT_EQ(0, Get(*c.surface, 38, 38)[0]) << width;
    }
    Canvas c(16, 16);
    EXPECT_FALSE(DrawPiePixel(c.canvas, 8, 8, 0.0, 5.0, 0, 90, 255, 0, 0, 3, 0));
}

// The shapes keep no state between calls: two threads drawing on canvases of their own get what one
// thread gets.
TEST(ShapeThreads, TwoThreadsOnTheirOwnCanvasesMatchSequentialResults)
{
    auto draw = [](IShapeTarget& t) {
        for (int i = 0; i < 3; ++i) {
            DrawEllipse(t, 30.5, 30.5, 12.0 + i, 3, MakeWriter(t, kModePixel, 200, 100, 50, 0));
            CArc::DrawPixelAlpha(t, 30, 30, 20.0, 14.0, 30 * i, 120, 1, 2, 3, 180, 5, true, 15 * i);
            DrawPie(t, 20, 40, 15.0, 10.0, 200, 100, 9, 9, 9, 99, 4, 10);
            DrawPolygon(t, {{5, 5}, {55, 10}, {40, 50}, {10, 40}}, 7, 77, 177, 250, 3 + i, i == 1, 5 * i);
            DrawLine(t, 0, 63, 63, 0, 30, 60, 90, 120, 2 + i, true, 0);
        }
    };
    Canvas seq_a(64, 64);
    Canvas seq_b(64, 64);
    draw(seq_a.canvas);
    draw(seq_b.canvas);
    Canvas par_a(64, 64);
    Canvas par_b(64, 64);
    std::thread t1([&] { draw(par_a.canvas); });
    std::thread t2([&] { draw(par_b.canvas); });
    t1.join();
    t2.join();
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            ASSERT_EQ(Get(*seq_a.surface, x, y), Get(*par_a.surface, x, y));
            ASSERT_EQ(Get(*seq_b.surface, x, y), Get(*par_b.surface, x, y));
        }
    }
}

}  // namespace
