/*
 * Builds archive images in memory and checks what ReadArchiveTable makes of them. For both layouts
 * a table builder produces the entry records, an image builder deflates them and puts the head in
 * front, and ReadImage hands the bytes to the reader through a memory source. The builders accept
 * deliberately false sizes and counts, which is how many of the refusal tests get their images.
 * Other tests feed the packer's output to the reader and cut its heads short.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "base/file_image.h"
#include "base/m_sequence_rand.h"
#include "base/zlib_compressor.h"
#include "data/qpa_format.h"
#include "data/qpa_table.h"
#include "qpapack/archive_writer.h"

namespace {

using qpafactory::EArchiveError;
using qpafactory::SArchiveTable;

std::vector<std::uint8_t> Deflate(const std::vector<std::uint8_t>& bytes)
{
    auto compressor = grendo::CreateZlibCompressor(0);
    auto memory = compressor->Compress(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    return std::vector<std::uint8_t>(memory->GetData(), memory->GetData() + memory->GetSize());
}

// Appends the value lowest byte first: 500 (0x1F4) becomes F4 01 00 00.
void PutWord(std::vector<std::uint8_t>& bytes, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

void SetWord(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

EArchiveError ReadImage(const std::vector<std::uint8_t>& image, SArchiveTable& table)
{
    qpafactory::CMemoryArchiveSource source(image.data(), image.size());
    return qpafactory::ReadArchiveTable(source, table);
}

// Version 2, laid out field by field from the format description rather than
// by the packer, so that reader and writer cannot share a mistake.
struct SV2Entry {
    std::string name;
    // Written as given, even when it is shorter than the name; that is how a test gets a
    // contradictory record.
    std::uint32_t paddedLength;
    std::uint32_t kept1, kept2, offset, size;
};

std::vector<std::uint8_t> TableV2(const std::vector<SV2Entry>& entries)
{
    std::vector<std::uint8_t> table;
    for (const SV2Entry& e : entries) {
        PutWord(table, static_cast<std::uint32_t>(e.name.size()));
        PutWord(table, e.paddedLength);
        std::string padded = e.name;
        // Pads with zeros or cuts: "first" with a padded length of 4 is stored as "firs" while the
        // length word before it still says 5.
        padded.resize(e.paddedLength, '\0');
        table.insert(table.end(), padded.begin(), padded.end());
        for (std::uint32_t v : {e.kept1, e.kept2, e.offset, e.size}) {
            PutWord(table, v);
        }
    }
    return table;
}

// Puts 16 bytes of signature and tag first, then words at fixed offsets: version at 16, flag at
// 20, data base at 24, block tag at 28, block size at 32, inflated table size at 36, entry count
// at 40, and the packed table from 44. The refusal test patches these offsets by number, so a
// change here must be carried over there.
std::vector<std::uint8_t> ImageV2(const std::vector<std::uint8_t>& table, std::uint32_t count,
                                  std::uint32_t dataBase = 1000)
{
    const auto packed = Deflate(table);
    std::vector<std::uint8_t> image = {'Q', 'P', 'A', 'H', 0,   0,   0,   0,
                                       'V', 'e', 'y', 'r', 'A', 'r', 'c', 'h'};
    PutWord(image, 2);
    PutWord(image, 1);
    PutWord(image, dataBase);
    PutWord(image, 0x4B4C4254);
    // The block size includes the block's own head, the four words from 28 to 43, hence the 16.
    PutWord(image, static_cast<std::uint32_t>(16 + packed.size()));
    PutWord(image, static_cast<std::uint32_t>(table.size()));
    PutWord(image, count);
    image.insert(image.end(), packed.begin(), packed.end());
    return image;
}

// Version 3 likewise, with the filler rule applied as documented: per list a
// generator seeded with its element count, two words per element, the top two
// bits of the first giving 1 to 4 filler bits.
class CListFillers {
public:
    explicit CListFillers(std::uint32_t count) { m_rand.Seed(count); }
    void Write(fileimage::CFileImageBitMaker& bits)
    {
        // The two top bits give 0 to 3, plus one: a word of 0xC0000000 yields 4 filler bits.
        const std::uint32_t word = m_rand.NextWord();
        // The second word of the pair is drawn and dropped; without this the next element's filler
        // length would come from the wrong word.
        m_rand.NextWord();
        bits.WriteBits(0x5, 1 + static_cast<int>(word >> 30));
    }

private:
    math::CMSequenceRand m_rand;
};

struct SV3Entry {
    std::vector<std::uint16_t> indices;
    std::uint32_t kept1, kept2, offset, size;
    // Replaces only the count that is written. The fillers are still seeded with the real list's
    // size and the elements taken from it, so the two can disagree.
    std::optional<std::int32_t> indexCount;
};

// The count argument overrides the number of entries in the stream, so a table can promise more
// than it holds. Each entry is two lead bits, a counted index list with fillers, and four 32-bit
// values.
std::vector<std::uint8_t> TableV3(const std::vector<SV3Entry>& entries,
                                  std::optional<std::int32_t> count = {})
{
    fileimage::CFileImageBitMaker bits;
    bits.WriteBitBool(true);
    bits.WriteInt(count.value_or(static_cast<std::int32_t>(entries.size())));
    for (const SV3Entry& e : entries) {
        bits.WriteBits(3, 2);
        bits.WriteInt(e.indexCount.value_or(static_cast<std::int32_t>(e.indices.size())));
        CListFillers fillers(static_cast<std::uint32_t>(e.indices.size()));
        for (std::uint16_t index : e.indices) {
            fillers.Write(bits);
            bits.WriteShort(index);
        }
        for (std::uint32_t v : {e.kept1, e.kept2, e.offset, e.size}) {
            bits.WriteInt(static_cast<std::int32_t>(v));
        }
    }
    return bits.bytes;
}

struct SV3Head {
    std::string charMap;  // plain; masked on writing
    std::optional<std::int32_t> charMapCount;
    std::optional<std::int32_t> packedSize;
    std::optional<std::int32_t> tableSize;
    std::optional<std::uint32_t> headSize;
};

// The head is one bit stream after an 8-byte prefix of signature and head size. The packed table
// sits inside that stream, not necessarily on a byte boundary, because the flag bit and the
// fillers shift everything after them.
std::vector<std::uint8_t> ImageV3(const SV3Head& head, const std::vector<std::uint8_t>& table)
{
    const auto packed = Deflate(table);
    fileimage::CFileImageBitMaker bits;
    bits.WriteInt(3);
    bits.WriteBitBool(false);
    bits.WriteInt(head.charMapCount.value_or(static_cast<std::int32_t>(head.charMap.size())));
    CListFillers fillers(static_cast<std::uint32_t>(head.charMap.size()));
    for (char c : head.charMap) {
        fillers.Write(bits);
        bits.WriteByte(static_cast<std::uint8_t>(c) ^ qpafactory::kCharMapMask);
    }
    bits.WriteInt(head.packedSize.value_or(static_cast<std::int32_t>(packed.size())));
    bits.WriteInt(head.tableSize.value_or(static_cast<std::int32_t>(table.size())));
    for (std::uint8_t b : packed) {
        bits.WriteByte(b);
    }
    std::vector<std::uint8_t> image = {'Q', 'P', 'A', 'H'};
    PutWord(image, head.headSize.value_or(static_cast<std::uint32_t>(bits.bytes.size())));
    image.insert(image.end(), bits.bytes.begin(), bits.bytes.end());
    image.resize(image.size() + 64, 0xEE);
    return image;
}

TEST(QPATable, HandBuiltVersion2IsReadAsLaidOut)
{
    // Padded lengths of 12, 1 and 4 cover padding after the name, none at all, and a two-byte
    // character. With a data base of 500 the stored offsets 0 and 5 must come out as 500 and 505.
    // The image is shorter than that, so entries pointing beyond its end are expected to be
    // accepted.
    const auto table =
        TableV2({{"cg\\a.png", 12, 7, 8, 0, 5}, {"b", 1, 0, 0, 5, 3}, {"\x95\x5C", 4, 1, 2, 8, 0}});
    SArchiveTable result;
    ASSERT_EQ(ReadImage(ImageV2(table, 3, 500), result), EArchiveError::None);
    EXPECT_EQ(result.version, 2u);
    EXPECT_TRUE(result.flag);
    ASSERT_EQ(result.entries.size(), 3u);
    EXPECT_EQ(result.entries[0].name, "cg\\a.png");
    EXPECT_EQ(result.entries[0].kept1, 7u);
    EXPECT_EQ(result.entries[0].kept2, 8u);
    EXPECT_EQ(result.entries[0].offset, 500u);
    EXPECT_EQ(result.entries[0].size, 5u);
    EXPECT_EQ(result.entries[1].name, "b");
    EXPECT_EQ(result.entries[1].offset, 505u);
    EXPECT_EQ(result.entries[2].name, "\x95\x5C");
}

TEST(QPATable, HandBuiltVersion3IsReadAsLaidOut)
{
    SV3Head head;
    head.charMap = "ab.\\";
    // "ab\\a.b" with one index outside the map, which is skipped.
    const auto table = TableV3({{{0, 1, 3, 0, 900, 2, 1}, 11, 12, 0, 40, {}}, {{1}, 0, 0, 40, 2, {}}});
    const auto image = ImageV3(head, table);
    SArchiveTable result;
    ASSERT_EQ(ReadImage(image, result), EArchiveError::None);
    EXPECT_EQ(result.version, 3u);
    EXPECT_FALSE(result.flag);
    ASSERT_EQ(result.entries.size(), 2u);
    EXPECT_EQ(result.entries[0].name, "ab\\a.b");
    EXPECT_EQ(result.entries[0].kept1, 11u);
    EXPECT_EQ(result.entries[0].kept2, 12u);
    // Data begins after the 8-byte prefix and the head, whose size is the little-endian word at 4.
    // Three of its bytes are enough for a head below 16 MiB.
    const std::uint64_t dataStart = 8 + (image[4] | (image[5] << 8) | (image[6] << 16));
    EXPECT_EQ(result.entries[0].offset, dataStart);
    EXPECT_EQ(result.entries[0].size, 40u);
    EXPECT_EQ(result.entries[1].name, "b");
    EXPECT_EQ(result.entries[1].offset, dataStart + 40);
}

TEST(QPATable, ThePackerWritesWhatTheReaderReads)
{
    for (std::uint32_t version : {2u, 3u}) {
        qpapack::CArchiveWriter writer(version);
        writer.Add("one.png", {1, 2, 3}, 5, 6);
        writer.Add("", {});
        writer.Add(std::string(300, 'n') + "\x95\x5C", {9});
        std::vector<std::uint8_t> image;
        ASSERT_TRUE(writer.Build(image));
        SArchiveTable result;
        ASSERT_EQ(ReadImage(image, result), EArchiveError::None) << version;
        ASSERT_EQ(result.entries.size(), 3u);
        EXPECT_EQ(result.entries[0].kept1, 5u);
        EXPECT_EQ(result.entries[0].kept2, 6u);
        EXPECT_EQ(result.entries[1].name, "");
        EXPECT_EQ(result.entries[2].name, std::string(300, 'n') + "\x95\x5C");
        // The last file holds one byte, so the image must end right behind it.
        EXPECT_EQ(result.entries[2].offset + 1, image.size());
    }
    std::vector<std::uint8_t> image;
    EXPECT_FALSE(qpapack::CArchiveWriter(4).Build(image));
}

TEST(QPATable, MalformedVersion2FilesAreRefused)
{
    const auto table = TableV2({{"first", 8, 0, 0, 0, 1}, {"second", 8, 0, 0, 1, 1}});
    const auto good = ImageV2(table, 2);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> image;
        EArchiveError error;
        std::size_t entriesKept;
    };
    std::vector<Case> cases;
    // Works on a copy of the good image, so each case carries its one change. kept is the number
    // of entries expected in the result after the failure: 0 for errors found before the entries
    // are read.
    auto mutated = [&](const char* what, auto change, EArchiveError error, std::size_t kept = 0) {
        auto image = good;
        change(image);
        cases.push_back({what, image, error, kept});
    };
    // The version word ends at byte 20, so 19 bytes are one too few to tell the version.
    mutated(
        "shorter than the probe", [](auto& i) { i.resize(19); }, EArchiveError::Version);
    mutated(
        "signature", [](auto& i) { i[3] = 'X'; }, EArchiveError::Version);
    mutated(
        "archive tag", [](auto& i) { i[15] = 'X'; }, EArchiveError::Version);
    mutated(
        "version 4", [](auto& i) { SetWord(i, 16, 4); }, EArchiveError::Version);
    mutated(
        "block head cut", [](auto& i) { i.resize(40); }, EArchiveError::Header);
    mutated(
        "block size below its head", [](auto& i) { SetWord(i, 32, 15); }, EArchiveError::Header);
    // The block starts at 28, so a block as long as the whole image ends 28 bytes too far.
    mutated(
        "block past the end", [](auto& i) { SetWord(i, 32, static_cast<std::uint32_t>(i.size())); },
        EArchiveError::Header);
    mutated(
        "table claims 4 GiB", [](auto& i) { SetWord(i, 36, 0xFFFFFFF0u); }, EArchiveError::Header);
    // The table really has 64 bytes: two records of 8 + 8 + 16.
    mutated(
        "table larger than its packed bytes inflate to", [](auto& i) { SetWord(i, 36, 200000000); },
        EArchiveError::Header);
    // Byte 46 is the third packed byte, the first after the two-byte zlib header.
    mutated(
        "damaged zlib stream", [](auto& i) { i[46] ^= 0xFF; }, EArchiveError::Header);
    // Both real entries are read before the table runs out, and they stay in the result.
    mutated(
        "count beyond the table", [](auto& i) { SetWord(i, 40, 0x7FFFFFFF); }, EArchiveError::FileInfo, 2);
    cases.push_back({"name longer than its padding", ImageV2(TableV2({{"first", 4, 0, 0, 0, 1}}), 1),
                     EArchiveError::FileInfo, 0});
    {
        auto cut = TableV2({{"a", 4, 0, 0, 0, 1}, {"b", 4, 0, 0, 0, 1}});
        // 55 of 56 bytes remain. ImageV2 then records the shortened size, so the head is
        // consistent and the error arises in the second entry, leaving the first.
        cut.resize(cut.size() - 1);
        cases.push_back({"last entry cut short", ImageV2(cut, 2), EArchiveError::FileInfo, 1});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SArchiveTable result;
        EXPECT_EQ(ReadImage(c.image, result), c.error);
        EXPECT_EQ(result.entries.size(), c.entriesKept);
    }
}

TEST(QPATable, MalformedVersion3FilesAreRefused)
{
    const std::vector<SV3Entry> two = {{{0, 1}, 0, 0, 0, 1, {}}, {{1, 0}, 0, 0, 1, 1, {}}};
    struct Case {
        const char* what;
        std::vector<std::uint8_t> image;
        std::size_t entriesKept;
    };
    auto head = [](auto change) {
        SV3Head h;
        h.charMap = "xy";
        change(h);
        return h;
    };
    // A wrong head and a wrong table both give FileInfo here, unlike version 2 with its separate
    // Header error. entriesKept shows how far reading got: a false entry count keeps both entries,
    // a false index count in the second keeps just the first.
    const std::vector<Case> cases = {
        {"head size 0", ImageV3(head([](auto& h) { h.headSize = 0; }), TableV3(two)), 0},
        {"head past the end", ImageV3(head([](auto& h) { h.headSize = 0x7FFFFFF0; }), TableV3(two)), 0},
        {"char map claims 2^31 bytes",
         ImageV3(head([](auto& h) { h.charMapCount = 0x7FFFFFFF; }), TableV3(two)), 0},
        {"packed size past the head", ImageV3(head([](auto& h) { h.packedSize = 0x7FFFFFFF; }), TableV3(two)),
         0},
        {"table claims 4 GiB", ImageV3(head([](auto& h) { h.tableSize = -1; }), TableV3(two)), 0},
        {"entry count beyond the table", ImageV3(head([](auto&) {}), TableV3(two, 0x7FFFFFFF)), 2},
        {"name claims 2^31 indices",
         ImageV3(head([](auto&) {}), TableV3({two[0], {{0}, 0, 0, 0, 1, 0x7FFFFFFF}})), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SArchiveTable result;
        EXPECT_EQ(ReadImage(c.image, result), EArchiveError::FileInfo);
        EXPECT_EQ(result.entries.size(), c.entriesKept);
    }
}

TEST(QPATable, NegativeCountsReadAsEmptyLists)
{
    SV3Head h;
    h.charMap = "";
    h.charMapCount = -5;
    SArchiveTable result;
    ASSERT_EQ(ReadImage(ImageV3(h, TableV3({{{}, 0, 0, 0, 1, -3}})), result), EArchiveError::None);
    ASSERT_EQ(result.entries.size(), 1u);
    EXPECT_EQ(result.entries[0].name, "");
    // Reuses the result that holds an entry from the read above, so an empty list also shows that
    // reading replaces the old contents.
    EXPECT_EQ(ReadImage(ImageV3(h, TableV3({}, -1)), result), EArchiveError::None);
    EXPECT_TRUE(result.entries.empty());
}

TEST(QPATable, EveryTruncationOfAnArchiveFailsCleanly)
{
    for (std::uint32_t version : {2u, 3u}) {
        qpapack::CArchiveWriter writer(version);
        writer.Add("cg\\title.png", {1, 2, 3, 4});
        writer.Add("sound\\se.ogg", {5});
        std::vector<std::uint8_t> head;
        ASSERT_TRUE(writer.BuildHead(head));
        // Runs from an empty image up to one byte short of the whole head.
        for (std::size_t size = 0; size < head.size(); ++size) {
            std::vector<std::uint8_t> cut(head.begin(), head.begin() + size);
            SArchiveTable result;
            EXPECT_NE(ReadImage(cut, result), EArchiveError::None) << version << " cut at " << size;
        }
    }
}

}  // namespace
