/*
 * Draws and fills circles, ellipses, arcs and pies by scanning the square around the shape and
 * asking a coverage function how much of each pixel it takes. Circles, ellipses and filled pies
 * hand each covered pixel straight to a writer, while arcs and thick pie outlines gather in the
 * target's coverage buffer and are composited once as a whole. Arcs and pies first build a point
 * set by walking the ellipse; it supplies the end points for caps and radii, the angle range for
 * the pixel tests and a centre that rotation may have moved. That set must therefore be ready
 * before anything is scanned. Thin pie outlines skip the buffer here and pass their points on as
 * polylines.
 */
#include "images/shape_circles.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "images/shape_lines.h"
#include "images/shape_outlines.h"

namespace shapedraw {

namespace {

// Callers pass the radii with half the line width added, so the outer edge of a stroke is tested
// as well as its centre line. This runs before Width or Height is read and before positions are
// turned into step counts.
bool Usable(IShapeTarget& target, std::initializer_list<double> values)
{
    if (target.Surface() == nullptr) {
        return false;
    }
    return std::all_of(values.begin(), values.end(), [](double v) { return CoordinateUsable(v); });
}

// The steps of a scan that can land on the drawing area, with one step of slack at each end so that the
// positions themselves, computed as the shape computes them, decide the edge pixels.
SScanRange Steps(double start, long long count, int limit)
{
    SScanRange r = ScanStepsOnTarget(start, count, limit);
    if (r.first <= r.last) {
        // The clamps keep the slack inside 0..count-1, so no step is invented that the shape does
        // not have. The slack can still put a position just off the drawing area, so a writer has
        // to cope with such pixels.
        r.first = std::max(0LL, r.first - 1);
        r.last = std::min(count - 1, r.last + 1);
    }
    return r;
}

// Positions from start while position <= end, stepping by 1.
long long CountUpTo(double start, double end)
{
    // Both ends count when the distance is whole: 4.5 to 16.5 gives floor(12) + 1 = 13 positions.
    // From 2.25 to 7.0 gives 5, the last at 6.25. An end before the start gives 0.
    return end >= start ? static_cast<long long>(std::floor(end - start)) + 1 : 0;
}

// Scans the square of side trunc(2 R) whose corner is (centre - R), calling body(dx, dy, x, y) with the
// offsets from the centre and the positions.
template <typename Body>
void ScanSquare(IShapeTarget& target, double centre_x, double centre_y, double r, Body body)
{
    // With r = 5.5 and a centre of 10.5 this is 11 steps: offsets -5.5 to 4.5, positions 5 to 15.
    // The far edge at +r is not visited, unlike the scans that count with CountUpTo.
    const long long n = static_cast<long long>(2.0 * r);
    const SScanRange rows = Steps(centre_y - r, n, target.Height());
    const SScanRange columns = Steps(centre_x - r, n, target.Width());
    for (long long j = rows.first; j <= rows.last; ++j) {
        const double dy = static_cast<double>(j) - r;
        for (long long i = columns.first; i <= columns.last; ++i) {
            const double dx = static_cast<double>(i) - r;
            body(dx, dy, centre_x + dx, centre_y + dy);
        }
    }
}

// The inner radii stop at 0 when the line is wider than the ellipse: radius 3 with h = 5 gives a
// ring from 0 to 8. c and s must come from the same angle the caller uses for its coverage tests,
// so that clip and ring turn together.
SClipShape RingClip(double centre_x, double centre_y, double x_radius, double y_radius, double h, double c,
                    double s)
{
    SClipShape clip;
    clip.kind = SClipShape::kRing;
    clip.centre_x = centre_x;
    clip.centre_y = centre_y;
    clip.inner_x_radius = std::max(x_radius - h, 0.0);
    clip.inner_y_radius = std::max(y_radius - h, 0.0);
    clip.outer_x_radius = x_radius + h;
    clip.outer_y_radius = y_radius + h;
    clip.cos_a = c;
    clip.sin_a = s;
    return clip;
}

// Prepare has to come before Draw: it fills the point set and moves the centre, and Draw reads
// both. If it refuses the input, nothing is drawn and the answer is false.
bool ArcInMode(IShapeTarget& target, int mode, double centre_x, double centre_y, double x_radius,
               double y_radius, int start, int sweep, SColour colour, int line_width, bool round_caps,
               int rotation)
{
    CArc arc(target);
    arc.centre_x = centre_x;
    arc.centre_y = centre_y;
    arc.x_radius = x_radius;
    arc.y_radius = y_radius;
    arc.start = start;
    arc.sweep = sweep;
    arc.red = colour.red;
    arc.green = colour.green;
    arc.blue = colour.blue;
    arc.alpha = colour.alpha;
    arc.line_width = line_width;
    arc.round_caps = round_caps;
    arc.rotation = rotation;
    return arc.Prepare() && arc.Draw(mode);
}

// Draws each quadrant's points as a polyline of their own, since the four lists are walked
// separately and joining them would add lines between their ends. Once called it answers true,
// even when too few points were found to draw anything.
bool PieThin(IShapeTarget& target, int mode, const CArcPoints& points, SColour colour)
{
    SOutlineRecord outline;
    outline.target = &target;
    outline.red = colour.red;
    outline.green = colour.green;
    outline.blue = colour.blue;
    outline.alpha = colour.alpha;
    outline.line_width = 0;
    for (int q = 0; q < 4; ++q) {
        const auto& xs = points.xs[static_cast<std::size_t>(q)];
        const auto& ys = points.ys[static_cast<std::size_t>(q)];
        // A quadrant outside the angle range has no points, and a single point makes no line.
        if (xs.size() < 2) {
            continue;
        }
        CSpanBuffer list;
        for (std::size_t i = 0; i < xs.size(); ++i) {
            list.AddPoint(xs[i], ys[i], false);
        }
        RasterizePolyline(outline, mode, list);
    }
    // The two radii form one polyline: start point, centre, end point. If only one end was found,
    // a single radius is drawn; if neither was, the centre stands alone and is dropped by the size
    // test below.
    CSpanBuffer radii;
    SPoint p;
    if (points.NearestStart(p)) {
        radii.AddPoint(p.x, p.y, false);
    }
    radii.AddPoint(points.centre_x, points.centre_y, false);
    if (points.NearestEnd(p)) {
        radii.AddPoint(p.x, p.y, false);
    }
    if (radii.Size() >= 2) {
        RasterizePolyline(outline, mode, radii);
    }
    return true;
}

// Builds the arc band and both radii in the coverage buffer and composites them together, so that
// a translucent colour is not applied twice where they overlap.
bool PieThick(IShapeTarget& target, int mode, const CArcPoints& points, double x_radius, double y_radius,
              int line_width, int rotation, SColour colour)
{
    // The buffer has to be reset here because the arc below is drawn in coverage mode, which adds
    // to whatever the buffer already holds.
    if (!target.ResetCoverage()) {
        return false;
    }
    CArc body(target);
    body.centre_x = points.centre_x;
    body.centre_y = points.centre_y;
    body.x_radius = x_radius;
    body.y_radius = y_radius;
    body.line_width = line_width;
    body.rotation = rotation;
    // The finished point set is copied in and Prepare is not called: the points and the centre are
    // already rotated, and preparing again would turn them a second time.
    body.points = points;
    body.Draw(kModeCoverage);

    // The extended caps of the radii reach past the ring and are cut off at its outer edge.
    const double h = line_width * 0.5;
    const double theta = DegreesToRadians(360 - rotation % 360);
    SClipShape clip;
    clip.kind = SClipShape::kFilledEllipse;
    clip.centre_x = points.centre_x;
    clip.centre_y = points.centre_y;
    clip.outer_x_radius = x_radius + h;
    clip.outer_y_radius = y_radius + h;
    clip.cos_a = std::cos(theta);
    clip.sin_a = std::sin(theta);
    const SPoint centre{points.centre_x, points.centre_y};
    SPoint from;
    SPoint to;
    const bool has_start = points.NearestStart(from);
    const bool has_end = points.NearestEnd(to);
    // The first radius is given the far end of the second only when both ends were found;
    // otherwise it is an ordinary line. The second radius is added afterwards in either case. Each
    // is capped in full at its outer end only, and the clip trims those caps.
    if (has_start && has_end) {
        DrawMitredSegment(target, from, centre, to, line_width, kCapFull, &clip);
    } else if (has_start) {
        AddThickLine(target, line_width, kCapFull, kCapNone, &clip, from, centre);
    }
    if (has_end) {
        AddThickLine(target, line_width, kCapNone, kCapFull, &clip, centre, to);
    }
    target.MarkShapeDirty(mode, colour.red, colour.green, colour.blue, colour.alpha);
    target.Coverage().Clear();
    return true;
}

// Widths below 2, including 0 and negative ones, take the polyline route; from 2 upwards the
// outline goes through the coverage buffer. The point set is prepared once here for both.
bool PieInMode(IShapeTarget& target, int mode, double centre_x, double centre_y, double x_radius,
               double y_radius, int start, int sweep, SColour colour, int line_width, int rotation)
{
    CArcPoints points;
    if (!PreparePoints(target, CArcPoints::kPie, centre_x, centre_y, x_radius, y_radius, start, sweep,
                       rotation, points)) {
        return false;
    }
    if (line_width < 2) {
        return PieThin(target, mode, points, colour);
    }
    return PieThick(target, mode, points, x_radius, y_radius, line_width, rotation, colour);
}

}  // namespace

// A circle needs no rotation, so this compares squared distances with squared radii. Centre 10.5,
// radius 5 and width 2 give an outer radius of 6, so positions run from 4.5 to 16.5. Each position
// is computed from the start rather than by repeated adding, so rounding errors do not build up
// along a row.
bool DrawEllipse(IShapeTarget& target, double centre_x, double centre_y, double radius, int line_width,
                 const PixelWriter& writer)
{
    const double h = line_width * 0.5;
    const double outer = radius + h;
    if (radius <= 0.0 || !Usable(target, {centre_x, centre_y, radius, outer})) {
        return false;
    }
    // A line wider than twice the radius would make this negative, and squaring would turn it into
    // a hole; 0 leaves the middle filled.
    const double inner = std::max(radius - h, 0.0);
    const double inner_squared = inner * inner;
    const double outer_squared = outer * outer;
    const double start_y = centre_y - outer;
    const double start_x = centre_x - outer;
    const long long rows_count = CountUpTo(start_y, centre_y + outer);
    const long long columns_count = CountUpTo(start_x, centre_x + outer);
    const SScanRange rows = Steps(start_y, rows_count, target.Height());
    const SScanRange columns = Steps(start_x, columns_count, target.Width());
    for (long long j = rows.first; j <= rows.last; ++j) {
        const double y = start_y + static_cast<double>(j);
        for (long long i = columns.first; i <= columns.last; ++i) {
            const double x = start_x + static_cast<double>(i);
            const int coverage = RingCoverage(x - centre_x, y - centre_y, inner_squared, outer_squared);
            if (coverage > 0) {
                writer(TruncToInt(x), TruncToInt(y), coverage);
            }
        }
    }
    return true;
}

bool DrawEllipseCore(IShapeTarget& target, double centre_x, double centre_y, double x_radius, double y_radius,
                     int line_width, int rotation, const PixelWriter& writer)
{
    const double h = line_width * 0.5;
    if (x_radius <= 0.0 || y_radius <= 0.0 ||
        !Usable(target, {centre_x, centre_y, x_radius + h, y_radius + h})) {
        return false;
    }
    // This is the rotation undone, less whole turns: 30 gives 330 and -30 gives 390, which is the
    // same direction as 30. Taking the remainder first also keeps the subtraction from overflowing
    // for extreme values.
    const double theta = DegreesToRadians(360 - rotation % 360);
    const double c = std::cos(theta);
    const double s = std::sin(theta);
    const double outer_x = x_radius + h;
    const double outer_y = y_radius + h;
    const double inner_x = std::max(x_radius - h, 0.0);
    const double inner_y = std::max(y_radius - h, 0.0);
    // The square is sized by the longer outer radius, so it holds the ellipse at any rotation.
    const double r = std::max(outer_x, outer_y);
    ScanSquare(target, centre_x, centre_y, r, [&](double dx, double dy, double x, double y) {
        const int coverage = EllipseRingCoverage(outer_x, outer_y, c, s, dx, dy, inner_x, inner_y);
        if (coverage > 0) {
            writer(TruncToInt(x), TruncToInt(y), coverage);
        }
    });
    return true;
}

// Also draws the round caps of arcs, with the ring as the clip. The clip is asked about the
// truncated pixel, not the fractional position: -1 drops the pixel, and another answer caps its
// coverage, so 200 limited to 120 is written as 120.
bool FillEllipse(IShapeTarget& target, double centre_x, double centre_y, double radius,
                 const SClipShape* clip, const PixelWriter& writer)
{
    if (radius <= 0.0 || !Usable(target, {centre_x, centre_y, radius})) {
        return false;
    }
    const double radius_squared = radius * radius;
    const double start_y = centre_y - radius;
    const double start_x = centre_x - radius;
    const SScanRange rows = Steps(start_y, CountUpTo(start_y, centre_y + radius), target.Height());
    const SScanRange columns = Steps(start_x, CountUpTo(start_x, centre_x + radius), target.Width());
    for (long long j = rows.first; j <= rows.last; ++j) {
        const double y = start_y + static_cast<double>(j);
        for (long long i = columns.first; i <= columns.last; ++i) {
            const double x = start_x + static_cast<double>(i);
            int coverage = DiscCoverage(x - centre_x, y - centre_y, radius_squared);
            if (coverage <= 0) {
                continue;
            }
            if (clip) {
                const int limit = clip->Evaluate(TruncToInt(x), TruncToInt(y));
                if (limit == -1) {
                    continue;
                }
                coverage = std::min(coverage, limit);
            }
            writer(TruncToInt(x), TruncToInt(y), coverage);
        }
    }
    return true;
}

// Scans the square of the longer radius, as the ring version does, so a rotated ellipse is never
// cut by its own scan bounds. The coverage test gets offsets from the centre together with the
// undone rotation.
bool FillEllipseCore(IShapeTarget& target, double centre_x, double centre_y, double x_radius, double y_radius,
                     int rotation, const PixelWriter& writer)
{
    if (x_radius <= 0.0 || y_radius <= 0.0 || !Usable(target, {centre_x, centre_y, x_radius, y_radius})) {
        return false;
    }
    const double theta = DegreesToRadians(360 - rotation % 360);
    const double c = std::cos(theta);
    const double s = std::sin(theta);
    ScanSquare(target, centre_x, centre_y, std::max(x_radius, y_radius),
               [&](double dx, double dy, double x, double y) {
                   const int coverage = EllipseCoverage(c, s, dx, dy, x_radius, y_radius);
                   if (coverage > 0) {
                       writer(TruncToInt(x), TruncToInt(y), coverage);
                   }
               });
    return true;
}

void CArcPoints::SetRange(int start, int sweep)
{
    if ((kind != kArc && kind != kPie) || start < 0 || sweep < 0) {
        return;
    }
    range.start = DegreesToAngleUnits(start);
    // The sum is taken in 64 bits and held at the largest int, so a start of 2147483000 with a
    // sweep of 1000 ends at 2147483647 instead of wrapping round.
    range.end =
        DegreesToAngleUnits(static_cast<int>(std::min(static_cast<long long>(start) + sweep, 2147483647LL)));
}

// Keeps a point only if its angle lies in the range, so the nearest points are chosen from kept
// points alone. The range and the centre must be set first. On equal distances the earlier point
// stays.
void CArcPoints::Add(int quadrant, double x, double y)
{
    const int angle = PointAngleUnits(x, y, centre_x, centre_y);
    if (!range.Contains(angle)) {
        return;
    }
    auto& list_x = xs[static_cast<std::size_t>(quadrant)];
    auto& list_y = ys[static_cast<std::size_t>(quadrant)];
    const bool repeat = !list_x.empty() && list_x.back() == x && list_y.back() == y;
    // This is the slot the point will occupy: the next free one, or the last one if it repeats the
    // point just stored. It is worked out before the push, so the nearest records stay valid
    // indexes.
    const int index = static_cast<int>(repeat ? list_x.size() - 1 : list_x.size());
    const int to_start = std::abs(angle - range.start);
    if (to_start < nearest_start.distance) {
        nearest_start = {quadrant, index, to_start};
    }
    const int to_end = std::abs(range.end - angle);
    if (to_end < nearest_end.distance) {
        nearest_end = {quadrant, index, to_end};
    }
    if (!repeat) {
        list_x.push_back(x);
        list_y.push_back(y);
    }
}

// Walks one quadrant from (x_radius, 0) towards x = 0 and mirrors each step into the other three.
// Signs of h and l choose the step: sideways, along y, or both. With both radii 2 it visits (2,0),
// (2,1), (1,2) and (0,2), then x becomes -1 and the loop ends.
void CArcPoints::Generate(double x_radius, double y_radius, double cx, double cy)
{
    centre_x = cx;
    centre_y = cy;
    double x = x_radius;
    double y = 0.0;
    const double d = y_radius * y_radius;
    const double e = x_radius * x_radius;
    double h = d - 2.0 * x_radius * d + 2.0 * e;
    double l = 2.0 * d - 4.0 * x_radius * d + e;
    while (x >= 0.0) {
        Add(0, cx + x, cy + y);
        Add(1, cx - x, cy + y);
        Add(2, cx - x, cy - y);
        Add(3, cx + x, cy - y);
        bool moved = false;
        // The order matters: a step in x changes l before l is tested, so the second test sees the
        // new x. With radii 2 at (2,1), l goes from -4 to -12 here, and y then steps too.
        if (h >= 0.0) {
            x -= 1.0;
            h -= 4.0 * d * x;
            l -= 4.0 * d * x - 2.0 * d;
            moved = true;
        }
        if (l < 0.0) {
            y += 1.0;
            h += 2.0 * e + 4.0 * e * y;
            l += 4.0 * e * y;
            moved = true;
        }
        // A step that moves neither way would repeat for ever.
        if (!moved) {
            break;
        }
    }
}

// Turns the points in place, so list order and the nearest indexes still hold. An arc turns about
// the middle of its own kept points, not the ellipse's centre, which is why the centre moves as
// well and callers must read it back. With no kept points, an arc is left unturned.
void CArcPoints::Rotate(double radians)
{
    if (radians == 0.0) {
        return;
    }
    CBounds bounds;
    for (std::size_t q = 0; q < 4; ++q) {
        for (std::size_t i = 0; i < xs[q].size(); ++i) {
            bounds.Extend(TruncToInt(xs[q][i]), TruncToInt(ys[q][i]));
        }
    }
    if (kind == kPie) {
        bounds.Extend(TruncToInt(centre_x), TruncToInt(centre_y));
    }
    if (bounds.IsEmpty()) {
        return;
    }
    // The middle of the pixel bounds, counting both edge pixels: left 10 and right 19 give 10 *
    // 0.5 + 10 = 15. Converting to double first keeps the subtraction from overflowing.
    const double pivot_x = (static_cast<double>(bounds.right) - bounds.left + 1) * 0.5 + bounds.left;
    const double pivot_y = (static_cast<double>(bounds.bottom) - bounds.top + 1) * 0.5 + bounds.top;
    const double c = std::cos(radians);
    const double s = std::sin(radians);
    auto turn = [&](double& x, double& y) {
        // Both offsets are taken before x is overwritten, since y needs the old x. With y growing
        // downwards, a positive angle turns clockwise: (1,0) turned by 90 degrees lands on (0,1).
        const double dx = x - pivot_x;
        const double dy = y - pivot_y;
        x = dx * c - dy * s + pivot_x;
        y = dx * s + dy * c + pivot_y;
    };
    for (std::size_t q = 0; q < 4; ++q) {
        for (std::size_t i = 0; i < xs[q].size(); ++i) {
            turn(xs[q][i], ys[q][i]);
        }
    }
    turn(centre_x, centre_y);
}

// A quadrant or index still at -1 means that no point was kept near that end. The answer is then
// false and the caller's point is left untouched.
bool CArcPoints::NearestPoint(const SNearest& nearest, SPoint& point) const
{
    if (nearest.quadrant < 0 || nearest.quadrant > 3 || nearest.index < 0) {
        return false;
    }
    const auto q = static_cast<std::size_t>(nearest.quadrant);
    const auto i = static_cast<std::size_t>(nearest.index);
    if (i >= xs[q].size()) {
        return false;
    }
    point = {xs[q][i], ys[q][i]};
    return true;
}

bool PreparePoints(IShapeTarget& target, int kind, double centre_x, double centre_y, double x_radius,
                   double y_radius, int start, int sweep, int rotation, CArcPoints& points)
{
    if (x_radius <= 0.0 || y_radius <= 0.0 || x_radius > kMaxArcRadius || y_radius > kMaxArcRadius ||
        !Usable(target, {centre_x, centre_y})) {
        return false;
    }
    // Starting from an empty set keeps points and nearest records of an earlier use from mixing
    // with the new ones.
    points = CArcPoints{};
    points.kind = kind;
    // The range is set twice. The first, without rotation, selects points while the ellipse is
    // still upright; the second, after the turn, is the one the pixel scans test against. For
    // start 0, sweep 90 and rotation 30, points are picked from 0 to 90 and pixels are tested from
    // 30 to 120.
    points.SetRange(start, sweep);
    points.Generate(x_radius, y_radius, centre_x, centre_y);
    points.Rotate(DegreesToRadians(rotation));
    const long long turned = static_cast<long long>(start) + rotation;
    if (turned >= 0 && turned <= 2147483647LL) {
        points.SetRange(static_cast<int>(turned), sweep);
    }
    return true;
}

// The moved centre replaces the one that was set, so a second call would start from the moved
// position. Set the centre again before preparing the same arc once more.
bool CArc::Prepare()
{
    if (!PreparePoints(target_, CArcPoints::kArc, centre_x, centre_y, x_radius, y_radius, start, sweep,
                       rotation, points)) {
        return false;
    }
    centre_x = points.centre_x;
    centre_y = points.centre_y;
    return true;
}

bool CArc::Draw(int mode)
{
    const double h = line_width * 0.5;
    // Checked again although Prepare has run, because Prepare does not look at the line width, and
    // a pie can call Draw without Prepare.
    if (x_radius <= 0.0 || y_radius <= 0.0 ||
        !Usable(target_, {centre_x, centre_y, x_radius + h, y_radius + h})) {
        return false;
    }
    const bool composite = mode != kModeCoverage;
    if (composite && !target_.ResetCoverage()) {
        return false;
    }
    const double theta = DegreesToRadians(360 - rotation % 360);
    const double c = std::cos(theta);
    const double s = std::sin(theta);
    const SClipShape ring = RingClip(centre_x, centre_y, x_radius, y_radius, h, c, s);
    CSpanList& coverage = target_.Coverage();
    // Pixels are cut by angle whole: the angular ends are not anti-aliased.
    ScanSquare(target_, centre_x, centre_y, std::max(y_radius + h, x_radius + h),
               [&](double dx, double dy, double x, double y) {
                   // The angle is measured around the moved centre and against the turned range,
                   // so the cut follows the rotation.
                   if (!points.range.Contains(PointAngleUnits(x, y, centre_x, centre_y))) {
                       return;
                   }
                   const int value = EllipseRingCoverage(ring.outer_x_radius, ring.outer_y_radius, c, s, dx,
                                                         dy, ring.inner_x_radius, ring.inner_y_radius);
                   if (value > 0) {
                       coverage.Add(TruncToInt(x), TruncToInt(y), value);
                   }
               });
    // Each cap is a disc around an end point, a little larger than half the line and clipped to
    // the ring, so its sides follow the band's edges. The excess is 1 up to h = 10 and a tenth
    // beyond: width 8 gives radius 5, width 40 gives 22. Thinner lines get no caps.
    if (round_caps && line_width >= 2) {
        const double cap_radius = h + (h > 10.0 ? h * 0.1 : 1.0);
        SPoint end;
        if (points.NearestStart(end)) {
            FillEllipse(target_, end.x, end.y, cap_radius, &ring, CoverageWriter(target_));
        }
        if (points.NearestEnd(end)) {
            FillEllipse(target_, end.x, end.y, cap_radius, &ring, CoverageWriter(target_));
        }
    }
    // In coverage mode the buffer is left filled, because the caller adds more to it and
    // composites it later.
    if (!composite) {
        return true;
    }
    target_.MarkShapeDirty(mode, red, green, blue, alpha);
    // A later draw in coverage mode does not reset the buffer, so this arc must not remain in it.
    coverage.Clear();
    return true;
}

// The added 0.5 puts the centre in the middle of pixel (x, y) rather than on its corner.
bool CArc::DrawPixel(IShapeTarget& target, int x, int y, double x_radius, double y_radius, int start,
                     int sweep, int red, int green, int blue, int line_width, bool round_caps, int rotation)
{
    return ArcInMode(target, kModePixel, x + 0.5, y + 0.5, x_radius, y_radius, start, sweep,
                     {red, green, blue, 0}, line_width, round_caps, rotation);
}

// The rectangle gives centre and radii: x = 10 and width = 20 give centre 20.5 and radius 10.
// Dividing by 2.0 keeps the half of odd sizes, so width 5 gives 2.5. A width or height of 0 or
// less is refused as a radius.
bool CArc::DrawPixelInRect(IShapeTarget& target, int x, int y, int width, int height, int start, int sweep,
                           int red, int green, int blue, int line_width, bool round_caps, int rotation)
{
    return ArcInMode(target, kModePixel, x + 0.5 + width / 2.0, y + 0.5 + height / 2.0, width / 2.0,
                     height / 2.0, start, sweep, {red, green, blue, 0}, line_width, round_caps, rotation);
}

bool CArc::DrawAlpha(IShapeTarget& target, int x, int y, double x_radius, double y_radius, int start,
                     int sweep, int alpha, int line_width, bool round_caps, int rotation)
{
    return ArcInMode(target, kModeAlpha, x + 0.5, y + 0.5, x_radius, y_radius, start, sweep, {0, 0, 0, alpha},
                     line_width, round_caps, rotation);
}

bool CArc::DrawAlphaInRect(IShapeTarget& target, int x, int y, int width, int height, int start, int sweep,
                           int alpha, int line_width, bool round_caps, int rotation)
{
    return ArcInMode(target, kModeAlpha, x + 0.5 + width / 2.0, y + 0.5 + height / 2.0, width / 2.0,
                     height / 2.0, start, sweep, {0, 0, 0, alpha}, line_width, round_caps, rotation);
}

bool CArc::DrawPixelAlpha(IShapeTarget& target, int x, int y, double x_radius, double y_radius, int start,
                          int sweep, int red, int green, int blue, int alpha, int line_width, bool round_caps,
                          int rotation)
{
    return ArcInMode(target, kModePixelAlpha, x + 0.5, y + 0.5, x_radius, y_radius, start, sweep,
                     {red, green, blue, alpha}, line_width, round_caps, rotation);
}

bool CArc::DrawPixelAlphaInRect(IShapeTarget& target, int x, int y, int width, int height, int start,
                                int sweep, int red, int green, int blue, int alpha, int line_width,
                                bool round_caps, int rotation)
{
    return ArcInMode(target, kModePixelAlpha, x + 0.5 + width / 2.0, y + 0.5 + height / 2.0, width / 2.0,
                     height / 2.0, start, sweep, {red, green, blue, alpha}, line_width, round_caps, rotation);
}

// Scans the full ellipse and drops pixels outside the angle range before computing their coverage.
// As with an arc, the moved centre replaces the field, so set it again before another Fill with
// rotation.
bool CPieFill::Fill(const PixelWriter& writer)
{
    if (!PreparePoints(target_, CArcPoints::kPie, centre_x, centre_y, x_radius, y_radius, start, sweep,
                       rotation, points)) {
        return false;
    }
    centre_x = points.centre_x;
    centre_y = points.centre_y;
    const double theta = DegreesToRadians(360 - rotation % 360);
    const double c = std::cos(theta);
    const double s = std::sin(theta);
    ScanSquare(target_, centre_x, centre_y, std::max(x_radius, y_radius),
               [&](double dx, double dy, double x, double y) {
                   if (!points.range.Contains(PointAngleUnits(x, y, centre_x, centre_y))) {
                       return;
                   }
                   const int coverage = EllipseCoverage(c, s, dx, dy, x_radius, y_radius);
                   if (coverage > 0) {
                       writer(TruncToInt(x), TruncToInt(y), coverage);
                   }
               });
    return true;
}

// The whole-pixel centre is shifted by 0.5 as for arcs, and the line width then decides between
// the thin and the thick outline.
bool DrawPiePixel(IShapeTarget& target, int x, int y, double x_radius, double y_radius, int start, int sweep,
                  int red, int green, int blue, int line_width, int rotation)
{
    return PieInMode(target, kModePixel, x + 0.5, y + 0.5, x_radius, y_radius, start, sweep,
                     {red, green, blue, 0}, line_width, rotation);
}

bool DrawPiePixelInRect(IShapeTarget& target, int x, int y, int width, int height, int start, int sweep,
                        int red, int green, int blue, int line_width, int rotation)
{
    return PieInMode(target, kModePixel, x + 0.5 + width / 2.0, y + 0.5 + height / 2.0, width / 2.0,
                     height / 2.0, start, sweep, {red, green, blue, 0}, line_width, rotation);
}

bool DrawPieAlpha(IShapeTarget& target, int x, int y, double x_radius, double y_radius, int start, int sweep,
                  int alpha, int line_width, int rotation)
{
    return PieInMode(target, kModeAlpha, x + 0.5, y + 0.5, x_radius, y_radius, start, sweep, {0, 0, 0, alpha},
                     line_width, rotation);
}

bool DrawPieAlphaInRect(IShapeTarget& target, int x, int y, int width, int height, int start, int sweep,
                        int alpha, int line_width, int rotation)
{
    return PieInMode(target, kModeAlpha, x + 0.5 + width / 2.0, y + 0.5 + height / 2.0, width / 2.0,
                     height / 2.0, start, sweep, {0, 0, 0, alpha}, line_width, rotation);
}

bool DrawPie(IShapeTarget& target, int x, int y, double x_radius, double y_radius, int start, int sweep,
             int red, int green, int blue, int alpha, int line_width, int rotation)
{
    return PieInMode(target, kModePixelAlpha, x + 0.5, y + 0.5, x_radius, y_radius, start, sweep,
                     {red, green, blue, alpha}, line_width, rotation);
}

// Here the radii are half the rectangle's sides, so the kMaxArcRadius limit refuses sides longer
// than 131072.
bool DrawPieInRect(IShapeTarget& target, int x, int y, int width, int height, int start, int sweep, int red,
                   int green, int blue, int alpha, int line_width, int rotation)
{
    return PieInMode(target, kModePixelAlpha, x + 0.5 + width / 2.0, y + 0.5 + height / 2.0, width / 2.0,
                     height / 2.0, start, sweep, {red, green, blue, alpha}, line_width, rotation);
}

}  // namespace shapedraw
