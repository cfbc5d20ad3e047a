// Reads a WAV file, runs it through an effect chain the way the engine does (one
// filtered read of the whole sound, tail included) and writes a WAV.
//
//   bench_sound_filters --generate OUT.wav
//   bench_sound_filters --biquads IN.wav OUT.wav
//   bench_sound_filters --stretch IN.wav OUT.wav
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
// <thread> brings the steady clock; <chrono> itself does not compile under
// the Shift_JIS execution character set.
#include <string>
#include <thread>
#include <vector>

#include "sound/biquad_filter_process.h"
#include "sound/sound_data.h"
#include "sound/sound_data_filtered.h"
#include "sound/sound_data_wav.h"
#include "sound/time_stretch_process.h"
#include "sound_writers.h"

namespace {

constexpr std::uint32_t kRate = 44100;

bool WriteFile(const char* path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// A chord with a slow sweep, so every filter band has something to work on.
std::vector<std::uint8_t> Generate()
{
    const std::size_t frames = std::size_t{kRate} * 60;
    std::vector<std::int16_t> pcm(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double sweep = 200.0 + 4000.0 * (0.5 + 0.5 * std::sin(2.0 * M_PI * 0.05 * t));
        const double left = 6000.0 * std::sin(2.0 * M_PI * 220.0 * t) +
                            4000.0 * std::sin(2.0 * M_PI * sweep * t) +
                            2000.0 * std::sin(2.0 * M_PI * 5000.0 * t);
        const double right =
            6000.0 * std::sin(2.0 * M_PI * 330.0 * t) + 4000.0 * std::sin(2.0 * M_PI * 1.5 * sweep * t);
        pcm[2 * i] = static_cast<std::int16_t>(left);
        pcm[2 * i + 1] = static_cast<std::int16_t>(right);
    }
    return soundtest::WaveFile(2, kRate, 16, soundtest::Bytes(pcm));
}

// `block` 0 reads the whole sound, tail included, in one read (the whole-sound
// output); else the sound streams through in reads of `block` bytes.
int Filter(const char* in, const char* out, tamber::FilterChain chain, std::uint32_t block)
{
    // The engine's WAV reader over the file, which it reads piece by piece
    // as the filter asks, the way sox and soundstretch read theirs.
    tamber::SoundDataPtr source(new tamber::CSoundDataWav());
    tamber::CWaveFormat format;
    if (!source->Open(in, 0, -1) || !source->GetFormat(&format)) {
        std::fprintf(stderr, "cannot read %s\n", in);
        return 1;
    }
    tamber::CSoundDataFiltered filtered(source, &format, std::move(chain));
    const std::uint32_t size = filtered.GetSize();
    const std::uint32_t step = block == 0 ? size : block - block % tamber::GetBlockSize(format);
    // Left uninitialised: the reads fill it.
    std::unique_ptr<std::uint8_t[]> pcm(new std::uint8_t[step]);
    std::ofstream file(out, std::ios::binary);
    auto header =
        soundtest::WaveFile(static_cast<std::uint16_t>(format.GetChannels()), format.GetSamplesPerSec(),
                            static_cast<std::uint16_t>(format.GetBitsPerSample()), {});
    file.write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
    std::uint32_t total = 0;
    std::uint32_t delivered = 0;
    const auto start = std::chrono::steady_clock::now();
    while (total < size && filtered.Read(pcm.get(), std::min(step, size - total), &delivered)) {
        file.write(reinterpret_cast<const char*>(pcm.get()), delivered);
        total += delivered;
    }
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    std::fprintf(stderr, "filtered read and write: %.3f s\n", spent.count());
    // The sizes are known only now.
    const std::uint32_t riffSize = static_cast<std::uint32_t>(header.size()) - 8 + total;
    std::memcpy(header.data() + 4, &riffSize, 4);
    std::memcpy(header.data() + header.size() - 4, &total, 4);
    file.seekp(0);
    file.write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
    return file ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "--generate" && argc == 3) {
        return WriteFile(argv[2], Generate()) ? 0 : 1;
    }
    if (mode == "--biquads" && argc == 4) {
        // The same parameters as the sox command of the run script.
        tamber::FilterChain chain;
        chain.emplace_back(new tamber::CLowPassFilterProcess(8000.0f, 0.7071f, kRate));
        chain.emplace_back(new tamber::CHighPassFilterProcess(100.0f, 0.7071f, kRate));
        chain.emplace_back(new tamber::CEqualizerProcess(1000.0f, 1.0f, 2.0f, kRate));
        chain.emplace_back(new tamber::CBandPassFilterProcess(1000.0f, 2.0f, kRate));
        return Filter(argv[2], argv[3], std::move(chain), 65536);
    }
    if (mode == "--stretch" && argc == 4) {
        tamber::FilterChain chain;
        chain.emplace_back(new tamber::CTimeStretchProcess(2.0f, 2048, 1024));
        return Filter(argv[2], argv[3], std::move(chain), 0);
    }
    std::fprintf(stderr, "usage: %s --generate OUT | --biquads IN OUT | --stretch IN OUT\n", argv[0]);
    return 2;
}
