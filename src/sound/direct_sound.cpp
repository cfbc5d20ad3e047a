/*
 * Plays sounds whose whole PCM fits in one device buffer, and hands out these or streaming buffers
 * over one shared device. Create checks the format, makes the device buffer and starts an
 * asynchronous copy; Play starts a thread that waits for that copy, starts the device and counts
 * the ends of plays against the play count. The device's stop notification reaches that thread
 * through m_endEvent, and Stop reaches it through m_stopEvent. m_bufferLock guards the device
 * buffer, which the copy, the playback thread and callers use at the same time. Create has to
 * succeed before Play can.
 */
#include "sound/direct_sound.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "base/debug_output.h"
#include "base/main_system_services.h"
#include "base/sjis_literal.h"
#include "base/user_notice.h"
#include "sound/direct_music_buffer.h"

namespace tamber {

const char* const kDeviceLostNotice =
    "DirectSoundのデバイスが消失しました\nサウンドカードが正しく動作していない可能性があります\n"_sj;

namespace {

constexpr auto& kInitFailedNotice =
    "DirectSoundの初期化に失敗しました\nDirectXがインストールされていないか、\nサウンドカードが正しく動作して"_sj
    "いない"_sj
    "可能性があります\n"_sj;
// A play that gets no end notification ends by itself this long after its expected end.
constexpr std::uint64_t kEndGraceMs = 100;

}  // namespace

// For 0.5, 2000 * log10(0.5) is about -602.06, taking off 0.5 gives -602.56, and the cast cuts
// toward zero to -602. The values are negative here, so subtracting 0.5 rounds to the nearest. The
// early returns keep zero and below away from the logarithm.
std::int32_t VolumeToHundredthsDb(float volume)
{
    if (volume <= 0.0f) {
        return platform::audio::kVolumeSilent;
    }
    if (volume >= 1.0f) {
        return platform::audio::kVolumeFull;
    }
    return static_cast<std::int32_t>(2000.0f * std::log10(volume) - 0.5f);
}

bool IsAcceptedFormat(IWaveFormat& format)
{
    const std::uint32_t channels = format.GetChannels();
    const std::uint32_t bits = format.GetBitsPerSample();
    const std::uint32_t rate = format.GetSamplesPerSec();
    return format.GetFormatTag() == kFormatPcm && (channels == 1 || channels == 2) &&
           (bits == 8 || bits == 16) && (rate == 22050 || rate == 44100);
}

void ReportDeviceLost(std::atomic<bool>* reported)
{
    // exchange hands back the old flag, so when two threads fail at once, just the one that finds
    // false shows the notice. A null flag shows nothing.
    if (reported != nullptr && !reported->exchange(true)) {
        usernotice::Error(kDeviceLostNotice);
    }
}

CDirectSound::CDirectSound(AudioDevicePtr device, ITimer* clock) : m_device(std::move(device)), m_clock(clock)
{
}

// Buffers share ownership of the device but hold a bare pointer to this factory's flag, so the
// factory has to outlive them.
ISoundBuffer* CDirectSound::CreateBuffer(bool streaming)
{
    if (streaming) {
        return new CDirectMusicBuffer(m_device, &m_deviceLostReported);
    }
    return new CDirectSoundBuffer(m_device, m_clock, &m_deviceLostReported);
}

SoundBufferFactoryPtr CreateSoundBufferFactory()
{
    auto* clock = static_cast<ITimer*>(common::QueryProvidedInterface(IID_ITimer));
    if (clock == nullptr) {
        return {};
    }
    auto device = platform::audio::CAudioDevice::Open();
    if (device->IsSilent()) {
        usernotice::Error(kInitFailedNotice);
    }
    return SoundBufferFactoryPtr(new CDirectSound(std::move(device), clock));
}

CDirectSoundBuffer::CDirectSoundBuffer(AudioDevicePtr device, ITimer* clock,
                                       std::atomic<bool>* deviceLostReported)
    : m_deviceLostReported(deviceLostReported), m_clock(clock), m_device(std::move(device))
{
    if (!m_stopEvent.Create()) {
        common::DebugOutput("CDirectSoundBuffer::\n停止イベントの生成に失敗しました\n"_sj);
    }
    if (!m_endEvent.Create()) {
        common::DebugOutput("CDirectSoundBuffer::\n通知イベントの生成に失敗しました\n"_sj);
    }
}

// Stops before clearing: a sound that plays without end would otherwise keep
// its thread, and the destructor, waiting for good.
CDirectSoundBuffer::~CDirectSoundBuffer()
{
    Stop();
    Clear();
}

std::int64_t CDirectSoundBuffer::Now()
{
    // Without a clock the elapsed time stays 0, so WaitStep never reaches its time limit and
    // relies on the two events.
    return m_clock != nullptr ? m_clock->GetTime() : 0;
}

bool CDirectSoundBuffer::Create(ISoundData* data, IWaveFormat* format)
{
    Clear();
    if (data == nullptr || format == nullptr || data->GetSize() == 0) {
        return false;
    }
    m_format = format;
    if (!IsAcceptedFormat(*format)) {
        return false;
    }
    m_sizeBytes = data->GetSize();
    m_lengthMs = static_cast<std::int32_t>(
        std::min<std::uint64_t>(BytesToMillisecondsByRate(*format, m_sizeBytes), 0x7FFFFFFF));
    const platform::audio::SPcmFormat pcm{static_cast<std::uint16_t>(format->GetChannels()),
                                          format->GetSamplesPerSec(),
                                          static_cast<std::uint16_t>(format->GetBitsPerSample())};
    {
        std::lock_guard lock(m_bufferLock);
        m_buffer = m_device->Mixer().CreateBuffer(pcm, m_sizeBytes);
        if (!m_buffer) {
            // m_failureLock is taken inside m_bufferLock here and in CopySound; nesting them the
            // other way round elsewhere could deadlock.
            std::lock_guard failure(m_failureLock);
            m_pendingFailure = "サウンドバッファの生成に失敗しました\n"_sj;
        } else {
            m_buffer->SetStopNotification([this] { m_endEvent.Set(); });
        }
    }
    if (!m_buffer) {
        ReportDeviceLost(m_deviceLostReported);
        return false;
    }
    common::CInterfacePtr<ISoundData> held = common::CInterfacePtr<ISoundData>::Share(data);
    // The copy outlives this call, so the lambda holds its own reference to the data. The future
    // is shared because each playback thread calls get() on it, which a plain future allows once.
    m_copied =
        std::async(std::launch::async, [this, held]() mutable { return CopySound(std::move(held)); }).share();
    SetPlayCount(1);
    return true;
}

bool CDirectSoundBuffer::CopySound(common::CInterfacePtr<ISoundData> data)
{
    // Reading happens before the lock is taken, so a slow source does not hold up volume or
    // position calls. A short delivery counts as failure, and the playback thread then ends
    // without starting the device.
    std::vector<std::uint8_t> bytes(m_sizeBytes);
    std::uint32_t delivered = 0;
    if (!data->Read(bytes.data(), m_sizeBytes, &delivered) || delivered != m_sizeBytes) {
        return false;
    }
    std::lock_guard lock(m_bufferLock);
    if (!m_buffer) {
        return true;
    }
    platform::audio::SRegion first;
    platform::audio::SRegion second;
    if (!m_buffer->Lock(0, m_sizeBytes, false, first, second)) {
        {
            std::lock_guard failure(m_failureLock);
            m_pendingFailure = "サウンドバッファのロックに失敗しました\n"_sj;
        }
        ReportDeviceLost(m_deviceLostReported);
        return false;
    }
    // A lock may come back as two stretches when the range wraps; the second continues the data
    // where the first stopped.
    std::memcpy(first.data, bytes.data(), first.bytes);
    if (second.data != nullptr) {
        std::memcpy(second.data, bytes.data() + first.bytes, second.bytes);
    }
    return m_buffer->Unlock();
}

bool CDirectSoundBuffer::Clear()
{
    // The copy writes into the device buffer: it must be done before that goes.
    if (m_copied.valid()) {
        m_copied.wait();
    }
    m_copied = {};
    {
        std::lock_guard lock(m_bufferLock);
        m_buffer.reset();
    }
    m_format.Reset();
    m_lengthMs = 0;
    m_sizeBytes = 0;
    m_startTime = -1;
    return true;
}

bool CDirectSoundBuffer::Play()
{
    {
        // Failures in Create or on the copy thread are kept until the next Play, which prints them
        // once.
        std::lock_guard failure(m_failureLock);
        if (!m_pendingFailure.empty()) {
            common::DebugOutput(m_pendingFailure);
            m_pendingFailure.clear();
        }
    }
    {
        std::lock_guard lock(m_bufferLock);
        if (!m_buffer) {
            common::DebugOutput(
                "CDirectSoundBuffer::Play()\nサウンドバッファが読み込まれていない状態で再生されました\n"_sj);
            return false;
        }
    }
    if (IsPlaying()) {
        return true;
    }
    // An event left set from an earlier play would end the new one at once or count as a finished
    // play, so both are cleared before the thread exists.
    m_stopEvent.Reset();
    m_endEvent.Reset();
    if (!m_thread.Start([this] { return ThreadProc(); })) {
        common::DebugOutput("再生スレッドの作成に失敗しました"_sj);
        return false;
    }
    return true;
}

unsigned CDirectSoundBuffer::ThreadProc()
{
    // Play has already returned true by now; a failed copy shows just as a thread that ends early.
    if (!m_copied.valid() || !m_copied.get()) {
        return static_cast<unsigned>(-1);
    }
    if (!StartPlayback()) {
        return static_cast<unsigned>(-1);
    }
    // A count of 0 plays without end: the device loops by itself and Stop is what ends the wait.
    if (m_playCount.load() == 0) {
        while (!m_stopEvent.Wait(1)) {
        }
    } else {
        std::int32_t plays = 0;
        while (WaitStep(plays)) {
        }
    }
    FinishPlayback();
    return 0;
}

bool CDirectSoundBuffer::StartPlayback()
{
    {
        std::lock_guard lock(m_bufferLock);
        if (!m_buffer) {
            return false;
        }
        m_buffer->Stop();
    }
    // Cleared after the device is stopped, so that an end signalled by then is not taken for the
    // end of the new play.
    m_endEvent.Reset();
    m_startTime = Now();
    std::lock_guard lock(m_bufferLock);
    // The lock was released in between, so the buffer is checked again.
    if (!m_buffer) {
        return false;
    }
    return m_buffer->Play(m_playCount.load() == 0);
}

bool CDirectSoundBuffer::WaitStep(std::int32_t& plays)
{
    const int signalled = thread::CEvent::WaitAny({&m_stopEvent, &m_endEvent}, 1);
    if (signalled == 0) {
        return false;
    }
    if (signalled == 1) {
        const std::int32_t count = m_playCount.load();
        // With a count of 3, the first two ends restart the sound and the third makes plays 3 and
        // leaves the loop. A count changed to 0 during play restarts at each end without counting.
        if (count != 0 && ++plays >= count) {
            return false;
        }
        {
            std::lock_guard lock(m_bufferLock);
            if (m_buffer) {
                m_buffer->Stop();
                m_buffer->SetCurrentPosition(0);
                m_buffer->Play(false);
            }
        }
        m_endEvent.Reset();
        m_startTime = Now();
    }
    if (!m_format) {
        return false;
    }
    // The limit applies to the current play, as m_startTime moves with each restart. One second of
    // 16-bit stereo at 44100 Hz is 176400 bytes and the grace adds 17640, so without a
    // notification the whole loop ends after about 1100 ms.
    const std::int64_t elapsed = std::max<std::int64_t>(Now() - m_startTime.load(), 0);
    return MillisecondsToBytes(*m_format.Get(), static_cast<std::uint64_t>(elapsed)) <
           m_sizeBytes + MillisecondsToBytes(*m_format.Get(), kEndGraceMs);
}

void CDirectSoundBuffer::FinishPlayback()
{
    std::lock_guard lock(m_bufferLock);
    if (m_buffer) {
        // StartPlayback does not rewind, so the next play depends on this to begin at the start,
        // unless SetPosition moves the cursor first.
        m_buffer->Stop();
        m_buffer->SetCurrentPosition(0);
    }
}

bool CDirectSoundBuffer::Stop()
{
    if (m_thread.IsRunning()) {
        m_stopEvent.Set();
        if (!m_thread.Wait(kStopWaitMs)) {
            common::DebugOutput("CDirectSoundBuffer::Stop()\nタイムアウト\n"_sj);
        }
        m_stopEvent.Reset();
    }
    // Joined even when the thread has ended by itself, so that a finished thread is collected too.
    m_thread.Join();
    return true;
}

bool CDirectSoundBuffer::SetVolume(float volume)
{
    {
        std::lock_guard lock(m_bufferLock);
        if (m_buffer) {
            m_buffer->SetVolume(VolumeToHundredthsDb(volume));
        }
    }
    m_volume = volume;
    return true;
}

std::int32_t CDirectSoundBuffer::GetPosition()
{
    const std::int64_t start = m_startTime.load();
    if (!IsPlaying() || start < 0) {
        return 0;
    }
    // Measured by the clock and not by the device cursor: a counted repeat starts again from 0,
    // while an endless play keeps growing past the length.
    return static_cast<std::int32_t>(std::max<std::int64_t>(Now() - start, 0));
}

bool CDirectSoundBuffer::SetPlayCount(std::int32_t count)
{
    m_playCount = count;
    return true;
}

bool CDirectSoundBuffer::SetPosition(std::int32_t milliseconds)
{
    std::lock_guard lock(m_bufferLock);
    if (!m_buffer || !m_format || milliseconds < 0) {
        return false;
    }
    const std::uint64_t bytes =
        MillisecondsToBytes(*m_format.Get(), static_cast<std::uint64_t>(milliseconds));
    // The range is checked before the cast, so a position too large for 32 bits fails instead of
    // wrapping to an early one.
    return bytes <= 0xFFFFFFFFu && m_buffer->SetCurrentPosition(static_cast<std::uint32_t>(bytes));
}

}  // namespace tamber
