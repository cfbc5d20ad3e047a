/*
 * Turns a list of named entries into one archive image: a head with a compressed table, then the
 * data of the entries back to back in the order they were added. Build and Write both get the head
 * from BuildHead, which picks the layout by version, and then fetch the data through
 * ReadEntryData, so table and data must walk m_entries in the same order. The table is made from
 * the recorded sizes alone, before any entry's bytes are fetched. Build gathers the whole image in
 * memory, while Write holds the head and one entry at a time.
 */
#include "qpapack/archive_writer.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>

#include "base/file.h"
#include "base/file_image.h"
#include "base/zlib_compressor.h"
#include "data/qpa_format.h"

namespace qpapack {

namespace {

// Offsets and sizes are stored as 32-bit words. The sums checked against this limit are 64-bit:
// two entries of 3221225472 bytes add up to 6442450944 and are refused, where a 32-bit sum would
// wrap to 2147483648 and pass.
constexpr std::uint64_t kMaxArchiveSize = std::numeric_limits<std::uint32_t>::max();

bool Compress(const std::vector<std::uint8_t>& table, std::vector<std::uint8_t>& packed)
{
    // Checked before the size is cast to the signed 32-bit count that the compressor takes.
    if (table.size() > qpafactory::kMaxTableSize) {
        return false;
    }
    auto compressor =
        grendo::CreateZlibCompressor(static_cast<std::int32_t>(grendo::ECompressorKind::Smallest));
    if (!compressor) {
        return false;
    }
    auto memory = compressor->Compress(table.data(), static_cast<std::int32_t>(table.size()));
    if (!memory) {
        return false;
    }
    const std::uint8_t* data = memory->GetData();
    packed.assign(data, data + memory->GetSize());
    return true;
}

// Appends the value low byte first, whatever the byte order of the host: 0x01020304 goes out as 04
// 03 02 01.
void PutWord(std::vector<std::uint8_t>& bytes, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

}  // namespace

void CArchiveWriter::Add(std::string name, std::vector<std::uint8_t> data, std::uint32_t kept1,
                         std::uint32_t kept2)
{
    SPackEntry entry;
    entry.name = std::move(name);
    // Taken before the move below, after which the vector no longer holds the entry's bytes.
    // sourcePath stays empty, which tells ReadEntryData to use data.
    entry.size = static_cast<std::uint32_t>(data.size());
    entry.data = std::move(data);
    entry.kept1 = kept1;
    entry.kept2 = kept2;
    m_entries.push_back(std::move(entry));
}

// Records only the path and the present size. The bytes are read when the archive is built or
// written, so the file has to stay in place until then.
bool CArchiveWriter::AddFile(std::string name, const std::string& sourcePath)
{
    if (!filesystem::FileExists(sourcePath)) {
        return false;
    }
    SPackEntry entry;
    entry.name = std::move(name);
    entry.sourcePath = sourcePath;
    entry.size = filesystem::GetFileSize(sourcePath);
    m_entries.push_back(std::move(entry));
    return true;
}

bool CArchiveWriter::BuildHeadV2(std::vector<std::uint8_t>& head) const
{
    std::vector<std::uint8_t> table;
    // Table offsets count from the first byte of data, not from the start of the archive: entries
    // of 10, 0 and 5 bytes get 0, 10 and 10.
    std::uint64_t offset = 0;
    for (const SPackEntry& entry : m_entries) {
        // The name and at least one 0 byte, padded to a multiple of 4.
        const auto nameLength = static_cast<std::uint32_t>(entry.name.size());
        // Adding 4 before rounding down leaves room for the 0 byte even when the length is already
        // a multiple of 4: 3 gives 4, 4 gives 8, 5 gives 8.
        const std::uint32_t paddedLength = (nameLength + 4) & ~3u;
        PutWord(table, nameLength);
        PutWord(table, paddedLength);
        table.insert(table.end(), entry.name.begin(), entry.name.end());
        table.resize(table.size() + (paddedLength - nameLength), 0);
        PutWord(table, entry.kept1);
        PutWord(table, entry.kept2);
        PutWord(table, static_cast<std::uint32_t>(offset));
        PutWord(table, entry.size);
        offset += entry.size;
    }
    std::vector<std::uint8_t> packed;
    if (!Compress(table, packed)) {
        return false;
    }
    head.assign(qpafactory::kSignature, qpafactory::kSignature + 4);
    PutWord(head, 0);
    head.insert(head.end(), qpafactory::kArchiveTag, qpafactory::kArchiveTag + 8);
    PutWord(head, qpafactory::kVersion2);
    PutWord(head, m_flag ? 1 : 0);
    // The words and tags written here take 4+4+8+4+4+4 = 28 bytes before the table block and
    // 4+4+4+4 = 16 in its head, and the packed table follows at once. The base is right only while
    // the two constants match these counts.
    const std::uint64_t dataBase = qpafactory::kHeadSizeV2 + qpafactory::kBlockHeadSize + packed.size();
    PutWord(head, static_cast<std::uint32_t>(dataBase));
    head.insert(head.end(), qpafactory::kTableBlockTag, qpafactory::kTableBlockTag + 4);
    PutWord(head, static_cast<std::uint32_t>(qpafactory::kBlockHeadSize + packed.size()));
    PutWord(head, static_cast<std::uint32_t>(table.size()));
    PutWord(head, static_cast<std::uint32_t>(m_entries.size()));
    head.insert(head.end(), packed.begin(), packed.end());
    // An offset cut by the 32-bit cast in the loop means a sum beyond the limit, so a head with
    // such a row ends in false.
    return dataBase + offset <= kMaxArchiveSize;
}

bool CArchiveWriter::BuildHeadV3(std::vector<std::uint8_t>& head) const
{
    // The char map holds each byte the names use once, in order of first use.
    std::vector<std::uint8_t> charMap;
    // Position of each byte value in charMap, -1 while unseen. Names "ab" and "ba" give the map a,
    // b and the indices 0, 1 and 1, 0.
    int indexOf[256];
    std::fill(std::begin(indexOf), std::end(indexOf), -1);
    for (const SPackEntry& entry : m_entries) {
        for (char c : entry.name) {
            // char may be signed; without the cast a Shift_JIS byte such as 0x83 could index
            // before the array.
            const auto byte = static_cast<std::uint8_t>(c);
            if (indexOf[byte] < 0) {
                indexOf[byte] = static_cast<int>(charMap.size());
                charMap.push_back(byte);
            }
        }
    }

    fileimage::CFileImageBitMaker table;
    table.WriteBitBool(false);
    table.WriteInt(static_cast<std::int32_t>(m_entries.size()));
    std::uint64_t offset = 0;
    for (const SPackEntry& entry : m_entries) {
        table.WriteBits(0, 2);
        table.WriteInt(static_cast<std::int32_t>(entry.name.size()));
        // A new stream for each name, started from its length. It writes once before every index,
        // so moving or dropping a call changes the layout of the table.
        qpafactory::CFillerStream fillers(static_cast<std::uint32_t>(entry.name.size()));
        for (char c : entry.name) {
            fillers.Write(table);
            table.WriteShort(indexOf[static_cast<std::uint8_t>(c)]);
        }
        table.WriteInt(static_cast<std::int32_t>(entry.kept1));
        table.WriteInt(static_cast<std::int32_t>(entry.kept2));
        table.WriteInt(static_cast<std::int32_t>(static_cast<std::uint32_t>(offset)));
        table.WriteInt(static_cast<std::int32_t>(entry.size));
        offset += entry.size;
    }
    std::vector<std::uint8_t> packed;
    if (!Compress(table.bytes, packed)) {
        return false;
    }

    fileimage::CFileImageBitMaker bits;
    bits.WriteInt(static_cast<std::int32_t>(qpafactory::kVersion3));
    bits.WriteBitBool(m_flag);
    bits.WriteInt(static_cast<std::int32_t>(charMap.size()));
    qpafactory::CFillerStream fillers(static_cast<std::uint32_t>(charMap.size()));
    for (std::uint8_t byte : charMap) {
        fillers.Write(bits);
        bits.WriteByte(static_cast<std::uint8_t>(byte ^ qpafactory::kCharMapMask));
    }
    bits.WriteInt(static_cast<std::int32_t>(packed.size()));
    bits.WriteInt(static_cast<std::int32_t>(table.bytes.size()));
    for (std::uint8_t byte : packed) {
        bits.WriteByte(byte);
    }

    head.assign(qpafactory::kSignature, qpafactory::kSignature + 4);
    // Counts the head bytes that follow this word. Version 3 stores no data base: the data starts
    // at 8 plus this count, right behind the head.
    PutWord(head, static_cast<std::uint32_t>(bits.bytes.size()));
    head.insert(head.end(), bits.bytes.begin(), bits.bytes.end());
    return head.size() + offset <= kMaxArchiveSize;
}

bool CArchiveWriter::BuildHead(std::vector<std::uint8_t>& head) const
{
    if (m_version == qpafactory::kVersion2) {
        return BuildHeadV2(head);
    }
    if (m_version == qpafactory::kVersion3) {
        return BuildHeadV3(head);
    }
    return false;
}

bool CArchiveWriter::ReadEntryData(const SPackEntry& entry, std::vector<std::uint8_t>& bytes) const
{
    if (entry.sourcePath.empty()) {
        bytes = entry.data;
        return true;
    }
    // The file must still have the size the table was built with.
    return filesystem::ReadFileToVector(entry.sourcePath, bytes) && bytes.size() == entry.size;
}

// When this returns false, image may already hold the head and some of the entries; use it only
// after true.
bool CArchiveWriter::Build(std::vector<std::uint8_t>& image) const
{
    if (!BuildHead(image)) {
        return false;
    }
    std::vector<std::uint8_t> bytes;
    for (const SPackEntry& entry : m_entries) {
        if (!ReadEntryData(entry, bytes)) {
            return false;
        }
        image.insert(image.end(), bytes.begin(), bytes.end());
    }
    return true;
}

bool CArchiveWriter::Write(const std::string& path) const
{
    std::vector<std::uint8_t> head;
    // Done before the file is created, so an unknown version, a failed compression or too large an
    // archive never touches the target.
    if (!BuildHead(head)) {
        return false;
    }
    filesystem::CFile file;
    if (!file.Create(path) || !file.Write(head.data(), static_cast<std::uint32_t>(head.size()))) {
        return false;
    }
    std::vector<std::uint8_t> bytes;
    for (const SPackEntry& entry : m_entries) {
        if (!ReadEntryData(entry, bytes)) {
            // The file replaces its target only when every write succeeded, so a
            // refused write abandons it and leaves any older archive intact.
            file.Write(nullptr, 1);
            return false;
        }
        // An empty entry has its row in the table but no bytes to write, and data() of an empty
        // vector may be null.
        if (!bytes.empty() && !file.Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()))) {
            return false;
        }
    }
    return file.Close();
}

}  // namespace qpapack
