// Layout constants of the ".qpa" archive shared by the reader and the packer.
// Every value the format leaves to this engine is chosen here once; changing one
// makes existing version 3 archives unreadable (see docs/formats.md, "Archives").
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/file_image.h"
#include "base/m_sequence_rand.h"
#include "base/zlib_compressor.h"

namespace qpafactory {

inline constexpr char kSignature[4] = {'Q', 'P', 'A', 'H'};
inline constexpr char kArchiveTag[8] = {'V', 'e', 'y', 'r', 'A', 'r', 'c', 'h'};
inline constexpr std::uint32_t kVersion2 = 2;
inline constexpr std::uint32_t kVersion3 = 3;
inline constexpr std::uint32_t kProbeSize = 20;
inline constexpr std::uint32_t kHeadSizeV2 = 28;
inline constexpr std::uint32_t kBlockHeadSize = 16;
// The block tag of version 2 is not checked; this is what the packer writes.
inline constexpr char kTableBlockTag[4] = {'T', 'A', 'B', 'L'};
// Bytes of a version-2 entry besides its name: two lengths and four values.
inline constexpr std::uint32_t kEntryFixedSizeV2 = 24;

// Each name byte of a version-3 char map is stored XORed with this mask.
inline constexpr std::uint8_t kCharMapMask = 0xA7;

// Caps applied before anything is allocated. A decompressed table larger than
// this, or larger than its packed bytes could ever inflate to, is refused.
inline constexpr std::uint32_t kMaxTableSize = 256u << 20;
inline constexpr std::uint32_t kMaxPackedTableSize = kMaxTableSize + (1u << 20);
inline constexpr std::uint32_t kMaxHeadSizeV3 = kMaxPackedTableSize + (1u << 20);

constexpr bool TableSizeIsPlausible(std::uint64_t tableSize, std::uint64_t packedSize)
{
    return tableSize <= kMaxTableSize && grendo::CanInflateTo(tableSize, packedSize);
}

// The fillers of version 3. Each element list (the char map, each name's index
// list) has its own generator seeded with the list's element count. Before each
// element two words are drawn: the top two bits of the first give the filler
// length, 1 to 4 bits; the second is discarded by the reader (the packer fills
// the filler with its low bits).
class CFillerStream {
public:
    explicit CFillerStream(std::uint32_t elementCount) { m_rand.Seed(elementCount); }

    // The length of the next filler in bits, and the word its bits are taken from.
    int Next(std::uint32_t& fillWord)
    {
        const std::uint32_t word = m_rand.NextWord();
        fillWord = m_rand.NextWord();
        return 1 + static_cast<int>(word >> 30);
    }
    // The next filler, written from the low bits of its word.
    void Write(fileimage::CFileImageBitMaker& bits)
    {
        std::uint32_t fillWord = 0;
        const int length = Next(fillWord);
        bits.WriteBits(static_cast<std::uint8_t>(fillWord), length);
    }

private:
    math::CMSequenceRand m_rand;
};

// A filled list as the version-3 table and compiled scenarios store one: the
// element count, 0 or less for none, then each element behind its filler.
// A count the bits left cannot hold, every element costing its `elementBits`
// and the shortest filler, is refused before anything is reserved. The
// filler lengths come from `fillersFor(count)`, a source whose every call
// gives the next length; `readElement(element)` reads one element. On a
// failure the list is left empty.
template <class Element, class FillersFor, class ReadElement>
bool ReadFilledList(fileimage::CFileImageBitAnalyser& bits, std::uint64_t elementBits,
                    std::vector<Element>& out, FillersFor&& fillersFor, ReadElement&& readElement)
{
    out.clear();
    std::int32_t count = 0;
    if (!bits.ReadInt(count)) {
        return false;
    }
    if (count <= 0) {
        return true;
    }
    if (static_cast<std::uint64_t>(count) * (1 + elementBits) > bits.GetRemainingBits()) {
        return false;
    }
    auto nextFiller = fillersFor(static_cast<std::uint32_t>(count));
    out.resize(static_cast<std::size_t>(count));
    for (Element& element : out) {
        if (!bits.SkipBits(nextFiller()) || !readElement(element)) {
            out.clear();
            return false;
        }
    }
    return true;
}

// An index of a name or a text into its char map: 16 bits, low byte first.
inline bool ReadCharIndex(fileimage::CFileImageBitAnalyser& bits, std::uint16_t& index)
{
    std::uint8_t low = 0, high = 0;
    if (!bits.ReadByte(low) || !bits.ReadByte(high)) {
        return false;
    }
    index = static_cast<std::uint16_t>(low | (high << 8));
    return true;
}

// Filler lengths drawn afresh for each list.
inline auto FreshFillers(std::uint32_t count)
{
    return [stream = CFillerStream(count)]() mutable {
        std::uint32_t unused = 0;
        return stream.Next(unused);
    };
}

}  // namespace qpafactory
