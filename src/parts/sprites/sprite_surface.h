// The drawable picture every sprite kind with pixels embeds: it owns the sprite
// engine's sprite, puts a pixel surface on it (a CG, an empty or text surface, a
// screen capture, a copy), turns a parts draw state into the engine sprite's quad
// each frame, answers hit tests against what it drew, and is the target that
// drawing steps and the shape rasteriser write into.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/geometry.h"
#include "base/interface_ptr.h"
#include "graphics/sprite.h"
#include "graphics/surface.h"
#include "graphics/surface_factory.h"
#include "images/cg_info.h"
#include "images/graph.h"
#include "images/shape_canvas.h"
#include "images/shape_coverage.h"
#include "images/shape_target.h"
#include "images/span_buffer.h"
#include "images/span_list.h"
#include "images/text_surface_property.h"

namespace partsengine {

struct SIntRect;
struct SPartsDrawState;

using SurfaceHolder = common::CInterfacePtr<ISurface>;

// The texture rectangle of a picture after a surface area has cut it, with the
// margins and inner size that are left.
struct SCroppedArea {
    float uLeft = 0, vTop = 0, uRight = 0, vBottom = 0;
    common::CSize leading;
    common::CSize trailing;
    int32_t width = 0;
    int32_t height = 0;
};

// A width or height below 1 means the whole picture; an area starting right of
// or below the canvas is ignored. Mirroring exchanges the texture edges.
SCroppedArea CropToArea(const common::CSize& leading, const common::CSize& trailing, int32_t width,
                        int32_t height, const common::CRect& area, bool flipX, bool flipY);

class CSpriteSurface final : public shapedraw::CSoftwareShapeTarget {
public:
    CSpriteSurface();
    ~CSpriteSurface();
    CSpriteSurface(const CSpriteSurface&) = delete;
    CSpriteSurface& operator=(const CSpriteSurface&) = delete;

    // The engine sprite.
    void RecreateSprite();
    void ReleaseSprite();
    const std::shared_ptr<vosket::CSprite>& GetEngineSprite() const { return sprite_; }
    bool HasEngineSprite() const { return sprite_ != nullptr; }

    // Puts a surface on the engine sprite, making one when there is none; the
    // surface area is dropped.
    void SetSurface(const SurfaceHolder& surface);
    SurfaceHolder GetSurface() const;
    // The surface drawing may change: a surface shared with anyone else (the CG
    // cache) is first replaced by a private copy. Empty without a surface or
    // when the copy cannot be made.
    SurfaceHolder GetWritableSurface();
    SurfaceHolder CreateCompatibleSurface(ISurface* source, int32_t width, int32_t height) const;
    SurfaceHolder CreateCompatibleSurface(ISurface* source) const;
    SurfaceHolder CloneSurface(ISurface* source) const;

    // Each false for a side below 1 or when nothing can be made.
    bool CreateSurface(int32_t width, int32_t height, int32_t c0, int32_t c1, int32_t c2, int32_t c3);
    bool CreatePixelOnlySurface(int32_t width, int32_t height);
    bool CreateTextSurface(int32_t width, int32_t height);
    bool DrawText(const std::string& text);
    bool CreateTextPieceLeft(int32_t width, int32_t height);
    bool CreateTextPieceMiddle(int32_t width, int32_t height);
    bool CreateTextPieceRight(int32_t width, int32_t height);
    const textsurface::CTextSurfaceProperty& GetTextProperty() const { return textProperty_; }
    void SetTextProperty(const textsurface::CTextSurfaceProperty& property) { textProperty_ = property; }

    // An empty name releases the engine sprite and succeeds. Without `direct` a
    // CG with margins becomes a canvas-sized surface with the picture placed at
    // its margins; with it the surface is the picture alone.
    bool LoadCG(const std::string& name, bool direct);
    // The CG manager's worker fills the surface later; until then it has no size
    // and is left out of the frame.
    bool LoadCGAsync(const std::string& name);
    // Modes 0 as loaded, 1 mirrored left-right, 2 upside down; any other mode
    // fails with the CG loaded as it is.
    bool LoadCGMirrored(const std::string& name, int32_t mode);
    bool MirrorHorizontal();
    bool FlipVertical();
    // The part of a CG's canvas seen through the rectangle.
    bool LoadCGRegion(const std::string& name, const common::CRect& rect);
    bool ResizeNearest(int32_t width, int32_t height);
    bool ResizeBilinear(int32_t width, int32_t height);
    // The current frame of the sprite engine as a colour-only picture of the game
    // screen; the sprite is hidden while it is taken and stays hidden on failure.
    bool CaptureScreen();

    bool IsSurfaceEmpty() const;
    bool HasAlphaMap() const;
    // The surface area when set, else the CG canvas when a CG info is held, else
    // the surface; 0 without an engine sprite.
    int Width() override;
    int Height() override;
    int32_t Width() const;
    int32_t Height() const;
    bool HasCGMargins() const;
    const common::CSize& GetLeadingMargins() const { return leading_; }
    const common::CSize& GetTrailingMargins() const { return trailing_; }
    // The dirty rectangle clipped to the picture; empty when nothing is left.
    shapedraw::CBounds::SRect GetDirtyRect() const;
    void ClearDirtyRect() { dirty_.SetEmpty(); }

    // Shows only this rectangle of the surface (a surface shared by packing).
    void SetSurfaceArea(const common::CRect& area);
    bool HasSurfaceArea() const { return hasSurfaceArea_; }

    bool SetDrawPlugin(IDrawD3DPlugin* plugin);
    bool ClearDrawPlugin();

    // The engine sprite is visible only while this and the draw state's
    // visibility are both set.
    bool IsShown() const { return shown_; }
    void SetShown(bool shown);
    // A suspended surface keeps its engine sprite's texture released.
    void SetTextureSuspended(bool suspended);
    bool IsTextureSuspended() const { return textureSuspended_; }
    void SetMipmap(bool on);

    // Hands the engine sprite to this frame's list when there is something to
    // show; true when it was handed on.
    bool QueueSprites();
    void Place(const SPartsDrawState& state);
    // The state's own display area is not read: a sprite cutting its picture passes its area here.
    void Place(const SPartsDrawState& state, const SIntRect& displayArea);
    // x and y in screen pixels from the top-left corner, as the corners are kept.
    bool HitTest(int32_t x, int32_t y, bool pixelTest) const;

    // The pixel operations on any two surfaces; nothing without IGraph.
    void CopyRect(ISurface* dst, int dx, int dy, ISurface* src, int sx, int sy, int width, int height) const;
    void MirrorCopy(ISurface* dst, ISurface* src, int width, int height) const;
    void FlipCopy(ISurface* dst, ISurface* src, int width, int height) const;
    void ScaleNearest(ISurface* dst, int dw, int dh, ISurface* src, int sw, int sh) const;
    void ScaleAverage(ISurface* dst, int dw, int dh, ISurface* src, int sw, int sh) const;
    void FillColor(ISurface* dst, int x, int y, int width, int height, int c0, int c1, int c2) const;
    void FillColorAlpha(ISurface* dst, int x, int y, int width, int height, int c0, int c1, int c2,
                        int c3) const;

    // Rectangle operations on this surface: the rectangle is normalised and
    // clipped to the picture; false when nothing is left or without a sprite.
    bool FillColor(int x, int y, int width, int height, int r, int g, int b);
    bool FillAlphaOnly(int x, int y, int width, int height, int a);
    // The weight selects rows of the 256-row blend table: outside 0-255 refused.
    bool BlendFill(int x, int y, int width, int height, int r, int g, int b, int a);
    bool FillColorAlpha(int x, int y, int width, int height, int r, int g, int b, int a);
    bool MultiplyAlpha(int x, int y, int width, int height, int a);
    bool Greyscale(int x, int y, int width, int height);
    bool AddColor(int x, int y, int width, int height, int r, int g, int b);
    bool MultiplyColor(int x, int y, int width, int height, int r, int g, int b);
    bool BlurHorizontal(int x, int y, int width, int height, int radius);
    bool BlurVertical(int x, int y, int width, int height, int radius);

    // Surface to surface; clipping moves only the destination, and the source
    // rectangle is cut to the source.
    bool BlendSurface(int x, int y, ISurface* source, int sx, int sy, int width, int height);
    bool AlphaBlendSurface(int x, int y, ISurface* source, int sx, int sy, int width, int height);
    bool CopySurface(int x, int y, ISurface* source, int width, int height);
    bool CopySurfaceColor(int x, int y, ISurface* source, int width, int height);
    bool AlphaPaintSurface(int x, int y, ISurface* source, int width, int height);

    // The shape rasteriser's target; its pixel writes and lines are the software target's.
    ISurface* Surface() override;
    void AddPointToDirtyRect(int x, int y) override { dirty_.Extend(x, y); }
    void AddPointsToDirtyRect(const std::vector<double>& xy);
    shapedraw::CSpanList& Coverage() override { return coverage_; }
    bool ResetCoverage() override;
    bool MarkShapeDirty(int mode, int red, int green, int blue, int alpha) override;
    // Modes 1 pixel, 2 alpha, 3 pixel and alpha, by the stored coverage.
    bool ApplyCoverage(int mode, int red, int green, int blue, int alpha);

    // Line adapters: one segment in the line rasteriser's modes.
    bool RasterizePixel(int r, int g, int b, int lineWidth, int startCap, int endCap, shapedraw::SPoint p0,
                        shapedraw::SPoint p1);
    bool RasterizeAlpha(int a, int lineWidth, int startCap, int endCap, shapedraw::SPoint p0,
                        shapedraw::SPoint p1);
    bool RasterizePixelAlpha(int r, int g, int b, int a, int lineWidth, int startCap, int endCap,
                             shapedraw::SPoint p0, shapedraw::SPoint p1);
    bool RasterizeCoverage(int lineWidth, int startCap, int endCap, const shapedraw::SClipShape* clip,
                           shapedraw::SPoint p0, shapedraw::SPoint p1);
    bool DrawPolylinePixel(const std::vector<int>& points, int r, int g, int b);
    bool DrawPolylineAlpha(const std::vector<int>& points, int a);
    bool DrawPolylinePixelAlpha(const std::vector<int>& points, int r, int g, int b, int a);
    bool FillPolygonCoverage(const shapedraw::CSpanBuffer& shape);

    // Shapes. "Rect" forms are placed by rectangle, the others by centre; equal
    // radii use the circle rasteriser and ignore the rotation.
    bool DrawEllipsePixel(int x, int y, int rx, int ry, int r, int g, int b, int lineWidth, int rotation);
    bool DrawEllipseRectPixel(int x, int y, int w, int h, int r, int g, int b, int lineWidth, int rotation);
    bool DrawAlphaEllipse(int x, int y, int rx, int ry, int a, int lineWidth, int rotation);
    bool DrawAlphaEllipseRect(int x, int y, int w, int h, int a, int lineWidth, int rotation);
    bool DrawEllipseBlend(int x, int y, int rx, int ry, int r, int g, int b, int a, int lineWidth,
                          int rotation);
    bool DrawEllipseRectBlend(int x, int y, int w, int h, int r, int g, int b, int a, int lineWidth,
                              int rotation);
    bool DrawArcPixel(int x, int y, int rx, int ry, int start, int sweep, int r, int g, int b, int lineWidth,
                      bool rounding, int rotation);
    bool DrawArcRectPixel(int x, int y, int w, int h, int start, int sweep, int r, int g, int b,
                          int lineWidth, bool rounding, int rotation);
    bool DrawArcBlend(int x, int y, int rx, int ry, int start, int sweep, int r, int g, int b, int a,
                      int lineWidth, bool rounding, int rotation);
    bool DrawArcRectBlend(int x, int y, int w, int h, int start, int sweep, int r, int g, int b, int a,
                          int lineWidth, bool rounding, int rotation);
    bool FillPolygonPixel(const std::vector<int>& points, int r, int g, int b, bool rounding, int rotation);
    bool FillPolygonAlpha(const std::vector<int>& points, int a, bool rounding, int rotation);
    bool FillPolygonBlend(const std::vector<int>& points, int r, int g, int b, int a, bool rounding,
                          int rotation);
    bool FillRectPixel(const shapedraw::CSpanBuffer& shape, int r, int g, int b);
    bool FillRectAlpha(const shapedraw::CSpanBuffer& shape, int a);
    bool FillRectBlend(const shapedraw::CSpanBuffer& shape, int r, int g, int b, int a);
    bool FillEllipsePixel(int x, int y, int rx, int ry, int r, int g, int b, int rotation);
    bool FillEllipseRectPixel(int x, int y, int w, int h, int r, int g, int b, int rotation);
    bool FillAlphaEllipse(int x, int y, int rx, int ry, int a, int rotation);
    bool FillAlphaEllipseRect(int x, int y, int w, int h, int a, int rotation);
    bool FillEllipseBlend(int x, int y, int rx, int ry, int r, int g, int b, int a, int rotation);
    bool FillEllipseRectBlend(int x, int y, int w, int h, int r, int g, int b, int a, int rotation);
    bool FillPiePixel(int x, int y, int rx, int ry, int start, int sweep, int r, int g, int b, int rotation);
    bool FillPieRectPixel(int x, int y, int w, int h, int start, int sweep, int r, int g, int b,
                          int rotation);
    bool FillPieBlend(int x, int y, int rx, int ry, int start, int sweep, int r, int g, int b, int a,
                      int rotation);
    bool FillPieRectBlend(int x, int y, int w, int h, int start, int sweep, int r, int g, int b, int a,
                          int rotation);

    // The rectangle writes may touch: the picture bounded by the surface itself,
    // which a CG canvas or a surface area can claim to be larger than.
    int32_t WritableWidth() const;
    int32_t WritableHeight() const;

private:
    bool ClipRect(int& x, int& y, int& width, int& height) const;
    // Inside the writable rectangle only.
    uint8_t* PixelAt(int x, int y) override;
    bool HasAlphaBytes() override { return HasAlphaMap(); }
    bool SkipsAlphaLines() override { return sprite_ && sprite_->surface && !HasAlphaMap(); }
    bool ThinLine(int x0, int y0, int x1, int y1, const int* values, int first, int channels) override;
    bool SurfaceToSurface(int x, int y, ISurface* source, int sx, int sy, int width, int height,
                          void (IGraph::*op)(ISurface*, int, int, ISurface*, int, int, int, int));
    bool EllipseOutline(double cx, double cy, double rx, double ry, int lineWidth, int rotation, int mode,
                        int r, int g, int b, int a);
    bool EllipseFill(double cx, double cy, double rx, double ry, int rotation, int mode, int r, int g, int b,
                     int a);
    bool PieFill(double cx, double cy, double rx, double ry, int start, int sweep, int mode, int r, int g,
                 int b, int a, int rotation);
    bool PolygonFill(const std::vector<int>& points, bool rounding, int rotation, int mode, int r, int g,
                     int b, int a);
    bool ShapeFill(const shapedraw::CSpanBuffer& shape, int mode, int r, int g, int b, int a);

    // Holds the CG's info and keeps what placing reads of it: its size and margins, read at every placement.
    void TakeCGInfo(common::CInterfacePtr<ICGInfo> info);

    std::shared_ptr<vosket::CSprite> sprite_;
    common::CInterfacePtr<ICGInfo> cgInfo_;
    common::CSize cgSize_;
    common::CSize leading_;
    common::CSize trailing_;
    common::CInterfacePtr<ISurfaceFactory> factory_;
    common::CInterfacePtr<IGraph> graph_;
    bool shown_ = true;
    bool rotated_ = false;
    bool hasSurfaceArea_ = false;
    common::CRect surfaceArea_;
    bool textureSuspended_ = false;
    textsurface::CTextSurfaceProperty textProperty_;
    bool skipOneFrame_ = false;
    shapedraw::CBounds dirty_;
    shapedraw::CSpanList coverage_;
};

}  // namespace partsengine
