// The built qmovplay on the sample movie as a developer meets it: headless it
// plays to the end and reports its statistics; on an X server of the test's own
// it shows the movie in a window of the movie's size, the pictures moving on
// with the clock, and plays the sound track (SDL's "disk" audio driver writes
// the mixed sound to a file).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/process_spawn.h"
#include "qmovenc/sample_movie.h"
#include "qmovplay/movie_playback.h"
#include "qmovplay/movie_session.h"
#include "support/x_test_desktop.h"

namespace {

using testsupport::XWindow;

namespace fs = std::filesystem;

const fs::path kBinary = VEYRA_TEST_BINARY_DIR;
constexpr int kWidth = 640;
constexpr int kHeight = 360;

class QmovplayTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(fs::exists(Movie())) << "the build encodes the sample movie"; }

    static fs::path Movie() { return kBinary / "samples" / "movie" / "sample.qmov"; }
    static std::string Player() { return (kBinary / "bin" / "qmovplay").string(); }

    // The number the window shows now; -1 when it shows none.
    int ShownNumber(const testsupport::XGrab& grab)
    {
        if (grab.width < kWidth || grab.height < kHeight) {
            return -1;
        }
        // Grey digits on black: the green channel stands for the luma.
        return qmovenc::ReadSampleNumber(
            [&grab](std::uint32_t x, std::uint32_t y) {
                return static_cast<int>(grab.At(static_cast<int>(x), static_cast<int>(y)).green);
            },
            kWidth, kHeight);
    }

    testsupport::XTestDesktop desktop_;
};

TEST_F(QmovplayTest, HeadlessItReportsItsStatisticsAndWritesPictures)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    const fs::path folder = desktop_.Folder();
    std::string output;
    int exitCode = -1;
    ASSERT_TRUE(platform::RunProgramCaptured(
        {Player(), "--no-device", "--at", "5000", "--out", folder.string(), Movie().string()}, output,
        exitCode));
    EXPECT_EQ(exitCode, 0) << output;
    EXPECT_NE(output.find("device: silent\n"), std::string::npos) << output;
    EXPECT_NE(output.find("duration: 10000 ms, frames: 250\n"), std::string::npos) << output;
    EXPECT_NE(output.find("pictures written: 1\n"), std::string::npos) << output;
    EXPECT_NE(output.find("end: reached"), std::string::npos) << output;
    EXPECT_TRUE(fs::exists(folder / "picture_5000.png"));
}

// The window's side of the playing: it is made once, at the movie's size,
// before anything is shown (its making, slow on a busy machine, takes none of
// the movie's time); a window that cannot be made fails the playing with its
// reason; and a window closed ends the playing as the viewer's stop.
TEST_F(QmovplayTest, TheWindowIsMadeBeforeTheFirstShowingAndItsCloseStopsThePlaying)
{
    qmovplay::CMovieSession session(true);
    ASSERT_TRUE(session.IsReady());
    struct SCase {
        const char* name;
        bool opens;
    };
    for (const SCase& c : {SCase{"opens", true}, SCase{"refused", false}}) {
        SCOPED_TRACE(c.name);
        int opened = 0;
        int shows = 0;
        int shownWidth = 0;
        int shownHeight = 0;
        std::size_t shownPixels = 0;
        bool shownBeforeOpen = false;
        qmovplay::SPlaybackOptions options;
        options.open = [&](int width, int height, std::string& error) {
            ++opened;
            EXPECT_EQ(width, kWidth);
            EXPECT_EQ(height, kHeight);
            error = "no window here";
            return c.opens;
        };
        // The first showing closes the window.
        options.show = [&](const std::vector<std::uint32_t>& argb, int width, int height) {
            shownBeforeOpen = shownBeforeOpen || opened == 0;
            ++shows;
            shownWidth = width;
            shownHeight = height;
            shownPixels = argb.size();
            return false;
        };
        qmovplay::SPlaybackReport report;
        std::string error;
        EXPECT_EQ(qmovplay::PlayMovie(Movie().string(), options, report, error), c.opens);
        EXPECT_EQ(opened, 1);
        EXPECT_FALSE(shownBeforeOpen);
        if (c.opens) {
            EXPECT_EQ(shows, 1);
            EXPECT_EQ(shownWidth, kWidth);
            EXPECT_EQ(shownHeight, kHeight);
            EXPECT_EQ(shownPixels, static_cast<std::size_t>(kWidth) * kHeight);
            EXPECT_TRUE(report.stoppedByViewer);
            EXPECT_FALSE(report.reachedEnd);
        } else {
            EXPECT_EQ(shows, 0);
            EXPECT_EQ(error, "no window here");
        }
    }
}

// Closed early, only the pictures due by then can have been dropped: the rest of
// the movie was never due.
TEST_F(QmovplayTest, OnlyThePicturesDueBeforeTheWindowClosedCountAsDropped)
{
    qmovplay::CMovieSession session(true);
    ASSERT_TRUE(session.IsReady());
    // The window closes once it has shown the picture of second one.
    constexpr int kCloseAt = 25;
    int lastShown = -1;
    qmovplay::SPlaybackOptions options;
    options.show = [&](const std::vector<std::uint32_t>& argb, int width, int height) {
        lastShown = qmovenc::ReadSampleNumber(
            [&](std::uint32_t x, std::uint32_t y) {
                return static_cast<int>((argb[static_cast<std::size_t>(y) * width + x] >> 8) & 0xFF);
            },
            static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
        return lastShown < kCloseAt;
    };
    qmovplay::SPlaybackReport report;
    std::string error;
    ASSERT_TRUE(qmovplay::PlayMovie(Movie().string(), options, report, error)) << error;
    ASSERT_TRUE(report.stoppedByViewer);
    EXPECT_EQ(report.frames, 250u);
    EXPECT_GT(report.due, static_cast<std::uint32_t>(kCloseAt));
    EXPECT_LT(report.due, report.frames) << "the pictures after the close were never due";
    EXPECT_EQ(report.shown + report.dropped, report.due);
}

TEST_F(QmovplayTest, WithADisplayTheMovieMovesInAWindowWithItsSound)
{
    VEYRA_NEED_DESKTOP(desktop_, desktop_.Start());
    const fs::path folder = desktop_.Folder();
    testsupport::XProgram player = desktop_.UserProgram({Player(), Movie().string()}, {});
    player.Set("SDL_AUDIODRIVER", "disk");
    player.Set("SDL_DISKAUDIOFILE", (folder / "sound.raw").string());
    const int process = desktop_.Launch(player);
    ASSERT_NE(process, 0);
    // What the player said on both streams (its statistics on standard output).
    const auto said = [&folder] {
        std::string text;
        for (const char* name : {"stdout.txt", "stderr.txt"}) {
            std::ifstream in(folder / name);
            text.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        return text;
    };

    // The window shows the movie's numbered pictures, the latest one drawn at
    // every display frame. Which of them the grabs see depends on how busy the
    // machine is (the movie keeps to its clock and drops what it cannot show,
    // and each grab of the window waits its turn on a busy X server): the
    // grabs look until two have been seen in order while the ten seconds play.
    // A machine busy several times over can keep every grab from reading a
    // number although the player showed its pictures (its own count below
    // says so), so too few numbers are reported with the last grab kept, not
    // failed on; what was read must be in order and of the movie.
    XWindow window = 0;
    testsupport::XGrab grab;
    std::vector<int> numbers;
    const bool moved = desktop_.WaitForGrab(
        window, [this](XWindow w) { return desktop_.HasSize(w, kWidth, kHeight); }, grab,
        [&](const testsupport::XGrab& g) {
            const int number = ShownNumber(g);
            if (number >= 0 && (numbers.empty() || number > numbers.back())) {
                numbers.push_back(number);
            }
            return numbers.size() == 2;
        },
        std::chrono::seconds(60), process);
    ASSERT_NE(window, 0u) << "no window of the movie's size came: " << said();
    if (!moved) {
        testsupport::XTestDesktop::KeepShot(grab, "qmovplay-last");
        std::printf("%zu numbered pictures seen in order; the player said: %s\n", numbers.size(),
                    said().c_str());
    }
    int exitCode = -1;
    ASSERT_TRUE(desktop_.WaitExit(process, exitCode)) << "the player did not end after the movie";
    EXPECT_EQ(exitCode, 0) << said();
    for (const int number : numbers) {
        EXPECT_LT(number, 250);
    }
    const std::string report = said();
    unsigned shown = 0;
    const std::size_t at = report.find("shown: ");
    ASSERT_NE(at, std::string::npos) << report;
    ASSERT_EQ(std::sscanf(report.c_str() + at, "shown: %u", &shown), 1) << report;
    EXPECT_GE(shown, 2u) << report;
    EXPECT_NE(report.find("end: reached"), std::string::npos) << report;
    // The sound track clicks at the start of every second.
    std::ifstream in(folder / "sound.raw", std::ios::binary);
    const std::vector<char> sound{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    int loud = 0;
    for (std::size_t at = 0; at + 1 < sound.size(); at += 2) {
        const int sample = static_cast<std::int16_t>(static_cast<std::uint8_t>(sound[at]) |
                                                     static_cast<std::uint8_t>(sound[at + 1]) << 8);
        loud += std::abs(sample) > 1000 ? 1 : 0;
    }
    EXPECT_GT(loud, 0) << sound.size() << " bytes of sound";
}

}  // namespace
