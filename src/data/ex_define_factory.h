// The top-level definitions of one source, found by name or dotted path.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "data/ex_define_data.h"
#include "data/ex_define_tree.h"

namespace exfile {

class CFormatData;

class CDefineDataFactory {
public:
    CDefineDataFactory() = default;
    CDefineDataFactory(const CDefineDataFactory&) = delete;
    CDefineDataFactory& operator=(const CDefineDataFactory&) = delete;
    virtual ~CDefineDataFactory() = default;

    void Clear() { definitions_.clear(); }
    bool IsEmpty() const { return definitions_.empty(); }
    std::int32_t GetCount() const { return static_cast<std::int32_t>(definitions_.size()); }
    // An existing definition is returned unchanged, its line included.
    CDefineData* GetOrCreate(const std::string& name, std::int32_t line);
    bool Remove(const std::string& name);
    // The exact name, quotes and full stops included.
    CDefineData* Find(const std::string& name) const;
    // A dotted path gives the value of the tree node it reaches.
    CDefineData* FindDefinition(const char* path) const;
    // The first part must name a tree definition.
    CDefineDataTree* FindTreeNode(const char* path) const;
    bool Exists(const char* path) const;

    // In the map's order, which is stable while the set is unchanged.
    void GetAllNames(std::vector<std::string>& names) const;
    void GetValueNames(std::vector<std::string>& names) const;
    void GetTreeNames(std::vector<std::string>& names) const;
    std::int32_t GetTreeCount() const;
    bool GetTreeName(std::int32_t index, std::string& name) const;
    bool GetValueName(std::int32_t index, std::string& name) const;

    // Editing by path, for sets a program builds itself. Paths split at full stops
    // outside double quotes, and the quotes are dropped, as the finds above read
    // them. Made definitions, elements and cells carry the line -1. Failures are
    // the results only: nothing is logged.

    // A dotted path turns the node it reaches into a value node: its children go.
    CDefineData* GetOrCreateByPath(const std::string& path);
    // Retypes the first part into a tree whatever it held. A path with an empty
    // part gives none and leaves only what existed before the call.
    CDefineDataTree* CreateTreePath(const std::string& path);
    bool RemoveByPath(const std::string& path);
    // Parents left without children go too, up to the top-level definition.
    bool RemoveTreeNode(CDefineDataTree* node);
    // The target must not exist yet, nor lie inside the source.
    bool MoveDefinition(const std::string& from, const std::string& to);
    static bool SetIntValue(CDefineData* definition, std::int32_t value);
    bool AppendArrayInt(const std::string& path, std::int32_t value);
    bool AppendArrayFloat(const std::string& path, float value);
    bool AppendArrayString(const std::string& path, const std::string& value);
    // A second key column is refused; a float column is never a key.
    bool AddIntColumn(const std::string& path, const std::string& column, bool key);
    bool AddFloatColumn(const std::string& path, const std::string& column);
    bool AddStringColumn(const std::string& path, const std::string& column, bool key);
    // The cell fills the last row or starts a new one; false when its column is
    // missing or of another type, but the cell stays.
    bool AppendTableInt(const std::string& path, std::int32_t value);
    bool AppendTableFloat(const std::string& path, float value);
    bool AppendTableString(const std::string& path, const std::string& value);

private:
    CDefineData* PrepareTable(const std::string& path);
    bool AddColumn(const std::string& path, const std::string& column, std::int32_t type, bool key);
    // The new cell, and the column at its position (none when missing).
    CDefineData* AppendCell(const std::string& path, const CFormatData*& column);

    std::unordered_map<std::string, std::unique_ptr<CDefineData>> definitions_;
};

}  // namespace exfile
