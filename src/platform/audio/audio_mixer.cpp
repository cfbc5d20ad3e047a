/*
 * Sums playing sound buffers into 16-bit stereo at the output rate. Mix takes the mixer's one
 * lock, clears a 32-bit accumulator a block at a time, lets each playing buffer add itself through
 * MixInto, and clips the sum at the end. MixInto picks a path by format: plain 16-bit stereo,
 * other layouts at the output rate, or a speex filter for other rates. The control calls take the
 * same lock, so they wait for a running Mix. A buffer shares ownership of its mixer, while the
 * mixer lists buffers by raw pointer until their destructors take them off.
 */
#include "platform/audio/audio_mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <speex/speex_resampler.h>

namespace platform::audio {

namespace {

// Accumulated in blocks so a long request needs no large scratch.
constexpr std::uint32_t kBlockFrames = 1024;
// Gains are fixed point with 15 fraction bits. A 16-bit sample times this is at most 2^30 in
// magnitude, so the product fits 32 bits before the shift back.
constexpr std::int32_t kUnityGain = 1 << 15;
constexpr std::uint32_t kGroup = 8;
// Frames converted or resampled at a time, on the stack.
constexpr std::uint32_t kStageFrames = 512;
// The library's default: at least 90 dB of image rejection for tones up to
// nine tenths of the source band, at about a millisecond of one core per
// second of mono sound.
constexpr int kResamplerQuality = SPEEX_RESAMPLER_QUALITY_DEFAULT;

// Example: -2000 gives a factor of 0.1 and a gain of 3277. Near the bottom the gain rounds to 0
// before the volume reaches -10000 (-9700 gives 0.46, so 0), and such a buffer takes the silent
// paths.
std::int32_t GainToFixed(std::int32_t hundredthsDb)
{
    return static_cast<std::int32_t>(std::lround(GainFromHundredthsDb(hundredthsDb) * kUnityGain));
}

// To the nearest integer, halves away from zero; the filter's output stays
// within a few times the 16-bit range.
std::int32_t Rounded(float value)
{
    // The cast truncates towards zero, so the half is added away from zero: 2.5 becomes 3 and -2.5
    // becomes -3.
    return static_cast<std::int32_t>(value + (value < 0.0f ? -0.5f : 0.5f));
}

}  // namespace

// CreateBuffer relies on this before it constructs a buffer: the constructor divides by the frame
// size, which would be zero with no channels or bits.
bool IsMixable(const SPcmFormat& format)
{
    return (format.channels == 1 || format.channels == 2) && (format.bits == 8 || format.bits == 16) &&
           format.rate >= 1000 && format.rate <= 192000;
}

float GainFromHundredthsDb(std::int32_t hundredthsDb)
{
    if (hundredthsDb <= kVolumeSilent) {
        return 0.0f;
    }
    if (hundredthsDb >= kVolumeFull) {
        return 1.0f;
    }
    // Amplitude decibels: 20 dB is a factor of ten, and 20 dB is 2000 hundredths.
    return static_cast<float>(std::pow(10.0, hundredthsDb / 2000.0));
}

// The step is source frames per output frame in 32.32 fixed point: exactly 1 << 32 at the output
// rate, half of that for 22050 Hz.
CSecondaryBuffer::CSecondaryBuffer(std::shared_ptr<CMixer> mixer, const SPcmFormat& format,
                                   std::uint32_t bytes)
    : m_mixer(std::move(mixer)),
      m_format(format),
      m_blockAlign(format.BlockAlign()),
      m_frameCount(bytes / format.BlockAlign()),
      m_ring(bytes, SilenceByte(format.bits)),
      m_step((static_cast<std::uint64_t>(format.rate) << 32) / kOutputRate)
{
    if (format.rate != kOutputRate) {
        int error = 0;
        // A failure leaves the pointer null, and CreateBuffer then discards the buffer; without
        // that check MixInto would take it for one at the output rate.
        m_resampler.reset(
            speex_resampler_init(format.channels, format.rate, kOutputRate, kResamplerQuality, &error));
        if (m_resampler) {
            // Counted in source frames, the unit in which the tail is later fed through.
            m_filterDelay = static_cast<std::uint32_t>(speex_resampler_get_input_latency(m_resampler.get()));
        }
    }
}

void CSecondaryBuffer::SResamplerDeleter::operator()(SpeexResamplerState_* state) const
{
    speex_resampler_destroy(state);
}

// Waits for a running Mix, so the mixer never meets a half-destroyed buffer. The guard lets go
// before the members die, and m_mixer keeps the mutex alive until then.
CSecondaryBuffer::~CSecondaryBuffer()
{
    std::lock_guard lock(m_mixer->m_lock);
    auto& list = m_mixer->m_buffers;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

// The lock is held only to read the cursor, not while the caller writes. The regions point
// straight into the ring, which is never resized, so they stay valid as long as the buffer lives.
bool CSecondaryBuffer::Lock(std::uint32_t offset, std::uint32_t bytes, bool fromWriteCursor, SRegion& first,
                            SRegion& second)
{
    first = {};
    second = {};
    const std::uint32_t size = Size();
    if (fromWriteCursor) {
        std::lock_guard lock(m_mixer->m_lock);
        offset = m_frame * m_blockAlign;
    }
    if (bytes == 0 || bytes > size || offset >= size) {
        return false;
    }
    // With 1000 bytes in the ring, 300 bytes from offset 800 give 200 at the end and 100 at the
    // start. The check above keeps the subtraction from going below zero.
    const std::uint32_t head = std::min(bytes, size - offset);
    first = {m_ring.data() + offset, head};
    if (head < bytes) {
        second = {m_ring.data(), bytes - head};
    }
    return true;
}

// Nothing to commit: the caller has written into the ring itself.
bool CSecondaryBuffer::Unlock()
{
    return true;
}

bool CSecondaryBuffer::Play(bool looping)
{
    std::lock_guard lock(m_mixer->m_lock);
    m_looping = looping;
    // On a buffer already playing only the loop flag changes; the cursor runs on without a
    // restart.
    if (!m_playing) {
        m_playing = true;
        m_fraction = 0;
    }
    return true;
}

bool CSecondaryBuffer::Stop()
{
    std::lock_guard lock(m_mixer->m_lock);
    // A second Stop does not notify again. The callback runs on the thread that called Stop, with
    // the lock held.
    if (m_playing) {
        m_playing = false;
        if (m_notify) {
            m_notify();
        }
    }
    return true;
}

// Works while playing or stopped. With 4-byte frames, offset 7 lands on frame 1.
bool CSecondaryBuffer::SetCurrentPosition(std::uint32_t offset)
{
    if (offset >= Size()) {
        return false;
    }
    std::lock_guard lock(m_mixer->m_lock);
    m_frame = offset / m_blockAlign;
    m_fraction = 0;
    // Ends a tail in progress, so playing goes on from the new frame; the stale mark keeps sound
    // from the old place out of the filter.
    m_drainLeft = 0;
    m_historyStale = true;
    return true;
}

void CSecondaryBuffer::GetCurrentPosition(std::uint32_t* play, std::uint32_t* write) const
{
    std::lock_guard lock(m_mixer->m_lock);
    const std::uint32_t at = m_frame * m_blockAlign;
    if (play != nullptr) {
        *play = at;
    }
    if (write != nullptr) {
        *write = at;
    }
}

bool CSecondaryBuffer::SetVolume(std::int32_t hundredthsDb)
{
    if (hundredthsDb < kVolumeSilent || hundredthsDb > kVolumeFull) {
        return false;
    }
    // Worked out before the lock is taken, so the mixing thread does not wait for the power
    // function.
    const std::int32_t gain = GainToFixed(hundredthsDb);
    std::lock_guard lock(m_mixer->m_lock);
    m_volume = hundredthsDb;
    m_gain = gain;
    return true;
}

std::int32_t CSecondaryBuffer::GetVolume() const
{
    std::lock_guard lock(m_mixer->m_lock);
    return m_volume;
}

void CSecondaryBuffer::SetStopNotification(std::function<void()> notify)
{
    std::lock_guard lock(m_mixer->m_lock);
    m_notify = std::move(notify);
}

std::uint32_t CSecondaryBuffer::GetStatus() const
{
    std::lock_guard lock(m_mixer->m_lock);
    // The loop bit shows only together with the playing bit, though the flag itself outlives a
    // stop.
    return (m_playing ? kStatusPlaying : 0) | (m_playing && m_looping ? kStatusLooping : 0);
}

// Expects the mixer's lock to be held. The callback comes last, once the buffer is at rest and
// rewound.
void CSecondaryBuffer::EndOnce()
{
    m_playing = false;
    m_frame = 0;
    m_fraction = 0;
    m_drainLeft = 0;
    m_historyStale = true;
    if (m_notify) {
        m_notify();
    }
}

void CSecondaryBuffer::MixInto(std::int32_t* accumulator, std::uint32_t frames)
{
    // The paths below divide by the ring's length or loop until it is used up, so an empty ring
    // must not reach them.
    if (m_frameCount == 0) {
        if (!m_looping) {
            EndOnce();
        }
        return;
    }
    if (m_resampler) {
        MixResampled(accumulator, frames);
    } else if (m_format.channels == 2 && m_format.bits == 16) {
        MixPlainStereo(accumulator, frames);
    } else {
        MixConverted(accumulator, frames);
    }
}

// The common case gets a loop over contiguous runs that the compiler can vectorise.
void CSecondaryBuffer::MixPlainStereo(std::int32_t* accumulator, std::uint32_t frames)
{
    const std::int32_t gain = m_gain;
    std::uint32_t done = 0;
    while (done < frames && m_playing) {
        // At most up to the ring's end. With 1024 frames asked and 300 left, a looping buffer does
        // 300 and then goes on from frame 0.
        const std::uint32_t run = std::min(frames - done, m_frameCount - m_frame);
        if (gain != 0) {
            // Room for one block, which is the most Mix asks for. Copying also turns the ring's
            // bytes into properly aligned samples.
            std::int16_t samples[2 * kBlockFrames];
            std::memcpy(samples, m_ring.data() + static_cast<std::size_t>(m_frame) * 4,
                        static_cast<std::size_t>(run) * 4);
            std::int32_t* out = accumulator + static_cast<std::size_t>(done) * 2;
            const std::uint32_t count = run * 2;
            std::uint32_t i = 0;
            // Groups of a fixed size, which the compiler turns into vector code.
            for (; i + kGroup <= count; i += kGroup) {
#pragma GCC unroll 8
                for (std::uint32_t k = 0; k < kGroup; ++k) {
                    out[i + k] += (samples[i + k] * gain) >> 15;
                }
            }
            // What does not fill a group: 301 frames are 602 samples, 75 groups and 2 left over.
            for (; i < count; ++i) {
                out[i] += (samples[i] * gain) >> 15;
            }
        }
        // Outside the gain test, so a muted buffer keeps its time and still ends and notifies.
        done += run;
        m_frame += run;
        if (m_frame == m_frameCount) {
            if (m_looping) {
                m_frame = 0;
            } else {
                // Clears m_playing, which also ends the outer loop.
                EndOnce();
            }
        }
    }
}

void CSecondaryBuffer::MoveSilently(std::uint32_t frames)
{
    // At 22050 Hz, 1024 output frames move the cursor by 512. The fraction carries over, so odd
    // requests lose no half frames.
    const std::uint64_t total = m_fraction + m_step * frames;
    const std::uint64_t next = m_frame + (total >> 32);
    m_fraction = total & 0xFFFFFFFFu;
    if (next < m_frameCount) {
        m_frame = static_cast<std::uint32_t>(next);
    } else if (m_looping) {
        // A modulo, since one request may pass a short ring several times: from frame 90 of 100,
        // 512 frames on is 602, which gives frame 2.
        m_frame = static_cast<std::uint32_t>(next % m_frameCount);
    } else {
        EndOnce();
    }
}

// Output rate only: every output frame is one source frame.
void CSecondaryBuffer::MixConverted(std::int32_t* accumulator, std::uint32_t frames)
{
    if (m_gain == 0) {
        // Silent voices only move on.
        MoveSilently(frames);
        return;
    }
    const bool stereo = m_format.channels == 2;
    if (m_format.bits == 16) {
        stereo ? MixFrames<true, true>(accumulator, frames) : MixFrames<false, true>(accumulator, frames);
    } else {
        stereo ? MixFrames<true, false>(accumulator, frames) : MixFrames<false, false>(accumulator, frames);
    }
}

// The source position runs in 32.32 fixed point (a step of one frame here);
// each run ends before the ring does, so the inner loop has no wrap test.
template <bool kStereo, bool kWide>
void CSecondaryBuffer::MixFrames(std::int32_t* accumulator, std::uint32_t frames)
{
    constexpr std::size_t kBlock = (kStereo ? 2 : 1) * (kWide ? 2 : 1);
    const std::int32_t gain = m_gain;
    const std::uint8_t* ring = m_ring.data();
    const std::uint64_t step = m_step;
    const std::uint64_t end = static_cast<std::uint64_t>(m_frameCount) << 32;
    std::uint64_t position = static_cast<std::uint64_t>(m_frame) << 32 | m_fraction;
    std::uint32_t done = 0;
    while (done < frames) {
        // Output frames whose source frame still lies inside the ring.
        const std::uint64_t left = (end - position + step - 1) / step;
        // The division above rounds up, so a last partial step still counts. From frame 90 of 100
        // with a step of one frame, it gives 10.
        const auto run = static_cast<std::uint32_t>(std::min<std::uint64_t>(frames - done, left));
        std::int32_t* out = accumulator + static_cast<std::size_t>(done) * 2;
        for (std::uint32_t i = 0; i < run; ++i) {
            const std::uint8_t* at = ring + static_cast<std::size_t>(position >> 32) * kBlock;
            std::int32_t l;
            std::int32_t r;
            if constexpr (kWide) {
                std::int16_t pair[2];
                std::memcpy(pair, at, kStereo ? 4 : 2);
                l = pair[0];
                r = kStereo ? pair[1] : l;
            } else {
                // Unsigned 8-bit samples rest at 128: 128 becomes 0, 255 becomes 32512 and 0
                // becomes -32768.
                l = (at[0] - 128) * 256;
                r = kStereo ? (at[1] - 128) * 256 : l;
            }
            out[2 * i] += (l * gain) >> 15;
            out[2 * i + 1] += (r * gain) >> 15;
            position += step;
        }
        done += run;
        if (position >= end) {
            if (!m_looping) {
                // Returns without storing the local position, which would undo the rewind to frame
                // 0.
                EndOnce();
                return;
            }
            position %= end;
        }
    }
    m_frame = static_cast<std::uint32_t>(position >> 32);
    m_fraction = position & 0xFFFFFFFFu;
}

// Does not wrap: the caller keeps the range within the ring. Samples are not scaled to 1.0, so the
// filter's output can go into the accumulator as it is.
void CSecondaryBuffer::ReadFloat(float* destination, std::uint32_t frames) const
{
    const std::uint32_t samples = frames * m_format.channels;
    const std::uint8_t* at = m_ring.data() + static_cast<std::size_t>(m_frame) * m_blockAlign;
    if (m_format.bits == 16) {
        for (std::uint32_t i = 0; i < samples; ++i) {
            std::int16_t sample;
            std::memcpy(&sample, at + 2 * static_cast<std::size_t>(i), 2);
            destination[i] = sample;
        }
    } else {
        for (std::uint32_t i = 0; i < samples; ++i) {
            destination[i] = static_cast<float>((at[i] - 128) * 256);
        }
    }
}

// The filter takes in source frames only as far as the output it is asked for
// needs them, so the play cursor is exactly what it has taken in: frames ahead
// of the cursor may still be written, as at the output rate.
void CSecondaryBuffer::MixResampled(std::int32_t* accumulator, std::uint32_t frames)
{
    if (m_gain == 0) {
        // Nothing is heard: the cursor moves by the rates, and what the
        // filter holds is no longer what comes before it.
        m_historyStale = true;
        // The source is used up and its tail would be unheard, so the play ends at once.
        if (m_drainLeft > 0) {
            EndOnce();
        } else {
            MoveSilently(frames);
        }
        return;
    }
    SpeexResamplerState_* resampler = m_resampler.get();
    // The reset waits until here, so other methods need only set the flag.
    if (m_historyStale) {
        speex_resampler_reset_mem(resampler);
        m_historyStale = false;
    }
    const float gain = static_cast<float>(m_gain) / kUnityGain;
    const bool stereo = m_format.channels == 2;
    float input[kStageFrames * 2];
    float output[kStageFrames * 2];
    std::uint32_t done = 0;
    while (done < frames && m_playing) {
        // For 512 frames from 22050 Hz the next step offers 257 source frames: 256 and the extra
        // one.
        const std::uint32_t wanted = std::min(frames - done, kStageFrames);
        // What that output needs, and a frame more; what the filter does not
        // take stays ahead of the cursor.
        const auto needed = static_cast<std::uint32_t>(
            (static_cast<std::uint64_t>(wanted) * m_format.rate + kOutputRate - 1) / kOutputRate + 1);
        // Both counts go in as limits and come back as what speex really consumed and produced.
        spx_uint32_t taken;
        spx_uint32_t made = wanted;
        if (m_drainLeft > 0) {
            // Silence after the end of a play once brings out the filter's tail.
            taken = std::min(needed, m_drainLeft);
            // Speex takes a null input as zeros, so the ring is not read and the input array's
            // size sets no limit.
            speex_resampler_process_interleaved_float(resampler, nullptr, &taken, output, &made);
        } else {
            // Bounded by the need, the ring's end and the input array. At 192000 Hz the need is
            // 2231 frames, so each round takes at most 512 and the loop makes up the rest.
            taken = std::min({needed, m_frameCount - m_frame, kStageFrames});
            ReadFloat(input, taken);
            speex_resampler_process_interleaved_float(resampler, input, &taken, output, &made);
        }
        std::int32_t* out = accumulator + static_cast<std::size_t>(done) * 2;
        for (std::uint32_t i = 0; i < made; ++i) {
            // Mono output holds one sample per frame, which goes to both sides.
            const float left = stereo ? output[2 * i] : output[i];
            const float right = stereo ? output[2 * i + 1] : output[i];
            out[2 * i] += Rounded(left * gain);
            out[2 * i + 1] += Rounded(right * gain);
        }
        done += made;
        if (m_drainLeft > 0) {
            m_drainLeft -= std::min<std::uint32_t>(taken, m_drainLeft);
            // Also ends when the filter makes no progress, which would otherwise loop forever.
            if (m_drainLeft == 0 || (taken == 0 && made == 0)) {
                EndOnce();
            }
            continue;
        }
        m_frame += taken;
        if (m_frame == m_frameCount) {
            if (m_looping) {
                // The filter keeps its history here, so the end of the sound runs into its start
                // without a break.
                m_frame = 0;
            } else if (m_filterDelay > 0) {
                // The cursor stays on the last frame while the tail plays.
                m_frame = m_frameCount - 1;
                // The delay is half the filter's length, so twice the delay passes the whole
                // filter. The buffer counts as playing until this is used up, and only then
                // notifies.
                m_drainLeft = 2 * m_filterDelay;
            } else {
                EndOnce();
            }
        }
        // No progress, so the loop gives up; this buffer adds nothing more to the block.
        if (taken == 0 && made == 0) {
            break;
        }
    }
}

std::shared_ptr<CMixer> CMixer::Create()
{
    // The constructor is private, so make_shared cannot reach it. CreateBuffer needs a mixer owned
    // by a shared pointer.
    return std::shared_ptr<CMixer>(new CMixer());
}

std::unique_ptr<CSecondaryBuffer> CMixer::CreateBuffer(const SPcmFormat& format, std::uint32_t bytes)
{
    if (!IsMixable(format) || bytes < format.BlockAlign()) {
        return nullptr;
    }
    std::unique_ptr<CSecondaryBuffer> buffer(new CSecondaryBuffer(shared_from_this(), format, bytes));
    // Tested before the lock is taken: the discarded buffer's destructor takes the same lock.
    if (format.rate != kOutputRate && !buffer->m_resampler) {
        return nullptr;
    }
    std::lock_guard lock(m_lock);
    m_buffers.push_back(buffer.get());
    return buffer;
}

void CMixer::Mix(std::int16_t* output, std::uint32_t frames)
{
    // Held for the whole request, so a control call takes effect between requests, not between
    // blocks.
    std::lock_guard lock(m_lock);
    m_accumulator.resize(static_cast<std::size_t>(kBlockFrames) * 2);
    while (frames > 0) {
        const std::uint32_t block = std::min(frames, kBlockFrames);
        std::int32_t* sum = m_accumulator.data();
        std::fill(sum, sum + static_cast<std::size_t>(block) * 2, 0);
        // The list must not change during this walk; stop callbacks run inside it.
        for (CSecondaryBuffer* buffer : m_buffers) {
            if (buffer->m_playing) {
                buffer->MixInto(sum, block);
            }
        }
        std::uint32_t i = 0;
        for (; i + kGroup <= block * 2; i += kGroup) {
#pragma GCC unroll 8
            for (std::uint32_t k = 0; k < kGroup; ++k) {
                // Clipping waits for the full sum, so loud buffers of opposite sign can cancel
                // first. The 32-bit sum has room for tens of thousands of full-scale voices.
                output[i + k] = static_cast<std::int16_t>(std::clamp(sum[i + k], -32768, 32767));
            }
        }
        for (; i < block * 2; ++i) {
            output[i] = static_cast<std::int16_t>(std::clamp(sum[i], -32768, 32767));
        }
        output += static_cast<std::size_t>(block) * 2;
        frames -= block;
        // Counts silence too, so it advances even when nothing plays.
        m_framesMixed += block;
    }
}

std::uint64_t CMixer::FramesMixed() const
{
    std::lock_guard lock(m_lock);
    return m_framesMixed;
}

std::size_t CMixer::BufferCount() const
{
    std::lock_guard lock(m_lock);
    return m_buffers.size();
}

// Includes buffers whose source has ended but whose filter tail is still coming out.
std::size_t CMixer::PlayingCount() const
{
    std::lock_guard lock(m_lock);
    return static_cast<std::size_t>(std::count_if(m_buffers.begin(), m_buffers.end(),
                                                  [](const CSecondaryBuffer* b) { return b->m_playing; }));
}

}  // namespace platform::audio
