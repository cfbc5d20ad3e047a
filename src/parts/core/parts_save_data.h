// How a parts save travels in the program's int arrays: element 0 holds 0 for
// bytes stored as they are or the unpacked size of a zlib stream, the bytes
// follow four to an element.
#pragma once

#include <cstdint>
#include <vector>

namespace fileimage {
class CFileImageMaker;
class CFileImageAnalyser;
}  // namespace fileimage

namespace partsengine {

class CGUIEngine;
class CPartsServices;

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

// The program's save arrays. A load reads into a scene (or a part) of its
// own and takes its place only when every block, the free numbers included,
// was read: a damaged save answers false and changes nothing.
// The whole main scene and the free numbers.
bool SavePartsData(CGUIEngine& engine, std::vector<int32_t>& array, bool compress);
// The main scene without 3-D layer parts and parts whose save flag is off on
// them or above them; no free numbers; packed.
bool SavePartsDataSelective(CGUIEngine& engine, std::vector<int32_t>& array);
bool LoadPartsData(CGUIEngine& engine, const std::vector<int32_t>& array);
bool LoadPartsDataIntoSecondScene(CGUIEngine& engine, const std::vector<int32_t>& array);
// One part of the main scene, made when missing; packed.
bool SaveOneParts(CGUIEngine& engine, int32_t number, std::vector<int32_t>& array);
bool LoadOneParts(CGUIEngine& engine, int32_t number, const std::vector<int32_t>& array);
// The full form into the parts viewer's stream.
bool WritePartsTreeForViewer(CGUIEngine& engine, fileimage::CFileImageMaker& maker);
// The version, then per state 1-3 the distinct surfaces its sprites show (a
// control's states 2 and 3 count none). False, after the version, when the
// number has no part; none is made.
bool WritePartDetailsForViewer(CGUIEngine& engine, int32_t number, fileimage::CFileImageMaker& maker);

}  // namespace partsengine
