/*
 * Saves the script globals of one named group to a packed file and puts them back by name.
 * SaveGroup walks the variables with CValueStorer, which flattens strings, structs and arrays into
 * numbered records in a Context; WriteGlobalSave lays these out in sections behind a header of
 * offsets. LoadGroup goes the other way: LoadGlobalSave fills a Context from the file, then
 * CValueLoader writes the values into the running program's pages. WriteSaveLog and ReadSaveLog
 * handle a text kept behind the data without decoding the records. Reading begins by comparing the
 * key stored at the front.
 */
#include "vmlib/state/global_save.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "base/file_image.h"
#include "base/memory.h"
#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "base/user_notice.h"
#include "vm/array_page.h"
#include "vm/global_page.h"
#include "vm/obj_type.h"
#include "vm/page_table.h"
#include "vm/program_image.h"
#include "vm/string_page.h"
#include "vm/struct_page.h"
#include "vm/variable.h"
#include "vmlib/state/packed_file.h"

namespace ryn3vm {
namespace {

// Sizes in bytes. The current header has 64 / 4 = 16 fields, the old one 56 / 4 = 14, which ends
// just before the two log fields.
constexpr int kHeaderSize = 64;
constexpr int kOldHeaderSize = 56;
constexpr int kHeaderFields = kHeaderSize / 4;
// Nesting of structs and arrays that a save walks or a load rebuilds; a file that
// names its records in a loop stops here instead of running the stack down.
constexpr int kMaxDepth = 64;
// Array elements one load may make: a saved array stores each element in the file
// (four bytes a value, eight a leaf), so a file makes at most one element a byte
// of its own. One array record named from many places would otherwise be rebuilt
// again and again, and a middle level could make millions of arrays from a number.
// The slack is small for the same reason: a few hundred bytes naming one record
// from everywhere made 65536 arrays, a third of a second a load.
constexpr std::int64_t kRebuiltElementsPerByte = 1;
// The budget is taken from the unpacked size: contents of 1000 bytes may rebuild 1000 + 256 = 1256
// elements in one load.
constexpr std::int64_t kRebuiltElementSlack = 256;

namespace field {
// Positions in the header, counted in 32-bit fields and not in bytes. Each section from kStructs
// to kPool takes two fields, its offset and then its record count, so the structs' offset is field
// 4 and their count field 5.
constexpr int kMagic = 0;
constexpr int kVersion = 1;
constexpr int kHeaderSize = 2;
constexpr int kProgramGlobals = 3;
constexpr int kStructs = 4;
constexpr int kGlobals = 6;
constexpr int kStrings = 8;
constexpr int kArrays = 10;
constexpr int kPool = 12;
constexpr int kLogOffset = 14;
constexpr int kLogFlag = 15;
}  // namespace field

// One struct of the save. Its values are positions in the pool, one for each member. Saving sets
// desc and leaves type at -1; loading fills type, a position in loaderTypes, and leaves desc null.
// Record 0 is not a struct: its values are the indexes of the saved globals.
struct StructRecord {
    std::int32_t type = -1;
    const StructDesc* desc = nullptr;
    std::vector<std::int32_t> values;
};

// What value means depends on code: the number itself for a scalar, a record index for a string,
// struct or array, and -1 where there was no page. Globals outside the saved group keep these
// defaults, with an empty name.
struct GlobalEntry {
    std::int32_t code = 0;
    std::int32_t value = 0;
    std::string name;
};

// The elements of one innermost array. The type is that of the array that was saved; on load the
// elements are converted by the target array's own element type.
struct Leaf {
    std::int32_t type = 0;
    std::vector<std::int32_t> values;
};

// An array of one or more dimensions, flattened to its innermost arrays. For 3 rows of 4 numbers,
// sizes is {4, 3} and there are 3 leaves with 4 values each.
struct ArrayRecord {
    // Index 0 is the innermost level.
    std::vector<std::int32_t> sizes;
    // In depth-first order, which the loader depends on: it takes them one after another and has
    // no other way to tell which leaf belongs where.
    std::vector<Leaf> leaves;
};

struct SavedMember {
    std::int32_t code = 0;
    std::string name;
};

struct SavedType {
    std::string name;
    std::vector<SavedMember> members;
};

// Everything one save or load gathers between the file and the pages. Records refer to each other
// by index, because the lists grow while they are being filled and a pointer into them would go
// stale.
struct Context {
    std::vector<StructRecord> structs;
    std::vector<GlobalEntry> globals;
    std::vector<std::string> strings;
    std::vector<ArrayRecord> arrays;
    std::vector<std::int32_t> pool;
    // The type table at its two ends: saving lists the program's own descriptors, loading lists
    // the types as the file describes them. In the file, a struct record names its type by
    // position in this table.
    std::vector<const StructDesc*> saverTypes;
    std::vector<SavedType> loaderTypes;
    std::array<std::int32_t, kHeaderFields> header{};
    // Array elements the load may still make.
    std::int64_t elementBudget = kRebuiltElementSlack;
    std::string group;
};

// The type an optional wraps, through every further optional layer.
const CObjType& Unwrapped(const CObjType& type)
{
    const CObjType* inner = &type;
    // An optional without an element type ends the walk too, so the result may itself still be an
    // optional.
    while (IsOptionalType(inner->GetCode()) && inner->GetElementType() != nullptr) {
        inner = inner->GetElementType();
    }
    return *inner;
}

// The code a value of this declared type is saved under.
int SavedCode(const CObjType& type)
{
    if (type.GetCode() != typecode::kOptional) {
        return type.GetCode();
    }
    const CObjType& inner = Unwrapped(type);
    // A generic reference is saved under the reference code that belongs to its target type, or
    // under -1 when it has no target. The code then differs from the inner type's own, which
    // StoreVariable and LoadOptional both test for.
    if (inner.GetCode() == typecode::kGenericRef) {
        const CObjType* target = inner.GetElementType();
        return target != nullptr ? GetRefTypeCodeOf(target->GetCode()) : -1;
    }
    return inner.GetCode();
}

// The last slot of an optional flags null when it is above 0; the wrapped value starts at slot 0.
bool IsNullOptional(const CObjType& type, const std::int32_t* slots)
{
    return slots[type.GetSlotCount() - 1] > 0;
}

// The slots of variable `index` of a row, when the whole variable lies inside the page.
std::int32_t* VariableSlots(CPage& page, int index, const CObjType& type)
{
    // A type that reports no slots still counts as one. The test covers the full width: a variable
    // of two slots at index 9 of a 10-slot page is refused, since 9 + 2 is more than 10.
    const int width = type.GetSlotCount() < 1 ? 1 : type.GetSlotCount();
    if (index < 0 || index + width > page.GetSlotCount()) {
        return nullptr;
    }
    return page.GetSlots() + index;
}

// Overwrites four bytes that must already exist, so callers resize first. The low byte goes first
// whatever the machine: 1 becomes 01 00 00 00.
void PutInt(std::vector<std::uint8_t>& bytes, std::size_t at, std::int32_t value)
{
    const std::uint32_t v = static_cast<std::uint32_t>(value);
    const std::uint8_t le[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                                static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
    std::memcpy(bytes.data() + at, le, 4);
}

// The inverse of PutInt. It needs four readable bytes and cannot check that itself, so callers
// compare sizes beforehand.
std::int32_t GetInt(const std::uint8_t* bytes)
{
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
        static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24);
}

// Callers return this result as their own, so it has to be false for the operation to count as
// failed.
bool ShowKeyError(const std::string& fileName)
{
    return usernotice::Error(common::Format(
        "セーブファイル【 %s 】の読み込みに失敗しました\nキーが違います"_sj, fileName.c_str()));
}

bool ShowReadError(const std::string& fileName)
{
    return usernotice::Error(common::Format(
        "セーブファイル【 %s 】の読み込みに失敗しました\nファイルが存在しないか解析に失敗しました"_sj,
        fileName.c_str()));
}

// ---- Saving ----

class CValueStorer {
public:
    // Holds references only, so the table and the context must outlive the storer. Each store step
    // hands back a single number through stored; whatever does not fit into one number goes into
    // the context's lists.
    CValueStorer(CPageTable& table, Context& context) : m_table(table), m_context(context) {}

    // A variable of the declared type at the slots.
    bool StoreVariable(const CObjType& type, const std::int32_t* slots, std::int32_t& stored, int depth)
    {
        if (type.GetCode() == typecode::kOptional) {
            if (IsNullOptional(type, slots)) {
                stored = -1;
                return true;
            }
            const CObjType& inner = Unwrapped(type);
            // The inner type is passed on only when the saved code is its own. For a generic
            // reference the code comes from the target, and the inner type would not describe it.
            const int code = SavedCode(type);
            return StoreValue(code, code == inner.GetCode() ? &inner : nullptr, slots[0], stored, depth);
        }
        return StoreValue(type.GetCode(), &type, slots[0], stored, depth);
    }

    bool StoreValue(int code, const CObjType* type, std::int32_t value, std::int32_t& stored, int depth)
    {
        if (depth > kMaxDepth) {
            return false;
        }
        if (IsScalarType(code)) {
            stored = value;
            return true;
        }
        // Delegates and references are written as placeholders, 0 and -1. LoadVariable passes over
        // the same codes, so such variables keep whatever they hold at load time.
        if (code == typecode::kVoid || code == typecode::kDelegate) {
            stored = 0;
            return true;
        }
        if (IsReferenceType(code)) {
            stored = -1;
            return true;
        }
        // A negative page number means the variable has no page, so no record is made. For an
        // array, WriteArray takes the negative number as a sign to leave the target alone.
        if ((code == typecode::kString || code == typecode::kStruct || code == typecode::kArray) &&
            value < 0) {
            stored = -1;
            return true;
        }
        switch (code) {
            case typecode::kString:
                return StoreString(value, stored);
            case typecode::kStruct:
                return StoreStruct(value, stored, depth);
            case typecode::kArray:
                return type != nullptr && StoreArray(value, stored, depth);
            // A code outside the list fails the whole save, so no file is written with a value
            // that LoadVariable would not accept.
            default:
                return false;
        }
    }

private:
    bool StoreString(std::int32_t page, std::int32_t& stored)
    {
        CStringPage* string = m_table.GetStringPage(page);
        const char* text = string != nullptr ? string->GetText() : nullptr;
        if (text == nullptr) {
            return false;
        }
        // An empty string takes no list entry; LoadString knows the marker and sets an empty text.
        if (*text == '\0') {
            stored = kEmptyStringValue;
            return true;
        }
        // The index is the list's size before the append. Equal texts are not shared: the same
        // text stored twice takes two entries.
        stored = static_cast<std::int32_t>(m_context.strings.size());
        m_context.strings.emplace_back(text);
        return true;
    }

    bool StoreStruct(std::int32_t page, std::int32_t& stored, int depth)
    {
        CStructPage* object = m_table.GetStructPage(page);
        const StructDesc* desc = object != nullptr ? object->GetDesc() : nullptr;
        if (desc == nullptr) {
            return false;
        }
        // Members may add records of their own, so this one is reached by index.
        const std::size_t record = m_context.structs.size();
        // The record goes in before its members are walked, so an outer struct gets a lower number
        // than the structs inside it. Its type stays -1 here, as WriteGlobalSave looks up the
        // position from desc once the type table is complete.
        m_context.structs.push_back({-1, desc, {}});
        for (std::size_t i = 0; i < desc->members.size(); ++i) {
            const CObjType& type = desc->members[i].type;
            std::int32_t value = 0;
            // A void member is not read from the page but still gets a pool entry of 0, because
            // LoadStruct demands as many values as the type has members.
            if (type.GetCode() != typecode::kVoid) {
                const std::int32_t* slots = VariableSlots(*object, static_cast<int>(i), type);
                if (slots == nullptr || !StoreVariable(type, slots, value, depth + 1)) {
                    return false;
                }
            }
            // The pool position is taken only after the member is stored, since a nested struct
            // adds its own members first. If the first struct saved holds the number 5 and a
            // struct holding 7, the pool becomes 5, 7, 2: the outer values are positions 0 and 2,
            // the inner one is position 1, and the final 2 is the inner struct's record number.
            m_context.structs[record].values.push_back(static_cast<std::int32_t>(m_context.pool.size()));
            m_context.pool.push_back(value);
        }
        stored = static_cast<std::int32_t>(record);
        return true;
    }

    bool StoreArray(std::int32_t page, std::int32_t& stored, int depth)
    {
        CArrayPage* array = m_table.GetArrayPage(page);
        if (array == nullptr) {
            return false;
        }
        // Counts dimensions from the element types and not from the pages, so an array without
        // elements still gets its full number of levels. An array of int arrays counts 2.
        int levels = 1;
        for (const CObjType* element = &array->GetElementTypeRef();
             element != nullptr &&
             (element->GetCode() == typecode::kArray || element->GetCode() == typecode::kRefArray);
             element = element->GetElementType()) {
            if (++levels > kMaxDepth) {
                return false;
            }
        }
        // Built in a local and appended after the walk, because arrays inside struct elements
        // append records of their own meanwhile. Its index is therefore taken at the end, and such
        // arrays get lower numbers.
        ArrayRecord record;
        record.sizes.assign(static_cast<std::size_t>(levels), 0);
        if (!WalkArray(*array, levels - 1, record, depth)) {
            return false;
        }
        stored = static_cast<std::int32_t>(m_context.arrays.size());
        m_context.arrays.push_back(std::move(record));
        return true;
    }

    // Goes down one dimension a call until level 0, where the elements become a leaf.
    bool WalkArray(CArrayPage& array, int level, ArrayRecord& record, int depth)
    {
        const int count = array.GetCount();
        // Arrays of the same level share one size entry, so the last one walked decides it: rows
        // of 2 and 5 values leave sizes[0] at 5. The rows' true lengths are kept by their leaves.
        record.sizes[static_cast<std::size_t>(level)] = count;
        if (level > 0) {
            for (int i = 0; i < count; ++i) {
                const std::int32_t* element = array.GetElementPointer(i);
                CArrayPage* inner = element != nullptr ? m_table.GetArrayPage(element[0]) : nullptr;
                // An inner array without a page cannot simply be skipped: leaves are matched by
                // order alone, and those after the gap would land in the wrong rows.
                if (inner == nullptr || !WalkArray(*inner, level - 1, record, depth + 1)) {
                    return false;
                }
            }
            return true;
        }
        Leaf leaf;
        leaf.type = array.GetElementType();
        const CObjType& type = array.GetElementTypeRef();
        for (int i = 0; i < count; ++i) {
            const std::int32_t* element = array.GetElementPointer(i);
            std::int32_t value = 0;
            if (element == nullptr) {
                return false;
            }
            // Scalars are copied as they are. Other elements go through StoreVariable, so a string
            // or struct element is kept in the leaf as a record number.
            if (IsScalarType(type.GetCode())) {
                value = element[0];
            } else if (!StoreVariable(type, element, value, depth + 1)) {
                return false;
            }
            leaf.values.push_back(value);
        }
        record.leaves.push_back(std::move(leaf));
        return true;
    }

    CPageTable& m_table;
    Context& m_context;
};

// Compares descriptors by address, not by name. SaveGroup uses -1 to learn that a type must still
// be added; for WriteGlobalSave the same answer is an error.
int TypePosition(const Context& context, const StructDesc* desc)
{
    for (std::size_t i = 0; i < context.saverTypes.size(); ++i) {
        if (context.saverTypes[i] == desc) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Writes the key, the header, the group name and then the sections. Room for the header is
// reserved at the start and filled in last, since an offset is known only when its section is
// reached.
bool WriteGlobalSave(CPackedFile& packed, const std::string& key, const std::string& fileName,
                     Context& context)
{
    fileimage::CFileImageMaker maker;
    maker.WriteString(key);
    const std::size_t headerAt = maker.bytes.size();
    maker.bytes.resize(headerAt + kHeaderSize);
    auto& header = context.header;
    header.fill(0);
    header[field::kMagic] = kGlobalSaveMagic;
    header[field::kVersion] = kGlobalSaveVersion;
    header[field::kHeaderSize] = kHeaderSize;
    // SaveGroup makes one entry more than the program has globals, so subtracting 1 gives the
    // program's own count.
    header[field::kProgramGlobals] = static_cast<std::int32_t>(context.globals.size()) - 1;
    maker.WriteString(context.group);
    // Offsets count from the very start of the contents, key included. The loader adds them to
    // that same start, so they must not be made relative to the header.
    auto offset = [&maker] { return static_cast<std::int32_t>(maker.bytes.size()); };

    header[field::kStructs] = offset();
    header[field::kStructs + 1] = static_cast<std::int32_t>(context.structs.size());
    for (std::size_t i = 0; i < context.structs.size(); ++i) {
        const StructRecord& record = context.structs[i];
        int type = -1;
        // Record 0, the list of saved globals, has no type and is written with -1. For the other
        // records a type missing from the table stops the save.
        if (i > 0 && (type = TypePosition(context, record.desc)) < 0) {
            return false;
        }
        maker.WriteInt(type);
        maker.WriteInt(static_cast<std::int32_t>(record.values.size()));
        for (std::int32_t value : record.values) {
            maker.WriteInt(value);
        }
    }
    header[field::kGlobals] = offset();
    header[field::kGlobals + 1] = static_cast<std::int32_t>(context.globals.size());
    for (const GlobalEntry& entry : context.globals) {
        maker.WriteInt(entry.code);
        maker.WriteInt(entry.value);
        maker.WriteString(entry.name);
    }
    header[field::kStrings] = offset();
    header[field::kStrings + 1] = static_cast<std::int32_t>(context.strings.size());
    for (const std::string& text : context.strings) {
        maker.WriteString(text);
    }
    header[field::kArrays] = offset();
    header[field::kArrays + 1] = static_cast<std::int32_t>(context.arrays.size());
    for (const ArrayRecord& record : context.arrays) {
        // The order is the number of sizes, the sizes, the number of leaves, and then for each
        // leaf its value count before its type. LoadGlobalSave reads in exactly this order, so the
        // two must change together.
        maker.WriteInt(static_cast<std::int32_t>(record.sizes.size()));
        for (std::int32_t size : record.sizes) {
            maker.WriteInt(size);
        }
        maker.WriteInt(static_cast<std::int32_t>(record.leaves.size()));
        for (const Leaf& leaf : record.leaves) {
            maker.WriteInt(static_cast<std::int32_t>(leaf.values.size()));
            maker.WriteInt(leaf.type);
            for (std::int32_t value : leaf.values) {
                maker.WriteInt(value);
            }
        }
    }
    header[field::kPool] = offset();
    header[field::kPool + 1] = static_cast<std::int32_t>(context.pool.size());
    for (std::int32_t value : context.pool) {
        maker.WriteInt(value);
    }
    // The type table has no header field. The loader simply reads on from the end of the pool, so
    // nothing may be written between the two.
    maker.WriteInt(static_cast<std::int32_t>(context.saverTypes.size()));
    for (const StructDesc* desc : context.saverTypes) {
        maker.WriteString(desc->name);
        maker.WriteInt(static_cast<std::int32_t>(desc->members.size()));
        for (const VariableDesc& member : desc->members) {
            maker.WriteInt(member.type.GetCode());
            maker.WriteString(member.name);
        }
    }
    // The data ends here, and this is where a log would begin. The flag stays 0 until WriteSaveLog
    // adds one, so saving again drops an earlier log.
    header[field::kLogOffset] = offset();
    header[field::kLogFlag] = 0;
    for (int i = 0; i < kHeaderFields; ++i) {
        PutInt(maker.bytes, headerAt + static_cast<std::size_t>(i) * 4, header[static_cast<std::size_t>(i)]);
    }
    // Too much content fails here, before the file on disk is touched.
    if (maker.bytes.size() > static_cast<std::size_t>(kMaxPackedContents)) {
        return false;
    }
    return packed.Write(fileName, maker.bytes.data(), static_cast<std::int32_t>(maker.bytes.size()));
}

// ---- Loading ----

// Reads `count` records with `read`, after moving to `offset` when it lies inside the contents.
template <class Read>
bool ReadSection(fileimage::CFileImageAnalyser& reader, const std::uint8_t* begin, std::int32_t offset,
                 std::int32_t count, Read read)
{
    // An offset outside the contents is no error: reading continues at the cursor. LoadGlobalSave
    // passes -1 for the type table to get just that.
    if (offset >= 0 && offset < reader.end - begin) {
        reader.cursor = begin + offset;
    }
    if (count < 0) {
        return false;
    }
    // Nothing is reserved from the count, so a count far beyond the file's size merely runs until
    // the first record that cannot be read.
    for (std::int32_t i = 0; i < count; ++i) {
        if (!read()) {
            return false;
        }
    }
    return true;
}

bool ReadValues(fileimage::CFileImageAnalyser& reader, std::vector<std::int32_t>& values)
{
    std::int32_t n = 0;
    // The count is held against the bytes left before the vector is sized: with 20 bytes
    // remaining, at most 5 values are accepted. A false count therefore cannot cause a huge
    // allocation.
    if (!reader.ReadInt(n) || n < 0 || static_cast<std::size_t>(n) > reader.GetRemaining() / 4) {
        return false;
    }
    values.resize(static_cast<std::size_t>(n));
    return reader.ReadIntArray(values);
}

// Reads a global save's contents into the context. Messages are shown for a
// wrong key and an unknown version; other failures are quiet.
bool LoadGlobalSave(CPackedFile& packed, const std::string& key, const std::string& fileName,
                    Context& context)
{
    memory::CFastMemory block;
    if (!packed.Read(fileName, block) || block.GetSize() <= 0) {
        return false;
    }
    const std::uint8_t* begin = block.GetData();
    fileimage::CFileImageAnalyser reader(begin, static_cast<std::size_t>(block.GetSize()));
    context.elementBudget = kRebuiltElementSlack + std::int64_t{block.GetSize()} * kRebuiltElementsPerByte;
    std::string storedKey;
    if (!reader.ReadString(storedKey)) {
        return false;
    }
    if (storedKey != key) {
        return ShowKeyError(fileName);
    }
    auto& header = context.header;
    if (reader.GetRemaining() < 8) {
        return false;
    }
    // The version is the second field and has to be known before the header is read, because it
    // decides the header's length. The check above for 8 bytes covers the magic and the version.
    const std::int32_t version = GetInt(reader.cursor + 4);
    const int headerSize = version < 8 ? kOldHeaderSize : kHeaderSize;
    // Cleared first, so that the two log fields, which a 14-field header does not have, are 0 and
    // not left over.
    header.fill(0);
    for (int i = 0; i < headerSize / 4; ++i) {
        if (!reader.ReadInt(header[static_cast<std::size_t>(i)])) {
            return false;
        }
    }
    // Tested before the version, so that a file of another kind fails quietly instead of bringing
    // up a message about its version.
    if (header[field::kMagic] != kGlobalSaveMagic) {
        return false;
    }
    if (version != 7 && version != 8) {
        return usernotice::Error(
            common::Format("このセーブデータのバージョン【 %d 】は未対応です"_sj, version));
    }
    if (!reader.ReadString(context.group)) {
        return false;
    }
    // The sections are joined by &&, so the first one that fails ends the reading. Each callback
    // fills a local record and moves it into the context once it is complete, so no half-read
    // record is kept.
    const bool read =
        ReadSection(reader, begin, header[field::kStructs], header[field::kStructs + 1],
                    [&] {
                        StructRecord record;
                        if (!reader.ReadInt(record.type) || !ReadValues(reader, record.values)) {
                            return false;
                        }
                        context.structs.push_back(std::move(record));
                        return true;
                    }) &&
        ReadSection(reader, begin, header[field::kGlobals], header[field::kGlobals + 1],
                    [&] {
                        GlobalEntry entry;
                        if (!reader.ReadInt(entry.code) || !reader.ReadInt(entry.value) ||
                            !reader.ReadString(entry.name)) {
                            return false;
                        }
                        context.globals.push_back(std::move(entry));
                        return true;
                    }) &&
        ReadSection(reader, begin, header[field::kStrings], header[field::kStrings + 1],
                    [&] {
                        std::string text;
                        if (!reader.ReadString(text)) {
                            return false;
                        }
                        context.strings.push_back(std::move(text));
                        return true;
                    }) &&
        ReadSection(reader, begin, header[field::kArrays], header[field::kArrays + 1],
                    [&] {
                        ArrayRecord record;
                        std::int32_t leaves = 0;
                        if (!ReadValues(reader, record.sizes) || !reader.ReadInt(leaves) || leaves < 0) {
                            return false;
                        }
                        for (std::int32_t i = 0; i < leaves; ++i) {
                            std::int32_t n = 0;
                            Leaf leaf;
                            // ReadValues cannot serve here, because a leaf's type lies between its
                            // count and its values; the count is bounded in the same way.
                            if (!reader.ReadInt(n) || !reader.ReadInt(leaf.type) || n < 0 ||
                                static_cast<std::size_t>(n) > reader.GetRemaining() / 4) {
                                return false;
                            }
                            leaf.values.resize(static_cast<std::size_t>(n));
                            if (!reader.ReadIntArray(leaf.values)) {
                                return false;
                            }
                            record.leaves.push_back(std::move(leaf));
                        }
                        context.arrays.push_back(std::move(record));
                        return true;
                    }) &&
        ReadSection(reader, begin, header[field::kPool], header[field::kPool + 1], [&] {
            std::int32_t value = 0;
            if (!reader.ReadInt(value)) {
                return false;
            }
            context.pool.push_back(value);
            return true;
        });
    if (!read) {
        return false;
    }
    std::int32_t types = 0;
    return reader.ReadInt(types) && ReadSection(reader, begin, -1, types, [&] {
               SavedType type;
               std::int32_t members = 0;
               if (!reader.ReadString(type.name) || !reader.ReadInt(members) || members < 0) {
                   return false;
               }
               for (std::int32_t i = 0; i < members; ++i) {
                   SavedMember member;
                   if (!reader.ReadInt(member.code) || !reader.ReadString(member.name)) {
                       return false;
                   }
                   type.members.push_back(std::move(member));
               }
               context.loaderTypes.push_back(std::move(type));
               return true;
           });
}

class CValueLoader {
public:
    // Fills variables that already exist in the page table, led by the program's own types and not
    // by those in the file. Like the storer it holds references only.
    CValueLoader(CPageTable& table, Context& context) : m_table(table), m_context(context) {}

    bool LoadVariable(const CObjType& type, std::int32_t* slots, std::int32_t stored, int depth)
    {
        if (depth > kMaxDepth) {
            return false;
        }
        const int code = type.GetCode();
        if (IsScalarType(code)) {
            slots[0] = stored;
            return true;
        }
        // These were saved as placeholders, so the slots are left alone. Answering false would end
        // the whole load.
        if (code == typecode::kVoid || code == typecode::kDelegate || IsReferenceType(code)) {
            return true;
        }
        switch (code) {
            case typecode::kString:
                // For strings, structs and arrays the slot holds the page number of an existing
                // object. The number is passed by value and stays the same; what changes is the
                // contents of the page.
                return LoadString(slots[0], stored);
            case typecode::kStruct:
                return LoadStruct(slots[0], stored, depth);
            case typecode::kArray:
                return WriteArray(slots[0], stored, depth);
            case typecode::kOptional:
                return LoadOptional(type, slots, stored, depth);
            default:
                return false;
        }
    }

    // Empties an optional, as a saved null one is.
    bool MakeNull(const CObjType& type, std::int32_t* slots)
    {
        // The release has to come first, while the slots still hold the old value's page number.
        return ReleaseVariable(slots, type, m_table) && InitVariable(slots, type, m_table, false);
    }

private:
    bool LoadString(std::int32_t page, std::int32_t stored)
    {
        CStringPage* string = m_table.GetStringPage(page);
        if (string == nullptr) {
            return false;
        }
        // The marker is no index into the list, so it must be recognised before the range check.
        if (stored == kEmptyStringValue) {
            return string->TrySetText("");
        }
        if (stored < 0 || static_cast<std::size_t>(stored) >= m_context.strings.size()) {
            return false;
        }
        return string->TrySetText(m_context.strings[static_cast<std::size_t>(stored)].c_str());
    }

    bool LoadStruct(std::int32_t page, std::int32_t stored, int depth)
    {
        CStructPage* object = m_table.GetStructPage(page);
        const StructDesc* desc = object != nullptr ? object->GetDesc() : nullptr;
        if (desc == nullptr || stored < 0 || static_cast<std::size_t>(stored) >= m_context.structs.size()) {
            return false;
        }
        const StructRecord& record = m_context.structs[static_cast<std::size_t>(stored)];
        // Record 0 is written with type -1, so a value that names it as a struct is refused here.
        if (record.type < 0 || static_cast<std::size_t>(record.type) >= m_context.loaderTypes.size()) {
            return false;
        }
        const SavedType& saved = m_context.loaderTypes[static_cast<std::size_t>(record.type)];
        // The loop below indexes the values by saved member, so the two counts must agree.
        if (record.values.size() != saved.members.size()) {
            return false;
        }
        for (std::size_t k = 0; k < saved.members.size(); ++k) {
            // The record gives a position in the pool, not the value itself. It is checked even
            // for a member the program does not have.
            const std::int32_t position = record.values[k];
            if (position < 0 || static_cast<std::size_t>(position) >= m_context.pool.size()) {
                return false;
            }
            // Members are matched by name and type code, not by position, so their order may
            // differ. If the file has a and b and the program has b and c, only b is written: a is
            // passed over and c keeps its current value.
            for (std::size_t i = 0; i < desc->members.size(); ++i) {
                const VariableDesc& member = desc->members[i];
                if (member.name != saved.members[k].name || member.type.GetCode() != saved.members[k].code) {
                    continue;
                }
                std::int32_t* slots = VariableSlots(*object, static_cast<int>(i), member.type);
                if (slots == nullptr ||
                    !LoadVariable(member.type, slots, m_context.pool[static_cast<std::size_t>(position)],
                                  depth + 1)) {
                    return false;
                }
                break;
            }
        }
        return true;
    }

    // An optional is saved as the value it wraps; for a page value -1 marks a null one.
    bool LoadOptional(const CObjType& type, std::int32_t* slots, std::int32_t stored, int depth)
    {
        const CObjType& inner = Unwrapped(type);
        const int last = type.GetSlotCount() - 1;
        // The two codes can differ only for a generic reference, which is saved under a code
        // derived from its target. It counts as loaded and the optional stays as it is.
        if (inner.GetCode() != SavedCode(type)) {
            return true;
        }
        if (IsPageValueType(inner.GetCode())) {
            if (stored == -1) {
                return MakeNull(type, slots);
            }
            // A null optional has no page to load into, so the wrapped type is initialised first.
            // An optional that already holds a value keeps its page and has it refilled.
            if (IsNullOptional(type, slots) && !InitVariable(slots, inner, m_table, false)) {
                return false;
            }
        }
        // Marks the optional as holding a value, the state IsNullOptional looks for in this slot.
        slots[last] = 0;
        return LoadVariable(inner, slots, stored, depth + 1);
    }

    bool WriteArray(std::int32_t page, std::int32_t stored, int depth)
    {
        // No array was saved, so the target keeps its present contents; this is not a failure.
        if (stored < 0) {
            return true;
        }
        if (static_cast<std::size_t>(stored) >= m_context.arrays.size()) {
            return usernotice::Error("WriteArray error");
        }
        if (page < 0) {
            return false;
        }
        CArrayPage* array = m_table.GetArrayPage(page);
        if (array == nullptr) {
            return usernotice::Error("CGlobalLoader::WriteArray()\nページエラー"_sj);
        }
        // The old elements are dropped before anything is allocated, so the array ends up with the
        // saved length and not the one it had.
        if (!array->Free()) {
            return false;
        }
        const ArrayRecord& record = m_context.arrays[static_cast<std::size_t>(stored)];
        // A record without sizes leaves the array empty. Going on would start FillArray at level
        // -1, outside the sizes.
        if (record.sizes.empty()) {
            return true;
        }
        // One running index serves the whole record. FillArray meets the innermost arrays in the
        // order in which WalkArray stored their leaves, so taking the next leaf each time is
        // enough.
        std::size_t leaf = 0;
        return FillArray(*array, static_cast<int>(record.sizes.size()) - 1, record, leaf, depth + 1);
    }

    // Each innermost array takes the length of its own leaf, so arrays whose inner
    // arrays differ in length come back as they were saved.
    bool FillArray(CArrayPage& array, int level, const ArrayRecord& record, std::size_t& leaf, int depth)
    {
        if (depth > kMaxDepth) {
            return false;
        }
        if (level == 0) {
            if (leaf >= record.leaves.size()) {
                return false;
            }
            const std::vector<std::int32_t>& values = record.leaves[leaf++].values;
            // The cost is charged before the allocation, so an array beyond the budget is never
            // made.
            if (!Spend(static_cast<std::int64_t>(values.size())) ||
                !array.Alloc(static_cast<int>(values.size()))) {
                return false;
            }
            const CObjType& type = array.GetElementTypeRef();
            for (std::size_t i = 0; i < values.size(); ++i) {
                std::int32_t* element = array.GetElementPointer(static_cast<int>(i));
                if (element == nullptr || !LoadVariable(type, element, values[i], depth + 1)) {
                    return false;
                }
            }
            return true;
        }
        const std::int32_t size = record.sizes[static_cast<std::size_t>(level)];
        // Outer levels are charged as well: 3 rows of 4 numbers cost 3 for the rows and 3 x 4 = 12
        // for the numbers, 15 in all.
        if (!Spend(size) || !array.Alloc(size)) {
            return false;
        }
        for (std::int32_t i = 0; i < size; ++i) {
            const std::int32_t* element = array.GetElementPointer(i);
            // Relies on Alloc having given each outer element an inner array page; without one the
            // load fails.
            CArrayPage* inner = element != nullptr ? m_table.GetArrayPage(element[0]) : nullptr;
            if (inner == nullptr || !FillArray(*inner, level - 1, record, leaf, depth + 1)) {
                return false;
            }
        }
        return true;
    }

    bool Spend(std::int64_t elements)
    {
        // Sizes come straight from the file, so a negative one is stopped here before it can reach
        // Alloc. A request for exactly what is left still passes.
        if (elements < 0 || elements > m_context.elementBudget) {
            return false;
        }
        m_context.elementBudget -= elements;
        return true;
    }

    CPageTable& m_table;
    Context& m_context;
};

CGlobalPage* FindGlobalPage(CPageTable& table)
{
    return table.GetGlobalPage(table.GetGlobalPageNumber());
}

}  // namespace

bool CGlobalSaver::SaveGroup(const std::string& key, const std::string& fileName, const std::string& group,
                             int& count)
{
    // Stays 0 on each failing path and is set only after the file has been written.
    count = 0;
    const CProgramImage* program = m_table.GetProgram();
    CGlobalPage* page = FindGlobalPage(m_table);
    if (group.empty() || page == nullptr || program == nullptr) {
        return false;
    }
    // For an unknown group the number is negative and the loop skips each global. The file is
    // still written, with no variables in it, and the count is 0.
    const int groupNumber = program->FindGroup(group);
    Context context;
    context.group = group;
    // Entries are indexed by the global's number in the program, so the list spans the whole
    // program and not just the group. The one extra entry at the end stays blank.
    context.globals.resize(static_cast<std::size_t>(program->GetGlobalCount()) + 1);
    // Record 0 has to exist before any struct is stored: it collects the indexes of the saved
    // globals, and LoadGroup looks for them there.
    context.structs.push_back({});
    CValueStorer storer(m_table, context);
    int saved = 0;
    for (int i = 0; i < program->GetGlobalCount(); ++i) {
        const GlobalDesc& global = *program->GetGlobal(i);
        // A global without a name is left out, since loading finds globals by name and could not
        // place it.
        if (groupNumber < 0 || global.group != groupNumber || global.name.empty()) {
            continue;
        }
        // The global's number serves as its first slot in the page too.
        const std::int32_t* slots = VariableSlots(*page, i, global.type);
        if (slots == nullptr) {
            return false;
        }
        GlobalEntry& entry = context.globals[static_cast<std::size_t>(i)];
        entry.name = global.name;
        // A null optional is saved as void, which tells it from any value on load.
        if (global.type.GetCode() == typecode::kOptional && IsNullOptional(global.type, slots)) {
            entry.code = typecode::kVoid;
        } else {
            entry.code = SavedCode(global.type);
            std::int32_t stored = 0;
            if (!storer.StoreVariable(global.type, slots, stored, 0)) {
                return false;
            }
            context.globals[static_cast<std::size_t>(i)].value = stored;
        }
        context.structs[0].values.push_back(i);
        ++saved;
    }
    // Starts at 1 to pass over the list of globals, which has no descriptor. Types are gathered
    // only now, when the nested structs are known as well, and each is listed once in order of
    // first appearance.
    for (std::size_t i = 1; i < context.structs.size(); ++i) {
        if (TypePosition(context, context.structs[i].desc) < 0) {
            context.saverTypes.push_back(context.structs[i].desc);
        }
    }
    if (!WriteGlobalSave(m_packed, key, fileName, context)) {
        return false;
    }
    count = saved;
    return true;
}

bool CGlobalLoader::LoadGroup(const std::string& key, const std::string& fileName, const std::string& group,
                              int& count)
{
    count = 0;
    Context context;
    // The file is parsed to its end before the first global changes. Indexes from one record to
    // another are checked later, as they are followed.
    if (!LoadGlobalSave(m_packed, key, fileName, context)) {
        return false;
    }
    // A file of another group must not pass for a load that changed nothing.
    if (!context.group.empty() && !group.empty() && context.group != group) {
        // Only two names that are both set can disagree; an empty one on either side passes.
        return false;
    }
    const CProgramImage* program = m_table.GetProgram();
    CGlobalPage* page = FindGlobalPage(m_table);
    // Without record 0 there is no list of the saved globals, so nothing could be matched.
    if (page == nullptr || program == nullptr || context.structs.empty()) {
        return false;
    }
    std::unordered_map<std::string, std::size_t> byName;
    for (std::int32_t index : context.structs[0].values) {
        if (index < 0 || static_cast<std::size_t>(index) >= context.globals.size()) {
            return false;
        }
        // When a name occurs twice, emplace keeps the first entry and ignores the later one.
        byName.emplace(context.globals[static_cast<std::size_t>(index)].name,
                       static_cast<std::size_t>(index));
    }
    CValueLoader loader(m_table, context);
    int loaded = 0;
    // Goes by the program's globals, so a saved name the program does not have is ignored, and a
    // global the file does not have keeps its current value.
    for (int j = 0; j < program->GetGlobalCount(); ++j) {
        const GlobalDesc& global = *program->GetGlobal(j);
        if (global.name.empty()) {
            continue;
        }
        const auto found = byName.find(global.name);
        if (found == byName.end()) {
            continue;
        }
        const GlobalEntry& entry = context.globals[found->second];
        const bool optional = global.type.GetCode() == typecode::kOptional;
        const bool savedNull = optional && entry.code == typecode::kVoid;
        // A saved null fits any optional, whatever it wraps; otherwise the codes must agree. A
        // global saved as a number and now declared a string is passed over and not counted, which
        // is no failure.
        if (!savedNull && entry.code != (optional ? SavedCode(global.type) : global.type.GetCode())) {
            continue;
        }
        std::int32_t* slots = VariableSlots(*page, j, global.type);
        const bool done =
            slots != nullptr && (savedNull ? loader.MakeNull(global.type, slots)
                                           : loader.LoadVariable(global.type, slots, entry.value, 0));
        // A value that cannot be rebuilt ends the load with a count of 0. Globals handled before
        // it keep their new values.
        if (!done) {
            count = 0;
            return false;
        }
        ++loaded;
    }
    count = loaded;
    return true;
}

namespace {

// The unpacked contents of a save whose key matches; messages as the log operations word them.
bool ReadForLog(CPackedFile& packed, const std::string& key, const std::string& fileName,
                memory::CFastMemory& block, std::size_t& headerAt)
{
    if (!packed.Read(fileName, block)) {
        return ShowReadError(fileName);
    }
    if (block.GetSize() <= 0) {
        return false;
    }
    fileimage::CFileImageAnalyser reader(block.GetData(), static_cast<std::size_t>(block.GetSize()));
    std::string storedKey;
    if (!reader.ReadString(storedKey)) {
        return false;
    }
    if (storedKey != key) {
        return ShowKeyError(fileName);
    }
    // The header begins right behind the key, so its place varies with the key's length. The log
    // functions add their field offsets to this.
    headerAt = static_cast<std::size_t>(reader.cursor - block.GetData());
    // Eight bytes cover the magic and the version, which both callers read next at headerAt + 4.
    return reader.GetRemaining() >= 8 && GetInt(reader.cursor) == kGlobalSaveMagic;
}

}  // namespace

bool WriteSaveLog(CPackedFile& packed, const std::string& key, const std::string& fileName,
                  const std::string& text)
{
    // An empty text is refused, so this call can replace a log but not take one away.
    if (text.empty()) {
        return usernotice::Error(
            common::Format("セーブファイル【 %s 】に書き込むログか空です"_sj, fileName.c_str()));
    }
    memory::CFastMemory block;
    std::size_t headerAt = 0;
    if (!ReadForLog(packed, key, fileName, block, headerAt)) {
        return false;
    }
    const std::uint8_t* data = block.GetData();
    const std::int32_t version = GetInt(data + headerAt + 4);
    // Headers up to version 7 end after 14 fields, so writing the log fields would overwrite the
    // group name that follows.
    if (version <= 7) {
        return usernotice::Error(
            common::Format("このセーブデータのバージョン【 %d 】はログ書き込み未対応です"_sj, version));
    }
    const std::size_t size = static_cast<std::size_t>(block.GetSize());
    // ReadForLog has vouched for 8 header bytes only, and the log fields lie at bytes 56 and 60 of
    // the header.
    if (size - headerAt < static_cast<std::size_t>(kHeaderSize)) {
        return false;
    }
    const std::int32_t logOffset = GetInt(data + headerAt + field::kLogOffset * 4);
    // The log replaces whatever lay behind the data, but never the data itself.
    if (logOffset < static_cast<std::int32_t>(headerAt + kHeaderSize) ||
        static_cast<std::size_t>(logOffset) > size ||
        text.size() > kMaxPackedContents - static_cast<std::size_t>(logOffset) - 4) {
        return false;
    }
    // Copies just the data in front of the log, so an earlier log drops out with its length. With
    // a log offset of 500 and a text of 20 bytes, the new contents are 500 + 4 + 20 = 524 bytes.
    std::vector<std::uint8_t> contents(data, data + logOffset);
    // The flag lies inside the copied part, because the offset was checked to be behind the
    // header. ReadSaveLog reports no text while the flag is 0.
    PutInt(contents, headerAt + field::kLogFlag * 4, 1);
    contents.resize(contents.size() + 4);
    PutInt(contents, static_cast<std::size_t>(logOffset), static_cast<std::int32_t>(text.size()));
    contents.insert(contents.end(), text.begin(), text.end());
    if (!packed.Write(fileName, contents.data(), static_cast<std::int32_t>(contents.size()))) {
        return usernotice::Error(
            common::Format("セーブファイル【 %s 】の上書きに失敗しました"_sj, fileName.c_str()));
    }
    return true;
}

// Having no log is not a failure: an older version or a flag of 0 gives true with an empty text. A
// false result means the file could not be read, the key differs or the sizes do not fit.
bool ReadSaveLog(CPackedFile& packed, const std::string& key, const std::string& fileName, std::string& text)
{
    text.clear();
    memory::CFastMemory block;
    std::size_t headerAt = 0;
    if (!ReadForLog(packed, key, fileName, block, headerAt)) {
        return false;
    }
    const std::uint8_t* data = block.GetData();
    const std::size_t size = static_cast<std::size_t>(block.GetSize());
    const std::int32_t version = GetInt(data + headerAt + 4);
    if (version <= 7) {
        return true;
    }
    if (size - headerAt < static_cast<std::size_t>(kHeaderSize)) {
        return false;
    }
    if (GetInt(data + headerAt + field::kLogFlag * 4) == 0) {
        return true;
    }
    const std::int32_t logOffset = GetInt(data + headerAt + field::kLogOffset * 4);
    // The contents hold at least a full header by now, so size - 4 cannot wrap below zero. The
    // length field must fit before it is read.
    if (logOffset < 0 || static_cast<std::size_t>(logOffset) > size - 4) {
        return false;
    }
    const std::int32_t length = GetInt(data + logOffset);
    // Subtracting on the right avoids a sum that could overflow. With 524 bytes of contents and a
    // log at 500, a length of up to 20 is accepted.
    if (length < 0 || static_cast<std::size_t>(length) > size - 4 - static_cast<std::size_t>(logOffset)) {
        return false;
    }
    // The text is taken by its stored length and not up to a null byte, just as WriteSaveLog wrote
    // it.
    text.assign(reinterpret_cast<const char*>(data) + logOffset + 4, static_cast<std::size_t>(length));
    return true;
}

}  // namespace ryn3vm
