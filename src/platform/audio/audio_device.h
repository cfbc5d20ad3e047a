// The one sound output of the process: an SDL audio device that pulls from the
// software mixer, or, when no device opens, a silent device that pulls on the
// clock so buffers keep time and their notifications fire.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/audio/audio_mixer.h"

namespace platform::audio {

class CAudioDevice {
public:
    // The driver SDL picks (SDL_AUDIODRIVER decides), then "dummy", then silence.
    static std::shared_ptr<CAudioDevice> Open();
    // Silence on the clock, never SDL.
    static std::shared_ptr<CAudioDevice> OpenSilent();
    // Nothing pulls: the owner pumps the mixer by hand.
    static std::shared_ptr<CAudioDevice> OpenUnpulled();
    ~CAudioDevice();
    CAudioDevice(const CAudioDevice&) = delete;
    CAudioDevice& operator=(const CAudioDevice&) = delete;

    CMixer& Mixer() { return *m_mixer; }
    const std::shared_ptr<CMixer>& SharedMixer() const { return m_mixer; }
    bool IsSilent() const { return m_sdlDevice == 0; }
    // "silent" for the clocked device, "unpulled" for the hand-pumped one.
    const std::string& DriverName() const { return m_driver; }

private:
    CAudioDevice();
    bool OpenSdl(const char* forcedDriver);
    void StartSilent();
    void SilentLoop();

    std::shared_ptr<CMixer> m_mixer;
    std::uint32_t m_sdlDevice = 0;
    std::string m_driver;

    std::mutex m_silentLock;
    std::condition_variable m_silentWake;
    bool m_silentStop = false;
    std::thread m_silentThread;
};

}  // namespace platform::audio
