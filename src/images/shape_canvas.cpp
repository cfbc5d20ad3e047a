/*
 * Draws single pixels, thin lines and composited coverage onto a 32-bit surface. CShapeCanvas
 * holds the surface reference and supplies its size and pixel addresses, while the
 * CSoftwareShapeTarget methods do the byte writing on top of those. Thin lines are clipped and
 * written straight to the surface; larger shapes go through the coverage list, which ResetCoverage
 * sizes and MarkShapeDirty later composites.
 */
#include "images/shape_canvas.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace shapedraw {

CShapeCanvas::CShapeCanvas(ISurface* surface)
{
    SetSurface(surface);
}

CShapeCanvas::~CShapeCanvas()
{
    SetSurface(nullptr);
}

void CShapeCanvas::SetSurface(ISurface* surface)
{
    // The new surface is referenced before the old one is released, so setting the same surface
    // again cannot drop its last reference. The destructor passes null to give up the reference
    // held here.
    if (surface) {
        surface->AddRef();
    }
    if (surface_) {
        surface_->Release();
    }
    surface_ = surface;
    // Coverage gathered for the previous surface must not be composited onto the new one.
    coverage_.Clear();
}

int CShapeCanvas::Width()
{
    // A missing surface or one that is not 32-bit reports size 0, which makes PixelAt return null
    // and ThinLine refuse to draw.
    return surface_ && surface_->GetBitsPerPixel() == 32 ? surface_->GetWidth() : 0;
}

int CShapeCanvas::Height()
{
    return surface_ && surface_->GetBitsPerPixel() == 32 ? surface_->GetHeight() : 0;
}

uint8_t* CShapeCanvas::PixelAt(int x, int y)
{
    if (x < 0 || y < 0 || x >= Width() || y >= Height()) {
        return nullptr;
    }
    return surface_->GetPixelAddress(x, y);
}

bool CSoftwareShapeTarget::SetPixel(int x, int y, int red, int green, int blue)
{
    uint8_t* p = PixelAt(x, y);
    if (!p) {
        return false;
    }
    p[0] = static_cast<uint8_t>(Clamp255(red));
    p[1] = static_cast<uint8_t>(Clamp255(green));
    p[2] = static_cast<uint8_t>(Clamp255(blue));
    AddPointToDirtyRect(x, y);
    return true;
}

bool CSoftwareShapeTarget::SetAlpha(int x, int y, int alpha)
{
    uint8_t* p = PixelAt(x, y);
    if (!p) {
        return false;
    }
    // Without alpha bytes this succeeds and changes nothing, and the dirty rectangle stays as it
    // was. A point off the surface has already returned false above.
    if (!HasAlphaBytes()) {
        return true;
    }
    p[3] = static_cast<uint8_t>(Clamp255(alpha));
    AddPointToDirtyRect(x, y);
    return true;
}

bool CSoftwareShapeTarget::SetPixelAlpha(int x, int y, int red, int green, int blue, int alpha)
{
    uint8_t* p = PixelAt(x, y);
    if (!p) {
        return false;
    }
    p[0] = static_cast<uint8_t>(Clamp255(red));
    p[1] = static_cast<uint8_t>(Clamp255(green));
    p[2] = static_cast<uint8_t>(Clamp255(blue));
    // The colour is written either way; only the alpha byte depends on the surface having one.
    if (HasAlphaBytes()) {
        p[3] = static_cast<uint8_t>(Clamp255(alpha));
    }
    AddPointToDirtyRect(x, y);
    return true;
}

bool CSoftwareShapeTarget::DrawThinLinePixel(int x0, int y0, int x1, int y1, int red, int green, int blue)
{
    const int values[3] = {Clamp255(red), Clamp255(green), Clamp255(blue)};
    // Colour lines write three bytes from offset 0 of each pixel; alpha lines write one byte at
    // offset 3.
    return ThinLine(x0, y0, x1, y1, values, 0, 3);
}

bool CSoftwareShapeTarget::DrawThinLineAlpha(int x0, int y0, int x1, int y1, int alpha)
{
    if (SkipsAlphaLines()) {
        return true;
    }
    const int values[1] = {Clamp255(alpha)};
    return ThinLine(x0, y0, x1, y1, values, 3, 1);
}

bool ClipLine(int& x0, int& y0, int& x1, int& y1, int width, int height)
{
    // Both ends beyond the same side means the line cannot touch the area. The ends are passed by
    // reference and may already have been moved when a later test returns false.
    if ((x0 < 0 && x1 < 0) || (x0 >= width && x1 >= width) || (y0 < 0 && y1 < 0) ||
        (y0 >= height && y1 >= height)) {
        return false;
    }
    // Every move is measured from the first end as it stands. Products of two coordinates can pass 32
    // bits, so they are formed in 64 and the result held inside the int range (an end that stays outside
    // fails the final test).
    using i64 = long long;
    auto along = [](int a0, int b0, int a1, int b1, int to) {
        const i64 v = b0 + static_cast<i64>(b1 - static_cast<i64>(b0)) * (to - static_cast<i64>(a0)) /
                               (a1 - static_cast<i64>(a0));
        return static_cast<int>(std::clamp<i64>(v, -2147483647LL, 2147483647LL));
    };
    // In a 15 × 15 area, (-10, 0) to (10, 20) first has its left end moved to (0, 10). The y pass
    // below then moves the other end to (4, 14), still on the same line.
    if (x0 != x1) {
        if (x0 < 0 || x0 >= width) {
            const int to = x0 < 0 ? 0 : width - 1;
            y0 = along(x0, y0, x1, y1, to);
            x0 = to;
        }
        if (x0 != x1 && (x1 < 0 || x1 >= width)) {
            const int to = x1 < 0 ? 0 : width - 1;
            y1 = along(x0, y0, x1, y1, to);
            x1 = to;
        }
    }
    if (y0 != y1) {
        if (y0 < 0 || y0 >= height) {
            const int to = y0 < 0 ? 0 : height - 1;
            x0 = along(y0, x0, y1, x1, to);
            y0 = to;
        }
        if (y0 != y1 && (y1 < 0 || y1 >= height)) {
            const int to = y1 < 0 ? 0 : height - 1;
            x1 = along(y0, x0, y1, x1, to);
            y1 = to;
        }
    }
    // A slanted line can pass a corner without entering the area; its moved ends then still lie
    // outside on one axis and are rejected here.
    return x0 >= 0 && x0 < width && x1 >= 0 && x1 < width && y0 >= 0 && y0 < height && y1 >= 0 && y1 < height;
}

void CSoftwareShapeTarget::ThinLineBytes(ISurface& surface, int width, int height, int x0, int y0, int x1,
                                         int y1, const int* values, int first, int channels)
{
    // The ends are this method's own copies, so clipping does not reach the caller. Clipping first
    // also keeps the fixed-point products below in proportion to the surface size.
    if (!ClipLine(x0, y0, x1, y1, width, height)) {
        return;
    }
    auto put = [&](int x, int y) {
        if (x >= 0 && y >= 0 && x < width && y < height) {
            uint8_t* p = surface.GetPixelAddress(x, y);
            for (int c = 0; c < channels; ++c) {
                p[first + c] = static_cast<uint8_t>(values[c]);
            }
        }
    };
    const int dx = x1 - x0;
    const int dy = y1 - y0;
    // A line whose ends coincide also takes this branch and draws one pixel.
    if (dy == 0) {
        for (int x = std::min(x0, x1); x <= std::max(x0, x1); ++x) {
            put(x, y0);
        }
    } else if (dx == 0) {
        for (int y = std::min(y0, y1); y <= std::max(y0, y1); ++y) {
            put(x0, y);
        }
    } else if (std::abs(dy) < std::abs(dx)) {
        // y in 8.8 fixed point from the end with the smaller x.
        const int sx = dx > 0 ? x0 : x1;
        const int ex = dx > 0 ? x1 : x0;
        int yFixed = (dx > 0 ? y0 : y1) * 256;
        // From (0, 0) to (4, 2) the slope is 128, so columns 0 to 4 get rows 0, 0, 1, 1, 2.
        // Stepping along the longer axis leaves no column empty.
        const int slope = dy * 256 / dx;
        for (int x = sx; x <= ex; ++x, yFixed += slope) {
            put(x, yFixed >> 8);
        }
    } else {
        // Steep lines and exact diagonals step by row instead, from the end with the smaller y.
        // From (3, 5) to (5, 1) x starts at 1280 with slope -128, so rows 1 to 5 get columns 5, 4,
        // 4, 3, 3.
        const int sy = dy > 0 ? y0 : y1;
        const int ey = dy > 0 ? y1 : y0;
        int xFixed = (dy > 0 ? x0 : x1) * 256;
        const int slope = dx * 256 / dy;
        for (int y = sy; y <= ey; ++y, xFixed += slope) {
            put(xFixed >> 8, y);
        }
    }
}

bool CSoftwareShapeTarget::CompositeCoverage(ISurface* surface, int mode, int red, int green, int blue,
                                             int alpha)
{
    CSpanList& coverage = Coverage();
    bool done = false;
    switch (mode) {
        case kModePixel:
            done = coverage.CompositePixel(red, green, blue, surface);
            break;
        case kModeAlpha:
            done = coverage.CompositeAlpha(alpha, surface);
            break;
        case kModePixelAlpha:
            done = coverage.CompositePixelAlpha(red, green, blue, alpha, surface);
            break;
        default:
            return false;
    }
    // Two opposite corners are enough to stretch the dirty rectangle over the whole shape; empty
    // bounds have no corners worth adding.
    if (done && !coverage.Bounds().IsEmpty()) {
        AddPointToDirtyRect(coverage.Bounds().left, coverage.Bounds().top);
        AddPointToDirtyRect(coverage.Bounds().right, coverage.Bounds().bottom);
    }
    return done;
}

bool CShapeCanvas::ThinLine(int x0, int y0, int x1, int y1, const int* values, int first, int channels)
{
    if (!surface_ || Width() < 1 || Height() < 1) {
        return false;
    }
    // A line that lies wholly outside still counts as drawn; false means only that there is no
    // usable surface.
    ThinLineBytes(*surface_, Width(), Height(), x0, y0, x1, y1, values, first, channels);
    return true;
}

bool CShapeCanvas::ResetCoverage()
{
    // With no usable surface both sides are 0, and the result of that reset is passed on to the
    // caller.
    return coverage_.Reset(Width(), Height());
}

bool CShapeCanvas::MarkShapeDirty(int mode, int red, int green, int blue, int alpha)
{
    return CompositeCoverage(surface_, mode, red, green, blue, alpha);
}

}  // namespace shapedraw
