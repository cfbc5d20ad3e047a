/*
 * Keeps one current set of definitions and answers every lookup from it. Each load clears the set
 * first and then lets the analyser fill the new one; the analyser also carries out Reload. Typed
 * getters go through FindOrFallback, while lookups of trees, tables and arrays return pointers
 * into the set, or null. Replaced sets are kept so that such pointers survive a later load.
 */
#include "data/ex_reader_impl.h"

#include "base/string_util.h"
#include "data/ex_define_table.h"
#include "vm/page_interfaces.h"

namespace exfile {

CEXReader::CEXReader() : definitions_(std::make_unique<CDefineDataFactory>()), fallback_(std::string(), -1) {}

CEXReader::~CEXReader() = default;

void CEXReader::ClearDefinitions()
{
    // An empty set has nothing to hand out, so it is used again. Otherwise the move leaves
    // definitions_ null, and the new set must follow at once because the other methods use it
    // without a test.
    if (!definitions_->IsEmpty()) {
        retired_.push_back(std::move(definitions_));
        definitions_ = std::make_unique<CDefineDataFactory>();
    }
}

bool CEXReader::LoadBinaryFile(const std::string& path)
{
    ClearDefinitions();
    return analyser_.LoadBinaryFile(*definitions_, path);
}

bool CEXReader::LoadBinary(const std::uint8_t* data, std::size_t size)
{
    ClearDefinitions();
    // The analyser works on a private copy of the caller's bytes. Null data counts as size 0,
    // whatever size says, so the range is empty.
    const std::vector<std::uint8_t> copy(data, data + (data == nullptr ? 0 : size));
    return analyser_.LoadBinaryBytes(*definitions_, copy.data(), copy.size());
}

bool CEXReader::LoadTextFolder(const std::string& folder, IDebugFile* constants)
{
    ClearDefinitions();
    return analyser_.LoadTextFolder(*definitions_, folder, constants);
}

bool CEXReader::LoadTextFile(const std::string& path, IDebugFile* constants)
{
    ClearDefinitions();
    return analyser_.LoadTextFile(*definitions_, path, constants);
}

bool CEXReader::LoadText(const std::uint8_t* data, std::size_t size, IDebugFile* constants)
{
    ClearDefinitions();
    return analyser_.LoadTextBytes(*definitions_, data, size, constants);
}

bool CEXReader::Reload()
{
    ClearDefinitions();
    return analyser_.Reload(*definitions_);
}

// New names go after the elements the array already has: with 3 elements and 2 names it grows to 5
// and fills indexes 3 and 4. An empty path lists the top level, any other path the entries of that
// tree node. If a SetString call fails, false is returned with the array already enlarged.
bool CEXReader::AppendNames(IVMArray* array, const char* path, bool trees)
{
    if (array == nullptr || path == nullptr) {
        return false;
    }
    std::vector<std::string> names;
    if (path[0] == '\0') {
        if (trees) {
            definitions_->GetTreeNames(names);
        } else {
            definitions_->GetValueNames(names);
        }
    } else {
        const CDefineDataTree* node = definitions_->FindTreeNode(path);
        // Tested before the array is touched, so an unknown path leaves it as it was.
        if (node == nullptr) {
            return false;
        }
        names = trees ? node->GetEmptyEntryNames() : node->GetValueEntryNames();
    }
    const int count = array->GetCount();
    if (!array->Realloc(count + static_cast<int>(names.size()))) {
        return false;
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (!array->SetString(count + static_cast<int>(i), names[i].c_str())) {
            return false;
        }
    }
    return true;
}

bool CEXReader::AppendEmptyEntryNames(IVMArray* array, const char* path)
{
    return AppendNames(array, path, true);
}

bool CEXReader::AppendValueEntryNames(IVMArray* array, const char* path)
{
    return AppendNames(array, path, false);
}

// Gives the getters an object to ask even for an unknown path, so they can pass on the caller's
// default without a null test.
const CDefineData& CEXReader::FindOrFallback(const char* path) const
{
    const CDefineData* definition = definitions_->FindDefinition(path);
    return definition == nullptr ? fallback_ : *definition;
}

std::int32_t CEXReader::GetType(const char* path)
{
    // A definition reports its own type first. Only a path without one is tried as a tree node,
    // which gives kTypeNode.
    if (const CDefineData* definition = definitions_->FindDefinition(path); definition != nullptr) {
        return definition->GetType();
    }
    return definitions_->FindTreeNode(path) != nullptr ? kTypeNode : kTypeNone;
}

bool CEXReader::Exists(const char* path)
{
    return definitions_->Exists(path);
}

std::int32_t CEXReader::GetInt(const char* path, std::int32_t defaultValue)
{
    return FindOrFallback(path).GetInt(defaultValue);
}

float CEXReader::GetFloat(const char* path, float defaultValue)
{
    return FindOrFallback(path).GetFloat(defaultValue);
}

void CEXReader::GetString(IString* out, const char* path, const char* defaultValue)
{
    if (out == nullptr) {
        return;
    }
    out->SetText(FindOrFallback(path).GetString(defaultValue == nullptr ? "" : defaultValue).c_str());
}

std::int32_t CEXReader::GetEmptyEntryCount()
{
    return definitions_->GetTreeCount();
}

std::int32_t CEXReader::GetValueEntryCount()
{
    // Value entries are all top-level definitions that are not trees: 5 definitions with 2 trees
    // leave 3.
    return definitions_->GetCount() - definitions_->GetTreeCount();
}

bool CEXReader::GetEmptyEntryName(IString* out, std::int32_t index)
{
    std::string name;
    if (out == nullptr || !definitions_->GetTreeName(index, name)) {
        return false;
    }
    out->SetText(name.c_str());
    return true;
}

bool CEXReader::GetValueEntryName(IString* out, std::int32_t index)
{
    std::string name;
    if (out == nullptr || !definitions_->GetValueName(index, name)) {
        return false;
    }
    out->SetText(name.c_str());
    return true;
}

IEXTreeReader* CEXReader::FindEntry(const char* path)
{
    return definitions_->FindTreeNode(path);
}

IEXTreeReader* CEXReader::FindChildEntry(const char* name)
{
    // Takes a plain top-level name, not a dotted path. The type is tested before TreeOnDemand, so
    // that call is made on tree definitions alone.
    CDefineData* definition = name == nullptr ? nullptr : definitions_->Find(name);
    return definition == nullptr || definition->GetType() != kTypeTree ? nullptr : definition->TreeOnDemand();
}

IEXTableReader* CEXReader::GetTable(const char* path)
{
    const CDefineData* definition = definitions_->FindDefinition(path);
    // A definition of another type gives null, the same answer as a missing one.
    return definition == nullptr || definition->GetType() != kTypeTable ? nullptr : definition->GetTable();
}

IEXArrayReader* CEXReader::GetArray(const char* path)
{
    const CDefineData* definition = definitions_->FindDefinition(path);
    return definition == nullptr || definition->GetType() != kTypeArray ? nullptr : definition->GetArray();
}

}  // namespace exfile
