// The streaming buffer: one second of device buffer in the sound's own format,
// refilled half by half from the sound data by a playback thread, with loop
// points, a play count, pause, resume and seeking.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "base/thread.h"
#include "platform/audio/audio_device.h"
#include "sound/sound_buffer.h"

namespace tamber {

class CDirectMusicBuffer : public common::SuicideRefCounter<ISoundBuffer> {
public:
    CDirectMusicBuffer(std::shared_ptr<platform::audio::CAudioDevice> device,
                       std::atomic<bool>* deviceLostReported);
    ~CDirectMusicBuffer() override;

    bool Create(ISoundData* data, IWaveFormat* format) override;
    bool Clear() override;
    bool Play() override;
    bool Stop() override;
    bool IsPlaying() override { return !m_paused.load() && m_thread.IsRunning(); }
    bool SetVolume(float volume) override;
    float GetVolume() override { return m_volume.load(); }
    std::int32_t GetPosition() override;
    std::int32_t GetLength() override;
    bool SetPlayCount(std::int32_t count) override;
    std::int32_t GetPlayCount() override { return m_playCount.load(); }
    // (0, 0), as a sound without loop cells gives, means the whole data.
    bool SetLoopPoints(std::int32_t startFrame, std::int32_t endFrame) override;
    bool Pause() override;
    bool Resume() override;
    bool IsPaused() override { return m_paused.load(); }
    bool SetPosition(std::int32_t milliseconds) override;

    // Rounds the playback thread has finished since it started; each looks at
    // the play cursor once and takes the pause, seek or refill then due. An
    // owner that pumps the mixer by hand waits for two more after a pull (or
    // a seek) to know the thread has seen it, instead of sleeping on a guess.
    std::uint64_t Rounds() const { return m_rounds.load(); }

private:
    // What one stretch of the device buffer holds: data from a position, or
    // silence after the end.
    struct SSegment {
        std::uint32_t offset;
        std::uint32_t length;
        std::uint32_t dataPosition;
        bool silent;
    };

    unsigned ThreadProc();
    // Ends a running playback thread and waits for any; true when one ran.
    // The stop lock is held.
    bool EndThread();
    bool PrepareStream();
    bool StreamStep();
    bool OnPauseEvent();
    bool OnSeekEvent();
    bool FillHalf(int half);
    bool ReadLooped(std::uint8_t* destination, std::uint32_t count, std::uint32_t offset, int half);
    void AddSegment(int half, const SSegment& segment);
    void UpdatePosition(std::uint32_t cursor);
    bool IsReady();
    std::uint32_t HalfSize() const { return m_bufferBytes / 2; }
    int HalfOf(std::uint32_t cursor) const { return cursor < HalfSize() ? 0 : 1; }

    std::atomic<float> m_volume{0.0f};
    std::atomic<bool>* m_deviceLostReported;
    std::uint32_t m_bufferBytes = 1;
    std::shared_ptr<platform::audio::CAudioDevice> m_device;
    std::unique_ptr<platform::audio::CSecondaryBuffer> m_buffer;
    SoundDataPtr m_data;

    std::atomic<std::int32_t> m_playCount{0};
    std::int32_t m_playsDone = 0;
    std::int32_t m_loopStartFrame = 0;
    std::int32_t m_loopEndFrame = 0;
    std::uint32_t m_startBytes = 0;
    std::uint32_t m_endBytes = 0;

    std::atomic<std::uint32_t> m_positionBytes{0};
    // A position asked for and not yet taken by the playback thread (-1: none),
    // kept apart from the heard position that the thread keeps rewriting, so
    // that a seek asked while the thread starts or measures is not lost.
    std::int64_t m_seekTarget = -1;
    WaveFormatPtr m_format;
    int m_nextHalf = 0;
    // Playback thread only.
    std::vector<SSegment> m_segments[2];
    bool m_halfSilent[2] = {false, false};
    // Set once the play count is reached or a read fails: only silence follows.
    bool m_ended = false;
    // Where in the device buffer that silence begins (half -1 while the data
    // goes on): the sound has been heard to its end once the play cursor gets
    // there, which can be most of a half before the cursor enters a silent half.
    int m_endHalf = -1;
    std::uint32_t m_endOffset = 0;

    std::atomic<bool> m_paused{false};
    std::atomic<std::int32_t> m_lengthMs{0};
    std::atomic<std::uint64_t> m_rounds{0};

    thread::CThread m_thread;
    thread::CEvent m_stopEvent;
    thread::CEvent m_pauseEvent;
    thread::CEvent m_seekEvent;
    std::mutex m_positionLock;
    std::mutex m_bufferLock;
    std::mutex m_fillLock;
    std::mutex m_stopLock;
};

}  // namespace tamber
