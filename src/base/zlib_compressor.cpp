#include "base/zlib_compressor.h"

#include <zlib.h>

#include <limits>

namespace grendo {

namespace {

constexpr int32_t kLevels[] = {Z_DEFAULT_COMPRESSION, Z_BEST_SPEED, Z_BEST_COMPRESSION, Z_NO_COMPRESSION};

// Twice the input plus this always holds the whole stream, stored blocks included.
constexpr int64_t kOutputSlack = 1024;

}  // namespace

common::CInterfacePtr<IMemory> CZlibCompressor::Compress(const void* data, int32_t size)
{
    const int64_t capacity = static_cast<int64_t>(size) * 2 + kOutputSlack;
    if (size < 0 || (data == nullptr && size > 0) || capacity > std::numeric_limits<int32_t>::max()) {
        return {};
    }
    z_stream stream{};
    if (deflateInit2(&stream, level_, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        return {};
    }
    common::CInterfacePtr<IMemory> memory(new common::CIMemory());
    if (!memory->ClearAndResize(static_cast<int32_t>(capacity))) {
        deflateEnd(&stream);
        return {};
    }
    // zlib's input pointer is not const, but deflate never writes through it.
    stream.next_in = static_cast<Bytef*>(const_cast<void*>(data));
    stream.avail_in = static_cast<uInt>(size);
    stream.next_out = memory->GetData();
    stream.avail_out = static_cast<uInt>(capacity);
    const int result = deflate(&stream, Z_FINISH);
    if ((result != Z_STREAM_END && result != Z_OK) ||
        !memory->Resize(static_cast<int32_t>(stream.total_out))) {
        deflateEnd(&stream);
        return {};
    }
    if (deflateEnd(&stream) != Z_OK) {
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
