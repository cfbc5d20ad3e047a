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

private:
    std::unordered_map<std::string, std::unique_ptr<CDefineData>> definitions_;
};

}  // namespace exfile
