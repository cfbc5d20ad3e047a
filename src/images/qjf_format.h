// The QJF layout shared by its reader and the converter tool's writer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace qjf {

inline constexpr int kVersion = 1;
inline constexpr int kHeaderSize = 40;
inline constexpr int kVersionFieldEnd = 36;  // the version is read once this many bytes are present
inline constexpr int kInfoLength = 20;       // enough for the width and height fields
inline constexpr size_t kHeadLength = 16;

// The first bytes of each stream are stored XOR this table. Files written with another table do not
// decode; changing it makes every existing QJF file unreadable.
inline constexpr std::array<uint8_t, kHeadLength> kStreamHeadTable = {
    0x5A, 0xC3, 0x17, 0x8E, 0x64, 0xB9, 0x2D, 0xF0, 0x41, 0x9C, 0x36, 0xE7, 0x0B, 0xD8, 0x72, 0xA5};

// Applies the table to the first min(16, size) bytes; applying it twice restores them.
inline void ScrambleStreamHead(uint8_t* bytes, size_t size)
{
    const size_t count = size < kHeadLength ? size : kHeadLength;
    for (size_t i = 0; i < count; ++i) {
        bytes[i] ^= kStreamHeadTable[i];
    }
}

}  // namespace qjf
