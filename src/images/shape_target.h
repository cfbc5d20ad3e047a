// What the shape rasteriser needs of the drawing surface it draws on.
#pragma once

#include "graphics/surface.h"
#include "images/shape_coverage.h"
#include "images/span_list.h"

namespace shapedraw {

// How a shape reaches the surface: 1 colour, 2 alpha, 3 colour and alpha, each composited at the end;
// 4 adds to the coverage buffer and leaves compositing to the caller.
enum DrawMode { kModePixel = 1, kModeAlpha = 2, kModePixelAlpha = 3, kModeCoverage = 4 };

// The drawing surface every sprite embeds implements this; CShapeCanvas is the plain form over one
// surface. Width and Height are the drawing area, which bounds every write.
class IShapeTarget {
public:
    // Null when the target has no surface.
    virtual ISurface* Surface() = 0;
    virtual int Width() = 0;
    virtual int Height() = 0;

    // The per-pixel writers: false outside the drawing area or without a surface; otherwise each value is
    // clamped to 0-255, written without blending, and the dirty rectangle grows by (x, y).
    virtual bool SetPixel(int x, int y, int red, int green, int blue) = 0;
    // Without an alpha map nothing is written and the answer is true.
    virtual bool SetAlpha(int x, int y, int alpha) = 0;
    // The alpha byte only where the surface has an alpha map.
    virtual bool SetPixelAlpha(int x, int y, int red, int green, int blue, int alpha) = 0;

    // One-pixel lines between two end points inclusive, clipped to the drawing area; true when drawn or
    // wholly clipped away, false without a surface. They do not grow the dirty rectangle.
    virtual bool DrawThinLinePixel(int x0, int y0, int x1, int y1, int red, int green, int blue) = 0;
    virtual bool DrawThinLineAlpha(int x0, int y0, int x1, int y1, int alpha) = 0;

    virtual void AddPointToDirtyRect(int x, int y) = 0;

    virtual CSpanList& Coverage() = 0;
    // Sizes the coverage buffer to the drawing area; false when the area is empty.
    virtual bool ResetCoverage() = 0;
    // Composites the coverage buffer in mode 1, 2 or 3 and grows the dirty rectangle by its bounds;
    // false for another mode or when the composite fails. The buffer is not cleared.
    virtual bool MarkShapeDirty(int mode, int red, int green, int blue, int alpha) = 0;

protected:
    ~IShapeTarget() = default;
};

// The standard writers of a drawing mode: pixel (colour scaled by coverage), alpha (alpha scaled),
// pixel-and-alpha (colour as given, alpha scaled) and the coverage buffer; another mode writes nothing.
PixelWriter MakeWriter(IShapeTarget& target, int mode, int red, int green, int blue, int alpha);
PixelWriter CoverageWriter(IShapeTarget& target);

}  // namespace shapedraw
