/*
 * Decodes an Ogg Vorbis stream held in memory to 16-bit PCM, a block at a time as it is asked for.
 * Both open calls fill m_source and then run OpenDecoder, which gives vorbisfile callbacks over
 * those bytes and works out format and length. Read has Decode fill m_queue and copies from its
 * head. Positions count decoded bytes, not compressed ones.
 */
#include "sound/sound_data_ogg.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>

#include "base/file.h"

namespace tamber {

namespace {

constexpr int kDecodeBlock = 4096;
// Sizes and positions travel as 32-bit byte counts.
constexpr std::int64_t kMaxTotalBytes = 0x7FFFFFFF;

// Follows fread: the result counts whole items, not bytes. With 10 bytes left and a size of 4, at
// most 2 items are copied and the cursor moves by 8.
std::size_t ReadCallback(void* destination, std::size_t size, std::size_t count, void* source)
{
    auto* s = static_cast<CSoundDataOgg::SSource*>(source);
    if (size == 0) {
        return 0;
    }
    const std::size_t wanted = std::min(count, (s->size - s->cursor) / size);
    std::memcpy(destination, s->start + s->cursor, wanted * size);
    s->cursor += wanted * size;
    return wanted;
}

int SeekCallback(void* source, ogg_int64_t offset, int whence)
{
    auto* s = static_cast<CSoundDataOgg::SSource*>(source);
    std::int64_t base = 0;
    switch (whence) {
        case SEEK_SET:
            base = 0;
            break;
        case SEEK_CUR:
            base = static_cast<std::int64_t>(s->cursor);
            break;
        case SEEK_END:
            base = static_cast<std::int64_t>(s->size);
            break;
        default:
            return -1;
    }
    // A target outside the bytes is pulled to the nearest end, so the cursor never passes the size
    // and the subtraction in ReadCallback cannot wrap.
    const std::int64_t target =
        std::clamp<std::int64_t>(base + offset, 0, static_cast<std::int64_t>(s->size));
    s->cursor = static_cast<std::size_t>(target);
    return 0;
}

long TellCallback(void* source)
{
    return static_cast<long>(static_cast<CSoundDataOgg::SSource*>(source)->cursor);
}

// m_source owns the bytes, so there is nothing to release here.
int CloseCallback(void*)
{
    return 1;
}

}  // namespace

// Defined here because the header only declares OggVorbis_File, and unique_ptr needs the full type
// to delete it.
CSoundDataOgg::CSoundDataOgg() = default;

CSoundDataOgg::~CSoundDataOgg()
{
    Close();
}

bool CSoundDataOgg::OpenMemory(const std::uint8_t* bytes, std::size_t size)
{
    Close();
    if (bytes == nullptr || size == 0) {
        return false;
    }
    m_source.assign(bytes, bytes + size);
    if (!OpenDecoder()) {
        Close();
        return false;
    }
    return true;
}

bool CSoundDataOgg::Open(const std::string& fileName, std::int64_t offset, std::int64_t count)
{
    Close();
    filesystem::CFile file;
    if (!file.Open(fileName)) {
        return false;
    }
    const std::int64_t n = count == -1 ? static_cast<std::int64_t>(file.GetSize()) : count;
    // Comparing with the size less the offset avoids a sum that could overflow. In a file of 1000
    // bytes, offset 400 allows a count of up to 600.
    if (n <= 0 || offset < 0 || offset >= static_cast<std::int64_t>(file.GetSize()) ||
        n > static_cast<std::int64_t>(file.GetSize()) - offset) {
        return false;
    }
    m_source.resize(static_cast<std::size_t>(n));
    if (!file.Seek(static_cast<std::uint32_t>(offset)) ||
        !file.Read(m_source.data(), static_cast<std::uint32_t>(n))) {
        Close();
        return false;
    }
    if (!OpenDecoder()) {
        Close();
        return false;
    }
    return true;
}

bool CSoundDataOgg::OpenDecoder()
{
    m_vorbis = std::make_unique<OggVorbis_File>();
    std::memset(m_vorbis.get(), 0, sizeof(OggVorbis_File));
    // The decoder reads through this pointer into m_source, so the vector must not change while
    // m_vorbis is in use.
    m_cursor = {m_source.data(), m_source.size(), 0};
    const ov_callbacks callbacks = {ReadCallback, SeekCallback, CloseCallback, TellCallback};
    if (ov_open_callbacks(&m_cursor, m_vorbis.get(), nullptr, 0, callbacks) != 0) {
        // A failed open leaves nothing to clear, so the structure is dropped before Close could
        // pass it to ov_clear. The later failure keeps it, and the caller's Close clears it.
        m_vorbis.reset();
        return false;
    }
    const vorbis_info* info = ov_info(m_vorbis.get(), -1);
    const ogg_int64_t frames = ov_pcm_total(m_vorbis.get(), -1);
    if (info == nullptr || info->channels <= 0 || info->rate <= 0 || frames < 0 ||
        frames * info->channels * 2 > kMaxTotalBytes) {
        return false;
    }
    const auto channels = static_cast<std::uint32_t>(info->channels);
    const auto rate = static_cast<std::uint32_t>(info->rate);
    m_format.SetFormatTag(kFormatPcm);
    m_format.SetChannels(channels);
    m_format.SetSamplesPerSec(rate);
    m_format.SetBitsPerSample(16);
    m_format.SetBlockAlign(channels * 2);
    m_format.SetAvgBytesPerSec(channels * 2 * rate);
    m_totalFrames = frames;
    m_totalBytes = static_cast<std::uint32_t>(frames * channels * 2);
    m_position = 0;
    m_open = true;
    return true;
}

bool CSoundDataOgg::Close()
{
    m_source.clear();
    m_source.shrink_to_fit();
    if (m_vorbis) {
        ov_clear(m_vorbis.get());
        m_vorbis.reset();
    }
    m_open = false;
    m_queue.clear();
    m_queueHead = 0;
    m_totalFrames = 0;
    m_totalBytes = 0;
    m_position = 0;
    m_exhausted = false;
    ClearWaveFormat(m_format);
    return true;
}

// Stops once enough bytes are queued or the stream ends. If each ov_read fills its block, 5000
// wanted bytes take two reads and leave 3192 queued for the next call.
void CSoundDataOgg::Decode(std::size_t wanted)
{
    if (m_queueHead > 0 && m_queueHead == m_queue.size()) {
        m_queue.clear();
        m_queueHead = 0;
    }
    while (!m_exhausted && Queued() < wanted) {
        const std::size_t used = m_queue.size();
        m_queue.resize(used + kDecodeBlock);
        int section = 0;
        const long got = ov_read(m_vorbis.get(), reinterpret_cast<char*>(m_queue.data() + used), kDecodeBlock,
                                 0, 2, 1, &section);
        // ov_read may deliver less than a block, so the queue is cut back to what came. An error
        // counts as the end.
        m_queue.resize(used + static_cast<std::size_t>(std::max<long>(got, 0)));
        if (got <= 0) {
            m_exhausted = true;
        }
    }
}

bool CSoundDataOgg::Read(void* destination, std::uint32_t count, std::uint32_t* delivered)
{
    if (delivered != nullptr) {
        *delivered = 0;
    }
    if (!m_open || m_position >= m_totalBytes) {
        return false;
    }
    const std::uint32_t n = std::min(m_totalBytes - m_position, count);
    Decode(n);
    const std::size_t have = std::min<std::size_t>(Queued(), n);
    auto* out = static_cast<std::uint8_t*>(destination);
    std::memcpy(out, m_queue.data() + m_queueHead, have);
    std::memset(out + have, 0, n - have);
    m_queueHead += have;
    // Keeps the queue from growing: what was handed out is dropped once it
    // outweighs what remains.
    if (m_queueHead > Queued()) {
        m_queue.erase(m_queue.begin(), m_queue.begin() + static_cast<std::ptrdiff_t>(m_queueHead));
        m_queueHead = 0;
    }
    // Moves by n, silence included, so the position still reaches the stated length when the
    // stream ends early.
    m_position += n;
    if (delivered != nullptr) {
        *delivered = n;
    }
    return true;
}

bool CSoundDataOgg::Seek(std::uint32_t position)
{
    if (!m_open) {
        return false;
    }
    std::uint64_t bitsTimesChannels =
        static_cast<std::uint64_t>(m_format.GetBitsPerSample()) * m_format.GetChannels();
    if (bitsTimesChannels == 0) {
        bitsTimesChannels = 32;
    }
    // Bytes to frames: with 16-bit stereo, position 4096 is 4096 * 8 / 32 = frame 1024.
    const auto frame = static_cast<ogg_int64_t>(static_cast<std::uint64_t>(position) * 8 / bitsTimesChannels);
    ov_pcm_seek(m_vorbis.get(), frame);
    // What is queued belongs to the old position. Clearing m_exhausted lets decoding start again
    // after the end was reached.
    m_queue.clear();
    m_queueHead = 0;
    m_exhausted = false;
    m_position = position;
    return true;
}

bool CSoundDataOgg::GetFormat(IWaveFormat* target)
{
    if (target == nullptr) {
        return false;
    }
    CopyWaveFormat(*target, m_format);
    return true;
}

}  // namespace tamber
