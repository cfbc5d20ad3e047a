// Draws one character of a text property into a 32-bit surface, four times larger
// first and box-filtered down, with a Windows face or the game's font pack; and
// measures how wide that surface will be.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "images/external_font_pack.h"
#include "images/text_creater_base.h"

namespace platform {
class CFontFace;
}

namespace textsurface {

class CTextSurfaceCreater : public CTextCreaterBase {
public:
    CTextSurfaceCreater();
    ~CTextSurfaceCreater() override;

    // Empty on failure: no factory or pixel operations, no face for a Windows font,
    // or a size whose surface or work area would be too large.
    common::CInterfacePtr<ISurface> Render(const CTextSurfaceProperty& property, const std::string& text);
    // For a caller that shows at most shownWidth x shownHeight pixels of the surface from its top-left
    // corner: the work bitmap, the masks and the surface hold no more than that corner (the masks its
    // margin too), and those pixels are the whole surface's. Refuses what the whole surface would be
    // refused for. Writes the whole surface's width and whether the surface is whole.
    common::CInterfacePtr<ISurface> Render(const CTextSurfaceProperty& property, const std::string& text,
                                           int32_t shownWidth, int32_t shownHeight, int32_t& width,
                                           bool& whole);
    // Always writes the width; false when it is an estimate rather than the font's own.
    bool Measure(const CTextSurfaceProperty& property, const std::string& text, int32_t& width);

    void SetFontPackPath(const std::string& path) { m_fontPackPath = path; }
    const std::string& GetFontPackPath() const { return m_fontPackPath; }
    // Opens the pack when it is closed; true while it counts as open.
    bool OpenFontPack();
    CExternalFontPack& GetFontPack() { return m_fontPack; }

private:
    // Into a work bitmap of cutWidth x cutHeight pixels of the w x h cell.
    bool DrawWindowsFont(const CTextSurfaceProperty& property, const std::string& text, int64_t w, int64_t h,
                         int64_t cutWidth, int64_t cutHeight);
    // The glyph of the pack into the work bitmap; its cell width in pixels.
    bool LoadExternalGlyph(const CTextSurfaceProperty& property, const std::string& text, int64_t& cellWidth);

    std::map<std::string, std::unique_ptr<platform::CFontFace>> m_faces;
    CExternalFontPack m_fontPack;
    std::string m_fontPackPath;
};

// The cell of a character: full width (size) for a Shift_JIS lead byte, half width
// ((size + 1) >> 1) otherwise, 0 x 0 for an empty text.
void CellSize(int32_t size, const std::string& text, int64_t& width, int64_t& height);

// The code of a one- or two-byte text for the font pack, 0 for any other length.
uint32_t GlyphCode(const std::string& text);

}  // namespace textsurface
