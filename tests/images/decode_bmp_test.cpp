/*
 * Checks how BMP files of 8, 24 and 32 bits become surfaces, and which files are refused. MakeBmp
 * builds a file in memory, DecodeWith runs the decoder on it, and Get or Pixels reads the result
 * back as red, green, blue and alpha. Rows are stored from the bottom up and colours as blue,
 * green, red, so expected values are turned round in both respects. The refusal tests damage a
 * header field or shorten the file, and the last test checks that no truncated file decodes.
 */
#include "images/decode_bmp.h"

#include <gtest/gtest.h>

#include "picture_fixture.h"

namespace {

using picturefixture::Bytes;
using picturefixture::DecodeWith;
using testfixture::Get;
using testfixture::Pixel;

// A BMP with the header fields the decoder reads; rows are given bottom-up as stored, unpadded.
Bytes MakeBmp(int width, int height, int bits, const Bytes& stored_rows, uint32_t palette_count = 0)
{
    // 14 bytes of file header and 40 of picture header. Fields not set below stay zero, among them
    // the data offset at byte 10, so the rows must be found without it.
    Bytes bytes(54, 0);
    bytes[0] = 'B';
    bytes[1] = 'M';
    picturefixture::PutLE32(bytes, 18, width);
    picturefixture::PutLE32(bytes, 22, height);
    picturefixture::PutLE16(bytes, 28, static_cast<uint32_t>(bits));
    picturefixture::PutLE32(bytes, 46, palette_count);
    // A count of 0 in the header stands for the full 256 entries, so that many are written, four
    // bytes each.
    if (bits == 8) {
        // A palette of red entries: it must have no effect on the mask.
        for (uint32_t i = 0; i < (palette_count == 0 ? 256 : palette_count); ++i) {
            bytes.insert(bytes.end(), {0, 0, 255, 0});
        }
    }
    const size_t row = static_cast<size_t>(width) * static_cast<size_t>(bits / 8);
    // Rows are rounded up to a multiple of four bytes: a row of 7 pixels at 24 bits takes 21 bytes
    // and is stored in 24.
    const size_t padded = (row + 3) & ~size_t{3};
    for (int y = 0; y < height; ++y) {
        auto begin = stored_rows.begin() + static_cast<std::ptrdiff_t>(row * static_cast<size_t>(y));
        bytes.insert(bytes.end(), begin, begin + static_cast<std::ptrdiff_t>(row));
        // The padding is not zero, so a decoder that takes it for pixels returns visibly wrong
        // values.
        bytes.insert(bytes.end(), padded - row, 0xEE);
    }
    return bytes;
}

TEST(DecodeBmpTest, TwentyFourBitsAreColourOnlyAndStoredBottomUp)
{
    // Stored rows: bottom (blue, green, red) pairs first; a width of 1 pads every row by one byte.
    const Bytes stored = {1, 2, 3, 4, 5, 6};
    auto surface = DecodeWith<decodecg::CDecodeBMP>(MakeBmp(1, 2, 24, stored));
    ASSERT_TRUE(surface);
    EXPECT_TRUE(surface->HasPixels());
    EXPECT_FALSE(surface->HasAlpha());
    EXPECT_EQ(Get(*surface, 0, 0), (Pixel{6, 5, 4, 255}));
    EXPECT_EQ(Get(*surface, 0, 1), (Pixel{3, 2, 1, 255}));
}

TEST(DecodeBmpTest, ThirtyTwoBitsIgnoreTheFourthByte)
{
    const Bytes stored = {10, 20, 30, 0, 40, 50, 60, 77, 70, 80, 90, 200};
    auto surface = DecodeWith<decodecg::CDecodeBMP>(MakeBmp(3, 1, 32, stored));
    ASSERT_TRUE(surface);
    EXPECT_TRUE(surface->HasPixels());
    EXPECT_TRUE(surface->HasAlpha());
    EXPECT_EQ(picturefixture::Pixels(*surface),
              (std::vector<Pixel>{{30, 20, 10, 255}, {60, 50, 40, 255}, {90, 80, 70, 255}}));
}

TEST(DecodeBmpTest, EightBitsAreAWhiteMaskWhateverThePalette)
{
    Bytes stored(256);
    for (int i = 0; i < 256; ++i) {
        stored[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    }
    for (uint32_t palette_count : {0u, 16u}) {
        auto surface = DecodeWith<decodecg::CDecodeBMP>(MakeBmp(16, 16, 8, stored, palette_count));
        ASSERT_TRUE(surface) << palette_count;
        EXPECT_FALSE(surface->HasPixels());
        EXPECT_TRUE(surface->HasAlpha());
        // Stored row 0 is the bottom row.
        EXPECT_EQ(Get(*surface, 0, 15), (Pixel{255, 255, 255, 0}));
        EXPECT_EQ(Get(*surface, 15, 0), (Pixel{255, 255, 255, 255}));
        // Row 14 from the top is stored row 1, so column 3 holds byte 16 + 3 = 19.
        EXPECT_EQ(Get(*surface, 3, 14), (Pixel{255, 255, 255, 19}));
    }
}

TEST(DecodeBmpTest, RefusesBadHeaders)
{
    const Bytes rows(64, 0);
    Bytes huge_palette = MakeBmp(2, 2, 8, rows);
    // At four bytes an entry this palette does not fit in 32 bits; a wrapped product would come
    // out as 0xFFFFFFFC.
    picturefixture::PutLE32(huge_palette, 46, 0xFFFFFFFF);
    Bytes short_header = MakeBmp(1, 1, 24, rows);
    short_header.resize(53);
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"16 bits", MakeBmp(2, 2, 16, rows)},
        {"zero width", MakeBmp(0, 2, 24, rows)},
        {"negative height", MakeBmp(2, -2, 24, rows)},
        {"palette count past the end", huge_palette},
        {"53 bytes", short_header},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(DecodeWith<decodecg::CDecodeBMP>(c.bytes)) << c.name;
    }
    // Sizes whose row bytes overflow 32 bits are refused before any row is read.
    Bytes wide = MakeBmp(1, 1, 32, rows);
    // At four bytes a pixel, 0x40000001 wraps to 4 in 32 bits, just the one-pixel row this file
    // holds, so a wrapped size would seem to fit.
    picturefixture::PutLE32(wide, 18, 0x40000001);
    EXPECT_FALSE(DecodeWith<decodecg::CDecodeBMP>(wide));
}

TEST(DecodeBmpTest, GetInfoReadsTheHeaderOnly)
{
    auto* decoder = new decodecg::CDecodeBMP;
    Bytes bytes = MakeBmp(5, 3, 24, Bytes(45, 0));
    bytes.resize(54);
    int width = 0;
    int height = 0;
    EXPECT_TRUE(decoder->GetInfo(bytes.data(), static_cast<int>(bytes.size()), width, height));
    EXPECT_EQ(width, 5);
    EXPECT_EQ(height, 3);
    EXPECT_FALSE(decoder->GetInfo(bytes.data(), 53, width, height));
    decoder->Release();
}

TEST(DecodeBmpTest, EveryTruncatedFileFails)
{
    // Sized for 32 bits, the largest of the three depths; the others use only the front part.
    Bytes rows(7 * 5 * 4);
    for (size_t i = 0; i < rows.size(); ++i) {
        rows[i] = static_cast<uint8_t>(i * 7);
    }
    for (int bits : {8, 24, 32}) {
        // The count of 4 goes into the header at each depth, but entries are written only at 8
        // bits. At 24 and 32 bits it must not shift the start of the rows.
        const Bytes bytes = MakeBmp(7, 5, bits, rows, 4);
        // The whole file has to decode first, or a decoder that refuses everything would pass the
        // next check.
        ASSERT_TRUE(DecodeWith<decodecg::CDecodeBMP>(bytes)) << bits;
        EXPECT_EQ(picturefixture::CountDecodedPrefixes<decodecg::CDecodeBMP>(bytes), 0u) << bits;
    }
}

}  // namespace
