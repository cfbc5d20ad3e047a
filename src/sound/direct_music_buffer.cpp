/*
 * Streams sound data through a looping device buffer of one second, treated as two halves: a
 * thread refills one half while the other plays. Create makes the buffer and Play starts the
 * thread, which runs PrepareStream once and then StreamStep until that returns false. Callers
 * steer the thread through the stop, pause and seek events together with m_paused and
 * m_seekTarget. Each fill records segments that tie buffer offsets to data positions, so the play
 * cursor can be turned into a position. Where both are needed, m_fillLock is taken before
 * m_bufferLock.
 */
#include "sound/direct_music_buffer.h"

#include <algorithm>
#include <cstring>

#include "base/debug_output.h"
#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "platform/audio/audio_mixer.h"
#include "sound/direct_sound.h"

namespace tamber {

namespace {

// Works in 64 bits so that PrepareStream can check the range before narrowing. 1000 frames of
// 16-bit stereo give 1000 * 16 * 2 / 8 = 4000 bytes. Negative frames give 0, which is why
// PrepareStream also tests the frame numbers themselves.
std::uint64_t FramesToBytes(IWaveFormat& format, std::int64_t frames)
{
    if (frames < 0) {
        return 0;
    }
    return static_cast<std::uint64_t>(frames) * format.GetBitsPerSample() * format.GetChannels() / 8;
}

}  // namespace

CDirectMusicBuffer::CDirectMusicBuffer(std::shared_ptr<platform::audio::CAudioDevice> device,
                                       std::atomic<bool>* deviceLostReported)
    : m_deviceLostReported(deviceLostReported), m_device(std::move(device))
{
    if (!m_stopEvent.Create()) {
        common::DebugOutput("CDirectMusicBuffer::\n停止イベントの生成に失敗しました\n"_sj);
    }
    if (!m_pauseEvent.Create()) {
        common::DebugOutput("CDirectMusicBuffer::\nポーズイベントの生成に失敗しました\n"_sj);
    }
    if (!m_seekEvent.Create()) {
        common::DebugOutput("CDirectMusicBuffer::\nシークイベントの生成に失敗しました\n"_sj);
    }
}

CDirectMusicBuffer::~CDirectMusicBuffer()
{
    Clear();
}

bool CDirectMusicBuffer::IsReady()
{
    std::lock_guard lock(m_bufferLock);
    return m_buffer != nullptr;
}

// Leaves the play count at 0, which loops without end, so SetPlayCount has to come afterwards. If
// the format or the buffer is refused, the data stays attached, but IsReady is false and Play
// refuses.
bool CDirectMusicBuffer::Create(ISoundData* data, IWaveFormat* format)
{
    Clear();
    if (data == nullptr || format == nullptr) {
        return false;
    }
    m_data = data;
    m_format = format;
    if (!IsAcceptedFormat(*format)) {
        return false;
    }
    m_lengthMs = static_cast<std::int32_t>(
        std::min<std::uint64_t>(BytesToMilliseconds(*format, data->GetSize()), 0x7FFFFFFF));
    const platform::audio::SPcmFormat pcm{static_cast<std::uint16_t>(format->GetChannels()),
                                          format->GetSamplesPerSec(),
                                          static_cast<std::uint16_t>(format->GetBitsPerSample())};
    {
        std::lock_guard lock(m_bufferLock);
        // Block size times rate is one second: 4 * 44100 = 176400 bytes for 16-bit stereo at 44100
        // Hz.
        m_bufferBytes = pcm.BlockAlign() * pcm.rate;
        m_buffer = m_device->Mixer().CreateBuffer(pcm, m_bufferBytes);
        if (!m_buffer) {
            m_bufferBytes = 1;
        }
    }
    if (!IsReady()) {
        ReportDeviceLost(m_deviceLostReported);
        return false;
    }
    const std::uint32_t frameBytes = format->GetBitsPerSample() * format->GetChannels() / 8;
    SetLoopPoints(0, static_cast<std::int32_t>(data->GetSize() / frameBytes));
    return true;
}

bool CDirectMusicBuffer::Clear()
{
    // The thread has to be gone before the data, format and buffer are released, as it uses all
    // three.
    Stop();
    m_positionBytes = 0;
    m_lengthMs = 0;
    m_data.Reset();
    m_format.Reset();
    {
        std::lock_guard lock(m_bufferLock);
        m_buffer.reset();
        m_bufferBytes = 1;
    }
    SetPlayCount(0);
    return true;
}

bool CDirectMusicBuffer::SetLoopPoints(std::int32_t startFrame, std::int32_t endFrame)
{
    // 0, 0 stands for the whole sound. PrepareStream turns the points into bytes, so the loop
    // follows new ones from the next Play on.
    if (startFrame == 0 && endFrame == 0 && m_data && m_format) {
        const std::uint32_t frameBytes = GetBlockSize(*m_format.Get());
        endFrame = static_cast<std::int32_t>(m_data->GetSize() / frameBytes);
    }
    m_loopStartFrame = startFrame;
    m_loopEndFrame = endFrame;
    return true;
}

bool CDirectMusicBuffer::SetPlayCount(std::int32_t count)
{
    // A count of 0 or less loops endlessly. The lock keeps the count from changing in the middle
    // of a fill.
    std::lock_guard lock(m_fillLock);
    m_playCount = count;
    return true;
}

bool CDirectMusicBuffer::Play()
{
    if (!IsReady() || !m_data) {
        return false;
    }
    {
        // A play that ran out of its count leaves the data at its end, and a
        // new Play goes on from there; only a play cut short starts again.
        std::lock_guard stopLock(m_stopLock);
        if (EndThread() && m_data) {
            m_data->Seek(0);
        }
    }
    // Left-over events would stop or steer the new thread in its first round. A seek asked for
    // before this point is dropped.
    m_stopEvent.Reset();
    m_pauseEvent.Reset();
    m_seekEvent.Reset();
    {
        std::lock_guard position(m_positionLock);
        m_seekTarget = -1;
    }
    m_paused = false;
    return m_thread.Start([this] { return ThreadProc(); });
}

// Stopped is at the start, also after a play that ran out by itself: a sound
// stopped and played again is heard from its beginning.
bool CDirectMusicBuffer::Stop()
{
    std::lock_guard stopLock(m_stopLock);
    EndThread();
    if (m_data) {
        m_data->Seek(0);
    }
    return true;
}

// Play and Stop call this with m_stopLock held, so they cannot both join the thread. Returns false
// when the thread was no longer running; it is still joined before the next start.
bool CDirectMusicBuffer::EndThread()
{
    if (!m_thread.IsRunning()) {
        m_thread.Join();
        return false;
    }
    m_stopEvent.Set();
    if (!m_thread.Wait(kStopWaitMs)) {
        common::DebugOutput("CDirectMusicBuffer::Stop()\nタイムアウト"_sj);
    }
    m_paused = false;
    m_seekEvent.Reset();
    m_pauseEvent.Reset();
    m_stopEvent.Reset();
    m_thread.Join();
    return true;
}

bool CDirectMusicBuffer::Pause()
{
    if (m_paused.load() || !m_thread.IsRunning()) {
        return false;
    }
    // Set before the event: OnPauseEvent reads the flag to tell pause from resume, since both use
    // the same event.
    m_paused = true;
    m_pauseEvent.Set();
    return true;
}

bool CDirectMusicBuffer::Resume()
{
    if (!m_paused.load() || !m_thread.IsRunning()) {
        return false;
    }
    m_paused = false;
    m_pauseEvent.Set();
    return true;
}

bool CDirectMusicBuffer::SetVolume(float volume)
{
    std::lock_guard lock(m_bufferLock);
    if (!m_buffer) {
        return false;
    }
    m_volume = volume;
    return m_buffer->SetVolume(VolumeToHundredthsDb(volume));
}

bool CDirectMusicBuffer::SetPosition(std::int32_t milliseconds)
{
    if (!m_format || milliseconds < 0) {
        return false;
    }
    const std::uint64_t target =
        MillisecondsToBytes(*m_format.Get(), static_cast<std::uint64_t>(milliseconds));
    const std::uint64_t end = FramesToBytes(*m_format.Get(), m_loopEndFrame);
    if (target >= end) {
        return false;
    }
    {
        std::lock_guard position(m_positionLock);
        // The position shows the target at once, and UpdatePosition leaves it alone while
        // m_seekTarget is set, so GetPosition does not jump back before the thread has moved. The
        // event comes last, when the target is in place.
        m_seekTarget = static_cast<std::int64_t>(target);
        m_positionBytes = static_cast<std::uint32_t>(target);
    }
    m_seekEvent.Set();
    return true;
}

std::int32_t CDirectMusicBuffer::GetPosition()
{
    if (!m_thread.IsRunning() || !m_format) {
        return 0;
    }
    return static_cast<std::int32_t>(BytesToMilliseconds(*m_format.Get(), m_positionBytes.load()));
}

std::int32_t CDirectMusicBuffer::GetLength()
{
    return m_thread.IsRunning() ? m_lengthMs.load() : 0;
}

unsigned CDirectMusicBuffer::ThreadProc()
{
    if (!PrepareStream()) {
        return static_cast<unsigned>(-1);
    }
    ++m_rounds;
    while (StreamStep()) {
        ++m_rounds;
    }
    std::lock_guard lock(m_bufferLock);
    // The device loops the buffer, so without this it would go on repeating the old contents after
    // the thread has ended.
    if (m_buffer) {
        m_buffer->Stop();
    }
    ++m_rounds;
    return 0;
}

bool CDirectMusicBuffer::PrepareStream()
{
    if (!m_data || !m_format || !IsReady()) {
        return false;
    }
    m_playsDone = 0;
    m_ended = false;
    m_endHalf = -1;
    m_halfSilent[0] = m_halfSilent[1] = false;
    m_segments[0].clear();
    m_segments[1].clear();
    const std::uint64_t start = FramesToBytes(*m_format.Get(), m_loopStartFrame);
    const std::uint64_t end = FramesToBytes(*m_format.Get(), m_loopEndFrame);
    if (m_loopStartFrame < 0 || m_loopEndFrame < 0 || start >= end || end > 0xFFFFFFFFu) {
        common::DebugOutput(
            common::Format("ループ位置エラー %d ～ %d\n"_sj, static_cast<int>(start), static_cast<int>(end)));
        return false;
    }
    m_startBytes = static_cast<std::uint32_t>(start);
    m_endBytes = static_cast<std::uint32_t>(end);
    if (m_data->Tell() < 0) {
        return false;
    }
    m_nextHalf = 0;
    {
        std::lock_guard fill(m_fillLock);
        FillHalf(0);
    }
    {
        std::lock_guard lock(m_bufferLock);
        if (!m_buffer || !m_buffer->SetCurrentPosition(0) || !m_buffer->Play(true)) {
            return false;
        }
    }
    UpdatePosition(0);
    m_nextHalf = 1;
    {
        std::lock_guard fill(m_fillLock);
        FillHalf(1);
    }
    // m_nextHalf names the half to refill once the cursor has left it, which is here the one now
    // playing.
    m_nextHalf = 0;
    return true;
}

// One round: handle at most one event, publish the position, then refill a half if the cursor has
// crossed over. False ends the thread.
bool CDirectMusicBuffer::StreamStep()
{
    switch (thread::CEvent::WaitAny({&m_stopEvent, &m_pauseEvent, &m_seekEvent}, 1)) {
        case 0:
            return false;
        case 1:
            if (!OnPauseEvent()) {
                return true;
            }
            break;
        case 2:
            if (!OnSeekEvent()) {
                return true;
            }
            break;
        default:
            break;
    }
    if (m_paused.load()) {
        return true;
    }
    std::uint32_t cursor = 0;
    {
        std::lock_guard lock(m_bufferLock);
        if (!m_buffer) {
            return true;
        }
        m_buffer->GetCurrentPosition(&cursor, nullptr);
    }
    UpdatePosition(cursor);
    const int entered = HalfOf(cursor);
    // The cursor has passed the last real data. A late round may find it already in the next half,
    // which the m_halfSilent test below catches.
    if (entered == m_endHalf && cursor >= m_endOffset) {
        return false;
    }
    if (entered == m_nextHalf) {
        return true;
    }
    // The cursor has entered the other half: the one it left gets the next data.
    std::lock_guard fill(m_fillLock);
    if (m_halfSilent[entered]) {
        return false;
    }
    // A fill that fails leaves m_nextHalf as it is, so the next round tries the same half again.
    if (FillHalf(m_nextHalf)) {
        m_nextHalf ^= 1;
    }
    return true;
}

bool CDirectMusicBuffer::OnPauseEvent()
{
    std::lock_guard lock(m_bufferLock);
    if (!m_buffer) {
        return false;
    }
    if (m_paused.load()) {
        m_buffer->Stop();
    } else {
        m_buffer->Play(true);
    }
    return true;
}

bool CDirectMusicBuffer::OnSeekEvent()
{
    if (!m_data) {
        return false;
    }
    std::int64_t asked = -1;
    {
        std::lock_guard position(m_positionLock);
        std::swap(asked, m_seekTarget);
    }
    if (asked < 0 || asked >= m_endBytes) {
        return true;
    }
    const auto target = static_cast<std::uint32_t>(asked);
    if (!m_data->Seek(target)) {
        return false;
    }
    {
        std::lock_guard fill(m_fillLock);
        std::lock_guard lock(m_bufferLock);
        if (!m_buffer) {
            return true;
        }
        std::uint32_t write = 0;
        m_buffer->GetCurrentPosition(nullptr, &write);
        const int half = HalfOf(write);
        const std::uint32_t end = half == 0 ? HalfSize() : m_bufferBytes;
        // Only the rest of the write cursor's half is rewritten here. The other half becomes the
        // next to refill, and StreamStep gives it the data that follows as soon as it finds the
        // play cursor outside it, even in this same round unless paused.
        m_nextHalf = half ^ 1;
        // What the rest of this half held is replaced from the write cursor on.
        auto& segments = m_segments[half];
        segments.erase(std::remove_if(segments.begin(), segments.end(),
                                      [write](const SSegment& s) { return s.offset >= write; }),
                       segments.end());
        for (SSegment& s : segments) {
            // With the write cursor at 1000, a segment at offset 600 with length 900 is cut to
            // 400.
            s.length = std::min(s.length, write - s.offset);
        }
        m_ended = false;
        m_endHalf = -1;
        m_halfSilent[0] = m_halfSilent[1] = false;
        // The last pass may already be in the buffer (a short sound is whole
        // in it as soon as it starts): the seek goes back into that pass, and
        // the sound ends at its end again.
        const std::int32_t playCount = m_playCount.load();
        if (playCount > 0 && m_playsDone >= playCount) {
            m_playsDone = playCount - 1;
        }
        platform::audio::SRegion first;
        platform::audio::SRegion second;
        if (end > write && m_buffer->Lock(write, end - write, false, first, second)) {
            ReadLooped(first.data, first.bytes, write, half);
            m_buffer->Unlock();
        }
    }
    std::lock_guard position(m_positionLock);
    // A SetPosition that came in meanwhile has already published its own target, which must stay.
    if (m_seekTarget < 0) {
        m_positionBytes = target;
    }
    return true;
}

// A failed read ends the sound: the rest of the half is silence and the next
// fill gives only silence, instead of the device looping its old contents.
bool CDirectMusicBuffer::FillHalf(int half)
{
    std::lock_guard lock(m_bufferLock);
    if (!m_buffer) {
        return false;
    }
    const std::uint32_t offset = half == 0 ? 0 : HalfSize();
    const std::uint32_t bytes = half == 0 ? HalfSize() : m_bufferBytes - HalfSize();
    platform::audio::SRegion first;
    platform::audio::SRegion second;
    if (!m_buffer->Lock(offset, bytes, false, first, second)) {
        return false;
    }
    m_segments[half].clear();
    // Taken before reading, so it is true only when an earlier fill reached the end and this half
    // holds nothing but silence. A half in which the sound ends midway keeps false.
    m_halfSilent[half] = m_ended;
    ReadLooped(first.data, first.bytes, offset, half);
    return m_buffer->Unlock();
}

// Fills count bytes from the data's current position and goes back to the loop start after each
// pass, so data before the loop start is not repeated. With 1000 bytes looped from 0, halves of
// 600 and a play count of 2, the fourth fill reads the last 200 bytes, raises m_playsDone to 2 and
// writes 400 bytes of silence, with m_endOffset at 600 + 200 = 800.
bool CDirectMusicBuffer::ReadLooped(std::uint8_t* destination, std::uint32_t count, std::uint32_t offset,
                                    int half)
{
    std::uint32_t done = 0;
    const auto silence = [&] {
        std::memset(destination + done, platform::audio::SilenceByte(m_format->GetBitsPerSample()),
                    count - done);
        if (count > done) {
            AddSegment(half, {offset + done, count - done, m_endBytes, true});
        }
        // Only the first silence marks the end; later silent fills must not move it.
        if (!m_ended) {
            m_endHalf = half;
            m_endOffset = offset + done;
        }
        m_ended = true;
    };
    const std::int64_t tell = m_data->Tell();
    if (tell < 0) {
        silence();
        return false;
    }
    std::uint32_t position = static_cast<std::uint32_t>(tell);
    while (done < count) {
        const std::int32_t playCount = m_playCount.load();
        if (m_ended || (playCount > 0 && m_playsDone >= playCount)) {
            silence();
            return true;
        }
        if (position < m_endBytes) {
            const std::uint32_t k = std::min(m_endBytes - position, count - done);
            std::uint32_t delivered = 0;
            if (!m_data->Read(destination + done, k, &delivered) || delivered != k) {
                silence();
                return false;
            }
            AddSegment(half, {offset + done, k, position, false});
            position += k;
            done += k;
        }
        if (position >= m_endBytes) {
            // Endless play does not raise m_playsDone. Once the count is reached, the loop goes on
            // to the silence branch, or ends if the half is exactly full, and then the next fill
            // starts with the silence.
            if (playCount > 0 && ++m_playsDone >= playCount) {
                continue;
            }
            if (!m_data->Seek(m_startBytes)) {
                silence();
                return false;
            }
            position = m_startBytes;
        }
    }
    return true;
}

void CDirectMusicBuffer::AddSegment(int half, const SSegment& segment)
{
    m_segments[half].push_back(segment);
}

void CDirectMusicBuffer::UpdatePosition(std::uint32_t cursor)
{
    std::lock_guard position(m_positionLock);
    if (m_seekTarget >= 0) {
        return;
    }
    for (const SSegment& s : m_segments[HalfOf(cursor)]) {
        if (cursor >= s.offset && cursor - s.offset < s.length) {
            // Cursor 1250 in a segment at offset 1000 with data position 5000 gives 5250. A silent
            // segment carries m_endBytes, so the position rests at the end while silence plays. A
            // cursor in no segment leaves the position unchanged.
            m_positionBytes = s.silent ? s.dataPosition : s.dataPosition + (cursor - s.offset);
            return;
        }
    }
}

}  // namespace tamber
