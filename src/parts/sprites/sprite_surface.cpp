/*
 * Holds one picture as an engine sprite and turns a part's draw state into that sprite's colours,
 * screen corners and texture coordinates. Pictures come from CGs, text, blank surfaces or a screen
 * capture, and most loaders build the new surface first and replace the old one only on success.
 * Place writes the corners and flags that HitTest and QueueSprites read, so it has to run before
 * them whenever the state changes. Surfaces may be shared with other holders, so pixels are
 * changed in place only through GetWritableSurface, which clones a shared one.
 */
#include "parts/sprites/sprite_surface.h"

#include <algorithm>
#include <cmath>

#include "base/debug_output.h"
#include "base/sjis_literal.h"
#include "graphics/software_surface.h"
#include "graphics/sprite_engine.h"
#include "images/cg_manager.h"
#include "images/text_surface_manager.h"
#include "parts/core/draw_state.h"
#include "parts/core/projection.h"
#include "parts/sprites/sprite_support.h"

namespace partsengine {

namespace {

constexpr auto& kCGLoadFailed = "ＣＧの読み込みに失敗しました【"_sj;
constexpr auto& kCGLoadFailedEnd = "】"_sj;

// Corners in the order top-left, top-right, bottom-left, bottom-right; a flip
// exchanges the pair's values, so the picture is the same in local space.
void MakeQuad(float x, float y, float w, float h, bool flipX, bool flipY, SPoint2 out[4])
{
    // CropToArea exchanges the texture edges for the same flip, so each texel stays at its local
    // position. With x 0 and width 100, a horizontal flip puts corner 0 at x 100, and its u
    // becomes the right edge too.
    const float left = flipX ? x + w : x;
    const float right = flipX ? x : x + w;
    const float top = flipY ? y + h : y;
    const float bottom = flipY ? y : y + h;
    out[0] = {left, top};
    out[1] = {right, top};
    out[2] = {left, bottom};
    out[3] = {right, bottom};
}

void MakeAddColor(const SPartsDrawState& state, bool subtract, int32_t out[4])
{
    for (int i = 0; i < 3; ++i) {
        // When subtracting, the channels are all 0 or less and become positive amounts: -40 gives
        // 40. Otherwise a negative channel beside a positive one is clamped to 0. The negation is
        // in 64 bits because the lowest int32 has no positive counterpart.
        const int64_t value = subtract ? -static_cast<int64_t>(state.add[i]) : state.add[i];
        out[i] = static_cast<int32_t>(std::clamp<int64_t>(value, 0, 255));
    }
    out[3] = 0;
}

// The texel a texture coordinate lands on: wrapped when tiling, then held on
// the surface.
int32_t TexelOf(float coordinate, float scale, bool tiling, int32_t size)
{
    // With scale 2, size 100 and coordinate 80, tiling gives 160 % 100 = 60. A negative remainder
    // is held at 0 by the next line. The size must be at least 1, since the remainder divides by
    // it.
    int32_t texel = tiling ? SaturateToInt(scale * coordinate) % size : SaturateToInt(coordinate);
    return std::max(0, std::min(texel, size - 1));
}

bool AlphaAt(ISurface* surface, int32_t x, int32_t y)
{
    // A null address counts as a miss, and the faintest alpha above 0 as a hit.
    const uint8_t* pixel = surface->GetPixelAddress(x, y);
    return pixel != nullptr && pixel[3] != 0;
}

// Which of the canvas's pieces a text piece takes: its width in pieces and the
// piece's column.
struct STextPiece {
    int32_t pieces;
    int32_t column;
};

bool MakeTextPiece(CSpriteSurface& target, int32_t width, int32_t height, STextPiece piece)
{
    // The width is capped before it is multiplied by the number of pieces.
    if (width < 1 || height < 1 || width > surfacefactory::kMaxSurfaceSide) {
        return false;
    }
    SurfaceHolder canvas =
        textsurface::CreateTextCanvas(width * piece.pieces, height, target.GetTextProperty());
    // The canvas may come back smaller than asked for, and the copy must stay inside it. Up to
    // this point the target is untouched, so these failures leave its old picture in place.
    if (!canvas || canvas->GetWidth() < width * (piece.column + 1) || canvas->GetHeight() < height) {
        return false;
    }
    if (!target.CreateSurface(width, height, 0, 0, 0, 0)) {
        return false;
    }
    // For the middle piece at width 20 the canvas is 60 wide and columns 20 to 39 are taken.
    target.CopyRect(target.GetSurface().Get(), 0, 0, canvas.Get(), width * piece.column, 0, width, height);
    return true;
}

}  // namespace

SCroppedArea CropToArea(const common::CSize& leading, const common::CSize& trailing, int32_t width,
                        int32_t height, const common::CRect& area, bool flipX, bool flipY)
{
    SCroppedArea out;
    out.leading = leading;
    out.trailing = trailing;
    out.width = width;
    out.height = height;
    out.uRight = static_cast<float>(width);
    out.vBottom = static_cast<float>(height);
    // 64 bits: areas come from save data and programs and may sit anywhere.
    const int64_t lx = leading.cx, ly = leading.cy;
    // Everything is measured on the canvas, which is the leading margin, the picture and the
    // trailing margin in a row. With margins of 10 and 20 around 100 pixels, right is 130.
    const int64_t right = lx + width + trailing.cx;
    const int64_t bottom = ly + height + trailing.cy;
    const int64_t ax = area.pos.x, ay = area.pos.y;
    // An area without size, or one that starts beyond the canvas, is ignored and the whole picture
    // with its margins stays.
    if (area.size.cx > 0 && area.size.cy > 0 && ax < right && ay < bottom) {
        const int64_t visW = std::min<int64_t>(area.size.cx, right - ax);
        const int64_t visH = std::min<int64_t>(area.size.cy, bottom - ay);
        // The u and v edges are relative to the picture, not the canvas. With a leading margin of
        // 10, a picture 100 wide and an area at x 5 of width 50, uLeft is 0 and uRight is 55 - 10
        // = 45.
        const int64_t uLeft = std::max<int64_t>(0, ax - lx);
        const int64_t vTop = std::max<int64_t>(0, ay - ly);
        const int64_t uRight = std::max<int64_t>(0, std::min<int64_t>(lx + width, ax + visW) - lx);
        const int64_t vBottom = std::max<int64_t>(0, std::min<int64_t>(ly + height, ay + visH) - ly);
        out.uLeft = static_cast<float>(uLeft);
        out.vTop = static_cast<float>(vTop);
        out.uRight = static_cast<float>(uRight);
        out.vBottom = static_cast<float>(vBottom);
        // The margins shrink to what the area still covers of them. In the same example the
        // leading margin becomes 10 - 5 = 5 and the trailing one 0, so 5 + 45 + 0 gives back the
        // area's width of 50.
        out.trailing.cx = SaturateToInt32(std::max<int64_t>(0, ax + visW - (width + lx)));
        out.trailing.cy = SaturateToInt32(std::max<int64_t>(0, ay + visH - (height + ly)));
        out.leading.cx = SaturateToInt32(std::max<int64_t>(0, lx - ax));
        out.leading.cy = SaturateToInt32(std::max<int64_t>(0, ly - ay));
        out.width = SaturateToInt32(uRight - uLeft);
        out.height = SaturateToInt32(vBottom - vTop);
    }
    // The edges are exchanged only after width and height have been taken from them, so a flip
    // does not turn the sizes negative.
    if (flipX) {
        std::swap(out.uLeft, out.uRight);
    }
    if (flipY) {
        std::swap(out.vTop, out.vBottom);
    }
    return out;
}

CSpriteSurface::CSpriteSurface() : factory_(surfacefactory::GetSurfaceFactory()), graph_(graph::GetGraph()) {}

CSpriteSurface::~CSpriteSurface() = default;

void CSpriteSurface::RecreateSprite()
{
    ReleaseSprite();
    sprite_ = std::make_shared<vosket::CSprite>();
    // A new sprite knows nothing of an earlier suspension, so it is told again here.
    if (textureSuspended_) {
        sprite_->ReleaseSurface();
    }
}

void CSpriteSurface::ReleaseSprite()
{
    sprite_.reset();
    // The margins stay: a surface put on later is still cut by them, only not as a CG's canvas.
    cgInfo_.Reset();
    cgSize_ = common::CSize();
    // An earlier SetShown(false) ends with the sprite it was meant for.
    shown_ = true;
}

void CSpriteSurface::TakeCGInfo(common::CInterfacePtr<ICGInfo> info)
{
    // This has to follow RecreateSprite, whose release drops the held info. A null info clears
    // margins and size, and Width and Height then fall back to the surface's own.
    cgInfo_ = std::move(info);
    leading_ = common::CSize();
    trailing_ = common::CSize();
    cgSize_ = common::CSize();
    if (ICGInfo* held = cgInfo_.Get()) {
        leading_ = common::CSize(held->GetLeftMargin(), held->GetTopMargin());
        trailing_ = common::CSize(held->GetRightMargin(), held->GetBottomMargin());
        cgSize_ = common::CSize(held->GetWidth(), held->GetHeight());
    }
}

void CSpriteSurface::SetSurface(const SurfaceHolder& surface)
{
    if (!sprite_) {
        RecreateSprite();
    }
    sprite_->SetSurface(surface);
    // The area described the previous picture, so SetSurfaceArea has to be called again after a
    // new surface is put on.
    hasSurfaceArea_ = false;
    // QueueSprites returns on an empty surface before it reaches the frame to skip, so a leftover
    // wait would be spent on some later picture.
    if (IsSurfaceEmpty()) {
        skipOneFrame_ = false;
    }
}

SurfaceHolder CSpriteSurface::GetSurface() const
{
    return sprite_ ? sprite_->surface : SurfaceHolder();
}

SurfaceHolder CSpriteSurface::GetWritableSurface()
{
    if (!sprite_) {
        return {};
    }
    ISurface* surface = sprite_->surface.Get();
    if (surface == nullptr) {
        return {};
    }
    // Only the sprite's own holder: any other (the CG cache, a built texture)
    // must keep seeing the pixels it has.
    const int32_t count = surface->AddRef();
    surface->Release();
    // The AddRef above counts as one, so 2 means the sprite is the sole holder and its pixels may
    // be written directly.
    if (count == 2) {
        return sprite_->surface;
    }
    SurfaceHolder clone = CloneSurface(surface);
    if (!clone) {
        return {};
    }
    // The clone goes straight to the sprite, because SetSurface would also drop the surface area,
    // and the picture itself has not changed.
    sprite_->SetSurface(clone);
    return clone;
}

SurfaceHolder CSpriteSurface::CreateCompatibleSurface(ISurface* source, int32_t width, int32_t height) const
{
    if (source == nullptr || !factory_) {
        return {};
    }
    // The new surface gets the same planes as the source, so a picture without alpha stays without
    // it through cloning, mirroring and resizing. A source with neither plane yields an empty
    // holder.
    const bool colour = source->HasPixels();
    const bool alpha = source->HasAlpha();
    if (colour && alpha) {
        return SurfaceHolder(factory_->CreateSurface(width, height, source->GetBitsPerPixel()));
    }
    if (colour) {
        return SurfaceHolder(factory_->CreatePixelSurface(width, height, source->GetBitsPerPixel()));
    }
    if (alpha) {
        return SurfaceHolder(factory_->CreateAlphaSurface(width, height));
    }
    return {};
}

SurfaceHolder CSpriteSurface::CreateCompatibleSurface(ISurface* source) const
{
    return source != nullptr ? CreateCompatibleSurface(source, source->GetWidth(), source->GetHeight())
                             : SurfaceHolder();
}

SurfaceHolder CSpriteSurface::CloneSurface(ISurface* source) const
{
    SurfaceHolder copy = CreateCompatibleSurface(source);
    if (copy) {
        CopyRect(copy.Get(), 0, 0, source, 0, 0, source->GetWidth(), source->GetHeight());
    }
    return copy;
}

bool CSpriteSurface::CreateSurface(int32_t width, int32_t height, int32_t c0, int32_t c1, int32_t c2,
                                   int32_t c3)
{
    if (width < 1 || height < 1 || !factory_) {
        return false;
    }
    SurfaceHolder surface(factory_->CreateSurface(width, height, 32));
    if (!surface) {
        return false;
    }
    // The surface is filled before it goes onto the sprite, and a refusal by the factory returns
    // earlier with the old picture still shown.
    FillColorAlpha(surface.Get(), 0, 0, width, height, c0, c1, c2, c3);
    SetSurface(surface);
    return true;
}

bool CSpriteSurface::CreatePixelOnlySurface(int32_t width, int32_t height)
{
    if (width < 1 || height < 1 || !factory_) {
        return false;
    }
    SurfaceHolder surface(factory_->CreatePixelSurface(width, height, 32));
    if (!surface) {
        return false;
    }
    SetSurface(surface);
    return true;
}

bool CSpriteSurface::CreateTextSurface(int32_t width, int32_t height)
{
    if (width < 1 || height < 1) {
        return false;
    }
    SurfaceHolder surface = textsurface::CreateTextCanvas(width, height, textProperty_);
    if (!surface) {
        return false;
    }
    SetSurface(surface);
    return true;
}

bool CSpriteSurface::DrawText(const std::string& text)
{
    SurfaceHolder surface = textsurface::GetTextSurface(text, textProperty_);
    if (!surface) {
        return false;
    }
    SetSurface(surface);
    return true;
}

bool CSpriteSurface::CreateTextPieceLeft(int32_t width, int32_t height)
{
    // The canvas is two pieces wide and its first half is kept, so this piece holds the canvas's
    // left end but not its right one.
    return MakeTextPiece(*this, width, height, {2, 0});
}

bool CSpriteSurface::CreateTextPieceMiddle(int32_t width, int32_t height)
{
    // The centre third of the canvas touches neither its left nor its right end, which suits a
    // piece that stands between two others.
    return MakeTextPiece(*this, width, height, {3, 1});
}

bool CSpriteSurface::CreateTextPieceRight(int32_t width, int32_t height)
{
    return MakeTextPiece(*this, width, height, {2, 1});
}

bool CSpriteSurface::LoadCG(const std::string& name, bool direct)
{
    // An empty name is a valid request for no picture, so it succeeds.
    if (name.empty()) {
        ReleaseSprite();
        return true;
    }
    // The picture is fetched before the sprite is recreated, so a failed load leaves the previous
    // one in place.
    SurfaceHolder loaded = cgmanager::LoadCGSurface(name);
    if (!loaded) {
        common::DebugOutputLine(kCGLoadFailed + name + kCGLoadFailedEnd);
        return false;
    }
    RecreateSprite();
    TakeCGInfo(cgmanager::LoadCGInfo(name));
    // A direct load keeps the bare picture on the sprite although the info still carries the
    // margins; Width and Height then report the CG's full size, not the surface's.
    if (direct || !HasCGMargins()) {
        SetSurface(loaded);
        return true;
    }
    SurfaceHolder canvas = CreateCompatibleSurface(loaded.Get(), cgSize_.cx, cgSize_.cy);
    if (!canvas) {
        // A canvas the factory refuses: the picture alone still shows.
        SetSurface(loaded);
        return true;
    }
    // CopySurface is given no target, so the canvas must already be on the sprite when the picture
    // is copied in behind the leading margins.
    SetSurface(canvas);
    CopySurface(leading_.cx, leading_.cy, loaded.Get(), loaded->GetWidth(), loaded->GetHeight());
    return true;
}

bool CSpriteSurface::LoadCGAsync(const std::string& name)
{
    if (name.empty()) {
        ReleaseSprite();
        return true;
    }
    SurfaceHolder loaded = cgmanager::LoadCGSurfaceAsync(name);
    if (!loaded) {
        return false;
    }
    skipOneFrame_ = true;
    RecreateSprite();
    TakeCGInfo(cgmanager::LoadCGInfo(name));
    // SetSurface is bypassed because it would cancel the frame to skip while the surface is still
    // empty. The area flag it normally clears is therefore cleared by hand on the next line.
    sprite_->SetSurface(loaded);
    hasSurfaceArea_ = false;
    return true;
}

bool CSpriteSurface::LoadCGMirrored(const std::string& name, int32_t mode)
{
    // The direct load keeps the margins out of the pixels, so only the picture itself is turned.
    if (!LoadCG(name, true)) {
        return false;
    }
    if (name.empty()) {
        return true;
    }
    // The picture is already on the sprite here, so a mode that returns false still leaves it
    // there unturned.
    switch (mode) {
        case 0:
            return true;
        case 1:
            return MirrorHorizontal();
        case 2:
            return FlipVertical();
        case 3:
            // What this mode once produced is not known; it asked for a size the
            // resize refuses.
            return ResizeNearest(0, 0);
        default:
            return false;
    }
}

bool CSpriteSurface::MirrorHorizontal()
{
    SurfaceHolder current = GetSurface();
    if (!current) {
        return false;
    }
    // The result goes into a new surface, because the current one may also be held by the CG cache
    // and must keep its pixels.
    SurfaceHolder mirrored = CreateCompatibleSurface(current.Get());
    if (!mirrored) {
        return false;
    }
    MirrorCopy(mirrored.Get(), current.Get(), current->GetWidth(), current->GetHeight());
    SetSurface(mirrored);
    return true;
}

bool CSpriteSurface::FlipVertical()
{
    SurfaceHolder current = GetSurface();
    if (!current) {
        return false;
    }
    SurfaceHolder flipped = CreateCompatibleSurface(current.Get());
    if (!flipped) {
        return false;
    }
    FlipCopy(flipped.Get(), current.Get(), current->GetWidth(), current->GetHeight());
    SetSurface(flipped);
    return true;
}

bool CSpriteSurface::LoadCGRegion(const std::string& name, const common::CRect& rect)
{
    if (name.empty()) {
        ReleaseSprite();
        return true;
    }
    SurfaceHolder loaded = cgmanager::LoadCGSurface(name);
    common::CInterfacePtr<ICGInfo> info = cgmanager::LoadCGInfo(name);
    if (!loaded || !info) {
        return false;
    }
    const common::CSize leading(info->GetLeftMargin(), info->GetTopMargin());
    const common::CSize trailing(info->GetRightMargin(), info->GetBottomMargin());
    // The info's width includes both margins. A CG 130 wide with margins of 10 and 20 has a
    // picture of 100.
    const int64_t pictureW = static_cast<int64_t>(info->GetWidth()) - leading.cx - trailing.cx;
    const int64_t pictureH = static_cast<int64_t>(info->GetHeight()) - leading.cy - trailing.cy;
    const SCroppedArea crop = CropToArea(leading, trailing, SaturateToInt32(pictureW),
                                         SaturateToInt32(pictureH), rect, false, false);
    const int64_t canvasW = static_cast<int64_t>(crop.leading.cx) + crop.width + crop.trailing.cx;
    const int64_t canvasH = static_cast<int64_t>(crop.leading.cy) + crop.height + crop.trailing.cy;
    // The range is checked in 64 bits before the sizes are narrowed for the surface, and a cut
    // that leaves nothing fails.
    if (canvasW < 1 || canvasH < 1 || canvasW > INT32_MAX || canvasH > INT32_MAX) {
        return false;
    }
    SurfaceHolder cut =
        CreateCompatibleSurface(loaded.Get(), static_cast<int32_t>(canvasW), static_cast<int32_t>(canvasH));
    if (!cut) {
        return false;
    }
    // The info's sizes are the container's word; the copy keeps to the pixels
    // that both surfaces really have.
    const int32_t sx = static_cast<int32_t>(crop.uLeft);
    const int32_t sy = static_cast<int32_t>(crop.vTop);
    // The copy width is the smallest of the crop, the pixels left in the source from sx, and the
    // room left on the canvas after the leading margin. A source 40 wide read from 30 allows 10,
    // whatever the crop asks for.
    const int64_t w = std::min<int64_t>(
        {crop.width, static_cast<int64_t>(loaded->GetWidth()) - sx, canvasW - crop.leading.cx});
    const int64_t h = std::min<int64_t>(
        {crop.height, static_cast<int64_t>(loaded->GetHeight()) - sy, canvasH - crop.leading.cy});
    if (w > 0 && h > 0) {
        CopyRect(cut.Get(), crop.leading.cx, crop.leading.cy, loaded.Get(), sx, sy, static_cast<int32_t>(w),
                 static_cast<int32_t>(h));
    }
    // The recreated sprite holds no CG info, so Width and Height come from the cut surface itself.
    RecreateSprite();
    SetSurface(cut);
    return true;
}

bool CSpriteSurface::ResizeNearest(int32_t width, int32_t height)
{
    SurfaceHolder current = GetSurface();
    // LoadCGMirrored counts on sizes below 1 being refused here.
    if (!current || width < 1 || height < 1) {
        return false;
    }
    SurfaceHolder scaled = CreateCompatibleSurface(current.Get(), width, height);
    if (!scaled) {
        return false;
    }
    ScaleNearest(scaled.Get(), width, height, current.Get(), current->GetWidth(), current->GetHeight());
    SetSurface(scaled);
    return true;
}

bool CSpriteSurface::ResizeBilinear(int32_t width, int32_t height)
{
    SurfaceHolder current = GetSurface();
    if (!current || width < 1 || height < 1) {
        return false;
    }
    SurfaceHolder scaled = CreateCompatibleSurface(current.Get(), width, height);
    if (!scaled) {
        return false;
    }
    // A source without size has nothing to sample, so the stretch is skipped and the new surface
    // goes on as it was created.
    if (graph_ && current->GetWidth() > 0 && current->GetHeight() > 0) {
        graph_->StretchBilinear(scaled.Get(), 0, 0, static_cast<float>(width), static_cast<float>(height),
                                current.Get(), 0, 0, static_cast<float>(current->GetWidth()),
                                static_cast<float>(current->GetHeight()));
    }
    SetSurface(scaled);
    return true;
}

bool CSpriteSurface::CaptureScreen()
{
    if (!factory_) {
        return false;
    }
    const int32_t width = GetPartsScreenWidth();
    const int32_t height = GetPartsScreenHeight();
    SurfaceHolder surface(factory_->CreatePixelSurface(width, height, 32));
    if (!surface) {
        return false;
    }
    FillColorAlpha(surface.Get(), 0, 0, width, height, 0, 0, 0, 0);
    SetSurface(surface);
    // The sprite is hidden during the capture so that it does not appear in its own picture.
    SetShown(false);
    vosket::CSpriteEngine* engine = vosket::GetSpriteEngine();
    // The local holder counts beside the sprite's, so this call puts a clone on the sprite and
    // returns that. The capture has to go into the returned surface; writing to the local one
    // would not reach the sprite.
    SurfaceHolder target = GetWritableSurface();
    // A failure returns before the sprite is shown again, so it stays hidden with its blank
    // surface.
    if (engine == nullptr || !target || !engine->CaptureScreen(target.Get())) {
        return false;
    }
    SetShown(true);
    return true;
}

bool CSpriteSurface::IsSurfaceEmpty() const
{
    ISurface* surface = sprite_ ? sprite_->surface.Get() : nullptr;
    // A sprite without a surface is not empty by this test; only a surface that exists but has no
    // size is. Callers that need a surface check for one separately.
    return surface != nullptr && (surface->GetWidth() <= 0 || surface->GetHeight() <= 0);
}

bool CSpriteSurface::HasAlphaMap() const
{
    ISurface* surface = sprite_ ? sprite_->surface.Get() : nullptr;
    return surface != nullptr && surface->HasAlpha();
}

int32_t CSpriteSurface::Width() const
{
    if (!sprite_) {
        return 0;
    }
    // The order matters: a set area wins, then the CG's full size, then the surface. The CG size
    // can differ from the surface, for instance when a CG with margins was loaded directly.
    if (hasSurfaceArea_) {
        return surfaceArea_.size.cx;
    }
    if (cgInfo_) {
        return cgSize_.cx;
    }
    return sprite_->GetWidth();
}

int32_t CSpriteSurface::Height() const
{
    if (!sprite_) {
        return 0;
    }
    if (hasSurfaceArea_) {
        return surfaceArea_.size.cy;
    }
    if (cgInfo_) {
        return cgSize_.cy;
    }
    return sprite_->GetHeight();
}

int CSpriteSurface::Width()
{
    // The cast picks the const overload; without it this method would call itself without end.
    return static_cast<const CSpriteSurface*>(this)->Width();
}

int CSpriteSurface::Height()
{
    return static_cast<const CSpriteSurface*>(this)->Height();
}

bool CSpriteSurface::HasCGMargins() const
{
    // The margins are the held info's own.
    return cgInfo_ && (leading_.cx != 0 || leading_.cy != 0 || trailing_.cx != 0 || trailing_.cy != 0);
}

shapedraw::CBounds::SRect CSpriteSurface::GetDirtyRect() const
{
    return dirty_.ClipTo(Width(), Height());
}

void CSpriteSurface::SetSurfaceArea(const common::CRect& area)
{
    // The area is stored as given, without clamping. Width and Height report its size, and Place
    // shifts the texture coordinates by its position.
    surfaceArea_ = area;
    hasSurfaceArea_ = true;
}

bool CSpriteSurface::SetDrawPlugin(IDrawD3DPlugin* plugin)
{
    if (!sprite_) {
        return false;
    }
    // The plugin belongs to the sprite, so loading a picture that recreates the sprite drops it
    // and it must be set again.
    sprite_->plugin = plugin;
    return true;
}

bool CSpriteSurface::ClearDrawPlugin()
{
    if (!sprite_) {
        return false;
    }
    sprite_->plugin.Reset();
    return true;
}

void CSpriteSurface::SetShown(bool shown)
{
    // The wish is kept apart from the sprite's use flag, because Place works that flag out anew
    // from this and the state's visibility.
    shown_ = shown;
    if (sprite_) {
        sprite_->use = shown ? 1 : 0;
    }
}

void CSpriteSurface::SetTextureSuspended(bool suspended)
{
    // The flag is remembered even without a sprite, so that RecreateSprite can apply it to the
    // next one.
    textureSuspended_ = suspended;
    if (!sprite_) {
        return;
    }
    if (suspended) {
        sprite_->ReleaseSurface();
    } else {
        sprite_->textureSuspended = 0;
    }
}

void CSpriteSurface::SetMipmap(bool on)
{
    // The setting lives on the sprite alone: without one the call has no effect, and a recreated
    // sprite does not inherit it.
    if (sprite_) {
        sprite_->mipMap = on ? 1 : 0;
    }
}

bool CSpriteSurface::QueueSprites()
{
    // These checks come before the frame to skip, so the wait is not used up while the sprite is
    // hidden, transparent or still without pixels.
    if (!sprite_ || sprite_->use == 0 || !sprite_->surface || sprite_->alpha <= 0 || IsSurfaceEmpty()) {
        return false;
    }
    // A proxy that has just received its picture waits a frame more.
    if (skipOneFrame_) {
        skipOneFrame_ = false;
        return false;
    }
    if (vosket::CSpriteEngine* engine = vosket::GetSpriteEngine()) {
        engine->AddSprite(sprite_);
    }
    return true;
}

void CSpriteSurface::Place(const SPartsDrawState& state)
{
    Place(state, state.displayArea);
}

void CSpriteSurface::Place(const SPartsDrawState& state, const SIntRect& displayArea)
{
    if (!sprite_) {
        return;
    }
    vosket::CSprite& sprite = *sprite_;
    sprite.clip = state.clipOn ? 1 : 0;
    sprite.clipRect = common::CRect(state.clip.x, state.clip.y, state.clip.width, state.clip.height);
    for (int i = 0; i < 3; ++i) {
        sprite.multiplyColour[i] = ClampToByte(state.multiply[i]);
    }
    sprite.multiplyColour[3] = 255;
    // Three channels of 0 or less select subtraction. An add colour of (0, 0, 0) does so too, with
    // amounts of 0, while (-40, 10, 0) adds and loses its negative channel in MakeAddColor.
    const bool subtract = state.add[0] < 1 && state.add[1] < 1 && state.add[2] < 1;
    sprite.subtract = subtract ? 1 : 0;
    MakeAddColor(state, subtract, sprite.addColour);
    sprite.repeatCount[0] = state.transform.scaleX;
    sprite.repeatCount[1] = state.transform.scaleY;
    sprite.blendType = state.drawFilter;
    sprite.filter = state.textureFiltering;
    sprite.repeat = state.textureAddressing;
    sprite.alpha = ClampToByte(state.alpha);
    sprite.use = shown_ && state.visible ? 1 : 0;
    sprite.alphaClipper = state.alphaClipSource;
    rotated_ = state.transform.rotated;

    // Width and Height take in the margins, while CropToArea wants the picture between them. The
    // subtraction is in 64 bits because a surface area may hold any size.
    const int32_t innerW = SaturateToInt32(static_cast<int64_t>(Width()) - leading_.cx - trailing_.cx);
    const int32_t innerH = SaturateToInt32(static_cast<int64_t>(Height()) - leading_.cy - trailing_.cy);
    const common::CRect area(displayArea.x, displayArea.y, displayArea.width, displayArea.height);
    const bool flipX = state.transform.flipX;
    const bool flipY = state.transform.flipY;
    const SCroppedArea crop = CropToArea(leading_, trailing_, innerW, innerH, area, flipX, flipY);
    float offsetU = 0, offsetV = 0;
    // The crop starts counting at the surface area's corner, so its position is added afterwards.
    // An area at x 30 of width 20, otherwise uncut, turns u 0 to 20 into 30 to 50.
    if (hasSurfaceArea_) {
        offsetU = static_cast<float>(surfaceArea_.pos.x);
        offsetV = static_cast<float>(surfaceArea_.pos.y);
    }
    // The corner order has to match MakeQuad, since corner i of the quad is drawn with coordinate
    // i.
    const vosket::STexCoord tex[4] = {{crop.uLeft + offsetU, crop.vTop + offsetV},
                                      {crop.uRight + offsetU, crop.vTop + offsetV},
                                      {crop.uLeft + offsetU, crop.vBottom + offsetV},
                                      {crop.uRight + offsetU, crop.vBottom + offsetV}};
    // The origin offset is worked out from the margins and the picture together as they remain
    // after the crop, so cutting the display area also changes what the origin is measured on.
    const int32_t fullW =
        SaturateToInt32(static_cast<int64_t>(crop.leading.cx) + crop.width + crop.trailing.cx);
    const int32_t fullH =
        SaturateToInt32(static_cast<int64_t>(crop.leading.cy) + crop.height + crop.trailing.cy);
    const float offsetX = static_cast<float>(OriginOffsetX(state.originMode, fullW));
    const float offsetY = static_cast<float>(OriginOffsetY(state.originMode, fullH));

    const CProjection& projection = state.GetProjection();
    SPoint2 pictureQuad[4];
    MakeQuad(static_cast<float>(crop.leading.cx) + offsetX, static_cast<float>(crop.leading.cy) + offsetY,
             static_cast<float>(crop.width), static_cast<float>(crop.height), flipX, flipY, pictureQuad);
    SVertex4 picture[4];
    ProjectQuad(state.transform.matrix, pictureQuad, state.transform.centreX, state.transform.centreY,
                picture, projection);
    SVertex4 canvas[4];
    // With margins the canvas is a larger quad around the picture. Both are projected with the
    // same matrix and centre, so they stay aligned under rotation. Without margins the picture's
    // corners serve for both.
    if (HasCGMargins()) {
        SPoint2 canvasQuad[4];
        MakeQuad(offsetX, offsetY, static_cast<float>(fullW), static_cast<float>(fullH), flipX, flipY,
                 canvasQuad);
        ProjectQuad(state.transform.matrix, canvasQuad, state.transform.centreX, state.transform.centreY,
                    canvas, projection);
    } else {
        std::copy(picture, picture + 4, canvas);
    }
    vosket::SCorner pictureCorners[4];
    vosket::SCorner canvasCorners[4];
    for (int i = 0; i < 4; ++i) {
        // The z and w are kept beside x and y because HitTest needs them to undo the perspective.
        pictureCorners[i] = {picture[i].x, picture[i].y, picture[i].z, picture[i].w};
        canvasCorners[i] = {canvas[i].x, canvas[i].y, canvas[i].z, canvas[i].w};
    }
    sprite.SetGeometry(pictureCorners, canvasCorners, tex,
                       common::CSize(projection.GetWidth(), projection.GetHeight()));
}

bool CSpriteSurface::HitTest(int32_t x, int32_t y, bool pixelTest) const
{
    if (!sprite_ || !sprite_->surface) {
        return false;
    }
    const vosket::CSprite& sprite = *sprite_;
    auto bounds = [](const vosket::SCorner corners[4], float& minX, float& maxX, float& minY, float& maxY) {
        minX = maxX = corners[0].x;
        minY = maxY = corners[0].y;
        for (int i = 1; i < 4; ++i) {
            minX = std::min(minX, corners[i].x);
            maxX = std::max(maxX, corners[i].x);
            minY = std::min(minY, corners[i].y);
            maxY = std::max(maxY, corners[i].y);
        }
    };
    float minX, maxX, minY, maxY;
    // This quick test uses the box around the canvas, margins included. Left and top belong to it,
    // right and bottom do not: corners at x 10 and 30 accept 10 to 29.
    bounds(sprite.clipperCorners, minX, maxX, minY, maxY);
    if (!(SaturateToInt(minX) <= x && x < SaturateToInt(maxX) && SaturateToInt(minY) <= y &&
          y < SaturateToInt(maxY))) {
        return false;
    }
    ISurface* surface = sprite.surface.Get();
    const int32_t surfaceW = surface->GetWidth();
    const int32_t surfaceH = surface->GetHeight();
    // The box around a rotated quad also covers ground outside the quad, so the four corners
    // themselves are tested.
    if (rotated_ && !pixelTest) {
        const SPoint2 points[4] = {{sprite.clipperCorners[0].x, sprite.clipperCorners[0].y},
                                   {sprite.clipperCorners[1].x, sprite.clipperCorners[1].y},
                                   {sprite.clipperCorners[2].x, sprite.clipperCorners[2].y},
                                   {sprite.clipperCorners[3].x, sprite.clipperCorners[3].y}};
        return HitTestQuadPoints(x, y, points);
    }
    if (!pixelTest) {
        return true;
    }
    // TexelOf divides by these sizes when tiling, so a surface without size has to leave here.
    if (surfaceW < 1 || surfaceH < 1) {
        return false;
    }
    const bool tiling = sprite.repeat == 1;
    const float scaleX = sprite.repeatCount[0];
    const float scaleY = sprite.repeatCount[1];
    const vosket::STexCoord* tex = sprite.texCoords;
    if (!rotated_) {
        bounds(sprite.screenCorners, minX, maxX, minY, maxY);
        const int32_t left = SaturateToInt(minX);
        const int32_t top = SaturateToInt(minY);
        const int32_t width = SaturateToInt(maxX) - left;
        const int32_t height = SaturateToInt(maxY) - top;
        // A picture box of no size has no texel under any point.
        if (width <= 0 || height <= 0) {
            return false;
        }
        // An upright picture maps linearly from screen to texture. In a box 200 wide starting at
        // 100, x 150 gives 0.25, and with u running from 0 to 100 that is texel 25.
        const float fx = static_cast<float>(x - left) / static_cast<float>(width);
        const float fy = static_cast<float>(y - top) / static_cast<float>(height);
        const float u = tex[0].u + fx * (tex[1].u - tex[0].u);
        const float v = tex[0].v + fy * (tex[2].v - tex[0].v);
        return AlphaAt(surface, TexelOf(u, scaleX, tiling, surfaceW), TexelOf(v, scaleY, tiling, surfaceH));
    }

    // Back through the quad's two triangles (top-left, top-right, bottom-left
    // and top-right, bottom-right, bottom-left) to a texture position.
    const vosket::SCorner* c = sprite.screenCorners;
    const float px = static_cast<float>(x);
    const float py = static_cast<float>(y);
    struct STriangle {
        int a, b, c;
    };
    // The numbers index the corners in MakeQuad's order, and the two triangles share the edge
    // between corners 1 and 2.
    const STriangle triangles[2] = {{0, 1, 2}, {1, 3, 2}};
    float weights[3] = {};
    const STriangle* hit = nullptr;
    for (const STriangle& t : triangles) {
        const float det =
            (c[t.b].x - c[t.a].x) * (c[t.c].y - c[t.a].y) - (c[t.c].x - c[t.a].x) * (c[t.b].y - c[t.a].y);
        // The determinant is twice the triangle's signed area. Close to zero the quad is seen edge
        // on, and the division below would have no usable result. Both triangles are checked, so a
        // flat second one rejects the point even after a hit in the first.
        if (std::fabs(det) < 1e-4f) {
            return false;
        }
        // The weights say how much each corner counts at the point. For corners (0, 0), (100, 0),
        // (0, 50) and the point (25, 25) the determinant is 5000, wb is 1250 / 5000 = 0.25, wc is
        // 2500 / 5000 = 0.5 and wa is the remaining 0.25.
        const float wb =
            ((px - c[t.a].x) * (c[t.c].y - c[t.a].y) - (c[t.c].x - c[t.a].x) * (py - c[t.a].y)) / det;
        const float wc =
            ((c[t.b].x - c[t.a].x) * (py - c[t.a].y) - (px - c[t.a].x) * (c[t.b].y - c[t.a].y)) / det;
        const float wa = 1.0f - wb - wc;
        // The first match is kept, so a point on the shared edge takes its weights from one
        // triangle only. A point with a negative weight in both triangles lies outside the quad.
        if (hit == nullptr && wa >= 0 && wb >= 0 && wc >= 0) {
            hit = &t;
            weights[0] = wa;
            weights[1] = wb;
            weights[2] = wc;
        }
    }
    if (hit == nullptr) {
        return false;
    }
    const int corners[3] = {hit->a, hit->b, hit->c};
    // The spread of depth tells whether the quad is tilted. At nearly equal depth the plain
    // weighted sum in the other branch is used.
    float depthMin = c[0].z, depthMax = c[0].z;
    for (int i = 1; i < 4; ++i) {
        depthMin = std::min(depthMin, c[i].z);
        depthMax = std::max(depthMax, c[i].z);
    }
    float u = 0, v = 0;
    if (depthMax - depthMin >= 1e-4f) {
        // Perspective-correct: interpolate u / w, v / w and 1 / w.
        float su = 0, sv = 0, sw = 0;
        for (int i = 0; i < 3; ++i) {
            // A w of 0 is replaced by 1 to avoid dividing by it. Halfway between u 0 at w 1 and u
            // 100 at w 3, su is 16.67 and sw 0.667, so u is 25 and not 50.
            const float w = c[corners[i]].w != 0 ? c[corners[i]].w : 1.0f;
            su += weights[i] * tex[corners[i]].u / w;
            sv += weights[i] * tex[corners[i]].v / w;
            sw += weights[i] / w;
        }
        // Corners with w of opposite sign can cancel out, which leaves no texture position to
        // compute.
        if (sw == 0) {
            return false;
        }
        u = su / sw;
        v = sv / sw;
    } else {
        for (int i = 0; i < 3; ++i) {
            u += weights[i] * tex[corners[i]].u;
            v += weights[i] * tex[corners[i]].v;
        }
    }
    return AlphaAt(surface, TexelOf(u, scaleX, tiling, surfaceW), TexelOf(v, scaleY, tiling, surfaceH));
}

void CSpriteSurface::CopyRect(ISurface* dst, int dx, int dy, ISurface* src, int sx, int sy, int width,
                              int height) const
{
    // Without a graph library nothing is copied and no error is reported; the other drawing
    // helpers below behave the same way.
    if (graph_) {
        graph_->Copy(dst, dx, dy, src, sx, sy, width, height);
    }
}

void CSpriteSurface::MirrorCopy(ISurface* dst, ISurface* src, int width, int height) const
{
    if (graph_) {
        // Colour and alpha are mirrored by separate calls, and both are needed to keep a picture's
        // transparency lined up with its colours.
        graph_->MirrorColourH(dst, 0, 0, src, 0, 0, width, height);
        graph_->MirrorAlphaH(dst, 0, 0, src, 0, 0, width, height);
    }
}

void CSpriteSurface::FlipCopy(ISurface* dst, ISurface* src, int width, int height) const
{
    if (graph_) {
        // As in MirrorCopy, both planes have to be turned, here from top to bottom.
        graph_->MirrorColourV(dst, 0, 0, src, 0, 0, width, height);
        graph_->MirrorAlphaV(dst, 0, 0, src, 0, 0, width, height);
    }
}

void CSpriteSurface::ScaleNearest(ISurface* dst, int dw, int dh, ISurface* src, int sw, int sh) const
{
    if (graph_) {
        graph_->Stretch(dst, 0, 0, dw, dh, src, 0, 0, static_cast<float>(sw), static_cast<float>(sh));
    }
}

void CSpriteSurface::ScaleAverage(ISurface* dst, int dw, int dh, ISurface* src, int sw, int sh) const
{
    if (graph_) {
        graph_->AreaScale(dst, 0, 0, dw, dh, src, 0, 0, sw, sh);
    }
}

void CSpriteSurface::FillColor(ISurface* dst, int x, int y, int width, int height, int c0, int c1,
                               int c2) const
{
    if (graph_) {
        graph_->FillColour(dst, x, y, width, height, c0, c1, c2);
    }
}

void CSpriteSurface::FillColorAlpha(ISurface* dst, int x, int y, int width, int height, int c0, int c1,
                                    int c2, int c3) const
{
    if (graph_) {
        // Unlike FillColor, this passes a fourth value for the alpha, so zeros throughout give a
        // fully transparent surface.
        graph_->Fill(dst, x, y, width, height, c0, c1, c2, c3);
    }
}

}  // namespace partsengine
