// Writes the seed corpus of the font pack fuzz target with the pack tool's writer:
// small packs of solid and patterned glyphs, a damaged count, a short stream.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "fontpack/font_pack_writer.h"

namespace {

// Draws the ink with one byte per pixel and rows that follow each other without padding, which is
// why the width is passed to PackRows twice. The offset is left at its default; only the damaged
// seed sets it.
fontpack::SGlyph Pattern(uint32_t code, int width, int height)
{
    std::vector<uint8_t> ink(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The parity makes blocks 3 pixels wide and 2 high: at (3, 0) the sum is 1 and gives
            // 255, at (3, 2) it is 2 and gives 0.
            ink[static_cast<std::size_t>(y) * width + x] = ((x / 3 + y / 2) & 1) != 0 ? 255 : 0;
        }
    }
    fontpack::SGlyph glyph;
    glyph.code = code;
    glyph.width = width;
    glyph.rows = fontpack::PackRows(ink.data(), width, height, width);
    return glyph;
}

void Write(const std::string& folder, const std::string& name, const std::vector<uint8_t>& bytes)
{
    // The folder must already exist, as opening a stream does not create it.
    std::ofstream out(folder + "/" + name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: fuzz_font_pack_seeds FOLDER\n", stderr);
        return 2;
    }
    const std::string folder = argv[1];
    using fontpack::SFont;
    using fontpack::SSize;
    Write(folder, "one_glyph.fnl", fontpack::WritePack({SFont{{SSize{48, {}, {Pattern(0x41, 24, 48)}}}}}));
    // The first font holds the same code in two sizes, which gives the nearest-size choice
    // something to decide; the second holds two-byte codes.
    Write(folder, "two_fonts.fnl",
          fontpack::WritePack(
              {SFont{{SSize{32, {}, {Pattern(0x41, 16, 32)}}, SSize{64, {}, {Pattern(0x41, 30, 64)}}}},
               SFont{{SSize{48, {}, {Pattern(0x8140, 48, 48), Pattern(0xE040, 45, 48)}}}}}));
    fontpack::SGlyph shortStream = Pattern(0x42, 12, 16);
    // The glyph keeps its width of 12 but is left with ten bytes of packed rows.
    shortStream.rows.resize(10);
    fontpack::SGlyph badOffset = Pattern(0x43, 12, 16);
    // This is the largest int32_t, far past the end of so small a pack.
    badOffset.offset = 0x7FFFFFFF;
    Write(folder, "damaged_glyphs.fnl",
          fontpack::WritePack({SFont{{SSize{16, {}, {shortStream, badOffset}}}}}));
    // The size declares 300 where the other seeds leave the default, yet holds a single glyph.
    std::vector<uint8_t> counts = fontpack::WritePack({SFont{{SSize{16, 300, {Pattern(0x41, 8, 16)}}}}});
    Write(folder, "many_slots.fnl", counts);
    // The size is 0 although its glyph has real rows, so code that divides or scales by the size
    // meets a zero.
    Write(folder, "zero_size.fnl", fontpack::WritePack({SFont{{SSize{0, {}, {Pattern(0x41, 8, 4)}}}}}));
    return 0;
}
