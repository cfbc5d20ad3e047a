/*
 * Checks the binary form of definition sets by writing and reloading them and by feeding the
 * reader damaged files. Sets are either filled in code and written by WriteBinary, or laid out
 * byte by byte with Record and wrapped by Pack, which compresses, scrambles and adds the chunk
 * headers. Analyse loads the bytes into a set, and SameDefinition with its two partners walks the
 * original and the copy in step. Listed damage must produce an exact log, while the broad sweep at
 * the end only has to get through every altered file.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/file_image.h"
#include "base/sjis_literal.h"
#include "base/zlib_compressor.h"
#include "data/ex_analyser.h"
#include "data/ex_binary_analyser.h"
#include "data/ex_binary_writer.h"
#include "data/ex_define_table.h"
#include "data/ex_mask.h"
#include "data/ex_reader_impl.h"

namespace exfile {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A text is its byte count followed by the bytes, with no closing zero. Multi-byte characters
// therefore count more than once.
void Text(fileimage::CFileImageMaker& out, const std::string& text)
{
    out.WriteInt(static_cast<std::int32_t>(text.size()));
    out.WriteText(text);
}

// The stated size covers the name's own count, the name and the value, but not the type and size
// ints in front. For the name "a" with one int it is 4 + 1 + 4 = 9. A size of 0 or more replaces
// the computed one, so a test can state a false size.
void Record(fileimage::CFileImageMaker& out, std::int32_t type, const std::string& name, const Bytes& value,
            std::int32_t size = -1)
{
    out.WriteInt(type);
    out.WriteInt(size >= 0 ? size : static_cast<std::int32_t>(4 + name.size() + value.size()));
    Text(out, name);
    out.WriteBytes(value.data(), static_cast<std::int32_t>(value.size()));
}

Bytes Ints(std::initializer_list<std::int32_t> values)
{
    fileimage::CFileImageMaker out;
    for (std::int32_t value : values) {
        out.WriteInt(value);
    }
    return out.bytes;
}

// The defaults describe a sound file. The head's 12 bytes are the EXTF tag, the version and the
// record count, and an unpacked size of -1 means the true one.
struct SPackOptions {
    std::int32_t version = 1;
    std::uint32_t headSize = 12;
    std::int64_t unpackedSize = -1;
};

Bytes Pack(const Bytes& records, std::int32_t count, const SPackOptions& options = {})
{
    auto compressor = grendo::CreateZlibCompressor(0);
    auto packed = compressor->Compress(records.data(), static_cast<std::int32_t>(records.size()));
    Bytes scrambled(packed->GetData(), packed->GetData() + packed->GetSize());
    // Scrambling comes after compression, so the reader has to unscramble before it can inflate.
    ScrambleData(scrambled.data(), scrambled.size());
    fileimage::CFileImageMaker out;
    out.WriteText("HEAD");
    out.WriteInt(static_cast<std::int32_t>(options.headSize));
    out.WriteText("EXTF");
    out.WriteInt(options.version);
    out.WriteInt(count);
    // A head size above 12 is filled up with extra bytes, four of them for 16, so that the stated
    // size stays true.
    for (std::uint32_t i = 12; i < options.headSize; ++i) {
        out.WriteChar(0x55);
    }
    out.WriteText("DATA");
    // The data chunk states its packed size first and its unpacked size second, and the packed
    // bytes follow.
    out.WriteInt(static_cast<std::int32_t>(scrambled.size()));
    out.WriteInt(
        static_cast<std::int32_t>(options.unpackedSize >= 0 ? options.unpackedSize : records.size()));
    out.WriteBytes(scrambled.data(), static_cast<std::int32_t>(scrambled.size()));
    return out.bytes;
}

bool Analyse(const Bytes& file, CDefineDataFactory& set, std::string& log)
{
    // The analyser writes its messages into the caller's string, so they can be read after it is
    // gone.
    CEXBinaryAnalyser analyser(log);
    return analyser.Analyse(set, file.data(), file.size());
}

// Declared early because the three comparisons call one another: a definition may hold an array or
// a tree, and those hold definitions again.
bool SameDefinition(const CDefineData& a, const CDefineData& b);

bool SameArray(const CDefineDataArray& a, const CDefineDataArray& b)
{
    if (a.GetCount() != b.GetCount()) {
        return false;
    }
    for (std::int32_t i = 0; i < a.GetCount(); ++i) {
        if (!SameDefinition(*a.GetElement(i), *b.GetElement(i))) {
            return false;
        }
    }
    return true;
}

bool SameTree(const CDefineDataTree& a, const CDefineDataTree& b)
{
    // Whether a value is present is compared before the values themselves, so by the time they are
    // dereferenced both are known to exist or both to be missing. Child counts are compared here
    // too, which lets the loop below index both sides.
    if (a.GetName() != b.GetName() || (a.GetValue() == nullptr) != (b.GetValue() == nullptr) ||
        (a.GetValue() != nullptr && !SameDefinition(*a.GetValue(), *b.GetValue())) ||
        a.GetChildren().size() != b.GetChildren().size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.GetChildren().size(); ++i) {
        if (!SameTree(*a.GetChildren()[i], *b.GetChildren()[i])) {
            return false;
        }
    }
    return true;
}

bool SameDefinition(const CDefineData& a, const CDefineData& b)
{
    // Once the types match, the fallback values passed to the getters below cannot decide the
    // result.
    if (a.GetType() != b.GetType()) {
        return false;
    }
    switch (a.GetType()) {
        case kTypeInt:
            return a.GetInt(0) == b.GetInt(0);
        case kTypeFloat:
            // Floats are compared without tolerance, because the file must give back exactly what
            // was stored.
            return a.GetFloat(0.0f) == b.GetFloat(0.0f);
        case kTypeString:
            return a.GetString("") == b.GetString("");
        case kTypeArray:
            return SameArray(*a.GetArray(), *b.GetArray());
        case kTypeTable: {
            const CDefineDataTable& ta = *a.GetTable();
            const CDefineDataTable& tb = *b.GetTable();
            // Column formats are compared as well as row counts, so a lost default or key mark is
            // noticed even when all the cells agree.
            if (!ta.GetFormats().Equals(tb.GetFormats()) || ta.CountRows() != tb.CountRows()) {
                return false;
            }
            for (std::int32_t row = 0; row < ta.CountRows(); ++row) {
                if (!SameArray(*ta.GetRow(row), *tb.GetRow(row))) {
                    return false;
                }
            }
            return true;
        }
        case kTypeTree:
            return SameTree(*a.GetTree(), *b.GetTree());
        // A type with no case above compares equal by its type alone.
        default:
            return true;
    }
}

void FillSmallTable(CDefineData& target)
{
    target.SetType(kTypeTable);
    CDefineDataTable& table = *target.TableOnDemand();
    CFormatData& key = *table.GetFormats().GetOrAdd("k");
    key.SetType(kTypeString);
    // Column k identifies the rows, so its values must differ; BuildKeyIndex below fails
    // otherwise.
    key.SetKey(true);
    CFormatData& n = *table.GetFormats().GetOrAdd("n");
    n.SetType(kTypeInt);
    n.SetHasDefault(true);
    n.SetDefaultInt(5);
    CFormatData& f = *table.GetFormats().GetOrAdd("f");
    f.SetType(kTypeFloat);
    f.SetHasDefault(true);
    f.SetDefaultFloat(0.5f);
    CFormatData& s = *table.GetFormats().GetOrAdd("s");
    s.SetType(kTypeString);
    s.SetHasDefault(true);
    s.SetDefaultString("dflt");
    CDefineDataArray& a = *table.AddRow();
    a.AddElement(-1)->SetString("a");
    a.AddElement(-1)->SetInt(1);
    a.AddElement(-1)->SetFloat(1.25f);
    a.AddElement(-1)->SetString("x");
    CDefineDataArray& b = *table.AddRow();
    b.AddElement(-1)->SetString("b");
    // This cell holds an array although its column is an int column, so the round trip must keep
    // each cell's own type.
    CDefineData& nested = *b.AddElement(-1);
    nested.SetType(kTypeArray);
    nested.ArrayOnDemand()->AddElement(-1)->SetInt(7);
    b.AddElement(-1)->SetFloat(-3.0f);
    b.AddElement(-1)->SetString("名前"_sj);
    std::string log;
    // The index is built from the finished rows, so this has to follow the last AddRow and its
    // cells.
    ASSERT_TRUE(table.BuildKeyIndex(log));
}

// Beyond the plain values, this nests an array, a table and a tree inside an array, and a table
// and an array inside a tree, so each container is read at an inner level as well as at the top.
void FillEverything(CDefineDataFactory& set)
{
    set.GetOrCreate("i", -1)->SetInt(-42);
    set.GetOrCreate("f", -1)->SetFloat(3.5f);
    set.GetOrCreate("s", -1)->SetString("テキスト"_sj);
    CDefineData& arr = *set.GetOrCreate("arr", -1);
    arr.SetType(kTypeArray);
    CDefineDataArray& elements = *arr.ArrayOnDemand();
    elements.AddElement(-1)->SetInt(1);
    elements.AddElement(-1)->SetString("x");
    CDefineData& inner = *elements.AddElement(-1);
    inner.SetType(kTypeArray);
    inner.ArrayOnDemand()->AddElement(-1)->SetFloat(2.5f);
    FillSmallTable(*elements.AddElement(-1));
    CDefineData& innerTree = *elements.AddElement(-1);
    innerTree.SetType(kTypeTree);
    innerTree.TreeOnDemand()->AddChild("leaf")->ValueOnDemand(-1)->SetInt(3);
    FillSmallTable(*set.GetOrCreate("tab", -1));
    CDefineData& tree = *set.GetOrCreate("tree", -1);
    tree.SetType(kTypeTree);
    CDefineDataTree& root = *tree.TreeOnDemand();
    root.AddChild("c1")->ValueOnDemand(-1)->SetInt(1);
    // Node c2 has a child but no value of its own, which exercises the branch where GetValue is
    // null.
    root.AddChild("c2")->AddChild("grand")->ValueOnDemand(-1)->SetString("g");
    FillSmallTable(*root.AddChild("c3")->ValueOnDemand(-1));
    CDefineData& listValue = *root.AddChild("c4")->ValueOnDemand(-1);
    listValue.SetType(kTypeArray);
    listValue.ArrayOnDemand()->AddElement(-1)->SetInt(9);
}

TEST(EXBinary, EveryValueTypeNestedSurvivesTheRoundTrip)
{
    CDefineDataFactory original;
    FillEverything(original);
    Bytes file;
    ASSERT_TRUE(WriteBinary(original, file));
    CDefineDataFactory loaded;
    std::string log;
    ASSERT_TRUE(Analyse(file, loaded, log)) << log;
    std::vector<std::string> names;
    original.GetAllNames(names);
    // Equal counts together with the lookup of each original name rule out both lost and added
    // definitions.
    EXPECT_EQ(loaded.GetCount(), original.GetCount());
    for (const std::string& name : names) {
        const CDefineData* copy = loaded.Find(name);
        ASSERT_NE(copy, nullptr) << name;
        EXPECT_TRUE(SameDefinition(*original.Find(name), *copy)) << name;
        // A loaded definition has no source line and reports -1.
        EXPECT_EQ(copy->GetLine(), -1);
    }
    // The row is found by its key, so loading must have rebuilt the index and not just the cells.
    EXPECT_EQ(loaded.Find("tab")->GetTable()->FindRowByString("b"), 1);
}

TEST(EXBinary, NamesWithQuotesOrFullStopsAreWrittenUnderTheirExactName)
{
    CDefineDataFactory original;
    original.GetOrCreate("q\"uote", -1)->SetInt(1);
    // Elsewhere a full stop separates the steps of a path, as in "t.c1", but here it is part of
    // the name and must be found as written.
    original.GetOrCreate("a.b", -1)->SetInt(2);
    Bytes file;
    ASSERT_TRUE(WriteBinary(original, file));
    CDefineDataFactory loaded;
    std::string log;
    ASSERT_TRUE(Analyse(file, loaded, log)) << log;
    ASSERT_NE(loaded.Find("q\"uote"), nullptr);
    EXPECT_EQ(loaded.Find("q\"uote")->GetInt(0), 1);
    ASSERT_NE(loaded.Find("a.b"), nullptr);
    EXPECT_EQ(loaded.Find("a.b")->GetInt(0), 2);
}

TEST(EXBinary, ReaderAnswersTreeTypesOfALoadedFile)
{
    fileimage::CFileImageMaker tree;
    // The root's own name is not used for lookups; the record's name "t" is. After a node's name
    // comes a flag for its value, then the value if there is one, and last the number of children.
    Text(tree, "ignored");
    tree.WriteInt(0);
    tree.WriteInt(2);
    Text(tree, "c1");
    tree.WriteInt(1);
    tree.WriteInt(kTypeInt);
    // This stands where a size would, yet it does not match the bytes that follow. The load must
    // succeed all the same.
    tree.WriteInt(12345);
    Text(tree, "x");
    tree.WriteInt(7);
    tree.WriteInt(0);
    Text(tree, "c2");
    tree.WriteInt(0);
    tree.WriteInt(1);
    Text(tree, "g");
    tree.WriteInt(0);
    tree.WriteInt(0);
    fileimage::CFileImageMaker records;
    Record(records, kTypeTree, "t", tree.bytes);
    const Bytes file = Pack(records.bytes, 1);
    auto* reader = new CEXReader();
    ASSERT_TRUE(reader->LoadBinary(file.data(), file.size()));
    EXPECT_EQ(reader->GetType("t"), kTypeTree);
    EXPECT_EQ(reader->GetType("t.c1"), kTypeInt);
    EXPECT_EQ(reader->GetInt("t.c1", 0), 7);
    // A node without a value reports kTypeNode, while a path that does not exist reports
    // kTypeNone.
    EXPECT_EQ(reader->GetType("t.c2"), kTypeNode);
    EXPECT_EQ(reader->GetType("t.c2.g"), kTypeNode);
    EXPECT_EQ(reader->GetType("t.c3"), kTypeNone);
    // The reader is reference counted and was created with new, so it is given up through Release.
    reader->Release();
}

TEST(EXBinary, LayoutEdgeCases)
{
    fileimage::CFileImageMaker one;
    Record(one, kTypeInt, "a", Ints({1}));
    fileimage::CFileImageMaker fixedText;
    fixedText.WriteInt(8);
    // The explicit length of 8 keeps the bytes after the zero, where a plain literal would end.
    // The reader is expected to stop at that zero and return "ab".
    fixedText.WriteText(std::string("ab\0xxxxx", 8));
    fileimage::CFileImageMaker textRecord;
    Record(textRecord, kTypeString, "s", fixedText.bytes);
    fileimage::CFileImageMaker emptyRows;
    // The three ints are the column count, the row count and the cells per row, so this table has
    // three rows and nothing in them.
    Record(emptyRows, kTypeTable, "t", Ints({0, 3, 0}));
    fileimage::CFileImageMaker anySize;
    // One element of type int with a stated size of -77 and the value 5: an array element's size
    // is not relied on for an int.
    Record(anySize, kTypeArray, "arr", Ints({1, kTypeInt, -77, 5}));

    CDefineDataFactory set;
    std::string log;
    // With a record count of 0 the data still has to unpack, but its bytes are not read as
    // records.
    EXPECT_TRUE(Analyse(Pack({0xDE, 0xAD}, 0), set, log));
    EXPECT_TRUE(set.IsEmpty());
    // The reader must go by the stated head size, not by the 12 bytes it knows, to find the data
    // chunk behind the four extra bytes.
    EXPECT_TRUE(Analyse(Pack(one.bytes, 1, {.headSize = 16}), set, log));
    EXPECT_EQ(set.Find("a")->GetInt(0), 1);
    EXPECT_TRUE(Analyse(Pack(textRecord.bytes, 1), set, log));
    EXPECT_EQ(set.Find("s")->GetString(""), "ab");
    EXPECT_TRUE(Analyse(Pack(emptyRows.bytes, 1), set, log));
    EXPECT_EQ(set.Find("t")->GetTable()->GetRowCount(), 3);
    EXPECT_EQ(set.Find("t")->GetTable()->GetColumnCount(), 0);
    EXPECT_TRUE(Analyse(Pack(anySize.bytes, 1), set, log));
    EXPECT_EQ(set.Find("arr")->GetArray()->GetInt(0, 0), 5);
    EXPECT_EQ(log, "");
}

// Rows without cells take no bytes: the whole file may hold 65536 of them and one more
// a byte of its record data, however many tables share them.
TEST(EXBinary, RowsWithoutCellsAreBoundedByTheFileNotByEachTable)
{
    const auto table = [](std::int32_t rows) {
        fileimage::CFileImageMaker records;
        Record(records, kTypeTable, "t", Ints({0, rows, 0}));
        return records.bytes;
    };
    const auto tables = [](int count, std::int32_t rows) {
        fileimage::CFileImageMaker elements;
        elements.WriteInt(count);
        for (int i = 0; i < count; ++i) {
            // Each table is 20 bytes: its type, a size of 0, no columns, the rows and no cells.
            elements.WriteBytes(Ints({kTypeTable, 0, 0, rows, 0}).data(), 20);
        }
        fileimage::CFileImageMaker records;
        Record(records, kTypeArray, "arr", elements.bytes);
        return records.bytes;
    };
    const auto loads = [](const Bytes& records) {
        CDefineDataFactory set;
        std::string log;
        return Analyse(Pack(records, 1), set, log);
    };
    // The record is 25 bytes whatever its row count says, since the count is always one int. The
    // limit is therefore 65536 + 25 = 65561 rows, and one more is refused.
    const std::int32_t budget = 65536 + static_cast<std::int32_t>(table(0).size());
    EXPECT_TRUE(loads(table(budget)));
    EXPECT_FALSE(loads(table(budget + 1)));
    // Thirteen tables ask for 65000 rows in all, which fits. Sixteen ask for 80000, and their 339
    // bytes of records raise the limit only to 65875.
    EXPECT_TRUE(loads(tables(13, 5000)));
    EXPECT_FALSE(loads(tables(16, 5000)));
}

TEST(EXBinary, DamagedFilesFailWithTheirMessages)
{
    const std::string failure = "外部定義バイナリファイルの解析に失敗しました。\n"_sj;
    const std::string data = "外部定義ファイル\nデータの読み込みに失敗しました。\n"_sj;
    fileimage::CFileImageMaker one;
    Record(one, kTypeInt, "a", Ints({1}));
    fileimage::CFileImageMaker twice;
    Record(twice, kTypeInt, "a", Ints({1}));
    Record(twice, kTypeInt, "a", Ints({2}));
    fileimage::CFileImageMaker zeroSize;
    // A stated size of 0 is a real value here and not a request to compute it.
    Record(zeroSize, kTypeInt, "a", Ints({1}), 0);
    fileimage::CFileImageMaker bigSize;
    Record(bigSize, kTypeInt, "a", Ints({1}), 1000);
    fileimage::CFileImageMaker twoKeys;
    fileimage::CFileImageMaker columns;
    // Two columns, each with its type, its name and two flags, of which the second marks the key.
    // Both are marked, which a table may not have.
    columns.WriteInt(2);
    columns.WriteInt(kTypeInt);
    Text(columns, "k1");
    columns.WriteInt(0);
    columns.WriteInt(1);
    columns.WriteInt(kTypeInt);
    Text(columns, "k2");
    columns.WriteInt(0);
    columns.WriteInt(1);
    columns.WriteInt(0);
    columns.WriteInt(0);
    Record(twoKeys, kTypeTable, "t", columns.bytes);
    fileimage::CFileImageMaker duplicateKeys;
    fileimage::CFileImageMaker keyed;
    keyed.WriteInt(1);
    keyed.WriteInt(kTypeString);
    Text(keyed, "k");
    keyed.WriteInt(0);
    keyed.WriteInt(1);
    keyed.WriteInt(2);
    keyed.WriteInt(1);
    for (int i = 0; i < 2; ++i) {
        // A table cell is its type followed directly by its value, without the size that an array
        // element carries.
        keyed.WriteInt(kTypeString);
        Text(keyed, "same");
    }
    Record(duplicateKeys, kTypeTable, "t", keyed.bytes);
    fileimage::CFileImageMaker badType;
    Record(badType, 9, "a", Ints({1}));
    fileimage::CFileImageMaker hugeRows;
    Record(hugeRows, kTypeTable, "t", Ints({0, 0x7FFFFFFF, 0}));
    fileimage::CFileImageMaker hugeCells;
    // 0x10000 rows of 0x10000 cells make 2 to the power 32, which is 0 in 32 bits. The count has
    // to be worked out more widely, or compared by division, to be refused.
    Record(hugeCells, kTypeTable, "t", Ints({0, 0x10000, 0x10000}));
    fileimage::CFileImageMaker hugeArray;
    // The array claims 2147483647 elements and supplies no bytes for them.
    Record(hugeArray, kTypeArray, "arr", Ints({0x7FFFFFFF}));

    struct Case {
        const char* what;
        Bytes file;
        std::string log;
    };
    Bytes truncatedHead = Pack(one.bytes, 1);
    // Six bytes keep the HEAD tag and only half of its size.
    truncatedHead.resize(6);
    Bytes shortHead = Pack(one.bytes, 1);
    // Byte 4 is the low byte of the head size, so 12 becomes 200, more than the file holds.
    shortHead[4] = 200;
    Bytes noData = Pack(one.bytes, 1);
    // The first 24 bytes are the tag, its size, the 12 bytes of the head and the DATA tag, so both
    // data sizes are missing.
    noData.resize(24);
    Bytes shortPacked = Pack(one.bytes, 1);
    shortPacked.pop_back();
    // Each log opens with the general failure line. Most cases add a second message, and it names
    // the record in brackets once the reader had got as far as that record's value. The duplicate
    // key is reported twice, with line -1 because binary data has no source lines. The true
    // unpacked size of the single record is 17 bytes, so 100 and 4 miss it on either side.
    const std::vector<Case> cases = {
        {"version 2", Pack(one.bytes, 1, {.version = 2}), failure},
        {"head too short", truncatedHead,
         failure + "外部定義ファイル\nヘッダの読み込みに失敗しました。\n"_sj},
        {"head size past the end", shortHead,
         failure + "外部定義ファイル\nヘッダの読み込みに失敗しました。\n"_sj},
        {"no data chunk", noData, failure + data},
        {"packed data cut", shortPacked, failure + data},
        {"stated size too large", Pack(one.bytes, 1, {.unpackedSize = 100}), failure + data},
        {"stated size too small", Pack(one.bytes, 1, {.unpackedSize = 4}), failure + data},
        {"absurd stated size", Pack(one.bytes, 1, {.unpackedSize = 0x7FFFFFFF}), failure + data},
        {"more records than data", Pack(one.bytes, 2), failure + data},
        {"duplicate name", Pack(twice.bytes, 2), failure + "定義名が重複しています\n"_sj},
        {"record size 0", Pack(zeroSize.bytes, 1), failure},
        {"record size past the end", Pack(bigSize.bytes, 1), failure + data},
        {"two key columns", Pack(twoKeys.bytes, 1),
         failure + "外部定義ファイル\nデータの読み込みに失敗しました。【t】\n"_sj},
        {"duplicate keys", Pack(duplicateKeys.bytes, 1),
         failure + "　  -1行目: テーブルのキー値が重複しています【値：same】\n"_sj
                   "　  -1行目: テーブルのキー値が重複しています【値：same】\n"_sj
                   "外部定義ファイル\nデータの読み込みに失敗しました。【t】\n"_sj},
        {"unknown type", Pack(badType.bytes, 1),
         failure + "外部定義ファイル\nデータの読み込みに失敗しました。【a】\n"_sj},
        {"rows without cells beyond the cap", Pack(hugeRows.bytes, 1),
         failure + "外部定義ファイル\nデータの読み込みに失敗しました。【t】\n"_sj},
        {"cells beyond the data", Pack(hugeCells.bytes, 1),
         failure + "外部定義ファイル\nデータの読み込みに失敗しました。【t】\n"_sj},
        {"elements beyond the data", Pack(hugeArray.bytes, 1),
         failure + "外部定義ファイル\nデータの読み込みに失敗しました。【arr】\n"_sj},
    };
    for (const Case& c : cases) {
        // A new analyser for each case keeps the messages of one file out of the log of the next.
        CEXAnalyser analyser;
        CDefineDataFactory set;
        EXPECT_FALSE(analyser.LoadBinaryBytes(set, c.file.data(), c.file.size())) << c.what;
        EXPECT_EQ(analyser.GetLog(), c.log) << c.what;
    }
}

TEST(EXBinary, EveryTruncationAndByteFlipFailsCleanly)
{
    CDefineDataFactory original;
    FillEverything(original);
    Bytes file;
    ASSERT_TRUE(WriteBinary(original, file));
    // Each proper prefix of the file is tried, from no bytes at all up to all but the last, and
    // none of them may load.
    for (std::size_t size = 0; size < file.size(); ++size) {
        const Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(size));
        CDefineDataFactory set;
        std::string log;
        EXPECT_FALSE(Analyse(cut, set, log)) << size;
    }
    // Damaged records must be caught by the bounds checks, so the flips go into
    // the records before they are packed.
    fileimage::CFileImageMaker records;
    Record(records, kTypeInt, "a", Ints({1}));
    fileimage::CFileImageMaker nested;
    Text(nested, "t");
    nested.WriteInt(0);
    nested.WriteInt(1);
    Text(nested, "c");
    nested.WriteInt(1);
    nested.WriteInt(kTypeArray);
    nested.WriteInt(20);
    Text(nested, "c");
    nested.WriteBytes(Ints({2, kTypeString, 8}).data(), 12);
    Text(nested, "abcd");
    nested.WriteBytes(Ints({kTypeInt, 4, 9}).data(), 12);
    nested.WriteInt(0);
    Record(records, kTypeTree, "t", nested.bytes);
    for (std::size_t at = 0; at < records.bytes.size(); ++at) {
        // In the high byte of a count or size, 0x7F makes a huge positive number and 0xFF a
        // negative one, while 0x00 removes what was there.
        for (const std::uint8_t value : {0x00, 0x7F, 0xFF}) {
            Bytes damaged = records.bytes;
            damaged[at] = value;
            CDefineDataFactory set;
            std::string log;
            // The result is not checked, because some changes, such as a different value for the
            // int "a", still leave a sound file. What counts is that the call returns for each
            // one.
            Analyse(Pack(damaged, 2), set, log);
        }
    }
}

}  // namespace
}  // namespace exfile
