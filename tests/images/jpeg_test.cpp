/*
 * Checks the JPEG encoder and decoder against each other and against bad input. The pictures are
 * painted here, encoded to bytes and decoded again, so a test compares with values it set itself.
 * JPEG is lossy and carries no alpha, so colour is judged by its mean error and alpha has to come
 * back opaque. Further tests damage, enlarge or shorten an encoded file and expect no surface
 * back.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "cgconv/picture_writers.h"
#include "images/decode_jpeg.h"
#include "images/encode_cg.h"
#include "picture_fixture.h"

namespace {

using picturefixture::Bytes;
using picturefixture::DecodeWith;
using picturefixture::EncodeWith;
using testfixture::Get;

// Something like a game screen: smooth backgrounds, a hard-edged panel and an alpha that must be lost.
testfixture::SurfaceRef MakeScreenshot(int width, int height)
{
    testfixture::SurfaceRef surface = testfixture::MakeSurface(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool panel = x > width / 4 && x < width * 3 / 4 && y > height / 2;
            // The ramps stop short of 255: at width 320 the last column gets 319 * 255 / 320 =
            // 254. Alphas 17 and 90 both differ from the 255 expected after decoding.
            testfixture::Put(*surface, x, y,
                             panel ? testfixture::Pixel{240, 240, 220, 17}
                                   : testfixture::Pixel{x * 255 / width, y * 255 / height, 128, 90});
        }
    }
    return surface;
}

// Stands in for a surface too wide for JPEG; its rows are never read.
class WideSurface : public common::SuicideRefCounter<ISurface> {
public:
    // The same 16 bytes answer for whatever coordinates are asked, so reading more than four
    // pixels from here would leave the array.
    uint8_t* GetPixelAddress(int, int) override { return row_; }
    uint8_t* GetAlphaAddress(int, int) override { return nullptr; }
    int GetWidth() override { return 70000; }
    int GetHeight() override { return 1; }
    int GetBitsPerPixel() override { return 32; }
    int GetPitch() override { return 280000; }
    int GetAlphaPitch() override { return 0; }
    bool HasPixels() override { return true; }
    bool HasAlpha() override { return false; }

private:
    uint8_t row_[16] = {};
};

TEST(JpegTest, QualityEightyScreenshotDecodesBack)
{
    testfixture::SurfaceRef screen = MakeScreenshot(320, 200);
    const Bytes jpeg = EncodeWith(IID_EncodeJPEG, *screen);
    ASSERT_FALSE(jpeg.empty());
    ASSERT_EQ(decodecg::GetPictureKind(jpeg.data(), static_cast<int>(jpeg.size())), decodecg::kKindJPEG);
    auto decoded = picturefixture::DecodeWithService(jpeg);
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(decoded->HasPixels());
    EXPECT_FALSE(decoded->HasAlpha());
    ASSERT_EQ(decoded->GetWidth(), 320);
    ASSERT_EQ(decoded->GetHeight(), 200);
    // The sum covers 320 * 200 * 3 = 192000 channel values, so the limit of 2.0 allows a total
    // just under 384000.
    int64_t error = 0;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            const auto in = Get(*screen, x, y);
            const auto out = Get(*decoded, x, y);
            ASSERT_EQ(out[3], 255);
            for (int c = 0; c < 3; ++c) {
                error += std::abs(in[static_cast<size_t>(c)] - out[static_cast<size_t>(c)]);
            }
        }
    }
    // Quality 80 keeps the mean error of a channel well under 2 levels on a picture like this.
    EXPECT_LT(static_cast<double>(error) / (320.0 * 200.0 * 3.0), 2.0);
}

TEST(JpegTest, OnePixelSurfaceEncodesAndTooWideOneFailsWithoutEndingTheProcess)
{
    testfixture::SurfaceRef one = testfixture::MakeSurface(1, 1, surfacefactory::SurfaceKind::ColourOnly);
    testfixture::Put(*one, 0, 0, {200, 100, 50, 0});
    const Bytes jpeg = EncodeWith(IID_EncodeJPEG, *one);
    auto decoded = DecodeWith<decodecg::CDecodeJPEG>(jpeg);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->GetWidth(), 1);
    EXPECT_EQ(decoded->GetHeight(), 1);

    // libjpeg refuses the width inside its compressor; the error comes back as a null result.
    WideSurface* wide = new WideSurface;
    IEncodeCG* encoder = encodecg::CreateEncodeCG(IID_EncodeJPEG);
    // libjpeg's default error handler ends the process, so getting back here at all is part of the
    // check.
    EXPECT_EQ(encoder->Encode(wide), nullptr);
    EXPECT_EQ(encoder->Encode(nullptr), nullptr);
    decodecg::CCGSurface empty;
    EXPECT_EQ(encoder->Encode(&empty), nullptr);
    encoder->Release();
    wide->Release();
}

TEST(JpegTest, GreyDamagedAndOversizedFilesFail)
{
    const Bytes grey_samples(8 * 8, 100);
    Bytes grey;
    ASSERT_TRUE(cgconv::EncodeJPEG(grey_samples.data(), 8, 8, 1, 80, grey));
    EXPECT_EQ(decodecg::GetPictureKind(grey.data(), static_cast<int>(grey.size())), decodecg::kKindJPEG);
    EXPECT_FALSE(DecodeWith<decodecg::CDecodeJPEG>(grey));

    testfixture::SurfaceRef screen = MakeScreenshot(16, 16);
    const Bytes good = EncodeWith(IID_EncodeJPEG, *screen);
    ASSERT_TRUE(DecodeWith<decodecg::CDecodeJPEG>(good));
    Bytes garbage = good;
    // Starting at 2 keeps the two-byte start marker, so the data still opens like a JPEG and fails
    // on what follows.
    for (size_t i = 2; i < garbage.size(); ++i) {
        garbage[i] = static_cast<uint8_t>(i * 29);
    }
    EXPECT_FALSE(DecodeWith<decodecg::CDecodeJPEG>(garbage));

    // The frame header's height and width are raised past the surface limit.
    Bytes oversized = good;
    size_t frame = 0;
    // FF C0 opens a baseline frame header, with the height at +5 and the width at +7, both
    // big-endian. The i + 8 bound keeps the last patched byte inside the file, and 0 can mean not
    // found because the search starts at 2.
    for (size_t i = 2; i + 8 < oversized.size(); ++i) {
        if (oversized[i] == 0xFF && oversized[i + 1] == 0xC0) {
            frame = i;
            break;
        }
    }
    ASSERT_NE(frame, 0u);
    // 0xEA60 is 60000, which the 16-bit fields can hold, so the refusal has to come from a size
    // check.
    oversized[frame + 5] = 0xEA;
    oversized[frame + 6] = 0x60;
    oversized[frame + 7] = 0xEA;
    oversized[frame + 8] = 0x60;
    EXPECT_FALSE(DecodeWith<decodecg::CDecodeJPEG>(oversized));
    EXPECT_FALSE(DecodeWith<decodecg::CDecodeJPEG>(good, 0));
}

TEST(JpegTest, EveryTruncatedFileFails)
{
    testfixture::SurfaceRef screen = MakeScreenshot(24, 16);
    const Bytes jpeg = EncodeWith(IID_EncodeJPEG, *screen);
    // libjpeg alone merely warns when data runs out and fills in the rest, so a count of 0 means
    // that even a missing last byte is refused.
    EXPECT_EQ(picturefixture::CountDecodedPrefixes<decodecg::CDecodeJPEG>(jpeg), 0u);
}

}  // namespace
