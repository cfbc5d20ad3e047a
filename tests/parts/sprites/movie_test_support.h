// The sample movie (made at build time by the project's encoder) played
// through the real player and sound engine on SDL's audio driver, with a
// parts screen of the movie's size.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "graphics/surface.h"
#include "parts/core/draw_transform.h"
#include "parts/core/projection.h"
#include "qmovenc/qmov_encoder.h"
#include "qmovenc/sample_movie.h"
#include "qmovplay/movie_session.h"
#include "support/unique_name.h"

namespace spritetest {

// Falls back to the working directory when VEYRA_BINARY_DIR is not set. Only the path is put
// together here; nothing checks that the movie exists.
inline std::string SampleMovie()
{
    const char* binary = std::getenv("VEYRA_BINARY_DIR");
    return std::string(binary != nullptr ? binary : ".") + "/samples/movie/sample.qmov";
}

// The number a packed picture shows, read from its luma; -1 when unreadable.
inline int SampleNumber(ISurface* surface)
{
    if (surface == nullptr) {
        return -1;
    }
    return qmovenc::ReadSampleNumber(
        [surface](uint32_t x, uint32_t y) {
            return surface->GetPixelAddress(static_cast<int>(x), static_cast<int>(y))[0];
        },
        qmovenc::kSampleWidth, qmovenc::kSampleHeight);
}

// Asks the condition before looking at the clock, so one that already holds answers true even with
// a timeout of 0. A condition that blocks is not interrupted.
inline bool WaitFor(const std::function<bool()>& done, int timeoutMs = 5000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class CMovieSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = std::filesystem::temp_directory_path() / testsupport::UniqueName("veyra_movie_parts");
        std::filesystem::create_directories(folder_);
        session_ = std::make_unique<qmovplay::CMovieSession>(false);
        // A failed ASSERT leaves SetUp at once, so the screen size and projection below stay
        // unset; the test body is then skipped, but TearDown still runs.
        ASSERT_TRUE(session_->IsReady());
        partsengine::SetPartsScreenSize(static_cast<int32_t>(qmovenc::kSampleWidth),
                                        static_cast<int32_t>(qmovenc::kSampleHeight));
        partsengine::CreateDefaultProjection(static_cast<int32_t>(qmovenc::kSampleWidth),
                                             static_cast<int32_t>(qmovenc::kSampleHeight));
    }
    void TearDown() override
    {
        // The session goes before its folder, so it is not left running over files that are being
        // removed.
        session_.reset();
        partsengine::SetPartsScreenSize(0, 0);
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    // A numbered movie without sound, so the engine's clock times it.
    std::string WriteSilentMovie(uint32_t frames)
    {
        std::vector<qmovenc::SFrame> pictures(frames);
        for (uint32_t i = 0; i < frames; ++i) {
            qmovenc::MakeSampleFrame(i, 64, 48, pictures[i]);
        }
        qmovenc::SMovieOptions options;
        // Each picture lasts 40 ms at this rate, so 50 frames make 2 seconds.
        options.framesPerSecond = 25;
        std::vector<uint8_t> file;
        std::string error;
        // EXPECT rather than ASSERT, because a failing ASSERT returns no value and cannot stand in
        // a function that answers a string.
        EXPECT_TRUE(qmovenc::EncodeMovie(pictures, options, file, nullptr, error)) << error;
        const std::filesystem::path path = folder_ / "silent.qmov";
        // The name is fixed, so a second call in one test replaces the first movie. The stream
        // closes as the function returns, so the caller gets the path of a closed file.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
        return path.string();
    }

    std::unique_ptr<qmovplay::CMovieSession> session_;
    std::filesystem::path folder_;
};

}  // namespace spritetest
