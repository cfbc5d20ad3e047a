/*
 * Packs a definition set into the byte layout that CEXBinaryAnalyser reads. WriteBinary builds all
 * records in memory through WriteValue, which recurses into WriteTable and WriteNode, then
 * compresses and scrambles them and puts the head in front. The order and width of the fields must
 * match the reader step by step, so a change here needs its twin there. A false from any level
 * abandons the whole write, and the caller's buffer is assigned only at the very end.
 */
#include "data/ex_binary_writer.h"

#include <algorithm>
#include <string>

#include "base/file_image.h"
#include "base/zlib_compressor.h"
#include "data/ex_binary_format.h"
#include "data/ex_define_table.h"
#include "data/ex_mask.h"

namespace exfile {

namespace {

// The length counts bytes, not characters, as ReadText expects.
void WriteSizedText(fileimage::CFileImageMaker& out, const std::string& text)
{
    out.WriteInt(static_cast<std::int32_t>(text.size()));
    out.WriteText(text);
}

// The size field in front of a value counts the bytes written after it.
void PatchSize(fileimage::CFileImageMaker& out, std::size_t at)
{
    // With the field at offset 100 and 130 bytes written so far, the size is 130 - 100 - 4 = 26.
    // It is stored lowest byte first, so 300 becomes 2C 01 00 00.
    const auto size = static_cast<std::uint32_t>(out.bytes.size() - at - 4);
    for (int i = 0; i < 4; ++i) {
        out.bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(size >> (8 * i));
    }
}

// Declared ahead because nodes and tables contain values, and values contain nodes and tables.
bool WriteValue(fileimage::CFileImageMaker& out, const CDefineData& value);

// Writes a flag, the value if there is one, and the children. A node with neither value nor
// children takes 8 bytes: flag 0 and count 0.
bool WriteNode(fileimage::CFileImageMaker& out, const CDefineDataTree& node)
{
    const CDefineData* value = node.GetValue();
    out.WriteInt(value != nullptr ? 1 : 0);
    if (value != nullptr) {
        out.WriteInt(value->GetType());
        // The size isn't known until the value is written, so its place is remembered, filled with
        // 0 and patched afterwards. An offset is kept rather than a pointer because the buffer may
        // move as it grows.
        const std::size_t sizeAt = out.bytes.size();
        out.WriteInt(0);
        // The name belongs to the patched size and precedes the value, where the reader skips it.
        WriteSizedText(out, node.GetName());
        if (!WriteValue(out, *value)) {
            return false;
        }
        PatchSize(out, sizeAt);
    }
    out.WriteInt(static_cast<std::int32_t>(node.GetChildren().size()));
    for (const auto& child : node.GetChildren()) {
        WriteSizedText(out, child->GetName());
        if (!WriteNode(out, *child)) {
            return false;
        }
    }
    return true;
}

// Writes the column descriptions, the two counts and the cells. Fails on a column default that is
// not a number or text, and on rows of unequal length.
bool WriteTable(fileimage::CFileImageMaker& out, const CDefineDataTable& table)
{
    const CFormatDataList& formats = table.GetFormats();
    out.WriteInt(formats.GetCount());
    for (std::int32_t i = 0; i < formats.GetCount(); ++i) {
        const CFormatData& format = *formats.GetFormat(i);
        out.WriteInt(format.GetType());
        WriteSizedText(out, format.GetName());
        out.WriteInt(format.HasDefault() ? 1 : 0);
        out.WriteInt(format.IsKey() ? 1 : 0);
        // The value follows only when the flag above was written as 1; the reader uses that flag
        // to decide whether to expect it.
        if (format.HasDefault()) {
            switch (format.GetType()) {
                case kTypeInt:
                    out.WriteInt(format.GetDefaultInt());
                    break;
                case kTypeFloat:
                    out.WriteFloat(format.GetDefaultFloat());
                    break;
                case kTypeString:
                    WriteSizedText(out, format.GetDefaultString());
                    break;
                default:
                    return false;
            }
        }
    }
    const std::int32_t rows = table.CountRows();
    // The first row sets the cell count for all, since the layout stores just one. A table without
    // rows writes 0 for both.
    const std::int32_t cells = rows > 0 ? table.GetRow(0)->GetCount() : 0;
    out.WriteInt(rows);
    out.WriteInt(cells);
    for (std::int32_t row = 0; row < rows; ++row) {
        const CDefineDataArray& cellsOfRow = *table.GetRow(row);
        if (cellsOfRow.GetCount() != cells) {
            return false;
        }
        for (std::int32_t column = 0; column < cells; ++column) {
            const CDefineData& cell = *cellsOfRow.GetElement(column);
            // Cells carry a type but no size field, unlike array elements.
            out.WriteInt(cell.GetType());
            if (!WriteValue(out, cell)) {
                return false;
            }
        }
    }
    return true;
}

// Writes the bare value; the caller has already written its type. A definition without a type ends
// in the default case and so fails the whole write.
bool WriteValue(fileimage::CFileImageMaker& out, const CDefineData& value)
{
    switch (value.GetType()) {
        case kTypeInt:
            out.WriteInt(value.GetInt(0));
            return true;
        case kTypeFloat:
            out.WriteFloat(value.GetFloat(0.0f));
            return true;
        case kTypeString:
            WriteSizedText(out, value.GetString(""));
            return true;
        case kTypeTable:
            return value.GetTable() != nullptr && WriteTable(out, *value.GetTable());
        case kTypeArray: {
            const CDefineDataArray* array = value.GetArray();
            // An array that was never created is written as empty, whereas a missing table or tree
            // is a failure.
            const std::int32_t count = array == nullptr ? 0 : array->GetCount();
            out.WriteInt(count);
            for (std::int32_t i = 0; i < count; ++i) {
                const CDefineData& element = *array->GetElement(i);
                out.WriteInt(element.GetType());
                const std::size_t sizeAt = out.bytes.size();
                out.WriteInt(0);
                if (!WriteValue(out, element)) {
                    return false;
                }
                PatchSize(out, sizeAt);
            }
            return true;
        }
        case kTypeTree:
            // The reader expects a text ahead of the root node and discards it.
            WriteSizedText(out, value.GetName());
            return value.GetTree() != nullptr && WriteNode(out, *value.GetTree());
        default:
            return false;
    }
}

}  // namespace

// Returns false, leaving out as it was, if a value can't be written or compression fails.
bool WriteBinary(const CDefineDataFactory& set, std::vector<std::uint8_t>& out)
{
    std::vector<std::string> names;
    set.GetAllNames(names);
    // Sorting makes the record order independent of the order in which the set hands out its
    // names.
    std::sort(names.begin(), names.end());
    fileimage::CFileImageMaker records;
    for (const std::string& name : names) {
        // The exact name: a path lookup would drop quotes and split at full stops.
        const CDefineData& definition = *set.Find(name);
        records.WriteInt(definition.GetType());
        const std::size_t sizeAt = records.bytes.size();
        records.WriteInt(0);
        WriteSizedText(records, name);
        if (!WriteValue(records, definition)) {
            return false;
        }
        PatchSize(records, sizeAt);
    }
    auto compressor =
        grendo::CreateZlibCompressor(static_cast<std::int32_t>(grendo::ECompressorKind::Default));
    if (!compressor) {
        return false;
    }
    auto packed = compressor->Compress(records.bytes.data(), static_cast<std::int32_t>(records.bytes.size()));
    if (!packed) {
        return false;
    }
    // Scrambling works in place, so it gets its own copy of the compressed bytes. It follows
    // compression because the reader unscrambles before it inflates.
    std::vector<std::uint8_t> scrambled(packed->GetData(), packed->GetData() + packed->GetSize());
    ScrambleData(scrambled.data(), scrambled.size());

    fileimage::CFileImageMaker file;
    file.WriteBytes(kBinaryHeadTag, 4);
    // The 12 bytes are the signature, the version and the record count that follow, 4 each.
    file.WriteInt(static_cast<std::int32_t>(kBinaryHeadBodySize));
    file.WriteBytes(kBinarySignature, 4);
    file.WriteInt(kBinaryVersion);
    file.WriteInt(static_cast<std::int32_t>(names.size()));
    file.WriteBytes(kBinaryDataTag, 4);
    // Packed size first, then unpacked: the reader takes the first to find the end of the stream
    // and the second to size its buffer.
    file.WriteInt(static_cast<std::int32_t>(scrambled.size()));
    file.WriteInt(static_cast<std::int32_t>(records.bytes.size()));
    file.WriteBytes(scrambled.data(), static_cast<std::int32_t>(scrambled.size()));
    out = std::move(file.bytes);
    return true;
}

}  // namespace exfile
