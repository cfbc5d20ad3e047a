// The movie player's rules on a clock and a sound channel moved by hand:
// which picture is due, which are dropped, where decoding restarts, the
// still of a stopped movie, seeks, closing, equal time stamps and surfaces
// that do not match the movie's rounded size.
#include "movie/qmov_player.h"
#include "base/sjis_literal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <future>
#include <string>
#include <thread>

#include "base/debug_output.h"
#include "base/user_notice.h"
#include "platform/debug_console.h"
#include "player_fixture.h"
#include "qmovenc/sample_movie.h"

namespace movietest {
namespace {

using qmov::CPicture;
using qmov::CQmovPlayer;

constexpr int32_t kInterval = 40;

struct STrimCase {
    const char* name;
    std::vector<int32_t> times;
    std::vector<bool> ready;
    int32_t now;
    std::vector<int32_t> kept;
};

TEST(TrimPictures, KeepsTheLatestDuePictureAndASpareWhileTheNextIsNotReady)
{
    const STrimCase cases[] = {
        {"due 80 of four", {0, 40, 80, 120}, {true, true, true, true}, 90, {80, 120}},
        {"next not ready keeps 40", {0, 40, 80, 120}, {true, true, true, false}, 90, {40, 80, 120}},
        {"exactly due", {0, 40, 80, 120}, {true, true, true, true}, 80, {80, 120}},
        {"nothing due yet", {0, 40, 80, 120}, {true, true, true, true}, -5, {0, 40, 80, 120}},
        {"all past keeps the last", {0, 40, 80, 120}, {true, true, true, true}, 500, {120}},
        {"spare is the first", {0, 40}, {true, false}, 10, {0, 40}},
        {"single picture", {40}, {false}, 90, {40}},
    };
    for (const STrimCase& c : cases) {
        std::array<CPicture, 4> pictures;
        qmov::PictureMap map;
        for (size_t i = 0; i < c.times.size(); ++i) {
            pictures[i].ready = c.ready[i] ? 1 : 0;
            map.emplace(c.times[i], &pictures[i]);
        }
        CQmovPlayer::TrimPictures(map, c.now);
        std::vector<int32_t> kept;
        for (const auto& [time, picture] : map) {
            kept.push_back(time);
        }
        EXPECT_EQ(kept, c.kept) << c.name;
    }
}

TEST_F(PlayerTest, SilentMovieRunsOnTheTimerAndEndsAtItsDuration)
{
    SMovieSpec spec;
    spec.frames = 25;
    const std::string path = WriteMovie("silent.qmov", spec);
    CQmovPlayer player;
    ASSERT_TRUE(player.Open(path, 3, -1));
    EXPECT_FALSE(player.HasSound());
    EXPECT_EQ(player.GetDuration(), 1000u);
    ASSERT_TRUE(player.Play(0));
    EXPECT_EQ(player.GetTime(), 0);
    timer.now += 500;
    EXPECT_EQ(player.GetTime(), 500);
    EXPECT_FALSE(player.IsEnd());
    timer.now += 499;
    EXPECT_FALSE(player.IsEnd());
    timer.now += 1;
    EXPECT_TRUE(player.IsEnd());
    EXPECT_TRUE(player.Seek(200));
    EXPECT_EQ(player.GetTime(), 200);
    EXPECT_FALSE(player.IsEnd());
}

TEST_F(PlayerTest, SilentMovieNeedsTheTimer)
{
    SMovieSpec spec;
    spec.frames = 5;
    const std::string path = WriteMovie("silent.qmov", spec);
    common::SetInterfaceProvider({});
    CQmovPlayer player;
    EXPECT_FALSE(player.Open(path, 3, -1));
    EXPECT_FALSE(player.Play(0));
    EXPECT_FALSE(player.Seek(0));
}

TEST_F(PlayerTest, MovieWithSoundRunsOnItsChannel)
{
    SMovieSpec spec;
    spec.frames = 25;
    spec.sound = qmovenc::MakeClickWave(1000);
    const std::string path = WriteMovie("sound.qmov", spec);
    CFakeSound sound;
    {
        CQmovPlayer player(&sound);
        ASSERT_TRUE(player.Open(path, 7, 3));
        EXPECT_TRUE(player.HasSound());
        EXPECT_EQ(sound.loadedChannel, 7);
        EXPECT_EQ(sound.loadedGroup, 3);
        EXPECT_EQ(sound.loadedSize, spec.sound.size());
        EXPECT_EQ(sound.playCount, 1);
        // Not playing: the clock stands at the end.
        EXPECT_EQ(player.GetTime(), 1000);
        EXPECT_TRUE(player.IsEnd());

        ASSERT_TRUE(player.Play(250));
        EXPECT_TRUE(sound.playing);
        EXPECT_EQ(sound.position, 250);
        sound.position = 612;
        EXPECT_EQ(player.GetTime(), 612);
        EXPECT_FALSE(player.IsEnd());
        EXPECT_TRUE(player.Seek(100));
        EXPECT_EQ(player.GetTime(), 100);
        sound.playing = false;
        EXPECT_EQ(player.GetTime(), 1000);
        EXPECT_TRUE(player.IsEnd());
        player.Close();
        EXPECT_EQ(sound.releasedChannel, 7);
    }

    struct SFailure {
        const char* name;
        bool channels, loads, plays;
        bool opens;
    };
    for (const SFailure& f : {SFailure{"no channels", false, true, true, false},
                              SFailure{"load refused", true, false, true, false},
                              SFailure{"play refused", true, true, false, true}}) {
        CFakeSound failing;
        failing.channels = f.channels;
        failing.loadSucceeds = f.loads;
        failing.playSucceeds = f.plays;
        CQmovPlayer player(&failing);
        EXPECT_EQ(player.Open(path, 7, -1), f.opens) << f.name;
        EXPECT_FALSE(player.Play(0)) << f.name;
        EXPECT_TRUE(player.IsEnd()) << f.name;
    }
}

// Plays with the clock stepped by hand: every due picture shows its own
// number, a stall inside the buffered pictures drops the late ones at once,
// and a clock beyond every buffered picture restarts at a later key picture.
TEST_F(PlayerTest, ShowsDuePicturesDropsLateOnesAndCatchesUpAtAKeyPicture)
{
    const std::string path = WriteMovie("play.qmov", SMovieSpec{});
    CQmovPlayer player;
    ASSERT_TRUE(player.Open(path, 0, -1));
    const auto target = Surface(192, 128);
    const uint32_t start = timer.now;
    ASSERT_TRUE(player.Play(0));
    for (int32_t t = 0; t <= 400; t += 15) {
        timer.now = start + static_cast<uint32_t>(t);
        const int32_t due = t / kInterval * kInterval;
        ASSERT_TRUE(DrawUntil(player, target.Get(), [due](int32_t shown) { return shown == due; })) << t;
        EXPECT_EQ(Number(target.Get(), 192, 128), due / kInterval);
    }
    // The thread fills every buffer while the clock waits.
    ASSERT_TRUE(FillWhileTheClockWaits(player, target.Get()));
    EXPECT_EQ(player.GetLargestBufferedCount(), CQmovPlayer::kPictureCount);

    // A 500 ms stall stays inside the 30 buffered pictures: the first draw
    // after it shows the due picture, the ones between are dropped.
    timer.now = start + 900;
    ASSERT_TRUE(player.Draw(target.Get()));
    EXPECT_EQ(player.GetShownTime(), 880);
    EXPECT_EQ(Number(target.Get(), 192, 128), 22);

    // The dropped pictures' buffers take the next ones; once all are full the
    // last buffered picture is 29 intervals after the one shown, however fast
    // the thread ran. Beyond it and past a key picture (2400), decoding
    // restarts at the key at or after now (2880); nothing between is shown.
    ASSERT_TRUE(FillWhileTheClockWaits(player, target.Get()));
    const int32_t lastBuffered = 880 + 29 * kInterval;
    timer.now = start + 2500;
    std::vector<int32_t> drawn;
    DrawUntil(
        player, target.Get(), [](int32_t) { return false; }, &drawn, 300);
    timer.now = start + 2880;
    ASSERT_TRUE(DrawUntil(
        player, target.Get(), [](int32_t shown) { return shown == 2880; }, &drawn));
    EXPECT_EQ(Number(target.Get(), 192, 128), 72);
    for (int32_t shown : drawn) {
        EXPECT_TRUE(shown <= lastBuffered || shown == 2880) << shown;
    }
    EXPECT_LE(player.GetLargestBufferedCount(), CQmovPlayer::kPictureCount);
}

TEST_F(PlayerTest, ClockBeforeEveryBufferedPictureRestartsAtOrAfterNow)
{
    const std::string path = WriteMovie("back.qmov", SMovieSpec{});
    CQmovPlayer player;
    ASSERT_TRUE(player.Open(path, 0, -1));
    const auto target = Surface(192, 128);
    const uint32_t start = timer.now;
    ASSERT_TRUE(player.Play(0));
    ASSERT_TRUE(PlayUntil(player, target.Get(), start, 1500));
    // The clock goes back without a seek: nothing is due, nothing is drawn,
    // and no picture between now and the next key picture ever shows.
    timer.now = start + 100;
    std::vector<int32_t> drawn;
    EXPECT_FALSE(DrawUntil(
        player, target.Get(), [](int32_t) { return true; }, &drawn, 200));
    timer.now = start + 480;
    ASSERT_TRUE(DrawUntil(
        player, target.Get(), [](int32_t shown) { return shown == 480; }, &drawn));
    EXPECT_EQ(Number(target.Get(), 192, 128), 12);
    for (int32_t shown : drawn) {
        EXPECT_TRUE(shown == -1 || shown == 480) << shown;
    }
}

TEST_F(PlayerTest, SeeksShowThePictureOfTheNewPositionFirst)
{
    const std::string path = WriteMovie("seek.qmov", SMovieSpec{});
    CQmovPlayer player;
    ASSERT_TRUE(player.Open(path, 0, -1));
    const auto target = Surface(192, 128);
    const uint32_t start = timer.now;
    ASSERT_TRUE(player.Play(0));
    ASSERT_TRUE(PlayUntil(player, target.Get(), start, 1500));

    // Backwards, forwards, and to a time between key pictures.
    for (int32_t to : {480, 2400, 1000, 0}) {
        ASSERT_TRUE(player.Seek(to));
        std::vector<int32_t> drawn;
        const int32_t due = to / kInterval * kInterval;
        ASSERT_TRUE(DrawUntil(
            player, target.Get(), [due](int32_t shown) { return shown == due; }, &drawn))
            << to;
        EXPECT_EQ(Number(target.Get(), 192, 128), due / kInterval) << to;
        // Only pictures of the new position, never a stale one of the old.
        for (int32_t shown : drawn) {
            EXPECT_TRUE(shown == -1 || (shown <= to && shown > to - 480)) << to << ": " << shown;
        }
    }
}

TEST_F(PlayerTest, StopKeepsTheStillOfItsTimeWhateverTheClock)
{
    std::vector<qmovenc::SEncodedPicture> coded;
    const std::string path = WriteMovie("stop.qmov", SMovieSpec{}, &coded);
    CQmovPlayer player;
    ASSERT_TRUE(player.Open(path, 0, -1));
    const auto target = Surface(192, 128);
    ASSERT_TRUE(player.Play(0));

    struct SCase {
        int32_t at;
        int number;
    };
    // From the key picture at or before the time, the first picture decoded
    // (in file order) not before it: at 1010 that is the P picture of frame
    // 27, decoded ahead of the B pictures 25 and 26. Past the end, the last
    // record of the file.
    const SCase cases[] = {
        {960, 24}, {1010, 27}, {0, 0}, {5000, static_cast<int>(coded.back().displayIndex)}};
    for (const SCase& c : cases) {
        player.Stop(c.at);
        EXPECT_EQ(player.GetTime(), c.at);
        for (int moves = 0; moves < 3; ++moves) {
            timer.now += 700;
            ASSERT_TRUE(player.Draw(target.Get())) << c.at;
            EXPECT_EQ(player.GetShownTime(), -1);
            EXPECT_EQ(Number(target.Get(), 192, 128), c.number) << c.at;
        }
    }
    // Playing again leaves the still for pictures of the new clock.
    ASSERT_TRUE(player.Play(1200));
    ASSERT_TRUE(DrawUntil(player, target.Get(), [](int32_t shown) { return shown == 1200; }));
    EXPECT_EQ(Number(target.Get(), 192, 128), 30);
}

TEST_F(PlayerTest, StopWithNothingDecodableDrawsNothing)
{
    qmovenc::SMovieOptions options;
    std::vector<qmovenc::SEncodedPicture> none;
    const std::string path = WriteBytes("empty.qmov", qmovenc::WriteQmovFile(options, 64, 48, 1000, none));
    CQmovPlayer player;
    ASSERT_TRUE(player.Open(path, 0, -1));
    const auto target = Surface(64, 48);
    ASSERT_TRUE(player.Play(0));
    EXPECT_FALSE(player.Draw(target.Get()));
    player.Stop(500);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(player.Draw(target.Get()));
    }
}

TEST_F(PlayerTest, PlayAgainWhileDecodingDoesNotWaitForTheEndOfTheFile)
{
    const std::string path = WriteMovie("again.qmov", SMovieSpec{});
    CQmovPlayer player;
    ASSERT_TRUE(player.Open(path, 0, -1));
    const auto target = Surface(192, 128);
    const uint32_t start = timer.now;
    ASSERT_TRUE(player.Play(0));
    ASSERT_TRUE(DrawUntil(player, target.Get(), [](int32_t shown) { return shown == 0; }));
    // The first thread waits with its buffers full and would never reach the
    // end of the file by itself: a Play that waited for it would never return.
    ASSERT_TRUE(FillWhileTheClockWaits(player, target.Get()));
    timer.now = start;
    auto played = std::async(std::launch::async, [&player] { return player.Play(960); });
    ASSERT_EQ(played.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    ASSERT_TRUE(played.get());
    ASSERT_TRUE(DrawUntil(player, target.Get(), [](int32_t shown) { return shown == 960; }));
    EXPECT_EQ(Number(target.Get(), 192, 128), 24);
}

TEST_F(PlayerTest, CloseWhileDecodingAndOpenAgain)
{
    SMovieSpec spec;
    spec.width = 320;
    spec.height = 192;
    spec.frames = 50;
    const std::string path = WriteMovie("close.qmov", spec);
    CQmovPlayer player;
    const auto target = Surface(320, 192);
    for (int round = 0; round < 4; ++round) {
        ASSERT_TRUE(player.Open(path, 0, -1));
        ASSERT_TRUE(player.Play(0));
        player.Draw(target.Get());
        std::this_thread::sleep_for(std::chrono::milliseconds(round));
        player.Close();
        EXPECT_FALSE(player.Draw(target.Get()));
    }
    ASSERT_TRUE(player.Open(path, 0, -1));
    ASSERT_TRUE(player.Play(0));
    ASSERT_TRUE(DrawUntil(player, target.Get(), [](int32_t shown) { return shown == 0; }));
    EXPECT_EQ(Number(target.Get(), 320, 192), 0);
}

TEST_F(PlayerTest, EqualTimeStampsKeepTheFirstPictureAndFreeTheBuffer)
{
    // At 2000 frames a second two frames share each millisecond; without B
    // pictures the even frame of each pair is decoded first.
    SMovieSpec spec;
    spec.fps = 2000;
    spec.frames = 80;
    spec.bPictures = 0;
    const std::string path = WriteMovie("twins.qmov", spec);
    CQmovPlayer player;
    ASSERT_TRUE(player.Open(path, 0, -1));
    const auto target = Surface(192, 128);
    const uint32_t start = timer.now;
    ASSERT_TRUE(player.Play(0));
    // Eighty pictures pass through thirty buffers only if every unlisted
    // twin gives its buffer back.
    for (int32_t t = 0; t < 40; ++t) {
        timer.now = start + static_cast<uint32_t>(t);
        ASSERT_TRUE(DrawUntil(player, target.Get(), [t](int32_t shown) { return shown == t; })) << t;
        EXPECT_EQ(Number(target.Get(), 192, 128), 2 * t) << t;
    }
}

// A surface of its own with a pitch wider than its rows and guard bytes
// after the last row, so any byte written outside its pixels shows.
class CGuardedSurface : public common::SuicideRefCounter<ISurface> {
public:
    static constexpr uint8_t kGuard = 0xA5;
    CGuardedSurface(int width, int height, int pitch)
        : width_(width),
          height_(height),
          pitch_(pitch),
          bytes_(static_cast<size_t>(pitch) * height + 256, kGuard)
    {
    }
    uint8_t* GetPixelAddress(int x, int y) override { return bytes_.data() + y * pitch_ + 4 * x; }
    uint8_t* GetAlphaAddress(int, int) override { return nullptr; }
    int GetWidth() override { return width_; }
    int GetHeight() override { return height_; }
    int GetBitsPerPixel() override { return 32; }
    int GetPitch() override { return pitch_; }
    int GetAlphaPitch() override { return 0; }
    bool HasPixels() override { return true; }
    bool HasAlpha() override { return true; }

    // Bytes outside the pixels that changed, and pixels left unwritten.
    int OutsideWritten() const
    {
        int changed = 0;
        for (size_t i = 0; i < bytes_.size(); ++i) {
            const size_t row = i / static_cast<size_t>(pitch_);
            const size_t column = i % static_cast<size_t>(pitch_);
            const bool inside =
                row < static_cast<size_t>(height_) && column < static_cast<size_t>(4 * width_);
            changed += !inside && bytes_[i] != kGuard ? 1 : 0;
        }
        return changed;
    }
    int PixelsUnwritten() const
    {
        int unwritten = 0;
        for (int y = 0; y < height_; ++y) {
            for (int x = 0; x < width_; ++x) {
                unwritten += bytes_[static_cast<size_t>(y) * pitch_ + 4 * x + 3] != 255 ? 1 : 0;
            }
        }
        return unwritten;
    }

private:
    int width_, height_, pitch_;
    std::vector<uint8_t> bytes_;
};

TEST_F(PlayerTest, OddSizedMovieStaysInsideItsSurface)
{
    SMovieSpec spec;
    spec.width = 150;
    spec.height = 90;
    spec.frames = 5;
    const std::string path = WriteMovie("odd.qmov", spec);
    CQmovPlayer player;
    ASSERT_TRUE(player.Open(path, 0, -1));
    ASSERT_TRUE(player.Play(0));

    // Pitches wider than the row and narrower than the rounded 160 pixels.
    for (int pitch : {4 * 150, 4 * 150 + 8, 4 * 160 + 12}) {
        common::CInterfacePtr<CGuardedSurface> surface(new CGuardedSurface(150, 90, pitch));
        ASSERT_TRUE(DrawUntil(player, surface.Get(), [](int32_t shown) { return shown == 0; })) << pitch;
        EXPECT_EQ(surface->OutsideWritten(), 0) << pitch;
        EXPECT_EQ(surface->PixelsUnwritten(), 0) << pitch;
        EXPECT_EQ(Number(surface.Get(), 150, 90), 0) << pitch;
    }

    // One column or row short of the movie: the notice, nothing written.
    std::vector<std::string> console;
    common::SetConsoleMode(true);
    usernotice::SetConsoleMode(true);
    platform::SetConsoleSink([&console](std::string_view text) { console.emplace_back(text); });
    for (const auto& [width, height] : {std::pair{149, 90}, std::pair{150, 89}}) {
        common::CInterfacePtr<CGuardedSurface> small(new CGuardedSurface(width, height, 4 * 160));
        console.clear();
        EXPECT_FALSE(player.Draw(small.Get()));
        EXPECT_EQ(small->PixelsUnwritten(), width * height);
        EXPECT_EQ(small->OutsideWritten(), 0);
        std::string text;
        for (const std::string& line : console) {
            text += line;
        }
        EXPECT_NE(text.find("サーフェスのサイズが足りません"_sj), std::string::npos)
            << width << "x" << height;
    }
    platform::SetConsoleSink({});
    usernotice::SetConsoleMode(false);
    common::SetConsoleMode(false);
}

}  // namespace
}  // namespace movietest
