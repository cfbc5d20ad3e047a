/*
 * Turns a block of bytes into definitions in a set. Analyse checks the head, unscrambles and
 * inflates the data part, and hands the plain records to ReadRecords, which creates a definition
 * per record and lets ReadValue fill it. ReadValue, ReadTable, ReadArray and ReadNode call one
 * another for nested values and share one reader, so each must consume exactly the bytes of its
 * own part for the next to start in the right place. The first failure unwinds through all of them
 * as false, with messages gathered in the caller's log.
 */
#include "data/ex_binary_analyser.h"

#include <cstring>
#include <vector>

#include "base/file_image.h"
#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "base/zlib_compressor.h"
#include "data/ex_binary_format.h"
#include "data/ex_define_table.h"
#include "data/ex_log.h"
#include "data/ex_mask.h"

namespace exfile {

namespace {

constexpr auto& kHeadError = "外部定義ファイル\nヘッダの読み込みに失敗しました。"_sj;
constexpr auto& kDataError = "外部定義ファイル\nデータの読み込みに失敗しました。"_sj;

// Reads a text stored as a byte length and then the bytes. The length is held against what is left
// before the cast to a signed number, so a length of 5 with 3 bytes left fails without touching
// the text.
bool ReadText(fileimage::CFileImageAnalyser& in, std::string& text)
{
    std::uint32_t length = 0;
    if (!in.ReadUInt(length) || length > in.GetRemaining()) {
        return false;
    }
    return in.ReadFixedString(text, static_cast<std::int32_t>(length));
}

}  // namespace

// Works front to back: head tag and size, head body, data tag, packed size, unpacked size, packed
// stream. With a 12-byte head body the data tag starts at byte 20 and the stream at byte 32. Null
// or empty input gives false without a log line.
bool CEXBinaryAnalyser::Analyse(CDefineDataFactory& set, const std::uint8_t* data, std::size_t size)
{
    if (data == nullptr || size == 0) {
        return false;
    }
    fileimage::CFileImageAnalyser in(data, size);
    std::uint32_t headSize = 0;
    if (size < 8 || !in.Skip(4) || !in.ReadUInt(headSize) || headSize > in.GetRemaining()) {
        AppendLogLine(log_, kHeadError);
        return false;
    }
    // The pointer marks the start of the head body while the reader stays put. The later skip uses
    // the stated size, so a body of 16 bytes is accepted and its last 4 are passed over.
    const std::uint8_t* head = in.cursor;
    std::int32_t version = 0;
    std::int32_t count = 0;
    // The size test comes first because the signature, version and count are copied from offsets
    // 0, 4 and 8 and need 12 bytes.
    if (headSize < kBinaryHeadBodySize || std::memcmp(head, kBinarySignature, 4) != 0) {
        return false;
    }
    std::memcpy(&version, head + 4, 4);
    std::memcpy(&count, head + 8, 4);
    if (version != kBinaryVersion) {
        return false;
    }
    in.Skip(static_cast<std::int32_t>(headSize));
    std::uint32_t packedSize = 0;
    std::uint32_t unpackedSize = 0;
    // Eight bytes cover the tag and the packed size, so those two steps go unchecked; the unpacked
    // size has its own check.
    if (in.GetRemaining() < 8) {
        AppendLogLine(log_, kDataError);
        return false;
    }
    in.Skip(4);
    in.ReadUInt(packedSize);
    if (!in.ReadUInt(unpackedSize)) {
        return false;
    }
    // Both sizes are checked before any buffer is allocated from them.
    if (packedSize > in.GetRemaining() || unpackedSize > kMaxUnpackedSize ||
        !grendo::CanInflateTo(unpackedSize, packedSize)) {
        AppendLogLine(log_, kDataError);
        return false;
    }
    // Unscrambling works in place and the input is const, hence the copy. It has to come before
    // inflating, the reverse of the order in which WriteBinary packs.
    std::vector<std::uint8_t> packed(in.cursor, in.cursor + packedSize);
    UnscrambleData(packed.data(), packed.size());
    std::vector<std::uint8_t> records(unpackedSize);
    // The stream must fill the records exactly: one that ends short would leave
    // part of them unread data.
    if (!grendo::InflateExact(records.data(), records.size(), packed.data(), packed.size())) {
        AppendLogLine(log_, kDataError);
        return false;
    }
    // A count of zero or less is a valid file with no definitions, but its data part must still
    // have inflated.
    if (count < 1) {
        return true;
    }
    return ReadRecords(set, records.data(), records.size(), count);
}

// Expects count records, each a type, a size, a name and a value. Bytes after the last one are not
// looked at.
bool CEXBinaryAnalyser::ReadRecords(CDefineDataFactory& set, const std::uint8_t* data, std::size_t size,
                                    std::int32_t count)
{
    fileimage::CFileImageAnalyser in(data, size);
    // Set once for all tables of this data. With 1000 bytes of records it starts at 66536, and a
    // table of 60000 rows without cells leaves 6536 for the others.
    emptyRowBudget_ = kEmptyRowSlack + static_cast<std::int64_t>(size);
    for (std::int32_t i = 0; i < count; ++i) {
        if (in.GetRemaining() < 8) {
            AppendLogLine(log_, kDataError);
            return false;
        }
        std::uint32_t type = 0;
        std::uint32_t recordSize = 0;
        in.ReadUInt(type);
        in.ReadUInt(recordSize);
        if (recordSize == 0) {
            return false;
        }
        std::string name;
        // The record size is only tested for being non-zero and within the data; where the value
        // ends follows from the value itself.
        if (recordSize > in.GetRemaining() || !ReadText(in, name)) {
            AppendLogLine(log_, kDataError);
            return false;
        }
        // Tested before creating, so a name already in the set, also from an earlier load, stops
        // the reading instead of having its value overwritten.
        if (set.Exists(name.c_str())) {
            AppendLogLine(log_, "定義名が重複しています"_sj);
            return false;
        }
        // The definition enters the set before its value is read and is not taken out again if
        // that fails.
        CDefineData* definition = set.GetOrCreate(name, -1);
        if (!ReadValue(in, *definition, type, 0)) {
            AppendLogLine(
                log_, common::Format("外部定義ファイル\nデータの読み込みに失敗しました。【%s】"_sj, name));
            return false;
        }
    }
    return true;
}

// Fills target according to the type code. Numbers and texts are set only after a complete read;
// tables, arrays and trees set the type first and may be left partly filled on failure. An unknown
// code fails, as its length can't be told.
bool CEXBinaryAnalyser::ReadValue(fileimage::CFileImageAnalyser& in, CDefineData& target, std::uint32_t type,
                                  int depth)
{
    switch (type) {
        case kTypeInt: {
            std::int32_t value = 0;
            if (!in.ReadInt(value)) {
                return false;
            }
            target.SetInt(value);
            return true;
        }
        case kTypeFloat: {
            float value = 0.0f;
            if (!in.ReadFloat(value)) {
                return false;
            }
            target.SetFloat(value);
            return true;
        }
        case kTypeString: {
            std::string text;
            if (!ReadText(in, text)) {
                return false;
            }
            target.SetString(text);
            return true;
        }
        case kTypeTable:
            // Depth counts the containers around the value: a top-level table is read at depth 1,
            // a table in one of its cells at depth 2. A container inside one at depth 256 is
            // refused, which bounds the recursion.
            return depth < kMaxNesting && ReadTable(in, target, depth + 1);
        case kTypeArray:
            return depth < kMaxNesting && ReadArray(in, target, depth + 1);
        case kTypeTree: {
            std::string ignored;
            // The text before the root node must be consumed to reach the node, but is dropped:
            // the root takes its name from the definition.
            target.SetType(kTypeTree);
            return depth < kMaxNesting && ReadText(in, ignored) &&
                   ReadNode(in, *target.TreeOnDemand(), depth + 1);
        }
        default:
            return false;
    }
}

// Reads the column descriptions, then the row and cell counts, then the cells row by row.
bool CEXBinaryAnalyser::ReadTable(fileimage::CFileImageAnalyser& in, CDefineData& target, int depth)
{
    target.SetType(kTypeTable);
    CDefineDataTable& table = *target.TableOnDemand();
    CFormatDataList& formats = table.GetFormats();
    std::int32_t columns = 0;
    // A column takes at least 16 bytes.
    if (!in.ReadInt(columns) ||
        (columns > 0 && static_cast<std::uint64_t>(columns) * 16 > in.GetRemaining())) {
        return false;
    }
    for (std::int32_t i = 0; i < columns; ++i) {
        std::uint32_t columnType = 0;
        std::string name;
        std::uint32_t hasDefault = 0;
        std::uint32_t key = 0;
        if (!in.ReadUInt(columnType) || !ReadText(in, name) || !in.ReadUInt(hasDefault) ||
            !in.ReadUInt(key)) {
            return false;
        }
        // Column names must be unique within the table, and at most one column may be the key.
        if (formats.Exists(name) || (key == 1 && formats.HasKey())) {
            return false;
        }
        CFormatData& format = *formats.GetOrAdd(name);
        // A default value is present in the data only when the flag is 1, and its layout depends
        // on the column type. Only numbers and texts can be defaults.
        if (hasDefault == 1) {
            if (columnType == kTypeInt) {
                std::int32_t value = 0;
                if (!in.ReadInt(value)) {
                    return false;
                }
                format.SetDefaultInt(value);
            } else if (columnType == kTypeFloat) {
                float value = 0.0f;
                if (!in.ReadFloat(value)) {
                    return false;
                }
                format.SetDefaultFloat(value);
            } else if (columnType == kTypeString) {
                std::string text;
                if (!ReadText(in, text)) {
                    return false;
                }
                format.SetDefaultString(text);
            } else {
                return false;
            }
        }
        format.SetType(static_cast<std::int32_t>(columnType));
        format.SetHasDefault(hasDefault == 1);
        format.SetKey(key == 1);
    }
    std::int32_t rows = 0;
    std::int32_t cells = 0;
    if (!in.ReadInt(rows) || !in.ReadInt(cells)) {
        return false;
    }
    // A row count of zero or less gives a table without rows, as the loop below then does not run.
    if (rows > 0) {
        // A cell takes at least 8 bytes (type and the smallest value).
        const std::uint64_t needed =
            cells > 0 ? static_cast<std::uint64_t>(rows) * static_cast<std::uint64_t>(cells) * 8 : 0;
        if (needed > in.GetRemaining() || (cells <= 0 && rows > emptyRowBudget_)) {
            return false;
        }
        if (cells <= 0) {
            emptyRowBudget_ -= rows;
        }
    }
    for (std::int32_t row = 0; row < rows; ++row) {
        CDefineDataArray& cellsOfRow = *table.AddRow();
        for (std::int32_t column = 0; column < cells; ++column) {
            std::uint32_t type = 0;
            // The cell is added only once its type has been read. Cells keep the table's depth; a
            // container in a cell adds its own level.
            if (!in.ReadUInt(type) || !ReadValue(in, *cellsOfRow.AddElement(-1), type, depth)) {
                return false;
            }
        }
    }
    // Comes last because the index is built from the finished rows; its failure fails the table.
    return table.BuildKeyIndex(log_);
}

// Reads a count and then the elements, each with a type and a size ahead of the value. The size is
// read only to get past it.
bool CEXBinaryAnalyser::ReadArray(fileimage::CFileImageAnalyser& in, CDefineData& target, int depth)
{
    target.SetType(kTypeArray);
    CDefineDataArray& array = *target.ArrayOnDemand();
    std::int32_t count = 0;
    // An element takes at least 12 bytes.
    if (!in.ReadInt(count) || (count > 0 && static_cast<std::uint64_t>(count) * 12 > in.GetRemaining())) {
        return false;
    }
    for (std::int32_t i = 0; i < count; ++i) {
        std::uint32_t type = 0;
        std::uint32_t ignoredSize = 0;
        if (!in.ReadUInt(type) || !in.ReadUInt(ignoredSize) ||
            !ReadValue(in, *array.AddElement(-1), type, depth)) {
            return false;
        }
    }
    return true;
}

// Reads an optional value, then the children, each a name followed by a node of the same form.
bool CEXBinaryAnalyser::ReadNode(fileimage::CFileImageAnalyser& in, CDefineDataTree& node, int depth)
{
    std::uint32_t hasValue = 0;
    if (!in.ReadUInt(hasValue)) {
        return false;
    }
    if (hasValue == 1) {
        std::uint32_t type = 0;
        std::uint32_t valueSize = 0;
        std::string ignored;
        // The repeated node name is read to get past it. When a nested value fails, the innermost
        // node logs first and the enclosing ones add their lines while unwinding.
        if (!in.ReadUInt(type) || !in.ReadUInt(valueSize) || valueSize == 0 || !ReadText(in, ignored) ||
            !ReadValue(in, *node.ValueOnDemand(-1), type, depth)) {
            AppendLogLine(log_, common::Format("外部定義ファイル\nデータの読み込みに失敗しました。【%s】"_sj,
                                               node.GetName()));
            return false;
        }
    }
    std::int32_t children = 0;
    // A child takes at least 12 bytes.
    if (!in.ReadInt(children) ||
        (children > 0 && static_cast<std::uint64_t>(children) * 12 > in.GetRemaining())) {
        return false;
    }
    for (std::int32_t i = 0; i < children; ++i) {
        std::string name;
        // The root of a top-level tree has depth 1, so a node at depth 256 can still be read but
        // may not have children.
        if (depth >= kMaxNesting || !ReadText(in, name) || !ReadNode(in, *node.AddChild(name), depth + 1)) {
            return false;
        }
    }
    return true;
}

}  // namespace exfile
