/*
 * Turns glyph bitmaps into the bytes of a font pack, and makes such bitmaps from a font file.
 * RenderSize draws each character top-down at one byte per pixel and has PackRows fold it into
 * bottom-up bit rows; WritePack later compresses those rows and lays out the pack in memory.
 * Stream offsets depend on the size of the finished info block, so WritePack first writes zeros in
 * their place and patches them in a second pass.
 */
#include "fontpack/font_pack_writer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/file_image.h"
#include "base/zlib_compressor.h"
#include "images/external_font_pack.h"
#include "platform/codepage.h"
#include "platform/font_face.h"

namespace fontpack {

namespace {

// Overwrites four bytes, lowest first, so 0x1234 is stored as 34 12 00 00. The buffer must already
// hold at least at + 4 bytes, because indexing does not grow it.
void PutU32(std::vector<uint8_t>& out, std::size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        out[at + static_cast<std::size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
    }
}

// Copies the compressed bytes out, so the result does not depend on the compressor's memory
// object.
std::vector<uint8_t> Compress(const std::vector<uint8_t>& rows)
{
    auto compressor = grendo::CreateZlibCompressor(static_cast<int32_t>(grendo::ECompressorKind::Smallest));
    auto memory = compressor->Compress(rows.data(), static_cast<int32_t>(rows.size()));
    if (!memory) {
        return {};
    }
    return std::vector<uint8_t>(memory->GetData(), memory->GetData() + memory->GetSize());
}

}  // namespace

std::vector<uint8_t> WritePack(const std::vector<SFont>& fonts)
{
    // Ties a glyph's stream to its record. recordAt counts from the start of the info block, not
    // of the pack, and points at the record's offset field; the stored size follows 4 bytes later.
    // glyph points into the caller's fonts and is valid only during the call.
    struct SPlaced {
        std::size_t recordAt;
        const SGlyph* glyph;
        std::vector<uint8_t> stored;
    };
    fileimage::CFileImageMaker info;
    std::vector<SPlaced> placed;
    info.WriteInt(static_cast<int32_t>(fonts.size()));
    for (const SFont& font : fonts) {
        info.WriteInt(static_cast<int32_t>(font.sizes.size()));
        for (const SSize& size : font.sizes) {
            // Glyphs may come in any order; this table puts them in slot order, with null for the
            // gaps. When two glyphs share a slot, the later one wins.
            std::vector<const SGlyph*> bySlot;
            for (const SGlyph& glyph : size.glyphs) {
                const int32_t slot = textsurface::GlyphSlot(glyph.code);
                if (slot < 0) {
                    continue;
                }
                if (bySlot.size() <= static_cast<std::size_t>(slot)) {
                    bySlot.resize(static_cast<std::size_t>(slot) + 1, nullptr);
                }
                bySlot[static_cast<std::size_t>(slot)] = &glyph;
            }
            // With glyphs in slots 0 and 5 the default is 6 records, four of them empty. A smaller
            // explicit count drops the glyphs past it, and a larger one adds empty records.
            const int32_t count = size.glyphCount.value_or(static_cast<int32_t>(bySlot.size()));
            info.WriteInt(static_cast<int32_t>(size.size));
            info.WriteInt(0);
            info.WriteInt(count);
            for (int32_t slot = 0; slot < count; ++slot) {
                const SGlyph* glyph = static_cast<std::size_t>(slot) < bySlot.size()
                                          ? bySlot[static_cast<std::size_t>(slot)]
                                          : nullptr;
                info.WriteShort(glyph != nullptr ? glyph->width : 0);
                if (glyph != nullptr) {
                    // The position has to be taken here, after the width and before the two zeros,
                    // because the first zero is where the offset is patched in.
                    placed.push_back(
                        {info.bytes.size(), glyph, glyph->stored ? *glyph->stored : Compress(glyph->rows)});
                }
                info.WriteInt(0);
                info.WriteInt(0);
            }
        }
    }
    // The pack is sized once, head, glyph table and every glyph's rows, and each part copied to its
    // place in it: no copy ever grows the buffer it writes to.
    const std::size_t infoAt = textsurface::kFontPackHeadSize;
    std::size_t total = infoAt + info.bytes.size();
    for (const SPlaced& p : placed) {
        total += p.stored.size();
    }
    std::vector<uint8_t> out(total, 0);
    std::memcpy(out.data(), textsurface::kFontPackSignature, 4);
    // The info block's size goes at byte 12. Bytes 4 to 11 keep the zeros the buffer was filled
    // with.
    PutU32(out, 12, static_cast<uint32_t>(info.bytes.size()));
    std::copy(info.bytes.begin(), info.bytes.end(), out.begin() + static_cast<std::ptrdiff_t>(infoAt));
    std::size_t at = infoAt + info.bytes.size();
    for (const SPlaced& p : placed) {
        std::copy(p.stored.begin(), p.stored.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
        // Offsets count from the start of the pack: streams of 10 and 20 bytes, the first at 100,
        // get 100 and 110. An override changes only what the record says; at still moves by the
        // real stream length, so a false size does not shift the next glyph.
        PutU32(out, infoAt + p.recordAt, p.glyph->offset.value_or(static_cast<uint32_t>(at)));
        PutU32(out, infoAt + p.recordAt + 4,
               p.glyph->storedSize.value_or(static_cast<uint32_t>(p.stored.size())));
        at += p.stored.size();
    }
    return out;
}

std::vector<uint8_t> PackRows(const uint8_t* ink, int width, int height, int pitch)
{
    const auto rowBytes = static_cast<std::size_t>(textsurface::GlyphRowBytes(width));
    std::vector<uint8_t> rows(rowBytes * static_cast<std::size_t>(std::max(height, 0)), 0);
    for (int y = 0; y < height; ++y) {
        const uint8_t* line = ink + static_cast<std::ptrdiff_t>(height - 1 - y) * pitch;
        uint8_t* out = rows.data() + static_cast<std::size_t>(y) * rowBytes;
        for (int x = 0; x < width; ++x) {
            if (line[x] != 0) {
                // Pixel 10 goes to byte 1 as 0x80 >> 2 = 0x20.
                out[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
            }
        }
    }
    return rows;
}

bool RenderSize(const std::string& fontFile, int index, uint32_t size, const std::vector<SCodeRange>& ranges,
                SSize& out, std::string& error)
{
    if (size < 1 || size > static_cast<uint32_t>(platform::CFontFace::kMaxEmPixels)) {
        error = "size " + std::to_string(size) + " is outside 1.." +
                std::to_string(platform::CFontFace::kMaxEmPixels);
        return false;
    }
    auto face = platform::CFontFace::CreateFromFile(fontFile, index, static_cast<int>(size));
    if (!face) {
        error = "cannot read the font file " + fontFile;
        return false;
    }
    // out is reset only after the size and the font file have passed, so a false return leaves it
    // as the caller gave it.
    out = SSize{};
    out.size = size;
    std::vector<uint8_t> ink;
    for (const SCodeRange& range : ranges) {
        // The 0xFFFF limit keeps the 16-bit cast exact, and it also ends the loop for a range
        // whose last is 0xFFFFFFFF, which code could never exceed.
        for (uint32_t code = range.first; code <= range.last && code <= 0xFFFF; ++code) {
            if (textsurface::GlyphSlot(code) < 0 ||
                platform::SjisCodeOrdinal(static_cast<uint16_t>(code)) < 0) {
                continue;
            }
            std::string text;
            // Two-byte codes are written lead byte first: 0x8140 becomes 81 40, while 0x41 stays
            // one byte.
            if (code > 0xFF) {
                text += static_cast<char>(code >> 8);
            }
            text += static_cast<char>(code & 0xFF);
            // An advance of zero or less becomes 1, so the bitmap is never empty; the upper limit
            // keeps the width within 16 bits.
            const int width = std::clamp(face->MeasureAdvance(text), 1, 0xFFFF);
            ink.assign(static_cast<std::size_t>(width) * size, 0);
            face->Draw(text, ink.data(), width, width, static_cast<int>(size));
            out.glyphs.push_back(
                {code, width, PackRows(ink.data(), width, static_cast<int>(size), width), {}, {}, {}});
        }
    }
    return true;
}

bool ParseRange(const std::string& text, SCodeRange& range)
{
    const std::size_t dash = text.find('-');
    auto parse = [](const std::string& part, uint32_t& value) {
        // An empty part has to be refused here, since strtoul would read it as 0 with nothing left
        // over. Four digits are enough for the highest code, FFFF.
        if (part.empty() || part.size() > 4) {
            return false;
        }
        char* end = nullptr;
        value = static_cast<uint32_t>(std::strtoul(part.c_str(), &end, 16));
        return *end == '\0';
    };
    if (dash == std::string::npos) {
        if (!parse(text, range.first)) {
            return false;
        }
        range.last = range.first;
        return true;
    }
    // The split is at the first dash, so "20-7E-9" leaves "7E-9" as the second part, which fails
    // at its own dash.
    return parse(text.substr(0, dash), range.first) && parse(text.substr(dash + 1), range.last) &&
           range.first <= range.last;
}

}  // namespace fontpack
