// Feeds the sound data readers. The first byte picks the reader: WAVE or Ogg
// Vorbis over the rest of the input in memory, the loop-point reader over the
// rest written to a file, or the parser of the volume settings file. Whatever
// opens is read to its end in odd-sized pieces and sought about.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "sound/sound_data.h"
#include "sound/sound_data_ogg.h"
#include "sound/sound_data_wav.h"
#include "sound/sound_volume_manager.h"

namespace {

// One file per process, removed when the process ends.
struct STemporaryFile {
    std::string path = (std::filesystem::temp_directory_path() /
                        ("sound_fuzz_" + std::to_string(std::random_device()()) + ".bin"))
                           .string();
    ~STemporaryFile()
    {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
};

void Drain(ISoundData& data)
{
    std::vector<std::uint8_t> piece(4099);
    std::uint32_t n = 0;
    // Bounded: a stream may state up to 2 GiB of PCM.
    for (int reads = 0; reads < 4096 && data.Read(piece.data(), static_cast<std::uint32_t>(piece.size()), &n);
         ++reads) {
    }
    const std::uint32_t size = data.GetSize();
    for (std::uint32_t at : {0u, size / 2, size > 0 ? size - 1 : 0u, size}) {
        if (data.Seek(at)) {
            data.Read(piece.data(), 17, &n);
        }
    }
    data.Close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) {
        return 0;
    }
    const std::uint8_t* body = data + 1;
    const std::size_t bodySize = size - 1;
    switch (data[0] % 4) {
        case 0: {
            common::CInterfacePtr<ISoundData> wave(new tamber::CSoundDataWav());
            if (wave->OpenMemory(body, bodySize)) {
                tamber::CWaveFormat format;
                wave->GetFormat(&format);
                Drain(*wave.Get());
            }
            break;
        }
        case 1: {
            common::CInterfacePtr<ISoundData> ogg(new tamber::CSoundDataOgg());
            if (ogg->OpenMemory(body, bodySize)) {
                Drain(*ogg.Get());
            }
            break;
        }
        case 3: {
            tamber::CSoundVolumeManager table;
            table.Parse(std::vector<std::uint8_t>(body, body + bodySize));
            break;
        }
        default: {
            static STemporaryFile file;
            std::ofstream(file.path, std::ios::binary | std::ios::trunc)
                .write(reinterpret_cast<const char*>(body), static_cast<std::streamsize>(bodySize));
            std::int32_t start = 0;
            std::int32_t end = 0;
            tamber::ReadLoopPoints(file.path, &start, &end);
            break;
        }
    }
    return 0;
}
