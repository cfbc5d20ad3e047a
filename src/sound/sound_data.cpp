/*
 * Picks a decoder for a sound by its first bytes, puts an effect chain around it on request, and
 * finds the loop region of a sound file. Loading runs in two steps that share one format object:
 * CreateSoundDataFromMemory fills it, then WrapWithFilter reads it and may change it.
 * ReadLoopPoints works apart from these, on a path, and for WAVE files walks the chunks itself
 * without decoding.
 */
#include "sound/sound_data.h"

#include <cstring>

#include "base/ex_reader.h"
#include "base/file.h"
#include "base/sjis_literal.h"
#include "data/main_ex_file.h"
#include "sound/sound_data_filtered.h"
#include "sound/sound_data_ogg.h"
#include "sound/sound_data_wav.h"

namespace tamber {

// The WAVE mark occupies bytes 8 to 11, so at least 12 bytes are needed before the comparisons;
// the same minimum applies to Ogg.
int GetSoundDataKind(const std::uint8_t* bytes, std::size_t size)
{
    if (bytes == nullptr || size <= 11) {
        return kSoundKindNone;
    }
    if (std::memcmp(bytes, "Ogg", 3) == 0) {
        return kSoundKindOgg;
    }
    if (std::memcmp(bytes, "RIFF", 4) == 0 && std::memcmp(bytes + 8, "WAVE", 4) == 0) {
        return kSoundKindWave;
    }
    return kSoundKindNone;
}

SoundDataPtr CreateSoundDataFromMemory(const std::uint8_t* bytes, std::size_t size, IWaveFormat* format)
{
    if (format == nullptr) {
        return {};
    }
    SoundDataPtr data;
    switch (GetSoundDataKind(bytes, size)) {
        case kSoundKindWave:
            data = SoundDataPtr(new CSoundDataWav());
            break;
        case kSoundKindOgg:
            data = SoundDataPtr(new CSoundDataOgg());
            break;
        default:
            return {};
    }
    // GetFormat comes after OpenMemory because the format is known only once the header has been
    // parsed.
    if (!data->OpenMemory(bytes, size) || !data->GetFormat(format)) {
        return {};
    }
    return data;
}

namespace {

constexpr auto& kEffectRoot = "Ｅ＿音声加工."_sj;

// With no definition list, or one that is not a tree, the chain comes back empty, and
// CSoundDataFiltered then passes the samples on unchanged.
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

SoundDataPtr WrapWithFilter(const SoundDataPtr& data, IWaveFormat* format, const std::string& effectName)
{
    if (effectName.empty()) {
        return data;
    }
    return SoundDataPtr(new CSoundDataFiltered(data, format, ChainOfEffect(format, effectName)));
}

namespace {

// Little-endian. Once ok is false it stays false and nothing more is read, so a caller can chain
// several reads and test ok once at the end.
std::uint16_t ReadU16(filesystem::CFile& file, bool& ok)
{
    std::uint8_t b[2] = {};
    ok = ok && file.Read(b, 2);
    return static_cast<std::uint16_t>(b[0] | b[1] << 8);
}

// Writes the results only when a region is found, so on an early return the caller's zeros, or the
// region from an earlier data chunk, stand. A data chunk counts only after a fmt chunk has
// supplied channels and bits: 176400 bytes of 16-bit stereo give 0 to 44100.
void ReadWaveLoopPoints(filesystem::CFile& file, std::int32_t* loopStart, std::int32_t* loopEnd)
{
    char id[4];
    std::uint32_t riffSize = 0;
    if (!file.Seek(0) || !file.Read(id, 4) || std::memcmp(id, "RIFF", 4) != 0) {
        return;
    }
    if (!file.ReadInt32(riffSize) || riffSize == 0) {
        return;
    }
    if (!file.Read(id, 4) || std::memcmp(id, "WAVE", 4) != 0) {
        return;
    }
    std::uint32_t channels = 0;
    std::uint32_t bits = 0;
    if (!file.Read(id, 4)) {
        return;
    }
    for (;;) {
        std::uint32_t chunkSize = 0;
        if (!file.ReadInt32(chunkSize) || chunkSize == 0) {
            return;
        }
        const std::uint64_t q = file.GetPosition();
        // A smpl chunk ends the walk at once, so its loop replaces a region taken from data and a
        // later data chunk cannot override it. The first loop's start and end lie 44 and 48 bytes
        // into the chunk body.
        if (std::memcmp(id, "smpl", 4) == 0) {
            std::int32_t start = 0;
            std::int32_t end = 0;
            if (q + 44 <= 0xFFFFFFFFu && file.Seek(static_cast<std::uint32_t>(q + 44)) &&
                file.ReadInt32(start) && file.ReadInt32(end)) {
                *loopStart = start;
                *loopEnd = end;
            }
            return;
        }
        if (std::memcmp(id, "fmt ", 4) == 0) {
            bool ok = q + 2 <= 0xFFFFFFFFu && file.Seek(static_cast<std::uint32_t>(q + 2));
            const std::uint16_t c = ReadU16(file, ok);
            ok = ok && file.Seek(static_cast<std::uint32_t>(q + 14));
            const std::uint16_t b = ReadU16(file, ok);
            // Both values are taken together or not at all, so a truncated chunk never leaves a
            // channel count without its bit depth.
            if (ok) {
                channels = c;
                bits = b;
            }
        } else if (std::memcmp(id, "data", 4) == 0 && bits >= 8 && channels != 0) {
            *loopStart = 0;
            *loopEnd = static_cast<std::int32_t>(chunkSize / (bits / 8) / channels);
        }
        // Measured from the start of the body, so it doesn't matter how much was read above. The
        // 64-bit sum keeps a huge chunk size from wrapping round to an earlier offset and walking
        // the same chunks again.
        const std::uint64_t next = q + chunkSize;
        if (next > 0xFFFFFFFFu || !file.Seek(static_cast<std::uint32_t>(next)) || !file.Read(id, 4)) {
            return;
        }
    }
}

}  // namespace

void ReadLoopPoints(const std::string& path, std::int32_t* loopStart, std::int32_t* loopEnd)
{
    *loopStart = 0;
    *loopEnd = 0;
    filesystem::CFile file;
    if (!file.Open(path)) {
        return;
    }
    char head[3];
    if (file.Read(head, 3) && std::memcmp(head, "Ogg", 3) == 0) {
        // Closed first because the Ogg reader opens the path for itself.
        file.Close();
        common::CInterfacePtr<ISoundData> ogg(new CSoundDataOgg());
        CWaveFormat format;
        if (ogg->Open(path, 0, -1) && ogg->GetFormat(&format)) {
            *loopStart = 0;
            *loopEnd = static_cast<std::int32_t>(ogg->GetSize() / GetBlockSize(format));
        }
        return;
    }
    ReadWaveLoopPoints(file, loopStart, loopEnd);
}

}  // namespace tamber
