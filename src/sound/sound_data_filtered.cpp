#include "sound/sound_data_filtered.h"

#include <algorithm>
#include <cstring>

#include "base/ex_reader.h"
#include "base/sjis_literal.h"
#include "data/main_ex_file.h"
#include "platform/large_pages.h"

namespace tamber {

namespace {

constexpr auto& kEffectRoot = "Ｅ＿音声加工."_sj;

// Truncated toward zero and held to the sample's range: a filter that overshoots
// gives a clipped peak, never the wrapped noise of keeping the low bits.
std::int32_t Saturate(float value, std::int32_t low, std::int32_t high)
{
    if (!(value > static_cast<float>(low))) {
        return low;
    }
    if (value >= static_cast<float>(high)) {
        return high;
    }
    return static_cast<std::int32_t>(value);
}

float SampleAt(const std::uint8_t* bytes, std::size_t index, bool wide)
{
    if (wide) {
        std::int16_t s;
        std::memcpy(&s, bytes + index * 2, 2);
        return static_cast<float>(s);
    }
    return static_cast<float>(static_cast<int>(bytes[index]) - 128);
}

void StoreSample(std::uint8_t* bytes, std::size_t index, bool wide, float value)
{
    if (wide) {
        const auto s = static_cast<std::int16_t>(Saturate(value, -32768, 32767));
        std::memcpy(bytes + index * 2, &s, 2);
    } else {
        bytes[index] = static_cast<std::uint8_t>(Saturate(value, -128, 127) + 128);
    }
}

FilterChain ChainOfEffect(IWaveFormat* format, const std::string& effectName)
{
    const auto list = MainEXFile::GetReaderList();
    if (!list) {
        return {};
    }
    auto* tree = dynamic_cast<IEXTreeReader*>(list.Get());
    if (tree == nullptr) {
        return {};
    }
    const std::string path = std::string(kEffectRoot) + effectName;
    return BuildFilterChain(tree->FindEntry(path.c_str()), format);
}

}  // namespace

CSoundDataFiltered::CSoundDataFiltered(const SoundDataPtr& source, IWaveFormat* format,
                                       const std::string& effectName)
    : CSoundDataFiltered(source, format, ChainOfEffect(format, effectName))
{
}

CSoundDataFiltered::CSoundDataFiltered(const SoundDataPtr& source, IWaveFormat* format, FilterChain chain)
    : m_source(source), m_chain(std::move(chain))
{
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
        m_widened = true;
        m_format->SetChannels(2);
        m_format->SetBlockAlign(m_format->GetBlockAlign() * 2);
        m_format->SetAvgBytesPerSec(m_format->GetAvgBytesPerSec() * 2);
    }
}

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
    const std::uint32_t asked = m_widened ? count / 2 : count;
    const std::size_t outFrames = count / GetBlockSize(*m_format.Get());
    auto* out = static_cast<std::uint8_t*>(destination);
    std::uint32_t written = 0;
    // The source comes through a small buffer used again for every piece: a
    // whole-sound read asks for the sound and its tail at once, and a buffer
    // that size would be fresh memory touched for nothing.
    const std::uint32_t piece = std::min(asked, kReadPiece);
    m_scratch.resize(piece);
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
            for (std::size_t i = 0; i < n / sampleBytes; ++i) {
                samples.push_back(SampleAt(bytes, i, wide));
            }
        });
        for (const auto& filter : m_chain) {
            filter->Process(samples, static_cast<int>(outFrames));
        }
        const std::size_t keep = std::min(samples.size(), outFrames);
        for (std::size_t i = 0; i < keep; ++i) {
            StoreSample(out, i, wide, samples[i]);
        }
        written = static_cast<std::uint32_t>(keep * sampleBytes);
    } else {
        const std::size_t frameBytes = m_widened ? sampleBytes : 2 * sampleBytes;
        std::vector<float> left;
        std::vector<float> right;
        ReserveSamples(left, asked / frameBytes);
        ReserveSamples(right, asked / frameBytes);
        ReadPieces(asked, [&](const std::uint8_t* bytes, std::size_t n) {
            for (std::size_t i = 0; i < n / frameBytes; ++i) {
                const float l = SampleAt(bytes, m_widened ? i : 2 * i, wide);
                left.push_back(l);
                right.push_back(m_widened ? l : SampleAt(bytes, 2 * i + 1, wide));
            }
        });
        for (const auto& filter : m_chain) {
            filter->ProcessStereo(left, right, static_cast<int>(outFrames));
        }
        const std::size_t keep = std::min({left.size(), right.size(), outFrames});
        for (std::size_t i = 0; i < keep; ++i) {
            StoreSample(out, 2 * i, wide, left[i]);
            StoreSample(out, 2 * i + 1, wide, right[i]);
        }
        written = static_cast<std::uint32_t>(keep * 2 * sampleBytes);
    }
    if (delivered != nullptr) {
        *delivered = written;
    }
    return written > 0;
}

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
        const std::uint8_t* bytes = m_scratch.data();
        if (planes == 2) {
            for (std::size_t i = 0; i < frames; ++i) {
                samples[0].push_back(SampleAt(bytes, 2 * i, wide));
                samples[1].push_back(SampleAt(bytes, 2 * i + 1, wide));
            }
        } else {
            for (std::size_t i = 0; i < frames; ++i) {
                samples[0].push_back(SampleAt(bytes, i, wide));
            }
        }
        return frames;
    };
    std::size_t at = 0;
    const auto push = [&](const std::vector<float>* samples, std::size_t count) {
        const float* left = samples[0].data();
        const float* right = samples[planes - 1].data();
        if (stereo) {
            for (std::size_t i = 0; i < count; ++i) {
                StoreSample(out, 2 * (at + i), wide, left[i]);
                StoreSample(out, 2 * (at + i) + 1, wide, right[i]);
            }
        } else {
            for (std::size_t i = 0; i < count; ++i) {
                StoreSample(out, at + i, wide, left[i]);
            }
        }
        at += count;
    };
    stretch.StretchStream(planes, static_cast<int>(outFrames), pull, push);
    return static_cast<std::uint32_t>(at * sampleBytes * (stereo ? 2 : 1));
}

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
    return m_source->Seek(m_widened ? position / 2 : position);
}

std::int64_t CSoundDataFiltered::Tell()
{
    if (!m_source) {
        return -1;
    }
    const std::int64_t at = m_source->Tell();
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
        tail = std::max(tail, filter->GetTailLength(frames));
    }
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
    m_source.Reset();
    m_format.Reset();
    m_chain.clear();
    return true;
}

}  // namespace tamber
