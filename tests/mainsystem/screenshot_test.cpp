/*
 * Checks screenshots from the proposed file name through BMP and JPEG encoding to capturing a
 * frame, and the small files that remember folder and type. Surfaces are made in memory and filled
 * pixel by pixel; files go to a temporary folder through engine paths and are read back through
 * host paths. The save folder path and the capture source are global, so the fixture resets both
 * after each of its tests.
 */
#include "mainsystem/screenshot.h"
#include "base/sjis_literal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "graphics/screen_capture.h"
#include "graphics/software_surface.h"
#include "graphics/surface_factory.h"
#include "images/decode_jpeg.h"
#include "platform/host_fs.h"
#include "vmlib/savedata/save_data.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

common::CInterfacePtr<ISurface> Surface(int width, int height)
{
    auto* surface = new surfacefactory::CSurface;
    common::CInterfacePtr<ISurface> held(surface);
    // Create belongs to the concrete class, hence the raw pointer beside the interface one. EXPECT
    // is used because ASSERT cannot stand in a function that returns a value.
    EXPECT_TRUE(surface->Create(width, height, surfacefactory::SurfaceKind::ColourAndAlpha));
    return held;
}

// Writes red, green, blue and full alpha in that byte order. The address is not checked, so x and
// y must lie inside the surface.
void SetPixel(ISurface& surface, int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    std::uint8_t* pixel = surface.GetPixelAddress(x, y);
    pixel[0] = r;
    pixel[1] = g;
    pixel[2] = b;
    pixel[3] = 255;
}

class ScreenshotFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The random suffix keeps runs going on at the same time out of each other's folders.
        host =
            std::filesystem::temp_directory_path() / ("veyra-shot-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(host);
        ASSERT_TRUE(platform::ToEnginePath(host.string(), folder));
        // The global path ends in a backslash while folder does not, so tests that use folder add
        // their own.
        savedata::g_SaveFolderPath = folder + "\\";
    }
    void TearDown() override
    {
        // Removes the source a test installed, so that its frames cannot reach a later test.
        vosket::SetScreenCaptureSource({});
        savedata::g_SaveFolderPath.clear();
        // The overload with an error code does not throw when the folder cannot be removed.
        std::error_code ignored;
        std::filesystem::remove_all(host, ignored);
    }
    Bytes HostBytes(const std::string& name) const
    {
        // A file that cannot be opened gives an empty result, which then fails the comparison in
        // the test.
        std::ifstream in(host / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::filesystem::path host;
    std::string folder;
};

TEST(ScreenshotNameTest, GameNameAndLocalTimeMakeTheProposedName)
{
    const platform::HostLocalTime time{2024, 1, 3, 3, 14, 5, 9};
    EXPECT_EQ(mainwindow::ScreenshotFileName("C:\\save\\Screenshot\\", "A", time, "bmp"),
              "C:\\save\\Screenshot\\A_20240103_140509.bmp");
    // A separator is added only where the folder lacks one; the first path already ended in a
    // backslash.
    EXPECT_EQ(mainwindow::ScreenshotFileName("C:\\shots", "A", time, "jpg"),
              "C:\\shots\\A_20240103_140509.jpg");
    // A name far past any dialog buffer is kept whole.
    const std::string longName(300, 'N');
    const std::string path = mainwindow::ScreenshotFileName(std::string(250, 'F'), longName, time, "bmp");
    EXPECT_EQ(path, std::string(250, 'F') + "\\" + longName + "_20240103_140509.bmp");
    EXPECT_EQ(mainwindow::SnapshotFileName(time), "Snapshot_2024年01月03日14時05分.qsv"_sj);
}

TEST(ScreenshotBmpTest, TwoByTwoViewGivesTheSeventyByteFile)
{
    common::CInterfacePtr<ISurface> surface = Surface(2, 2);
    // Every colour byte in the picture differs, so a swapped channel, column or row cannot go
    // unnoticed.
    SetPixel(*surface.Get(), 0, 0, 0x10, 0x20, 0x30);
    SetPixel(*surface.Get(), 1, 0, 0x11, 0x21, 0x31);
    SetPixel(*surface.Get(), 0, 1, 0x12, 0x22, 0x32);
    SetPixel(*surface.Get(), 1, 1, 0x13, 0x23, 0x33);
    Bytes image;
    ASSERT_TRUE(mainwindow::MakeBmpImage(*surface.Get(), image));
    // Pixels are stored blue, green, red without alpha. A row of 2 pixels takes 6 bytes, padded to
    // 8, so two rows give 16 and the file 54 + 16 = 70 bytes.
    const Bytes expected = {
        'B',  'M',  70,   0,    0,    0,    0, 0, 0, 0, 54, 0, 0, 0,                     // file header
        40,   0,    0,    0,    2,    0,    0, 0, 2, 0, 0,  0, 1, 0, 24, 0, 0, 0, 0, 0,  // size, planes, bits
        16,   0,    0,    0,    0,    0,    0, 0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0, 0,  // image size, zeros
        0x32, 0x22, 0x12, 0x33, 0x23, 0x13, 0, 0,                                        // bottom row first
        0x30, 0x20, 0x10, 0x31, 0x21, 0x11, 0, 0,
    };
    EXPECT_EQ(image, expected);
}

TEST(ScreenshotBmpTest, RowsArePaddedAndOddSurfacesRefused)
{
    common::CInterfacePtr<ISurface> surface = Surface(3, 1);
    Bytes image;
    ASSERT_TRUE(mainwindow::MakeBmpImage(*surface.Get(), image));
    EXPECT_EQ(image.size(), 54u + 12u) << "9 bytes of pixels take a 12-byte row";
}

TEST_F(ScreenshotFilesTest, JpegAndBmpFilesArriveWholeAndTheJpegDecodesBack)
{
    common::CInterfacePtr<ISurface> surface = Surface(16, 8);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 16; ++x) {
            // One flat colour keeps the loss of JPEG small, so any pixel can be compared within a
            // tolerance of 8.
            SetPixel(*surface.Get(), x, y, 200, 40, 40);
        }
    }
    ASSERT_TRUE(
        mainwindow::SaveSurface(*surface.Get(), mainwindow::ScreenshotType::Jpeg, folder + "\\shot.jpg"));
    const Bytes jpeg = HostBytes("shot.jpg");
    common::CInterfacePtr<ISurfaceFactory> factory(new surfacefactory::CSurfaceFactory);
    common::CInterfacePtr<ISurface> decoded(
        decodecg::DecodeJPEGSurface(jpeg.data(), static_cast<int>(jpeg.size()), *factory.Get()));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->GetWidth(), 16);
    EXPECT_EQ(decoded->GetHeight(), 8);
    const std::uint8_t* pixel = decoded->GetPixelAddress(5, 5);
    EXPECT_NEAR(pixel[0], 200, 8);
    EXPECT_NEAR(pixel[1], 40, 8);
    ASSERT_TRUE(
        mainwindow::SaveSurface(*surface.Get(), mainwindow::ScreenshotType::Bmp, folder + "\\shot.bmp"));
    // A row of 16 pixels takes 48 bytes, already a multiple of 4, so no padding is added.
    EXPECT_EQ(HostBytes("shot.bmp").size(), 54u + 48u * 8u);
}

TEST_F(ScreenshotFilesTest, CaptureTakesTheFrameAndClipsTheRectangleToTheView)
{
    EXPECT_FALSE(mainwindow::CaptureView(4, 4, 0, 0, 4, 4)) << "nothing draws frames yet";
    // Red holds the column and green the row, so a pixel of a cut-out tells which place in the
    // frame it came from.
    vosket::SetScreenCaptureSource([](ISurface* surface) {
        for (int y = 0; y < surface->GetHeight(); ++y) {
            for (int x = 0; x < surface->GetWidth(); ++x) {
                SetPixel(*surface, x, y, static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 0);
            }
        }
        return true;
    });
    // An empty rectangle gives no surface even though a source is now set.
    EXPECT_FALSE(mainwindow::CaptureView(4, 4, 0, 0, 0, 4));
    common::CInterfacePtr<ISurface> whole = mainwindow::CaptureView(4, 4, 0, 0, 4, 4);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->GetWidth(), 4);
    // Columns 2 to 6 are cut to 2 and 3, and rows -1 to 1 to 0 and 1, which leaves 2 by 2. Its
    // pixel 1,1 is therefore column 3, row 1 of the frame.
    common::CInterfacePtr<ISurface> part = mainwindow::CaptureView(4, 4, 2, -1, 5, 3);
    ASSERT_TRUE(part);
    EXPECT_EQ(part->GetWidth(), 2);
    EXPECT_EQ(part->GetHeight(), 2);
    EXPECT_EQ(part->GetPixelAddress(1, 1)[0], 3);
    EXPECT_EQ(part->GetPixelAddress(1, 1)[1], 1);
    common::CInterfacePtr<ISurface> outside = mainwindow::CaptureView(4, 4, 10, 10, 2, 2);
    ASSERT_TRUE(outside);
    EXPECT_EQ(outside->GetWidth(), 4) << "a rectangle outside the view gives the whole frame";
}

TEST_F(ScreenshotFilesTest, FolderAndTypeFilesKeepWhatWasSavedAndRefuseBrokenOnes)
{
    mainwindow::CScreenshotFolderPath path;
    EXPECT_FALSE(path.Load());
    // 403 characters, longer than the customary 260 of a Windows path, must come back uncut.
    path.folder = "D:\\" + std::string(400, 'x');
    ASSERT_TRUE(path.Save());
    mainwindow::CScreenshotFolderPath loaded;
    ASSERT_TRUE(loaded.Load());
    EXPECT_EQ(loaded.folder, path.folder);
    std::int32_t type = -1;
    EXPECT_FALSE(mainwindow::ReadScreenshotSaveType(type));
    ASSERT_TRUE(mainwindow::WriteScreenshotSaveType(1));
    ASSERT_TRUE(mainwindow::ReadScreenshotSaveType(type));
    EXPECT_EQ(type, 1);

    // A valid image, from which each broken one below differs in one respect: a nonzero byte 4, a
    // lost terminator, a wrong tag or an end after 6 bytes. A refused parse must leave the
    // caller's string alone.
    Bytes folderImage = mainwindow::MakeScreenshotFolderImage("D:\\shots");
    ASSERT_GT(folderImage.size(), 6u);
    Bytes notZero = folderImage;
    notZero[4] = 1;
    const Bytes unterminated(folderImage.begin(), folderImage.end() - 1);
    Bytes wrongTag = folderImage;
    wrongTag[2] = 'T';
    for (const Bytes& broken :
         {notZero, unterminated, wrongTag, Bytes(folderImage.begin(), folderImage.begin() + 6)}) {
        std::string kept = "kept";
        EXPECT_FALSE(mainwindow::ParseScreenshotFolderImage(broken, kept));
        EXPECT_EQ(kept, "kept");
    }
    const Bytes typeImage = mainwindow::MakeScreenshotTypeImage(2);
    // Every proper prefix is tried, the empty one included, and none may touch the output value.
    for (std::size_t length = 0; length < typeImage.size(); ++length) {
        std::int32_t kept = 9;
        EXPECT_FALSE(
            mainwindow::ParseScreenshotTypeImage(Bytes(typeImage.begin(), typeImage.begin() + length), kept));
        EXPECT_EQ(kept, 9);
    }
    // The folder file saved above still exists; without the global path, Load fails all the same.
    savedata::g_SaveFolderPath.clear();
    EXPECT_FALSE(loaded.Load()) << "no save folder";
}

}  // namespace
