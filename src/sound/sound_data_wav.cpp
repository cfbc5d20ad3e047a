/*
 * Serves the samples of a RIFF WAVE sound unchanged, either from a copy in m_bytes or straight
 * from the open m_file. The open calls walk the chunks up to the first data chunk, taking the
 * format on the way and leaving m_readPosition at the first sample. Read and Seek work from that
 * position, and Tell subtracts m_dataStart from it. For a file, its own position must move
 * together with m_readPosition, since Read takes bytes from wherever the file stands.
 */
#include "sound/sound_data_wav.h"

#include <algorithm>
#include <cstring>

#include "platform/large_pages.h"

namespace tamber {

namespace {

// Only this form of the format chunk is accepted; both parsers check the size before
// SetFormatFields reads its 16 bytes.
constexpr std::uint32_t kFmtChunkSize = 16;

std::uint32_t Le16(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8;
}

// Built byte by byte, so neither alignment nor the machine's byte order matters: the hex bytes 44
// AC 00 00 give 0xAC44, or 44100.
std::uint32_t Le32(const std::uint8_t* p)
{
    return Le16(p) | Le16(p + 2) << 16;
}

void SetFormatFields(CWaveFormat& format, const std::uint8_t* fields)
{
    format.SetFormatTag(Le16(fields));
    format.SetChannels(Le16(fields + 2));
    format.SetSamplesPerSec(Le32(fields + 4));
    format.SetAvgBytesPerSec(Le32(fields + 8));
    format.SetBlockAlign(Le16(fields + 12));
    format.SetBitsPerSample(Le16(fields + 14));
}

}  // namespace

CSoundDataWav::~CSoundDataWav()
{
    Close();
}

bool CSoundDataWav::OpenMemory(const std::uint8_t* bytes, std::size_t size)
{
    Close();
    if (bytes == nullptr || size == 0) {
        return false;
    }
    // A long sound is tens of megabytes of fresh memory.
    m_bytes.reserve(size);
    // Stands between reserve and assign: the block has its address, nothing has been written to it
    // yet, and assign fits the reserved capacity without moving it.
    platform::PreferLargePages(m_bytes.data(), size);
    m_bytes.assign(bytes, bytes + size);
    if (!ParseMemory()) {
        Close();
        return false;
    }
    return true;
}

// Offsets are 64-bit and every chunk must end inside the bytes, so a size from
// the data can neither wrap the walk around nor send it past the end.
bool CSoundDataWav::ParseMemory()
{
    const std::uint64_t size = m_bytes.size();
    const std::uint8_t* data = m_bytes.data();
    if (size <= 3 || std::memcmp(data, "RIFF", 4) != 0) {
        return false;
    }
    if (size <= 11 || std::memcmp(data + 8, "WAVE", 4) != 0) {
        return false;
    }
    if (size <= 15) {
        return false;
    }
    // Chunks begin after the 12-byte header. With a format chunk first, p goes from 12 to 36, and
    // a data chunk there has its samples at 44.
    std::uint64_t p = 12;
    while (p + 4 <= size) {
        if (p + 8 > size) {
            return false;
        }
        const std::uint64_t chunkSize = Le32(data + p + 4);
        if (std::memcmp(data + p, "fmt ", 4) == 0) {
            if (chunkSize != kFmtChunkSize || p + 24 > size) {
                return false;
            }
            SetFormatFields(m_format, data + p + 8);
            p += 24;
        } else if (std::memcmp(data + p, "data", 4) == 0) {
            m_dataSize = static_cast<std::uint32_t>(chunkSize);
            m_dataStart = static_cast<std::int64_t>(p + 8);
            m_readPosition = p + 8;
            m_rangeOffset = 0;
            m_rangeSize = static_cast<std::int64_t>(size);
            return true;
        } else {
            // No pad byte after an odd size: the walk goes where the size says.
            const std::uint64_t next = p + 8 + chunkSize;
            if (next > size) {
                return false;
            }
            p = next;
        }
    }
    return false;
}

bool CSoundDataWav::Open(const std::string& fileName, std::int64_t offset, std::int64_t count)
{
    Close();
    if (!m_file.Open(fileName)) {
        return false;
    }
    if (!ParseFile()) {
        Close();
        return false;
    }
    m_rangeOffset = offset;
    m_rangeSize = count == -1 ? static_cast<std::int64_t>(m_file.GetSize()) - offset : count;
    return true;
}

bool CSoundDataWav::ParseFile()
{
    std::uint8_t head[12];
    if (!m_file.Read(head, sizeof head) || std::memcmp(head, "RIFF", 4) != 0 ||
        std::memcmp(head + 8, "WAVE", 4) != 0) {
        return false;
    }
    // Each pass fails, finds the data or moves the file forward, so the loop ends at the end of
    // the file at the latest.
    for (;;) {
        std::uint8_t id[4];
        if (!m_file.Read(id, 4)) {
            return false;
        }
        std::uint32_t chunkSize = 0;
        if (std::memcmp(id, "data", 4) == 0) {
            if (!m_file.ReadInt32(chunkSize)) {
                return false;
            }
            m_dataSize = chunkSize;
            m_dataStart = m_file.GetPosition();
            m_readPosition = m_file.GetPosition();
            return true;
        }
        if (!m_file.ReadInt32(chunkSize)) {
            return false;
        }
        if (std::memcmp(id, "fmt ", 4) == 0) {
            std::uint8_t fields[kFmtChunkSize];
            if (chunkSize != kFmtChunkSize || !m_file.Read(fields, sizeof fields)) {
                return false;
            }
            SetFormatFields(m_format, fields);
            continue;
        }
        // The position is already past the size field: a 26-byte chunk whose id is at 12 is
        // skipped from 20 to 46. CFile seeks with 32 bits, hence the limit.
        const std::uint64_t next = static_cast<std::uint64_t>(m_file.GetPosition()) + chunkSize;
        if (next > 0xFFFFFFFFu || !m_file.Seek(static_cast<std::uint32_t>(next))) {
            return false;
        }
    }
}

bool CSoundDataWav::Close()
{
    // If the file will not close, nothing else is reset and the fields keep their values.
    if (m_file.IsOpen() && !m_file.Close()) {
        return false;
    }
    m_rangeSize = 0;
    m_rangeOffset = -1;
    m_dataSize = 0;
    m_dataStart = -1;
    ClearWaveFormat(m_format);
    m_readPosition = 0;
    m_bytes.clear();
    m_bytes.shrink_to_fit();
    return true;
}

bool CSoundDataWav::IsOpen()
{
    // Memory needs no flag of its own: OpenMemory refuses empty input and Close empties the
    // vector.
    return m_file.IsOpen() || !m_bytes.empty();
}

std::int64_t CSoundDataWav::Tell()
{
    if (!IsOpen()) {
        return -1;
    }
    return static_cast<std::int64_t>(m_readPosition) - m_dataStart;
}

bool CSoundDataWav::Read(void* destination, std::uint32_t count, std::uint32_t* delivered)
{
    if (delivered != nullptr) {
        *delivered = 0;
    }
    const std::int64_t at = Tell();
    // Covers the closed state too, where Tell gives -1. At the end of the data the result is
    // false, not a success with 0 bytes.
    if (at < 0 || at >= static_cast<std::int64_t>(m_dataSize)) {
        return false;
    }
    const std::uint32_t n =
        static_cast<std::uint32_t>(std::min<std::int64_t>(static_cast<std::int64_t>(m_dataSize) - at, count));
    if (n > 0) {
        if (m_file.IsOpen()) {
            if (!m_file.Read(destination, n)) {
                return false;
            }
        } else {
            // The data size comes from the header and may exceed the bytes held; such a read fails
            // whole and leaves the position alone.
            if (m_readPosition + n > m_bytes.size()) {
                return false;
            }
            std::memcpy(destination, m_bytes.data() + m_readPosition, n);
        }
        m_readPosition += n;
    }
    if (delivered != nullptr) {
        *delivered = n;
    }
    return true;
}

bool CSoundDataWav::Seek(std::uint32_t position)
{
    // The end itself is refused: with 1000 data bytes the last valid position is 999.
    if (!IsOpen() || position >= m_dataSize) {
        return false;
    }
    const std::uint64_t target = static_cast<std::uint64_t>(m_dataStart) + position;
    if (m_file.IsOpen() && (target > 0xFFFFFFFFu || !m_file.Seek(static_cast<std::uint32_t>(target)))) {
        return false;
    }
    m_readPosition = target;
    return true;
}

bool CSoundDataWav::GetFormat(IWaveFormat* target)
{
    if (!IsOpen() || target == nullptr) {
        return false;
    }
    CopyWaveFormat(*target, m_format);
    return true;
}

}  // namespace tamber
