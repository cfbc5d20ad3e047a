/*
 * Keeps a process-wide table of text-to-int maps and serves script calls on them. A handle is an
 * index into g_table, and the handlers resolve it through MapAt before touching a map. Saving
 * writes the whole table to a byte stream, compresses it and packs it into an int array; loading
 * reverses those steps and replaces the table only when everything has been read.
 * CreateHashMapList and ReleaseHashMapList both drop every map, which ends all handles given out
 * before.
 */
#include "vmlib/builtin/hash_map_library.h"

#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

#include "base/file_image.h"
#include "base/zlib_compressor.h"
#include "vm/array_page.h"
#include "vm/library_table.h"
#include "vm/page_table.h"
#include "vm/script_argument.h"
#include "vm/script_value.h"
#include "vmlib/vmlib_components.h"

namespace vmlib {

namespace hashmaplibrary {
namespace {

namespace typecode = ryn3vm::typecode;
using ryn3vm::CCallFrame;
using ryn3vm::ScriptValue;

using Map = std::unordered_map<std::string, std::int32_t>;
// A slot without a map is empty; handles are slot indices and slots stay.
using Table = std::vector<std::unique_ptr<Map>>;

// Written as the first int of the stream, and ReadTable refuses any other number. A change to the
// stream's layout needs a new value, or older images would be read by the wrong rules.
constexpr std::int32_t kVersion = 1;
// zlib never inflates one byte into more than grendo::kMaxDeflateRatio, so a stored length beyond
// that many times the data is a lie; and no saved table of text keys comes near
// the cap, which keeps a hostile element 0 from asking for gigabytes.
constexpr std::int64_t kMaxStreamBytes = 64 * 1024 * 1024;
// The least an entry takes in the stream: an empty key's 0 byte and the value.
constexpr std::int64_t kMinEntryBytes = 5;

// Each map is a separate heap object, so a Map* survives growth of the vector. It dies when its
// slot is reset or the table is cleared or replaced.
Table g_table;

// Gives null for a negative handle, one past the end and a slot whose map was deleted, so callers
// have a single test to make. The pointer is borrowed; the table keeps ownership.
Map* MapAt(std::int32_t handle)
{
    if (handle < 0 || static_cast<std::size_t>(handle) >= g_table.size()) {
        return nullptr;
    }
    return g_table[static_cast<std::size_t>(handle)].get();
}

ScriptValue Void()
{
    return ScriptValue::MakeTyped(typecode::kVoid);
}

// The lowest empty slot is used before the table grows. With maps in 0, 1 and 2, deleting 1 makes
// the next Create answer 1 again, and the one after that 3.
ScriptValue Create(const CCallFrame&)
{
    for (std::size_t i = 0; i < g_table.size(); ++i) {
        if (!g_table[i]) {
            g_table[i] = std::make_unique<Map>();
            return ScriptValue::MakeInt(static_cast<std::int32_t>(i));
        }
    }
    g_table.push_back(std::make_unique<Map>());
    return ScriptValue::MakeInt(static_cast<std::int32_t>(g_table.size() - 1));
}

ScriptValue Delete(const CCallFrame& call)
{
    if (MapAt(call.Int(0)) != nullptr) {
        // The slot is emptied, not removed: removing it would shift later maps down and change
        // their handles.
        g_table[static_cast<std::size_t>(call.Int(0))].reset();
    }
    return Void();
}

ScriptValue Clear(const CCallFrame& call)
{
    if (Map* map = MapAt(call.Int(0))) {
        map->clear();
    }
    return Void();
}

ScriptValue Add(const CCallFrame& call)
{
    Map* map = MapAt(call.Int(0));
    if (map == nullptr) {
        return ScriptValue::MakeBool(false);
    }
    // A present key keeps its value: the program erases it first to replace it.
    map->emplace(call.String(1), call.Int(2));
    // True says that the handle has a map, not that the pair was inserted; a key already present
    // also gives true.
    return ScriptValue::MakeBool(true);
}

ScriptValue Erase(const CCallFrame& call)
{
    if (Map* map = MapAt(call.Int(0))) {
        map->erase(call.String(1));
    }
    return Void();
}

ScriptValue Numof(const CCallFrame& call)
{
    const Map* map = MapAt(call.Int(0));
    return ScriptValue::MakeInt(map != nullptr ? static_cast<std::int32_t>(map->size()) : 0);
}

ScriptValue Empty(const CCallFrame& call)
{
    const Map* map = MapAt(call.Int(0));
    return ScriptValue::MakeBool(map != nullptr && map->empty());
}

// The exact negation of Empty, so a handle without a map answers true here, even though Numof
// gives 0 for it.
ScriptValue NotEmpty(const CCallFrame& call)
{
    const Map* map = MapAt(call.Int(0));
    return ScriptValue::MakeBool(!(map != nullptr && map->empty()));
}

ScriptValue Exists(const CCallFrame& call)
{
    const Map* map = MapAt(call.Int(0));
    return ScriptValue::MakeBool(map != nullptr && map->count(call.String(1)) != 0);
}

ScriptValue Get(const CCallFrame& call)
{
    const Map* map = MapAt(call.Int(0));
    if (map == nullptr) {
        return ScriptValue::MakeBool(false);
    }
    const auto found = map->find(call.String(1));
    if (found == map->end()) {
        return ScriptValue::MakeBool(false);
    }
    // The script's variable is written only when the key is found; on false it keeps what it held.
    call.SetInt(2, found->second);
    return ScriptValue::MakeBool(true);
}

// The order is the hash map's own, not that of insertion. Values walks the map the same way, so
// the two arrays match index by index as long as the map is not changed between the calls.
ScriptValue Keys(const CCallFrame& call)
{
    std::vector<std::string> keys;
    if (const Map* map = MapAt(call.Int(0))) {
        for (const auto& [key, value] : *map) {
            keys.push_back(key);
        }
    }
    return ScriptValue::MakeStringArray(keys);
}

ScriptValue Values(const CCallFrame& call)
{
    std::vector<std::int32_t> values;
    if (const Map* map = MapAt(call.Int(0))) {
        for (const auto& [key, value] : *map) {
            values.push_back(value);
        }
    }
    return ScriptValue::MakeIntArray(values);
}

// The int array an argument names; a non-int array is refused before anything
// is written into it.
ryn3vm::CArrayPage* IntArrayAt(const CCallFrame& call, std::size_t i)
{
    // The interface supplies only the page number; the element type and storage are reached
    // through the page in the current page table. Without a current table the result is null.
    IVMArray* found = call.Array(i);
    ryn3vm::CPageTable* table = ryn3vm::GetCurrentPageTable();
    ryn3vm::CArrayPage* array =
        found != nullptr && table != nullptr ? table->GetArrayPage(found->GetPageNumber()) : nullptr;
    return array != nullptr && array->GetElementType() == typecode::kInt ? array : nullptr;
}

ScriptValue Store(const CCallFrame& call)
{
    ryn3vm::CArrayPage* array = IntArrayAt(call, 0);
    if (array == nullptr) {
        return ScriptValue::MakeBool(false);
    }
    fileimage::CFileImageMaker stream;
    stream.WriteInt(kVersion);
    stream.WriteInt(static_cast<std::int32_t>(g_table.size()));
    for (const std::unique_ptr<Map>& map : g_table) {
        if (!map) {
            // -1 marks a slot without a map, while 0 is a map with no entries. Writing the gaps
            // keeps every handle the same after loading.
            stream.WriteInt(-1);
            continue;
        }
        stream.WriteInt(static_cast<std::int32_t>(map->size()));
        for (const auto& [key, value] : *map) {
            stream.WriteString(key);
            stream.WriteInt(value);
        }
    }
    // Checked before the size is narrowed to 32 bits, and against the same cap loading applies, so
    // an image too long to load is not written. The array is still untouched at this point.
    if (stream.bytes.size() > static_cast<std::size_t>(kMaxStreamBytes)) {
        return ScriptValue::MakeBool(false);
    }
    common::CInterfacePtr<ICompressor> compressor =
        grendo::CreateZlibCompressor(static_cast<std::int32_t>(grendo::ECompressorKind::Default));
    if (!compressor) {
        return ScriptValue::MakeBool(false);
    }
    common::CInterfacePtr<IMemory> packed =
        compressor->Compress(stream.bytes.data(), static_cast<std::int32_t>(stream.bytes.size()));
    if (!packed || packed->GetSize() <= 0) {
        return ScriptValue::MakeBool(false);
    }
    const std::int32_t length = packed->GetSize();
    // Rounds up to whole ints: 10 packed bytes give 13 / 4 = 3 words, and the array gets 4
    // elements with the length in front.
    const std::int32_t words = (length + 3) / 4;
    if (!array->Alloc(words + 1)) {
        return ScriptValue::MakeBool(false);
    }
    // Fetched after Alloc so that it points at the storage sized for words + 1 elements.
    std::int32_t* slots = array->GetElementPointer(0);
    if (slots == nullptr) {
        return ScriptValue::MakeBool(false);
    }
    // The length before compression, which loading needs to size its output. It cannot be 0, the
    // mark of a raw stream, because the version and slot count are always written.
    slots[0] = static_cast<std::int32_t>(stream.bytes.size());
    // Padding bytes are zero; elements hold their bytes little-endian.
    std::vector<std::uint8_t> padded(static_cast<std::size_t>(words) * 4, 0);
    std::memcpy(padded.data(), packed->GetData(), static_cast<std::size_t>(length));
    for (std::int32_t k = 0; k < words; ++k) {
        const std::uint8_t* b = &padded[static_cast<std::size_t>(k) * 4];
        // Each byte is widened to unsigned before shifting, as a top byte of 128 or more would not
        // fit a signed int. Bytes 1, 2, 0, 0 become 1 + 2 * 256 = 513.
        slots[k + 1] = static_cast<std::int32_t>(
            static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
            static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24);
    }
    return ScriptValue::MakeBool(true);
}

// On false `table` may already hold some slots, so the caller must pass a scratch table and
// discard it.
bool ReadTable(const std::vector<std::uint8_t>& bytes, Table& table)
{
    fileimage::CFileImageAnalyser stream(bytes);
    std::int32_t version = 0;
    if (!stream.ReadInt(version) || version != kVersion) {
        return false;
    }
    std::int32_t slots = 0;
    // Every slot takes at least one 4-byte int, so 12 remaining bytes allow 3 slots at most. The
    // test comes before reserve, which would otherwise trust the count.
    if (!stream.ReadInt(slots) || slots < 0 || static_cast<std::size_t>(slots) > stream.GetRemaining() / 4) {
        return false;
    }
    table.reserve(static_cast<std::size_t>(slots));
    for (std::int32_t s = 0; s < slots; ++s) {
        std::int32_t entries = 0;
        if (!stream.ReadInt(entries)) {
            return false;
        }
        if (entries == -1) {
            table.emplace_back();
            continue;
        }
        // With 12 bytes left, 12 / 5 allows 2 entries; a count of 3 is refused before any entry is
        // read.
        if (entries > 0 && static_cast<std::uint64_t>(entries) > stream.GetRemaining() / kMinEntryBytes) {
            return false;
        }
        auto map = std::make_unique<Map>();
        for (std::int32_t e = 0; e < entries; ++e) {
            std::string key;
            std::int32_t value = 0;
            if (!stream.ReadString(key) || !stream.ReadInt(value)) {
                return false;
            }
            // If a key occurs twice in the stream, the first value stays, as in Add.
            map->emplace(std::move(key), value);
        }
        table.push_back(std::move(map));
    }
    // Leftover bytes are not an error: a raw stream comes in whole ints, so padding may follow its
    // last entry.
    return true;
}

ScriptValue Restore(const CCallFrame& call)
{
    ryn3vm::CArrayPage* array = IntArrayAt(call, 0);
    // One element is enough to take a pointer to the first; RestoreHashMaps itself asks for two,
    // the length and at least one data word.
    if (array == nullptr || array->GetCount() < 1) {
        return ScriptValue::MakeBool(false);
    }
    return ScriptValue::MakeBool(RestoreHashMaps(array->GetElementPointer(0), array->GetCount()));
}

const ryn3vm::SLibraryFunction kFunctions[] = {
    {0, "Create", "int Create()", &Create},
    {1, "Delete", "void Delete(int handle)", &Delete},
    {2, "Clear", "void Clear(int handle)", &Clear},
    {3, "Add", "bool Add(int handle, string key, int value)", &Add},
    {4, "Erase", "void Erase(int handle, string key)", &Erase},
    {5, "Numof", "int Numof(int handle)", &Numof},
    {6, "Empty", "bool Empty(int handle)", &Empty},
    {7, "NotEmpty", "bool NotEmpty(int handle)", &NotEmpty},
    {8, "Exist", "bool Exist(int handle, string key)", &Exists},
    {9, "Get", "bool Get(int handle, string key, ref int value)", &Get},
    {10, "GetKeys", "array<string> GetKeys(int handle)", &Keys},
    {11, "GetValues", "array<int> GetValues(int handle)", &Values},
    {12, "Save", "bool Save(ref array<int> image)", &Store},
    {13, "Load", "bool Load(ref array<int> image)", &Restore},
};

const ryn3vm::CLibraryTable kTable("HashMap", kFunctions);
const ryn3vm::CDirectHandlers kDirect(&HashMapDispatch, kTable);

}  // namespace
}  // namespace hashmaplibrary

bool RestoreHashMaps(const std::int32_t* words, std::int64_t count)
{
    if (words == nullptr || count < 2) {
        return false;
    }
    // Computed in 64 bits and capped before the buffer is allocated. The cap also lets the data
    // size fit the 32-bit argument of Decompress.
    const std::int64_t dataBytes = (count - 1) * 4;
    if (dataBytes > hashmaplibrary::kMaxStreamBytes) {
        return false;
    }
    std::vector<std::uint8_t> data(static_cast<std::size_t>(dataBytes));
    for (std::int64_t k = 1; k < count; ++k) {
        const auto word = static_cast<std::uint32_t>(words[k]);
        std::uint8_t* b = &data[static_cast<std::size_t>(k - 1) * 4];
        // Undoes the packing in Store, lowest byte first, so 513 gives 1, 2, 0, 0 again.
        b[0] = static_cast<std::uint8_t>(word);
        b[1] = static_cast<std::uint8_t>(word >> 8);
        b[2] = static_cast<std::uint8_t>(word >> 16);
        b[3] = static_cast<std::uint8_t>(word >> 24);
    }
    const std::int32_t length = words[0];
    std::vector<std::uint8_t> stream;
    if (length == 0) {
        stream = std::move(data);
    } else {
        // The claimed length is bounded before it sizes a buffer, both by the fixed cap and by
        // what this much data could inflate to.
        if (length < 0 || length > hashmaplibrary::kMaxStreamBytes ||
            length > dataBytes * static_cast<std::int64_t>(grendo::kMaxDeflateRatio)) {
            return false;
        }
        common::CInterfacePtr<IDecompressor> decompressor = grendo::CreateZlibDecompressor();
        stream.assign(static_cast<std::size_t>(length), 0);
        if (!decompressor || !decompressor->Decompress(stream.data(), length, data.data(),
                                                       static_cast<std::int32_t>(data.size()))) {
            return false;
        }
    }
    // The whole table is read before the old one goes, so bad data costs nothing.
    hashmaplibrary::Table restored;
    if (!hashmaplibrary::ReadTable(stream, restored)) {
        return false;
    }
    // The old maps are destroyed here, and handles from before the load now name whatever the
    // restored table has in those slots.
    hashmaplibrary::g_table = std::move(restored);
    return true;
}

bool CreateHashMapList()
{
    hashmaplibrary::g_table.clear();
    return true;
}

void ReleaseHashMapList()
{
    hashmaplibrary::g_table.clear();
}

const ryn3vm::CLibraryTable& HashMapLibrary()
{
    return hashmaplibrary::kTable;
}

ryn3vm::ScriptValue* HashMapDispatch(ryn3vm::ScriptValue* result, int function,
                                     std::vector<ryn3vm::ScriptArgument>* frame)
{
    return hashmaplibrary::kTable.Dispatch(result, function, frame);
}

}  // namespace vmlib
