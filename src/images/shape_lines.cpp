/*
 * Turns line segments into outline polygons and fills them through the target's coverage buffer.
 * The public draw calls rotate the two end points, pack the settings into an SLineRecord and go
 * through RasterizeLine, which parts thin lines from thick ones by width. A thick line passes
 * through AddThickSegment, CRectFill and DrawRoundCap in that order, body and caps sharing the
 * buffer. AddThickLine and DrawMitredSegment leave their coverage there, so that a caller can
 * gather a larger shape and has to finish and clear it. The point-list functions only fill a
 * CSpanBuffer or a vector.
 */
#include "images/shape_lines.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "images/rect_fill.h"
#include "images/shape_circles.h"

namespace shapedraw {

namespace {

// Round caps extend by 0, as no cap does, because DrawRoundCap adds their disc separately. Half of
// an odd width keeps its fraction: width 5 gives 2.5.
double CapExtent(int width, int cap)
{
    if (cap == kCapHalf) {
        return width / 2.0;
    }
    if (cap == kCapFull) {
        return static_cast<double>(width);
    }
    return 0.0;
}

// Colour and alpha stay 0 because DrawThickLine returns in coverage mode before it reads them. The
// record only borrows the target and the clip, so both must outlive it.
SLineRecord CoverageLine(IShapeTarget& target, int width, int start_cap, int end_cap, const SClipShape* clip)
{
    SLineRecord line;
    line.target = &target;
    line.line_width = width;
    line.start_cap = start_cap;
    line.end_cap = end_cap;
    line.clip = clip;
    return line;
}

// Both ends go into one buffer so that SetAngle can turn them about their common centre. Without
// round caps each end still reaches half the width further: an unrotated line from x 0 to 10 with
// width 4 gets corners at x -2 and 11.
bool DrawLineInMode(IShapeTarget& target, int mode, int x0, int y0, int x1, int y1, int red, int green,
                    int blue, int alpha, int line_width, bool round_caps, int rotation)
{
    CSpanBuffer points;
    points.AddSegment(x0, y0, x1, y1);
    SetAngle(points, rotation);
    SLineRecord line;
    line.target = &target;
    line.red = red;
    line.green = green;
    line.blue = blue;
    line.alpha = alpha;
    line.line_width = line_width;
    line.start_cap = line.end_cap = round_caps ? kCapRound : kCapHalf;
    return RasterizeLine(line, mode, points.Front(), points.Back());
}

// The sign tells on which side of a the vector b lies, and 0 means that they are parallel or that
// one has no length. Intersect needs the zero, DrawMitredSegment both.
double Cross(SPoint a, SPoint b)
{
    return a.x * b.y - a.y * b.x;
}

SPoint Minus(SPoint a, SPoint b)
{
    return {a.x - b.x, a.y - b.y};
}

// Where the line through a0-a1 meets the line through b0-b1; false when they are parallel.
bool Intersect(SPoint a0, SPoint a1, SPoint b0, SPoint b1, SPoint& at)
{
    const SPoint da = Minus(a1, a0);
    const SPoint db = Minus(b1, b0);
    const double denominator = Cross(da, db);
    if (denominator == 0.0 || !std::isfinite(denominator)) {
        return false;
    }
    // t is the fraction of a0-a1 at which the lines meet. It is not held to 0-1, since a mitre may
    // lie beyond the segment. For (0, 0)-(10, 0) and (4, -2)-(4, 2) it is 16 / 40 = 0.4, giving
    // (4, 0).
    const double t = Cross(Minus(b0, a0), db) / denominator;
    at = {a0.x + da.x * t, a0.y + da.y * t};
    return std::isfinite(at.x) && std::isfinite(at.y);
}

// A thick segment's outline as four corners, each marked as lying at the segment's first or second end.
struct SQuad {
    std::array<SPoint, 4> corner;
    std::array<bool, 4> at_second;
};

// Sorts the corners by end, since AddThickSegment lays them out from the left or upper point,
// whichever end that is. It fails unless there are four corners with two at each end, which
// LongSides relies on to find its two sides.
bool OutlineQuad(int width, int start_cap, int end_cap, SPoint from, SPoint to, SQuad& quad)
{
    CSpanBuffer outline;
    AddThickSegment(outline, width, start_cap, end_cap, from, to);
    if (outline.Size() != 4) {
        return false;
    }
    const SPoint dir = Minus(to, from);
    const double length_squared = dir.x * dir.x + dir.y * dir.y;
    int second = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        quad.corner[i] = outline.At(i);
        const SPoint d = Minus(quad.corner[i], from);
        // Compares the corner's projection on the segment with the midpoint without a square root:
        // from (0, 0) to (20, 0), a corner at x 19 gives 380 * 2 > 400 and belongs to the second
        // end.
        quad.at_second[i] = (d.x * dir.x + d.y * dir.y) * 2.0 > length_squared;
        second += quad.at_second[i] ? 1 : 0;
    }
    return second == 2;
}

// The two sides joining a corner at the first end to one at the second, as (first-end, second-end) index
// pairs.
std::array<std::array<std::size_t, 2>, 2> LongSides(const SQuad& quad)
{
    std::array<std::array<std::size_t, 2>, 2> sides{};
    std::size_t found = 0;
    // Walks round the outline and keeps the edges whose ends carry different marks. Marks false,
    // true, true, false give the pairs (0, 1) and (3, 2); the latter is flipped so that the
    // second-end corner comes last.
    for (std::size_t i = 0; i < 4 && found < 2; ++i) {
        const std::size_t j = (i + 1) % 4;
        if (quad.at_second[i] != quad.at_second[j]) {
            sides[found++] =
                quad.at_second[i] ? std::array<std::size_t, 2>{j, i} : std::array<std::size_t, 2>{i, j};
        }
    }
    return sides;
}

}  // namespace

std::vector<SIntPoint> PointsFromInts(const std::vector<int>& ints)
{
    std::vector<SIntPoint> points;
    points.reserve(ints.size() / 2);
    for (std::size_t i = 0; i + 1 < ints.size(); i += 2) {
        points.push_back({ints[i], ints[i + 1]});
    }
    return points;
}

void RectToPolygon(CSpanBuffer& out, int x, int y, int width, int height, bool chamfer)
{
    // The sums are made in long long and clamped, so a rectangle near the int limits cannot
    // overflow. Right and bottom are the last pixels inside: x 10 with width 5 gives 14.
    const int right =
        static_cast<int>(std::clamp<long long>(static_cast<long long>(x) + width - 1, INT_MIN, INT_MAX));
    const int bottom =
        static_cast<int>(std::clamp<long long>(static_cast<long long>(y) + height - 1, INT_MIN, INT_MAX));
    AddPolygonEdges(out, {{x, y}, {right, y}, {right, bottom}, {x, bottom}}, chamfer);
}

void AddPolygonEdges(CSpanBuffer& out, const std::vector<SIntPoint>& points, bool chamfer)
{
    const std::size_t n = points.size();
    if (chamfer && n > 2) {
        for (std::size_t i = 0; i < n; ++i) {
            // Each edge hands over a point near each of its ends, so the four edges of a rectangle
            // give eight. The modulo closes the outline from the last point to the first.
            AddChamferedEdge(out, points[i], points[(i + 1) % n], true, true);
        }
        return;
    }
    for (const SIntPoint& p : points) {
        out.AddPoint(p.x, p.y, true);
    }
}

void AddPolylinePoints(CSpanBuffer& out, const std::vector<SIntPoint>& points, bool chamfer)
{
    const std::size_t n = points.size();
    if (n <= 2) {
        // Two equal points stay two, so that they draw as a line would.
        for (const SIntPoint& p : points) {
            out.AddPoint(p.x, p.y, false);
        }
        return;
    }
    for (std::size_t i = 0; i + 1 < n; ++i) {
        // The outer ends stay put: with 4 points the first edge is cut only at its end, the middle
        // one at both ends and the last only at its start.
        const bool cut_start = chamfer && i > 0;
        const bool cut_end = chamfer && i + 2 < n;
        AddChamferedEdge(out, points[i], points[i + 1], cut_start, cut_end);
    }
}

void AddChamferedEdge(CSpanBuffer& out, SIntPoint p, SIntPoint q, bool cut_p, bool cut_q)
{
    if (!cut_p && !cut_q) {
        out.AddPoint(p.x, p.y, true);
        out.AddPoint(q.x, q.y, true);
        return;
    }
    const double dx = static_cast<double>(q.x) - p.x;
    const double dy = static_cast<double>(q.y) - p.y;
    // The limit of 4.0 is applied before the cast, so a long edge cannot leave the int range.
    // Length 10 gives 2.5 and k = 2, length 40 gives k = 4, and below length 4 k is 0 and the
    // corner is kept.
    const int k = std::min(static_cast<int>(std::min(std::sqrt(dx * dx + dy * dy) / 4.0, 4.0)), 4);
    auto cut = [&](SIntPoint from, double ddx, double ddy) {
        if (k == 0) {
            out.AddPoint(from.x, from.y, true);
            return;
        }
        const double a = std::atan2(ddy, ddx);
        // Half a pixel is added in the direction of travel, and a zero offset counts as negative.
        // From (0, 0) toward (40, 0), k = 4 gives (4.5, -0.5); the far end, called with the
        // reversed direction, gives about (35.5, -0.5).
        out.AddPoint(from.x + k * std::cos(a) + (ddx > 0 ? 0.5 : -0.5),
                     from.y + k * std::sin(a) + (ddy > 0 ? 0.5 : -0.5), true);
    };
    if (cut_p) {
        cut(p, dx, dy);
    } else {
        out.AddPoint(p.x, p.y, true);
    }
    if (cut_q) {
        cut(q, -dx, -dy);
    } else {
        out.AddPoint(q.x, q.y, true);
    }
}

void SetAngle(CSpanBuffer& points, int rotation)
{
    // The pivot is derived from the bounds, so they must be fresh here, and they are computed
    // again at the end because the points have moved. Whole turns leave the points exactly as they
    // were.
    points.RecomputeBounds();
    if (rotation % 360 == 0) {
        return;
    }
    const CBounds& b = points.Bounds();
    double pivot_x = 0.0;
    double pivot_y = 0.0;
    if (b.right >= b.left) {
        // The bounds are inclusive, so the + 1 puts the pivot in the middle of the covered pixels:
        // ends (0, 0) and (10, 0) turn about (5.5, 0.5), and 90 degrees takes them to about (6,
        // -5) and (6, 5).
        pivot_x = (static_cast<double>(b.right) - b.left + 1) * 0.5 + b.left;
    }
    if (b.bottom >= b.top) {
        pivot_y = (static_cast<double>(b.bottom) - b.top + 1) * 0.5 + b.top;
    }
    const double phi = DegreesToRadians(rotation);
    const double c = std::cos(phi);
    const double s = std::sin(phi);
    for (std::size_t i = 0; i < points.Size(); ++i) {
        const SPoint p = points.At(i);
        const double dx = p.x - pivot_x;
        const double dy = p.y - pivot_y;
        points.Set(i, {dx * c - dy * s + pivot_x, dx * s + dy * c + pivot_y});
    }
    points.RecomputeBounds();
}

double CapExtension(int width, int start_cap, int end_cap)
{
    return CapExtent(width, start_cap) + CapExtent(width, end_cap);
}

// Axis-aligned segments become whole-pixel rectangles, others four fractional corners. The ends
// are first ordered left to right or top to bottom, and each cap has to follow its own end. Equal
// points take the horizontal branch and give an outline only when the caps add at least a pixel.
void AddThickSegment(CSpanBuffer& out, int width, int start_cap, int end_cap, SPoint start, SPoint end)
{
    const double extension = CapExtension(width, start_cap, end_cap);
    const double half = width / 2.0;
    if (start.y == end.y) {
        const bool start_is_left = start.x <= end.x;
        const SPoint left = start_is_left ? start : end;
        const double e = CapExtent(width, start_is_left ? start_cap : end_cap);
        const int length = TruncToInt(std::fabs(end.x - start.x) + extension);
        if (length < 1 || width < 1) {
            return;
        }
        // From (10, 20) to (30, 20) with width 4 and two half caps, e is 2 and length 24, so the
        // rectangle runs from (8, 18) to (31, 21).
        RectToPolygon(out, TruncToInt(left.x - e), TruncToInt(start.y - half), length, width, false);
        return;
    }
    if (start.x == end.x) {
        const bool start_is_upper = start.y <= end.y;
        const SPoint upper = start_is_upper ? start : end;
        const double e = CapExtent(width, start_is_upper ? start_cap : end_cap);
        const int length = TruncToInt(std::fabs(end.y - start.y) + extension);
        if (length < 1 || width < 1) {
            return;
        }
        RectToPolygon(out, TruncToInt(start.x - half), TruncToInt(upper.y - e), width, length, false);
        return;
    }
    const bool start_is_left = start.x < end.x;
    const SPoint left = start_is_left ? start : end;
    const SPoint right = start_is_left ? end : start;
    const double left_ext = CapExtent(width, start_is_left ? start_cap : end_cap);
    const double d = std::hypot(right.x - left.x, right.y - left.y);
    const double phi = std::atan2(right.y - left.y, right.x - left.x);
    const double c = std::cos(phi);
    const double s = std::sin(phi);
    const double u0 = -left_ext;
    // u runs along the segment from the left point, v across it, and extension - left_ext is the
    // right end's cap. From (0, 0) to (30, 40) with width 10 and half caps, d is 50, u goes from
    // -5 to 55 and the first corner is about (1, -7).
    const double u1 = d + extension - left_ext;
    auto corner = [&](double u, double v) {
        out.AddPoint(left.x + u * c - v * s, left.y + u * s + v * c, true);
    };
    // The corners go round the outline in order; LongSides needs neighbours in the list to be
    // neighbours on the shape.
    corner(u0, -half);
    corner(u1, -half);
    corner(u1, half);
    corner(u0, half);
}

bool RasterizeLine(const SLineRecord& line, int mode, SPoint start, SPoint end)
{
    if (line.target == nullptr || line.target->Surface() == nullptr) {
        return false;
    }
    if (line.line_width < 2) {
        return DrawThinLine(line, mode, start, end);
    }
    return DrawThickLine(line, mode, start, end);
}

// Caps, clip and width play no part here. In kModeCoverage neither pass runs: the call only
// extends the dirty rect and returns true.
bool DrawThinLine(const SLineRecord& line, int mode, SPoint start, SPoint end)
{
    IShapeTarget* target = line.target;
    if (target == nullptr || target->Surface() == nullptr) {
        return false;
    }
    const int x0 = TruncToInt(start.x);
    const int y0 = TruncToInt(start.y);
    const int x1 = TruncToInt(end.x);
    const int y1 = TruncToInt(end.y);
    bool drawn = true;
    if (mode == kModePixel || mode == kModePixelAlpha) {
        drawn = target->DrawThinLinePixel(x0, y0, x1, y1, line.red, line.green, line.blue) && drawn;
    }
    if (mode == kModeAlpha || mode == kModePixelAlpha) {
        // The call stands before the && so that the alpha pass runs even when the colour pass has
        // failed.
        drawn = target->DrawThinLineAlpha(x0, y0, x1, y1, line.alpha) && drawn;
    }
    target->AddPointToDirtyRect(x0, y0);
    target->AddPointToDirtyRect(x1, y1);
    return drawn;
}

// Outside coverage mode the call has the buffer to itself: reset, fill, caps, MarkShapeDirty,
// clear. Coverage mode neither resets nor clears, so that several segments can gather in one
// buffer.
bool DrawThickLine(const SLineRecord& line, int mode, SPoint start, SPoint end)
{
    if (mode < kModePixel || mode > kModeCoverage || line.target == nullptr) {
        return false;
    }
    IShapeTarget& target = *line.target;
    CSpanBuffer outline;
    AddThickSegment(outline, line.line_width, line.start_cap, line.end_cap, start, end);
    if (outline.Empty()) {
        return false;
    }
    const bool composite = mode != kModeCoverage;
    if (composite && !target.ResetCoverage()) {
        return false;
    }
    CRectFill fill(target, outline, line.clip);
    if (!fill.Fill(CoverageWriter(target))) {
        // Whatever was written before the fill failed is dropped here. In coverage mode the buffer
        // may hold the caller's earlier segments and has to stay.
        if (composite) {
            target.Coverage().Clear();
        }
        return false;
    }
    DrawRoundCap(target, start, line.start_cap, line.line_width, line.clip);
    DrawRoundCap(target, end, line.end_cap, line.line_width, line.clip);
    if (!composite) {
        return true;
    }
    // Both caps must be in the buffer by now, because mode, colour and alpha are handed over once
    // for the whole line.
    const bool drawn = target.MarkShapeDirty(mode, line.red, line.green, line.blue, line.alpha);
    target.Coverage().Clear();
    return drawn;
}

// Below width 2 no coverage is written and the end points only extend the dirty rect, so a result
// of true does not mean that coverage was added.
bool AddThickLine(IShapeTarget& target, int width, int start_cap, int end_cap, const SClipShape* clip,
                  SPoint start, SPoint end)
{
    if (width < 2) {
        target.AddPointToDirtyRect(TruncToInt(start.x), TruncToInt(start.y));
        target.AddPointToDirtyRect(TruncToInt(end.x), TruncToInt(end.y));
        return true;
    }
    return DrawThickLine(CoverageLine(target, width, start_cap, end_cap, clip), kModeCoverage, start, end);
}

void DrawRoundCap(IShapeTarget& target, SPoint at, int cap, int width, const SClipShape* clip)
{
    if (cap != kCapRound || width < 2) {
        return;
    }
    FillEllipse(target, at.x, at.y, width / 2.0, clip, CoverageWriter(target));
}

// Draws P to Q with its end cut along the outer side of Q to R, so that the two bodies meet at the
// corner. Axis-aligned turns are settled with caps, others by moving the outline's two corners at
// Q. Where no mitre can be built, the plain segment is drawn without an end cap.
bool DrawMitredSegment(IShapeTarget& target, SPoint p, SPoint q, SPoint r, int width, int start_cap,
                       const SClipShape* clip)
{
    if (p == q) {
        return true;
    }
    auto straight = [&](int end_cap) { return AddThickLine(target, width, start_cap, end_cap, clip, p, q); };
    if (p.y == q.y) {
        if (q.y == r.y) {
            return straight(kCapNone);
        }
        if (q.x == r.x) {
            // A right angle needs only half the width more at Q: from (0, 0) to (20, 0) and then
            // down, with width 4, the body ends at x 21, which is also the next segment's last
            // column.
            return straight(kCapHalf);
        }
    } else if (p.x == q.x) {
        if (q.x == r.x) {
            return straight(kCapNone);
        }
        if (q.y == r.y) {
            return straight(kCapHalf);
        }
    }
    // P on the line through Q and R leaves no outside to mitre toward (the mitre lines would be parallel):
    // the segment then simply ends at Q, as does one whose next segment has no length.
    const double p_side = Cross(Minus(r, q), Minus(p, q));
    SQuad pq;
    SQuad qr;
    if (p_side == 0.0 || q == r || !OutlineQuad(width, start_cap, kCapNone, p, q, pq) ||
        !OutlineQuad(width, kCapNone, kCapNone, q, r, qr)) {
        return straight(kCapNone);
    }
    // The outside of the turn is the long side of Q to R on the far side of its line from P.
    const auto qr_sides = LongSides(qr);
    std::array<SPoint, 2> outside{};
    bool chosen = false;
    for (const auto& side : qr_sides) {
        const SPoint a = qr.corner[side[0]];
        const SPoint b = qr.corner[side[1]];
        const SPoint mid{(a.x + b.x) / 2.0, (a.y + b.y) / 2.0};
        const double side_sign = Cross(Minus(r, q), Minus(mid, q));
        // Opposite signs mean that the side and P are separated by the line Q-R. With P (0, 0), Q
        // (20, 0), R (40, 20) and width 4, p_side is 400 and the upper side gives about -57, so
        // the upper side is taken.
        if ((side_sign > 0.0) != (p_side > 0.0) && side_sign != 0.0) {
            outside = {a, b};
            chosen = true;
            break;
        }
    }
    if (!chosen) {
        return straight(kCapNone);
    }
    std::array<SPoint, 4> corners = pq.corner;
    for (const auto& side : LongSides(pq)) {
        SPoint meet;
        if (!Intersect(pq.corner[side[0]], pq.corner[side[1]], outside[0], outside[1], meet)) {
            return straight(kCapNone);
        }
        // Only the corner at Q moves; the one at P keeps its place and its cap. In the same
        // example the sides at y -2 and y 1 are carried on from x 19 to about 20.8 and 23.8, which
        // puts the new end edge on the outer side of Q to R.
        corners[side[1]] = meet;
    }
    CSpanBuffer polygon;
    for (const SPoint& c : corners) {
        polygon.AddPoint(c.x, c.y, false);
    }
    CRectFill fill(target, polygon, clip);
    const bool filled = fill.Fill(CoverageWriter(target));
    if (filled) {
        // The cap waits for the body: after a failed fill nothing more is added, and the buffer is
        // left as it is for the caller.
        DrawRoundCap(target, p, start_cap, width, clip);
    }
    return filled;
}

// The 0 fills the alpha place: a thin line in this mode does not read it, and a thick one hands it
// on together with the mode.
bool DrawLinePixel(IShapeTarget& target, int x0, int y0, int x1, int y1, int red, int green, int blue,
                   int line_width, bool round_caps, int rotation)
{
    return DrawLineInMode(target, kModePixel, x0, y0, x1, y1, red, green, blue, 0, line_width, round_caps,
                          rotation);
}

bool DrawLineAlpha(IShapeTarget& target, int x0, int y0, int x1, int y1, int alpha, int line_width,
                   bool round_caps, int rotation)
{
    return DrawLineInMode(target, kModeAlpha, x0, y0, x1, y1, 0, 0, 0, alpha, line_width, round_caps,
                          rotation);
}

// Below width 2 this makes two passes between the same end points, colour first and then alpha,
// while a thick line hands both over in one call.
bool DrawLine(IShapeTarget& target, int x0, int y0, int x1, int y1, int red, int green, int blue, int alpha,
              int line_width, bool round_caps, int rotation)
{
    return DrawLineInMode(target, kModePixelAlpha, x0, y0, x1, y1, red, green, blue, alpha, line_width,
                          round_caps, rotation);
}

}  // namespace shapedraw
