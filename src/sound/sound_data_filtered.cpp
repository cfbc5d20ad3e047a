/*
 * Runs PCM from another sound source through a chain of filters and delivers PCM again. Read turns
 * source bytes into one float plane per channel, lets each filter work on the planes in turn, and
 * packs the result back into interleaved frames; a chain of just one time stretch is streamed in
 * pieces instead. When a mono source is widened to stereo, callers count in stereo bytes while the
 * source counts in mono bytes, so Read, Seek, Tell and GetSize convert by a factor of two. Read
 * sizes m_scratch before either reading path uses it.
 */
#include "sound/sound_data_filtered.h"

#include <algorithm>
#include <cstring>

#include "platform/large_pages.h"

namespace tamber {

namespace {

// Held to [low, high] by selects rather than branches, so that the loops over
// a piece vectorise; NaN gives low.
float Held(float value, float low, float high)
{
    const float raised = value > low ? value : low;
    return raised < high ? raised : high;
}

// Truncated toward zero and held to the sample's range: a filter that overshoots
// gives a clipped peak, never the wrapped noise of keeping the low bits.
template <bool kWide>
void StoreSample(std::uint8_t* bytes, std::size_t index, float value)
{
    if constexpr (kWide) {
        // The clamp must precede the cast, as converting a float outside the integer's range is
        // undefined. 40000.0 is stored as 32767.
        const auto s = static_cast<std::int16_t>(static_cast<std::int32_t>(Held(value, -32768.0f, 32767.0f)));
        std::memcpy(bytes + index * 2, &s, 2);
    } else {
        // 8-bit PCM is unsigned with silence at 128. Truncation happens before the offset is
        // added, so -3.7 becomes -3 and is stored as 125.
        bytes[index] =
            static_cast<std::uint8_t>(static_cast<std::int32_t>(Held(value, -128.0f, 127.0f)) + 128);
    }
}

// The inverse of StoreSample, with no scaling: planes hold raw sample values such as -32768 to
// 32767, and a sample no filter touches comes back exactly. The copy through memcpy puts no
// alignment demand on the bytes.
template <bool kWide>
float SampleAt(const std::uint8_t* bytes, std::size_t index)
{
    if constexpr (kWide) {
        std::int16_t s;
        std::memcpy(&s, bytes + index * 2, 2);
        return static_cast<float>(s);
    } else {
        return static_cast<float>(static_cast<int>(bytes[index]) - 128);
    }
}

// The frame loops below go eight frames at a time: GCC vectorises a fixed
// inner loop at -O2, where a loop of unknown length stays scalar. The
// pointers are restrict because the bytes could otherwise alias the floats.
constexpr std::size_t kLanes = 8;

// Interleaved frames of `channels` samples (1 or 2) into planes; a mono
// frame fills `left` only.
template <bool kWide, int kChannels>
void LoadFramesOf(const std::uint8_t* __restrict bytes, std::size_t frames, float* __restrict left,
                  float* __restrict right)
{
    std::size_t i = 0;
    for (; i + kLanes <= frames; i += kLanes) {
        for (std::size_t j = i; j < i + kLanes; ++j) {
            left[j] = SampleAt<kWide>(bytes, kChannels * j);
            if constexpr (kChannels == 2) {
                right[j] = SampleAt<kWide>(bytes, 2 * j + 1);
            }
        }
    }
    // Takes the frames left over after the groups of eight: of 21 frames, the last 5.
    for (; i < frames; ++i) {
        left[i] = SampleAt<kWide>(bytes, kChannels * i);
        if constexpr (kChannels == 2) {
            right[i] = SampleAt<kWide>(bytes, 2 * i + 1);
        }
    }
}

// Chooses the width and channel count once per call, which keeps those tests out of the sample
// loops. With one channel `right` is never touched and may be null.
void LoadFrames(const std::uint8_t* bytes, std::size_t frames, bool wide, int channels, float* left,
                float* right)
{
    if (wide) {
        channels == 2 ? LoadFramesOf<true, 2>(bytes, frames, left, right)
                      : LoadFramesOf<true, 1>(bytes, frames, left, right);
    } else {
        channels == 2 ? LoadFramesOf<false, 2>(bytes, frames, left, right)
                      : LoadFramesOf<false, 1>(bytes, frames, left, right);
    }
}

// Planes into interleaved frames; `left` and `right` may be the same plane.
template <bool kWide, int kChannels>
void StoreFramesOf(const float* __restrict left, const float* __restrict right, std::size_t frames,
                   std::uint8_t* __restrict out)
{
    std::size_t i = 0;
    for (; i + kLanes <= frames; i += kLanes) {
        for (std::size_t j = i; j < i + kLanes; ++j) {
            StoreSample<kWide>(out, kChannels * j, left[j]);
            if constexpr (kChannels == 2) {
                StoreSample<kWide>(out, 2 * j + 1, right[j]);
            }
        }
    }
    for (; i < frames; ++i) {
        StoreSample<kWide>(out, kChannels * i, left[i]);
        if constexpr (kChannels == 2) {
            StoreSample<kWide>(out, 2 * i + 1, right[i]);
        }
    }
}

void StoreFrames(const float* left, const float* right, std::size_t frames, bool wide, int channels,
                 std::uint8_t* out)
{
    if (wide) {
        channels == 2 ? StoreFramesOf<true, 2>(left, right, frames, out)
                      : StoreFramesOf<true, 1>(left, right, frames, out);
    } else {
        channels == 2 ? StoreFramesOf<false, 2>(left, right, frames, out)
                      : StoreFramesOf<false, 1>(left, right, frames, out);
    }
}

}  // namespace

CSoundDataFiltered::CSoundDataFiltered(const SoundDataPtr& source, IWaveFormat* format, FilterChain chain)
    : m_source(source), m_chain(std::move(chain))
{
    // This is the caller's own format object, not a copy, so the changes made by Widen reach the
    // caller, who then creates the output buffer as stereo. The chain must already be in place,
    // since Widen looks through it.
    m_format = format;
    Widen();
}

void CSoundDataFiltered::Widen()
{
    if (!m_format || m_format->GetChannels() != 1) {
        return;
    }
    const bool pairsOnly = std::any_of(m_chain.begin(), m_chain.end(),
                                       [](const auto& filter) { return filter && filter->IsStereoOnly(); });
    if (pairsOnly) {
        // The three fields move together to keep the format consistent: 16-bit mono at 44100 Hz
        // goes from 2 to 4 bytes a frame and from 88200 to 176400 bytes a second.
        m_widened = true;
        m_format->SetChannels(2);
        m_format->SetBlockAlign(m_format->GetBlockAlign() * 2);
        m_format->SetAvgBytesPerSec(m_format->GetAvgBytesPerSec() * 2);
    }
}

// Fills `destination` with up to `count` bytes in the output format. The result can be shorter
// than asked when the source ends, or run past the source's end when a filter adds a tail.
bool CSoundDataFiltered::Read(void* destination, std::uint32_t count, std::uint32_t* delivered)
{
    if (delivered != nullptr) {
        *delivered = 0;
    }
    if (!m_source || !m_format) {
        return false;
    }
    const std::uint32_t channels = m_format->GetChannels();
    const std::uint32_t bits = m_format->GetBitsPerSample();
    if ((channels != 1 && channels != 2) || (bits != 8 && bits != 16)) {
        return false;
    }
    const bool wide = bits == 16;
    const std::size_t sampleBytes = wide ? 2 : 1;
    // `asked` is in source bytes and `outFrames` in output frames. For a widened 16-bit sound, a
    // count of 4000 asks the source for 2000 bytes, which are 1000 mono frames, and leaves room
    // for 1000 stereo frames of 4 bytes.
    const std::uint32_t asked = m_widened ? count / 2 : count;
    const std::size_t outFrames = count / GetBlockSize(*m_format.Get());
    auto* out = static_cast<std::uint8_t*>(destination);
    std::uint32_t written = 0;
    // The source comes through a small buffer used again for every piece: a
    // whole-sound read asks for the sound and its tail at once, and a buffer
    // that size would be fresh memory touched for nothing.
    const std::uint32_t piece = std::min(asked, kReadPiece);
    m_scratch.resize(piece);
    // Only a stretch standing alone can be streamed; in a longer chain each filter gets the
    // complete output of the one before it.
    const auto* stretch =
        m_chain.size() == 1 ? dynamic_cast<const CTimeStretchProcess*>(m_chain.front().Get()) : nullptr;
    if (stretch != nullptr) {
        // The output is written once from start to end; a whole sound is
        // large, and faulting fresh memory in page by page costs more than
        // the stretch.
        platform::PreferLargePages(out, count);
        written = ReadStretched(*stretch, out, asked, outFrames);
    } else if (channels == 1) {
        std::vector<float> samples;
        ReserveSamples(samples, asked / sampleBytes);
        ReadPieces(asked, [&](const std::uint8_t* bytes, std::size_t n) {
            const std::size_t at = samples.size();
            samples.resize(at + n / sampleBytes);
            LoadFrames(bytes, n / sampleBytes, wide, 1, samples.data() + at, nullptr);
        });
        for (const auto& filter : m_chain) {
            // A filter may change the length of the vector, so the result is measured afresh
            // below.
            filter->Process(samples, static_cast<int>(outFrames));
        }
        // Cuts off whatever would overrun the destination, and writes less when the filters
        // produced less.
        const std::size_t keep = std::min(samples.size(), outFrames);
        StoreFrames(samples.data(), samples.data(), keep, wide, 1, out);
        written = static_cast<std::uint32_t>(keep * sampleBytes);
    } else {
        // The size of a source frame, not an output frame: a widened 16-bit sound has 2 bytes
        // here, true stereo 4.
        const std::size_t frameBytes = m_widened ? sampleBytes : 2 * sampleBytes;
        std::vector<float> left;
        std::vector<float> right;
        ReserveSamples(left, asked / frameBytes);
        ReserveSamples(right, asked / frameBytes);
        ReadPieces(asked, [&](const std::uint8_t* bytes, std::size_t n) {
            const std::size_t at = left.size();
            const std::size_t frames = n / frameBytes;
            left.resize(at + frames);
            right.resize(at + frames);
            LoadFrames(bytes, frames, wide, m_widened ? 1 : 2, left.data() + at, right.data() + at);
            // The mono load filled `left` only. Each side needs its own copy, because a stereo
            // filter may change the two differently.
            if (m_widened) {
                std::copy_n(left.data() + at, frames, right.data() + at);
            }
        });
        for (const auto& filter : m_chain) {
            filter->ProcessStereo(left, right, static_cast<int>(outFrames));
        }
        // Both planes count, as filters could leave them at unequal lengths and a frame needs a
        // sample from each.
        const std::size_t keep = std::min({left.size(), right.size(), outFrames});
        StoreFrames(left.data(), right.data(), keep, wide, 2, out);
        written = static_cast<std::uint32_t>(keep * 2 * sampleBytes);
    }
    if (delivered != nullptr) {
        *delivered = written;
    }
    return written > 0;
}

// Lets StretchStream drive the work: it calls `pull` when it needs source frames and `push` when
// it has finished ones, so the complete sound is never held as floats here.
std::uint32_t CSoundDataFiltered::ReadStretched(const CTimeStretchProcess& stretch, std::uint8_t* out,
                                                std::uint32_t asked, std::size_t outFrames)
{
    const bool wide = m_format->GetBitsPerSample() == 16;
    const bool stereo = m_format->GetChannels() == 2;
    // A widened sound's two channels are the same one, stretched once.
    const int planes = stereo && !m_widened ? 2 : 1;
    const std::size_t sampleBytes = wide ? 2 : 1;
    const std::size_t frameBytes = sampleBytes * static_cast<std::size_t>(planes);
    // The pieces of ReadPieces, one a pull.
    std::uint32_t total = 0;
    bool done = false;
    // Appends one piece to the planes and returns its frame count; 0 means the source is used up.
    // A short read sets `done`, so the source is not read again after its end.
    const auto pull = [&](std::vector<float>* samples) -> std::size_t {
        if (done || total >= asked) {
            return 0;
        }
        const std::uint32_t want =
            std::min<std::uint32_t>(asked - total, static_cast<std::uint32_t>(m_scratch.size()));
        std::uint32_t n = 0;
        m_source->Read(m_scratch.data(), want, &n);
        n = std::min(n, want);
        total += n;
        done = n < want;
        const std::size_t frames = n / frameBytes;
        const std::size_t at = samples[0].size();
        for (int c = 0; c < planes; ++c) {
            samples[c].resize(at + frames);
        }
        // With a single plane, samples[planes - 1] is samples[0] again, which is harmless because
        // a mono load ignores the right pointer.
        LoadFrames(m_scratch.data(), frames, wide, planes, samples[0].data() + at,
                   samples[planes - 1].data() + at);
        return frames;
    };
    std::size_t at = 0;
    // For a widened sound both pointers name the one plane, so each sample is written to both
    // sides. `at` counts frames already written: at 1000 frames of 16-bit stereo the next byte is
    // 4000. There is no check for room here, so the frames pushed must total no more than
    // `outFrames`.
    const auto push = [&](const std::vector<float>* samples, std::size_t count) {
        const int channels = stereo ? 2 : 1;
        StoreFrames(samples[0].data(), samples[planes - 1].data(), count, wide, channels,
                    out + at * sampleBytes * static_cast<std::size_t>(channels));
        at += count;
    };
    stretch.StretchStream(planes, static_cast<int>(outFrames), pull, push);
    return static_cast<std::uint32_t>(at * sampleBytes * (stereo ? 2 : 1));
}

// A request for 150000 bytes is read as 65536, 65536 and 18928. `take` is never called with an
// empty piece, and its pointer is good only during the call, since the next read overwrites the
// same buffer.
template <typename Take>
void CSoundDataFiltered::ReadPieces(std::uint32_t asked, Take take)
{
    // Whole frames in every piece but the last, which the old single read of
    // `asked` bytes would have cut the same way.
    std::uint32_t total = 0;
    while (total < asked) {
        const std::uint32_t want =
            std::min<std::uint32_t>(asked - total, static_cast<std::uint32_t>(m_scratch.size()));
        std::uint32_t n = 0;
        m_source->Read(m_scratch.data(), want, &n);
        // The bytes delivered decide how to go on, not the return value of Read; the cap keeps
        // `take` inside the buffer.
        n = std::min(n, want);
        if (n == 0) {
            break;
        }
        take(m_scratch.data(), n);
        total += n;
        if (n < want) {
            break;
        }
    }
}

bool CSoundDataFiltered::Seek(std::uint32_t position)
{
    if (!m_source) {
        return false;
    }
    // Positions arrive in stereo bytes: 8000 in a widened sound is byte 4000 of the mono source.
    return m_source->Seek(m_widened ? position / 2 : position);
}

std::int64_t CSoundDataFiltered::Tell()
{
    if (!m_source) {
        return -1;
    }
    const std::int64_t at = m_source->Tell();
    // The doubling undoes the halving in Seek. A negative answer passes through as it is, so -1
    // does not turn into -2.
    return m_widened && at >= 0 ? at * 2 : at;
}

bool CSoundDataFiltered::IsOpen()
{
    return m_source && m_source->IsOpen();
}

std::uint32_t CSoundDataFiltered::GetSize()
{
    if (!m_source || !m_format) {
        return 0;
    }
    const std::uint64_t sourceSize = m_source->GetSize();
    const std::uint32_t block = GetBlockSize(*m_format.Get());
    const auto frames = static_cast<int>(std::min<std::uint64_t>(sourceSize / block, 0x7FFFFFFF));
    int tail = 0;
    for (const auto& filter : m_chain) {
        // The longest single tail counts, not the sum of them all.
        tail = std::max(tail, filter->GetTailLength(frames));
    }
    // A 16-bit stereo sound of 176400 bytes with a tail of 1000 frames gives 180400. The sum is
    // made in 64 bits and then capped, so the result also fits a signed 32-bit integer.
    const std::uint64_t size =
        static_cast<std::uint64_t>(std::max(tail, 0)) * block + (m_widened ? sourceSize * 2 : sourceSize);
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(size, 0x7FFFFFFF));
}

bool CSoundDataFiltered::GetFormat(IWaveFormat* target)
{
    if (!m_format || target == nullptr) {
        return false;
    }
    CopyWaveFormat(*target, *m_format.Get());
    return true;
}

bool CSoundDataFiltered::Close()
{
    // With the source and format gone, Read, Seek and GetFormat return false, Tell gives -1 and
    // GetSize 0.
    m_source.Reset();
    m_format.Reset();
    m_chain.clear();
    return true;
}

}  // namespace tamber
