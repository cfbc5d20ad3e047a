// Secondary sound buffers and the software mixer that sums them into one
// 44100 Hz stereo 16-bit stream. The mixer is plain code: an output device pulls
// from it, and tests pump it frame by frame.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

struct SpeexResamplerState_;

namespace platform::audio {

inline constexpr std::uint32_t kOutputRate = 44100;
inline constexpr std::uint32_t kOutputChannels = 2;

// Attenuation in hundredths of a decibel, as the engine's volume conversion gives it.
inline constexpr std::int32_t kVolumeSilent = -10000;
inline constexpr std::int32_t kVolumeFull = 0;

// Status bits of a secondary buffer.
inline constexpr std::uint32_t kStatusPlaying = 0x1;
inline constexpr std::uint32_t kStatusLooping = 0x4;

// PCM of a secondary buffer: 1 or 2 channels, 8 (unsigned) or 16 (signed) bits,
// any rate from 1000 to 192000 Hz; the mixer converts to its own output. A rate
// other than the output's goes through a band-limited resampler, so a sound at
// 22050 Hz leaves no mirror images of its tones above its own band. (The sound
// engine hands the mixer only 22050 and 44100 Hz: its buffers refuse the rest.)
struct SPcmFormat {
    std::uint16_t channels = 0;
    std::uint32_t rate = 0;
    std::uint16_t bits = 0;

    std::uint32_t BlockAlign() const { return static_cast<std::uint32_t>(channels) * bits / 8; }
};

bool IsMixable(const SPcmFormat& format);

// The byte every sample of a silent stretch holds: unsigned 8-bit samples rest
// half way up their range, at 0x80 (0x00 is their lowest level), signed 16-bit
// ones at 0. A new buffer starts silent, and whatever pads a buffer uses it.
constexpr std::uint8_t SilenceByte(std::uint32_t bitsPerSample)
{
    return bitsPerSample == 8 ? 0x80 : 0x00;
}

// The linear factor of an attenuation, 1.0 at 0 and 0.0 at -10000 or below.
float GainFromHundredthsDb(std::int32_t hundredthsDb);

// One contiguous piece of a locked buffer.
struct SRegion {
    std::uint8_t* data = nullptr;
    std::uint32_t bytes = 0;
};

class CMixer;

// A byte ring in the sound's own format, with a play cursor the mixer advances.
// Every operation may be called from any thread.
class CSecondaryBuffer {
public:
    ~CSecondaryBuffer();
    CSecondaryBuffer(const CSecondaryBuffer&) = delete;
    CSecondaryBuffer& operator=(const CSecondaryBuffer&) = delete;

    const SPcmFormat& Format() const { return m_format; }
    std::uint32_t Size() const { return static_cast<std::uint32_t>(m_ring.size()); }

    // Hands out `bytes` from `offset` (or from the write cursor) as one region, or
    // two when the range wraps past the end. False for an empty or oversized range
    // or an offset outside the ring. The mixer never reads ahead of the play
    // cursor, so bytes behind it may be written until the cursor comes round.
    bool Lock(std::uint32_t offset, std::uint32_t bytes, bool fromWriteCursor, SRegion& first,
              SRegion& second);
    bool Unlock();

    // Starts from the current position; a buffer played once stops at its end,
    // goes back to 0 and notifies.
    bool Play(bool looping);
    // Stops where it is and notifies when it was playing.
    bool Stop();
    // False for an offset outside the ring; the offset is aligned down to a frame.
    bool SetCurrentPosition(std::uint32_t offset);
    // The write cursor equals the play cursor: the mixer reads a frame only at the
    // moment it moves the play cursor past it.
    void GetCurrentPosition(std::uint32_t* play, std::uint32_t* write) const;
    // False (nothing changed) outside -10000..0.
    bool SetVolume(std::int32_t hundredthsDb);
    std::int32_t GetVolume() const;
    // Called on the mixing thread, with the mixer locked, each time the buffer
    // stops: it must not call back into the mixer or its buffers.
    void SetStopNotification(std::function<void()> notify);
    std::uint32_t GetStatus() const;

private:
    friend class CMixer;
    CSecondaryBuffer(std::shared_ptr<CMixer> mixer, const SPcmFormat& format, std::uint32_t bytes);

    // Adds up to `frames` output frames into the accumulator; the mixer's lock is held.
    void MixInto(std::int32_t* accumulator, std::uint32_t frames);
    void MixPlainStereo(std::int32_t* accumulator, std::uint32_t frames);
    void MixConverted(std::int32_t* accumulator, std::uint32_t frames);
    template <bool kStereo, bool kWide>
    void MixFrames(std::int32_t* accumulator, std::uint32_t frames);
    void MixResampled(std::int32_t* accumulator, std::uint32_t frames);
    // Up to `frames` frames from the play cursor as floats at 16-bit scale.
    void ReadFloat(float* destination, std::uint32_t frames) const;
    // Moves the cursor as far as `frames` output frames take it, mixing nothing.
    void MoveSilently(std::uint32_t frames);
    void EndOnce();

    struct SResamplerDeleter {
        void operator()(SpeexResamplerState_* state) const;
    };

    std::shared_ptr<CMixer> m_mixer;
    SPcmFormat m_format;
    std::uint32_t m_blockAlign;
    std::uint32_t m_frameCount;
    std::vector<std::uint8_t> m_ring;

    // Guarded by the mixer's lock.
    std::uint32_t m_frame = 0;
    std::uint64_t m_fraction = 0;
    std::uint64_t m_step;
    bool m_playing = false;
    bool m_looping = false;
    std::int32_t m_volume = kVolumeFull;
    std::int32_t m_gain = 1 << 15;
    std::function<void()> m_notify;
    // Rates other than the output's. The filter holds the last frames it took
    // in; they are dropped when the cursor is moved, when a play ends and when
    // the buffer went on unheard. Output lags the play cursor by the filter's
    // delay, so a play once ends after silence as long as the filter is has
    // been fed through, bringing out its last frame and the ringing after it.
    std::unique_ptr<SpeexResamplerState_, SResamplerDeleter> m_resampler;
    std::uint32_t m_filterDelay = 0;
    std::uint32_t m_drainLeft = 0;
    bool m_historyStale = false;
};

class CMixer : public std::enable_shared_from_this<CMixer> {
public:
    static std::shared_ptr<CMixer> Create();
    CMixer(const CMixer&) = delete;
    CMixer& operator=(const CMixer&) = delete;

    // Null for a format the mixer does not take or a size below one frame.
    std::unique_ptr<CSecondaryBuffer> CreateBuffer(const SPcmFormat& format, std::uint32_t bytes);

    // Writes `frames` interleaved stereo frames: the sum of every playing buffer,
    // clipped to 16 bits.
    void Mix(std::int16_t* output, std::uint32_t frames);
    // Output frames mixed so far.
    std::uint64_t FramesMixed() const;
    std::size_t BufferCount() const;
    std::size_t PlayingCount() const;

private:
    friend class CSecondaryBuffer;
    CMixer() = default;

    mutable std::mutex m_lock;
    std::vector<CSecondaryBuffer*> m_buffers;
    std::vector<std::int32_t> m_accumulator;
    std::uint64_t m_framesMixed = 0;
};

}  // namespace platform::audio
