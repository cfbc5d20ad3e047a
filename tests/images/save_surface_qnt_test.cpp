/*
 * Saves surfaces to real files and checks two promises: the file holds exactly what the in-memory
 * encoder produces, and a failed save does not disturb a file already there. Each test works in
 * its own temporary folder, made before it and removed after it. Paths are converted to
 * backslashes for the call under test, while the checks read the same file through the host path.
 */
#include "images/save_surface_qnt.h"
#include "support/unique_name.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "images/cg_surface.h"
#include "images/decode_qnt.h"
#include "picture_fixture.h"

namespace {

using picturefixture::Bytes;
using Kind = surfacefactory::SurfaceKind;

class SaveSurfaceAsQNTTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = std::filesystem::temp_directory_path() / testsupport::UniqueName("veyra_qnt_save");
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override
    {
        // The error_code overload does not throw, so a folder that cannot be removed does not fail
        // the test.
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    // The engine's spelling of a host path.
    static std::string EnginePath(const std::filesystem::path& path)
    {
        std::string text = path.string();
        for (char& c : text) {
            if (c == '/')
                c = '\\';
        }
        return text;
    }
    static Bytes ReadAll(const std::filesystem::path& path)
    {
        // Binary mode keeps newline bytes untouched. A file that cannot be opened reads as empty.
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::filesystem::path folder_;
};

TEST_F(SaveSurfaceAsQNTTest, WritesTheEncodersBytesAndTheyDecodeBack)
{
    testfixture::SurfaceRef source = testfixture::MakeSurface(33, 17, Kind::ColourAndAlpha);
    testfixture::Scramble(*source, 7);
    const std::filesystem::path file = folder_ / "capture.qnt";
    ASSERT_TRUE(vosket::SaveSurfaceAsQNT(EnginePath(file), source.get()));
    const Bytes written = ReadAll(file);
    // This encodes the surface a second time, so it also requires the encoder to give the same
    // bytes for the same pixels.
    EXPECT_EQ(written, picturefixture::EncodeWith(IID_EncodeQNT, *source));
    auto decoded = picturefixture::DecodeWith<decodecg::CDecodeQNT>(written);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->GetWidth(), 33);
    EXPECT_EQ(decoded->GetHeight(), 17);
}

TEST_F(SaveSurfaceAsQNTTest, FailuresLeaveAnEarlierFileAsItWas)
{
    const std::filesystem::path file = folder_ / "kept.qnt";
    // The temporary stream is destroyed at the end of this statement, so the text is on disk
    // before the first save attempt.
    std::ofstream(file, std::ios::binary) << "earlier";
    EXPECT_FALSE(vosket::SaveSurfaceAsQNT(EnginePath(file), nullptr));
    decodecg::CCGSurface empty;
    EXPECT_FALSE(vosket::SaveSurfaceAsQNT(EnginePath(file), &empty));
    const Bytes earlier = ReadAll(file);
    EXPECT_EQ(std::string(earlier.begin(), earlier.end()), "earlier");

    // A folder standing where the file should go.
    testfixture::SurfaceRef source = testfixture::MakeSurface(4, 4, Kind::ColourOnly);
    // The surface is valid here, so only the path can cause the failure.
    std::filesystem::create_directories(folder_ / "taken.qnt");
    EXPECT_FALSE(vosket::SaveSurfaceAsQNT(EnginePath(folder_ / "taken.qnt"), source.get()));
}

}  // namespace
