// WAVE data from bytes in memory or from a file.
#pragma once

#include <cstdint>
#include <vector>

#include "base/file.h"
#include "sound/sound_data.h"

namespace tamber {

// Keeps one sound source, either an open file or a copy of the bytes, with the format and the data
// chunk found in it. The open calls fill these fields, the read calls use them, and Close puts
// them back to the closed state.
class CSoundDataWav : public common::SuicideRefCounter<ISoundData> {
public:
    CSoundDataWav() = default;
    ~CSoundDataWav() override;

    bool Open(const std::string& fileName, std::int64_t offset, std::int64_t count) override;
    bool OpenMemory(const std::uint8_t* bytes, std::size_t size) override;
    bool Close() override;
    bool Read(void* destination, std::uint32_t count, std::uint32_t* delivered) override;
    bool Seek(std::uint32_t position) override;
    bool IsOpen() override;
    bool GetFormat(IWaveFormat* target) override;
    std::int64_t Tell() override;
    std::uint32_t GetSize() override { return m_dataSize; }

private:
    bool ParseMemory();
    bool ParseFile();

    filesystem::CFile m_file;
    std::int64_t m_rangeSize = 0;
    std::int64_t m_rangeOffset = -1;
    std::uint32_t m_dataSize = 0;
    std::int64_t m_dataStart = -1;
    CWaveFormat m_format;
    // Counted from the start of the file or bytes, not from m_dataStart.
    std::uint64_t m_readPosition = 0;
    std::vector<std::uint8_t> m_bytes;
};

}  // namespace tamber
