// Playback on a hand-pumped device, for tests whose verdict must not depend on
// how fast the machine runs: a clock that reads what the mixer has pulled, a
// generous wait for a condition, and a wait for the streaming thread to take in
// what was done before it.
#pragma once

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "base/clock.h"
#include "platform/audio/audio_mixer.h"
#include "sound/direct_music_buffer.h"
#include "sound/sound_data.h"
#include "sound/wave_format.h"
#include "vm/main_system_interfaces.h"

namespace soundtest {

// The time a real device would have played: frames pulled at the output rate.
class CPulledClock : public ITimer {
public:
    explicit CPulledClock(platform::audio::CMixer& mixer) : m_mixer(mixer) {}
    std::uint32_t GetTime() override
    {
        return static_cast<std::uint32_t>(m_mixer.FramesMixed() * 1000 / platform::audio::kOutputRate);
    }

private:
    platform::audio::CMixer& m_mixer;
};

// The real clock, for tests that play on a device of their own.
class CSteadyTimer : public ITimer {
public:
    std::uint32_t GetTime() override { return thread::GetMilliseconds(); }
};

// The one real clock the buffers of a test program read.
inline CSteadyTimer g_steadyClock;

// Sound data read from a file's bytes, with the format it was read in.
struct SLoaded {
    tamber::SoundDataPtr data;
    common::CInterfacePtr<IWaveFormat> format{new tamber::CWaveFormat()};
};

inline SLoaded Load(const std::vector<std::uint8_t>& bytes)
{
    SLoaded loaded;
    loaded.data = tamber::CreateSoundDataFromMemory(bytes.data(), bytes.size(), loaded.format.Get());
    return loaded;
}

// Polls until `done` holds; the deadline only ends a test that would hang, so it
// is far beyond what a loaded machine needs.
template <class Predicate>
bool WaitFor(Predicate done, std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return done();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Waits until the streaming thread has finished a whole round begun after the
// call (or has ended): it has then seen the play cursor as the caller left it
// and taken any seek, pause or refill that asked for.
inline bool Settle(tamber::CDirectMusicBuffer& buffer)
{
    const std::uint64_t seen = buffer.Rounds();
    return WaitFor(
        [&] { return buffer.Rounds() >= seen + 2 || (!buffer.IsPlaying() && !buffer.IsPaused()); });
}

}  // namespace soundtest
