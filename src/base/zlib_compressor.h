// Whole-buffer zlib compression and decompression (zlib stream format).
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/interface.h"
#include "base/interface_ptr.h"
#include "base/memory.h"

class ICompressor : public IInterface {
public:
    // The zlib stream of the whole input; empty on failure.
    virtual common::CInterfacePtr<IMemory> Compress(const void* data, int32_t size) = 0;

protected:
    ~ICompressor() = default;
};

class IDecompressor : public IInterface {
public:
    // Inflates the whole zlib stream into the destination, whose size the caller
    // knows from the packed format. False for damaged or truncated data and when
    // the destination is too small; a shorter output leaves the rest untouched.
    virtual bool Decompress(void* destination, int32_t destinationSize, const void* source,
                            int32_t sourceSize) = 0;

protected:
    ~IDecompressor() = default;
};

// The IDs under which plug-ins ask for them, one per compressor kind.
inline constexpr common::InterfaceId IID_ICompressor = {
    0xF5AAE46B, 0x53A2, 0x40DF, {0xB6, 0xDE, 0xBA, 0xD5, 0xE4, 0x07, 0xEA, 0x57}};
inline constexpr common::InterfaceId IID_ICompressorFastest = {
    0xE581A213, 0x2231, 0x48E6, {0x89, 0x0D, 0x7C, 0x53, 0x66, 0x05, 0xBE, 0x7C}};
inline constexpr common::InterfaceId IID_ICompressorSmallest = {
    0x06B99829, 0xAC15, 0x40B4, {0xBB, 0x0A, 0xA5, 0xA4, 0x98, 0x46, 0xA2, 0x61}};
inline constexpr common::InterfaceId IID_ICompressorStored = {
    0x4365362D, 0x691A, 0x4819, {0xBE, 0xEF, 0x09, 0xAF, 0x1F, 0xF7, 0xEE, 0xC6}};
inline constexpr common::InterfaceId IID_IDecompressor = {
    0xEDC55CD4, 0x613C, 0x43B9, {0xA5, 0x15, 0xEC, 0x54, 0x72, 0xF5, 0x69, 0x0C}};

namespace grendo {

// Compressor kinds: 0 zlib's default level, 1 fastest, 2 smallest, 3 stored.
// Inputs of 4 KiB and more are packed by libdeflate, which is faster at every
// level and writes the same plain zlib stream; smaller ones by zlib itself:
//   kind  zlib level  libdeflate level
//   0     -1          6 (zlib's own default)
//   1      1          1
//   2      9          9
//   3      0          0 (stored blocks)
enum class ECompressorKind : int32_t { Default = 0, Fastest = 1, Smallest = 2, Stored = 3 };

class CZlibCompressor : public common::SuicideRefCounter<ICompressor> {
public:
    explicit CZlibCompressor(int32_t level) : level_(level) {}

    common::CInterfacePtr<IMemory> Compress(const void* data, int32_t size) override;

private:
    int32_t level_;
};

class CZlibDecompressor : public common::SuicideRefCounter<IDecompressor> {
public:
    bool Decompress(void* destination, int32_t destinationSize, const void* source,
                    int32_t sourceSize) override;
};

// Empty for a kind outside 0 to 3.
common::CInterfacePtr<ICompressor> CreateZlibCompressor(int32_t kind);
common::CInterfacePtr<IDecompressor> CreateZlibDecompressor();

// Deflate never packs better than about 1032 to 1, so an unpacked size a format's
// head states beyond that over its packed bytes is a lie; readers refuse it before
// sizing anything from it. The slack covers tiny streams and their framing.
inline constexpr std::uint64_t kMaxDeflateRatio = 1032;
inline constexpr std::uint64_t kDeflateSlack = 1024;

constexpr bool CanInflateTo(std::uint64_t unpackedSize, std::uint64_t packedSize)
{
    return packedSize <= (UINT64_MAX - kDeflateSlack) / kMaxDeflateRatio &&
           unpackedSize <= packedSize * kMaxDeflateRatio + kDeflateSlack;
}

// The CRC-32 that zlib streams and PNG files carry (reflected polynomial 0xEDB88320),
// continued from `previous`: 0 starts a new one, and feeding a buffer in pieces gives
// the CRC of the whole. Safe from any thread.
std::uint32_t Crc32(const void* data, std::size_t size, std::uint32_t previous = 0);

// Inflates one whole zlib stream whose output must fill the destination exactly,
// as every packed format of the engine states its unpacked size. False for damaged,
// truncated or checksum-failing data and for an output shorter or longer than the
// destination; the destination's content is then unspecified. Twice as fast as
// `IDecompressor`, which keeps zlib because it promises to leave the unused tail
// of a roomy destination untouched. Safe from any thread.
bool InflateExact(void* destination, std::size_t destinationSize, const void* source, std::size_t sourceSize);

// The same for formats that allow a stream to end before its stated size: true when
// the whole stream fits the destination, with its length in `produced`; the bytes
// past it are unspecified.
bool InflateWhole(void* destination, std::size_t destinationSize, const void* source, std::size_t sourceSize,
                  std::size_t& produced);

// Inflates only the first `destinationSize` bytes of a zlib stream, for a reader that
// wants a file's head without unpacking the rest: true when the stream holds at
// least that many bytes and they inflated cleanly (the checksum at the end of the
// stream is not reached, so not checked).
bool InflatePrefix(void* destination, std::size_t destinationSize, const void* source,
                   std::size_t sourceSize);

}  // namespace grendo
