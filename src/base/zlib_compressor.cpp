#include "base/zlib_compressor.h"

#include <libdeflate.h>
#include <zlib.h>

#include <limits>

namespace grendo {

namespace {

constexpr int32_t kLevels[] = {Z_DEFAULT_COMPRESSION, Z_BEST_SPEED, Z_BEST_COMPRESSION, Z_NO_COMPRESSION};

// Twice the input plus this always holds the whole stream, stored blocks included.
constexpr int64_t kOutputSlack = 1024;

// Below this libdeflate stores its input unpacked where zlib still packs it, and
// an empty input would cost 11 bytes instead of 8; zlib is quick enough there.
constexpr int32_t kSmallInput = 4096;

// libdeflate's levels run 0 to 12 with zlib's meaning up to 9; zlib's default
// level -1 is its level 6.
int FastLevel(int32_t zlibLevel)
{
    return zlibLevel < 0 ? 6 : zlibLevel;
}

// libdeflate's objects keep tables that take longer to make than a small buffer
// takes to pack, and may not be shared between threads: one of each per thread.
// zlib's deflate state is the same: about 270 KiB of window and hash tables that a
// small buffer (a save, a settings file) would otherwise allocate and free on every
// call; a reset one packs exactly as a new one does.
class CThreadCodecs {
public:
    CThreadCodecs() = default;
    CThreadCodecs(const CThreadCodecs&) = delete;
    CThreadCodecs& operator=(const CThreadCodecs&) = delete;
    ~CThreadCodecs()
    {
        for (libdeflate_compressor* compressor : compressors_) {
            if (compressor != nullptr) {
                libdeflate_free_compressor(compressor);
            }
        }
        if (decompressor_ != nullptr) {
            libdeflate_free_decompressor(decompressor_);
        }
        for (Deflater& deflater : deflaters_) {
            if (deflater.ready) {
                deflateEnd(&deflater.stream);
            }
        }
    }

    // A deflate stream at zlib's level, ready to pack a new buffer; null when zlib
    // cannot make one.
    z_stream* Deflate(int32_t level)
    {
        if (level < Z_DEFAULT_COMPRESSION || level > Z_BEST_COMPRESSION) {
            return nullptr;
        }
        Deflater& deflater = deflaters_[level - Z_DEFAULT_COMPRESSION];
        if (!deflater.ready) {
            deflater.stream = z_stream{};
            if (deflateInit2(&deflater.stream, level, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
                return nullptr;
            }
            deflater.ready = true;
        } else if (deflateReset(&deflater.stream) != Z_OK) {
            return nullptr;
        }
        return &deflater.stream;
    }

    libdeflate_compressor* Compressor(int level)
    {
        if (level < 0 || level > kMaxLevel) {
            return nullptr;
        }
        if (compressors_[level] == nullptr) {
            compressors_[level] = libdeflate_alloc_compressor(level);
        }
        return compressors_[level];
    }

    libdeflate_decompressor* Decompressor()
    {
        if (decompressor_ == nullptr) {
            decompressor_ = libdeflate_alloc_decompressor();
        }
        return decompressor_;
    }

private:
    static constexpr int kMaxLevel = 9;
    libdeflate_compressor* compressors_[kMaxLevel + 1] = {};
    libdeflate_decompressor* decompressor_ = nullptr;
    struct Deflater {
        z_stream stream{};
        bool ready = false;
    };
    Deflater deflaters_[Z_BEST_COMPRESSION - Z_DEFAULT_COMPRESSION + 1];
};

CThreadCodecs& Codecs()
{
    thread_local CThreadCodecs codecs;
    return codecs;
}

common::CInterfacePtr<IMemory> CompressFast(libdeflate_compressor* compressor, const void* data, int32_t size)
{
    const std::size_t bound = libdeflate_zlib_compress_bound(compressor, static_cast<std::size_t>(size));
    if (bound > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) {
        return {};
    }
    auto* block = new common::CIMemory();
    common::CInterfacePtr<IMemory> memory(block);
    // The stream overwrites what it uses and the rest is trimmed, so no clearing pass.
    if (!block->ResizeForOverwrite(static_cast<int32_t>(bound))) {
        return {};
    }
    const std::size_t written =
        libdeflate_zlib_compress(compressor, data, static_cast<std::size_t>(size), memory->GetData(), bound);
    if (written == 0 || !memory->Resize(static_cast<int32_t>(written))) {
        return {};
    }
    return memory;
}

}  // namespace

common::CInterfacePtr<IMemory> CZlibCompressor::Compress(const void* data, int32_t size)
{
    const int64_t capacity = static_cast<int64_t>(size) * 2 + kOutputSlack;
    if (size < 0 || (data == nullptr && size > 0) || capacity > std::numeric_limits<int32_t>::max()) {
        return {};
    }
    if (size >= kSmallInput) {
        if (libdeflate_compressor* compressor = Codecs().Compressor(FastLevel(level_))) {
            return CompressFast(compressor, data, size);
        }
    }
    z_stream* stream = Codecs().Deflate(level_);
    if (stream == nullptr) {
        return {};
    }
    auto* block = new common::CIMemory();
    common::CInterfacePtr<IMemory> memory(block);
    // The stream overwrites what it uses and the rest is trimmed, so no clearing pass.
    if (!block->ResizeForOverwrite(static_cast<int32_t>(capacity))) {
        return {};
    }
    // zlib's input pointer is not const, but deflate never writes through it.
    stream->next_in = static_cast<Bytef*>(const_cast<void*>(data));
    stream->avail_in = static_cast<uInt>(size);
    stream->next_out = memory->GetData();
    stream->avail_out = static_cast<uInt>(capacity);
    const int result = deflate(stream, Z_FINISH);
    // The stream keeps no pointer into this call's buffers past its next reset.
    stream->next_in = nullptr;
    stream->next_out = nullptr;
    if (result != Z_STREAM_END || !memory->Resize(static_cast<int32_t>(stream->total_out))) {
        return {};
    }
    return memory;
}

bool CZlibDecompressor::Decompress(void* destination, int32_t destinationSize, const void* source,
                                   int32_t sourceSize)
{
    if (destinationSize < 0 || sourceSize < 0 || (destination == nullptr && destinationSize > 0) ||
        (source == nullptr && sourceSize > 0)) {
        return false;
    }
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        return false;
    }
    stream.next_in = static_cast<Bytef*>(const_cast<void*>(source));
    stream.avail_in = static_cast<uInt>(sourceSize);
    // inflate refuses a null output even when it has nothing to write.
    Bytef none = 0;
    stream.next_out = destination == nullptr ? &none : static_cast<Bytef*>(destination);
    stream.avail_out = static_cast<uInt>(destinationSize);
    const int result = inflate(&stream, Z_FINISH);
    const bool ended = inflateEnd(&stream) == Z_OK;
    return (result == Z_STREAM_END || result == Z_OK) && ended;
}

namespace {

// With `produced` null libdeflate insists on an output that fills the destination.
bool Inflate(void* destination, std::size_t destinationSize, const void* source, std::size_t sourceSize,
             std::size_t* produced)
{
    if ((destination == nullptr && destinationSize > 0) || (source == nullptr && sourceSize > 0)) {
        return false;
    }
    libdeflate_decompressor* decompressor = Codecs().Decompressor();
    if (decompressor == nullptr) {
        return false;
    }
    // libdeflate refuses null buffers even when nothing is read or written.
    std::uint8_t none = 0;
    return libdeflate_zlib_decompress(decompressor, source == nullptr ? &none : source, sourceSize,
                                      destination == nullptr ? &none : destination, destinationSize,
                                      produced) == LIBDEFLATE_SUCCESS;
}

}  // namespace

bool InflateExact(void* destination, std::size_t destinationSize, const void* source, std::size_t sourceSize)
{
    return Inflate(destination, destinationSize, source, sourceSize, nullptr);
}

bool InflateWhole(void* destination, std::size_t destinationSize, const void* source, std::size_t sourceSize,
                  std::size_t& produced)
{
    produced = 0;
    return Inflate(destination, destinationSize, source, sourceSize, &produced);
}

bool InflatePrefix(void* destination, std::size_t destinationSize, const void* source, std::size_t sourceSize)
{
    if (destination == nullptr || destinationSize == 0 || (source == nullptr && sourceSize > 0) ||
        destinationSize > std::numeric_limits<uInt>::max() || sourceSize > std::numeric_limits<uInt>::max()) {
        return false;
    }
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        return false;
    }
    Bytef none = 0;
    stream.next_in = source == nullptr ? &none : static_cast<Bytef*>(const_cast<void*>(source));
    stream.avail_in = static_cast<uInt>(sourceSize);
    stream.next_out = static_cast<Bytef*>(destination);
    stream.avail_out = static_cast<uInt>(destinationSize);
    const int result = inflate(&stream, Z_SYNC_FLUSH);
    const bool filled = stream.avail_out == 0;
    inflateEnd(&stream);
    return (result == Z_OK || result == Z_STREAM_END || result == Z_BUF_ERROR) && filled;
}

std::uint32_t Crc32(const void* data, std::size_t size, std::uint32_t previous)
{
    if (size == 0) {
        return previous;
    }
    return static_cast<std::uint32_t>(crc32_z(previous, static_cast<const Bytef*>(data), size));
}

common::CInterfacePtr<ICompressor> CreateZlibCompressor(int32_t kind)
{
    if (kind < 0 || kind > 3) {
        return {};
    }
    return common::CInterfacePtr<ICompressor>(new CZlibCompressor(kLevels[kind]));
}

common::CInterfacePtr<IDecompressor> CreateZlibDecompressor()
{
    return common::CInterfacePtr<IDecompressor>(new CZlibDecompressor());
}

}  // namespace grendo
