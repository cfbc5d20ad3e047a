// The operations that change a drawing surface's pixels: rectangle fills and
// colour effects, copies and blends of another surface, the per-pixel writers
// and one-pixel lines the shape rasteriser calls back, and the shapes.
#include <algorithm>
#include <cstdlib>

#include "images/rect_fill.h"
#include "images/shape_canvas.h"
#include "images/shape_circles.h"
#include "images/shape_lines.h"
#include "images/shape_outlines.h"
#include "parts/sprites/sprite_support.h"
#include "parts/sprites/sprite_surface.h"

namespace partsengine {

namespace {

// The blend table of the pixel operations: (2 i j + 1) / 510.
int32_t BlendTable(int32_t i, int32_t j)
{
    // For bytes the result is i * j / 255 rounded down: the added 1 leaves the quotient as it is.
    // A factor of 255 returns the other operand, 0 gives 0, and 128 with 200 gives 51201 / 510 =
    // 100.
    return (2 * i * j + 1) / 510;
}

}  // namespace

// Gives the width that may be written, the smaller of the sprite's own width and that of its
// engine surface. Without a sprite or surface, or at a depth other than 32 bits, it is 0. That
// makes ClipRect and PixelAt refuse, so the loops below can step four bytes per pixel.
int32_t CSpriteSurface::WritableWidth() const
{
    ISurface* surface = sprite_ ? sprite_->surface.Get() : nullptr;
    if (surface == nullptr || surface->GetBitsPerPixel() != 32) {
        return 0;
    }
    return std::max(0, std::min(Width(), surface->GetWidth()));
}

// Must apply the same tests as WritableWidth, so that both limits drop to 0 together.
int32_t CSpriteSurface::WritableHeight() const
{
    ISurface* surface = sprite_ ? sprite_->surface.Get() : nullptr;
    if (surface == nullptr || surface->GetBitsPerPixel() != 32) {
        return 0;
    }
    return std::max(0, std::min(Height(), surface->GetHeight()));
}

// Normalises and clips the rectangle in place, and returns whether any pixel is left. The
// arguments are overwritten even when the result is an empty rectangle, so a caller must not reuse
// them as the original request.
bool CSpriteSurface::ClipRect(int& x, int& y, int& width, int& height) const
{
    if (!sprite_) {
        return false;
    }
    const int64_t w = WritableWidth();
    const int64_t h = WritableHeight();
    // The far edges are summed in 64 bits, because x + width can exceed the int range before it is
    // clamped.
    const int64_t x1 = static_cast<int64_t>(x) + width;
    const int64_t y1 = static_cast<int64_t>(y) + height;
    // Taking the smaller and larger edge lets a negative width extend to the left: x 10 with width
    // -4 becomes x 6, width 4. On a surface 100 wide, x -5 with width 20 becomes x 0, width 15.
    const int64_t left = std::clamp<int64_t>(std::min<int64_t>(x, x1), 0, w);
    const int64_t right = std::clamp<int64_t>(std::max<int64_t>(x, x1), 0, w);
    const int64_t top = std::clamp<int64_t>(std::min<int64_t>(y, y1), 0, h);
    const int64_t bottom = std::clamp<int64_t>(std::max<int64_t>(y, y1), 0, h);
    x = static_cast<int>(left);
    y = static_cast<int>(top);
    width = static_cast<int>(right - left);
    height = static_cast<int>(bottom - top);
    return width > 0 && height > 0;
}

// The rectangle is clipped before the writable surface is requested, so an empty one returns false
// without that call. The other rectangle operations keep the same order.
bool CSpriteSurface::FillColor(int x, int y, int width, int height, int r, int g, int b)
{
    if (!ClipRect(x, y, width, height)) {
        return false;
    }
    SurfaceHolder target = GetWritableSurface();
    if (!target || !graph_) {
        return false;
    }
    graph_->FillColour(target.Get(), x, y, width, height, ClampToByte(r), ClampToByte(g), ClampToByte(b));
    return true;
}

// The alpha wraps to its low eight bits here, where FillColorAlpha passes it through ClampToByte:
// 256 becomes 0 and -1 becomes 255.
bool CSpriteSurface::FillAlphaOnly(int x, int y, int width, int height, int a)
{
    if (!ClipRect(x, y, width, height)) {
        return false;
    }
    SurfaceHolder target = GetWritableSurface();
    if (!target || !graph_) {
        return false;
    }
    graph_->FillAlpha(target.Get(), x, y, width, height, a & 255);
    return true;
}

// An alpha outside the byte range rejects the whole call, while out-of-range colour components
// still go through ClampToByte.
bool CSpriteSurface::BlendFill(int x, int y, int width, int height, int r, int g, int b, int a)
{
    // Rows a and 255 - a of the table are read: no other weight has both.
    if (a < 0 || a > 255 || !ClipRect(x, y, width, height)) {
        return false;
    }
    SurfaceHolder target = GetWritableSurface();
    if (!target || !graph_) {
        return false;
    }
    graph_->BlendFillColour(target.Get(), x, y, width, height, ClampToByte(r), ClampToByte(g), ClampToByte(b),
                            a);
    return true;
}

// The alpha is handled like the three colour components, so an out-of-range value does not make
// the call fail as it does in BlendFill.
bool CSpriteSurface::FillColorAlpha(int x, int y, int width, int height, int r, int g, int b, int a)
{
    if (!ClipRect(x, y, width, height)) {
        return false;
    }
    SurfaceHolder target = GetWritableSurface();
    if (!target || !graph_) {
        return false;
    }
    graph_->Fill(target.Get(), x, y, width, height, ClampToByte(r), ClampToByte(g), ClampToByte(b),
                 ClampToByte(a));
    return true;
}

// Scales the existing alpha and leaves the colour bytes alone. It works on the bytes directly, so
// graph_ is not needed.
bool CSpriteSurface::MultiplyAlpha(int x, int y, int width, int height, int a)
{
    if (!ClipRect(x, y, width, height)) {
        return false;
    }
    SurfaceHolder target = GetWritableSurface();
    if (!target) {
        return false;
    }
    // The factor wraps like the alpha in FillAlphaOnly: 256 becomes 0 and clears the alpha.
    const int32_t factor = a & 255;
    for (int row = y; row < y + height; ++row) {
        // The address is fetched again for each row, so nothing here depends on how far apart the
        // rows lie in memory.
        uint8_t* p = target->GetPixelAddress(x, row);
        for (int i = 0; i < width; ++i, p += 4) {
            // The division rounds down: alpha 200 with factor 128 gives 25600 / 255 = 100. A
            // factor of 255 changes nothing.
            p[3] = static_cast<uint8_t>(p[3] * factor / 255);
        }
    }
    return true;
}

// Replaces the three colour bytes by their weighted sum; the alpha byte stays as it was.
bool CSpriteSurface::Greyscale(int x, int y, int width, int height)
{
    if (!ClipRect(x, y, width, height)) {
        return false;
    }
    SurfaceHolder target = GetWritableSurface();
    if (!target) {
        return false;
    }
    for (int row = y; row < y + height; ++row) {
        uint8_t* p = target->GetPixelAddress(x, row);
        for (int i = 0; i < width; ++i, p += 4) {
            // The weights add up to 1024, so the shift by 10 divides by their sum and white stays
            // at 255. A pixel with only the first channel at 255 gives 78030 >> 10 = 76. The sum
            // is complete before any of the three bytes is overwritten.
            const auto grey = static_cast<uint8_t>((p[0] * 306 + p[1] * 601 + p[2] * 117) >> 10);
            p[0] = p[1] = p[2] = grey;
        }
    }
    return true;
}

// Brightens by a fixed amount per channel and leaves the alpha alone.
bool CSpriteSurface::AddColor(int x, int y, int width, int height, int r, int g, int b)
{
    if (!ClipRect(x, y, width, height)) {
        return false;
    }
    SurfaceHolder target = GetWritableSurface();
    if (!target) {
        return false;
    }
    const int32_t add[3] = {ClampToByte(r), ClampToByte(g), ClampToByte(b)};
    for (int row = y; row < y + height; ++row) {
        uint8_t* p = target->GetPixelAddress(x, row);
        for (int i = 0; i < width; ++i, p += 4) {
            for (int c = 0; c < 3; ++c) {
                // The sum is formed as an int and limited before the cast, since 200 + 100 would
                // otherwise wrap to 44 instead of stopping at 255. Only the upper end needs a
                // limit, because the amounts were brought into the byte range above.
                p[c] = static_cast<uint8_t>(std::min(255, p[c] + add[c]));
            }
        }
    }
    return true;
}

// Scales each colour channel by its own factor, where 255 keeps the channel and 0 clears it. The
// alpha is not touched.
bool CSpriteSurface::MultiplyColor(int x, int y, int width, int height, int r, int g, int b)
{
    if (!ClipRect(x, y, width, height)) {
        return false;
    }
    SurfaceHolder target = GetWritableSurface();
    if (!target) {
        return false;
    }
    const int32_t factor[3] = {ClampToByte(r), ClampToByte(g), ClampToByte(b)};
    for (int row = y; row < y + height; ++row) {
        uint8_t* p = target->GetPixelAddress(x, row);
        for (int i = 0; i < width; ++i, p += 4) {
            for (int c = 0; c < 3; ++c) {
                // The rounding is downwards, so repeated calls with factors below 255 darken a
                // little more than the exact product would.
                p[c] = static_cast<uint8_t>(BlendTable(factor[c], p[c]));
            }
        }
    }
    return true;
}

// Blurs from a copy into the target. The radius is handed on unchecked.
bool CSpriteSurface::BlurHorizontal(int x, int y, int width, int height, int radius)
{
    if (!ClipRect(x, y, width, height)) {
        return false;
    }
    SurfaceHolder target = GetWritableSurface();
    if (!target || !graph_) {
        return false;
    }
    // A blur reads neighbouring pixels, so it needs a source that does not change while the target
    // is written; otherwise pixels already blurred would feed into the next ones. The clone is of
    // the whole surface, which is why the same x and y serve for both sides.
    SurfaceHolder copy = CloneSurface(target.Get());
    if (!copy) {
        return false;
    }
    graph_->BlurHorizontal(target.Get(), x, y, copy.Get(), x, y, width, height, radius);
    return true;
}

// Works as BlurHorizontal does, with a fresh copy of its own. When both are called in turn, the
// second therefore blurs the result of the first.
bool CSpriteSurface::BlurVertical(int x, int y, int width, int height, int radius)
{
    if (!ClipRect(x, y, width, height)) {
        return false;
    }
    SurfaceHolder target = GetWritableSurface();
    if (!target || !graph_) {
        return false;
    }
    // If the clone fails, the target has not been changed yet.
    SurfaceHolder copy = CloneSurface(target.Get());
    if (!copy) {
        return false;
    }
    graph_->BlurVertical(target.Get(), x, y, copy.Get(), x, y, width, height, radius);
    return true;
}

// Shared path of the copies and blends below, which differ only in the IGraph member passed as op.
// The source must be a 32-bit surface and its start must not be negative. The target rectangle is
// clipped first, which also turns a negative size into a positive one, and is then limited by the
// source.
bool CSpriteSurface::SurfaceToSurface(int x, int y, ISurface* source, int sx, int sy, int width, int height,
                                      void (IGraph::*op)(ISurface*, int, int, ISurface*, int, int, int, int))
{
    if (source == nullptr || source->GetBitsPerPixel() != 32 || sx < 0 || sy < 0 ||
        !ClipRect(x, y, width, height)) {
        return false;
    }
    // The pixel operations read the whole rectangle: a source smaller than
    // asked gives only what it has.
    width = static_cast<int>(std::min<int64_t>(width, static_cast<int64_t>(source->GetWidth()) - sx));
    height = static_cast<int>(std::min<int64_t>(height, static_cast<int64_t>(source->GetHeight()) - sy));
    // A start at or beyond the source's edge leaves zero or less here. For a source 64 wide and sx
    // 40, a requested width of 100 shrinks to 24; with sx 64 nothing is left and the call fails.
    if (width < 1 || height < 1) {
        return false;
    }
    // Requested only after both rectangles are known to hold pixels, so a refused call does not
    // reach the target.
    SurfaceHolder target = GetWritableSurface();
    if (!target || !graph_) {
        return false;
    }
    (graph_.Get()->*op)(target.Get(), x, y, source, sx, sy, width, height);
    return true;
}

bool CSpriteSurface::BlendSurface(int x, int y, ISurface* source, int sx, int sy, int width, int height)
{
    return SurfaceToSurface(x, y, source, sx, sy, width, height, &IGraph::BlendAlpha);
}

bool CSpriteSurface::AlphaBlendSurface(int x, int y, ISurface* source, int sx, int sy, int width, int height)
{
    return SurfaceToSurface(x, y, source, sx, sy, width, height, &IGraph::BlendAlphaMax);
}

// This and the two methods below read from the source's top left corner; only the blends above let
// the caller choose a start.
bool CSpriteSurface::CopySurface(int x, int y, ISurface* source, int width, int height)
{
    return SurfaceToSurface(x, y, source, 0, 0, width, height, &IGraph::Copy);
}

bool CSpriteSurface::CopySurfaceColor(int x, int y, ISurface* source, int width, int height)
{
    return SurfaceToSurface(x, y, source, 0, 0, width, height, &IGraph::CopyColour);
}

bool CSpriteSurface::AlphaPaintSurface(int x, int y, ISurface* source, int width, int height)
{
    return SurfaceToSurface(x, y, source, 0, 0, width, height, &IGraph::CopyAlpha);
}

// The result may be null, so PixelAt, ThinLine and ApplyCoverage each test it before use.
ISurface* CSpriteSurface::Surface()
{
    // The engine sprite keeps its own reference, so the pointer outlives the holder.
    return GetWritableSurface().Get();
}

// Returns the address of a four-byte pixel, or null outside the writable area. Callers that write
// single pixels can rely on this as their clipping, but must test for null.
uint8_t* CSpriteSurface::PixelAt(int x, int y)
{
    // The bounds come first, so a point outside costs no request for the writable surface.
    if (x < 0 || y < 0 || x >= WritableWidth() || y >= WritableHeight()) {
        return nullptr;
    }
    ISurface* surface = Surface();
    return surface != nullptr ? surface->GetPixelAddress(x, y) : nullptr;
}

// Fails only when there is no surface; a line on an empty writable area counts as drawn.
bool CSpriteSurface::ThinLine(int x0, int y0, int x1, int y1, const int* values, int first, int channels)
{
    // The surface is obtained before the limits are read, so that the limits describe the surface
    // as it stands after that call.
    ISurface* surface = Surface();
    const int w = WritableWidth();
    const int h = WritableHeight();
    if (surface == nullptr) {
        return false;
    }
    if (w >= 1 && h >= 1) {
        ThinLineBytes(*surface, w, h, x0, y0, x1, y1, values, first, channels);
    }
    return true;
}

// Extends the dirty rectangle by a flat list of x, y pairs and does not reset it first, so
// successive calls accumulate.
void CSpriteSurface::AddPointsToDirtyRect(const std::vector<double>& xy)
{
    // Testing i + 1 skips an unpaired last value and copes with an empty list: five values give
    // two points.
    for (size_t i = 0; i + 1 < xy.size(); i += 2) {
        dirty_.Extend(shapedraw::TruncToInt(xy[i]), shapedraw::TruncToInt(xy[i + 1]));
    }
}

// Sizes the coverage to the writable area, so it has the same limits as PixelAt. Without a usable
// surface the size is 0 by 0.
bool CSpriteSurface::ResetCoverage()
{
    coverage_.Clear();
    return coverage_.Reset(WritableWidth(), WritableHeight());
}

// Composites the collected coverage onto the surface in one of the drawing modes.
bool CSpriteSurface::ApplyCoverage(int mode, int red, int green, int blue, int alpha)
{
    // The two constants are used as the ends of a range, so any value between them is accepted. A
    // new mode that must not be composited has to be numbered outside it.
    if (mode < shapedraw::kModePixel || mode > shapedraw::kModePixelAlpha) {
        return false;
    }
    ISurface* surface = Surface();
    if (surface == nullptr) {
        return false;
    }
    return CompositeCoverage(surface, mode, red, green, blue, alpha);
}

// Adds no step of its own: it composites the coverage exactly as ApplyCoverage does and returns
// its result.
bool CSpriteSurface::MarkShapeDirty(int mode, int red, int green, int blue, int alpha)
{
    return ApplyCoverage(mode, red, green, blue, alpha);
}

// This method and the three after it fill the same line record and differ in the mode. The record
// is initialised by position, so its fields must keep the order surface, red, green, blue, alpha,
// width, caps, clip. Values a mode has no parameter for are passed as 0.
bool CSpriteSurface::RasterizePixel(int r, int g, int b, int lineWidth, int startCap, int endCap,
                                    shapedraw::SPoint p0, shapedraw::SPoint p1)
{
    const shapedraw::SLineRecord line{this, r, g, b, 0, lineWidth, startCap, endCap, nullptr};
    return shapedraw::RasterizeLine(line, shapedraw::kModePixel, p0, p1);
}

bool CSpriteSurface::RasterizeAlpha(int a, int lineWidth, int startCap, int endCap, shapedraw::SPoint p0,
                                    shapedraw::SPoint p1)
{
    const shapedraw::SLineRecord line{this, 0, 0, 0, a, lineWidth, startCap, endCap, nullptr};
    return shapedraw::RasterizeLine(line, shapedraw::kModeAlpha, p0, p1);
}

bool CSpriteSurface::RasterizePixelAlpha(int r, int g, int b, int a, int lineWidth, int startCap, int endCap,
                                         shapedraw::SPoint p0, shapedraw::SPoint p1)
{
    const shapedraw::SLineRecord line{this, r, g, b, a, lineWidth, startCap, endCap, nullptr};
    return shapedraw::RasterizeLine(line, shapedraw::kModePixelAlpha, p0, p1);
}

// The only one of the four that passes a clip shape, and it takes no colour: that is supplied
// later, when ApplyCoverage composites the result.
bool CSpriteSurface::RasterizeCoverage(int lineWidth, int startCap, int endCap,
                                       const shapedraw::SClipShape* clip, shapedraw::SPoint p0,
                                       shapedraw::SPoint p1)
{
    const shapedraw::SLineRecord line{this, 0, 0, 0, 0, lineWidth, startCap, endCap, clip};
    return shapedraw::RasterizeLine(line, shapedraw::kModeCoverage, p0, p1);
}

// The three polyline methods pass the same fixed values after the colour, so they differ only in
// which channels they set.
bool CSpriteSurface::DrawPolylinePixel(const std::vector<int>& points, int r, int g, int b)
{
    return shapedraw::DrawPolylinePixel(*this, shapedraw::PointsFromInts(points), r, g, b, 1, false, false,
                                        0);
}

bool CSpriteSurface::DrawPolylineAlpha(const std::vector<int>& points, int a)
{
    return shapedraw::DrawPolylineAlpha(*this, shapedraw::PointsFromInts(points), a, 1, false, false, 0);
}

bool CSpriteSurface::DrawPolylinePixelAlpha(const std::vector<int>& points, int r, int g, int b, int a)
{
    return shapedraw::DrawPolyline(*this, shapedraw::PointsFromInts(points), r, g, b, a, 1, false, false, 0);
}

// Fills like ShapeFill, but through the coverage writer instead of one chosen by mode, and so
// needs no colour.
bool CSpriteSurface::FillPolygonCoverage(const shapedraw::CSpanBuffer& shape)
{
    shapedraw::CRectFill fill(*this, shape);
    return fill.Fill(shapedraw::CoverageWriter(*this));
}

// Common path of the ellipse outlines, with the centre and radii already in fractional pixels.
bool CSpriteSurface::EllipseOutline(double cx, double cy, double rx, double ry, int lineWidth, int rotation,
                                    int mode, int r, int g, int b, int a)
{
    const shapedraw::PixelWriter writer = shapedraw::MakeWriter(*this, mode, r, g, b, a);
    // A circle looks the same at every angle, so this branch drops the rotation and passes one
    // radius. Exact comparison is dependable here, because the callers pass whole or half numbers,
    // which a double holds exactly: 7 by 7 gives 3.5 on both sides.
    if (rx == ry) {
        return shapedraw::DrawEllipse(*this, cx, cy, rx, lineWidth, writer);
    }
    return shapedraw::DrawEllipseCore(*this, cx, cy, rx, ry, lineWidth, rotation, writer);
}

// Makes the same choice between circle and ellipse as EllipseOutline, for filled shapes.
bool CSpriteSurface::EllipseFill(double cx, double cy, double rx, double ry, int rotation, int mode, int r,
                                 int g, int b, int a)
{
    const shapedraw::PixelWriter writer = shapedraw::MakeWriter(*this, mode, r, g, b, a);
    if (rx == ry) {
        return shapedraw::FillEllipse(*this, cx, cy, rx, nullptr, writer);
    }
    return shapedraw::FillEllipseCore(*this, cx, cy, rx, ry, rotation, writer);
}

// The rotation is kept even when both radii are equal, since turning a slice of a circle moves it.
// It is the last parameter here but comes before the mode in EllipseFill; all of them are ints, so
// the compiler will not notice a swap.
bool CSpriteSurface::PieFill(double cx, double cy, double rx, double ry, int start, int sweep, int mode,
                             int r, int g, int b, int a, int rotation)
{
    shapedraw::CPieFill pie(*this);
    pie.centre_x = cx;
    pie.centre_y = cy;
    pie.x_radius = rx;
    pie.y_radius = ry;
    pie.start = start;
    pie.sweep = sweep;
    pie.rotation = rotation;
    return pie.Fill(shapedraw::MakeWriter(*this, mode, r, g, b, a));
}

// Fills a ready span shape with the writer for the mode; PolygonFill and the FillRect methods end
// here.
bool CSpriteSurface::ShapeFill(const shapedraw::CSpanBuffer& shape, int mode, int r, int g, int b, int a)
{
    shapedraw::CRectFill fill(*this, shape);
    return fill.Fill(shapedraw::MakeWriter(*this, mode, r, g, b, a));
}

// Builds the shape afresh from the flat point list on each call, applies the rotation to it and
// hands it to ShapeFill.
bool CSpriteSurface::PolygonFill(const std::vector<int>& points, bool rounding, int rotation, int mode, int r,
                                 int g, int b, int a)
{
    shapedraw::CSpanBuffer shape;
    shapedraw::AddPolygonEdges(shape, shapedraw::PointsFromInts(points), rounding);
    shapedraw::SetAngle(shape, rotation);
    return ShapeFill(shape, mode, r, g, b, a);
}

namespace {

// Centre of a rectangle side, measured between the middles of pixel origin and pixel origin +
// extent. Origin 10 with extent 4 gives 12.5, and a radius of 2 then reaches from 10.5 to 14.5.
// The sum is formed in double, so a large origin and extent cannot overflow an int.
double Centre(int origin, int extent)
{
    return origin + 0.5 + extent * 0.5;
}

}  // namespace

// The half added to x and y puts the centre in the middle of that pixel. Pixel mode has no alpha
// parameter, so 0 is passed for it.
bool CSpriteSurface::DrawEllipsePixel(int x, int y, int rx, int ry, int r, int g, int b, int lineWidth,
                                      int rotation)
{
    return EllipseOutline(x + 0.5, y + 0.5, rx, ry, lineWidth, rotation, shapedraw::kModePixel, r, g, b, 0);
}

// Halving in double keeps odd sizes exact: a width of 5 gives a radius of 2.5, where integer
// division would give 2.
bool CSpriteSurface::DrawEllipseRectPixel(int x, int y, int w, int h, int r, int g, int b, int lineWidth,
                                          int rotation)
{
    return EllipseOutline(Centre(x, w), Centre(y, h), w * 0.5, h * 0.5, lineWidth, rotation,
                          shapedraw::kModePixel, r, g, b, 0);
}

// Alpha mode takes no colour, hence the three zeros.
bool CSpriteSurface::DrawAlphaEllipse(int x, int y, int rx, int ry, int a, int lineWidth, int rotation)
{
    return EllipseOutline(x + 0.5, y + 0.5, rx, ry, lineWidth, rotation, shapedraw::kModeAlpha, 0, 0, 0, a);
}

bool CSpriteSurface::DrawAlphaEllipseRect(int x, int y, int w, int h, int a, int lineWidth, int rotation)
{
    return EllipseOutline(Centre(x, w), Centre(y, h), w * 0.5, h * 0.5, lineWidth, rotation,
                          shapedraw::kModeAlpha, 0, 0, 0, a);
}

bool CSpriteSurface::DrawEllipseBlend(int x, int y, int rx, int ry, int r, int g, int b, int a, int lineWidth,
                                      int rotation)
{
    return EllipseOutline(x + 0.5, y + 0.5, rx, ry, lineWidth, rotation, shapedraw::kModePixelAlpha, r, g, b,
                          a);
}

bool CSpriteSurface::DrawEllipseRectBlend(int x, int y, int w, int h, int r, int g, int b, int a,
                                          int lineWidth, int rotation)
{
    return EllipseOutline(Centre(x, w), Centre(y, h), w * 0.5, h * 0.5, lineWidth, rotation,
                          shapedraw::kModePixelAlpha, r, g, b, a);
}

// Unlike the ellipses, arcs pass their integer position on without the half-pixel shift and
// without EllipseOutline, so any such adjustment belongs in CArc.
bool CSpriteSurface::DrawArcPixel(int x, int y, int rx, int ry, int start, int sweep, int r, int g, int b,
                                  int lineWidth, bool rounding, int rotation)
{
    return shapedraw::CArc::DrawPixel(*this, x, y, rx, ry, start, sweep, r, g, b, lineWidth, rounding,
                                      rotation);
}

// Hands over the rectangle itself; Centre is not applied, so the conversion to a centre and radii
// is left to CArc.
bool CSpriteSurface::DrawArcRectPixel(int x, int y, int w, int h, int start, int sweep, int r, int g, int b,
                                      int lineWidth, bool rounding, int rotation)
{
    return shapedraw::CArc::DrawPixelInRect(*this, x, y, w, h, start, sweep, r, g, b, lineWidth, rounding,
                                            rotation);
}

bool CSpriteSurface::DrawArcBlend(int x, int y, int rx, int ry, int start, int sweep, int r, int g, int b,
                                  int a, int lineWidth, bool rounding, int rotation)
{
    return shapedraw::CArc::DrawPixelAlpha(*this, x, y, rx, ry, start, sweep, r, g, b, a, lineWidth, rounding,
                                           rotation);
}

bool CSpriteSurface::DrawArcRectBlend(int x, int y, int w, int h, int start, int sweep, int r, int g, int b,
                                      int a, int lineWidth, bool rounding, int rotation)
{
    return shapedraw::CArc::DrawPixelAlphaInRect(*this, x, y, w, h, start, sweep, r, g, b, a, lineWidth,
                                                 rounding, rotation);
}

// The polygon methods take rounding and rotation last, but PolygonFill wants them before the mode
// and colour.
bool CSpriteSurface::FillPolygonPixel(const std::vector<int>& points, int r, int g, int b, bool rounding,
                                      int rotation)
{
    return PolygonFill(points, rounding, rotation, shapedraw::kModePixel, r, g, b, 0);
}

bool CSpriteSurface::FillPolygonAlpha(const std::vector<int>& points, int a, bool rounding, int rotation)
{
    return PolygonFill(points, rounding, rotation, shapedraw::kModeAlpha, 0, 0, 0, a);
}

bool CSpriteSurface::FillPolygonBlend(const std::vector<int>& points, int r, int g, int b, int a,
                                      bool rounding, int rotation)
{
    return PolygonFill(points, rounding, rotation, shapedraw::kModePixelAlpha, r, g, b, a);
}

// The shape is used as the caller built it: no rotation is applied here, unlike the polygon fills.
bool CSpriteSurface::FillRectPixel(const shapedraw::CSpanBuffer& shape, int r, int g, int b)
{
    return ShapeFill(shape, shapedraw::kModePixel, r, g, b, 0);
}

bool CSpriteSurface::FillRectAlpha(const shapedraw::CSpanBuffer& shape, int a)
{
    return ShapeFill(shape, shapedraw::kModeAlpha, 0, 0, 0, a);
}

bool CSpriteSurface::FillRectBlend(const shapedraw::CSpanBuffer& shape, int r, int g, int b, int a)
{
    return ShapeFill(shape, shapedraw::kModePixelAlpha, r, g, b, a);
}

// Uses the same centre and radii as DrawEllipsePixel, so a fill and an outline with equal
// arguments share their geometry.
bool CSpriteSurface::FillEllipsePixel(int x, int y, int rx, int ry, int r, int g, int b, int rotation)
{
    return EllipseFill(x + 0.5, y + 0.5, rx, ry, rotation, shapedraw::kModePixel, r, g, b, 0);
}

bool CSpriteSurface::FillEllipseRectPixel(int x, int y, int w, int h, int r, int g, int b, int rotation)
{
    return EllipseFill(Centre(x, w), Centre(y, h), w * 0.5, h * 0.5, rotation, shapedraw::kModePixel, r, g, b,
                       0);
}

bool CSpriteSurface::FillAlphaEllipse(int x, int y, int rx, int ry, int a, int rotation)
{
    return EllipseFill(x + 0.5, y + 0.5, rx, ry, rotation, shapedraw::kModeAlpha, 0, 0, 0, a);
}

bool CSpriteSurface::FillAlphaEllipseRect(int x, int y, int w, int h, int a, int rotation)
{
    return EllipseFill(Centre(x, w), Centre(y, h), w * 0.5, h * 0.5, rotation, shapedraw::kModeAlpha, 0, 0, 0,
                       a);
}

bool CSpriteSurface::FillEllipseBlend(int x, int y, int rx, int ry, int r, int g, int b, int a, int rotation)
{
    return EllipseFill(x + 0.5, y + 0.5, rx, ry, rotation, shapedraw::kModePixelAlpha, r, g, b, a);
}

bool CSpriteSurface::FillEllipseRectBlend(int x, int y, int w, int h, int r, int g, int b, int a,
                                          int rotation)
{
    return EllipseFill(Centre(x, w), Centre(y, h), w * 0.5, h * 0.5, rotation, shapedraw::kModePixelAlpha, r,
                       g, b, a);
}

// Start and sweep go through unchanged to PieFill; only the centre is shifted to the middle of the
// pixel.
bool CSpriteSurface::FillPiePixel(int x, int y, int rx, int ry, int start, int sweep, int r, int g, int b,
                                  int rotation)
{
    return PieFill(x + 0.5, y + 0.5, rx, ry, start, sweep, shapedraw::kModePixel, r, g, b, 0, rotation);
}

bool CSpriteSurface::FillPieRectPixel(int x, int y, int w, int h, int start, int sweep, int r, int g, int b,
                                      int rotation)
{
    return PieFill(Centre(x, w), Centre(y, h), w * 0.5, h * 0.5, start, sweep, shapedraw::kModePixel, r, g, b,
                   0, rotation);
}

bool CSpriteSurface::FillPieBlend(int x, int y, int rx, int ry, int start, int sweep, int r, int g, int b,
                                  int a, int rotation)
{
    return PieFill(x + 0.5, y + 0.5, rx, ry, start, sweep, shapedraw::kModePixelAlpha, r, g, b, a, rotation);
}

// Rectangle form of FillPieBlend: the centre and half sizes are derived as for the ellipses, so a
// pie and an ellipse in the same rectangle coincide.
bool CSpriteSurface::FillPieRectBlend(int x, int y, int w, int h, int start, int sweep, int r, int g, int b,
                                      int a, int rotation)
{
    return PieFill(Centre(x, w), Centre(y, h), w * 0.5, h * 0.5, start, sweep, shapedraw::kModePixelAlpha, r,
                   g, b, a, rotation);
}

}  // namespace partsengine
