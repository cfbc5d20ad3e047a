/*
 * Checks the TGA decoder on stored and run-length files of 24 and 32 bits. MakeTga puts a header
 * before the given data, and most tests hand the result straight to the decoder, which needs no
 * footer. Stored colours are blue, green, red, and the first stored row is the bottom one, so
 * expected pixels are turned round in both respects. The last test goes through the decoding
 * service, which has to recognise the file first and therefore needs WithFooter.
 */
#include "images/decode_tga.h"

#include <gtest/gtest.h>

#include <cstring>

#include "images/decode_cg.h"
#include "picture_fixture.h"

namespace {

using picturefixture::Bytes;
using picturefixture::DecodeWith;
using testfixture::Get;
using testfixture::Pixel;

// Type 2 is stored rows and type 10 run-length packets. The id and colour map fields stay zero, so
// the data begins at byte 18.
Bytes MakeTga(int type, int width, int height, int bits, const Bytes& data, uint8_t descriptor = 0)
{
    Bytes bytes(18, 0);
    bytes[2] = static_cast<uint8_t>(type);
    picturefixture::PutLE16(bytes, 12, static_cast<uint32_t>(width));
    picturefixture::PutLE16(bytes, 14, static_cast<uint32_t>(height));
    bytes[16] = static_cast<uint8_t>(bits);
    bytes[17] = descriptor;
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

// Builds the 26-byte footer: two empty 4-byte offsets, 17 characters of text and a zero.
Bytes WithFooter(Bytes bytes)
{
    const Bytes footer(8, 0);
    bytes.insert(bytes.end(), footer.begin(), footer.end());
    const char* text = "TRUEVISION-XFILE.";
    // The + 1 takes the terminating zero along; without it the file is not recognised as a TGA.
    bytes.insert(bytes.end(), text, text + std::strlen(text) + 1);
    return bytes;
}

TEST(DecodeTgaTest, UncompressedFirstStoredRowIsTheBottomWhateverTheDescriptor)
{
    // Two rows of one pixel each, blue-green-red.
    const Bytes data = {1, 2, 3, 4, 5, 6};
    // Bit 0x20 declares the top row to be first. The decoder pays no heed to it, so both values
    // must give the same picture.
    for (uint8_t descriptor : {uint8_t{0}, uint8_t{0x20}}) {
        auto surface = DecodeWith<decodecg::CDecodeTGA>(MakeTga(2, 1, 2, 24, data, descriptor));
        ASSERT_TRUE(surface);
        EXPECT_FALSE(surface->HasAlpha());
        EXPECT_EQ(Get(*surface, 0, 1), (Pixel{3, 2, 1, 255})) << int{descriptor};
        EXPECT_EQ(Get(*surface, 0, 0), (Pixel{6, 5, 4, 255})) << int{descriptor};
    }
}

TEST(DecodeTgaTest, ThirtyTwoBitsKeepTheStoredAlpha)
{
    const Bytes data = {10, 20, 30, 40, 50, 60, 70, 0};
    auto surface = DecodeWith<decodecg::CDecodeTGA>(MakeTga(2, 2, 1, 32, data));
    ASSERT_TRUE(surface);
    EXPECT_TRUE(surface->HasPixels());
    EXPECT_TRUE(surface->HasAlpha());
    // The pixel with alpha 0 keeps its colour, so nothing is cleared or multiplied by alpha.
    EXPECT_EQ(picturefixture::Pixels(*surface), (std::vector<Pixel>{{30, 20, 10, 40}, {70, 60, 50, 0}}));
}

TEST(DecodeTgaTest, RunLengthPacketsMayCrossRows)
{
    // 3 × 2 picture: a run of 4 red pixels (crossing from the bottom row into the top one), then two raw.
    const Bytes data = {0x83, 0, 0, 255, 0x01, 1, 2, 3, 4, 5, 6};
    // 0x83 is a run of 3 + 1 = 4 and 0x01 announces 1 + 1 = 2 raw pixels. The first three fill the
    // bottom row; the fourth red one starts the top row and the raw pixels finish it.
    auto surface = DecodeWith<decodecg::CDecodeTGA>(MakeTga(10, 3, 2, 24, data));
    ASSERT_TRUE(surface);
    EXPECT_EQ(picturefixture::Pixels(*surface), (std::vector<Pixel>{{255, 0, 0, 255},
                                                                    {3, 2, 1, 255},
                                                                    {6, 5, 4, 255},
                                                                    {255, 0, 0, 255},
                                                                    {255, 0, 0, 255},
                                                                    {255, 0, 0, 255}}));
}

TEST(DecodeTgaTest, RefusesUnsupportedHeaders)
{
    // 64 bytes are more than a 2 x 2 picture needs, so where this data is used the header must
    // cause the refusal.
    const Bytes data(64, 0);
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"colour-mapped", MakeTga(1, 2, 2, 24, data)}, {"grey", MakeTga(3, 2, 2, 24, data)},
        {"16 bits", MakeTga(2, 2, 2, 16, data)},       {"zero width", MakeTga(2, 0, 2, 24, data)},
        {"zero height", MakeTga(10, 2, 0, 24, data)},  {"17 bytes", Bytes(17, 0)},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(DecodeWith<decodecg::CDecodeTGA>(c.bytes)) << c.name;
    }
}

TEST(DecodeTgaTest, EveryTruncatedFileFails)
{
    Bytes raw32(5 * 3 * 4);
    for (size_t i = 0; i < raw32.size(); ++i) {
        raw32[i] = static_cast<uint8_t>(i * 13);
    }
    const Bytes raw24(raw32.begin(), raw32.begin() + 5 * 3 * 3);
    // Runs of 3, 2 and 5 pixels, then 5 raw pixels.
    const Bytes packets = {0x82, 9, 8, 7, 6, 0x81, 1, 2,  3,  4,  0x84, 1,  1,  1,  1,  0x04, 1,  2,
                           3,    4, 5, 6, 7, 8,    9, 10, 11, 12, 13,   14, 15, 16, 17, 18,   19, 20};
    // The packets add up to 3 + 2 + 5 + 5 = 15 pixels, just the 5 x 3 picture, so no byte is spare
    // and any cut loses something that is needed.
    const Bytes files[] = {MakeTga(2, 5, 3, 32, raw32), MakeTga(2, 5, 3, 24, raw24),
                           MakeTga(10, 5, 3, 32, packets)};
    for (const Bytes& bytes : files) {
        // Without this, a decoder that refused whole files as well would pass the count of zero.
        ASSERT_TRUE(DecodeWith<decodecg::CDecodeTGA>(bytes));
        EXPECT_EQ(picturefixture::CountDecodedPrefixes<decodecg::CDecodeTGA>(bytes), 0u);
    }
}

TEST(DecodeTgaTest, ServiceDecodesAFileWithFooter)
{
    const Bytes bytes = WithFooter(MakeTga(2, 1, 1, 24, {7, 8, 9}));
    // The service picks the kind from the bytes, and a TGA is known only by its footer. The 26
    // bytes after the row must not disturb the decoding.
    auto surface = picturefixture::DecodeWithService(bytes);
    ASSERT_TRUE(surface);
    EXPECT_EQ(Get(*surface, 0, 0), (Pixel{9, 8, 7, 255}));
    int width = 0;
    int height = 0;
    auto* service =
        new decodecg::CDecodeCG(common::CInterfacePtr<ISurfaceFactory>(new surfacefactory::CSurfaceFactory));
    EXPECT_TRUE(service->GetInfo(bytes.data(), static_cast<int>(bytes.size()), width, height));
    EXPECT_EQ(width, 1);
    EXPECT_EQ(height, 1);
    service->Release();
}

}  // namespace
