// Messages are kept scrambled in the compiled program so that their text does not
// show in the file. Byte i of a message is stored as (plain + i + kMessageScrambleAddend)
// modulo 256; the loader and the program writer both use these two functions.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ryn3vm {

inline constexpr std::uint8_t kMessageScrambleAddend = 0x5A;

inline std::uint8_t ScrambleMessageByte(std::uint8_t plain, std::size_t position)
{
    return static_cast<std::uint8_t>(plain + position + kMessageScrambleAddend);
}

inline std::uint8_t UnscrambleMessageByte(std::uint8_t stored, std::size_t position)
{
    return static_cast<std::uint8_t>(stored - position - kMessageScrambleAddend);
}

}  // namespace ryn3vm
