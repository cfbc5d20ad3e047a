// What a movie player needs around it outside the game: the surface factory,
// the pixel operations, a real-time clock answered as the main system's timer,
// and the sound engine over an audio device.
#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "base/interface.h"
#include "platform/audio/audio_device.h"
#include "vm/main_system_interfaces.h"

namespace qmovplay {

class CRealTimeClock : public ITimer {
public:
    std::uint32_t GetTime() override;
};

class CCallbackList : public ISetCallback {
public:
    ~CCallbackList() override { Clear(); }
    void Add(IInterface* object) override;
    void Clear();

private:
    std::vector<IInterface*> m_objects;
};

class CMovieSession {
public:
    // The device the sound engine plays through: the SDL driver chosen by
    // SDL_AUDIODRIVER, or, with `silentDevice`, none at all (the clocked
    // silence that stands in for a missing sound card).
    explicit CMovieSession(bool silentDevice);
    ~CMovieSession();
    CMovieSession(const CMovieSession&) = delete;
    CMovieSession& operator=(const CMovieSession&) = delete;

    bool IsReady() const { return m_ready; }
    bool IsDeviceSilent() const { return m_device && m_device->IsSilent(); }

private:
    CRealTimeClock m_clock;
    CCallbackList m_callbacks;
    std::shared_ptr<platform::audio::CAudioDevice> m_device;
    // The volume settings the engine saves at its end go to a folder of the
    // session's own, removed with it.
    std::filesystem::path m_saveFolder;
    bool m_ready = false;
};

}  // namespace qmovplay
