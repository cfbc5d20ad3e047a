// Definition trees: nodes that hold a value or child nodes, reached by dotted paths.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/ex_reader.h"
#include "data/ex_define_data.h"

namespace exfile {

class CDefineDataTree : public IEXTreeReader {
public:
    CDefineDataTree(const std::string& name, CDefineDataTree* parent);
    CDefineDataTree(const CDefineDataTree&) = delete;
    CDefineDataTree& operator=(const CDefineDataTree&) = delete;
    virtual ~CDefineDataTree();

    std::string GetName() const;
    const std::string& GetMaskedName() const { return name_; }
    CDefineDataTree* GetParent() const { return parent_; }
    CDefineData* GetValue() const { return value_.get(); }
    CDefineData* ValueOnDemand(std::int32_t line);

    // A second child of a known name is appended, but lookups keep finding the first.
    CDefineDataTree* AddChild(const std::string& name);
    // Direct children only; the name's double quotes are dropped first.
    CDefineDataTree* FindChild(const std::string& name) const;
    bool RemoveChild(const std::string& name);
    // By identity, for names that a lookup would read differently (quotes).
    bool RemoveChildNode(const CDefineDataTree* child);
    // The node becomes one that can hold children.
    void DestroyValue() { value_.reset(); }
    void ClearChildren();
    const std::vector<std::unique_ptr<CDefineDataTree>>& GetChildren() const { return children_; }
    // Exchanges value and children; names and parents stay.
    bool Swap(CDefineDataTree* other);
    // None for an empty list or a missing part.
    CDefineDataTree* Walk(const std::vector<std::string>& parts);
    CDefineDataTree* WalkPath(const char* path);
    std::vector<std::string> GetEmptyEntryNames() const;
    std::vector<std::string> GetValueEntryNames() const;
    // Moves the source's values and children into this node; conflicts are logged.
    bool Merge(CDefineDataTree* source, std::string& log);

    std::int32_t GetType(const char* path) override;
    bool Exists(const char* path) override;
    std::int32_t GetInt(const char* path, std::int32_t defaultValue) override;
    float GetFloat(const char* path, float defaultValue) override;
    void GetString(IString* out, const char* path, const char* defaultValue) override;
    std::int32_t GetEmptyEntryCount() override;
    std::int32_t GetValueEntryCount() override;
    bool GetEmptyEntryName(IString* out, std::int32_t index) override;
    bool GetValueEntryName(IString* out, std::int32_t index) override;
    IEXTreeReader* FindEntry(const char* path) override;
    IEXTreeReader* FindChildEntry(const char* name) override;
    IEXTableReader* GetTable(const char* path) override;
    IEXArrayReader* GetArray(const char* path) override;

private:
    std::string name_;
    std::unique_ptr<CDefineData> value_;
    std::vector<std::unique_ptr<CDefineDataTree>> children_;
    std::unordered_map<std::string, CDefineDataTree*> childMap_;
    CDefineDataTree* parent_;
};

}  // namespace exfile
