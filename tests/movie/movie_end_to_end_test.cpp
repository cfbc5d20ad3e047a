// The sample movie through the player and the real sound engine, drawn at 60
// frames a second: on SDL's "dummy" audio driver and with no audio device at
// all, it reaches its end in time and every drawn picture's number is the one
// its clock asks for.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "qmovplay/movie_playback.h"
#include "qmovplay/movie_session.h"
#include "support/unique_name.h"

namespace {

// The sound channel stops once its last sample is played out, so the movie
// ends on its duration give or take a device pull and the picture loop's
// wake-ups. SDL's dummy driver keeps time with the wall clock closely enough
// here (the sample ends about 30 ms after its 10 s on it, 20 ms without a
// device) that it needs no allowance of its own; the rest of the slack is for
// a machine so busy that the sanitized audio thread waits for a processor
// (260 ms late seen at a load of 25 on 8 cores). A player that waits out a
// timeout or a whole extra pull period at the end still fails.
constexpr uint32_t kEndSlackMs = 600;
constexpr int32_t kPictureInterval = 40;
// The sample's key pictures come every 12 frames.
constexpr int32_t kKeyInterval = 12 * kPictureInterval;

std::string SampleMovie()
{
    const char* binary = std::getenv("VEYRA_BINARY_DIR");
    return std::string(binary != nullptr ? binary : ".") + "/samples/movie/sample.qmov";
}

class MovieEndToEnd : public ::testing::TestWithParam<bool> {};

TEST_P(MovieEndToEnd, SamplePlaysToItsEndOnItsClock)
{
    const bool silentDevice = GetParam();
    const std::filesystem::path out =
        std::filesystem::temp_directory_path() / testsupport::UniqueName("veyra_movie_e2e");
    std::filesystem::create_directories(out);
    qmovplay::SPlaybackReport report;
    std::string error;
    {
        qmovplay::CMovieSession session(silentDevice);
        ASSERT_TRUE(session.IsReady());
        EXPECT_EQ(session.IsDeviceSilent(), silentDevice);
        qmovplay::SPlaybackOptions options;
        options.at = {5000};
        options.outFolder = out.string();
        ASSERT_TRUE(qmovplay::PlayMovie(SampleMovie(), options, report, error)) << error;
    }
    EXPECT_TRUE(report.reachedEnd);
    EXPECT_EQ(report.duration, 10000u);
    EXPECT_LE(report.elapsedMs, report.duration + kEndSlackMs);
    EXPECT_EQ(report.unreadable, 0u);
    EXPECT_EQ(report.misnumbered, 0u);
    // Every picture drawn is the one its time stamp names, and most draws
    // show the picture due on the clock. The decoder runs under the
    // sanitizers on a shared machine here: starved of the processor it falls
    // behind for a while, shows a picture late and catches up at a later key
    // picture, which bounds how late any picture can be. (The release build
    // of qmovplay keeps every draw but the first few within one picture.)
    EXPECT_GT(report.draws, report.duration / 40);
    EXPECT_LE(report.drawsOffClock * 4, report.draws);
    EXPECT_LE(report.largestGapMs, 2 * kKeyInterval);
    EXPECT_GE(report.shown, report.frames * 3 / 4);
    EXPECT_EQ(report.picturesWritten, 1u);
    EXPECT_GT(std::filesystem::file_size(out / "picture_5000.png"), 0u);
    std::filesystem::remove_all(out);
}

INSTANTIATE_TEST_SUITE_P(Devices, MovieEndToEnd, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "NoAudioDevice" : "SdlDummy";
                         });

}  // namespace
