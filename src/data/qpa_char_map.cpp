/*
 * Rebuilds the names of a version-3 table. Load reads the map's bytes, ReadIndices reads a name's
 * index list, and MakeString looks those indices up. Both list readers take their filler lengths
 * from one cache kept by element count.
 */
#include "data/qpa_char_map.h"

#include "data/qpa_format.h"

namespace qpafactory {

const std::vector<std::uint8_t>& CFillerLengths::Get(std::uint32_t count)
{
    auto it = m_lengths.find(count);
    if (it != m_lengths.end()) {
        return it->second;
    }
    std::vector<std::uint8_t> lengths(count);
    CFillerStream stream(count);
    for (auto& length : lengths) {
        std::uint32_t unused = 0;
        length = static_cast<std::uint8_t>(stream.Next(unused));
    }
    // The map's nodes stay put when it grows, so the reference that a Source lambda holds outlives
    // later insertions.
    return m_lengths.emplace(count, std::move(lengths)).first->second;
}

bool CCharMap::Load(fileimage::CFileImageBitAnalyser& bits)
{
    return ReadFilledList(bits, 8, m_bytes, m_fillers.Source(),
                          [&](std::uint8_t& byte) { return bits.ReadByte(byte); });
}

bool CCharMap::ReadIndices(fileimage::CFileImageBitAnalyser& bits, std::vector<std::uint16_t>& indices)
{
    return ReadFilledList(bits, 16, indices, m_fillers.Source(),
                          [&](std::uint16_t& index) { return ReadCharIndex(bits, index); });
}

std::string CCharMap::MakeString(const std::vector<std::uint16_t>& indices) const
{
    std::string text;
    text.reserve(indices.size());
    for (std::uint16_t index : indices) {
        if (index < m_bytes.size()) {
            // The mask comes off only here: a stored 0xC6 gives 0xC6 ^ 0xA7 = 0x61, 'a'.
            text.push_back(static_cast<char>(m_bytes[index] ^ kCharMapMask));
        }
    }
    return text;
}

}  // namespace qpafactory
