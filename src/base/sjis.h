// Shift_JIS (code page 932) <-> UTF-8 with the engine's own tables. Every
// character that cannot be converted becomes one '*'.
#pragma once

#include <cstdint>
#include <string>

namespace common {

// Ordinal of lead * 256 + trail among the known codes; -1 in a gap.
int SJISCodeIndex(uint8_t lead, uint8_t trail);

// Both empty the output first, stop at a 0 byte of the input, and return
// false when at least one '*' was written.
bool SJISToUTF8(std::string& utf8, const std::string& sjis);
bool UTF8ToSJIS(std::string& sjis, const std::string& utf8);

// Page look-ups of the reverse tables; 0 when there is no code.
uint16_t UTF8TwoByteToSJIS(uint8_t lead, uint8_t continuation);
uint16_t UTF8ThreeByteToSJIS(uint8_t lead, uint8_t second, uint8_t third);

}  // namespace common
