// The layout of a global save, shared by its writer and its reader: the header
// fields, the records a save is made of, and the small helpers both sides use.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/memory.h"
#include "vm/global_page.h"
#include "vm/obj_type.h"
#include "vm/page_table.h"
#include "vm/program_image.h"
#include "vmlib/state/global_save.h"
#include "vmlib/state/packed_file.h"

namespace ryn3vm::globalsave {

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
constexpr std::int64_t kRebuiltElementSlack = 256;

namespace field {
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

struct StructRecord {
    std::int32_t type = -1;
    const StructDesc* desc = nullptr;
    std::vector<std::int32_t> values;
};

struct GlobalEntry {
    std::int32_t code = 0;
    std::int32_t value = 0;
    std::string name;
};

struct Leaf {
    std::int32_t type = 0;
    std::vector<std::int32_t> values;
};

struct ArrayRecord {
    // Index 0 is the innermost level.
    std::vector<std::int32_t> sizes;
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

struct Context {
    std::vector<StructRecord> structs;
    std::vector<GlobalEntry> globals;
    std::vector<std::string> strings;
    std::vector<ArrayRecord> arrays;
    std::vector<std::int32_t> pool;
    std::vector<const StructDesc*> saverTypes;
    std::vector<SavedType> loaderTypes;
    std::array<std::int32_t, kHeaderFields> header{};
    // Array elements the load may still make.
    std::int64_t elementBudget = kRebuiltElementSlack;
    std::string group;
};

// The type an optional wraps, through every further optional layer.
const CObjType& Unwrapped(const CObjType& type);

// The code a value of this declared type is saved under.
int SavedCode(const CObjType& type);

bool IsNullOptional(const CObjType& type, const std::int32_t* slots);

// The slots of variable `index` of a row, when the whole variable lies inside the page.
std::int32_t* VariableSlots(CPage& page, int index, const CObjType& type);

// Little-endian words in the contents.
void PutInt(std::vector<std::uint8_t>& bytes, std::size_t at, std::int32_t value);
std::int32_t GetInt(const std::uint8_t* bytes);

// The messages of a save whose key differs and one that could not be read; false.
bool ShowKeyError(const std::string& fileName);
bool ShowReadError(const std::string& fileName);

// The global page of the running program; null when there is none.
CGlobalPage* FindGlobalPage(CPageTable& table);

// Writes the context as the contents of a global save.
bool WriteGlobalSave(CPackedFile& packed, const std::string& key, const std::string& fileName,
                     Context& context);
// Reads a global save's contents into the context. Messages are shown for a
// wrong key and an unknown version; other failures are quiet.
bool LoadGlobalSave(CPackedFile& packed, const std::string& key, const std::string& fileName,
                    Context& context);
// The unpacked contents of a save whose key matches; messages as the log operations word them.
bool ReadForLog(CPackedFile& packed, const std::string& key, const std::string& fileName,
                memory::CFastMemory& block, std::size_t& headerAt);

}  // namespace ryn3vm::globalsave
