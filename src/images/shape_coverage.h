// What every shape of the shape rasteriser shares: sub-sample coverage, bounds, clip shapes and angles.
#pragma once

#include <algorithm>
#include <climits>
#include <functional>

namespace shapedraw {

// Called once for every scan position whose coverage is at least 1, rows top to bottom and left to right
// within a row. Positions are truncated toward zero, so a shape reaching past the left or top edge can
// call pixel 0 of a row or column twice; writers keep what the later call gives.
using PixelWriter = std::function<void(int x, int y, int coverage)>;

struct SPoint {
    double x = 0.0;
    double y = 0.0;
    bool operator==(const SPoint&) const = default;
};

// Coverage is counted on an 8 x 8 grid of samples at (dx + i / 8, dy + j / 8): n samples inside give
// n * 255 / 64, so all 64 give 255 and one gives 3.
int CoverageOfSamples(int inside);

// inner^2 <= x^2 + y^2 <= outer^2, both bounds included.
int RingCoverage(double dx, double dy, double inner_squared, double outer_squared);
// x^2 + y^2 <= r^2.
int DiscCoverage(double dx, double dy, double radius_squared);
// With u = x cos - y sin and v = x sin + y cos: (u / x radius)^2 + (v / y radius)^2 <= 1.
int EllipseCoverage(double cos_a, double sin_a, double dx, double dy, double x_radius, double y_radius);
// Inside the outer ellipse and, when both inner radii are above 0, not strictly inside the inner one.
int EllipseRingCoverage(double outer_x_radius, double outer_y_radius, double cos_a, double sin_a, double dx,
                        double dy, double inner_x_radius, double inner_y_radius);

// The integer rectangle a shape touches; empty is {INT_MAX, INT_MAX, INT_MIN, INT_MIN}.
struct CBounds {
    int left = INT_MAX;
    int top = INT_MAX;
    int right = INT_MIN;
    int bottom = INT_MIN;

    bool IsEmpty() const { return right < left || bottom < top; }
    void SetEmpty() { *this = CBounds{}; }
    void Extend(int x, int y);

    struct SRect {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        bool IsEmpty() const { return width <= 0 || height <= 0; }
    };
    // The part inside a width x height area; all zero when nothing is left.
    SRect ClipTo(int width, int height) const;
};

// A record that limits another shape's coverage.
struct SClipShape {
    enum Kind { kRing = 1, kFilledEllipse = 2 };
    int kind = 0;
    double centre_x = 0.0;
    double centre_y = 0.0;
    double inner_x_radius = 0.0;
    double inner_y_radius = 0.0;
    double outer_x_radius = 0.0;
    double outer_y_radius = 0.0;
    double cos_a = 1.0;
    double sin_a = 0.0;

    // The coverage at pixel (x, y), or -1 when it is below 1 or the kind is unknown.
    int Evaluate(int x, int y) const;
};

// Degrees reduced into 0-359 (-1 gives 359, -360 gives 0), then in radians.
double DegreesToRadians(int degrees);
// Degrees reduced into 0-359, in angle units: a turn is 65536.
int DegreesToAngleUnits(int degrees);
// The angle of (x, y) around (cx, cy) in angle units, growing clockwise on the screen from +x.
int PointAngleUnits(double x, double y, double cx, double cy);
// The same in whole degrees, 0-359.
int PointAngleDegrees(SPoint point, SPoint centre);

// An angle range in angle units; unset (-1) contains nothing. A range whose end lies before its start
// wraps through 0.
struct SAngleRange {
    int start = -1;
    int end = -1;
    bool Contains(int angle) const;
};

// Shapes refuse coordinates and radii beyond this: past it a 1/8 sample step no longer changes a squared
// distance, and no surface reaches it.
// A colour or alpha value held to what a byte stores.
inline int Clamp255(int v)
{
    return std::clamp(v, 0, 255);
}

inline constexpr double kMaxShapeCoordinate = 1073741824.0;

bool CoordinateUsable(double v);

// Truncation toward zero, held inside the int range (NaN gives 0) so that no far-off point is undefined.
int TruncToInt(double v);

// The integer scan steps k in [0, count) whose position start + k truncates to a pixel in [0, limit):
// positions in (-1, 0) truncate to pixel 0 and are kept. Empty when first > last.
struct SScanRange {
    long long first = 0;
    long long last = -1;
};
SScanRange ScanStepsOnTarget(double start, long long count, int limit);

}  // namespace shapedraw
