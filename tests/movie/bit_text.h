// Hand-assembled bit streams for the movie tests: '0' and '1' characters,
// anything else (spaces, bars) ignored for readability.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace movietest {

inline std::vector<uint8_t> Bits(std::string_view text)
{
    std::vector<uint8_t> bytes;
    int used = 8;
    for (char c : text) {
        if (c != '0' && c != '1') {
            continue;
        }
        if (used == 8) {
            bytes.push_back(0);
            used = 0;
        }
        if (c == '1') {
            bytes.back() |= static_cast<uint8_t>(0x80 >> used);
        }
        ++used;
    }
    return bytes;
}

inline uint64_t CountBits(std::string_view text)
{
    uint64_t count = 0;
    for (char c : text) {
        count += (c == '0' || c == '1') ? 1 : 0;
    }
    return count;
}

}  // namespace movietest
