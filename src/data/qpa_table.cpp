/*
 * Turns the head and packed table of an archive into a list of entries, whichever of two layouts
 * it uses. ReadArchiveTable looks at a short probe and hands over to the reader for that version,
 * which starts again from byte 0. Both readers check the stored sizes, inflate the table and parse
 * it entry by entry, but version 2 uses byte records with plain names, while version 3 uses a bit
 * stream whose names are indices into a character map held in the head. Entries are appended as
 * they are parsed, so those before a damaged one stay in the table.
 */
#include "data/qpa_table.h"

#include <algorithm>
#include <cstring>

#include "base/file.h"
#include "base/file_image.h"
#include "base/zlib_compressor.h"
#include "data/qpa_char_map.h"
#include "data/qpa_format.h"

namespace qpafactory {

namespace {

// Builds a little-endian word byte by byte, so p needs no alignment and the host's byte order does
// not matter: 10 02 00 00 (hex) gives 0x210. The caller must make sure that four bytes are there.
std::uint32_t LoadWord(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

bool Inflate(const std::vector<std::uint8_t>& packed, std::vector<std::uint8_t>& table,
             std::uint32_t tableSize)
{
    table.assign(tableSize, 0);
    // An empty table succeeds without a decompressor, whatever the packed bytes hold.
    if (tableSize == 0) {
        return true;
    }
    auto decompressor = grendo::CreateZlibDecompressor();
    return decompressor && decompressor->Decompress(table.data(), static_cast<std::int32_t>(tableSize),
                                                    packed.data(), static_cast<std::int32_t>(packed.size()));
}

// Position must not be beyond the table's end on entry, or the first subtraction would wrap. It
// moves only on success, to the start of the next record. A name of 5 bytes padded to 8 makes a
// record of 8 + 8 + 16 = 32 bytes.
bool ParseEntryV2(const std::vector<std::uint8_t>& table, std::size_t& position, std::uint64_t dataBase,
                  SArchiveEntry& entry)
{
    const std::size_t size = table.size();
    if (size - position < 8) {
        return false;
    }
    const std::uint32_t nameLength = LoadWord(&table[position]);
    const std::uint32_t paddedLength = LoadWord(&table[position + 4]);
    const std::size_t nameStart = position + 8;
    // The sum is made in 64 bits because a padded length of 0xFFFFFFF8 plus 16 would wrap to 8 in
    // 32 bits and pass. Once this holds, the name and the four values after it lie inside the
    // table, even for an empty name.
    if (nameLength > paddedLength || static_cast<std::uint64_t>(paddedLength) + 16 > size - nameStart) {
        return false;
    }
    entry.name.assign(reinterpret_cast<const char*>(&table[nameStart]), nameLength);
    const std::uint8_t* values = &table[nameStart + paddedLength];
    entry.kept1 = LoadWord(values);
    entry.kept2 = LoadWord(values + 4);
    entry.offset = dataBase + LoadWord(values + 8);
    entry.size = LoadWord(values + 12);
    position = nameStart + paddedLength + 16;
    return true;
}

EArchiveError ReadVersion2(IArchiveSource& source, SArchiveTable& table)
{
    std::uint8_t head[kHeadSizeV2 + kBlockHeadSize];
    if (!source.ReadAt(0, head, sizeof(head))) {
        return EArchiveError::Header;
    }
    if (std::memcmp(head, kSignature, 4) != 0 || std::memcmp(head + 8, kArchiveTag, 8) != 0 ||
        LoadWord(head + 16) != kVersion2) {
        return EArchiveError::Header;
    }
    // Set before the sizes are checked, so a table refused further down still carries its version
    // and flag.
    table.version = kVersion2;
    table.flag = LoadWord(head + 20) == 1;
    const std::uint64_t dataBase = LoadWord(head + 24);
    const std::uint32_t blockSize = LoadWord(head + 32);
    const std::uint32_t tableSize = LoadWord(head + 36);
    const std::uint32_t count = LoadWord(head + 40);
    // The stored block size includes the block's own head; a smaller value would wrap the
    // subtraction below to a huge packed size.
    if (blockSize < kBlockHeadSize) {
        return EArchiveError::Header;
    }
    const std::uint32_t packedSize = blockSize - kBlockHeadSize;
    if (packedSize > kMaxPackedTableSize ||
        sizeof(head) + static_cast<std::uint64_t>(packedSize) > source.GetSize() ||
        !TableSizeIsPlausible(tableSize, packedSize)) {
        return EArchiveError::Header;
    }
    std::vector<std::uint8_t> packed(packedSize);
    if (packedSize > 0 && !source.ReadAt(sizeof(head), packed.data(), packedSize)) {
        return EArchiveError::Header;
    }
    std::vector<std::uint8_t> bytes;
    if (!Inflate(packed, bytes, tableSize)) {
        return EArchiveError::Header;
    }
    packed = {};
    // The stored count is not trusted for the reservation, which is limited to what the table's
    // bytes can hold. A count that is too high fails in the loop when the bytes run out.
    table.entries.reserve(std::min<std::size_t>(count, tableSize / kEntryFixedSizeV2));
    std::size_t position = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        SArchiveEntry entry;
        if (!ParseEntryV2(bytes, position, dataBase, entry)) {
            return EArchiveError::FileInfo;
        }
        table.entries.push_back(std::move(entry));
    }
    return EArchiveError::None;
}

// Reads one filler bit and the count, then for each entry two filler bits, the name's indices and
// four values. A count of 0 or less succeeds with no entries.
bool ReadTableV3(const std::vector<std::uint8_t>& bytes, CCharMap& charMap, std::uint64_t dataBase,
                 SArchiveTable& table)
{
    fileimage::CFileImageBitAnalyser bits(bytes);
    std::int32_t count = 0;
    if (!bits.SkipBits(1) || !bits.ReadInt(count)) {
        return false;
    }
    // An entry needs at least its two filler bits, an empty index count and four values.
    constexpr std::uint64_t kMinEntryBits = 2 + 32 + 4 * 32;
    if (count > 0) {
        // Bounds the reservation by the bits left: an entry takes at least 162 bits, so 7967
        // remaining bits reserve 49 entries at most, however large the count is.
        table.entries.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(
            static_cast<std::uint64_t>(count), bits.GetRemainingBits() / kMinEntryBits)));
    }
    std::vector<std::uint16_t> indices;
    for (std::int32_t i = 0; i < count; ++i) {
        SArchiveEntry entry;
        std::int32_t values[4] = {};
        if (!bits.SkipBits(2) || !charMap.ReadIndices(bits, indices)) {
            return false;
        }
        for (auto& value : values) {
            if (!bits.ReadInt(value)) {
                return false;
            }
        }
        entry.name = charMap.MakeString(indices);
        entry.kept1 = static_cast<std::uint32_t>(values[0]);
        entry.kept2 = static_cast<std::uint32_t>(values[1]);
        // The cast to unsigned must come before the 64-bit sum. A stored offset of 2 GiB or more
        // is read as a negative number, which would otherwise be sign-extended and move the
        // position backwards.
        entry.offset = dataBase + static_cast<std::uint32_t>(values[2]);
        entry.size = static_cast<std::uint32_t>(values[3]);
        table.entries.push_back(std::move(entry));
    }
    return true;
}

EArchiveError ReadVersion3(IArchiveSource& source, SArchiveTable& table)
{
    std::uint8_t start[8];
    if (!source.ReadAt(0, start, sizeof(start)) || std::memcmp(start, kSignature, 4) != 0) {
        return EArchiveError::FileInfo;
    }
    const std::uint32_t headSize = LoadWord(start + 4);
    // The subtraction cannot wrap, because the eight bytes before the head have just been read.
    if (headSize == 0 || headSize > kMaxHeadSizeV3 || headSize > source.GetSize() - sizeof(start)) {
        return EArchiveError::FileInfo;
    }
    std::vector<std::uint8_t> head(headSize);
    if (!source.ReadAt(sizeof(start), head.data(), headSize)) {
        return EArchiveError::FileInfo;
    }
    fileimage::CFileImageBitAnalyser bits(head);
    std::int32_t version = 0;
    bool flag = false;
    CCharMap charMap;
    std::int32_t packedSize = 0;
    std::int32_t tableSize = 0;
    // The fields have no positions of their own, so they must be read in exactly this order; the
    // character map's length decides where the two sizes begin.
    if (!bits.ReadInt(version) || static_cast<std::uint32_t>(version) != kVersion3 ||
        !bits.ReadBitBool(flag) || !charMap.Load(bits) || !bits.ReadInt(packedSize) ||
        !bits.ReadInt(tableSize)) {
        return EArchiveError::FileInfo;
    }
    table.version = kVersion3;
    table.flag = flag;
    const std::uint32_t packed = static_cast<std::uint32_t>(packedSize);
    const std::uint32_t unpacked = static_cast<std::uint32_t>(tableSize);
    // Multiplied in 64 bits, since a size read as negative becomes a large unsigned number whose
    // bit count would not fit in 32.
    if (static_cast<std::uint64_t>(packed) * 8 > bits.GetRemainingBits() ||
        !TableSizeIsPlausible(unpacked, packed)) {
        return EArchiveError::FileInfo;
    }
    std::vector<std::uint8_t> packedBytes(packed);
    if (!bits.ReadBytes(packedBytes.data(), static_cast<std::int32_t>(packed))) {
        return EArchiveError::FileInfo;
    }
    head = {};
    std::vector<std::uint8_t> bytes;
    if (!Inflate(packedBytes, bytes, unpacked)) {
        return EArchiveError::FileInfo;
    }
    packedBytes = {};
    // Stored offsets count from the end of the head: with a head of 100 bytes, offset 0 is byte
    // 108 of the archive.
    if (!ReadTableV3(bytes, charMap, static_cast<std::uint64_t>(headSize) + sizeof(start), table)) {
        return EArchiveError::FileInfo;
    }
    return EArchiveError::None;
}

}  // namespace

bool CMemoryArchiveSource::ReadAt(std::uint64_t offset, void* destination, std::uint32_t n)
{
    // Compares n with the room left instead of adding it to offset, as that sum could wrap. Offset
    // equal to the size is accepted for n = 0, and the copy is then skipped because m_data may be
    // null.
    if (offset > m_size || n > m_size - offset) {
        return false;
    }
    if (n > 0) {
        std::memcpy(destination, m_data + offset, n);
    }
    return true;
}

// Constructor and destructor are defined here because the header only declares CFile, and
// unique_ptr needs the complete type to delete it.
CFileArchiveSource::CFileArchiveSource() : m_file(std::make_unique<filesystem::CFile>()) {}

CFileArchiveSource::~CFileArchiveSource() = default;

bool CFileArchiveSource::Open(const std::string& path)
{
    return m_file->Open(path);
}

std::uint64_t CFileArchiveSource::GetSize() const
{
    // A file that is not open counts as empty, so ReadAt refuses any read of one byte or more.
    return m_file->IsOpen() ? m_file->GetSize() : 0;
}

bool CFileArchiveSource::ReadAt(std::uint64_t offset, void* destination, std::uint32_t n)
{
    const std::uint64_t size = GetSize();
    if (offset > size || n > size - offset) {
        return false;
    }
    if (n == 0) {
        return true;
    }
    return m_file->Seek(static_cast<std::uint32_t>(offset)) && m_file->Read(destination, n);
}

EArchiveError ReadArchiveTable(IArchiveSource& source, SArchiveTable& table)
{
    table = SArchiveTable{};
    std::uint8_t probe[kProbeSize];
    if (!source.ReadAt(0, probe, sizeof(probe)) || std::memcmp(probe, kSignature, 4) != 0) {
        return EArchiveError::Version;
    }
    // Version 3 keeps its version number at byte 8, where version 2 has its eight-byte tag and
    // puts the number at byte 16.
    if (LoadWord(probe + 8) == kVersion3) {
        return ReadVersion3(source, table);
    }
    if (std::memcmp(probe + 8, kArchiveTag, 8) == 0 && LoadWord(probe + 16) == kVersion2) {
        return ReadVersion2(source, table);
    }
    return EArchiveError::Version;
}

}  // namespace qpafactory
