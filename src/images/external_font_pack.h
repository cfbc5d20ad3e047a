// The game's own bitmap fonts: one pack file of fonts, each in several sizes, each
// size one zlib-compressed one-bit glyph per Shift_JIS slot, drawn four times larger
// than shown.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/interface_ptr.h"
#include "base/zlib_compressor.h"

namespace textsurface {

// "FNA" and a zero byte.
inline constexpr char kFontPackSignature[4] = {'F', 'N', 'A', '\0'};
inline constexpr uint32_t kFontPackHeadSize = 16;
// Bytes of one record in the info block: a size record without its glyphs, a glyph.
inline constexpr uint32_t kSizeRecordBytes = 12;
inline constexpr uint32_t kGlyphRecordBytes = 10;
// A full slot table: 95 + 63 one-byte slots, 31 + 16 lead bytes of 188 trail bytes.
inline constexpr int32_t kGlyphSlotCount = 8994;
// Largest inflated glyph; the renderer would refuse anything larger anyway.
inline constexpr int64_t kMaxGlyphBytes = int64_t{1} << 22;

struct CExternalCompressedFont {
    int32_t width = 0;
    uint32_t offset = 0;
    uint32_t storedSize = 0;
};

struct CExternalFontBySize {
    int32_t size = 0;
    std::vector<CExternalCompressedFont> glyphs;
};

struct CExternalFont {
    std::vector<CExternalFontBySize> sizes;
};

// The slot of a code (one byte, or lead x 256 + trail), -1 when it has none.
int32_t GlyphSlot(uint32_t code);
// The size record's glyph for the code; null when the code has no slot or the
// record ends before it.
const CExternalCompressedFont* GlyphIndex(const CExternalFontBySize& size, uint32_t code);
// Bytes per glyph row: one bit per pixel, padded to 4 bytes.
int64_t GlyphRowBytes(int64_t width);

class CExternalFontPack {
public:
    CExternalFontPack() = default;
    virtual ~CExternalFontPack() = default;
    CExternalFontPack(const CExternalFontPack&) = delete;
    CExternalFontPack& operator=(const CExternalFontPack&) = delete;

    // Opens the pack under the base folder. A file that opened keeps the pack open
    // even when its info block is damaged: what parsed before the damage stays usable.
    bool Load(const std::string& path);
    void Close();
    bool IsOpen() const { return m_file.IsOpen(); }

    // The first listed size at least the wanted one, else the last; sizes below 1
    // are never chosen. 0 for an unknown font or one without usable sizes.
    int32_t GetNearestSize(int32_t font, int32_t wanted) const;
    bool GetGlyphWidth(int32_t font, int32_t size, uint32_t code, int32_t& width) const;
    // The glyph's width and its rows (bottom row first), size x row bytes.
    bool ReadGlyph(int32_t font, int32_t size, uint32_t code, int32_t& width, std::vector<uint8_t>& bitmap);

    const std::vector<CExternalFont>& GetFonts() const { return m_fonts; }

private:
    bool ParseInfo(const std::vector<uint8_t>& info);
    const CExternalCompressedFont* FindGlyph(int32_t font, int32_t size, uint32_t code,
                                             const CExternalFontBySize** record) const;

    filesystem::CFile m_file;
    std::vector<CExternalFont> m_fonts;
    common::CInterfacePtr<IDecompressor> m_decompressor;
};

}  // namespace textsurface
