// Writes the seed corpus of the sound_data fuzz target: each file is the
// selector byte of its reader followed by a small valid sound.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "sound_writers.h"

namespace {

// Builds its sounds in memory before writing, and Seed joins a selector and a body into one file,
// so the same WAVE or Ogg bytes can serve both a sound reader and the loop-point reader. The exit
// code is 2 for wrong usage and 1 when a write fails.
bool Seed(const std::string& folder, const std::string& name, std::uint8_t reader,
          const std::vector<std::uint8_t>& bytes)
{
    std::vector<std::uint8_t> file = {reader};
    file.insert(file.end(), bytes.begin(), bytes.end());
    return soundtest::WriteFile(folder + "/" + name, file);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_sound_data_seeds FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    using namespace soundtest;
    const auto mono = Bytes(Sine(440, 22050, 1, 64, 6000));
    const auto looped = RiffWave({FmtChunk(1, 22050, 16), SmplChunk(8, 56), {"data", mono}});
    // 8-bit WAVE samples are unsigned, so 0x80 is silence; 64 bytes make 32 stereo frames.
    const auto stereo8 = WaveFile(2, 44100, 8, std::vector<std::uint8_t>(64, 0x80));
    // Three bytes of junk give a chunk of odd length, which RIFF pads to an even boundary, ahead
    // of the data.
    const auto odd = RiffWave(
        {FmtChunk(2, 44100, 16), {"junk", {1, 2, 3}}, {"data", Bytes(Sine(440, 44100, 2, 16, 900))}});
    const auto ogg = EncodeOgg(Sine(440, 22050, 1, 2048, 6000), 1, 22050, 0.0f);
    // The first failed write ends the chain, leaving later seeds unwritten.
    const bool ok = Seed(folder, "wave_mono", 0, looped) && Seed(folder, "wave_8bit", 0, stereo8) &&
                    Seed(folder, "wave_odd_chunk", 0, odd) && Seed(folder, "ogg_mono", 1, ogg) &&
                    Seed(folder, "loops_wave", 2, looped) && Seed(folder, "loops_ogg", 2, ogg) &&
                    Seed(folder, "volume", 3, {0, 3, 80, 0, 0, 50, 1, 0, 100, 0, 0});
    return ok ? 0 : 1;
}
