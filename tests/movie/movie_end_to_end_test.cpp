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

// The movie's clock is its sound's position, which neither device moves faster
// than the wall clock (the first pull of SDL's dummy driver runs a period,
// 23 ms, ahead): counted from the call that starts the clock, the movie cannot
// end before its duration. (Counted from that call's return it can, when the
// return is seen late on a busy machine.) How soon after it
// ends, and how closely the drawn pictures keep to the clock, depend on how
// much processor the sanitized decoder, audio and picture threads get on a
// shared machine, so this run judges neither; the player's rules for due,
// late and dropped pictures and the sound's end at its length are tested on
// clocks moved by hand (PlayerTest, StreamEnd).
constexpr uint32_t kFirstPullMs = 30;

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
    EXPECT_GE(report.sincePlayCallMs + kFirstPullMs, report.duration);
    EXPECT_LE(report.elapsedMs, report.sincePlayCallMs);
    // Every picture drawn is the one its time stamp names, however late.
    EXPECT_GT(report.draws, 0u);
    EXPECT_EQ(report.unreadable, 0u);
    EXPECT_EQ(report.misnumbered, 0u);
    EXPECT_EQ(report.picturesWritten, 1u);
    EXPECT_GT(std::filesystem::file_size(out / "picture_5000.png"), 0u);
    std::filesystem::remove_all(out);
}

INSTANTIATE_TEST_SUITE_P(Devices, MovieEndToEnd, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "NoAudioDevice" : "SdlDummy";
                         });

}  // namespace
