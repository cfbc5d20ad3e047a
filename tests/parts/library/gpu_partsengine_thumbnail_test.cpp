// Function 19 on a real OpenGL context: the frame the sprite engine built,
// reduced to the asked width (never wider than the screen) and written as a
// QNT picture under the base folder, true only when the file was written.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/file.h"
#include "graphics/graph_engine.h"
#include "graphics/sprite_engine.h"
#include "graphics/sprite_engine_component.h"
#include "graphics/sprite_engine_fixture.h"
#include "graphics/surface_factory.h"
#include "images/decode_qnt.h"
#include "images/graph.h"
#include "partsengine_fixture.h"
#include "support/gpu_engine_fixture.h"

namespace partslibtest {
namespace {

// The screen is 16:9, so an asked width of 320 must give a height of 720 * 320 / 1280 = 180.
constexpr int kWidth = 1280;
constexpr int kHeight = 720;

// Adds a real graphics context and an output folder to the library fixture. SetUp may stop early
// when no GPU can be opened, so the values TearDown restores are saved before that point.
class PartsEngineThumbnail : public PartsEngineTest {
protected:
    void SetUp() override
    {
        PartsEngineTest::SetUp();
        // The folder carries the test's name, so the tests of this fixture do not share files.
        folder_ = (std::filesystem::current_path() /
                   ("partsengine_thumbnail_" +
                    std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())))
                      .string();
        // Clears what an interrupted earlier run may have left, since one test compares the
        // folder's whole contents.
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        previousBase_ = filesystem::GetBaseFolder();
        filesystem::SetBaseFolder(folder_);
        surfacefactory::CreateSurfaceFactory();
        graph::CreateGraph();
        VEYRA_NEED_GPU(gpu_.Open(kWidth, kHeight));
        ASSERT_TRUE(gpu_.StartSharedSprites());
    }
    void TearDown() override
    {
        // Takes things down in the reverse order of SetUp, so the context closes while the graph
        // and the surface factory still exist.
        gpu_.Close();
        graph::ReleaseGraph();
        surfacefactory::ReleaseSurfaceFactory();
        filesystem::SetBaseFolder(previousBase_);
        std::filesystem::remove_all(folder_);
        PartsEngineTest::TearDown();
    }

    // A red square over the top-left quarter of the screen.
    void DrawFrame()
    {
        auto surface = spritetest::MakeSurface(kWidth / 2, kHeight / 2);
        for (int y = 0; y < kHeight / 2; ++y) {
            for (int x = 0; x < kWidth / 2; ++x) {
                uint8_t* p = surface->GetPixelAddress(x, y);
                // The first byte is red and the fourth is alpha, so this writes an opaque pure
                // red.
                p[0] = 255;
                p[1] = p[2] = 0;
                p[3] = 255;
            }
        }
        auto sprite = std::make_shared<vosket::CSprite>();
        sprite->SetSurface(surface);
        sprite->filter = 0;
        // The square covers 640 by 360 pixels from the origin; the last argument is the full
        // screen those lengths are measured against.
        sprite->PlaceAt(0, 0, kWidth / 2.0f, kHeight / 2.0f, common::CSize(kWidth, kHeight));
        vosket::CSpriteEngine& sprites = *vosket::GetSpriteEngine();
        // Empties the shared list first, so the frame holds this one sprite.
        sprites.ClearSprites();
        sprites.AddSprite(sprite);
        // Update builds the frame that function 19 later reads. A failed assertion here leaves
        // DrawFrame only; the calling test goes on.
        ASSERT_TRUE(sprites.Update());
    }

    // The picture written under that name, decoded.
    common::CInterfacePtr<ICGSurface> Decode(const std::string& name, int& width, int& height)
    {
        std::vector<uint8_t> bytes;
        // These checks do not stop the function, because ASSERT macros cannot be used where a
        // value is returned. Callers therefore test the returned pointer before reading pixels.
        EXPECT_TRUE(filesystem::ReadFileToVector(filesystem::MakeGamePath(name), bytes)) << name;
        decodecg::CDecodeQNT decoder;
        // Fills the caller's width and height from the picture's header, before any pixels are
        // decoded.
        EXPECT_TRUE(decoder.GetInfo(bytes.data(), static_cast<int>(bytes.size()), width, height));
        auto factory = surfacefactory::GetSurfaceFactory();
        return common::CInterfacePtr<ICGSurface>(
            decoder.Decode(bytes.data(), static_cast<int>(bytes.size()), factory.Get()));
    }

    std::string folder_;
    std::string previousBase_;
    testsupport::GpuEngine gpu_;
};

TEST_F(PartsEngineThumbnail, TheFrameIsWrittenAtTheReducedSizeAndNeverWiderThanTheScreen)
{
    // DrawFrame needs the sprite engine that SetUp starts last, so the body ends here when SetUp
    // skipped or failed.
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    DrawFrame();
    ASSERT_TRUE(BoolOf(Run(19, String("thumb.qnt"), Int(320))));
    int width = 0, height = 0;
    common::CInterfacePtr<ICGSurface> picture = Decode("thumb.qnt", width, height);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 180);
    ASSERT_TRUE(picture);
    // The picture is a quarter of the screen's size, so the red square covers 160 by 90 pixels.
    // Point (40, 40) stands for screen point (160, 160) inside it, and (280, 140) stands for
    // (1120, 560) outside it.
    const uint8_t* inside = picture->GetPixelAddress(40, 40);
    const uint8_t* outside = picture->GetPixelAddress(280, 140);
    // The limits of 200 and 50 allow for small changes from scaling while still telling red from
    // no red.
    EXPECT_GT(inside[0], 200);
    EXPECT_LT(inside[1], 50);
    EXPECT_LT(outside[0], 50);

    // A width of 100000 is cut to the screen's 1280, which leaves the picture at full size.
    ASSERT_TRUE(BoolOf(Run(19, String("wide.qnt"), Int(100000))));
    EXPECT_TRUE(Decode("wide.qnt", width, height));
    EXPECT_EQ(width, kWidth) << "the screen's width";
    EXPECT_EQ(height, kHeight);
}

// Nothing written is no thumbnail: the answer is false and no file stays.
TEST_F(PartsEngineThumbnail, AFileThatCannotBeWrittenAnswersFalse)
{
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    DrawFrame();
    // A directory that already has the asked name makes it impossible to write a file there.
    std::filesystem::create_directories(folder_ + "/taken.qnt");
    // Besides the taken name, the list holds a path through a folder that does not exist, one that
    // climbs out of the base folder, and one that starts with a separator.
    const char* names[] = {"taken.qnt", "missing\\thumb.qnt", "..\\outside.qnt", "", "\\root.qnt"};
    for (const char* name : names) {
        EXPECT_FALSE(BoolOf(Run(19, String(name), Int(320)))) << name;
    }
    EXPECT_TRUE(std::filesystem::is_directory(folder_ + "/taken.qnt"));
    EXPECT_FALSE(std::filesystem::exists(folder_ + "/../outside.qnt"));
    // The missing folder is not created on the way to a failed write.
    EXPECT_FALSE(std::filesystem::exists(folder_ + "/missing"));
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
        left.push_back(entry.path().filename().string());
    }
    // The blocking directory is the sole entry left, which rules out files from any of the failed
    // calls.
    EXPECT_EQ(left, std::vector<std::string>{"taken.qnt"}) << "no temporary file stays behind";
}

}  // namespace
}  // namespace partslibtest
