// Polylines with joins, and polygon and rectangle outlines.
#pragma once

#include <vector>

#include "images/shape_lines.h"
#include "images/shape_target.h"
#include "images/span_buffer.h"

namespace shapedraw {

// A shape's colour as the drawing calls take it, one int per channel.
struct SColour {
    int red = 0;
    int green = 0;
    int blue = 0;
    int alpha = 0;
};

struct SOutlineRecord {
    IShapeTarget* target = nullptr;
    int red = 0;
    int green = 0;
    int blue = 0;
    int alpha = 0;
    int line_width = 0;
    int start_cap = kCapHalf;
    int end_cap = kCapHalf;
    // Round joins; set only for line widths of 4 or more (thinner outlines cut their corners instead).
    bool join = false;
};

// Draws the points (already built and rotated) as an open outline in a mode 1-3.
bool RasterizePolyline(const SOutlineRecord& outline, int mode, const CSpanBuffer& points);
// One-pixel segments between consecutive points; every point then grows the dirty rectangle.
bool DrawPolylineThin(const SOutlineRecord& outline, int mode, const CSpanBuffer& points);
// Draws the points as a closed outline in a mode 1-3.
bool RasterizePolygon(const SOutlineRecord& outline, int mode, const CSpanBuffer& points);

// False with fewer than 2 points or without a surface. The join flag rounds the joins of lines 4 wide or
// more and cuts the corners of thinner ones.
bool DrawPolylinePixel(IShapeTarget& target, const std::vector<SIntPoint>& points, int red, int green,
                       int blue, int line_width, bool round_caps, bool join, int rotation);
bool DrawPolylineAlpha(IShapeTarget& target, const std::vector<SIntPoint>& points, int alpha, int line_width,
                       bool round_caps, bool join, int rotation);
bool DrawPolyline(IShapeTarget& target, const std::vector<SIntPoint>& points, int red, int green, int blue,
                  int alpha, int line_width, bool round_caps, bool join, int rotation);

bool DrawPolygonPixel(IShapeTarget& target, const std::vector<SIntPoint>& points, int red, int green,
                      int blue, int line_width, bool join, int rotation);
bool DrawPolygonAlpha(IShapeTarget& target, const std::vector<SIntPoint>& points, int alpha, int line_width,
                      bool join, int rotation);
bool DrawPolygon(IShapeTarget& target, const std::vector<SIntPoint>& points, int red, int green, int blue,
                 int alpha, int line_width, bool join, int rotation);

bool DrawRectPixel(IShapeTarget& target, int x, int y, int width, int height, int red, int green, int blue,
                   int line_width, bool join, int rotation);
bool DrawRectAlpha(IShapeTarget& target, int x, int y, int width, int height, int alpha, int line_width,
                   bool join, int rotation);
bool DrawRect(IShapeTarget& target, int x, int y, int width, int height, int red, int green, int blue,
              int alpha, int line_width, bool join, int rotation);

}  // namespace shapedraw
