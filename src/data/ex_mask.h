// The reversible masking under which definition data sits in memory, and the
// byte scramble that hides the zlib stream of binary definition files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace exfile {

// XORed into every masked byte. It never leaves the process, so any value works;
// one that changes both nibbles keeps masked texts from reading as plain ASCII.
inline constexpr std::uint8_t kMaskByte = 0xA7;

// Each complete group of four bytes from the start is XORed with the mask byte;
// a tail of one to three bytes is kept. Its own inverse.
std::string MaskString(std::string_view text);
std::uint32_t MaskValue(std::uint32_t value);
std::int32_t MaskInt(std::int32_t value);
// The masked bit pattern of a float, and back.
std::uint32_t MaskFloat(float value);
float UnmaskFloat(std::uint32_t masked);

// Left rotation of a byte in the binary form, by its number of set bits. A
// rotation keeps that number, so the reader finds the same amount and rotates
// right by it. The producer rotates left; the reader rotates right.
inline constexpr std::uint8_t kScrambleRotationByBitCount[9] = {0, 3, 6, 1, 4, 7, 2, 5, 0};

void ScrambleData(std::uint8_t* data, std::size_t size);
void UnscrambleData(std::uint8_t* data, std::size_t size);

}  // namespace exfile
