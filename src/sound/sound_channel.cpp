/*
 * Loads a sound into a channel's output buffer, plays it, and ramps the buffer's volume on a
 * second thread. Fade stores the ramp in plain members and starts the thread, which repeats
 * FadeStep until the clock passes the duration or StopFade signals the stop event. No lock guards
 * those members, so a running fade is ended before Fade writes new ones, and likewise before a
 * load, Reset or the destructor clears the buffer.
 */
#include "sound/sound_channel.h"

#include <cmath>

#include "base/debug_output.h"
#include "base/main_system_services.h"
#include "base/sjis_literal.h"
#include "base/string_util.h"

namespace tamber {

namespace {

constexpr std::uint32_t kStopFadeWaitMs = 5000;
// Between fade steps the thread waits this long on its stop event: the mixer
// applies a volume once per period, so finer steps would not be heard.
constexpr std::uint32_t kFadeStepMs = 1;

}  // namespace

float FadeCurve(int type, float t)
{
    if (t <= 0.0f) {
        return 0.0f;
    }
    if (t >= 1.0f) {
        return 1.0f;
    }
    // The returns above keep u greater than 0, so case 1 never takes the logarithm of zero. At t =
    // 0.5 the types 0 to 6 give about 0.5, 0.099, 0.75, 0.909, 0.293, 0.5 and 0.293.
    const float u = 1.0f - t;
    switch (type) {
        case 0:
            return t;
        case 1:
            return std::log(u) * -0.14285715f;
        case 2:
            return 1.0f - u * u;
        case 3:
            return 1.0f - (std::pow(100.0f, u) - 1.0f) * 0.01010101f;
        case 4:
            return 1.0f - std::sin(u * 1.5707964f);
        case 5:
            return 0.5f - std::sin(t * 3.1415927f + 1.5707964f) * 0.5f;
        case 6:
            return 1.0f - std::sqrt(u);
        // Three pieces whose joins are close but not exact: about 0.044 against 0.045 at t = 0.05,
        // and 0.367 against 0.354 at t = 0.12.
        case 7:
            if (t < 0.05f) {
                return t * t * t * t * 7000.0f;
            }
            if (t <= 0.12f) {
                return (t - 0.05f) * 4.6f + 0.045f;
            }
            return 1.0f - std::exp((t - 0.065f) * -5.614973f) * u;
        default:
            return t;
    }
}

CSoundChannel::CSoundChannel(ISoundBuffer* buffer, ITimer* clock, bool streaming)
    : m_buffer(buffer), m_clock(clock), m_streaming(streaming)
{
    if (m_stopEvent.Create()) {
        m_stopEvent.Reset();
        m_group = DefaultGroup();
    } else {
        common::DebugOutput("CSoundChannel::\nフェードイベントの生成に失敗しました\n"_sj);
    }
}

CSoundChannel::~CSoundChannel()
{
    StopFade();
    if (m_buffer) {
        m_buffer->Stop();
        m_buffer->Clear();
    }
    m_stopEvent.Reset();
    m_stopEvent.Close();
    m_fadeThread.Join();
    m_name.clear();
    m_buffer.Reset();
}

bool CSoundChannel::LoadFromMemory(const std::uint8_t* bytes, std::size_t size, const std::string& effectName)
{
    StopFade();
    m_buffer->Stop();
    m_buffer->Clear();
    common::CInterfacePtr<IWaveFormat> format(new CWaveFormat());
    SoundDataPtr data = CreateSoundDataFromMemory(bytes, size, format.Get());
    if (!data) {
        return false;
    }
    // The wrapping must come before Create, because it may turn the format from mono to stereo and
    // the buffer has to be made for the final one.
    data = WrapWithFilter(data, format.Get(), effectName);
    if (!m_buffer->Create(data.Get(), format.Get())) {
        return false;
    }
    m_group = DefaultGroup();
    m_buffer->SetPlayCount(m_streaming ? 0 : 1);
    m_name.clear();
    return true;
}

bool CSoundChannel::LoadNamed(const std::string& name, IMemory* memory, const std::string& effectName)
{
    // Turning away sizes of 0 or less here also keeps a negative size from becoming a huge one in
    // the cast below.
    if (memory == nullptr || memory->GetSize() <= 0) {
        return false;
    }
    if (!LoadFromMemory(memory->GetData(), static_cast<std::size_t>(memory->GetSize()), effectName)) {
        return false;
    }
    // Set last, since a successful LoadFromMemory clears the name.
    m_name = name;
    return true;
}

bool CSoundChannel::Play()
{
    return m_buffer->Play();
}

bool CSoundChannel::SetPosition(std::int32_t milliseconds)
{
    return m_buffer->SetPosition(milliseconds);
}

bool CSoundChannel::Reset()
{
    StopFade();
    m_buffer->Stop();
    return m_buffer->Clear();
}

bool CSoundChannel::Fade(float target, std::int32_t durationMs, bool stopAtEnd, int type)
{
    if (m_fadeThread.IsRunning()) {
        StopFade();
    }
    m_fadeDuration = durationMs;
    // Held to 0..1; a NaN fails both comparisons and becomes 0.
    m_fadeTarget = target >= 1.0f ? 1.0f : (target > 0.0f ? target : 0.0f);
    m_stopAtEnd = stopAtEnd;
    if (type < 0) {
        type = 0;
    } else if (type >= kFadeTypeCount) {
        common::DebugOutput(common::Format("不正なフェードタイプ(%d)です"_sj, type));
        type = 0;
    }
    m_fadeType = type;
    if (durationMs > 0) {
        m_stopEvent.Reset();
        // Taken here rather than on the thread: the fade runs from the moment it
        // was asked for, however late the thread gets going.
        m_fadeStartVolume = m_buffer->GetVolume();
        m_fadeStartTime = m_clock != nullptr ? m_clock->GetTime() : 0;
        return StartFadeThread();
    }
    m_buffer->SetVolume(m_fadeTarget);
    if (m_stopAtEnd) {
        m_buffer->Stop();
    }
    return true;
}

bool CSoundChannel::StartFadeThread()
{
    m_fadeThread.Join();
    return m_fadeThread.Start([this] {
        FadeThreadMain();
        return 0u;
    });
}

bool CSoundChannel::StopFade()
{
    if (m_fadeThread.IsRunning()) {
        m_stopEvent.Set();
        m_fadeThread.Wait(kStopFadeWaitMs);
        m_stopEvent.Reset();
    }
    m_fadeThread.Join();
    return true;
}

void CSoundChannel::FadeThreadMain()
{
    const float start = m_fadeStartVolume;
    const float delta = m_fadeTarget - start;
    while (FadeStep(start, delta, m_fadeStartTime)) {
    }
    // A fade cut short by the stop event arrives here too, so with m_stopAtEnd set the buffer
    // stops either way.
    if (m_stopAtEnd) {
        m_buffer->Stop();
    }
}

bool CSoundChannel::FadeStep(float start, float delta, std::uint32_t startTime)
{
    // One wait serves as both the pause between steps and the check for cancelling; a cancelled
    // fade leaves the volume where the last step put it.
    if (m_stopEvent.Wait(kFadeStepMs)) {
        return false;
    }
    // The difference is taken modulo 2^32, so a clock that wraps during the fade still gives the
    // right time: from 0xFFFFFFF0 to 0x10 is 32 ms.
    const auto elapsed = static_cast<std::int32_t>((m_clock != nullptr ? m_clock->GetTime() : 0) - startTime);
    if (elapsed >= m_fadeDuration) {
        m_buffer->SetVolume(m_fadeTarget);
        return false;
    }
    // From volume 1 to 0 over 1000 ms, a linear fade at 250 ms has t = 0.25 and sets 0.75.
    const float t = static_cast<float>(elapsed) / static_cast<float>(m_fadeDuration);
    m_buffer->SetVolume(start + FadeCurve(m_fadeType, t) * delta);
    return true;
}

}  // namespace tamber
