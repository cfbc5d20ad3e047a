/*
 * Keeps definitions in a map it owns, keyed by masked name, and turns the names and paths of
 * callers into entries of that map. A path without a full stop goes straight to the map, while one
 * with a full stop picks a definition by its first part and lets that definition's tree walk the
 * rest. Returned pointers stay owned by the map, so they end with Remove, Clear or the factory
 * itself. Listing a name runs MaskString over the key again, which gives back the plain text.
 */
#include "data/ex_define_factory.h"

#include <cstring>

#include "data/ex_mask.h"
#include "data/ex_path.h"

namespace exfile {

namespace {

bool HasFullStop(const char* path)
{
    return std::strchr(path, '.') != nullptr;
}

}  // namespace

CDefineData* CDefineDataFactory::GetOrCreate(const std::string& name, std::int32_t line)
{
    // The subscript inserts an empty slot for an unknown name, and it is filled at once because
    // the loops below dereference the entries without a null check. The lookups use find instead,
    // so asking for a name does not add it.
    auto& slot = definitions_[MaskString(name)];
    if (!slot) {
        slot = std::make_unique<CDefineData>(name, line);
    }
    return slot.get();
}

bool CDefineDataFactory::Remove(const std::string& name)
{
    return definitions_.erase(MaskString(name)) > 0;
}

CDefineData* CDefineDataFactory::Find(const std::string& name) const
{
    const auto it = definitions_.find(MaskString(name));
    return it == definitions_.end() ? nullptr : it->second.get();
}

CDefineData* CDefineDataFactory::FindDefinition(const char* path) const
{
    if (path == nullptr) {
        return nullptr;
    }
    if (!HasFullStop(path)) {
        const auto it = definitions_.find(MaskString(RemoveQuotes(path)));
        return it == definitions_.end() ? nullptr : it->second.get();
    }
    const CDefineDataTree* node = FindTreeNode(path);
    return node == nullptr ? nullptr : node->GetValue();
}

CDefineDataTree* CDefineDataFactory::FindTreeNode(const char* path) const
{
    if (path == nullptr) {
        return nullptr;
    }
    std::vector<std::string> parts = SplitPath(path);
    // front() needs at least one part, so SplitPath has to return one even for an empty path.
    const auto it = definitions_.find(MaskString(RemoveQuotes(parts.front())));
    if (it == definitions_.end() || it->second->GetType() != kTypeTree) {
        return nullptr;
    }
    CDefineDataTree* root = it->second->TreeOnDemand();
    if (parts.size() == 1) {
        return root;
    }
    // The root already stands for the first part: for "a.b.c" the map gives a, and the walk gets b
    // and c.
    parts.erase(parts.begin());
    return root->Walk(parts);
}

bool CDefineDataFactory::Exists(const char* path) const
{
    if (path == nullptr) {
        return false;
    }
    return HasFullStop(path) ? FindTreeNode(path) != nullptr : FindDefinition(path) != nullptr;
}

void CDefineDataFactory::GetAllNames(std::vector<std::string>& names) const
{
    names.clear();
    for (const auto& [masked, definition] : definitions_) {
        names.push_back(MaskString(masked));
    }
}

void CDefineDataFactory::GetValueNames(std::vector<std::string>& names) const
{
    names.clear();
    for (const auto& [masked, definition] : definitions_) {
        if (definition->GetType() != kTypeTree) {
            names.push_back(MaskString(masked));
        }
    }
}

void CDefineDataFactory::GetTreeNames(std::vector<std::string>& names) const
{
    names.clear();
    for (const auto& [masked, definition] : definitions_) {
        if (definition->GetType() == kTypeTree) {
            names.push_back(MaskString(masked));
        }
    }
}

std::int32_t CDefineDataFactory::GetTreeCount() const
{
    std::int32_t count = 0;
    for (const auto& [masked, definition] : definitions_) {
        count += definition->GetType() == kTypeTree ? 1 : 0;
    }
    return count;
}

bool CDefineDataFactory::GetTreeName(std::int32_t index, std::string& name) const
{
    if (index < 0) {
        return false;
    }
    for (const auto& [masked, definition] : definitions_) {
        // The index drops only on trees, because && stops before it for other types. With a value,
        // a tree and a tree in map order, index 1 passes the value, becomes 0 at the first tree
        // and matches the second.
        if (definition->GetType() == kTypeTree && index-- == 0) {
            name = MaskString(masked);
            return true;
        }
    }
    return false;
}

bool CDefineDataFactory::GetValueName(std::int32_t index, std::string& name) const
{
    if (index < 0) {
        return false;
    }
    for (const auto& [masked, definition] : definitions_) {
        if (definition->GetType() != kTypeTree && index-- == 0) {
            name = MaskString(masked);
            return true;
        }
    }
    return false;
}

}  // namespace exfile
