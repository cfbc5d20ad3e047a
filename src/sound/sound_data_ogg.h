// Ogg Vorbis data held in memory, decoded on demand to 16-bit PCM.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "sound/sound_data.h"

struct OggVorbis_File;

namespace tamber {

class CSoundDataOgg : public common::SuicideRefCounter<ISoundData> {
public:
    CSoundDataOgg();
    ~CSoundDataOgg() override;

    bool Open(const std::string& fileName, std::int64_t offset, std::int64_t count) override;
    bool OpenMemory(const std::uint8_t* bytes, std::size_t size) override;
    bool Close() override;
    // Past the point where the stream stops delivering, before its stated
    // length, the bytes are silence: the buffers count on full reads.
    bool Read(void* destination, std::uint32_t count, std::uint32_t* delivered) override;
    bool Seek(std::uint32_t position) override;
    bool IsOpen() override { return m_open; }
    bool GetFormat(IWaveFormat* target) override;
    std::int64_t Tell() override { return m_open ? static_cast<std::int64_t>(m_position) : -1; }
    std::uint32_t GetSize() override { return m_totalBytes; }

    // The callbacks' view of the source bytes.
    struct SSource {
        const std::uint8_t* start = nullptr;
        std::size_t size = 0;
        std::size_t cursor = 0;
    };

private:
    bool OpenDecoder();
    void Decode(std::size_t wanted);
    std::size_t Queued() const { return m_queue.size() - m_queueHead; }

    // Decoded bytes not yet handed out start at m_queueHead.
    std::vector<std::uint8_t> m_queue;
    std::size_t m_queueHead = 0;
    std::vector<std::uint8_t> m_source;
    CWaveFormat m_format;
    SSource m_cursor;
    std::unique_ptr<OggVorbis_File> m_vorbis;
    bool m_open = false;
    std::int64_t m_totalFrames = 0;
    std::uint32_t m_totalBytes = 0;
    std::uint32_t m_position = 0;
    bool m_exhausted = false;
};

}  // namespace tamber
