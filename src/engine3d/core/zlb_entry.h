// The ZLB container of the 3-D archive: one zlib stream behind a 16-byte head.
//   0  "ZLB\0"
//   4  u32 version, 0
//   8  u32 unpacked size
//  12  i32 packed size (0 or less: an empty file)
//  16  the zlib stream; bytes after it are ignored
#pragma once

#include <cstddef>
#include <cstdint>

namespace lumboengine {

inline constexpr size_t kZlbHeadSize = 16;
// The largest block an entry may unpack to: far above any model, motion or
// sound of a game, far below what a forged head could make us allocate.
inline constexpr uint32_t kMaxZlbUnpackedSize = 256u << 20;

struct SZlbHead {
    uint32_t unpackedSize = 0;
    // 0 for an empty file.
    uint32_t packedSize = 0;
};

// Checks the head against the entry's size: signature, version, the packed
// bytes inside the entry, and an unpacked size that deflate could produce from
// them and that stays below kMaxZlbUnpackedSize. False for anything else.
bool ReadZlbHead(const uint8_t* entry, size_t entrySize, SZlbHead& head);

}  // namespace lumboengine
