// The movie sprite over the sample movie, the real player and the sound
// engine on SDL's "dummy" audio driver.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/file_image.h"
#include "base/sjis_literal.h"
#include "data/ex_reader_factory.h"
#include "movie/packed_colour.h"
#include "movie_test_support.h"
#include "parts/sprites/movie_sprite.h"
#include "sprite_records.h"

namespace spritetest {
namespace {

using namespace partsengine;
using MovieHolder = common::CInterfacePtr<CMovieSprite>;

// A value other than 0, the channel of a sprite without a movie, so a lost channel shows up.
constexpr int32_t kChannel = 3;

MovieHolder NewMovie()
{
    return MovieHolder(new CMovieSprite);
}

// The colour the shader makes of a pixel of the packed surface.
qmov::SRgb ShownAt(ISurface* surface, int x, int y)
{
    // Brightness is stored per pixel in byte 0. The two colour parts lie in bytes 1 and 2 at half
    // the coordinates, in the upper left quarter of the same surface: pixel (321, 17) takes its
    // colour from (160, 8).
    const uint8_t* luma = surface->GetPixelAddress(x, y);
    const uint8_t* chroma = surface->GetPixelAddress(x / 2, y / 2);
    return qmov::YCbCrToRgb(luma[0], chroma[1], chroma[2]);
}

using MovieSpriteTest = CMovieSessionTest;

// With no player the length and the time are both 0 and the sprite counts as ended. Play refuses,
// and Stop and Tick must come back without making an engine sprite.
TEST_F(MovieSpriteTest, WithoutAPlayerItHasNoSizeAndStandsAtItsEnd)
{
    MovieHolder movie = NewMovie();
    EXPECT_EQ(movie->Kind(), kSpriteKindMovie);
    EXPECT_EQ(movie->Width(), 0);
    EXPECT_EQ(movie->Height(), 0);
    EXPECT_EQ(movie->GetLength(), 0);
    EXPECT_EQ(movie->GetTime(), 0);
    EXPECT_TRUE(movie->IsEnd());
    EXPECT_FALSE(movie->Play(0));
    movie->Stop(100);
    movie->Tick(16);
    EXPECT_FALSE(movie->HasSprite());
    fileimage::CFileImageMaker expected;
    expected.WriteChar(0);
    expected.WriteString("");
    // After the created flag and the name come the channel, the sound group, red, green and blue,
    // and the time, where -1 stands for a movie at its end.
    for (int32_t v : {0, 0, 0, 0, 0, -1}) {
        expected.WriteInt(v);
    }
    EXPECT_EQ(SaveOf(*movie.Get()), expected.bytes);
    EXPECT_EQ(DumpOf(*movie.Get()),
              std::string(
                  "作成フラグ = 0\r\nファイル名 = \"\"\r\nサウンドＩＤ = 0\r\nサウンドグループ = 0\r\n"_sj) +
                  "色 = [0, 0, 0]\r\n再生時間 = -1\r\n"_sj);
}

TEST_F(MovieSpriteTest, AFileThatIsNoMovieLeavesItReleased)
{
    MovieHolder movie = NewMovie();
    // The first name belongs to no file and the second to a directory. Both go through the same
    // object, so the second attempt also starts from what a failed one left behind.
    for (const std::string& name : {std::string("no such movie.qmov"), std::string("/")}) {
        EXPECT_FALSE(movie->Create(name, kChannel, 0, 1, 2, 3));
        EXPECT_FALSE(movie->HasSprite());
        EXPECT_TRUE(movie->GetFileName().empty());
        EXPECT_EQ(movie->FirstSurface(), nullptr);
        // The channel that was asked for must not be kept when the file cannot be used.
        EXPECT_EQ(movie->GetSoundChannel(), 0);
    }
}

TEST_F(MovieSpriteTest, TheColourIsFilledPackedSoTheShaderShowsIt)
{
    struct Case {
        int r, g, b;
    };
    const Case cases[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {0, 0, 0}, {255, 255, 255}, {90, 160, 30}};
    MovieHolder movie = NewMovie();
    for (const Case& c : cases) {
        ASSERT_TRUE(movie->Create(SampleMovie(), kChannel, 0, c.r, c.g, c.b));
        ISurface* shown = movie->Surface().GetSurface().Get();
        ASSERT_EQ(shown, movie->FirstSurface());
        // The first two points are opposite corners of the 640 by 360 picture. The third has odd
        // coordinates, so its colour sample is shared with neighbouring pixels.
        for (auto [x, y] : {std::pair{0, 0}, std::pair{639, 359}, std::pair{321, 17}}) {
            const qmov::SRgb rgb = ShownAt(shown, x, y);
            // The colour goes into packed bytes and back with rounding both ways, hence the
            // tolerance of 2.
            EXPECT_NEAR(rgb.r, c.r, 2) << c.r << " " << c.g << " " << c.b;
            EXPECT_NEAR(rgb.g, c.g, 2) << c.r << " " << c.g << " " << c.b;
            EXPECT_NEAR(rgb.b, c.b, 2) << c.r << " " << c.g << " " << c.b;
            EXPECT_EQ(shown->GetPixelAddress(x, y)[3], 255);
        }
    }
    // This flag on the engine sprite marks the surface as packed colour; without it the bytes
    // would be shown as plain red, green and blue.
    EXPECT_EQ(movie->Surface().GetEngineSprite()->yuv, 1);
}

// Create puts the first surface on show, so even ticks, counted from 0, show the second and odd
// ticks the first.
TEST_F(MovieSpriteTest, TicksAlternateTheTwoSurfacesAndShowThePlayersPictures)
{
    MovieHolder movie = NewMovie();
    ASSERT_TRUE(movie->Create(SampleMovie(), kChannel, 0, 10, 20, 30));
    EXPECT_EQ(movie->Width(), 640);
    EXPECT_EQ(movie->Height(), 360);
    EXPECT_EQ(movie->GetLength(), 10000);
    ISurface* first = movie->FirstSurface();
    ISurface* second = movie->SecondSurface();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(first, second);
    ASSERT_TRUE(movie->Play(0));
    int numbered = 0;
    // Ten ticks at least, and on until a decoded picture has been shown (the
    // decoder gets the processor when the machine lets it).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int tick = 0; tick < 10 || (numbered == 0 && std::chrono::steady_clock::now() < deadline); ++tick) {
        movie->Tick(16);
        ISurface* shown = movie->Surface().GetSurface().Get();
        EXPECT_EQ(shown, tick % 2 == 0 ? second : first) << tick;
        // A negative answer means the surface carries no readable picture number, as with the
        // plain fill colour, so only decoded pictures are counted.
        numbered += SampleNumber(shown) >= 0 ? 1 : 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The surfaces are swapped and never replaced, so the pointers taken before playing still
    // hold.
    EXPECT_EQ(movie->FirstSurface(), first);
    EXPECT_EQ(movie->SecondSurface(), second);
    EXPECT_GT(numbered, 0);
}

TEST_F(MovieSpriteTest, TheSameFileAgainStartsOverAndRefillsWithoutReopening)
{
    MovieHolder movie = NewMovie();
    ASSERT_TRUE(movie->Create(SampleMovie(), kChannel, 0, 0, 0, 0));
    ISurface* first = movie->FirstSurface();
    ASSERT_TRUE(movie->Play(0));
    // Waiting for 600 leaves a gap above the limit of 500 checked below, so a time under 500 can
    // only mean that the movie started over.
    ASSERT_TRUE(WaitFor([&] { return movie->GetTime() >= 600; }));
    movie->Tick(16);
    ISurface* shown = movie->Surface().GetSurface().Get();
    // One tick puts the second surface on show. That matters below, because the refill has to
    // reach the surface being shown and not just the first one.
    ASSERT_EQ(shown, movie->SecondSurface());

    ASSERT_TRUE(movie->Create(SampleMovie(), kChannel, 0, 0, 0, 255));
    EXPECT_LT(movie->GetTime(), 500);
    EXPECT_EQ(movie->FirstSurface(), first);
    EXPECT_EQ(movie->Surface().GetSurface().Get(), shown);
    const qmov::SRgb rgb = ShownAt(shown, 5, 5);
    EXPECT_NEAR(rgb.b, 255, 2);
    EXPECT_NEAR(rgb.r, 0, 2);
}

// The sound-timed sample would need its ten seconds to end: a silent movie
// ends on the clock.
TEST_F(MovieSpriteTest, AMovieAtItsEndSavesMinusOneAndLoadsAtItsEnd)
{
    // This movie has a length of 400, short enough to wait for its end.
    const std::string name = WriteSilentMovie(10);
    MovieHolder movie = NewMovie();
    ASSERT_TRUE(movie->Create(name, kChannel, 2, 7, 8, 9));
    EXPECT_EQ(movie->GetLength(), 400);
    ASSERT_TRUE(movie->Play(0));
    ASSERT_TRUE(WaitFor([&] { return movie->IsEnd(); }));
    const std::vector<uint8_t> saved = SaveOf(*movie.Get());
    fileimage::CFileImageMaker head;
    head.WriteChar(1);
    head.WriteString(name);
    // The last value is -1 and not the 400 reached: a movie at its end saves the mark, not its
    // time.
    for (int32_t v : {kChannel, 2, 7, 8, 9, -1}) {
        head.WriteInt(v);
    }
    EXPECT_EQ(saved, head.bytes);
    EXPECT_NE(DumpOf(*movie.Get()).find("再生時間 = -1\r\n"_sj), std::string::npos);
    // The first movie is released before the loaded one is created on the same channel.
    movie->ReleaseMovie();

    MovieHolder loaded = NewMovie();
    fileimage::CFileImageAnalyser in(saved);
    ASSERT_TRUE(loaded->Load(45, in, false));
    EXPECT_TRUE(loaded->HasSprite());
    EXPECT_TRUE(loaded->IsDirty());
    EXPECT_EQ(loaded->GetFileName(), name);
    EXPECT_EQ(loaded->GetSoundGroup(), 2);
    // The saved -1 has to be turned back into a position at the end, not passed on as a time.
    EXPECT_TRUE(loaded->IsEnd());
    EXPECT_GE(loaded->GetTime(), 400);
}

TEST_F(MovieSpriteTest, APlayingMovieLoadsWhereItWas)
{
    MovieHolder movie = NewMovie();
    ASSERT_TRUE(movie->Create(SampleMovie(), kChannel, 0, 1, 2, 3));
    ASSERT_TRUE(movie->Play(4000));
    // Saved while playing, so the exact time is unknown. The range from 4000 up to 6000 leaves
    // room for a slow machine.
    const std::vector<uint8_t> saved = SaveOf(*movie.Get());
    movie->ReleaseMovie();
    // The time is the last field of the block, so its four bytes can be read without going through
    // the name.
    fileimage::CFileImageAnalyser timeOf(saved.data() + saved.size() - 4, 4);
    int32_t time = 0;
    ASSERT_TRUE(timeOf.ReadInt(time));
    EXPECT_GE(time, 4000);
    EXPECT_LT(time, 6000);

    MovieHolder loaded = NewMovie();
    fileimage::CFileImageAnalyser in(saved);
    // The last argument asks for a suspended texture, and the movie still has to take up its time
    // and channel.
    ASSERT_TRUE(loaded->Load(45, in, true));
    EXPECT_TRUE(loaded->Surface().IsTextureSuspended());
    EXPECT_GE(loaded->GetTime(), time);
    EXPECT_FALSE(loaded->IsEnd());
    EXPECT_EQ(loaded->GetSoundChannel(), kChannel);

    // Every cut of the block is refused.
    for (size_t size = 0; size < saved.size(); size += 7) {
        fileimage::CFileImageAnalyser cut(saved.data(), size);
        EXPECT_FALSE(NewMovie()->Load(45, cut, false)) << size;
    }
}

TEST_F(MovieSpriteTest, DefinitionDataCreatesOnlyWithItsFlagSet)
{
    const std::string name = SampleMovie();
    MovieHolder movie = NewMovie();
    const CEXTree off("*\t作成フラグ = 0\r\n*\tファイル名 = \""_sj + name +
                      "\"\r\n*\tサウンドＩＤ = 3\r\n*\t色 = [4, 5, 6]\r\n*\t再生時間 = 100\r\n"_sj);
    // With the flag at 0 the name and the channel are still taken over, but no movie is opened and
    // the time of 100 has no effect.
    ASSERT_TRUE(movie->LoadEX(0, off.Tree(), false));
    EXPECT_FALSE(movie->HasSprite());
    EXPECT_TRUE(movie->IsEnd());
    EXPECT_EQ(movie->GetFileName(), name);
    EXPECT_EQ(movie->GetSoundChannel(), 3);

    const CEXTree on("*\t作成フラグ = 1\r\n*\tファイル名 = \""_sj + name +
                     "\"\r\n*\tサウンドＩＤ = 3\r\n*\t色 = [4, 5, 6]\r\n*\t再生時間 = 3000\r\n"_sj);
    // The same object now opens the movie and goes to the time given, so it stands at 3000 or
    // later.
    ASSERT_TRUE(movie->LoadEX(0, on.Tree(), false));
    EXPECT_TRUE(movie->HasSprite());
    EXPECT_GE(movie->GetTime(), 3000);
    EXPECT_NE(DumpOf(*movie.Get()).find("色 = [4, 5, 6]\r\n"_sj), std::string::npos);

    // A file that cannot be played leaves it released, and the load still succeeds.
    const CEXTree missing("*\t作成フラグ = 1\r\n*\tファイル名 = \"none.qmov\"\r\n"_sj);
    // The object still holds the movie from the step before, so this also shows that a failed load
    // drops the old one.
    EXPECT_TRUE(movie->LoadEX(0, missing.Tree(), false));
    EXPECT_FALSE(movie->HasSprite());
}

}  // namespace
}  // namespace spritetest
