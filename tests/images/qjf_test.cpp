/*
 * Builds QJF files in memory and checks what the decoder makes of their two optional streams, a
 * JPEG for colour and a zlib-packed mask for alpha. MakeQjf scrambles the stream heads and lays
 * out header, JPEG and mask; DecodeKeepingInput decodes the result and verifies that the input
 * bytes did not change. Mask bytes come mostly from Ramp, so a pixel's alpha tells which mask byte
 * it was read from. Later tests alter header fields or cut the file short and expect a refusal.
 */
#include "images/decode_qjf.h"

#include <gtest/gtest.h>

#include <array>

#include "base/zlib_compressor.h"
#include "cgconv/picture_writers.h"
#include "images/qjf_format.h"
#include "picture_fixture.h"

namespace {

using picturefixture::Bytes;
using picturefixture::DecodeWith;
using picturefixture::Deflate;
using testfixture::Get;
using testfixture::Pixel;

Bytes Jpeg(int width, int height, uint8_t red, uint8_t green, uint8_t blue)
{
    Bytes rgb;
    for (int i = 0; i < width * height; ++i) {
        rgb.insert(rgb.end(), {red, green, blue});
    }
    Bytes jpeg;
    // EXPECT is used because a failing ASSERT returns without a value, which a function returning
    // bytes cannot do.
    EXPECT_TRUE(cgconv::EncodeJPEG(rgb.data(), width, height, 3, 95, jpeg));
    return jpeg;
}

// A file around plain streams, which are scrambled here as the format stores them.
Bytes MakeQjf(int width, int height, Bytes jpeg, Bytes mask, int32_t unpacked, int version = 1)
{
    qjf::ScrambleStreamHead(jpeg.data(), jpeg.size());
    qjf::ScrambleStreamHead(mask.data(), mask.size());
    Bytes bytes(40, 0);
    bytes[0] = 'Q';
    bytes[1] = 'J';
    bytes[2] = 'F';
    picturefixture::PutLE32(bytes, 4, version);
    picturefixture::PutLE32(bytes, 12, width);
    picturefixture::PutLE32(bytes, 16, height);
    // An absent stream gets offset 0 and length 0. With a 600-byte JPEG the mask starts at 640,
    // without one at 40.
    picturefixture::PutLE32(bytes, 20, jpeg.empty() ? 0 : 40);
    picturefixture::PutLE32(bytes, 24, static_cast<int64_t>(jpeg.size()));
    picturefixture::PutLE32(bytes, 28, mask.empty() ? 0 : 40 + static_cast<int64_t>(jpeg.size()));
    picturefixture::PutLE32(bytes, 32, static_cast<int64_t>(mask.size()));
    picturefixture::PutLE32(bytes, 36, unpacked);
    bytes.insert(bytes.end(), jpeg.begin(), jpeg.end());
    bytes.insert(bytes.end(), mask.begin(), mask.end());
    return bytes;
}

Bytes Ramp(int count)
{
    Bytes bytes(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 9);
    }
    return bytes;
}

// Decodes through a decoder and checks that the caller's bytes were left as they were.
picturefixture::CGSurfaceRef DecodeKeepingInput(const Bytes& bytes)
{
    Bytes copy = bytes;
    auto result = DecodeWith<decodecg::CDecodeQJF>(copy);
    EXPECT_EQ(copy, bytes);
    return result;
}

TEST(QjfTest, ColourAndMaskStreams)
{
    auto both = DecodeKeepingInput(MakeQjf(8, 4, Jpeg(8, 4, 250, 10, 10), Deflate(Ramp(32)), 32));
    ASSERT_TRUE(both);
    EXPECT_TRUE(both->HasPixels());
    EXPECT_TRUE(both->HasAlpha());
    const Pixel corner = Get(*both, 7, 3);
    EXPECT_NEAR(corner[0], 250, 4);
    EXPECT_NEAR(corner[1], 10, 4);
    // The mask has one byte per pixel in row order, so (7, 3) is index 3 * 8 + 7 = 31 and its
    // alpha is 279 - 256 = 23.
    EXPECT_EQ(corner[3], (31 * 9) & 255);
    EXPECT_EQ(Get(*both, 1, 0)[3], 9);

    auto mask_only = DecodeKeepingInput(MakeQjf(8, 4, {}, Deflate(Ramp(32)), 32));
    ASSERT_TRUE(mask_only);
    EXPECT_FALSE(mask_only->HasPixels());
    EXPECT_EQ(Get(*mask_only, 2, 1), (Pixel{0, 0, 0, 90}));

    auto jpeg_only = DecodeKeepingInput(MakeQjf(8, 4, Jpeg(8, 4, 0, 0, 255), {}, 0));
    ASSERT_TRUE(jpeg_only);
    EXPECT_TRUE(jpeg_only->HasPixels());
    EXPECT_FALSE(jpeg_only->HasAlpha());
    EXPECT_EQ(Get(*jpeg_only, 3, 3)[3], 255);

    // The header's size differs from the JPEG's: the mask stays, the colour stays 0.
    auto mismatch = DecodeKeepingInput(MakeQjf(4, 8, Jpeg(8, 4, 200, 200, 200), Deflate(Ramp(32)), 32));
    // 4 × 8 and 8 × 4 both have 32 pixels, so the mask still fits and only the JPEG is out of
    // step.
    ASSERT_TRUE(mismatch);
    EXPECT_EQ(Get(*mismatch, 1, 0), (Pixel{0, 0, 0, 9}));
}

// A 2 × 2 mask-only file built at compile time: the mask (10, 20, 30, 40) as a stored zlib block.
// As a constant it lives in read-only memory, so a decoder that wrote into its input would crash.
constexpr std::array<uint8_t, 55> MakeReadOnlyQjf()
{
    // Width 2 sits at 12, height 2 at 16, the mask's offset 40 at 28, its packed length 15 at 32
    // and its unpacked length 4 at 36. The Adler-32 sums are 1 + 10 + 20 + 30 + 40 = 101 = 0x65
    // and 11 + 31 + 61 + 101 = 204 = 0xCC, the second stored first.
    std::array<uint8_t, 55> file = {'Q', 'J', 'F', 0, 1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0,
                                    0, 0, 0, 0, 0, 40, 0, 0, 0, 15, 0, 0, 0, 4, 0, 0, 0,
                                    // zlib header, one final stored block of 4 bytes, Adler-32
                                    0x78, 0x01, 0x01, 0x04, 0x00, 0xFB, 0xFF, 10, 20, 30, 40, 0x00, 0xCC,
                                    0x00, 0x65};
    for (size_t i = 0; i < 15; ++i) {
        file[40 + i] ^= qjf::kStreamHeadTable[i];
    }
    return file;
}

TEST(QjfTest, DecodesFromReadOnlyInput)
{
    static constexpr std::array<uint8_t, 55> kFile = MakeReadOnlyQjf();
    auto* decoder = new decodecg::CDecodeQJF;
    ICGSurface* surface =
        decoder->Decode(kFile.data(), static_cast<int>(kFile.size()), picturefixture::Factory());
    decoder->Release();
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(picturefixture::Pixels(*surface),
              (std::vector<Pixel>{{0, 0, 0, 10}, {0, 0, 0, 20}, {0, 0, 0, 30}, {0, 0, 0, 40}}));
    surface->Release();
}

TEST(QjfTest, StreamsShorterThanTheHeadAreScrambledWhole)
{
    // A deflated run of zeros is a few bytes only: all of them pass through the table.
    const Bytes mask = Deflate(Bytes(4, 0));
    // Guards the premise: with a longer mask the test could pass without reaching the short-stream
    // case.
    ASSERT_LT(mask.size(), qjf::kHeadLength);
    auto decoded = DecodeKeepingInput(MakeQjf(2, 2, {}, mask, 4));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(Get(*decoded, 1, 1)[3], 0);
}

TEST(QjfTest, RefusesMalformedFiles)
{
    const Bytes jpeg = Jpeg(4, 4, 1, 2, 3);
    const Bytes mask = Deflate(Ramp(16));
    const Bytes good = MakeQjf(4, 4, jpeg, mask, 16);
    ASSERT_TRUE(DecodeKeepingInput(good));
    auto with = [&](size_t offset, int64_t value) {
        Bytes bytes = good;
        picturefixture::PutLE32(bytes, offset, value);
        return bytes;
    };
    Bytes unscrambled = good;
    // A second pass undoes the first, since the scrambling is an XOR with a fixed table, and
    // leaves a plain JPEG head at offset 40.
    qjf::ScrambleStreamHead(unscrambled.data() + 40, jpeg.size());
    // The picture has 16 pixels and the mask unpacks to 16 bytes, so 17 exceeds the picture and 15
    // is too small for the data. A JPEG length equal to the file size ends 40 bytes past it, and
    // 0x7FFFFFFF plus the mask offset does not fit a signed 32-bit sum.
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"version 2", MakeQjf(4, 4, jpeg, mask, 16, 2)},
        {"39 bytes", Bytes(good.begin(), good.begin() + 39)},
        {"neither stream", MakeQjf(4, 4, {}, {}, 0)},
        {"JPEG stream past the end", with(24, static_cast<int64_t>(good.size()))},
        {"mask stream past the end", with(32, 0x7FFFFFFF)},
        {"unpacked length above the picture", with(36, 17)},
        {"negative unpacked length", with(36, -1)},
        {"mask longer than its unpacked length", with(36, 15)},
        {"JPEG head not scrambled", unscrambled},
        {"zero width with a mask", MakeQjf(0, 4, {}, mask, 16)},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(DecodeKeepingInput(c.bytes)) << c.name;
    }
    // A shorter unpacked length leaves the rest of the mask 0, and a mask alone leaves the colour 0, even
    // where the allocator hands back dirty memory.
    testfixture::DirtyHeap(4, 4);
    // Pixel (3, 3) is index 15, beyond the 8 mask bytes, while (3, 1) is index 7, the last one
    // given, and holds 7 * 9 = 63.
    auto short_mask = DecodeKeepingInput(MakeQjf(4, 4, {}, Deflate(Ramp(8)), 8));
    ASSERT_TRUE(short_mask);
    EXPECT_EQ(Get(*short_mask, 3, 3), (Pixel{0, 0, 0, 0}));
    EXPECT_EQ(Get(*short_mask, 3, 1), (Pixel{0, 0, 0, 63}));
}

TEST(QjfTest, ConverterFilesDecodeAndEveryTruncatedFileFails)
{
    testfixture::SurfaceRef source = testfixture::MakeSurface(12, 9);
    testfixture::Scramble(*source, 3);
    Bytes qjf;
    ASSERT_TRUE(cgconv::EncodeQJF(*source, 90, qjf));
    auto decoded = DecodeKeepingInput(qjf);
    ASSERT_TRUE(decoded);
    for (int y = 0; y < 9; ++y) {
        for (int x = 0; x < 12; ++x) {
            // Only alpha can be compared exactly: zlib restores the mask bit for bit, while JPEG
            // does not restore the colour.
            ASSERT_EQ(Get(*decoded, x, y)[3], Get(*source, x, y)[3]);
        }
    }
    EXPECT_EQ(picturefixture::CountDecodedPrefixes<decodecg::CDecodeQJF>(qjf), 0u);

    auto* decoder = new decodecg::CDecodeQJF;
    int width = 0;
    int height = 0;
    // The height field ends at byte 16 + 4 = 20, so 20 bytes are enough for GetInfo and 19 cut the
    // field; the streams are not needed.
    EXPECT_TRUE(decoder->GetInfo(qjf.data(), 20, width, height));
    EXPECT_EQ(width, 12);
    EXPECT_EQ(height, 9);
    EXPECT_FALSE(decoder->GetInfo(qjf.data(), 19, width, height));
    decoder->Release();
}

}  // namespace
