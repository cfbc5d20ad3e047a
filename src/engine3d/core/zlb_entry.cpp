/*
 * Checks the 16-byte head in front of a zlib stream and hands out its two sizes only once they fit
 * the entry's real length and what deflate could produce.
 */
#include "engine3d/core/zlb_entry.h"

#include <cstring>

#include "base/zlib_compressor.h"

namespace lumboengine {

namespace {

uint32_t ReadU32(const uint8_t* bytes)
{
    // Put together byte by byte, so the value is little-endian on any host and the entry needs no
    // alignment.
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// The slack over deflate's best ratio that a container's stated size may have:
// the framing of tiny streams.
constexpr uint64_t kZlbSlack = 64;

}  // namespace

bool ReadZlbHead(const uint8_t* entry, size_t entrySize, SZlbHead& head)
{
    head = SZlbHead();
    if (entry == nullptr || entrySize < kZlbHeadSize || std::memcmp(entry, "ZLB\0", 4) != 0 ||
        ReadU32(entry + 4) != 0) {
        return false;
    }
    const uint32_t unpacked = ReadU32(entry + 8);
    const auto packed = static_cast<int32_t>(ReadU32(entry + 12));
    // The stated unpacked size is ignored here; both sizes stay 0.
    if (packed <= 0) {
        return true;
    }
    // Widened to 64 bits so that neither the sum nor the product below can wrap.
    const auto packedSize = static_cast<uint64_t>(packed);
    if (kZlbHeadSize + packedSize > static_cast<uint64_t>(entrySize) || unpacked > kMaxZlbUnpackedSize ||
        unpacked > packedSize * grendo::kMaxDeflateRatio + kZlbSlack) {
        return false;
    }
    head.unpackedSize = unpacked;
    head.packedSize = static_cast<uint32_t>(packed);
    return true;
}

}  // namespace lumboengine
