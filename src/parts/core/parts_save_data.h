// How a parts save travels in the program's int arrays: element 0 holds 0 for
// bytes stored as they are or the unpacked size of a zlib stream, the bytes
// follow four to an element.
#pragma once

#include <cstdint>
#include <vector>

namespace fileimage {
class CFileImageAnalyser;
}

namespace partsengine {

class CPartsServices;

// zlib cannot expand a stream by more than this factor; anything claiming
// more is damaged.
inline constexpr int64_t kMaxInflateRatio = 1032;
// No scene's parts come near this; a larger unpacked size is refused.
inline constexpr int32_t kMaxPartsStreamSize = 256 * 1024 * 1024;

// False when the stream or its compression does not fit an array.
bool StorePartsStream(const std::vector<uint8_t>& stream, bool compress, std::vector<int32_t>& array);
// False for an array of fewer than 2 elements, an unpacked size that is
// negative, beyond the ratio or the cap, or bytes that do not inflate to it
// exactly.
bool TakePartsStream(const std::vector<int32_t>& array, std::vector<uint8_t>& stream);
// Reads the version; below 34 the program is told it cannot be loaded.
bool ReadPartsVersion(fileimage::CFileImageAnalyser& in, int32_t& version, CPartsServices& services);

}  // namespace partsengine
