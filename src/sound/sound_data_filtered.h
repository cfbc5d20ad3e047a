// Sound data run through an effect-filter chain, widened from mono to stereo
// when a filter of the chain works on channel pairs only.
#pragma once

#include <string>
#include <vector>

#include "sound/filter_process.h"
#include "sound/sound_data.h"
#include "sound/time_stretch_process.h"

namespace tamber {

class CSoundDataFiltered : public common::SuicideRefCounter<ISoundData> {
public:
    // An effect named in the main definitions comes through WrapWithFilter,
    // which keeps the definition reader out of programs that only filter.
    CSoundDataFiltered(const SoundDataPtr& source, IWaveFormat* format, FilterChain chain);

    bool Open(const std::string&, std::int64_t, std::int64_t) override { return false; }
    bool OpenMemory(const std::uint8_t*, std::size_t) override { return false; }
    bool Close() override;
    bool Read(void* destination, std::uint32_t count, std::uint32_t* delivered) override;
    bool Seek(std::uint32_t position) override;
    bool IsOpen() override;
    bool GetFormat(IWaveFormat* target) override;
    std::int64_t Tell() override;
    std::uint32_t GetSize() override;

    bool IsWidened() const { return m_widened; }

private:
    // Bytes read from the source at a time; a multiple of every frame size.
    static constexpr std::uint32_t kReadPiece = 1 << 16;

    void Widen();
    // The whole read through a lone time stretch, streamed in small buffers;
    // answers the bytes written.
    std::uint32_t ReadStretched(const CTimeStretchProcess& stretch, std::uint8_t* out, std::uint32_t asked,
                                std::size_t outFrames);
    // Reads up to `asked` bytes in pieces, handing each to `take`, until a
    // read falls short.
    template <typename Take>
    void ReadPieces(std::uint32_t asked, Take take);

    SoundDataPtr m_source;
    WaveFormatPtr m_format;
    FilterChain m_chain;
    bool m_widened = false;
    std::vector<std::uint8_t> m_scratch;
};

}  // namespace tamber
