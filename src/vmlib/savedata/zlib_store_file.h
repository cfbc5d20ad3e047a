// The packed form shared by the small stores of the save folder: a signature
// string, the integer 0, the body's size, the packed size, then the body as a
// zlib stream at level 9.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace savedata {

// No store body comes near this; a file claiming more is refused before
// anything is allocated.
inline constexpr std::uint32_t kMaxStoreBodySize = 64u * 1024 * 1024;

bool PackStoreFile(const std::string& signature, const std::vector<std::uint8_t>& body,
                   std::vector<std::uint8_t>& file);

enum class EStoreFile {
    Body,    // the body was unpacked
    Empty,   // a size of 0: nothing to take
    Refused  // a wrong header, sizes the file cannot hold, or damaged data
};
EStoreFile UnpackStoreFile(const std::string& signature, const std::vector<std::uint8_t>& file,
                           std::vector<std::uint8_t>& body);

}  // namespace savedata
