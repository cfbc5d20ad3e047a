/*
 * Holds the columns and rows of one table and answers cell reads and key lookups. Names and
 * defaults are masked on the way in and unmasked on the way out, while comparisons and lookups
 * work on the masked forms. The rows have to be in place before BuildKeyIndex maps their keys to
 * row numbers, because the FindRow methods read only those maps and do not see a row added later.
 * Cell reads check the row here and leave the column and its fallback to CDefineDataArray.
 */
#include "data/ex_define_table.h"

#include <map>

#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "data/ex_log.h"
#include "data/ex_mask.h"

namespace exfile {

// Even the zeros are masked, because the getters unmask whatever is stored.
CFormatData::CFormatData(const std::string& name)
    : name_(MaskString(name)), defaultInt_(MaskValue(0)), defaultFloat_(MaskFloat(0.0f)), defaultString_()
{
}

std::string CFormatData::GetName() const
{
    return MaskString(name_);
}

std::string CFormatData::GetConstantName() const
{
    return MaskString(constantName_);
}

void CFormatData::SetConstantName(const std::string& name)
{
    constantName_ = MaskString(name);
}

void CFormatData::SetDefaultInt(std::int32_t value)
{
    defaultInt_ = MaskValue(static_cast<std::uint32_t>(value));
}

void CFormatData::SetDefaultFloat(float value)
{
    defaultFloat_ = MaskFloat(value);
}

void CFormatData::SetDefaultString(const std::string& text)
{
    defaultString_ = MaskString(text);
}

std::int32_t CFormatData::GetDefaultInt() const
{
    return static_cast<std::int32_t>(MaskValue(defaultInt_));
}

float CFormatData::GetDefaultFloat() const
{
    return UnmaskFloat(defaultFloat_);
}

std::string CFormatData::GetDefaultString() const
{
    return MaskString(defaultString_);
}

void CFormatData::CopyDefaultTo(CDefineData& cell) const
{
    // The values are handed over still masked, so cells and columns must share one masking.
    cell.SetMaskedValues(type_, defaultInt_, defaultFloat_, defaultString_);
}

bool CFormatData::SameAs(const CFormatData& other) const
{
    // Comparing masked forms works as long as masking depends on the value alone. The float
    // default is compared as its stored 32-bit number, not as a float.
    return key_ == other.key_ && hasDefault_ == other.hasDefault_ && type_ == other.type_ &&
           name_ == other.name_ && defaultInt_ == other.defaultInt_ && defaultFloat_ == other.defaultFloat_ &&
           defaultString_ == other.defaultString_;
}

CFormatData* CFormatDataList::GetOrAdd(const std::string& name)
{
    const std::int32_t index = IndexOf(name);
    if (index >= 0) {
        return formats_[static_cast<std::size_t>(index)].get();
    }
    // A new column goes to the end, so the indices of the columns before it do not change.
    formats_.push_back(std::make_unique<CFormatData>(name));
    return formats_.back().get();
}

bool CFormatDataList::HasKey() const
{
    for (const auto& format : formats_) {
        if (format->IsKey()) {
            return true;
        }
    }
    return false;
}

std::int32_t CFormatDataList::IndexOf(const std::string& name) const
{
    // The name is masked once and compared with the stored forms, so no column name has to be
    // unmasked for the search.
    const std::string masked = MaskString(name);
    for (std::size_t i = 0; i < formats_.size(); ++i) {
        if (formats_[i]->GetMaskedName() == masked) {
            return static_cast<std::int32_t>(i);
        }
    }
    return -1;
}

CFormatData* CFormatDataList::GetFormat(std::int32_t index) const
{
    if (index < 0 || index >= GetCount()) {
        return nullptr;
    }
    return formats_[static_cast<std::size_t>(index)].get();
}

bool CFormatDataList::Equals(const CFormatDataList& other) const
{
    if (formats_.size() != other.formats_.size()) {
        return false;
    }
    // Columns are compared place by place, so the same columns in another order are not equal. The
    // size check above keeps the index valid for the other list.
    for (std::size_t i = 0; i < formats_.size(); ++i) {
        if (!formats_[i]->SameAs(*other.formats_[i])) {
            return false;
        }
    }
    return true;
}

CDefineDataArray* CDefineDataTable::AddRow()
{
    rows_.push_back(std::make_unique<CDefineDataArray>());
    return rows_.back().get();
}

CDefineDataArray* CDefineDataTable::GetRow(std::int32_t index) const
{
    if (index < 0 || index >= static_cast<std::int32_t>(rows_.size())) {
        return nullptr;
    }
    return rows_[static_cast<std::size_t>(index)].get();
}

// One pass over the rows fills the map for the key type and groups the cells by key text; a second
// pass logs the groups that hold more than one cell. Grouping first is what lets the first cell of
// a repeated key be logged along with the later ones.
bool CDefineDataTable::BuildKeyIndex(std::string& log)
{
    std::int32_t keyColumn = -1;
    for (std::int32_t i = 0; i < formats_.GetCount(); ++i) {
        if (formats_.GetFormat(i)->IsKey()) {
            keyColumn = i;
            break;
        }
    }
    if (keyColumn < 0) {
        // Without a key column there is nothing to index, and the table passes.
        return true;
    }
    intIndex_.clear();
    stringIndex_.clear();
    const std::int32_t keyType = formats_.GetFormat(keyColumn)->GetType();
    // Only int and text keys have a map, so a key column of another type fails, with nothing
    // logged.
    if (keyType != kTypeInt && keyType != kTypeString) {
        return false;
    }
    // Groups in the order their keys first appear, so the log reads top to bottom.
    std::vector<std::pair<std::string, std::vector<const CDefineData*>>> groups;
    std::map<std::string, std::size_t> groupOf;
    for (std::size_t row = 0; row < rows_.size(); ++row) {
        const CDefineData* cell = rows_[row]->GetElement(keyColumn);
        if (cell == nullptr) {
            continue;
        }
        std::string text;
        if (keyType == kTypeInt) {
            const std::int32_t key = cell->GetInt(0);
            // emplace keeps an entry that is already there, so a repeated key stays with its first
            // row: keys 5, 7, 5 map 5 to row 0 and 7 to row 1.
            intIndex_.emplace(MaskValue(static_cast<std::uint32_t>(key)), static_cast<std::int32_t>(row));
            text = common::IntToString(key);
        } else {
            text = cell->GetString("");
            stringIndex_.emplace(MaskString(text), static_cast<std::int32_t>(row));
        }
        // The size before the push is the place the new group will take. With keys 5, 7, 5 the
        // first two rows open groups 0 and 1, and the third finds 5 known and joins group 0.
        const auto [it, added] = groupOf.emplace(text, groups.size());
        if (added) {
            groups.emplace_back(text, std::vector<const CDefineData*>());
        }
        groups[it->second].second.push_back(cell);
    }
    // As many groups as rows means that each row brought a key of its own. Keys 5, 7, 5 give two
    // groups for three rows and go on to the log, which gets two lines for 5 and none for 7.
    if (groups.size() == rows_.size()) {
        return true;
    }
    for (const auto& [key, cells] : groups) {
        if (cells.size() < 2) {
            continue;
        }
        for (const CDefineData* cell : cells) {
            const std::string constant = cell->GetConstantName();
            const std::string message =
                constant.empty()
                    ? common::Format("テーブルのキー値が重複しています【値：%s】"_sj, key)
                    : common::Format("テーブルのキー値が重複しています【値：%s】【Ketri変数名：%s】"_sj, key,
                                     constant);
            AppendLineError(log, message, cell->GetLine());
        }
    }
    return false;
}

std::int32_t CDefineDataTable::GetType(std::int32_t row, std::int32_t column)
{
    CDefineDataArray* cells = GetRow(row);
    // A row out of range gives 0; a column out of range is left to the row to answer.
    return cells == nullptr ? 0 : cells->GetType(column);
}

bool CDefineDataTable::Exists(std::int32_t row, std::int32_t column)
{
    CDefineDataArray* cells = GetRow(row);
    return cells != nullptr && cells->Exists(column);
}

std::int32_t CDefineDataTable::GetInt(std::int32_t row, std::int32_t column, std::int32_t defaultValue)
{
    CDefineDataArray* cells = GetRow(row);
    return cells == nullptr ? defaultValue : cells->GetInt(column, defaultValue);
}

float CDefineDataTable::GetFloat(std::int32_t row, std::int32_t column, float defaultValue)
{
    CDefineDataArray* cells = GetRow(row);
    return cells == nullptr ? defaultValue : cells->GetFloat(column, defaultValue);
}

void CDefineDataTable::GetString(IString* out, std::int32_t row, std::int32_t column,
                                 const char* defaultValue)
{
    if (out == nullptr) {
        return;
    }
    CDefineDataArray* cells = GetRow(row);
    if (cells == nullptr) {
        // A null default becomes empty text, so the caller's string is set even when the row is
        // missing.
        out->SetText(defaultValue == nullptr ? "" : defaultValue);
        return;
    }
    cells->GetString(out, column, defaultValue);
}

std::int32_t CDefineDataTable::FindRowByString(const char* key)
{
    if (key == nullptr) {
        return -1;
    }
    // The key is masked the way BuildKeyIndex stored it. A build fills only the map for its key
    // type, so on a table with an int key this gives -1.
    const auto it = stringIndex_.find(MaskString(key));
    return it == stringIndex_.end() ? -1 : it->second;
}

std::int32_t CDefineDataTable::FindRowByInt(std::int32_t key)
{
    // The cast to unsigned matches the one made when the index was built, so negative keys are
    // found too.
    const auto it = intIndex_.find(MaskValue(static_cast<std::uint32_t>(key)));
    return it == intIndex_.end() ? -1 : it->second;
}

std::int32_t CDefineDataTable::GetColumnIndex(const char* name)
{
    return name == nullptr ? -1 : formats_.IndexOf(name);
}

}  // namespace exfile
