// Writes font packs: from a model of fonts, sizes and glyphs (tests build damaged
// ones by hand), or from a font file rendered at given sizes for Shift_JIS ranges.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fontpack {

struct SGlyph {
    // One byte, or lead x 256 + trail.
    uint32_t code = 0;
    int32_t width = 0;
    // size x row bytes, bottom row first, most significant bit leftmost.
    std::vector<uint8_t> rows;
    // Stored in place of the compressed rows when set (damaged streams).
    std::optional<std::vector<uint8_t>> stored;
    // Written in place of the real offset and stored size when set.
    std::optional<uint32_t> offset;
    std::optional<uint32_t> storedSize;
};

struct SSize {
    uint32_t size = 0;
    // Slots written; by default up to the highest slot of the glyphs.
    std::optional<int32_t> glyphCount;
    std::vector<SGlyph> glyphs;
};

struct SFont {
    std::vector<SSize> sizes;
};

// Head, info block, then each glyph's zlib stream in order. Slots without a glyph
// get a record of width 0, offset 0 and stored size 0. Glyphs whose code has no slot
// are left out.
std::vector<uint8_t> WritePack(const std::vector<SFont>& fonts);

// Packs a top-down 8-bit ink bitmap (non-zero is ink) of width x height into the
// pack's rows: bottom row first, one bit per pixel, rows padded to 4 bytes.
std::vector<uint8_t> PackRows(const uint8_t* ink, int width, int height, int pitch);

struct SCodeRange {
    uint32_t first = 0;
    uint32_t last = 0;
};

// Renders every code of the ranges that has a slot and a character in the engine's
// code page with the font file at em height `size` (scaled pixels): the glyph is as
// wide as the character's advance. False with a reason when the file cannot be used.
bool RenderSize(const std::string& fontFile, int index, uint32_t size, const std::vector<SCodeRange>& ranges,
                SSize& out, std::string& error);

// "8140-84BE" or "41" (hexadecimal); false when it is neither or first > last.
bool ParseRange(const std::string& text, SCodeRange& range);

}  // namespace fontpack
