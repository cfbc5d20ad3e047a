// Sound benchmarks: Ogg Vorbis decoding through the engine's sound data in the
// streaming buffer's half-second reads, and the software mixer summing 64 voices
// of mixed formats while their volumes change.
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
    const double start = Seconds();
    for (std::uint32_t p = 0; p < kPeriods; ++p) {
        for (std::size_t v = 0; v < voices.size(); ++v) {
            voices[v]->SetVolume(-static_cast<std::int32_t>((p * 37 + v * 101) % 3000));
        }
        mixer->Mix(out.data(), kPeriod);
    }
    const double took = Seconds() - start;
    return static_cast<double>(kPeriods) * kPeriod / 44100.0 / took;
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
    std::printf("mix: %.1f seconds of audio per second (64 voices, changing volumes, one core)\n", MixRate());
    return 0;
}
