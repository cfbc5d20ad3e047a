// The sound device of the engine and its whole-sound buffer: the complete PCM of
// a sound copied into one device buffer, with a playback thread that waits for
// the end of each play.
#pragma once

#include <atomic>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <string>

#include "base/thread.h"
#include "platform/audio/audio_device.h"
#include "sound/sound_buffer.h"

class ITimer;

namespace tamber {

// How long stopping a playing buffer waits for its thread before reporting a timeout.
inline constexpr std::uint32_t kStopWaitMs = 5000;

using AudioDevicePtr = std::shared_ptr<platform::audio::CAudioDevice>;

extern const char* const kDeviceLostNotice;

// Shows the device-lost notice the first time for the factory that owns the flag.
void ReportDeviceLost(std::atomic<bool>* reported);

class CDirectSound : public common::SuicideRefCounter<ISoundBufferFactory> {
public:
    // The device may be silent; it is never null.
    CDirectSound(AudioDevicePtr device, ITimer* clock);

    ISoundBuffer* CreateBuffer(bool streaming) override;

    const AudioDevicePtr& Device() const { return m_device; }

private:
    std::atomic<bool> m_deviceLostReported{false};
    AudioDevicePtr m_device;
    ITimer* m_clock;
};

// The factory over the process's audio device and the main system's clock;
// empty without a clock. When no device opens the factory still exists and its
// buffers keep time in silence.
SoundBufferFactoryPtr CreateSoundBufferFactory();

class CDirectSoundBuffer : public common::SuicideRefCounter<ISoundBuffer> {
public:
    CDirectSoundBuffer(AudioDevicePtr device, ITimer* clock, std::atomic<bool>* deviceLostReported);
    ~CDirectSoundBuffer() override;

    bool Create(ISoundData* data, IWaveFormat* format) override;
    bool Clear() override;
    bool Play() override;
    bool Stop() override;
    bool IsPlaying() override { return m_thread.IsRunning(); }
    bool SetVolume(float volume) override;
    float GetVolume() override { return m_volume.load(); }
    std::int32_t GetPosition() override;
    std::int32_t GetLength() override { return m_lengthMs.load(); }
    bool SetPlayCount(std::int32_t count) override;
    std::int32_t GetPlayCount() override { return m_playCount.load(); }
    bool SetLoopPoints(std::int32_t, std::int32_t) override { return false; }
    bool Pause() override { return false; }
    bool Resume() override { return false; }
    bool IsPaused() override { return false; }
    bool SetPosition(std::int32_t milliseconds) override;

private:
    unsigned ThreadProc();
    bool StartPlayback();
    bool WaitStep(std::int32_t& plays);
    void FinishPlayback();
    bool CopySound(common::CInterfacePtr<ISoundData> data);
    std::int64_t Now();

    std::atomic<float> m_volume{0.0f};
    std::atomic<bool>* m_deviceLostReported;
    ITimer* m_clock;
    AudioDevicePtr m_device;
    std::unique_ptr<platform::audio::CSecondaryBuffer> m_buffer;

    std::atomic<std::int32_t> m_playCount{1};
    std::atomic<std::int64_t> m_startTime{-1};
    std::atomic<std::int32_t> m_lengthMs{0};
    std::atomic<std::uint32_t> m_sizeBytes{0};
    std::shared_future<bool> m_copied;

    thread::CThread m_thread;
    thread::CEvent m_stopEvent;
    thread::CEvent m_endEvent;
    std::mutex m_bufferLock;
    std::mutex m_failureLock;
    std::string m_pendingFailure;
    WaveFormatPtr m_format;
};

}  // namespace tamber
