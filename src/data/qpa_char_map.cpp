#include "data/qpa_char_map.h"

#include "data/qpa_format.h"

namespace qpafactory {

namespace {
// Each element costs at least a one-bit filler and its own bits.
constexpr std::uint64_t kMinCharBits = 1 + 8;
constexpr std::uint64_t kMinIndexBits = 1 + 16;
}  // namespace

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
    return m_lengths.emplace(count, std::move(lengths)).first->second;
}

bool CCharMap::Load(fileimage::CFileImageBitAnalyser& bits)
{
    m_bytes.clear();
    std::int32_t count = 0;
    if (!bits.ReadInt(count)) {
        return false;
    }
    if (count <= 0) {
        return true;
    }
    if (static_cast<std::uint64_t>(count) * kMinCharBits > bits.GetRemainingBits()) {
        return false;
    }
    const auto& fillers = m_fillers.Get(static_cast<std::uint32_t>(count));
    m_bytes.resize(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        if (!bits.SkipBits(fillers[i]) || !bits.ReadByte(m_bytes[i])) {
            m_bytes.clear();
            return false;
        }
    }
    return true;
}

bool CCharMap::ReadIndices(fileimage::CFileImageBitAnalyser& bits, std::vector<std::uint16_t>& indices)
{
    indices.clear();
    std::int32_t count = 0;
    if (!bits.ReadInt(count)) {
        return false;
    }
    if (count <= 0) {
        return true;
    }
    if (static_cast<std::uint64_t>(count) * kMinIndexBits > bits.GetRemainingBits()) {
        return false;
    }
    const auto& fillers = m_fillers.Get(static_cast<std::uint32_t>(count));
    indices.resize(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        std::uint8_t low = 0, high = 0;
        if (!bits.SkipBits(fillers[i]) || !bits.ReadByte(low) || !bits.ReadByte(high)) {
            indices.clear();
            return false;
        }
        indices[i] = static_cast<std::uint16_t>(low | (high << 8));
    }
    return true;
}

std::string CCharMap::MakeString(const std::vector<std::uint16_t>& indices) const
{
    std::string text;
    text.reserve(indices.size());
    for (std::uint16_t index : indices) {
        if (index < m_bytes.size()) {
            text.push_back(static_cast<char>(m_bytes[index] ^ kCharMapMask));
        }
    }
    return text;
}

}  // namespace qpafactory
