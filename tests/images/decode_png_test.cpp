/*
 * Checks which PNG forms decode, what kind of surface each gives, and how damaged files fail. The
 * project's own writer makes the files, either from a surface or, through WritePng, from raw
 * samples with a chosen colour type and depth. Colour files give pixels, while 8 and 16-bit grey
 * and 8-bit palette files give a white surface whose alpha is the sample. Damage is done to the
 * finished bytes, which is why the fixed offsets of the PNG header appear in the last test.
 */
#include "images/decode_png.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include "cgconv/picture_writers.h"
#include "picture_fixture.h"

namespace {

using picturefixture::Bytes;
using picturefixture::DecodeWith;
using testfixture::Get;
using testfixture::Pixel;
using Kind = surfacefactory::SurfaceKind;

// A repeatable pattern, so a failure can be reproduced. With seed 1, byte 8 is (8 * 37 + 1) ^ 1 =
// 296, cut to 40.
Bytes Samples(size_t count, uint32_t seed)
{
    Bytes bytes(count);
    for (size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<uint8_t>((i * 37 + seed) ^ (i >> 3));
    }
    return bytes;
}

// The samples must already have the file's layout: 16-bit samples take two bytes, high byte first,
// and rows of less than 8 bits a sample are packed into whole bytes.
Bytes WritePng(const Bytes& samples, int width, int height, int colour_type, int depth,
               bool interlaced = false)
{
    Bytes png;
    EXPECT_TRUE(cgconv::EncodePNGSamples(samples.data(), width, height, colour_type, depth, interlaced, png));
    return png;
}

TEST(DecodePngTest, SurfacesFromTheEngineWriterRoundTrip)
{
    for (Kind kind : {Kind::ColourAndAlpha, Kind::ColourOnly, Kind::AlphaOnly}) {
        for (bool odd : {false, true}) {
            // 13 pixels of three bytes make a row of 39, which is no multiple of four, so a
            // mistake in row padding or stride would show.
            testfixture::SurfaceRef source = testfixture::MakeSurface(odd ? 13 : 16, odd ? 7 : 4, kind);
            testfixture::Scramble(*source, 5);
            Bytes png;
            ASSERT_TRUE(cgconv::EncodePNG(*source, png));
            auto decoded = DecodeWith<decodecg::CDecodePNG>(png);
            ASSERT_TRUE(decoded);
            EXPECT_EQ(decoded->HasPixels(), source->HasPixels());
            EXPECT_EQ(decoded->HasAlpha(), source->HasAlpha());
            for (int y = 0; y < source->GetHeight(); ++y) {
                for (int x = 0; x < source->GetWidth(); ++x) {
                    Pixel expected = Get(*source, x, y);
                    // The missing half of a one-sided surface has a fixed value after decoding:
                    // opaque for colour only, white for alpha only. The expected pixel is set to
                    // that, whatever the source reads as.
                    if (kind == Kind::ColourOnly) {
                        expected[3] = 255;
                    } else if (kind == Kind::AlphaOnly) {
                        expected = {255, 255, 255, expected[3]};
                    }
                    ASSERT_EQ(Get(*decoded, x, y), expected)
                        << static_cast<int>(kind) << " " << x << "," << y;
                }
            }
        }
    }
}

TEST(DecodePngTest, EachColourTypeAndDepth)
{
    // Two pixels a row, two rows, samples in the file's own order.
    const Bytes grey8 = {0, 100, 200, 255};
    // The high byte is taken as it is, without rounding. 0x01FF must give 1 and 0xFF00 must give
    // 255, where scaling to 8 bits with rounding would give 2 and 254.
    const Bytes grey16 = {0x12, 0x34, 0xAB, 0xCD, 0xFF, 0x00, 0x01, 0xFF};
    const Bytes rgb16 = {0x10, 1, 0x20, 2, 0x30, 3, 0x40, 4,  0x50, 5,  0x60, 6,
                         0x70, 7, 0x80, 8, 0x90, 9, 0xA0, 10, 0xB0, 11, 0xC0, 12};
    const struct {
        const char* name;
        Bytes png;
        bool colour;
        bool alpha;
        std::vector<Pixel> pixels;
    } cases[] = {
        {"grey 8",
         WritePng(grey8, 2, 2, PNG_COLOR_TYPE_GRAY, 8),
         false,
         true,
         {{255, 255, 255, 0}, {255, 255, 255, 100}, {255, 255, 255, 200}, {255, 255, 255, 255}}},
        {"grey 16 keeps the high byte",
         WritePng(grey16, 2, 2, PNG_COLOR_TYPE_GRAY, 16),
         false,
         true,
         {{255, 255, 255, 0x12}, {255, 255, 255, 0xAB}, {255, 255, 255, 0xFF}, {255, 255, 255, 0x01}}},
        {"palette indices are alpha",
         WritePng({3, 250, 0, 7}, 2, 2, PNG_COLOR_TYPE_PALETTE, 8),
         false,
         true,
         {{255, 255, 255, 3}, {255, 255, 255, 250}, {255, 255, 255, 0}, {255, 255, 255, 7}}},
        {"rgb 16 keeps the high bytes",
         WritePng(rgb16, 2, 2, PNG_COLOR_TYPE_RGB, 16),
         true,
         false,
         {{0x10, 0x20, 0x30, 255},
          {0x40, 0x50, 0x60, 255},
          {0x70, 0x80, 0x90, 255},
          {0xA0, 0xB0, 0xC0, 255}}},
    };
    for (const auto& c : cases) {
        auto decoded = DecodeWith<decodecg::CDecodePNG>(c.png);
        ASSERT_TRUE(decoded) << c.name;
        EXPECT_EQ(decoded->HasPixels(), c.colour) << c.name;
        EXPECT_EQ(decoded->HasAlpha(), c.alpha) << c.name;
        // For the palette file this means that index 250 becomes alpha 250; the palette's colours
        // play no part.
        EXPECT_EQ(picturefixture::Pixels(*decoded), c.pixels) << c.name;
    }
}

TEST(DecodePngTest, UnsupportedFormsFail)
{
    // Sample counts follow the packed rows: two pixels of 4 bits or of 1 bit fill one byte, so two
    // rows need 2 bytes.
    const struct {
        const char* name;
        Bytes png;
    } cases[] = {
        {"rgba 16", WritePng(Samples(2 * 2 * 8, 1), 2, 2, PNG_COLOR_TYPE_RGB_ALPHA, 16)},
        {"grey with alpha", WritePng(Samples(2 * 2 * 2, 2), 2, 2, PNG_COLOR_TYPE_GRAY_ALPHA, 8)},
        {"palette 4", WritePng(Samples(2, 3), 2, 2, PNG_COLOR_TYPE_PALETTE, 4)},
        {"grey 1", WritePng(Samples(2, 4), 2, 2, PNG_COLOR_TYPE_GRAY, 1)},
    };
    for (const auto& c : cases) {
        // An empty file would be refused too, so the writer must have succeeded for the refusal to
        // mean anything.
        ASSERT_FALSE(c.png.empty()) << c.name;
        EXPECT_FALSE(DecodeWith<decodecg::CDecodePNG>(c.png)) << c.name;
    }
}

TEST(DecodePngTest, InterlacedFilesDecodeLikePlainOnes)
{
    // Interlacing works on blocks of 8 x 8, so a picture of 9 x 11 also has blocks that are only
    // partly filled.
    const Bytes samples = Samples(9 * 11 * 4, 9);
    auto plain = DecodeWith<decodecg::CDecodePNG>(WritePng(samples, 9, 11, PNG_COLOR_TYPE_RGB_ALPHA, 8));
    auto interlaced =
        DecodeWith<decodecg::CDecodePNG>(WritePng(samples, 9, 11, PNG_COLOR_TYPE_RGB_ALPHA, 8, true));
    ASSERT_TRUE(plain);
    ASSERT_TRUE(interlaced);
    EXPECT_EQ(picturefixture::Pixels(*plain), picturefixture::Pixels(*interlaced));
}

TEST(DecodePngTest, ShortReadIsAnErrorAndEveryTruncatedFileFails)
{
    const Bytes png = WritePng(Samples(6 * 5 * 3, 11), 6, 5, PNG_COLOR_TYPE_RGB, 8);
    EXPECT_EQ(picturefixture::CountDecodedPrefixes<decodecg::CDecodePNG>(png), 0u);

    // Cut inside the image data: libpng asks for bytes that are not there.
    Bytes cut(png.begin(), png.end() - 20);
    // Made by hand instead of through DecodeWith, because the error text has to be read from the
    // decoder before it is released.
    auto* decoder = new decodecg::CDecodePNG;
    EXPECT_EQ(decoder->Decode(cut.data(), static_cast<int>(cut.size()), picturefixture::Factory()), nullptr);
    EXPECT_EQ(decoder->GetErrorText(), "Read past the end of the PNG data");
    decoder->Release();
}

TEST(DecodePngTest, RefusesDamagedAndOversizedHeaders)
{
    const Bytes png = WritePng(Samples(4 * 4 * 3, 12), 4, 4, PNG_COLOR_TYPE_RGB, 8);
    Bytes bad_crc = png;
    bad_crc[29] ^= 0x01;  // the IHDR checksum
    Bytes huge = png;
    // A width of 20000 with a correct checksum is still above the surface limit.
    huge[16] = 0;
    huge[17] = 0;
    huge[18] = 0x4E;
    huge[19] = 0x20;
    // The checksum covers the chunk's type and its 13 data bytes, 17 in all from byte 12, but not
    // the length before them. Without a new one the file would fail as damaged, not as too large.
    const uLong crc = crc32(crc32(0, nullptr, 0), huge.data() + 12, 17);
    huge[29] = static_cast<uint8_t>(crc >> 24);
    huge[30] = static_cast<uint8_t>(crc >> 16);
    huge[31] = static_cast<uint8_t>(crc >> 8);
    huge[32] = static_cast<uint8_t>(crc);
    EXPECT_FALSE(DecodeWith<decodecg::CDecodePNG>(bad_crc));
    EXPECT_FALSE(DecodeWith<decodecg::CDecodePNG>(huge));

    auto* decoder = new decodecg::CDecodePNG;
    int width = 0;
    int height = 0;
    // 24 bytes reach just to the end of the height: 8 of signature, 4 of length, 4 of type and 4
    // for each size. GetInfo reports 20000 although Decode refuses it, and 23 bytes are too few.
    EXPECT_TRUE(decoder->GetInfo(huge.data(), 24, width, height));
    EXPECT_EQ(width, 20000);
    EXPECT_EQ(height, 4);
    EXPECT_FALSE(decoder->GetInfo(huge.data(), 23, width, height));
    decoder->Release();
}

}  // namespace
