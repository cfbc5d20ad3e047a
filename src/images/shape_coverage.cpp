/*
 * Measures how much of a pixel a ring, disc or ellipse covers by testing 64 points in it, and
 * holds the bounds, clip, angle and truncation helpers that go with it. The sampling functions
 * walk the same grid and hand their count to CoverageOfSamples; SClipShape::Evaluate picks one of
 * the two ellipse tests by its kind. Angles are brought into one turn by ReduceDegrees or
 * IntoTurn, so that SAngleRange::Contains can compare plain integers. TruncToInt and
 * ScanStepsOnTarget both truncate toward zero, so position -0.5 belongs to pixel 0.
 */
#include "images/shape_coverage.h"

#include <algorithm>
#include <cmath>

namespace shapedraw {

namespace {

// An eighth is exact in binary, so the offsets 0 to 7/8 carry no rounding error of their own, and
// offset 1 already belongs to the next pixel.
constexpr double kSampleStep = 1.0 / 8.0;

// The remainder keeps the sign of the dividend, so a negative one needs a turn added: -450 leaves
// -90, which becomes 270.
int ReduceDegrees(int degrees)
{
    const int reduced = degrees % 360;
    return reduced < 0 ? reduced + 360 : reduced;
}

// One correction is enough because the callers pass less than a turn above zero or at most half a
// turn below it: -16384 becomes 49152.
int IntoTurn(double units)
{
    if (units < 0.0) {
        units += 65536.0;
    } else if (units > 65536.0) {
        units -= 65536.0;
    }
    return static_cast<int>(units);
}

}  // namespace

int CoverageOfSamples(int inside)
{
    // Multiplying first keeps the fraction until the division: 32 samples give 8160 / 64 = 127,
    // where dividing first would give 0.
    return inside >= 1 ? inside * 255 / 64 : 0;
}

int RingCoverage(double dx, double dy, double inner_squared, double outer_squared)
{
    int inside = 0;
    for (int j = 0; j < 8; ++j) {
        const double y = dy + j * kSampleStep;
        for (int i = 0; i < 8; ++i) {
            const double x = dx + i * kSampleStep;
            const double d = x * x + y * y;
            if (inner_squared <= d && d <= outer_squared) {
                ++inside;
            }
        }
    }
    return CoverageOfSamples(inside);
}

int DiscCoverage(double dx, double dy, double radius_squared)
{
    int inside = 0;
    for (int j = 0; j < 8; ++j) {
        const double y = dy + j * kSampleStep;
        for (int i = 0; i < 8; ++i) {
            const double x = dx + i * kSampleStep;
            if (x * x + y * y <= radius_squared) {
                ++inside;
            }
        }
    }
    return CoverageOfSamples(inside);
}

// Each sample is turned into the ellipse's own axes and scaled, which leaves a unit circle test. A
// zero radius makes the inverse infinite; the sum is then infinite or NaN, both fail the
// comparison, and the coverage is 0.
int EllipseCoverage(double cos_a, double sin_a, double dx, double dy, double x_radius, double y_radius)
{
    const double inv_x = 1.0 / x_radius;
    const double inv_y = 1.0 / y_radius;
    int inside = 0;
    for (int j = 0; j < 8; ++j) {
        const double y = dy + j * kSampleStep;
        for (int i = 0; i < 8; ++i) {
            const double x = dx + i * kSampleStep;
            const double u = (x * cos_a - y * sin_a) * inv_x;
            const double v = (x * sin_a + y * cos_a) * inv_y;
            if (u * u + v * v <= 1.0) {
                ++inside;
            }
        }
    }
    return CoverageOfSamples(inside);
}

int EllipseRingCoverage(double outer_x_radius, double outer_y_radius, double cos_a, double sin_a, double dx,
                        double dy, double inner_x_radius, double inner_y_radius)
{
    // With either inner radius at 0 or below the ellipse is solid, and the flag also keeps the
    // inverses from dividing by zero.
    const bool has_hole = inner_x_radius > 0.0 && inner_y_radius > 0.0;
    const double inv_ox = 1.0 / outer_x_radius;
    const double inv_oy = 1.0 / outer_y_radius;
    const double inv_ix = has_hole ? 1.0 / inner_x_radius : 0.0;
    const double inv_iy = has_hole ? 1.0 / inner_y_radius : 0.0;
    int inside = 0;
    for (int j = 0; j < 8; ++j) {
        const double y = dy + j * kSampleStep;
        for (int i = 0; i < 8; ++i) {
            const double x = dx + i * kSampleStep;
            const double u = x * cos_a - y * sin_a;
            const double v = x * sin_a + y * cos_a;
            if (has_hole) {
                const double hu = u * inv_ix;
                const double hv = v * inv_iy;
                if (hv * hv + hu * hu < 1.0) {
                    continue;
                }
            }
            const double ou = u * inv_ox;
            const double ov = v * inv_oy;
            if (ov * ov + ou * ou <= 1.0) {
                ++inside;
            }
        }
    }
    return CoverageOfSamples(inside);
}

void CBounds::Extend(int x, int y)
{
    // Empty bounds hold INT_MAX and INT_MIN, so the first point replaces all four sides without a
    // special case.
    left = std::min(left, x);
    top = std::min(top, y);
    right = std::max(right, x);
    bottom = std::max(bottom, y);
}

CBounds::SRect CBounds::ClipTo(int width, int height) const
{
    if (width < 1 || height < 1 || IsEmpty()) {
        return {};
    }
    const int l = std::max(left, 0);
    const int t = std::max(top, 0);
    const int r = std::min(right, width - 1);
    const int b = std::min(bottom, height - 1);
    if (r < l || b < t) {
        return {};
    }
    // Right and bottom are inclusive, hence the + 1: columns -5 to 10 in a width of 8 become l =
    // 0, r = 7 and width 8. Clipping first keeps the subtraction from overflowing.
    return {l, t, r - l + 1, b - t + 1};
}

int SClipShape::Evaluate(int x, int y) const
{
    const double dx = x - centre_x;
    const double dy = y - centre_y;
    int coverage = 0;
    if (kind == kRing) {
        coverage = EllipseRingCoverage(outer_x_radius, outer_y_radius, cos_a, sin_a, dx, dy, inner_x_radius,
                                       inner_y_radius);
    } else if (kind == kFilledEllipse) {
        coverage = EllipseCoverage(cos_a, sin_a, dx, dy, outer_x_radius, outer_y_radius);
    }
    return coverage >= 1 ? coverage : -1;
}

double DegreesToRadians(int degrees)
{
    return ReduceDegrees(degrees) * 0.017453292519943295;
}

int DegreesToAngleUnits(int degrees)
{
    return IntoTurn(ReduceDegrees(degrees) * 182.04444444444445);
}

int PointAngleUnits(double x, double y, double cx, double cy)
{
    return IntoTurn(std::atan2(y - cy, x - cx) * 10430.378350470453);
}

// The angle is cut to whole degrees before it is reduced, so it truncates toward +x from both
// sides: 45.5 gives 45, and -45.5 gives -45, then 315.
int PointAngleDegrees(SPoint point, SPoint centre)
{
    return ReduceDegrees(
        static_cast<int>(std::atan2(point.y - centre.y, point.x - centre.x) * 57.29577951308232));
}

bool SAngleRange::Contains(int angle) const
{
    if (start < 0 || end < 0) {
        return false;
    }
    if (end >= start) {
        return start <= angle && angle <= end;
    }
    // A wrapped range is two pieces joined at 0: start 60000 and end 5000 hold 62000 and 1000 but
    // not 30000.
    return angle >= start || angle <= end;
}

bool CoordinateUsable(double v)
{
    return std::isfinite(v) && std::fabs(v) <= kMaxShapeCoordinate;
}

int TruncToInt(double v)
{
    if (!(v == v)) {
        return 0;
    }
    // Converting a double outside the int range is undefined, so the clamp has to come before the
    // cast; infinities end at the limits.
    return static_cast<int>(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0));
}

SScanRange ScanStepsOnTarget(double start, long long count, int limit)
{
    SScanRange range;
    if (count <= 0 || limit <= 0 || !std::isfinite(start)) {
        return range;
    }
    // Estimates a step or two wide of the true ends, then settles them on the exact truncation test.
    const double first_estimate = std::max(0.0, std::floor(-1.0 - start) - 1.0);
    const double last_estimate = std::min(static_cast<double>(count - 1), std::ceil(limit - start) + 1.0);
    // Comparing while still in double keeps a huge start such as -1e300 away from the integer
    // casts below.
    if (first_estimate > last_estimate) {
        return range;
    }
    long long first = static_cast<long long>(first_estimate);
    long long last = static_cast<long long>(last_estimate);
    auto on_target = [&](long long k) {
        const double p = start + static_cast<double>(k);
        return p > -1.0 && p < static_cast<double>(limit);
    };
    // With start -3.5, count 10 and limit 4 the estimates are 1 and 9, and they settle on 3 and 7,
    // positions -0.5 to 3.5. When no step passes, first moves beyond last, which is the empty
    // range.
    while (first <= last && !on_target(first)) {
        ++first;
    }
    while (last >= first && !on_target(last)) {
        --last;
    }
    range.first = first;
    range.last = last;
    return range;
}

}  // namespace shapedraw
