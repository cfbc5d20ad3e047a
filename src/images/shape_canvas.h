// The software drawing targets: the pixel writes, one-pixel lines and
// coverage composites every target over a 32-bit software surface shares, and
// the plain target over one surface, for shapes drawn outside a sprite.
#pragma once

#include "graphics/surface.h"
#include "images/shape_coverage.h"
#include "images/shape_target.h"
#include "images/span_list.h"

namespace shapedraw {

// A target whose pixels are the bytes of a 32-bit software surface (blue,
// green, red, alpha). It says where a pixel lies, whether the surface has an
// alpha map and how it starts a line; the writes are the same for every one.
class CSoftwareShapeTarget : public IShapeTarget {
public:
    bool SetPixel(int x, int y, int red, int green, int blue) override;
    bool SetAlpha(int x, int y, int alpha) override;
    bool SetPixelAlpha(int x, int y, int red, int green, int blue, int alpha) override;
    bool DrawThinLinePixel(int x0, int y0, int x1, int y1, int red, int green, int blue) override;
    bool DrawThinLineAlpha(int x0, int y0, int x1, int y1, int alpha) override;

protected:
    ~CSoftwareShapeTarget() = default;

    // The pixel at (x, y); null outside the drawing area or without a surface.
    virtual uint8_t* PixelAt(int x, int y) = 0;
    // Whether the surface has an alpha map; asked once a pixel was found.
    virtual bool HasAlphaBytes() = 0;
    // Whether an alpha line is answered true with nothing drawn: a surface without an alpha map.
    virtual bool SkipsAlphaLines() = 0;
    // Writes `channels` bytes starting at byte `first` of every pixel along the line clipped to
    // the drawing area (ThinLineBytes), after the target's own checks.
    virtual bool ThinLine(int x0, int y0, int x1, int y1, const int* values, int first, int channels) = 0;

    // The line's pixels within width x height from the surface's top-left, which lies inside it.
    static void ThinLineBytes(ISurface& surface, int width, int height, int x0, int y0, int x1, int y1,
                              const int* values, int first, int channels);
    // Composites the coverage buffer into the surface in mode 1, 2 or 3 and grows the dirty
    // rectangle by its bounds; false for another mode or when the composite fails.
    bool CompositeCoverage(ISurface* surface, int mode, int red, int green, int blue, int alpha);
};

// Holds a reference to its surface; the drawing area is the whole surface.
class CShapeCanvas final : public CSoftwareShapeTarget {
public:
    CShapeCanvas() = default;
    explicit CShapeCanvas(ISurface* surface);
    ~CShapeCanvas();
    CShapeCanvas(const CShapeCanvas&) = delete;
    CShapeCanvas& operator=(const CShapeCanvas&) = delete;

    // Takes a reference to the new surface (null for none) and drops the old one.
    void SetSurface(ISurface* surface);

    ISurface* Surface() override { return surface_; }
    int Width() override;
    int Height() override;
    void AddPointToDirtyRect(int x, int y) override { dirty_.Extend(x, y); }
    CSpanList& Coverage() override { return coverage_; }
    bool ResetCoverage() override;
    bool MarkShapeDirty(int mode, int red, int green, int blue, int alpha) override;

    const CBounds& DirtyRect() const { return dirty_; }
    void ClearDirtyRect() { dirty_.SetEmpty(); }

private:
    uint8_t* PixelAt(int x, int y) override;
    bool HasAlphaBytes() override { return surface_->HasAlpha(); }
    bool SkipsAlphaLines() override { return surface_ && !surface_->HasAlpha(); }
    bool ThinLine(int x0, int y0, int x1, int y1, const int* values, int first, int channels) override;

    ISurface* surface_ = nullptr;
    CSpanList coverage_;
    CBounds dirty_;
};

// Clips a line to 0..width-1 x 0..height-1 in place, moving each end outside along the line. True when
// both ends are then inside; false when nothing of the line is on the area.
bool ClipLine(int& x0, int& y0, int& x1, int& y1, int width, int height);

}  // namespace shapedraw
