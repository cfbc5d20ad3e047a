/*
 * Checks cgconv's conversions between PNG, QNT and QJF, its choice of format by file name, and its
 * BMP and TGA writers. Most tests start from one computed picture, encode it, decode or convert
 * the result and compare it with the source: exactly for lossless forms, by mean error for QJF's
 * colour. Tests that need files use a fixture with a temporary folder for each test; the others
 * work in memory. Surfaces are held by smart pointers that call Release.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "cgconv/convert.h"
#include "cgconv/picture_writers.h"
#include "graphics/software_surface.h"
#include "images/decode_cg.h"

namespace {

using ByteVector = std::vector<uint8_t>;
namespace fs = std::filesystem;

// Surfaces are given back through Release, not delete. The same deleter serves the ICGSurface
// pointers that DecodePicture returns, as they convert to ISurface.
struct ReleaseSurface {
    void operator()(ISurface* surface) const { surface->Release(); }
};
using SurfaceRef = std::unique_ptr<ISurface, ReleaseSurface>;

// A picture whose four channels follow different formulas, so swapped channels or shifted rows
// show up in a comparison. The caller owns the surface returned.
SurfaceRef MakeTestPicture(int width, int height, surfacefactory::SurfaceKind kind)
{
    auto* surface = new surfacefactory::CSurface;
    EXPECT_TRUE(surface->Create(width, height, kind));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = surface->GetPixelAddress(x, y);
            // The casts keep the low eight bits. At x = 36, y = 20 the first byte is 272 - 256 =
            // 16 and the alpha 720 - 512 = 208; at x = 10, y = 3 the four bytes are 73, 33, 45 and
            // 30.
            p[0] = static_cast<uint8_t>(x * 7 + y);
            p[1] = static_cast<uint8_t>(y * 11);
            p[2] = static_cast<uint8_t>((x ^ y) * 5);
            p[3] = static_cast<uint8_t>(x * y);
        }
    }
    return SurfaceRef(surface);
}

// A missing file gives an empty vector, the same as an empty file.
ByteVector ReadHostFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return ByteVector(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces a file already there; it is closed, and so fully written, on return.
void WriteHostFile(const fs::path& path, const ByteVector& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class CgconvFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = fs::temp_directory_path() /
                  ("cgconv_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Without this, an output left by an earlier run under the same folder name could satisfy
        // or upset the checks for files that must not exist.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path folder_;
};

TEST_F(CgconvFiles, PngToQntAndBackIsLossless)
{
    // The passes share their file names, so from the second one on each conversion also has to
    // replace an output that already exists.
    for (auto kind : {surfacefactory::SurfaceKind::ColourAndAlpha, surfacefactory::SurfaceKind::ColourOnly,
                      surfacefactory::SurfaceKind::AlphaOnly}) {
        SurfaceRef picture = MakeTestPicture(37, 21, kind);
        ByteVector png;
        ASSERT_TRUE(cgconv::EncodePNG(*picture, png));
        WriteHostFile(folder_ / "in.png", png);
        std::string error;
        ASSERT_TRUE(cgconv::ConvertFile((folder_ / "in.png").string(), (folder_ / "pic.qnt").string(),
                                        cgconv::Format::QNT, cgconv::kDefaultQuality, error))
            << error;
        const ByteVector qnt = ReadHostFile(folder_ / "pic.qnt");
        // The kind is read from the bytes, not the name: had the converter merely copied the PNG,
        // the round trip below would still match.
        EXPECT_EQ(decodecg::GetPictureKind(qnt.data(), static_cast<int>(qnt.size())), decodecg::kKindQNT);
        ASSERT_TRUE(cgconv::ConvertFile((folder_ / "pic.qnt").string(), (folder_ / "out.png").string(),
                                        cgconv::Format::PNG, cgconv::kDefaultQuality, error))
            << error;
        // The same writer over the same pixels: the files match byte for byte.
        EXPECT_EQ(ReadHostFile(folder_ / "out.png"), png) << static_cast<int>(kind);
        EXPECT_FALSE(fs::exists(folder_ / "out.png.tmp"));
    }
}

TEST_F(CgconvFiles, PngToQjfKeepsTheMaskExactlyAndTheColourClose)
{
    SurfaceRef picture = MakeTestPicture(32, 16, surfacefactory::SurfaceKind::ColourAndAlpha);
    ByteVector png;
    ASSERT_TRUE(cgconv::EncodePNG(*picture, png));
    ByteVector qjf;
    ASSERT_TRUE(cgconv::ConvertPicture(png, cgconv::Format::QJF, 100, qjf));
    std::unique_ptr<ICGSurface, ReleaseSurface> decoded(cgconv::DecodePicture(qjf));
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(decoded->HasPixels());
    EXPECT_TRUE(decoded->HasAlpha());
    // Chroma is subsampled, so single pixels of this busy picture may stray; the mean may not.
    int64_t error = 0;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 32; ++x) {
            const uint8_t* in = picture->GetPixelAddress(x, y);
            const uint8_t* out = decoded->GetPixelAddress(x, y);
            // The mask must survive unchanged at every pixel, whereas colour differences are only
            // summed up.
            ASSERT_EQ(out[3], in[3]);
            for (int c = 0; c < 3; ++c) {
                // The bytes are promoted to int before the subtraction, so a negative difference
                // is kept for abs instead of wrapping.
                error += std::abs(out[c] - in[c]);
            }
        }
    }
    // The sum covers 32 * 16 * 3 = 1536 samples, so a mean below 6 allows a total error of less
    // than 9216.
    EXPECT_LT(static_cast<double>(error) / (32 * 16 * 3), 6.0);
}

TEST_F(CgconvFiles, FailureLeavesAnExistingOutputAlone)
{
    WriteHostFile(folder_ / "junk.png", ByteVector{'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'});
    // The output exists before the conversion, so the test can tell whether a failed one truncates
    // or replaces it.
    WriteHostFile(folder_ / "keep.qnt", ByteVector{1, 2, 3});
    std::string error;
    EXPECT_FALSE(cgconv::ConvertFile((folder_ / "junk.png").string(), (folder_ / "keep.qnt").string(),
                                     cgconv::Format::QNT, cgconv::kDefaultQuality, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(ReadHostFile(folder_ / "keep.qnt"), (ByteVector{1, 2, 3}));
    // An input that does not exist must fail as well, without creating the output.
    EXPECT_FALSE(cgconv::ConvertFile((folder_ / "missing.png").string(), (folder_ / "x.qnt").string(),
                                     cgconv::Format::QNT, cgconv::kDefaultQuality, error));
    EXPECT_FALSE(fs::exists(folder_ / "x.qnt"));
}

TEST(CgconvFormat, OutputFormatFollowsTheExtension)
{
    // The extension counts in any case and only after the last dot of the file's name:
    // "dir.x/B.QNT" is QNT, while "e.png.bak" and the dotless "qnt" are unknown. In rows marked
    // unknown the format is a filler that is not compared.
    const struct {
        const char* name;
        bool known;
        cgconv::Format format;
    } cases[] = {
        {"a.png", true, cgconv::Format::PNG}, {"dir.x/B.QNT", true, cgconv::Format::QNT},
        {"c.Qjf", true, cgconv::Format::QJF}, {"d.jpg", false, cgconv::Format::PNG},
        {"qnt", false, cgconv::Format::PNG},  {"e.png.bak", false, cgconv::Format::PNG},
    };
    for (const auto& c : cases) {
        cgconv::Format format = cgconv::Format::PNG;
        EXPECT_EQ(cgconv::FormatFromName(c.name, format), c.known) << c.name;
        if (c.known) {
            EXPECT_EQ(format, c.format) << c.name;
        }
    }
}

}  // namespace

// The BMP and TGA writers make the fixtures of those decoders: every form must
// decode back to the same pixels (the 8-bit BMP carries only the alpha map).
TEST(CgconvWriters, BmpAndTgaFormsDecodeToThePicture)
{
    // With 13 pixels a row, a 24-bit BMP row holds 39 bytes and is padded to 40, and an 8-bit one
    // goes from 13 to 16, so mistakes in the padding would shift the rows.
    SurfaceRef picture = MakeTestPicture(13, 7, surfacefactory::SurfaceKind::ColourAndAlpha);
    struct Case {
        const char* name;
        // The encoders capture the picture by reference; it is declared before the table and
        // outlives it.
        std::function<bool(ByteVector&)> encode;
        bool colour;
        bool alpha;
    };
    const std::vector<Case> cases = {
        {"bmp 8", [&](ByteVector& out) { return cgconv::EncodeBMP(*picture, 8, out); }, false, true},
        {"bmp 24", [&](ByteVector& out) { return cgconv::EncodeBMP(*picture, 24, out); }, true, false},
        // The decoder reads a 32-bit BMP's fourth byte as padding: the picture is opaque.
        {"bmp 32", [&](ByteVector& out) { return cgconv::EncodeBMP(*picture, 32, out); }, true, false},
        {"tga 24", [&](ByteVector& out) { return cgconv::EncodeTGA(*picture, 24, false, out); }, true, false},
        {"tga 32", [&](ByteVector& out) { return cgconv::EncodeTGA(*picture, 32, false, out); }, true, true},
        {"tga rle 24", [&](ByteVector& out) { return cgconv::EncodeTGA(*picture, 24, true, out); }, true,
         false},
        {"tga rle 32", [&](ByteVector& out) { return cgconv::EncodeTGA(*picture, 32, true, out); }, true,
         true},
    };
    for (const Case& c : cases) {
        // Names the form in every failure message of this pass, since the checks below are the
        // same for all of them.
        SCOPED_TRACE(c.name);
        ByteVector bytes;
        ASSERT_TRUE(c.encode(bytes));
        std::unique_ptr<ICGSurface, ReleaseSurface> decoded(cgconv::DecodePicture(bytes));
        ASSERT_TRUE(decoded);
        ASSERT_EQ(decoded->GetWidth(), 13);
        ASSERT_EQ(decoded->GetHeight(), 7);
        for (int y = 0; y < 7; ++y) {
            for (int x = 0; x < 13; ++x) {
                const uint8_t* want = picture->GetPixelAddress(x, y);
                if (c.colour) {
                    const uint8_t* got = decoded->GetPixelAddress(x, y);
                    // Compares the three colour bytes at once and leaves out the fourth, which
                    // counts only for forms that carry alpha.
                    ASSERT_EQ(ByteVector(got, got + 3), ByteVector(want, want + 3)) << x << "," << y;
                }
                if (c.alpha) {
                    ASSERT_EQ(decoded->GetPixelAddress(x, y)[3], want[3]) << x << "," << y;
                }
            }
        }
    }
    ByteVector out;
    // Depths the writers do not support must be reported as failure: 16 bits for BMP and 8 bits
    // for TGA.
    EXPECT_FALSE(cgconv::EncodeBMP(*picture, 16, out));
    EXPECT_FALSE(cgconv::EncodeTGA(*picture, 8, false, out));
}
