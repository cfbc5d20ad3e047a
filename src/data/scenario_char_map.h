// The characters a scenario function's texts are spelt with. Every text of a
// function is a list of indices into its map, one per byte.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_image.h"

namespace advengine {

using IndexList = std::vector<std::int32_t>;

class CCharMap {
public:
    CCharMap() { m_positions.fill(-1); }
    virtual ~CCharMap() = default;

    // One index per byte; bytes the map does not hold yet are appended first.
    IndexList AddIndices(std::string_view text);
    // The same without growing the map: bytes it does not hold yield no index.
    IndexList MakeIndices(std::string_view text) const;
    // Indices outside the map are skipped.
    std::string MakeString(const IndexList& indices) const;

    void Clear();
    int GetSize() const { return static_cast<int>(m_bytes.size()); }
    // The bytes as held, masked.
    const std::vector<std::uint8_t>& GetBytes() const { return m_bytes; }

    // The compiled records. A count of 0 or less is an empty map or list; a count
    // that the bits left cannot hold is refused before anything is reserved.
    bool Load(fileimage::CFileImageBitAnalyser& bits);
    void Save(fileimage::CFileImageBitMaker& bits) const;
    static bool ReadIndices(fileimage::CFileImageBitAnalyser& bits, IndexList& indices);
    static void WriteIndices(fileimage::CFileImageBitMaker& bits, const IndexList& indices);

private:
    std::vector<std::uint8_t> m_bytes;
    // Position of each masked byte in the map, -1 when absent.
    std::array<std::int32_t, 256> m_positions;
};

}  // namespace advengine
