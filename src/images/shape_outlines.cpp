/*
 * Draws polylines, polygons and rectangles as outlines on an IShapeTarget. The InMode helpers
 * build a point buffer, rotate it and pass it with an SOutlineRecord to RasterizePolyline or
 * RasterizePolygon. Those pick a single line for two points, one-pixel segments for widths below
 * 2, or thick pieces gathered in the target's coverage buffer. The thick path has a fixed order:
 * ResetCoverage, add the pieces, then Finish.
 */
#include "images/shape_outlines.h"

namespace shapedraw {

namespace {

SOutlineRecord Record(IShapeTarget& target, SColour colour, int line_width, bool round_caps, bool join)
{
    SOutlineRecord outline;
    outline.target = &target;
    outline.red = colour.red;
    outline.green = colour.green;
    outline.blue = colour.blue;
    outline.alpha = colour.alpha;
    outline.line_width = line_width;
    outline.start_cap = outline.end_cap = round_caps ? kCapRound : kCapHalf;
    // The InMode helpers pass the opposite test (line_width < 4) to the point builders, so just
    // one treatment applies. With join set, width 3 cuts corners in the buffer and leaves this
    // false, while width 4 keeps the corners and sets it. The two thresholds must change together.
    outline.join = line_width >= 4 && join;
    return outline;
}

SLineRecord LineOf(const SOutlineRecord& outline, int start_cap, int end_cap)
{
    SLineRecord line;
    line.target = outline.target;
    line.red = outline.red;
    line.green = outline.green;
    line.blue = outline.blue;
    line.alpha = outline.alpha;
    line.line_width = outline.line_width;
    line.start_cap = start_cap;
    line.end_cap = end_cap;
    return line;
}

bool ThinSegment(const SOutlineRecord& outline, int mode, SPoint a, SPoint b)
{
    IShapeTarget& target = *outline.target;
    // Truncation takes a pixel centre back to its pixel: an unrotated x of 7 is stored as 7.5 and
    // becomes 7 again.
    const int x0 = TruncToInt(a.x);
    const int y0 = TruncToInt(a.y);
    const int x1 = TruncToInt(b.x);
    const int y1 = TruncToInt(b.y);
    bool drawn = true;
    if (mode == kModePixel || mode == kModePixelAlpha) {
        drawn = target.DrawThinLinePixel(x0, y0, x1, y1, outline.red, outline.green, outline.blue) && drawn;
    }
    if (mode == kModeAlpha || mode == kModePixelAlpha) {
        // The call stands left of && so that the alpha pass still runs after a failed colour pass.
        drawn = target.DrawThinLineAlpha(x0, y0, x1, y1, outline.alpha) && drawn;
    }
    return drawn;
}

// Composites the pieces gathered in the coverage buffer and empties it.
bool Finish(const SOutlineRecord& outline, int mode)
{
    IShapeTarget& target = *outline.target;
    // Compositing reads the coverage buffer, so it must come before Clear. Clear also drops the
    // buffer's size, so the next thick shape has to call ResetCoverage before its pieces can land
    // anywhere.
    const bool drawn = target.MarkShapeDirty(mode, outline.red, outline.green, outline.blue, outline.alpha);
    target.Coverage().Clear();
    return drawn;
}

// The null test comes first because the later ones dereference the pointer. The two-point minimum
// keeps At(1) and At(n - 2) in range for the callers.
bool OutlineUsable(const SOutlineRecord& outline, const CSpanBuffer& points)
{
    return outline.target != nullptr && outline.target->Surface() != nullptr && points.Size() >= 2;
}

bool PolylineInMode(IShapeTarget& target, int mode, const std::vector<SIntPoint>& points, SColour colour,
                    int line_width, bool round_caps, bool join, int rotation)
{
    if (target.Surface() == nullptr || points.size() < 2) {
        return false;
    }
    CSpanBuffer buffer;
    // Corners are cut on the points as given and rotation follows, since RasterizePolyline expects
    // final positions. The test above covers the input list; OutlineUsable tests the built buffer
    // again.
    AddPolylinePoints(buffer, points, join && line_width < 4);
    SetAngle(buffer, rotation);
    return RasterizePolyline(Record(target, colour, line_width, round_caps, join), mode, buffer);
}

bool PolygonInMode(IShapeTarget& target, int mode, CSpanBuffer& buffer, SColour colour, int line_width,
                   bool join, int rotation)
{
    // Rotates the caller's buffer in place, so all points must have been added by now.
    SetAngle(buffer, rotation);
    return RasterizePolygon(Record(target, colour, line_width, false, join), mode, buffer);
}

bool PolygonPointsInMode(IShapeTarget& target, int mode, const std::vector<SIntPoint>& points, SColour colour,
                         int line_width, bool join, int rotation)
{
    if (target.Surface() == nullptr || points.size() < 2) {
        return false;
    }
    CSpanBuffer buffer;
    AddPolygonEdges(buffer, points, join && line_width < 4);
    return PolygonInMode(target, mode, buffer, colour, line_width, join, rotation);
}

bool RectInMode(IShapeTarget& target, int mode, int x, int y, int width, int height, SColour colour,
                int line_width, bool join, int rotation)
{
    if (target.Surface() == nullptr) {
        return false;
    }
    CSpanBuffer buffer;
    // Rectangles have no point count to test beforehand; whatever is built here must pass the
    // two-point test in RasterizePolygon.
    RectToPolygon(buffer, x, y, width, height, join && line_width < 4);
    return PolygonInMode(target, mode, buffer, colour, line_width, join, rotation);
}

}  // namespace

bool DrawPolylineThin(const SOutlineRecord& outline, int mode, const CSpanBuffer& points)
{
    if (!OutlineUsable(outline, points)) {
        return false;
    }
    bool drawn = true;
    // Four points make segments 0-1, 1-2 and 2-3. A segment clipped away counts as drawn and does
    // not stop the loop.
    for (std::size_t i = 0; i + 1 < points.Size() && drawn; ++i) {
        drawn = ThinSegment(outline, mode, points.At(i), points.At(i + 1));
    }
    // The thin line calls leave the dirty rectangle alone, so it grows here, even after a failed
    // segment, since earlier ones may already be on the surface.
    for (std::size_t i = 0; i < points.Size(); ++i) {
        outline.target->AddPointToDirtyRect(TruncToInt(points.At(i).x), TruncToInt(points.At(i).y));
    }
    return drawn;
}

bool RasterizePolyline(const SOutlineRecord& outline, int mode, const CSpanBuffer& points)
{
    if (!OutlineUsable(outline, points)) {
        return false;
    }
    const std::size_t n = points.Size();
    // Two points have no interior vertex, so join plays no part and the line carries both of the
    // record's caps.
    if (n == 2) {
        return RasterizeLine(LineOf(outline, outline.start_cap, outline.end_cap), mode, points.At(0),
                             points.At(1));
    }
    if (outline.line_width < 2) {
        return DrawPolylineThin(outline, mode, points);
    }
    IShapeTarget& target = *outline.target;
    const int width = outline.line_width;
    // An empty drawing area ends the call here. Gathering the pieces first means that where they
    // overlap at a vertex the larger coverage is kept, instead of the surface being written twice.
    if (!target.ResetCoverage()) {
        return false;
    }
    if (outline.join) {
        // A disc at the start of every later segment rounds each interior vertex.
        AddThickLine(target, width, outline.start_cap, kCapNone, nullptr, points.At(0), points.At(1));
        // The first and last segments stay outside the loop because they carry the outline's own
        // caps. With n = 4 it runs once, for segment 1-2; with n = 3 not at all.
        for (std::size_t i = 1; i + 2 < n; ++i) {
            AddThickLine(target, width, kCapRound, kCapNone, nullptr, points.At(i), points.At(i + 1));
        }
        AddThickLine(target, width, kCapRound, outline.end_cap, nullptr, points.At(n - 2), points.At(n - 1));
    } else {
        // A mitred segment also needs the point after its end, so the last segment, which has
        // none, is added separately. With n = 4 the loop takes points 0-1-2 and 1-2-3, and segment
        // 2-3 follows with the end cap.
        for (std::size_t i = 0; i + 2 < n; ++i) {
            DrawMitredSegment(target, points.At(i), points.At(i + 1), points.At(i + 2), width,
                              i == 0 ? outline.start_cap : kCapNone, nullptr);
        }
        AddThickLine(target, width, kCapNone, outline.end_cap, nullptr, points.At(n - 2), points.At(n - 1));
    }
    return Finish(outline, mode);
}

bool RasterizePolygon(const SOutlineRecord& outline, int mode, const CSpanBuffer& points)
{
    if (!OutlineUsable(outline, points)) {
        return false;
    }
    const std::size_t n = points.Size();
    // Closing two points would only retrace the same line, so it is drawn once.
    if (n == 2) {
        return RasterizeLine(LineOf(outline, kCapHalf, kCapHalf), mode, points.At(0), points.At(1));
    }
    if (outline.line_width < 2) {
        bool drawn = true;
        // The modulo adds the closing segment: for n = 3 the pairs are 0-1, 1-2 and 2-0.
        for (std::size_t i = 0; i < n && drawn; ++i) {
            drawn = ThinSegment(outline, mode, points.At(i), points.At((i + 1) % n));
        }
        for (std::size_t i = 0; i < n; ++i) {
            outline.target->AddPointToDirtyRect(TruncToInt(points.At(i).x), TruncToInt(points.At(i).y));
        }
        return drawn;
    }
    IShapeTarget& target = *outline.target;
    const int width = outline.line_width;
    if (!target.ResetCoverage()) {
        return false;
    }
    // Each vertex starts exactly one segment, so round start caps alone round all the corners. In
    // the mitred case both later indices wrap: for n = 3 and i = 2 the points are 2, 0 and 1. A
    // closed outline has no free ends, so the record's caps go unused here.
    for (std::size_t i = 0; i < n; ++i) {
        if (outline.join) {
            AddThickLine(target, width, kCapRound, kCapNone, nullptr, points.At(i), points.At((i + 1) % n));
        } else {
            DrawMitredSegment(target, points.At(i), points.At((i + 1) % n), points.At((i + 2) % n), width,
                              kCapNone, nullptr);
        }
    }
    return Finish(outline, mode);
}

bool DrawPolylinePixel(IShapeTarget& target, const std::vector<SIntPoint>& points, int red, int green,
                       int blue, int line_width, bool round_caps, bool join, int rotation)
{
    return PolylineInMode(target, kModePixel, points, {red, green, blue, 0}, line_width, round_caps, join,
                          rotation);
}

bool DrawPolylineAlpha(IShapeTarget& target, const std::vector<SIntPoint>& points, int alpha, int line_width,
                       bool round_caps, bool join, int rotation)
{
    return PolylineInMode(target, kModeAlpha, points, {0, 0, 0, alpha}, line_width, round_caps, join,
                          rotation);
}

bool DrawPolyline(IShapeTarget& target, const std::vector<SIntPoint>& points, int red, int green, int blue,
                  int alpha, int line_width, bool round_caps, bool join, int rotation)
{
    return PolylineInMode(target, kModePixelAlpha, points, {red, green, blue, alpha}, line_width, round_caps,
                          join, rotation);
}

bool DrawPolygonPixel(IShapeTarget& target, const std::vector<SIntPoint>& points, int red, int green,
                      int blue, int line_width, bool join, int rotation)
{
    return PolygonPointsInMode(target, kModePixel, points, {red, green, blue, 0}, line_width, join, rotation);
}

bool DrawPolygonAlpha(IShapeTarget& target, const std::vector<SIntPoint>& points, int alpha, int line_width,
                      bool join, int rotation)
{
    return PolygonPointsInMode(target, kModeAlpha, points, {0, 0, 0, alpha}, line_width, join, rotation);
}

bool DrawPolygon(IShapeTarget& target, const std::vector<SIntPoint>& points, int red, int green, int blue,
                 int alpha, int line_width, bool join, int rotation)
{
    return PolygonPointsInMode(target, kModePixelAlpha, points, {red, green, blue, alpha}, line_width, join,
                               rotation);
}

bool DrawRectPixel(IShapeTarget& target, int x, int y, int width, int height, int red, int green, int blue,
                   int line_width, bool join, int rotation)
{
    return RectInMode(target, kModePixel, x, y, width, height, {red, green, blue, 0}, line_width, join,
                      rotation);
}

bool DrawRectAlpha(IShapeTarget& target, int x, int y, int width, int height, int alpha, int line_width,
                   bool join, int rotation)
{
    // The zero colours only fill their slots; ThinSegment reads just the alpha in this mode.
    return RectInMode(target, kModeAlpha, x, y, width, height, {0, 0, 0, alpha}, line_width, join, rotation);
}

bool DrawRect(IShapeTarget& target, int x, int y, int width, int height, int red, int green, int blue,
              int alpha, int line_width, bool join, int rotation)
{
    return RectInMode(target, kModePixelAlpha, x, y, width, height, {red, green, blue, alpha}, line_width,
                      join, rotation);
}

}  // namespace shapedraw
