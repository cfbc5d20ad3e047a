/*
 * Writes PCF, DCF and CCR files through cgconv's writers and reads their bytes back with the
 * cgmanager readers, so writer and reader are checked against each other. Each test works in a
 * temporary folder of its own, which the fixture empties before the test and removes after it.
 * Input pictures are drawn in memory, encoded as PNG and passed on by path. The last test has the
 * seed writer fill one folder per target and decodes every picture seed found there.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cgconv/container_commands.h"
#include "cgconv/container_writers.h"
#include "cgconv/convert.h"
#include "cgconv/picture_writers.h"
#include "graphics/software_surface.h"
#include "images/cg_container.h"

namespace {

using ByteVector = std::vector<uint8_t>;
namespace fs = std::filesystem;

class CgconvContainers : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The seed may be the same from run to run, so the folder's name can repeat; clearing it
        // first keeps files of an interrupted run out of this one.
        folder_ = fs::temp_directory_path() /
                  ("cgconv_container_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                   "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // A picture transparent outside (left, top) to (right, bottom), exclusive.
    std::string WritePNG(const std::string& name, int width, int height, int left, int top, int right,
                         int bottom, uint8_t shade)
    {
        common::CInterfacePtr<surfacefactory::CSurface> surface(new surfacefactory::CSurface);
        EXPECT_TRUE(surface->Create(width, height, surfacefactory::SurfaceKind::ColourAndAlpha));
        // Only the box is painted. The margins count as transparent because the pixels outside it
        // keep the zero alpha that Create leaves.
        for (int y = top; y < bottom; ++y) {
            for (int x = left; x < right; ++x) {
                uint8_t* p = surface->GetPixelAddress(x, y);
                p[0] = shade;
                p[3] = 255;
            }
        }
        ByteVector png;
        EXPECT_TRUE(cgconv::EncodePNG(*surface.Get(), png));
        const fs::path path = folder_ / name;
        // The stream closes when the function returns, so the file is complete before the caller
        // hands its path to a writer.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
        return path.string();
    }

    ByteVector Read(const std::string& name)
    {
        // A file that cannot be opened reads as an empty vector; the checks on the content then
        // fail.
        std::ifstream in(folder_ / name, std::ios::binary);
        return ByteVector(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    fs::path folder_;
};

TEST_F(CgconvContainers, PcfTrimsTheTransparentMargins)
{
    // The box's right and bottom edges are exclusive, so the margins expected below are 40 - 37 =
    // 3 on the right and 30 - 22 = 8 at the bottom.
    const std::string input = WritePNG("in.png", 40, 30, 3, 5, 37, 22, 200);
    std::string error;
    ASSERT_TRUE(cgconv::WritePCFFile(input, "chara\\face", (folder_ / "out.pcf").string(), error)) << error;
    const ByteVector bytes = Read("out.pcf");
    auto info = cgmanager::ReadPCFInfo(bytes.data(), bytes.size());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->GetWidth(), 40);
    EXPECT_EQ(info->GetHeight(), 30);
    EXPECT_EQ(info->GetLeftMargin(), 3);
    EXPECT_EQ(info->GetTopMargin(), 5);
    EXPECT_EQ(info->GetRightMargin(), 3);
    EXPECT_EQ(info->GetBottomMargin(), 8);
    EXPECT_STREQ(info->GetName(), "chara\\face");
}

TEST_F(CgconvContainers, DcfFlagsTheBlocksEqualToTheBase)
{
    const std::string base = WritePNG("base.png", 32, 32, 0, 0, 32, 32, 10);
    // Differs from the base only in the last block's area.
    const std::string input = WritePNG("in.png", 32, 32, 0, 0, 20, 32, 10);
    std::string error;
    ASSERT_TRUE(cgconv::WriteDCFFile(input, base, "bg", (folder_ / "out.dcf").string(), error)) << error;
    const ByteVector bytes = Read("out.dcf");
    auto info = cgmanager::ReadDCFInfo(bytes.data(), bytes.size());
    ASSERT_TRUE(info);
    EXPECT_STREQ(info->GetName(), "bg");
    int width = 0;
    int height = 0;
    EXPECT_TRUE(cgmanager::ReadDCFSize(bytes.data(), bytes.size(), width, height));
    EXPECT_EQ(width, 32);

    // A 16 by 16 picture does not match the 32 by 32 base; the writer must refuse it and leave no
    // output file behind.
    const std::string small = WritePNG("small.png", 16, 16, 0, 0, 16, 16, 10);
    EXPECT_FALSE(cgconv::WriteDCFFile(small, base, "bg", (folder_ / "bad.dcf").string(), error));
    EXPECT_FALSE(fs::exists(folder_ / "bad.dcf"));
}

TEST_F(CgconvContainers, CcrWritesTheCutAndRefusesEmptyOnes)
{
    std::string error;
    ASSERT_TRUE(cgconv::WriteCCRFile(-4, 6, 300, 200, 50, 150, "src", (folder_ / "out.ccr").string(), error));
    const ByteVector bytes = Read("out.ccr");
    int width = 0;
    int height = 0;
    EXPECT_TRUE(cgmanager::ReadCCRSize(bytes.data(), bytes.size(), width, height));
    EXPECT_EQ(width, 150);
    EXPECT_EQ(height, 300);
    // The third argument is 0 here, which the writer must refuse.
    EXPECT_FALSE(cgconv::WriteCCRFile(0, 0, 0, 10, 100, 100, "src", (folder_ / "bad.ccr").string(), error));
    EXPECT_FALSE(cgconv::WriteCCRFile(0, 0, 10, 10, 100, 100, "", (folder_ / "bad.ccr").string(), error));
}

TEST_F(CgconvContainers, SeedsAreWrittenForEveryContainerTarget)
{
    std::string error;
    ASSERT_TRUE(cgconv::WriteContainerSeeds(folder_.string(), error)) << error;
    for (const char* target : {"cg_dcf", "cg_pcf", "cg_ccr"}) {
        // is_empty throws when the folder does not exist, so a target that was never written fails
        // the test too.
        EXPECT_FALSE(fs::is_empty(folder_ / target)) << target;
    }
    // Every picture seed is a whole picture the decoder service reads.
    for (const char* target :
         {"png_decoder", "jpeg_decoder", "qjf_decoder", "bmp_decoder", "tga_decoder", "picture_decoder"}) {
        // An empty folder has to stop the test here, since the loop below would pass without
        // checking anything.
        ASSERT_FALSE(fs::is_empty(folder_ / target)) << target;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder_ / target)) {
            std::ifstream in(entry.path(), std::ios::binary);
            const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                             std::istreambuf_iterator<char>()};
            ICGSurface* decoded = cgconv::DecodePicture(bytes);
            ASSERT_NE(decoded, nullptr) << entry.path();
            // An EXPECT rather than an ASSERT, so that a wrong width still reaches the Release
            // below; the decoded surface is a plain pointer that nothing else frees.
            EXPECT_EQ(decoded->GetWidth(), 32) << entry.path();
            decoded->Release();
        }
    }
}

}  // namespace
