// Decoders that write every byte of every pixel get surfaces whose pixels are not cleared first; every
// other byte, and every pixel a decoder leaves alone, must still read zero. Each case decodes right after
// a surface of the same size full of 0xA5 was freed, so a byte left unset would show.
#include <gtest/gtest.h>

#include "graphics/software_surface.h"
#include "images/decode_qnt.h"
#include "images/encode_cg.h"
#include "images/picture_bytes.h"
#include "picture_fixture.h"

namespace {

using picturefixture::Bytes;
using testfixture::Get;
using testfixture::Pixel;
using Kind = surfacefactory::SurfaceKind;

// Sizes up to 4 KiB of storage, which AddressSanitizer fills when it hands them out.
constexpr int kSizes[][2] = {{1, 1}, {3, 2}, {7, 5}, {30, 30}};

TEST(SurfaceOverwriteTest, PaddingAndSlackAreZeroAndThePixelsAreTheWritersToSet)
{
    for (const auto& size : kSizes) {
        SCOPED_TRACE(testing::Message() << size[0] << "x" << size[1]);
        testfixture::DirtyHeap(size[0], size[1]);
        testfixture::SurfaceRef surface(new surfacefactory::CSurface);
        ASSERT_TRUE(surface->CreateForOverwrite(size[0], size[1], Kind::ColourAndAlpha));
        EXPECT_TRUE(surface->HasPixels());
        EXPECT_TRUE(surface->HasAlpha());
        const int pitch = surface->GetPitch();
        for (int y = 0; y < size[1]; ++y) {
            const uint8_t* row = surface->GetPixelAddress(0, y);
            for (int i = size[0] * 4; i < pitch; ++i) {
                ASSERT_EQ(row[i], 0) << "row " << y << " byte " << i;
            }
        }
        // The bytes before the first pixel cannot be reached through the interface; the slack after the
        // last row can, by a reader that rounds its rows up.
        const uint8_t* end = surface->GetPixelAddress(0, size[1] - 1) + pitch;
        for (int i = 0; i < 32; ++i) {
            ASSERT_EQ(end[i], 0) << "slack byte " << i;
        }
    }
    testfixture::SurfaceRef refused(new surfacefactory::CSurface);
    EXPECT_FALSE(refused->CreateForOverwrite(0, 4, Kind::ColourAndAlpha));
    EXPECT_FALSE(refused->CreateForOverwrite(surfacefactory::kMaxSurfaceSide + 1, 1, Kind::AlphaOnly));
}

TEST(SurfaceOverwriteTest, QntPicturesReadTheirOwnBytesAndZeroWhereTheyHaveNone)
{
    const Kind kinds[] = {Kind::ColourAndAlpha, Kind::ColourOnly, Kind::AlphaOnly};
    for (const auto& size : kSizes) {
        for (Kind kind : kinds) {
            SCOPED_TRACE(testing::Message()
                         << size[0] << "x" << size[1] << " kind " << static_cast<int>(kind));
            testfixture::SurfaceRef source = testfixture::MakeSurface(size[0], size[1], kind);
            testfixture::Scramble(*source, static_cast<uint32_t>(size[0] * 17 + size[1]));
            const Bytes file = picturefixture::EncodeWith(IID_EncodeQNT, *source);
            ASSERT_FALSE(file.empty());
            testfixture::DirtyHeap(size[0], size[1]);
            auto decoded = picturefixture::DecodeWith<decodecg::CDecodeQNT>(file);
            ASSERT_TRUE(decoded);
            for (int y = 0; y < size[1]; ++y) {
                for (int x = 0; x < size[0]; ++x) {
                    Pixel expected = Get(*source, x, y);
                    if (kind == Kind::AlphaOnly) {
                        expected = {0, 0, 0, expected[3]};
                    } else if (kind == Kind::ColourOnly) {
                        expected[3] = 255;
                    }
                    ASSERT_EQ(Get(*decoded, x, y), expected) << x << "," << y;
                }
            }
        }
    }
}

// A factory of some other kind is asked for its usual surface.
TEST(SurfaceOverwriteTest, OtherFactoriesMakeTheirUsualSurfaces)
{
    class CCountingFactory final : public ISurfaceFactory {
    public:
        ISurface* CreateSurface(int width, int height, int bits) override
        {
            ++made;
            return inner.CreateSurface(width, height, bits);
        }
        ISurface* CreatePixelSurface(int width, int height, int bits) override
        {
            ++made;
            return inner.CreatePixelSurface(width, height, bits);
        }
        ISurface* CreateAlphaSurface(int width, int height) override
        {
            ++made;
            return inner.CreateAlphaSurface(width, height);
        }
        int32_t AddRef() override { return 1; }
        int32_t Release() override { return 1; }

        surfacefactory::CSurfaceFactory inner;
        int made = 0;
    } factory;
    ISurface* surface =
        decodecg::MakeFactorySurfaceForOverwrite(factory, 5, 3, decodecg::SurfaceVariant::ColourOnly);
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(factory.made, 1);
    EXPECT_TRUE(surface->HasPixels());
    EXPECT_FALSE(surface->HasAlpha());
    surface->Release();
}

}  // namespace
