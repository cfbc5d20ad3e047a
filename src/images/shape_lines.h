// Lines with caps, the thick segments every outline is built of, and the point lists of outlines.
#pragma once

#include <vector>

#include "images/shape_coverage.h"
#include "images/shape_target.h"
#include "images/span_buffer.h"

namespace shapedraw {

// How a thick line ends: 0 at the end point, 1 extended by half the width, 2 by the whole width, 3 round
// (a disc of radius width / 2 at the end point when the width is at least 2).
enum CapKind { kCapNone = 0, kCapHalf = 1, kCapFull = 2, kCapRound = 3 };

struct SLineRecord {
    IShapeTarget* target = nullptr;
    int red = 0;
    int green = 0;
    int blue = 0;
    int alpha = 0;
    int line_width = 0;
    int start_cap = kCapHalf;
    int end_cap = kCapHalf;
    const SClipShape* clip = nullptr;
};

// Points from x, y pairs; a last unpaired int is ignored.
std::vector<SIntPoint> PointsFromInts(const std::vector<int>& ints);
// The corners (x, y), (x + width - 1, y), (x + width - 1, y + height - 1), (x, y + height - 1).
void RectToPolygon(CSpanBuffer& out, int x, int y, int width, int height, bool chamfer);
// Closed outline points; with chamfer and more than 2 points every corner is cut.
void AddPolygonEdges(CSpanBuffer& out, const std::vector<SIntPoint>& points, bool chamfer);
// Open outline points; with chamfer and more than 2 points every interior corner is cut.
void AddPolylinePoints(CSpanBuffer& out, const std::vector<SIntPoint>& points, bool chamfer);
// The edge p to q, each cut corner moved min(trunc(length / 4), 4) pixels along the edge.
void AddChamferedEdge(CSpanBuffer& out, SIntPoint p, SIntPoint q, bool cut_p, bool cut_q);
// Rotates every point about the centre of the points' truncated bounds, clockwise on the screen.
void SetAngle(CSpanBuffer& points, int rotation);

// The extension of both caps along the segment.
double CapExtension(int width, int start_cap, int end_cap);
// The outline polygon of a thick segment; nothing when it has no length or width.
void AddThickSegment(CSpanBuffer& out, int width, int start_cap, int end_cap, SPoint start, SPoint end);

// Modes 1-4 (DrawMode); below width 2 a one-pixel line, else a thick one through the coverage buffer.
bool RasterizeLine(const SLineRecord& line, int mode, SPoint start, SPoint end);
bool DrawThinLine(const SLineRecord& line, int mode, SPoint start, SPoint end);
bool DrawThickLine(const SLineRecord& line, int mode, SPoint start, SPoint end);
// A thick line added to the coverage buffer (mode 4), limited by the clip shape when given.
bool AddThickLine(IShapeTarget& target, int width, int start_cap, int end_cap, const SClipShape* clip,
                  SPoint start, SPoint end);
// A round cap's disc into the coverage buffer.
void DrawRoundCap(IShapeTarget& target, SPoint at, int cap, int width, const SClipShape* clip);
// P to Q into the coverage buffer, its end at Q mitred against the segment Q to R.
bool DrawMitredSegment(IShapeTarget& target, SPoint p, SPoint q, SPoint r, int width, int start_cap,
                       const SClipShape* clip);

// Lines between two pixels in colour (mode 1), alpha (2) or both (3); round caps or half-width caps.
bool DrawLinePixel(IShapeTarget& target, int x0, int y0, int x1, int y1, int red, int green, int blue,
                   int line_width, bool round_caps, int rotation);
bool DrawLineAlpha(IShapeTarget& target, int x0, int y0, int x1, int y1, int alpha, int line_width,
                   bool round_caps, int rotation);
bool DrawLine(IShapeTarget& target, int x0, int y0, int x1, int y1, int red, int green, int blue, int alpha,
              int line_width, bool round_caps, int rotation);

}  // namespace shapedraw
