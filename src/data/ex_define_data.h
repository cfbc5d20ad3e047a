// One named definition of external definition data, and the array of them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/ex_reader.h"

namespace exfile {

// EX value types, also the record type codes of the binary form.
enum EEXType : std::int32_t {
    kTypeNone = 0,
    kTypeInt = 1,
    kTypeFloat = 2,
    kTypeString = 3,
    kTypeTable = 4,
    kTypeArray = 5,
    kTypeTree = 6,
    // Answered for a tree entry that holds no value; never stored.
    kTypeNode = 7,
};

class CDefineDataTable;
class CDefineDataArray;
class CDefineDataTree;

// Names, texts and numbers are held masked; they are unmasked only on the way out.
class CDefineData {
public:
    CDefineData(const std::string& name, std::int32_t line);
    CDefineData(const CDefineData&) = delete;
    CDefineData& operator=(const CDefineData&) = delete;
    virtual ~CDefineData();

    std::string GetName() const;
    const std::string& GetMaskedName() const { return name_; }
    std::string GetConstantName() const;
    void SetConstantName(const std::string& name);
    std::int32_t GetLine() const { return line_; }

    std::int32_t GetType() const { return type_; }
    void SetType(std::int32_t type) { type_ = type; }
    bool HasAttribute() const { return attribute_; }
    void SetAttribute(bool attribute) { attribute_ = attribute; }

    // Each sets the value type to match.
    void SetInt(std::int32_t value);
    void SetFloat(float value);
    void SetString(const std::string& text);
    // The masked members as they are, for copying a column default into a cell.
    void SetMaskedValues(std::int32_t type, std::uint32_t maskedInt, std::uint32_t maskedFloat,
                         const std::string& maskedString);

    // Type 2 truncates toward zero; any type but 1 and 2 gives the default.
    std::int32_t GetInt(std::int32_t defaultValue) const;
    float GetFloat(float defaultValue) const;
    // Type 3 only: numbers are not turned into text.
    std::string GetString(const std::string& defaultValue) const;

    CDefineDataTable* GetTable() const { return table_.get(); }
    CDefineDataArray* GetArray() const { return array_.get(); }
    CDefineDataTree* GetTree() const { return tree_.get(); }
    CDefineDataTable* TableOnDemand();
    CDefineDataArray* ArrayOnDemand();
    // Made as a root node carrying the definition's name.
    CDefineDataTree* TreeOnDemand();

    // Exchanges the values, not the names, constant names or lines.
    bool Swap(CDefineData* other);

private:
    std::string name_;
    std::string constantName_;
    std::int32_t type_ = kTypeNone;
    bool attribute_ = false;
    std::uint32_t int_;
    std::uint32_t float_;
    std::string string_;
    std::unique_ptr<CDefineDataTable> table_;
    std::unique_ptr<CDefineDataArray> array_;
    std::unique_ptr<CDefineDataTree> tree_;
    std::int32_t line_;
};

// Float to integer toward zero, saturating, 0 for NaN.
std::int32_t TruncateToInt(float value);

class CDefineDataArray : public IEXArrayReader {
public:
    CDefineDataArray() = default;
    CDefineDataArray(const CDefineDataArray&) = delete;
    CDefineDataArray& operator=(const CDefineDataArray&) = delete;

    CDefineData* AddElement(std::int32_t line);
    CDefineData* GetElement(std::int32_t index) const;
    std::int32_t GetCount() const { return static_cast<std::int32_t>(elements_.size()); }
    void Clear() { elements_.clear(); }

    std::int32_t GetType(std::int32_t index) override;
    bool Exists(std::int32_t index) override;
    std::int32_t GetSize() override { return GetCount(); }
    std::int32_t GetInt(std::int32_t index, std::int32_t defaultValue) override;
    float GetFloat(std::int32_t index, float defaultValue) override;
    void GetString(IString* out, std::int32_t index, const char* defaultValue) override;

private:
    std::vector<std::unique_ptr<CDefineData>> elements_;
};

}  // namespace exfile
