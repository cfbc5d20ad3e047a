/*
 * Loads a pack of bitmap fonts and hands out single glyphs from it. Load reads a fixed head and
 * then the info block, which ParseInfo turns into a tree of fonts, sizes and glyph records; the
 * compressed bitmaps stay in the file until ReadGlyph seeks to one and inflates it. GetGlyphWidth
 * and ReadGlyph both look a glyph up through FindGlyph, which needs a size the font lists, such as
 * the one GetNearestSize returns. ReadGlyph needs the file to stay open, while sizes and widths
 * come from memory alone.
 */
#include "images/external_font_pack.h"

#include <cstring>

#include "base/file_image.h"

namespace textsurface {

namespace {

// The low byte comes first, so the bytes 0x34 0x12 give 0x1234. The caller's value is left
// untouched when two bytes cannot be read.
bool ReadU16(fileimage::CFileImageAnalyser& reader, uint16_t& value)
{
    uint8_t bytes[2];
    if (!reader.ReadBytes(bytes, 2)) {
        return false;
    }
    value = static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
    return true;
}

// A count read from the info block may ask for no more records than the bytes
// left could hold, so a damaged count cannot make a vector larger than the file.
std::size_t Bounded(uint32_t count, const fileimage::CFileImageAnalyser& reader, uint32_t recordBytes)
{
    return std::min<std::size_t>(count, reader.GetRemaining() / recordBytes);
}

}  // namespace

// Packs the valid codes into one run of indexes without gaps: 0x20-0x7E take 0-94, 0xA1-0xDF take
// 95-157, and each lead byte after that takes 188 slots. 0x8140 is slot 158, and 0xEFFC, the last,
// is 5986 + 15 * 188 + 187 = 8993.
int32_t GlyphSlot(uint32_t code)
{
    if (code >= 0x20 && code <= 0x7E) {
        return static_cast<int32_t>(code - 0x20);
    }
    if (code >= 0xA1 && code <= 0xDF) {
        return static_cast<int32_t>(code - 0x42);
    }
    const uint32_t lead = code >> 8;
    const uint32_t trail = code & 0xFF;
    if (code > 0xFFFF) {
        return -1;
    }
    int32_t base = 0;
    if (lead >= 0x81 && lead <= 0x9F) {
        base = 158 + static_cast<int32_t>(lead - 0x81) * 188;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        // The 31 leads of the first range fill 31 * 188 slots after 158, so this range starts at
        // 5986.
        base = 5986 + static_cast<int32_t>(lead - 0xE0) * 188;
    } else {
        return -1;
    }
    if (trail >= 0x40 && trail <= 0x7E) {
        return base + static_cast<int32_t>(trail - 0x40);
    }
    if (trail >= 0x80 && trail <= 0xFC) {
        // Trail 0x7F has no slot, so one more is taken off from 0x80 on: 0x7E gives 62 and 0x80
        // gives 63.
        return base + static_cast<int32_t>(trail - 0x41);
    }
    return -1;
}

// The result points into the record's own vector, so it must not be kept across a Load or Close.
const CExternalCompressedFont* GlyphIndex(const CExternalFontBySize& size, uint32_t code)
{
    const int32_t slot = GlyphSlot(code);
    if (slot < 0 || static_cast<std::size_t>(slot) >= size.glyphs.size()) {
        return nullptr;
    }
    return &size.glyphs[static_cast<std::size_t>(slot)];
}

// A width of 33 needs 5 bytes and is padded to 8; a width of 0 needs none.
int64_t GlyphRowBytes(int64_t width)
{
    return ((width + 7) / 8 + 3) & ~int64_t{3};
}

void CExternalFontPack::Close()
{
    m_decompressor.Reset();
    m_fonts.clear();
    m_file.Close();
}

bool CExternalFontPack::Load(const std::string& path)
{
    // Closing first means that a load which fails early leaves no fonts of the previous pack
    // behind.
    Close();
    if (!m_file.Open(filesystem::MakeGamePath(path))) {
        return false;
    }
    m_decompressor = grendo::CreateZlibDecompressor();
    if (!m_decompressor) {
        return false;
    }
    uint8_t head[kFontPackHeadSize];
    if (!m_file.Read(head, sizeof(head))) {
        return false;
    }
    fileimage::CFileImageAnalyser reader(head, sizeof(head));
    uint32_t zero = 0;
    uint32_t unused = 0;
    uint32_t infoSize = 0;
    // The head was read whole, so the file holds at least those 16 bytes and the subtraction
    // cannot wrap. The block needs 4 bytes at the least, for its font count.
    if (std::memcmp(head, kFontPackSignature, 4) != 0 || !reader.Skip(4) || !reader.ReadUInt(zero) ||
        zero != 0 || !reader.ReadUInt(unused) || !reader.ReadUInt(infoSize) || infoSize < 4 ||
        infoSize > m_file.GetSize() - kFontPackHeadSize) {
        return false;
    }
    std::vector<uint8_t> info(infoSize);
    if (!m_file.Read(info.data(), infoSize)) {
        return false;
    }
    return ParseInfo(info);
}

// Fills m_fonts in place while reading, so an early return keeps the records already read. Counts
// with the top bit set are refused.
bool CExternalFontPack::ParseInfo(const std::vector<uint8_t>& info)
{
    fileimage::CFileImageAnalyser reader(info);
    uint32_t fontCount = 0;
    if (!reader.ReadUInt(fontCount) || (fontCount & 0x80000000u) != 0) {
        return false;
    }
    m_fonts.resize(Bounded(fontCount, reader, 4));
    for (std::size_t f = 0; f < fontCount; ++f) {
        uint32_t sizeCount = 0;
        // The vector may be shorter than the count because of Bounded. A count of 100 with 40
        // bytes left gives 10 fonts, and the loop fails at the eleventh at the latest instead of
        // indexing past the end.
        if (f >= m_fonts.size() || !reader.ReadUInt(sizeCount) || (sizeCount & 0x80000000u) != 0) {
            return false;
        }
        std::vector<CExternalFontBySize>& sizes = m_fonts[f].sizes;
        sizes.resize(Bounded(sizeCount, reader, kSizeRecordBytes));
        for (std::size_t s = 0; s < sizeCount; ++s) {
            uint32_t size = 0;
            uint32_t unused = 0;
            int32_t glyphCount = 0;
            if (s >= sizes.size() || !reader.ReadUInt(size)) {
                return false;
            }
            CExternalFontBySize& record = sizes[s];
            // A stored value above INT32_MAX turns negative here; GetNearestSize skips such a
            // record and ReadGlyph refuses it.
            record.size = static_cast<int32_t>(size);
            if (!reader.ReadUInt(unused) || !reader.ReadInt(glyphCount) || glyphCount < 0) {
                return false;
            }
            record.glyphs.resize(Bounded(static_cast<uint32_t>(glyphCount), reader, kGlyphRecordBytes));
            for (std::size_t g = 0; g < static_cast<std::size_t>(glyphCount); ++g) {
                uint16_t width = 0;
                if (g >= record.glyphs.size() || !ReadU16(reader, width) ||
                    !reader.ReadUInt(record.glyphs[g].offset) ||
                    !reader.ReadUInt(record.glyphs[g].storedSize)) {
                    return false;
                }
                record.glyphs[g].width = width;
            }
        }
    }
    return true;
}

// Takes the sizes in file order, so the answer is the closest larger one only when they ascend.
// With 64, 96 and 128 listed, 80 gives 96 and 200 gives 128.
int32_t CExternalFontPack::GetNearestSize(int32_t font, int32_t wanted) const
{
    if (font < 0 || static_cast<std::size_t>(font) >= m_fonts.size()) {
        return 0;
    }
    int32_t last = 0;
    for (const CExternalFontBySize& record : m_fonts[static_cast<std::size_t>(font)].sizes) {
        // A size of 0 would be divided by; a negative one is damage.
        if (record.size < 1) {
            continue;
        }
        if (record.size >= wanted) {
            return record.size;
        }
        last = record.size;
    }
    return last;
}

// The size must match exactly, and only the first record with that size is searched. The found
// record is set even when the code turns out to have no glyph in it.
const CExternalCompressedFont* CExternalFontPack::FindGlyph(int32_t font, int32_t size, uint32_t code,
                                                            const CExternalFontBySize** found) const
{
    if (font < 0 || static_cast<std::size_t>(font) >= m_fonts.size()) {
        return nullptr;
    }
    for (const CExternalFontBySize& record : m_fonts[static_cast<std::size_t>(font)].sizes) {
        if (record.size == size) {
            *found = &record;
            return GlyphIndex(record, code);
        }
    }
    return nullptr;
}

bool CExternalFontPack::GetGlyphWidth(int32_t font, int32_t size, uint32_t code, int32_t& width) const
{
    const CExternalFontBySize* record = nullptr;
    const CExternalCompressedFont* glyph = FindGlyph(font, size, code, &record);
    if (glyph == nullptr) {
        return false;
    }
    width = glyph->width;
    return true;
}

// Checks everything the index claims before allocating, and writes width and bitmap only once the
// glyph has been inflated, so a failure leaves both as they were.
bool CExternalFontPack::ReadGlyph(int32_t font, int32_t size, uint32_t code, int32_t& width,
                                  std::vector<uint8_t>& bitmap)
{
    if (!m_decompressor) {
        return false;
    }
    const CExternalFontBySize* record = nullptr;
    const CExternalCompressedFont* glyph = FindGlyph(font, size, code, &record);
    if (glyph == nullptr) {
        return false;
    }
    const uint64_t fileSize = m_file.GetSize();
    // Offsets count from the start of the file. The sum is taken in 64 bits because two 32-bit
    // values could wrap to a small number and pass.
    if (glyph->offset >= fileSize || glyph->storedSize < 1 ||
        uint64_t{glyph->offset} + glyph->storedSize > fileSize || glyph->storedSize > INT32_MAX) {
        return false;
    }
    // A glyph of size 96 and width 96 has rows of 12 bytes and inflates to 1152 bytes. The upper
    // limit also makes the later cast to int32_t lossless.
    const int64_t bytes = int64_t{record->size} * GlyphRowBytes(glyph->width);
    if (record->size < 1 || bytes > kMaxGlyphBytes) {
        return false;
    }
    std::vector<uint8_t> stored(glyph->storedSize);
    if (!m_file.Seek(glyph->offset) || !m_file.Read(stored.data(), glyph->storedSize)) {
        return false;
    }
    std::vector<uint8_t> inflated(static_cast<std::size_t>(bytes), 0);
    // A glyph of width 0 has no rows to inflate; it succeeds with an empty bitmap.
    if (bytes > 0 && !m_decompressor->Decompress(inflated.data(), static_cast<int32_t>(bytes), stored.data(),
                                                 static_cast<int32_t>(glyph->storedSize))) {
        return false;
    }
    width = glyph->width;
    bitmap.swap(inflated);
    return true;
}

}  // namespace textsurface
