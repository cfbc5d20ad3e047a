// Two-dimensional definition tables: column formats, rows of cells and key indices.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/ex_reader.h"
#include "data/ex_define_data.h"

namespace exfile {

// One column. Name, constant name and defaults are held masked.
class CFormatData {
public:
    explicit CFormatData(const std::string& name);
    virtual ~CFormatData() = default;

    std::string GetName() const;
    // Lets names be compared without unmasking them; the reference lives as long as the column.
    const std::string& GetMaskedName() const { return name_; }
    std::int32_t GetType() const { return type_; }
    void SetType(std::int32_t type) { type_ = type; }
    bool HasDefault() const { return hasDefault_; }
    void SetHasDefault(bool hasDefault) { hasDefault_ = hasDefault; }
    bool IsKey() const { return key_; }
    // Sets the flag and nothing else. That a table has one key is not enforced here, so callers
    // ask HasKey first, as AddColumn does.
    void SetKey(bool key) { key_ = key; }
    std::string GetConstantName() const;
    void SetConstantName(const std::string& name);

    // The default setters do not raise the default flag; SetHasDefault has to be called as well.
    void SetDefaultInt(std::int32_t value);
    void SetDefaultFloat(float value);
    void SetDefaultString(const std::string& text);
    std::int32_t GetDefaultInt() const;
    float GetDefaultFloat() const;
    std::string GetDefaultString() const;

    // The default becomes the cell's value, with the column type as its type.
    void CopyDefaultTo(CDefineData& cell) const;
    // Key, default flag, type, name and the three defaults; the constant name is not compared.
    bool SameAs(const CFormatData& other) const;

private:
    std::string name_;
    std::int32_t type_ = kTypeNone;
    // Kept apart from the values, because the defaults hold a masked zero or empty text even when
    // none was given.
    bool hasDefault_ = false;
    // All three defaults exist side by side whatever the column type is, and CopyDefaultTo passes
    // all of them on.
    std::uint32_t defaultInt_;
    std::uint32_t defaultFloat_;
    std::string defaultString_;
    std::string constantName_;
    bool key_ = false;
};

// The columns of one table, in order: a column's place in this list is the index of its cells in a
// row. Each column sits behind its own pointer, so one handed out stays valid when others are
// added.
class CFormatDataList {
public:
    CFormatDataList() = default;
    CFormatDataList(const CFormatDataList&) = delete;
    CFormatDataList& operator=(const CFormatDataList&) = delete;
    virtual ~CFormatDataList() = default;

    // Looks the name up before adding, which keeps names unique in the list.
    CFormatData* GetOrAdd(const std::string& name);
    bool Exists(const std::string& name) const { return IndexOf(name) >= 0; }
    bool HasKey() const;
    std::int32_t IndexOf(const std::string& name) const;
    CFormatData* GetFormat(std::int32_t index) const;
    std::int32_t GetCount() const { return static_cast<std::int32_t>(formats_.size()); }
    bool Equals(const CFormatDataList& other) const;

private:
    std::vector<std::unique_ptr<CFormatData>> formats_;
};

// Joins column formats, rows and key lookup behind the reader interface. Rows are not checked
// against the columns, so a row may be shorter than the column count. Adding rows or changing
// formats leaves the key indices as they are, so BuildKeyIndex has to run afterwards.
class CDefineDataTable : public IEXTableReader {
public:
    CDefineDataTable() = default;
    CDefineDataTable(const CDefineDataTable&) = delete;
    CDefineDataTable& operator=(const CDefineDataTable&) = delete;

    CFormatDataList& GetFormats() { return formats_; }
    const CFormatDataList& GetFormats() const { return formats_; }
    CDefineDataArray* AddRow();
    CDefineDataArray* GetRow(std::int32_t index) const;
    std::int32_t CountRows() const { return static_cast<std::int32_t>(rows_.size()); }
    // Fills the key indices from the first key column; duplicate keys are logged
    // one line per cell and fail the build.
    bool BuildKeyIndex(std::string& log);

    std::int32_t GetType(std::int32_t row, std::int32_t column) override;
    bool Exists(std::int32_t row, std::int32_t column) override;
    std::int32_t GetRowCount() override { return CountRows(); }
    std::int32_t GetColumnCount() override { return formats_.GetCount(); }
    std::int32_t GetInt(std::int32_t row, std::int32_t column, std::int32_t defaultValue) override;
    float GetFloat(std::int32_t row, std::int32_t column, float defaultValue) override;
    void GetString(IString* out, std::int32_t row, std::int32_t column, const char* defaultValue) override;
    std::int32_t FindRowByString(const char* key) override;
    std::int32_t FindRowByInt(std::int32_t key) override;
    std::int32_t GetColumnIndex(const char* name) override;

private:
    CFormatDataList formats_;
    // A row returned by AddRow keeps its address when this vector grows.
    std::vector<std::unique_ptr<CDefineDataArray>> rows_;
    // Masked key to row number. After a build for an int key the text map is empty, and the other
    // way round.
    std::unordered_map<std::uint32_t, std::int32_t> intIndex_;
    std::unordered_map<std::string, std::int32_t> stringIndex_;
};

}  // namespace exfile
