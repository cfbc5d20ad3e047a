/*
 * Spells texts as positions in a growing list of distinct bytes, and turns such positions back
 * into text. m_bytes maps position to masked byte and m_positions maps masked byte to position, so
 * the two must change together. The mask is applied on the way in and again on the way out, while
 * Load and Save move the masked bytes as they are.
 */
#include "data/scenario_char_map.h"

#include "data/qpa_format.h"

namespace advengine {

// On an empty map "abca" gives 0, 1, 2, 0 and leaves three bytes in the map. Existing positions
// never move, so index lists made earlier stay valid.
IndexList CCharMap::AddIndices(std::string_view text)
{
    IndexList indices;
    indices.reserve(text.size());
    for (char c : text) {
        const std::uint8_t masked = static_cast<std::uint8_t>(c) ^ qpafactory::kCharMapMask;
        if (m_positions[masked] < 0) {
            m_positions[masked] = static_cast<std::int32_t>(m_bytes.size());
            m_bytes.push_back(masked);
        }
        indices.push_back(m_positions[masked]);
    }
    return indices;
}

// The result can be shorter than the text: on a map holding only a and b, "axb" gives 0, 1.
IndexList CCharMap::MakeIndices(std::string_view text) const
{
    IndexList indices;
    indices.reserve(text.size());
    for (char c : text) {
        const std::int32_t position = m_positions[static_cast<std::uint8_t>(c) ^ qpafactory::kCharMapMask];
        if (position >= 0) {
            indices.push_back(position);
        }
    }
    return indices;
}

std::string CCharMap::MakeString(const IndexList& indices) const
{
    std::string text;
    text.reserve(indices.size());
    for (std::int32_t index : indices) {
        if (index >= 0 && static_cast<std::size_t>(index) < m_bytes.size()) {
            text.push_back(
                static_cast<char>(m_bytes[static_cast<std::size_t>(index)] ^ qpafactory::kCharMapMask));
        }
    }
    return text;
}

void CCharMap::Clear()
{
    m_bytes.clear();
    m_positions.fill(-1);
}

bool CCharMap::Load(fileimage::CFileImageBitAnalyser& bits)
{
    Clear();
    if (!qpafactory::ReadFilledList(bits, 8, m_bytes, qpafactory::FreshFillers,
                                    [&](std::uint8_t& byte) { return bits.ReadByte(byte); })) {
        return false;
    }
    // A stored map may repeat a byte; the first position answers lookups.
    for (std::size_t i = m_bytes.size(); i-- > 0;) {
        // Walking down from the end writes the lowest position last: for stored bytes 5, 7, 5 the
        // entry for 5 is first 2, then 0.
        m_positions[m_bytes[i]] = static_cast<std::int32_t>(i);
    }
    return true;
}

void CCharMap::Save(fileimage::CFileImageBitMaker& bits) const
{
    const auto count = static_cast<std::int32_t>(m_bytes.size());
    bits.WriteInt(count);
    qpafactory::CFillerStream fillers(static_cast<std::uint32_t>(count));
    for (std::uint8_t byte : m_bytes) {
        fillers.Write(bits);
        bits.WriteByte(byte);
    }
}

// Indices are stored in 16 bits and widened, so none is negative. They are not compared with any
// map here; MakeString drops those that are out of range.
bool CCharMap::ReadIndices(fileimage::CFileImageBitAnalyser& bits, IndexList& indices)
{
    return qpafactory::ReadFilledList(bits, 16, indices, qpafactory::FreshFillers, [&](std::int32_t& index) {
        std::uint16_t stored = 0;
        const bool read = qpafactory::ReadCharIndex(bits, stored);
        index = stored;
        return read;
    });
}

void CCharMap::WriteIndices(fileimage::CFileImageBitMaker& bits, const IndexList& indices)
{
    const auto count = static_cast<std::int32_t>(indices.size());
    bits.WriteInt(count);
    if (count == 0) {
        return;
    }
    qpafactory::CFillerStream fillers(static_cast<std::uint32_t>(count));
    for (std::int32_t index : indices) {
        fillers.Write(bits);
        // Only the low 16 bits are kept. A map grown from empty by AddIndices holds at most 256
        // bytes, so its indices fit.
        bits.WriteShort(index & 0xFFFF);
    }
}

}  // namespace advengine
