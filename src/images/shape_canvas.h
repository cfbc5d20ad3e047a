// A drawing target over one software surface, for shapes drawn outside a sprite.
#pragma once

#include "graphics/surface.h"
#include "images/shape_coverage.h"
#include "images/shape_target.h"
#include "images/span_list.h"

namespace shapedraw {

// Holds a reference to its surface; the drawing area is the whole surface.
class CShapeCanvas final : public IShapeTarget {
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
    bool SetPixel(int x, int y, int red, int green, int blue) override;
    bool SetAlpha(int x, int y, int alpha) override;
    bool SetPixelAlpha(int x, int y, int red, int green, int blue, int alpha) override;
    bool DrawThinLinePixel(int x0, int y0, int x1, int y1, int red, int green, int blue) override;
    bool DrawThinLineAlpha(int x0, int y0, int x1, int y1, int alpha) override;
    void AddPointToDirtyRect(int x, int y) override { dirty_.Extend(x, y); }
    CSpanList& Coverage() override { return coverage_; }
    bool ResetCoverage() override;
    bool MarkShapeDirty(int mode, int red, int green, int blue, int alpha) override;

    const CBounds& DirtyRect() const { return dirty_; }
    void ClearDirtyRect() { dirty_.SetEmpty(); }

private:
    uint8_t* PixelAt(int x, int y);
    // Writes `channels` bytes starting at byte `first` of every pixel along the clipped line.
    bool ThinLine(int x0, int y0, int x1, int y1, const int* values, int first, int channels);

    ISurface* surface_ = nullptr;
    CSpanList coverage_;
    CBounds dirty_;
};

// Clips a line to 0..width-1 x 0..height-1 in place, moving each end outside along the line. True when
// both ends are then inside; false when nothing of the line is on the area.
bool ClipLine(int& x0, int& y0, int& x1, int& y1, int width, int height);

}  // namespace shapedraw
