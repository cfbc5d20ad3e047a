// The header of a QMOV movie file as held in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>

namespace qmov {

// Bytes of the header block before the index entries.
inline constexpr size_t kHeaderFixedSize = 144;

struct SQmovHeader {
    uint32_t version = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    // Natural row-major order (row * 8 + column).
    uint8_t intraMatrix[64] = {};
    uint8_t nonIntraMatrix[64] = {};
    uint32_t duration = 0;
    // Time in milliseconds -> file offset of a frame record's tag; a
    // repeated time keeps its first entry.
    std::map<uint32_t, uint32_t> index;

    // 0 for an empty index; else the entry with the greatest time not above
    // t, or the first entry when every time is above t.
    uint32_t FindEntryAtOrBefore(uint32_t t) const;
    // 0 for an empty index; else the first entry whose time is not below t,
    // or the last entry when every time is below t.
    uint32_t FindEntryAtOrAfter(uint32_t t) const;
};

enum class EHeaderResult { Ok, BadVersion, Malformed };

// Parses a header block. On BadVersion the header holds the version read.
EHeaderResult ParseQmovHeader(const uint8_t* data, size_t size, SQmovHeader& header);

}  // namespace qmov
