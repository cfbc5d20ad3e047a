/*
 * Calls the line, polyline, polygon, rectangle, ellipse, arc and pie drawing functions 150 times
 * on one 32 x 32 canvas, with arguments drawn at random from tables that mix extreme and ordinary
 * values. Pixels are not compared: the test passes if the calls return and their total processor
 * time stays under the limit. All rounds share the canvas, so whatever one shape leaves on it is
 * there when the next one starts.
 */
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <vector>

#include "images/rect_fill.h"
#include "images/shape_canvas.h"
#include "images/shape_circles.h"
#include "images/shape_lines.h"
#include "images/shape_outlines.h"
#include "support/thread_cpu_time.h"
#include "surface_fixture.h"

namespace {

using namespace shapedraw;

// Script arguments reach the shapes unchecked: every entry point must take the extremes of an int (and
// the radii built from them) without undefined arithmetic, writes outside the surface or long scans.
// The sanitizers of the check build catch the first two; the thread's processor time the last.
TEST(ShapeExtremes, EveryEntryPointTakesExtremeArguments)
{
    const int coords[] = {INT_MIN, -1000000000, -40, -1, 0, 5, 31, 32, 1000000000, INT_MAX};
    const int widths[] = {INT_MIN, -5, 0, 1, 2, 3, 4, 9, 1000000, INT_MAX};
    const int angles[] = {INT_MIN, -361, -90, 0, 45, 360, 1000, INT_MAX};
    const double radii[] = {-3.0, 0.0, 0.4, 7.5, 40.0, 70000.0, 1.0e9, 1.0e300};
    // The fixed seed repeats the same choices on each run with one standard library, though
    // uniform_int_distribution may map them differently in another. Adding or moving a pick shifts
    // the values of all later ones.
    std::mt19937 rng(1234);
    // Takes the table by reference so that std::size still sees an array. The distribution
    // includes both of its bounds, hence the minus one.
    auto pick = [&rng](const auto& table) {
        return table[std::uniform_int_distribution<std::size_t>(0, std::size(table) - 1)(rng)];
    };
    auto surface = testfixture::MakeSurface(32, 32);
    CShapeCanvas canvas(surface.get());
    const uint64_t start = testsupport::ThreadCpuMilliseconds();
    for (int round = 0; round < 150; ++round) {
        const int x0 = pick(coords), y0 = pick(coords), x1 = pick(coords), y1 = pick(coords);
        const int w = pick(widths), a = pick(angles), a2 = pick(angles);
        const double rx = pick(radii), ry = pick(radii);
        const bool flag = (round & 1) != 0;
        DrawLine(canvas, x0, y0, x1, y1, 1, 2, 3, 4, w, flag, a);
        DrawLinePixel(canvas, x0, y0, 16, 16, 1, 2, 3, w, !flag, a);
        DrawPolyline(canvas, {{x0, y0}, {x1, y1}, {16, 16}, {x1, y0}}, 5, 6, 7, 8, w, flag, !flag, a);
        DrawPolygonAlpha(canvas, {{x0, y0}, {x1, 3}, {20, y1}}, 9, w, flag, a);
        DrawRect(canvas, x0, y0, x1, y1, 1, 1, 1, 1, w, flag, a);
        // Adding 0.5 converts the coordinate to double first, so INT_MAX becomes 2147483647.5
        // without integer overflow.
        DrawEllipse(canvas, x0 + 0.5, y0 + 0.5, rx, w, MakeWriter(canvas, kModePixel, 1, 2, 3, 4));
        DrawEllipseCore(canvas, x0 + 0.5, y1 + 0.5, rx, ry, w, a, MakeWriter(canvas, kModeAlpha, 0, 0, 0, 9));
        FillEllipse(canvas, 16.0, y0 + 0.5, rx, nullptr, MakeWriter(canvas, kModePixelAlpha, 1, 2, 3, 4));
        FillEllipseCore(canvas, x1 + 0.5, 16.0, rx, ry, a, MakeWriter(canvas, kModePixel, 1, 2, 3, 4));
        CArc::DrawPixelAlpha(canvas, x0, y0, rx, ry, a, a2, 1, 2, 3, 4, w, flag, a2);
        CArc::DrawAlphaInRect(canvas, x0, y0, x1, y1, a, a2, 7, w, !flag, a);
        DrawPie(canvas, 16, 16, rx, ry, a, a2, 1, 2, 3, 4, w, a);
        DrawPieInRect(canvas, x0, y1, x1, y0, a2, a, 1, 2, 3, 4, w, a2);
        CPieFill pie(canvas);
        pie.centre_x = x0 + 0.5;
        pie.centre_y = 16.0;
        pie.x_radius = rx;
        pie.y_radius = ry;
        pie.start = a;
        pie.sweep = a2;
        pie.rotation = a;
        pie.Fill(MakeWriter(canvas, kModePixel, 1, 1, 1, 1));
        canvas.DrawThinLinePixel(x0, y0, x1, y1, 1, 2, 3);
    }
    EXPECT_LT(testsupport::ThreadCpuMilliseconds() - start, 20000u);
}

}  // namespace
