// Name keys of archive entries: a name is found whatever its extension, the case
// of its ASCII letters and the kind of slash it uses.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qpafactory {

// The key substitution. XOR by a constant is its own inverse, which the listing
// operations rely on to turn keys back into names. Keys never leave the process.
inline constexpr std::uint8_t kNameKeyXor = 0x6B;

// Cuts the extension (the last '.' after the last '\\'), lower-cases ASCII letters
// and turns '/' into '\\'; the trail byte of a Shift_JIS pair is never touched.
std::string NormaliseName(std::string_view name);
void NormaliseName(std::string_view name, std::string& out);

// Its own inverse.
std::string ScrambleName(std::string_view text);

// NormaliseName, then ScrambleName. The second form reuses the caller's buffer,
// so a lookup need not allocate.
std::string MakeNameKey(std::string_view name);
void MakeNameKey(std::string_view name, std::string& key);

}  // namespace qpafactory
