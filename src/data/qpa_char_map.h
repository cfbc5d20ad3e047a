// The char map of a version-3 archive: the bytes its names are spelt with, each
// name being a list of indices into the map.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/file_image.h"

namespace qpafactory {

// Filler lengths depend only on the element count of a list, so a table whose
// names share a few lengths seeds a generator once per length.
class CFillerLengths {
public:
    // Lengths of the fillers before each of count elements.
    const std::vector<std::uint8_t>& Get(std::uint32_t count);
    // For a filled list: given its count, a source of its lengths, one a call.
    auto Source()
    {
        return [this](std::uint32_t count) {
            return [&lengths = Get(count), next = std::size_t{0}]() mutable { return lengths[next++]; };
        };
    }

private:
    std::unordered_map<std::uint32_t, std::vector<std::uint8_t>> m_lengths;
};

class CCharMap {
public:
    bool Load(fileimage::CFileImageBitAnalyser& bits);
    // A count of 0 or less reads as an empty list. False when the bits run out.
    bool ReadIndices(fileimage::CFileImageBitAnalyser& bits, std::vector<std::uint16_t>& indices);
    // Indices outside the map are skipped.
    std::string MakeString(const std::vector<std::uint16_t>& indices) const;

    int GetSize() const { return static_cast<int>(m_bytes.size()); }

private:
    // The bytes as stored, still masked.
    std::vector<std::uint8_t> m_bytes;
    CFillerLengths m_fillers;
};

}  // namespace qpafactory
