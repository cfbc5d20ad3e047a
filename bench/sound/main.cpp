// Sound benchmarks: Ogg Vorbis decoding through the engine's sound data in the
// streaming buffer's half-second reads, the software mixer summing 64 voices
// of mixed formats while their volumes change, and the mixer's cost per second
// of sound of one voice at 22050 and 11025 Hz, converted by its resampler,
// against the repeated samples it used before (the peer, kept here).
//
//   bench_sound --ogg FILE     writes the 60-second stream it decodes to FILE
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../figure.h"
#include "../timing.h"
#include "platform/audio/audio_mixer.h"
#include "sound/sound_data_ogg.h"
#include "sound_writers.h"

namespace {

double Seconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Something like music: a few partials, a slow beat and a little noise.
std::vector<std::int16_t> Music(std::uint32_t rate, std::size_t frames)
{
    std::vector<std::int16_t> out(frames * 2);
    std::uint32_t seed = 12345;
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double beat = 0.6 + 0.4 * std::sin(2 * 3.14159265 * 2 * t);
        double left = 0;
        double right = 0;
        for (int k = 1; k <= 5; ++k) {
            left += std::sin(2 * 3.14159265 * 220.0 * k * t) / k;
            right += std::sin(2 * 3.14159265 * 277.2 * k * t + k) / k;
        }
        seed = seed * 1664525 + 1013904223;
        const double noise = (static_cast<int>(seed >> 16) - 32768) / 32768.0 * 0.05;
        out[2 * i] = static_cast<std::int16_t>(std::lround((left * beat + noise) * 6000));
        out[2 * i + 1] = static_cast<std::int16_t>(std::lround((right * beat + noise) * 6000));
    }
    return out;
}

double DecodeOnce(const std::vector<std::uint8_t>& ogg)
{
    const double start = Seconds();
    common::CInterfacePtr<ISoundData> data(new tamber::CSoundDataOgg());
    if (!data->OpenMemory(ogg.data(), ogg.size())) {
        std::fprintf(stderr, "the stream does not open\n");
        return -1;
    }
    // Half a second of 16-bit stereo at 44100 Hz, as the streaming buffer asks.
    std::vector<std::uint8_t> half(88200);
    std::uint32_t n = 0;
    std::uint64_t total = 0;
    while (data->Read(half.data(), static_cast<std::uint32_t>(half.size()), &n)) {
        total += n;
    }
    const double took = Seconds() - start;
    if (total != data->GetSize()) {
        std::fprintf(stderr, "decoded %llu of %u bytes\n", static_cast<unsigned long long>(total),
                     data->GetSize());
    }
    return took;
}

double MixRate()
{
    using platform::audio::SPcmFormat;
    auto mixer = platform::audio::CMixer::Create();
    const SPcmFormat formats[] = {
        {2, 44100, 16}, {1, 44100, 16}, {2, 22050, 16}, {1, 22050, 8}, {2, 44100, 8}};
    std::vector<std::unique_ptr<platform::audio::CSecondaryBuffer>> voices;
    std::uint32_t seed = 99;
    for (int v = 0; v < 64; ++v) {
        const SPcmFormat& format = formats[v % 5];
        const std::uint32_t bytes = format.BlockAlign() * format.rate;
        auto buffer = mixer->CreateBuffer(format, bytes);
        platform::audio::SRegion a;
        platform::audio::SRegion b;
        buffer->Lock(0, bytes, false, a, b);
        for (std::uint32_t i = 0; i < a.bytes; ++i) {
            seed = seed * 1664525 + 1013904223;
            a.data[i] = static_cast<std::uint8_t>(seed >> 24);
        }
        buffer->Unlock();
        buffer->Play(true);
        voices.push_back(std::move(buffer));
    }
    constexpr std::uint32_t kPeriod = 1024;
    constexpr std::uint32_t kPeriods = 44100 * 20 / kPeriod;
    std::vector<std::int16_t> out(kPeriod * 2);
    // Processor time, best of three, so that a busy machine does not decide it.
    const double tookMs = bench::BestOf(3, [&] {
        for (std::uint32_t p = 0; p < kPeriods; ++p) {
            for (std::size_t v = 0; v < voices.size(); ++v) {
                voices[v]->SetVolume(-static_cast<std::int32_t>((p * 37 + v * 101) % 3000));
            }
            mixer->Mix(out.data(), kPeriod);
        }
    });
    return static_cast<double>(kPeriods) * kPeriod / 44100.0 / (tookMs / 1000.0);
}

// The conversion the mixer made before its resampler: the source position in
// 32.32 fixed point, each output frame the source frame it falls in.
class CSampleDoubling {
public:
    CSampleDoubling(const platform::audio::SPcmFormat& format, std::vector<std::uint8_t> ring)
        : m_format(format),
          m_ring(std::move(ring)),
          m_frames(static_cast<std::uint32_t>(m_ring.size() / format.BlockAlign())),
          m_step((static_cast<std::uint64_t>(format.rate) << 32) / platform::audio::kOutputRate)
    {
    }

    void MixInto(std::int32_t* out, std::uint32_t frames, std::int32_t gain)
    {
        const std::uint64_t end = static_cast<std::uint64_t>(m_frames) << 32;
        const bool stereo = m_format.channels == 2;
        const bool wide = m_format.bits == 16;
        const std::size_t block = m_format.BlockAlign();
        for (std::uint32_t i = 0; i < frames; ++i) {
            const std::uint8_t* at = m_ring.data() + static_cast<std::size_t>(m_position >> 32) * block;
            std::int32_t l;
            std::int32_t r;
            if (wide) {
                std::int16_t pair[2];
                std::memcpy(pair, at, stereo ? 4 : 2);
                l = pair[0];
                r = stereo ? pair[1] : l;
            } else {
                l = (at[0] - 128) * 256;
                r = stereo ? (at[1] - 128) * 256 : l;
            }
            out[2 * i] += (l * gain) >> 15;
            out[2 * i + 1] += (r * gain) >> 15;
            m_position += m_step;
            if (m_position >= end) {
                m_position -= end;
            }
        }
    }

private:
    platform::audio::SPcmFormat m_format;
    std::vector<std::uint8_t> m_ring;
    std::uint32_t m_frames;
    std::uint64_t m_step;
    std::uint64_t m_position = 0;
};

std::vector<std::uint8_t> NoiseBytes(std::uint32_t bytes, std::uint32_t seed)
{
    std::vector<std::uint8_t> out(bytes);
    for (std::uint8_t& b : out) {
        seed = seed * 1664525 + 1013904223;
        b = static_cast<std::uint8_t>(seed >> 24);
    }
    return out;
}

// Milliseconds of processor time per second of sound for one voice of the
// format: 16 voices looping a second each, mixed in periods of 1024 frames.
void VoiceCost(const char* name, const platform::audio::SPcmFormat& format)
{
    constexpr int kVoices = 16;
    constexpr std::uint32_t kPeriod = 1024;
    constexpr std::uint32_t kPeriods = platform::audio::kOutputRate * 20 / kPeriod;
    constexpr double kVoiceSeconds =
        static_cast<double>(kVoices) * kPeriods * kPeriod / platform::audio::kOutputRate;
    const std::uint32_t bytes = format.BlockAlign() * format.rate;

    auto mixer = platform::audio::CMixer::Create();
    std::vector<std::unique_ptr<platform::audio::CSecondaryBuffer>> voices;
    std::vector<CSampleDoubling> peers;
    for (int v = 0; v < kVoices; ++v) {
        const auto ring = NoiseBytes(bytes, 7 + v);
        auto buffer = mixer->CreateBuffer(format, bytes);
        platform::audio::SRegion a;
        platform::audio::SRegion b;
        buffer->Lock(0, bytes, false, a, b);
        std::memcpy(a.data, ring.data(), a.bytes);
        buffer->Unlock();
        buffer->SetVolume(-600);
        buffer->Play(true);
        voices.push_back(std::move(buffer));
        peers.emplace_back(format, ring);
    }
    std::vector<std::int16_t> out(kPeriod * 2);
    const double ours = bench::BestOf(3, [&] {
        for (std::uint32_t p = 0; p < kPeriods; ++p) {
            mixer->Mix(out.data(), kPeriod);
        }
    });
    // The peer sums and clips as the mixer does, so the two differ only in
    // the conversion.
    std::vector<std::int32_t> sum(kPeriod * 2);
    const std::int32_t gain = static_cast<std::int32_t>(std::lround(std::pow(10.0, -600 / 2000.0) * 32768));
    const double peer = bench::BestOf(3, [&] {
        for (std::uint32_t p = 0; p < kPeriods; ++p) {
            std::fill(sum.begin(), sum.end(), 0);
            for (CSampleDoubling& voice : peers) {
                voice.MixInto(sum.data(), kPeriod, gain);
            }
            for (std::size_t i = 0; i < sum.size(); ++i) {
                out[i] = static_cast<std::int16_t>(std::clamp(sum[i], -32768, 32767));
            }
        }
    });
    bench::PrintFigure(name, ours / kVoiceSeconds, peer / kVoiceSeconds, "ms", peer > 0 ? ours / peer : 0.0,
                       "-");
}

}  // namespace

int main(int argc, char** argv)
{
    std::string oggPath;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--ogg") == 0) {
            oggPath = argv[i + 1];
        }
    }
    const auto ogg = soundtest::EncodeOgg(Music(44100, 44100 * 60), 2, 44100, 0.4f);
    if (!oggPath.empty() && !soundtest::WriteFile(oggPath, ogg)) {
        std::fprintf(stderr, "cannot write %s\n", oggPath.c_str());
        return 1;
    }
    double best = 1e9;
    for (int run = 0; run < 5; ++run) {
        best = std::min(best, DecodeOnce(ogg));
    }
    std::printf("stream: %zu bytes, 60 s stereo 44100 Hz\n", ogg.size());
    std::printf("decode: %.4f s (best of 5, half-second reads)\n", best);
    const double rate = MixRate();
    std::printf(
        "mix: %.1f seconds of audio per second (64 voices, changing volumes, one core, processor time)\n",
        rate);
    // Processor time of one second of the 64 voices, two fifths of them at 22050 Hz.
    std::printf("figure sound.mix_64_voices_per_second %.3fms - - -\n", 1000.0 / rate);
    // The mixer's cost per second of sound of one converted voice; the peer is
    // the repeating of samples the mixer did before.
    VoiceCost("sound.mix_voice_22050_mono_vs_sample_doubling", {1, 22050, 16});
    VoiceCost("sound.mix_voice_22050_stereo_vs_sample_doubling", {2, 22050, 16});
    VoiceCost("sound.mix_voice_11025_8bit_mono_vs_sample_doubling", {1, 11025, 8});
    return 0;
}
