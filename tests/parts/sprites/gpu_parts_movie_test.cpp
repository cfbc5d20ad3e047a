// A movie part's frame on a real OpenGL context: the packed picture the
// player put, turned into colour by the sprite shader, against the movie
// code's own conversion of the same surface.
#include <gtest/gtest.h>

#include <cstdlib>

#include "gpu_scene_fixture.h"
#include "graphics/surface_factory.h"
#include "movie/packed_colour.h"
#include "movie_test_support.h"
#include "parts/sprites/movie_sprite.h"

namespace spritetest {
namespace {

using namespace partsengine;

// Plays a sample movie into a sprite, draws it in a GPU scene of the sample's size and checks the
// captured pixels. The first test ticks the sprite until a late enough frame arrives, then
// compares the capture with a conversion done on the CPU. The second never plays the movie and
// expects the plain colour given to Create.
class GpuPartsMovie : public CMovieSessionTest {
protected:
    void SetUp() override
    {
        CMovieSessionTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be
        // checked here before the scene is opened.
        if (HasFatalFailure()) {
            return;
        }
        VEYRA_NEED_GPU(scene_.Open(qmovenc::kSampleWidth, qmovenc::kSampleHeight));
    }
    void TearDown() override
    {
        scene_.Close();
        CMovieSessionTest::TearDown();
    }

    CGpuScene scene_;
};

TEST_F(GpuPartsMovie, AFrameShowsThePlayersPictureInColour)
{
    auto movie = common::CInterfacePtr<CMovieSprite>(new CMovieSprite);
    ASSERT_TRUE(movie->Create(SampleMovie(), 3, 0, 0, 0, 0));
    ASSERT_TRUE(movie->Play(2000));
    ISurface* shown = nullptr;
    // Each try ticks the sprite and fetches its surface again. No Tick follows the wait, so the
    // surface drawn below is also the one converted for comparison.
    ASSERT_TRUE(WaitFor([&] {
        movie->Tick(16);
        shown = movie->Surface().GetSurface().Get();
        return SampleNumber(shown) >= 50;
    }));
    movie->Place(CGpuScene::Sharp(0, 0));
    scene_.Show(*movie.Get());
    ASSERT_TRUE(scene_.Capture());

    const int width = static_cast<int>(qmovenc::kSampleWidth);
    const int height = static_cast<int>(qmovenc::kSampleHeight);
    auto expected = common::CInterfacePtr<ISurface>(
        surfacefactory::GetSurfaceFactory()->CreateSurface(width, height, 32));
    ASSERT_TRUE(qmov::ConvertPackedPicture(shown, expected.Get(), width, height));
    int off = 0;
    int largest = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgb got = scene_.Pixel(x, y);
            const uint8_t* want = expected->GetPixelAddress(x, y);
            for (int c = 0; c < 3; ++c) {
                const int d = std::abs(got[c] - want[c]);
                largest = std::max(largest, d);
                // Counts colour channels, not pixels: a difference of 2 passes as rounding, 3 is
                // counted, and one bad pixel can add three.
                off += d > 2 ? 1 : 0;
            }
        }
    }
    EXPECT_EQ(off, 0) << "largest difference " << largest;
}

TEST_F(GpuPartsMovie, WithoutAPictureTheColourShows)
{
    auto movie = common::CInterfacePtr<CMovieSprite>(new CMovieSprite);
    // The last three arguments are the red, green and blue expected below, within 2 per channel.
    ASSERT_TRUE(movie->Create(SampleMovie(), 3, 0, 40, 160, 220));
    movie->Place(CGpuScene::Sharp(0, 0));
    scene_.Show(*movie.Get());
    ASSERT_TRUE(scene_.Capture());
    for (auto [x, y] : {std::pair{0, 0}, std::pair{320, 180}, std::pair{639, 359}}) {
        const Rgb got = scene_.Pixel(x, y);
        EXPECT_NEAR(got[0], 40, 2);
        EXPECT_NEAR(got[1], 160, 2);
        EXPECT_NEAR(got[2], 220, 2);
    }
}

}  // namespace
}  // namespace spritetest
