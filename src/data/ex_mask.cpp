/*
 * Masks texts and numbers with XOR, where a second pass restores the original, and scrambles
 * buffers in place by rotating each byte by an amount taken from its own bit count, so neither a
 * key nor the position matters.
 */
#include "data/ex_mask.h"

#include <bit>
#include <cstring>

namespace exfile {

namespace {

// The mask byte repeated four times, 0xA7A7A7A7, which is the same in either byte order.
constexpr std::uint32_t kMaskWord = 0x01010101u * kMaskByte;

}  // namespace

std::string MaskString(std::string_view text)
{
    std::string masked(text);
    // Rounds down to a multiple of four: of 10 bytes, the first 8 are masked.
    const std::size_t whole = masked.size() & ~static_cast<std::size_t>(3);
    for (std::size_t i = 0; i < whole; ++i) {
        masked[i] = static_cast<char>(static_cast<std::uint8_t>(masked[i]) ^ kMaskByte);
    }
    return masked;
}

std::uint32_t MaskValue(std::uint32_t value)
{
    return value ^ kMaskWord;
}

std::int32_t MaskInt(std::int32_t value)
{
    return static_cast<std::int32_t>(MaskValue(static_cast<std::uint32_t>(value)));
}

std::uint32_t MaskFloat(float value)
{
    return MaskValue(std::bit_cast<std::uint32_t>(value));
}

float UnmaskFloat(std::uint32_t masked)
{
    return std::bit_cast<float>(MaskValue(masked));
}

void ScrambleData(std::uint8_t* data, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i) {
        const int amount = kScrambleRotationByBitCount[std::popcount(data[i])];
        data[i] = std::rotl(data[i], amount);
    }
}

void UnscrambleData(std::uint8_t* data, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i) {
        const int amount = kScrambleRotationByBitCount[std::popcount(data[i])];
        data[i] = std::rotr(data[i], amount);
    }
}

}  // namespace exfile
