// The reduced screen capture on a real OpenGL context: the frame the sprite
// engine built, scaled to the asked width with the screen's proportions and
// written as a QNT picture under the base folder.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "base/file.h"
#include "graphics/graph_engine.h"
#include "graphics/sprite_engine.h"
#include "graphics/sprite_engine_component.h"
#include "graphics/sprite_engine_fixture.h"
#include "graphics/surface_factory.h"
#include "images/decode_qnt.h"
#include "images/graph.h"
#include "parts/core/draw_transform.h"
#include "parts/core/gui_scene.h"
#include "support/gpu_engine_fixture.h"

namespace partsengine {
namespace {

// Draws one frame on a real GPU context, captures it to a file and decodes that file again to
// check its size and colours. The fixture gives each test its own base folder and puts the surface
// factory, the graph and the shared sprite engine in place before DrawFrame runs. Captures go
// through the base folder, the sprite engine and the screen size, all of them global, so TearDown
// has to undo them. The failure cases check that no file is left behind.
constexpr int kWidth = 1280;
constexpr int kHeight = 720;

class GpuPartsCaptureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder is named after the test and emptied first, so neither another test nor an
        // earlier run can supply the file a test looks for.
        folder_ = (std::filesystem::current_path() /
                   ("parts_capture_" +
                    std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())))
                      .string();
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        // Kept before it is replaced, so that TearDown can put it back.
        previousBase_ = filesystem::GetBaseFolder();
        filesystem::SetBaseFolder(folder_);
        surfacefactory::CreateSurfaceFactory();
        graph::CreateGraph();
        SetPartsScreenSize(kWidth, kHeight);
        VEYRA_NEED_GPU(gpu_.Open(kWidth, kHeight));
        ASSERT_TRUE(gpu_.StartSharedSprites());
    }
    void TearDown() override
    {
        // The test framework runs TearDown even when SetUp stopped early, so these calls also run
        // when the GPU or the sprites never started.
        gpu_.Close();
        graph::ReleaseGraph();
        surfacefactory::ReleaseSurfaceFactory();
        SetPartsScreenSize(0, 0);
        filesystem::SetBaseFolder(previousBase_);
        std::filesystem::remove_all(folder_);
    }

    // A red square over the top-left quarter of the screen.
    void DrawFrame()
    {
        // 640 by 360 opaque red pixels on the 1280 by 720 screen; the rest of the frame is left
        // without a sprite.
        auto surface = spritetest::MakeSurface(kWidth / 2, kHeight / 2);
        for (int y = 0; y < kHeight / 2; ++y) {
            for (int x = 0; x < kWidth / 2; ++x) {
                uint8_t* p = surface->GetPixelAddress(x, y);
                p[0] = 255;
                p[1] = p[2] = 0;
                p[3] = 255;
            }
        }
        auto sprite = std::make_shared<vosket::CSprite>();
        sprite->SetSurface(surface);
        sprite->filter = 0;
        sprite->PlaceAt(0, 0, kWidth / 2.0f, kHeight / 2.0f, common::CSize(kWidth, kHeight));
        vosket::CSpriteEngine& sprites = *vosket::GetSpriteEngine();
        // The engine is shared, so earlier sprites are dropped first. Update builds the frame that
        // the capture then reads.
        sprites.ClearSprites();
        sprites.AddSprite(sprite);
        ASSERT_TRUE(sprites.Update());
    }

    std::vector<uint8_t> Read(const std::string& name)
    {
        std::vector<uint8_t> bytes;
        // EXPECT and not ASSERT, because ASSERT can only be used in functions returning void.
        EXPECT_TRUE(filesystem::ReadFileToVector(filesystem::MakeGamePath(name), bytes)) << name;
        return bytes;
    }

    std::string folder_;
    std::string previousBase_;
    testsupport::GpuEngine gpu_;
};

TEST_F(GpuPartsCaptureTest, AWidthOf320Gives320By180WithTheFrameInIt)
{
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    DrawFrame();
    // 320 is a quarter of 1280, so the height becomes 720 / 4 = 180.
    ASSERT_TRUE(CaptureScreenToFile("shot.qnt", 320));
    const std::vector<uint8_t> bytes = Read("shot.qnt");
    decodecg::CDecodeQNT decoder;
    int width = 0, height = 0;
    ASSERT_TRUE(decoder.GetInfo(bytes.data(), static_cast<int>(bytes.size()), width, height));
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 180);
    auto factory = surfacefactory::GetSurfaceFactory();
    common::CInterfacePtr<ICGSurface> picture(
        decoder.Decode(bytes.data(), static_cast<int>(bytes.size()), factory.Get()));
    ASSERT_TRUE(picture);
    // At a quarter of the size, (40, 40) stands for (160, 160) inside the red square, and (280,
    // 140) for (1120, 560) outside it. Both lie far from the edge, where scaling may blend
    // colours.
    const uint8_t* inside = picture->GetPixelAddress(40, 40);
    const uint8_t* outside = picture->GetPixelAddress(280, 140);
    EXPECT_GT(inside[0], 200);
    EXPECT_LT(inside[1], 50);
    EXPECT_LT(outside[0], 50);
}

TEST_F(GpuPartsCaptureTest, AWidthBelowOneGivesOnePixelAndNamesStayUnderTheBaseFolder)
{
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    DrawFrame();
    // A width of 0 is raised to 1. The proportions would then give 0.56 of a row, yet the picture
    // still has one.
    ASSERT_TRUE(CaptureScreenToFile("small.qnt", 0));
    const std::vector<uint8_t> bytes = Read("small.qnt");
    decodecg::CDecodeQNT decoder;
    int width = 0, height = 0;
    ASSERT_TRUE(decoder.GetInfo(bytes.data(), static_cast<int>(bytes.size()), width, height));
    EXPECT_EQ(width, 1);
    EXPECT_EQ(height, 1);
    // A name that climbs out of the base folder is refused, and nothing may appear beside the
    // folder either.
    EXPECT_FALSE(CaptureScreenToFile("..\\outside.qnt", 320));
    EXPECT_FALSE(std::filesystem::exists(folder_ + "/../outside.qnt"));
}

TEST_F(GpuPartsCaptureTest, AFileThatCannotBeWrittenFailsTheCapture)
{
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    DrawFrame();
    // A plain file where the capture's folder should be.
    std::ofstream(folder_ + "/blocked") << "x";
    EXPECT_FALSE(CaptureScreenToFile("blocked\\shot.qnt", 320));
    EXPECT_FALSE(std::filesystem::exists(folder_ + "/blocked/shot.qnt"));
}

TEST_F(GpuPartsCaptureTest, AScreenWithoutASizeFailsTheCapture)
{
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    // A height alone is not enough: the proportions need a width too. SetUp sets the full size
    // again for the next test.
    SetPartsScreenSize(0, kHeight);
    EXPECT_FALSE(CaptureScreenToFile("none.qnt", 320));
    EXPECT_FALSE(filesystem::GameFileExists("none.qnt"));
}

}  // namespace
}  // namespace partsengine
