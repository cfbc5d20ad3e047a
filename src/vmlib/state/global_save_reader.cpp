/*
 * Turns the contents of a save back into tables of records and assigns them to the globals of the
 * running program. LoadGlobalSave fills a Context, LoadGroup pairs its entries with the program's
 * globals by name and type code, and CValueLoader follows the stored indexes from table to table,
 * rebuilding strings, structs and arrays in pages the program already has. Nothing is rolled back,
 * so a load that fails midway leaves the globals before that point assigned. The save log takes a
 * separate path: ReadForLog checks the key and the magic, and ReadSaveLog then picks the text out
 * of the raw contents.
 */
#include "vmlib/state/global_save_format.h"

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

using namespace globalsave;

namespace {

// Reads `count` records with `read`, after moving to `offset` when it lies inside the contents.
template <class Read>
bool ReadSection(fileimage::CFileImageAnalyser& reader, const std::uint8_t* begin, std::int32_t offset,
                 std::int32_t count, Read read)
{
    // An offset outside the contents is no error: the cursor stays where the previous section
    // ended, and reading goes on from there. The type table relies on this by passing -1.
    if (offset >= 0 && offset < reader.end - begin) {
        reader.cursor = begin + offset;
    }
    if (count < 0) {
        return false;
    }
    // The count is not checked against the size of the contents; one that is too large ends at the
    // first record that fails to read.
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
    // The count is held against the bytes left before the vector is sized, so a damaged one cannot
    // ask for a huge allocation. With 10 bytes left, at most 2 values are accepted.
    if (!reader.ReadInt(n) || n < 0 || static_cast<std::size_t>(n) > reader.GetRemaining() / 4) {
        return false;
    }
    values.resize(static_cast<std::size_t>(n));
    return reader.ReadIntArray(values);
}

class CValueLoader {
public:
    CValueLoader(CPageTable& table, Context& context) : table_(table), context_(context) {}

    // What the stored word means depends on the type: a scalar is the value itself, while a
    // string, struct or array is an index into the matching table of the context. For those, slot
    // 0 must already hold the number of a page, which is filled in place.
    bool LoadVariable(const CObjType& type, std::int32_t* slots, std::int32_t stored, int depth)
    {
        // Struct members, optionals and array levels all add to the depth, so records that name
        // each other in a loop end here with a failure.
        if (depth > kMaxDepth) {
            return false;
        }
        const int code = type.GetCode();
        if (IsScalarType(code)) {
            slots[0] = stored;
            return true;
        }
        // These report success with their slots untouched, so a struct that has such a member can
        // still load its other members.
        if (code == typecode::kVoid || code == typecode::kDelegate || IsReferenceType(code)) {
            return true;
        }
        switch (code) {
            case typecode::kString:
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
        // The old contents are released before the slots are set up again, because InitVariable
        // puts new values over the slots that name them.
        return ReleaseVariable(slots, type, table_) && InitVariable(slots, type, table_, false);
    }

private:
    bool LoadString(std::int32_t page, std::int32_t stored)
    {
        CStringPage* string = table_.GetStringPage(page);
        if (string == nullptr) {
            return false;
        }
        // This test has to come before the range check, which would refuse the marker as an index
        // past the end of the table.
        if (stored == kEmptyStringValue) {
            return string->TrySetText("");
        }
        if (stored < 0 || static_cast<std::size_t>(stored) >= context_.strings.size()) {
            return false;
        }
        return string->TrySetText(context_.strings[static_cast<std::size_t>(stored)].c_str());
    }

    // The stored index picks a record, and the record's type picks the saved member list. Value k
    // of the record is a position in the pool, and the pool word found there is the stored value
    // of saved member k. If value 1 is 7, pool word 7 goes to the member that has the name and
    // code of saved member 1, wherever that member now stands.
    bool LoadStruct(std::int32_t page, std::int32_t stored, int depth)
    {
        CStructPage* object = table_.GetStructPage(page);
        const StructDesc* desc = object != nullptr ? object->GetDesc() : nullptr;
        if (desc == nullptr || stored < 0 || static_cast<std::size_t>(stored) >= context_.structs.size()) {
            return false;
        }
        const StructRecord& record = context_.structs[static_cast<std::size_t>(stored)];
        if (record.type < 0 || static_cast<std::size_t>(record.type) >= context_.loaderTypes.size()) {
            return false;
        }
        const SavedType& saved = context_.loaderTypes[static_cast<std::size_t>(record.type)];
        // Values and saved members are parallel lists, and the loop below uses one index for both.
        if (record.values.size() != saved.members.size()) {
            return false;
        }
        for (std::size_t k = 0; k < saved.members.size(); ++k) {
            const std::int32_t position = record.values[k];
            if (position < 0 || static_cast<std::size_t>(position) >= context_.pool.size()) {
                return false;
            }
            // Matching by name lets members be added, removed or reordered between save and load:
            // a saved member without a match is dropped, and a member the save lacks keeps its
            // present value.
            for (std::size_t i = 0; i < desc->members.size(); ++i) {
                const VariableDesc& member = desc->members[i];
                // The declared code is compared here, so an optional member matches as kOptional;
                // an optional global is matched by the code of what it wraps.
                if (member.name != saved.members[k].name || member.type.GetCode() != saved.members[k].code) {
                    continue;
                }
                std::int32_t* slots = VariableSlots(*object, static_cast<int>(i), member.type);
                if (slots == nullptr ||
                    !LoadVariable(member.type, slots, context_.pool[static_cast<std::size_t>(position)],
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
        // The two codes can differ only for a wrapped generic reference, which is left as it is.
        if (inner.GetCode() != SavedCode(type)) {
            return true;
        }
        // Only page values use -1 as the null mark. In an optional integer, -1 is an ordinary
        // number and is stored as such.
        if (IsPageValueType(inner.GetCode())) {
            if (stored == -1) {
                return MakeNull(type, slots);
            }
            // A null optional has no page to fill yet, so the wrapped value is set up first; one
            // that is not null reuses the page it has.
            if (IsNullOptional(type, slots) && !InitVariable(slots, inner, table_, false)) {
                return false;
            }
        }
        // The null flag is cleared before the wrapped value is loaded, so the optional counts as
        // set from here on.
        slots[last] = 0;
        return LoadVariable(inner, slots, stored, depth + 1);
    }

    bool WriteArray(std::int32_t page, std::int32_t stored, int depth)
    {
        // A negative index leaves the array with its present elements, whereas a record without
        // sizes, further down, leaves it emptied.
        if (stored < 0) {
            return true;
        }
        if (static_cast<std::size_t>(stored) >= context_.arrays.size()) {
            return usernotice::Error("WriteArray error");
        }
        if (page < 0) {
            return false;
        }
        CArrayPage* array = table_.GetArrayPage(page);
        if (array == nullptr) {
            return usernotice::Error("CGlobalLoader::WriteArray()\nページエラー"_sj);
        }
        // The old elements go before any new level is allocated, so a failure after this point
        // does not bring them back.
        if (!array->Free()) {
            return false;
        }
        const ArrayRecord& record = context_.arrays[static_cast<std::size_t>(stored)];
        if (record.sizes.empty()) {
            return true;
        }
        // One leaf counter is shared by the whole recursion, so leaves are used up in order, depth
        // first. With sizes {3, 2}, level 1 makes 2 inner arrays; the first takes leaf 0 and the
        // second leaf 1.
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
            // The budget is charged before the allocation, so an oversized array is refused before
            // it takes memory.
            if (!Spend(static_cast<std::int64_t>(values.size())) ||
                !array.Alloc(static_cast<int>(values.size()))) {
                return false;
            }
            const CObjType& type = array.GetElementTypeRef();
            for (std::size_t i = 0; i < values.size(); ++i) {
                std::int32_t* element = array.GetElementPointer(static_cast<int>(i));
                // An element may be a struct that holds arrays of its own, which come back through
                // WriteArray with the same budget and a growing depth.
                if (element == nullptr || !LoadVariable(type, element, values[i], depth + 1)) {
                    return false;
                }
            }
            return true;
        }
        // Outer levels have no leaf to measure, so their length comes from the record; Spend turns
        // away a negative one.
        const std::int32_t size = record.sizes[static_cast<std::size_t>(level)];
        if (!Spend(size) || !array.Alloc(size)) {
            return false;
        }
        for (std::int32_t i = 0; i < size; ++i) {
            const std::int32_t* element = array.GetElementPointer(i);
            // Allocating an outer level must have given each element an array page of its own. A
            // record with more levels than the program's array finds none here and fails.
            CArrayPage* inner = element != nullptr ? table_.GetArrayPage(element[0]) : nullptr;
            if (inner == nullptr || !FillArray(*inner, level - 1, record, leaf, depth + 1)) {
                return false;
            }
        }
        return true;
    }

    // The budget covers the whole load and is not given back. A negative amount is refused because
    // subtracting it would raise the budget.
    bool Spend(std::int64_t elements)
    {
        if (elements < 0 || elements > context_.elementBudget) {
            return false;
        }
        context_.elementBudget -= elements;
        return true;
    }

    CPageTable& table_;
    Context& context_;
};

}  // namespace

// The context must be a fresh one: records are appended to its tables, and only the header is
// cleared here. The contents begin with the key, the header and the group name, after which the
// header's offsets lead to the sections.
bool globalsave::LoadGlobalSave(CPackedFile& packed, const std::string& key, const std::string& fileName,
                                Context& context)
{
    memory::CFastMemory block;
    if (!packed.Read(fileName, block) || block.GetSize() <= 0) {
        return false;
    }
    const std::uint8_t* begin = block.GetData();
    fileimage::CFileImageAnalyser reader(begin, static_cast<std::size_t>(block.GetSize()));
    // The limit follows the size of the unpacked contents: a block of 1000 bytes may make 256 +
    // 1000 = 1256 elements.
    context.elementBudget = kRebuiltElementSlack + std::int64_t{block.GetSize()} * kRebuiltElementsPerByte;
    std::string storedKey;
    if (!reader.ReadString(storedKey)) {
        return false;
    }
    if (storedKey != key) {
        return ShowKeyError(fileName);
    }
    auto& header = context.header;
    // The version is the second word of the header and decides the header's length, so both
    // leading words must be present before it is looked at.
    if (reader.GetRemaining() < 8) {
        return false;
    }
    const std::int32_t version = GetInt(reader.cursor + 4);
    const int headerSize = version < 8 ? kOldHeaderSize : kHeaderSize;
    // The older header has 14 fields, the newer one 16. Clearing first leaves the two log fields
    // at zero when they are not read.
    header.fill(0);
    for (int i = 0; i < headerSize / 4; ++i) {
        if (!reader.ReadInt(header[static_cast<std::size_t>(i)])) {
            return false;
        }
    }
    // The magic is tested before the version, so contents of another kind fail quietly and do not
    // bring up the version message.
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
    // Each section has its offset in one header field and its count in the next. The sections must
    // be read in this order, because one with an unusable offset continues where the one before it
    // ended.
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
                            // As in ReadValues, the length is checked before the resize, but here
                            // the leaf's type stands between the length and the values.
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
    // The type table has no header field: its count follows directly after the last pool word, so
    // it can be read only once the pool has been.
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

// The group names are compared only when both are non-empty, so a save without a group, or a call
// without one, skips that check. The count stays 0 on every failure.
bool CGlobalLoader::LoadGroup(const std::string& key, const std::string& fileName, const std::string& group,
                              int& count)
{
    count = 0;
    Context context;
    if (!LoadGlobalSave(packed_, key, fileName, context)) {
        return false;
    }
    // A file of another group must not pass for a load that changed nothing.
    if (!context.group.empty() && !group.empty() && context.group != group) {
        return false;
    }
    const CProgramImage* program = table_.GetProgram();
    CGlobalPage* page = FindGlobalPage(table_);
    if (page == nullptr || program == nullptr || context.structs.empty()) {
        return false;
    }
    std::unordered_map<std::string, std::size_t> byName;
    // Record 0 is the root of the save. Unlike the other struct records, its values index the
    // table of globals and not the pool.
    for (std::int32_t index : context.structs[0].values) {
        if (index < 0 || static_cast<std::size_t>(index) >= context.globals.size()) {
            return false;
        }
        // When a name occurs twice, emplace keeps the first entry and ignores the later one.
        byName.emplace(context.globals[static_cast<std::size_t>(index)].name,
                       static_cast<std::size_t>(index));
    }
    CValueLoader loader(table_, context);
    int loaded = 0;
    // The walk goes over the program's globals and not the saved ones: saved names the program
    // lacks are ignored, and globals the save lacks keep their values and are not counted.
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
        // A null optional global is recognised by the void code of its entry, whatever type it
        // wraps, so it has to be let past the code comparison below.
        const bool savedNull = optional && entry.code == typecode::kVoid;
        // A global whose type has changed since the save is skipped, which does not fail the load.
        if (!savedNull && entry.code != (optional ? SavedCode(global.type) : global.type.GetCode())) {
            continue;
        }
        std::int32_t* slots = VariableSlots(*page, j, global.type);
        const bool done =
            slots != nullptr && (savedNull ? loader.MakeNull(global.type, slots)
                                           : loader.LoadVariable(global.type, slots, entry.value, 0));
        // A value that matched but could not be rebuilt ends the whole load; globals assigned in
        // earlier rounds keep their new values.
        if (!done) {
            count = 0;
            return false;
        }
        ++loaded;
    }
    count = loaded;
    return true;
}

bool globalsave::ReadForLog(CPackedFile& packed, const std::string& key, const std::string& fileName,
                            memory::CFastMemory& block, std::size_t& headerAt)
{
    // A file that cannot be read shows a message here, while LoadGlobalSave fails quietly in the
    // same case.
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
    // This is the position just after the key, whose length varies, so header fields have to be
    // addressed relative to it.
    headerAt = static_cast<std::size_t>(reader.cursor - block.GetData());
    // Success guarantees eight readable bytes at the header, enough for the caller to fetch the
    // version without a check of its own.
    return reader.GetRemaining() >= 8 && GetInt(reader.cursor) == kGlobalSaveMagic;
}

bool ReadSaveLog(CPackedFile& packed, const std::string& key, const std::string& fileName, std::string& text)
{
    // Clearing first means that a failed read does not leave the caller's earlier text behind.
    text.clear();
    memory::CFastMemory block;
    std::size_t headerAt = 0;
    if (!ReadForLog(packed, key, fileName, block, headerAt)) {
        return false;
    }
    const std::uint8_t* data = block.GetData();
    const std::size_t size = static_cast<std::size_t>(block.GetSize());
    const std::int32_t version = GetInt(data + headerAt + 4);
    // Versions up to 7 have the short header without log fields, so this is a success with an
    // empty text.
    if (version <= 7) {
        return true;
    }
    // The log fields lie at bytes 56 and 60 of the header, beyond what ReadForLog has checked.
    if (size - headerAt < static_cast<std::size_t>(kHeaderSize)) {
        return false;
    }
    if (GetInt(data + headerAt + field::kLogFlag * 4) == 0) {
        return true;
    }
    const std::int32_t logOffset = GetInt(data + headerAt + field::kLogOffset * 4);
    // The offset counts from the start of the contents, not from the header. The size is at least
    // 64 by now, so taking 4 from it cannot wrap around.
    if (logOffset < 0 || static_cast<std::size_t>(logOffset) > size - 4) {
        return false;
    }
    const std::int32_t length = GetInt(data + logOffset);
    // Subtracting from the size avoids an overflow that adding offset and length could cause. With
    // 200 bytes and an offset of 150, the length may be at most 46.
    if (length < 0 || static_cast<std::size_t>(length) > size - 4 - static_cast<std::size_t>(logOffset)) {
        return false;
    }
    // The text is taken by its length in bytes, starting after the length word, so it needs no
    // terminator and may contain zero bytes.
    text.assign(reinterpret_cast<const char*>(data) + logOffset + 4, static_cast<std::size_t>(length));
    return true;
}

}  // namespace ryn3vm
