// Movies written by the project's encoder from numbered frames, a clock and a
// sound channel the test moves by hand, and the surfaces the player draws into.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/interface_ptr.h"
#include "graphics/surface.h"
#include "movie/movie_sound.h"
#include "movie/qmov_player.h"
#include "qmovenc/qmov_encoder.h"
#include "vm/main_system_interfaces.h"

namespace movietest {

class CFakeTimer : public ITimer {
public:
    std::uint32_t GetTime() override { return now.load(); }
    std::atomic<std::uint32_t> now{1000};
};

// A numbered channel that plays only as the test says.
class CFakeSound : public qmov::IMovieSound {
public:
    bool HasChannels() override { return channels; }
    bool LoadFromMemory(int channel, const uint8_t*, size_t size, int group) override;
    bool SetPlayCount(int channel, int count) override;
    bool Play(int channel) override;
    bool Stop(int channel) override;
    bool IsPlaying(int channel) override { return channels && channel == loadedChannel && playing.load(); }
    bool SetPosition(int channel, int milliseconds) override;
    int GetPosition(int channel) override { return channel == loadedChannel ? position.load() : 0; }
    bool Release(int channel) override;

    bool channels = true;
    bool loadSucceeds = true;
    bool playSucceeds = true;
    int loadedChannel = -1;
    int loadedGroup = 0;
    size_t loadedSize = 0;
    int playCount = 0;
    int releasedChannel = -1;
    std::atomic<bool> playing{false};
    std::atomic<int> position{0};
};

struct SMovieSpec {
    uint32_t width = 192;
    uint32_t height = 128;
    uint32_t frames = 75;
    uint32_t fps = 25;
    uint32_t intraInterval = 12;
    uint32_t bPictures = 2;
    std::vector<uint8_t> sound;
};

class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes a movie of numbered frames; its coded pictures in file order.
    std::string WriteMovie(const std::string& name, const SMovieSpec& spec,
                           std::vector<qmovenc::SEncodedPicture>* pictures = nullptr);
    std::string WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes);

    common::CInterfacePtr<ISurface> Surface(int width, int height);
    // The number the surface shows; -1 when unreadable.
    static int Number(ISurface* surface, uint32_t width, uint32_t height);
    // Draws until a picture is drawn whose time satisfies `wanted`, or the
    // time-out passes; the drawn times in order (-1 for a draw of nothing).
    // The default time-out only guards against a picture that never comes.
    static bool DrawUntil(qmov::CQmovPlayer& player, ISurface* target,
                          const std::function<bool(int32_t)>& wanted, std::vector<int32_t>* drawn = nullptr,
                          uint32_t timeoutMs = 300000);
    // Draws, the clock standing still, until the decode thread has filled
    // every picture buffer; false if it never does.
    static bool FillWhileTheClockWaits(qmov::CQmovPlayer& player, ISurface* target);

    // Moves the clock from 0 to `until` (timer values from `start`) a picture
    // interval at a time, waiting at each step for the picture due.
    bool PlayUntil(qmov::CQmovPlayer& player, ISurface* target, uint32_t start, int32_t until);

    CFakeTimer timer;
    std::filesystem::path folder;
};

}  // namespace movietest
