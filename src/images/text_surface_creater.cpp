/*
 * Renders one character in stages over the work bitmaps of the base class: the cell and margins
 * are computed, the glyph is drawn by a face or unpacked from the font pack, masks are grown from
 * it, and Compose reduces the result into a new surface. The bitmaps are reused from one character
 * to the next, so a creator handles one character at a time. Measure does the width arithmetic
 * without drawing, and for a pack font looks up the glyph's width. Sizes are carried in 64 bits
 * until they are checked against a limit or saturated.
 */
#include "images/text_surface_creater.h"

#include <algorithm>
#include <cmath>

#include "graphics/software_surface.h"
#include "platform/font_face.h"

namespace textsurface {

namespace {

int32_t Saturate(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

}  // namespace

void CellSize(int32_t size, const std::string& text, int64_t& width, int64_t& height)
{
    if (text.empty()) {
        width = 0;
        height = 0;
        return;
    }
    height = size;
    // A size of 25 gives 25 for a lead byte and 13 otherwise; widening before the + 1 keeps a size
    // of INT32_MAX from overflowing.
    width = IsLeadByte(static_cast<uint8_t>(text[0])) ? int64_t{size} : (int64_t{size} + 1) >> 1;
}

uint32_t GlyphCode(const std::string& text)
{
    if (text.size() == 1) {
        return static_cast<uint8_t>(text[0]);
    }
    if (text.size() == 2) {
        // The first byte is the high one: 0x82 0xA0 gives 0x82A0.
        return static_cast<uint32_t>(static_cast<uint8_t>(text[0])) * 256 + static_cast<uint8_t>(text[1]);
    }
    return 0;
}

CTextSurfaceCreater::CTextSurfaceCreater() = default;

CTextSurfaceCreater::~CTextSurfaceCreater()
{
    m_fontPack.Close();
}

bool CTextSurfaceCreater::OpenFontPack()
{
    if (!m_fontPack.IsOpen()) {
        m_fontPack.Load(m_fontPackPath);
    }
    return m_fontPack.IsOpen();
}

bool CTextSurfaceCreater::DrawWindowsFont(const CTextSurfaceProperty& property, const std::string& text,
                                          int64_t w, int64_t h, int64_t cutWidth, int64_t cutHeight)
{
    // The whole cell is tested although only the corner is allocated, so a character is refused
    // alike however little of it is shown.
    if (!FitsWorkArea(w * kScale, h * kScale) ||
        !m_glyph.Resize(std::min(w, cutWidth) * kScale, std::min(h, cutHeight) * kScale)) {
        return false;
    }
    const int64_t height = int64_t{kScale} * property.GetSize();
    if (height < 1 || height > platform::CFontFace::kMaxEmPixels) {
        return false;
    }
    // One face per Windows face name, kept for the creator's life: games switch fonts
    // and sizes from one character to the next, and opening a face file is slow.
    const std::string name = CTextSurfaceProperty::GetFontName(property.GetFontType());
    std::unique_ptr<platform::CFontFace>& face = m_faces[name];
    if (!face) {
        face = platform::CFontFace::Create(name, static_cast<int>(height));
        if (!face) {
            // The lookup has already stored an empty pointer under the name; erasing it leaves
            // only usable faces in the map. The face reference is dead from here on.
            m_faces.erase(name);
            return false;
        }
    } else if (!face->SetEmPixels(static_cast<int>(height))) {
        return false;
    }
    // An empty text has a 0 x 0 cell and succeeds with nothing drawn.
    if (m_glyph.GetUsedWidth() > 0 && m_glyph.GetUsedHeight() > 0) {
        face->Draw(text, m_glyph.Row(0), m_glyph.GetPitch(), m_glyph.GetUsedWidth(), m_glyph.GetUsedHeight());
    }
    return true;
}

bool CTextSurfaceCreater::LoadExternalGlyph(const CTextSurfaceProperty& property, const std::string& text,
                                            int64_t& cellWidth)
{
    if (!OpenFontPack()) {
        return false;
    }
    const uint32_t code = GlyphCode(text);
    if (code == 0) {
        return false;
    }
    const int64_t rows = int64_t{kScale} * property.GetSize();
    if (rows < 1 || rows > INT32_MAX) {
        return false;
    }
    int32_t glyphWidth = 0;
    std::vector<uint8_t> bitmap;
    if (!m_fontPack.ReadGlyph(property.GetFontType() - kExternalFontBase, static_cast<int32_t>(rows), code,
                              glyphWidth, bitmap)) {
        return false;
    }
    const int64_t rowBytes = GlyphRowBytes(glyphWidth);
    // Rounded up to whole pixels: a glyph 45 scaled pixels wide gets a cell of 12, that is 48
    // scaled pixels, and the last 3 columns stay 0.
    const int64_t cell = (int64_t{glyphWidth} + kScale - 1) / kScale;
    // The loop below reads rows * rowBytes bytes without further checks, so a bitmap of another
    // length has to stop here.
    if (static_cast<int64_t>(bitmap.size()) != rows * rowBytes || !m_glyph.Resize(cell * kScale, rows)) {
        return false;
    }
    for (int64_t r = 0; r < rows; ++r) {
        // The pack stores the bottom row first.
        const uint8_t* in = bitmap.data() + r * rowBytes;
        uint8_t* out = m_glyph.Row(static_cast<int>(rows - 1 - r));
        for (int32_t x = 0; x < glyphWidth; ++x) {
            // The leftmost pixel is the highest bit: x = 10 is mask 0x20 of byte 1. Clear bits
            // need no write, as Resize has cleared the bitmap.
            if ((in[x >> 3] & (0x80 >> (x & 7))) != 0) {
                out[x] = 255;
            }
        }
    }
    cellWidth = cell;
    return true;
}

common::CInterfacePtr<ISurface> CTextSurfaceCreater::Render(const CTextSurfaceProperty& property,
                                                            const std::string& text)
{
    int32_t width = 0;
    bool whole = true;
    // No accepted surface is larger than these sides, so nothing is cut and the two extra results
    // can be dropped.
    return Render(property, text, surfacefactory::kMaxSurfaceSide, surfacefactory::kMaxSurfaceSide, width,
                  whole);
}

common::CInterfacePtr<ISurface> CTextSurfaceCreater::Render(const CTextSurfaceProperty& property,
                                                            const std::string& text, int32_t shownWidth,
                                                            int32_t shownHeight, int32_t& width, bool& whole)
{
    width = 0;
    whole = true;
    const int32_t size = property.GetSize();
    if (size < 1) {
        return {};
    }
    int64_t w = 0;
    int64_t h = 0;
    CellSize(size, text, w, h);
    const int32_t weight = MarginOf(property.GetWeight(), size);
    const int32_t edge = MarginOf(property.GetEdgeWeight(), size);
    const int32_t margin = std::max(weight, edge);
    // A size far above what its caller shows would have each character drawn, thickened and reduced whole
    // in work bitmaps thousands of pixels a side, seconds of work for the corner the caller keeps. An
    // output pixel reads only the work pixels at and above-left of its own block (the masks lay each
    // disc down and right of its glyph pixel), so the shown corner is made from the work bitmaps' own
    // corners and comes out as in the whole surface.
    const int64_t cutWidth = std::clamp<int64_t>(shownWidth, 1, surfacefactory::kMaxSurfaceSide);
    const int64_t cutHeight = std::clamp<int64_t>(shownHeight, 1, surfacefactory::kMaxSurfaceSide);
    // A glyph the pack cannot give is not a failure in itself: a cleared cell of the estimated
    // size goes on through the steps below and gives a surface with no visible text.
    if (property.IsExternalFont()) {
        int64_t glyphCell = 0;
        if (LoadExternalGlyph(property, text, glyphCell)) {
            // The pack's glyph has its own width, so its cell must replace the estimate before the
            // outer size and the masks are computed.
            w = glyphCell;
        } else if (!FitsWorkArea(w * kScale, h * kScale) ||
                   !m_glyph.Resize(std::min(w, cutWidth) * kScale, std::min(h, cutHeight) * kScale)) {
            return {};
        }
    } else if (!DrawWindowsFont(property, text, w, h, cutWidth, cutHeight)) {
        return {};
    }
    // A full-width character of size 24 with margins 1 and 3 comes out 24 + 2 * 3 = 30 pixels
    // wide.
    const int64_t outWidth = w + 2 * margin;
    const int64_t outHeight = h + 2 * margin;
    // The surface factory would refuse it anyway; refusing first spares the masks.
    if (outWidth > surfacefactory::kMaxSurfaceSide || outHeight > surfacefactory::kMaxSurfaceSide ||
        !MakeMasks(w, h, weight, property.GetWeight(), edge, property.GetEdgeWeight(), cutWidth * kScale,
                   cutHeight * kScale)) {
        return {};
    }
    auto output = NewSurface(std::min(outWidth, cutWidth), std::min(outHeight, cutHeight));
    if (!output || !Compose(*output.Get(), property, weight, edge)) {
        return {};
    }
    width = static_cast<int32_t>(outWidth);
    whole = cutWidth >= outWidth && cutHeight >= outHeight;
    return output;
}

bool CTextSurfaceCreater::Measure(const CTextSurfaceProperty& property, const std::string& text,
                                  int32_t& width)
{
    const int32_t size = property.GetSize();
    const int64_t margin =
        std::max(MarginOf(property.GetWeight(), size), MarginOf(property.GetEdgeWeight(), size));
    int64_t w = 0;
    int64_t h = 0;
    CellSize(size, text, w, h);
    const int32_t estimate = Saturate(w + 2 * margin);
    // Render uses this same arithmetic for a Windows font, so here the width is final.
    if (!property.IsExternalFont()) {
        width = estimate;
        return true;
    }
    // Stored before the pack is asked, so a failure below leaves the estimate in place.
    width = estimate;
    if (!OpenFontPack()) {
        return false;
    }
    const uint32_t code = GlyphCode(text);
    const int64_t wanted = int64_t{kScale} * size;
    if (code == 0 || wanted < 1 || wanted > INT32_MAX) {
        return false;
    }
    const int32_t font = property.GetFontType() - kExternalFontBase;
    // The pack may lack the wanted size, so the width is scaled from the nearest one: 96 wanted,
    // 48 found and a glyph 23 wide give 46, which rounds up to 12 pixels before the margins.
    const int32_t nearest = m_fontPack.GetNearestSize(font, static_cast<int32_t>(wanted));
    int32_t glyphWidth = 0;
    // A pack without a usable size has nothing to scale from.
    if (nearest < 1 || !m_fontPack.GetGlyphWidth(font, nearest, code, glyphWidth)) {
        return false;
    }
    const float scaled =
        static_cast<float>(wanted) / static_cast<float>(nearest) * static_cast<float>(glyphWidth);
    const double truncated = std::trunc(static_cast<double>(scaled));
    // The cap does not change the result: a quarter of 4000000000000 is still far above INT32_MAX,
    // where Saturate ends either way.
    const int64_t glyph = truncated >= 4.0e12 ? int64_t{4000000000000} : static_cast<int64_t>(truncated);
    width = Saturate((glyph + kScale - 1) / kScale + 2 * margin);
    return true;
}

}  // namespace textsurface
