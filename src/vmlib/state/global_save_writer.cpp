/*
 * Turns one named group of a program's global variables into a save file, and can later attach a
 * text log to such a file. SaveGroup picks the globals, and a CValueStorer flattens their values
 * into the tables of a shared Context, where strings, structs and arrays are replaced by table
 * indexes. WriteGlobalSave then lays those tables out one after another behind a key and a header
 * of offsets and counts. The struct types must be collected between these two steps, since the
 * writer looks them up. WriteSaveLog works on a finished file and relies on the log offset stored
 * in its header.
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

// Flattens values recursively into the context's tables and hands back one 32-bit number for each
// value. A failed call may leave partial records behind, so the context must be dropped after a
// false result, as SaveGroup does.
class CValueStorer {
public:
    CValueStorer(CPageTable& table, Context& context) : table_(table), context_(context) {}

    // A variable of the declared type at the slots.
    bool StoreVariable(const CObjType& type, const std::int32_t* slots, std::int32_t& stored, int depth)
    {
        if (type.GetCode() == typecode::kOptional) {
            // Nested null optionals become -1 here. SaveGroup catches a null optional global
            // itself before it gets this far.
            if (IsNullOptional(type, slots)) {
                stored = -1;
                return true;
            }
            const CObjType& inner = Unwrapped(type);
            const int code = SavedCode(type);
            // The inner type is passed on only when the saved code still matches it; otherwise
            // StoreValue gets null and refuses an array.
            return StoreValue(code, code == inner.GetCode() ? &inner : nullptr, slots[0], stored, depth);
        }
        return StoreValue(type.GetCode(), &type, slots[0], stored, depth);
    }

    bool StoreValue(int code, const CObjType* type, std::int32_t value, std::int32_t& stored, int depth)
    {
        // Bounds the recursion, so a struct that reaches itself through its members ends in
        // failure instead of exhausting the stack.
        if (depth > kMaxDepth) {
            return false;
        }
        // Scalars must be handled before the negative test below: a plain -5 is a value to keep,
        // while a negative page number means there is no page.
        if (IsScalarType(code)) {
            stored = value;
            return true;
        }
        if (code == typecode::kVoid || code == typecode::kDelegate) {
            stored = 0;
            return true;
        }
        // References are not followed; the save holds -1 in place of their target.
        if (IsReferenceType(code)) {
            stored = -1;
            return true;
        }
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
            default:
                return false;
        }
    }

private:
    bool StoreString(std::int32_t page, std::int32_t& stored)
    {
        CStringPage* string = table_.GetStringPage(page);
        const char* text = string != nullptr ? string->GetText() : nullptr;
        if (text == nullptr) {
            return false;
        }
        // Empty text gets a marker value and takes no table entry. Other text is appended without
        // a search for duplicates, so two equal strings take two indexes.
        if (*text == '\0') {
            stored = kEmptyStringValue;
            return true;
        }
        stored = static_cast<std::int32_t>(context_.strings.size());
        context_.strings.emplace_back(text);
        return true;
    }

    // Adds a record whose values are positions in the pool, while the member values themselves go
    // into the pool. With 10 pool entries, a single int member of 7 is put at pool[10] and the
    // record lists 10.
    bool StoreStruct(std::int32_t page, std::int32_t& stored, int depth)
    {
        CStructPage* object = table_.GetStructPage(page);
        const StructDesc* desc = object != nullptr ? object->GetDesc() : nullptr;
        if (desc == nullptr) {
            return false;
        }
        // Members may add records of their own, so this one is reached by index.
        const std::size_t record = context_.structs.size();
        context_.structs.push_back({-1, desc, {}});
        for (std::size_t i = 0; i < desc->members.size(); ++i) {
            const CObjType& type = desc->members[i].type;
            std::int32_t value = 0;
            // Void members skip the slot lookup but still take a pool entry of 0, which keeps the
            // record's values lined up with the members of the type.
            if (type.GetCode() != typecode::kVoid) {
                const std::int32_t* slots = VariableSlots(*object, static_cast<int>(i), type);
                if (slots == nullptr || !StoreVariable(type, slots, value, depth + 1)) {
                    return false;
                }
            }
            // The position is read after the member is stored, because a nested struct adds its
            // own pool entries first.
            context_.structs[record].values.push_back(static_cast<std::int32_t>(context_.pool.size()));
            context_.pool.push_back(value);
        }
        stored = static_cast<std::int32_t>(record);
        return true;
    }

    bool StoreArray(std::int32_t page, std::int32_t& stored, int depth)
    {
        CArrayPage* array = table_.GetArrayPage(page);
        if (array == nullptr) {
            return false;
        }
        // Counts the dimensions from the declared element types, not from the contents, so an
        // empty outer array still gets its full number of levels.
        int levels = 1;
        for (const CObjType* element = &array->GetElementTypeRef();
             element != nullptr &&
             (element->GetCode() == typecode::kArray || element->GetCode() == typecode::kRefArray);
             element = element->GetElementType()) {
            if (++levels > kMaxDepth) {
                return false;
            }
        }
        ArrayRecord record;
        record.sizes.assign(static_cast<std::size_t>(levels), 0);
        if (!WalkArray(*array, levels - 1, record, depth)) {
            return false;
        }
        // Read only after the walk: struct elements may have appended arrays of their own, and an
        // earlier number would then point at one of those.
        stored = static_cast<std::int32_t>(context_.arrays.size());
        context_.arrays.push_back(std::move(record));
        return true;
    }

    // Descends to level 0 and adds one leaf for each innermost array. Sizes run from the innermost
    // dimension outwards, so 2 rows of 3 ints give sizes {3, 2} and two leaves of 3 values. A
    // missing inner page fails the whole array.
    bool WalkArray(CArrayPage& array, int level, ArrayRecord& record, int depth)
    {
        const int count = array.GetCount();
        record.sizes[static_cast<std::size_t>(level)] = count;
        if (level > 0) {
            for (int i = 0; i < count; ++i) {
                const std::int32_t* element = array.GetElementPointer(i);
                CArrayPage* inner = element != nullptr ? table_.GetArrayPage(element[0]) : nullptr;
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

    CPageTable& table_;
    Context& context_;
};

// Compares descriptor addresses, not names, and gives -1 for a type that has not been collected.
int TypePosition(const Context& context, const StructDesc* desc)
{
    for (std::size_t i = 0; i < context.saverTypes.size(); ++i) {
        if (context.saverTypes[i] == desc) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

}  // namespace

// Fails if a struct's type is not in saverTypes or the contents grow past the limit; in both cases
// nothing is written to the packed file.
bool globalsave::WriteGlobalSave(CPackedFile& packed, const std::string& key, const std::string& fileName,
                                 Context& context)
{
    fileimage::CFileImageMaker maker;
    maker.WriteString(key);
    // Header space is reserved now and filled last, when the offsets are known. The place is kept
    // as an index because the byte buffer may move as it grows.
    const std::size_t headerAt = maker.bytes.size();
    maker.bytes.resize(headerAt + kHeaderSize);
    auto& header = context.header;
    header.fill(0);
    header[field::kMagic] = kGlobalSaveMagic;
    header[field::kVersion] = kGlobalSaveVersion;
    header[field::kHeaderSize] = kHeaderSize;
    // The table has one entry more than the program has globals, so 11 entries are recorded as 10.
    header[field::kProgramGlobals] = static_cast<std::int32_t>(context.globals.size()) - 1;
    maker.WriteString(context.group);
    // Offsets count from the start of the contents, key included, not from the header.
    auto offset = [&maker] { return static_cast<std::int32_t>(maker.bytes.size()); };

    header[field::kStructs] = offset();
    header[field::kStructs + 1] = static_cast<std::int32_t>(context.structs.size());
    for (std::size_t i = 0; i < context.structs.size(); ++i) {
        const StructRecord& record = context.structs[i];
        // Record 0 lists the saved globals and has no struct type, so it is written with -1.
        int type = -1;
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
    // Unsaved globals are written too, as default entries, so that an entry's position remains the
    // global's index in the program.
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
    // The type list directly follows the pool and has no header field of its own; its place
    // follows from the pool's offset and count.
    maker.WriteInt(static_cast<std::int32_t>(context.saverTypes.size()));
    for (const StructDesc* desc : context.saverTypes) {
        maker.WriteString(desc->name);
        maker.WriteInt(static_cast<std::int32_t>(desc->members.size()));
        for (const VariableDesc& member : desc->members) {
            maker.WriteInt(member.type.GetCode());
            maker.WriteString(member.name);
        }
    }
    // The end of the data is where WriteSaveLog will later put a log; the flag stays 0 until then.
    header[field::kLogOffset] = offset();
    header[field::kLogFlag] = 0;
    for (int i = 0; i < kHeaderFields; ++i) {
        PutInt(maker.bytes, headerAt + static_cast<std::size_t>(i) * 4, header[static_cast<std::size_t>(i)]);
    }
    if (maker.bytes.size() > static_cast<std::size_t>(kMaxPackedContents)) {
        return false;
    }
    return packed.Write(fileName, maker.bytes.data(), static_cast<std::int32_t>(maker.bytes.size()));
}

// Count is the number of globals saved and stays 0 on failure. An unknown group name matches no
// global, yet still produces a file and returns true with a count of 0.
bool CGlobalSaver::SaveGroup(const std::string& key, const std::string& fileName, const std::string& group,
                             int& count)
{
    count = 0;
    const CProgramImage* program = table_.GetProgram();
    CGlobalPage* page = FindGlobalPage(table_);
    if (group.empty() || page == nullptr || program == nullptr) {
        return false;
    }
    const int groupNumber = program->FindGroup(group);
    Context context;
    context.group = group;
    context.globals.resize(static_cast<std::size_t>(program->GetGlobalCount()) + 1);
    // Takes up record 0 for the list of saved globals, so real structs are numbered from 1.
    context.structs.push_back({});
    CValueStorer storer(table_, context);
    int saved = 0;
    for (int i = 0; i < program->GetGlobalCount(); ++i) {
        const GlobalDesc& global = *program->GetGlobal(i);
        if (groupNumber < 0 || global.group != groupNumber || global.name.empty()) {
            continue;
        }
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
    // Lists each struct type once, nested ones included, since they have records too. Record 0 is
    // skipped because it has no descriptor.
    for (std::size_t i = 1; i < context.structs.size(); ++i) {
        if (TypePosition(context, context.structs[i].desc) < 0) {
            context.saverTypes.push_back(context.structs[i].desc);
        }
    }
    if (!WriteGlobalSave(packed_, key, fileName, context)) {
        return false;
    }
    count = saved;
    return true;
}

// Keeps the data up to the log offset, sets the log flag and appends the text with its length in
// front, then rewrites the whole file. Any earlier log is dropped.
bool WriteSaveLog(CPackedFile& packed, const std::string& key, const std::string& fileName,
                  const std::string& text)
{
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
    if (version <= 7) {
        return usernotice::Error(
            common::Format("このセーブデータのバージョン【 %d 】はログ書き込み未対応です"_sj, version));
    }
    const std::size_t size = static_cast<std::size_t>(block.GetSize());
    if (size - headerAt < static_cast<std::size_t>(kHeaderSize)) {
        return false;
    }
    // Counted from the start of the contents, like the other offsets, hence the lower bound of
    // headerAt plus the header size.
    const std::int32_t logOffset = GetInt(data + headerAt + field::kLogOffset * 4);
    // The log replaces whatever lay behind the data, but never the data itself.
    if (logOffset < static_cast<std::int32_t>(headerAt + kHeaderSize) ||
        static_cast<std::size_t>(logOffset) > size ||
        text.size() > kMaxPackedContents - static_cast<std::size_t>(logOffset) - 4) {
        return false;
    }
    std::vector<std::uint8_t> contents(data, data + logOffset);
    PutInt(contents, headerAt + field::kLogFlag * 4, 1);
    // Room for the length. With a log offset of 500 and 20 bytes of text, the length fills 500 to
    // 503, the text starts at 504 and the contents end at 524.
    contents.resize(contents.size() + 4);
    PutInt(contents, static_cast<std::size_t>(logOffset), static_cast<std::int32_t>(text.size()));
    contents.insert(contents.end(), text.begin(), text.end());
    if (!packed.Write(fileName, contents.data(), static_cast<std::int32_t>(contents.size()))) {
        return usernotice::Error(
            common::Format("セーブファイル【 %s 】の上書きに失敗しました"_sj, fileName.c_str()));
    }
    return true;
}

}  // namespace ryn3vm
