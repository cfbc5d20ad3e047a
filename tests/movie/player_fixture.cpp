/*
 * Gives the movie player tests a sound channel and a clock they move by hand, a temporary folder
 * for encoded movies, and loops that draw until an expected picture appears. The sound double
 * keeps one channel, the one last loaded, and turns away calls for others or while its flags say
 * failure. SetUp installs the timer, the surface factory and the graph before each test, and
 * TearDown undoes this. Decoding runs on its own thread, so the drawing loops poll in real time
 * while the test's clock stands still.
 */
#include "player_fixture.h"
#include "support/unique_name.h"

#include <fstream>
#include <random>
#include <thread>

#include "base/debug_output.h"
#include "graphics/surface_factory.h"
#include "images/graph.h"
#include "qmovenc/sample_movie.h"

namespace movietest {

bool CFakeSound::LoadFromMemory(int channel, const uint8_t*, size_t size, int group)
{
    // A refused load changes nothing, so a channel loaded earlier stays loaded.
    if (!channels || !loadSucceeds) {
        return false;
    }
    loadedChannel = channel;
    loadedGroup = group;
    loadedSize = size;
    return true;
}

bool CFakeSound::SetPlayCount(int channel, int count)
{
    if (!channels || channel != loadedChannel) {
        return false;
    }
    playCount = count;
    return true;
}

bool CFakeSound::Play(int channel)
{
    if (!channels || !playSucceeds || channel != loadedChannel) {
        return false;
    }
    playing = true;
    return true;
}

bool CFakeSound::Stop(int channel)
{
    if (!channels || channel != loadedChannel) {
        return false;
    }
    playing = false;
    return true;
}

bool CFakeSound::SetPosition(int channel, int milliseconds)
{
    if (!channels || channel != loadedChannel) {
        return false;
    }
    position = milliseconds;
    return true;
}

bool CFakeSound::Release(int channel)
{
    if (!channels || channel != loadedChannel) {
        return false;
    }
    releasedChannel = channel;
    // Further calls for this channel are refused until the next load; group, size, play count and
    // position keep their last values.
    loadedChannel = -1;
    playing = false;
    return true;
}

void PlayerTest::SetUp()
{
    folder = std::filesystem::temp_directory_path() / testsupport::UniqueName("veyra_player");
    std::filesystem::create_directories(folder);
    surfacefactory::CreateSurfaceFactory();
    graph::CreateGraph();
    // The lambda points into this fixture, so the provider must not outlive it. Every interface
    // but the timer comes back as null.
    common::SetInterfaceProvider(
        [this](const common::InterfaceId& id) -> void* { return id == IID_ITimer ? &timer : nullptr; });
}

void PlayerTest::TearDown()
{
    // Cleared while the timer it points to still exists; the graph and the factory then go in
    // reverse order of creation.
    common::SetInterfaceProvider({});
    graph::ReleaseGraph();
    surfacefactory::ReleaseSurfaceFactory();
    std::error_code ignored;
    // With an error code, a file that cannot be deleted raises no exception.
    std::filesystem::remove_all(folder, ignored);
}

std::string PlayerTest::WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes)
{
    const std::filesystem::path path = folder / name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The stream closes on return, so the bytes are flushed before the caller opens the path.
    return path.string();
}

std::string PlayerTest::WriteMovie(const std::string& name, const SMovieSpec& spec,
                                   std::vector<qmovenc::SEncodedPicture>* pictures)
{
    std::vector<qmovenc::SFrame> frames(spec.frames);
    for (uint32_t i = 0; i < spec.frames; ++i) {
        qmovenc::MakeSampleFrame(i, spec.width, spec.height, frames[i]);
    }
    qmovenc::SMovieOptions options;
    options.framesPerSecond = spec.fps;
    options.intraInterval = spec.intraInterval;
    options.bPictures = spec.bPictures;
    options.picture.quantiserScale = 2;
    options.picture.searchRange = 2;
    options.sound = spec.sound;
    std::vector<uint8_t> file;
    std::string error;
    // A failed encode marks the test as failed but does not stop it; the buffer is written all the
    // same.
    EXPECT_TRUE(qmovenc::EncodeMovie(frames, options, file, pictures, error)) << error;
    return WriteBytes(name, file);
}

common::CInterfacePtr<ISurface> PlayerTest::Surface(int width, int height)
{
    return common::CInterfacePtr<ISurface>(
        surfacefactory::GetSurfaceFactory()->CreateSurface(width, height, 32));
}

int PlayerTest::Number(ISurface* surface, uint32_t width, uint32_t height)
{
    return qmovenc::ReadSampleNumber(
        [surface](uint32_t x, uint32_t y) {
            return surface->GetPixelAddress(static_cast<int>(x), static_cast<int>(y))[0];
        },
        width, height);
}

bool PlayerTest::DrawUntil(qmov::CQmovPlayer& player, ISurface* target,
                           const std::function<bool(int32_t)>& wanted, std::vector<int32_t>* drawn,
                           uint32_t timeoutMs)
{
    // Measured in real time, because the test's own timer may not move during the wait.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        const bool put = player.Draw(target);
        const int32_t time = put ? player.GetShownTime() : -1;
        // Only changes are recorded: draws at 0, 0, nothing, 40 give 0, -1, 40.
        if (drawn != nullptr && (drawn->empty() || drawn->back() != time)) {
            drawn->push_back(time);
        }
        if (put && wanted(time)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

bool PlayerTest::FillWhileTheClockWaits(qmov::CQmovPlayer& player, ISurface* target)
{
    // Only a guard against a decoder that never fills the buffer: a busy machine fills it later.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    while (player.GetBufferedCount() < qmov::CQmovPlayer::kPictureCount) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        player.Draw(target);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

bool PlayerTest::PlayUntil(qmov::CQmovPlayer& player, ISurface* target, uint32_t start, int32_t until)
{
    // One picture at 25 frames per second, the default of SMovieSpec; a movie at another rate has
    // other due times.
    constexpr int32_t kStep = 40;
    for (int32_t t = 0; t <= until; t += kStep) {
        // The timer counts from `start`, the shown times from 0. With `until` 100 the steps are 0,
        // 40 and 80.
        timer.now = start + static_cast<uint32_t>(t);
        const int32_t due = t / kStep * kStep;
        if (!DrawUntil(player, target, [due](int32_t shown) { return shown == due; })) {
            return false;
        }
    }
    return true;
}

}  // namespace movietest
