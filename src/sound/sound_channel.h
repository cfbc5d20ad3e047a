// One playable sound: its output buffer, its own volume and group, the name of
// the sound it holds, and a fade that moves the buffer's volume along a curve
// on a thread of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/memory.h"
#include "base/thread.h"
#include "sound/sound_buffer.h"

class ITimer;

namespace tamber {

inline constexpr int kStreamingDefaultGroup = 1;
inline constexpr int kWholeSoundDefaultGroup = 2;
inline constexpr int kFadeTypeCount = 8;

// The fade curves 0 to 7 at t in 0..1, in single precision; exactly 0 at t <= 0
// and 1 at t >= 1; any other type is linear.
float FadeCurve(int type, float t);

class CSoundChannel {
public:
    // Takes over the caller's reference to the buffer.
    CSoundChannel(ISoundBuffer* buffer, ITimer* clock, bool streaming);
    virtual bool StartFadeThread();
    virtual ~CSoundChannel();
    CSoundChannel(const CSoundChannel&) = delete;
    CSoundChannel& operator=(const CSoundChannel&) = delete;

    bool LoadFromMemory(const std::uint8_t* bytes, std::size_t size, const std::string& effectName);
    bool LoadNamed(const std::string& name, IMemory* memory, const std::string& effectName);
    bool Play();
    bool SetPosition(std::int32_t milliseconds);
    bool Reset();
    // Cuts short any running fade, then moves the output to the target.
    bool Fade(float target, std::int32_t durationMs, bool stopAtEnd, int type);
    bool StopFade();
    bool IsFading() const { return m_fadeThread.IsRunning(); }

    // Borrowed; the channel keeps it for its whole life.
    ISoundBuffer* Buffer() const { return m_buffer.Get(); }
    bool IsStreaming() const { return m_streaming; }
    int DefaultGroup() const { return m_streaming ? kStreamingDefaultGroup : kWholeSoundDefaultGroup; }
    int GetGroup() const { return m_group; }
    void SetGroup(int group) { m_group = group; }
    float GetVolume() const { return m_volume; }
    void SetVolume(float volume) { m_volume = volume; }
    const std::string& GetName() const { return m_name; }

private:
    void FadeThreadMain();
    bool FadeStep(float start, float delta, std::uint32_t startTime);

    SoundBufferPtr m_buffer;
    ITimer* m_clock;
    bool m_streaming;
    int m_group = 0;
    float m_volume = 1.0f;
    std::string m_name;
    bool m_stopAtEnd = false;
    std::int32_t m_fadeDuration = 0;
    float m_fadeTarget = 0.0f;
    int m_fadeType = 0;
    float m_fadeStartVolume = 0.0f;
    std::uint32_t m_fadeStartTime = 0;
    thread::CThread m_fadeThread;
    thread::CEvent m_stopEvent;
};

}  // namespace tamber
