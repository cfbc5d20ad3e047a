// PCM sound sources read by the sound buffers: WAVE, Ogg Vorbis and filtered
// data behind one interface, and the choice of kind by the first bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/interface.h"
#include "base/interface_ptr.h"
#include "sound/wave_format.h"

class ISoundData : public IInterface {
public:
    // A byte range of a file; count -1 means to the end of the file.
    virtual bool Open(const std::string& fileName, std::int64_t offset, std::int64_t count) = 0;
    // The bytes are copied.
    virtual bool OpenMemory(const std::uint8_t* bytes, std::size_t size) = 0;
    virtual bool Close() = 0;
    // False with 0 delivered at the end of the data or on a failed read.
    virtual bool Read(void* destination, std::uint32_t count, std::uint32_t* delivered) = 0;
    // A byte position within the PCM data.
    virtual bool Seek(std::uint32_t position) = 0;
    virtual bool IsOpen() = 0;
    virtual bool GetFormat(IWaveFormat* target) = 0;
    // The byte position within the PCM data; -1 when closed.
    virtual std::int64_t Tell() = 0;
    // PCM bytes in all.
    virtual std::uint32_t GetSize() = 0;

protected:
    ~ISoundData() = default;
};

namespace tamber {

using SoundDataPtr = common::CInterfacePtr<ISoundData>;
using WaveFormatPtr = common::CInterfacePtr<IWaveFormat>;

inline constexpr int kSoundKindNone = -1;
inline constexpr int kSoundKindWave = 0;
inline constexpr int kSoundKindOgg = 1;

int GetSoundDataKind(const std::uint8_t* bytes, std::size_t size);

// Sound data over a copy of the bytes, its format copied into `format`; empty
// when the bytes are of no kind or do not open.
SoundDataPtr CreateSoundDataFromMemory(const std::uint8_t* bytes, std::size_t size, IWaveFormat* format);

// The same data for an empty effect name, else the data run through the named
// effect chain (which may widen `format` from mono to stereo).
SoundDataPtr WrapWithFilter(const SoundDataPtr& data, IWaveFormat* format, const std::string& effectName);

// The loop region of a sound file in frames: a WAVE file's first "smpl" loop,
// else its whole data; an Ogg file's whole length; 0 and 0 otherwise.
void ReadLoopPoints(const std::string& path, std::int32_t* loopStart, std::int32_t* loopEnd);

}  // namespace tamber
