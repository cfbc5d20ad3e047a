/*
 * Edits, queries and stores which forms are docked together. The group model finds the table list
 * that holds a form, and the list then finds the column through FindColumn. Docking takes a form
 * out of its old place before it puts it next to the target. Columns and lists emptied by a
 * removal or a sync are dropped. The queries for a form number answer 0 when there is nothing to
 * name. Saved data and definition text carry the same content: snap flags, columns and form
 * numbers.
 */
#include "parts/controls/form_group_model.h"

#include <algorithm>

#include "base/ex_reader.h"
#include "base/file_image.h"
#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "parts/controls/dump_text.h"
#include "parts/core/gui_component.h"
#include "parts/core/parts_registry.h"

namespace partsengine {

namespace {

// A number without a component, or a component without a view, does not count as a form.
bool IsForm(const CPartsRegistry& registry, int32_t number)
{
    auto part = registry.FindComponent(number);
    CGUIView* view = part ? part->GetView() : nullptr;
    return view != nullptr && view->GetPartsType(1) == kControlForm;
}

}  // namespace

using CTableList = CGUIFormGroupModel::CTableList;

// Makes two columns of one form each: 3 and 7 give {{3}, {7}}, where MakeStacked gives the single
// column {{3, 7}}.
CTableList CTableList::MakeSideBySide(int32_t left, int32_t right)
{
    CTableList list;
    list.columns = {{left}, {right}};
    return list;
}

CTableList CTableList::MakeStacked(int32_t top, int32_t bottom)
{
    CTableList list;
    list.columns = {{top, bottom}};
    return list;
}

// The leftmost column that holds the form wins. The signed result leaves room for -1, which the
// callers test before they use it as an index.
int32_t CTableList::FindColumn(int32_t form) const
{
    for (size_t i = 0; i < columns.size(); ++i) {
        if (std::find(columns[i].begin(), columns[i].end(), form) != columns[i].end()) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

bool CTableList::Contains(int32_t form) const
{
    return FindColumn(form) >= 0;
}

// The form gets a column of its own beside the target's whole column: 9 left of 3 turns {{1}, {2,
// 3}} into {{1}, {9}, {2, 3}}. An unknown target changes nothing. Whether the form is already in
// the list is not checked, so it has to be removed beforehand.
void CTableList::InsertLeftOf(int32_t target, int32_t form)
{
    if (const int32_t i = FindColumn(target); i >= 0) {
        columns.insert(columns.begin() + i, std::vector<int32_t>{form});
    }
}

void CTableList::InsertRightOf(int32_t target, int32_t form)
{
    if (const int32_t i = FindColumn(target); i >= 0) {
        // For the last column this position is end(), where insert appends.
        columns.insert(columns.begin() + i + 1, std::vector<int32_t>{form});
    }
}

void CTableList::InsertAbove(int32_t target, int32_t form)
{
    if (const int32_t i = FindColumn(target); i >= 0) {
        auto& column = columns[static_cast<size_t>(i)];
        // The insert goes before the target, which moves one down: 9 above 3 turns {2, 3} into {2,
        // 9, 3}.
        column.insert(std::find(column.begin(), column.end(), target), form);
    }
}

void CTableList::InsertBelow(int32_t target, int32_t form)
{
    if (const int32_t i = FindColumn(target); i >= 0) {
        auto& column = columns[static_cast<size_t>(i)];
        // FindColumn has shown that the target is in this column, so the search does not return
        // end() and one step further is a valid position.
        column.insert(std::find(column.begin(), column.end(), target) + 1, form);
    }
}

void CTableList::Remove(int32_t form)
{
    if (const int32_t i = FindColumn(form); i >= 0) {
        auto& column = columns[static_cast<size_t>(i)];
        column.erase(std::find(column.begin(), column.end(), form));
        if (column.empty()) {
            // This must stay the last step, because the reference `column` is no longer valid
            // after the erase.
            columns.erase(columns.begin() + i);
        }
    }
}

void CTableList::Prune(const std::vector<int32_t>& numbers, const CPartsRegistry& registry)
{
    for (auto& column : columns) {
        // A number stays only if it is in the given list and also belongs to an existing form.
        column.erase(std::remove_if(column.begin(), column.end(),
                                    [&](int32_t n) {
                                        return std::find(numbers.begin(), numbers.end(), n) ==
                                                   numbers.end() ||
                                               !IsForm(registry, n);
                                    }),
                     column.end());
    }
    // Runs after the numbers are filtered, so it drops the columns just emptied as well as any
    // that were empty before. The list itself may end up without columns, which the caller has to
    // handle.
    columns.erase(std::remove_if(columns.begin(), columns.end(), [](const auto& c) { return c.empty(); }),
                  columns.end());
}

// In {{1, 2}, {3}}, form 2 has a form above it, is last in its column, and has neither a column to
// its left nor the last column. Form 3 has no form above, is last in its column, has a column to
// its left and stands in the last one.
CTableList::SPosition CTableList::GetPosition(int32_t form) const
{
    SPosition position;
    const int32_t i = FindColumn(form);
    if (i < 0) {
        return position;
    }
    const auto& column = columns[static_cast<size_t>(i)];
    const auto at = std::find(column.begin(), column.end(), form);
    position.formAbove = at != column.begin();
    position.lastInColumn = at + 1 == column.end();
    position.columnLeft = i > 0;
    position.lastColumn = static_cast<size_t>(i) + 1 == columns.size();
    return position;
}

int32_t CTableList::GetColumnHead(int32_t form) const
{
    const int32_t i = FindColumn(form);
    // The column found holds at least the form itself, so front() is valid here.
    return i >= 0 ? columns[static_cast<size_t>(i)].front() : 0;
}

// Bottom outranks top and right outranks left, so this leaves at most one flag set in each pair:
// vertical and bottom both true set only snapBottom. Load and LoadEX set the flags directly,
// without this rule.
void CTableList::SetSnapFlags(bool vertical, bool bottom, bool horizontal, bool right)
{
    snapBottom = bottom;
    snapTop = vertical && !bottom;
    snapRight = right;
    snapLeft = horizontal && !right;
}

// An index outside the present columns is ignored; no column is created for it.
void CTableList::AppendToColumn(int32_t index, int32_t form)
{
    if (index >= 0 && static_cast<size_t>(index) < columns.size()) {
        columns[static_cast<size_t>(index)].push_back(form);
    }
}

bool CTableList::Save(fileimage::CFileImageMaker& maker) const
{
    // Load reads the flags in this same order, followed by the column count and then each column
    // as its size and its numbers.
    for (bool flag : {snapTop, snapBottom, snapLeft, snapRight}) {
        maker.WriteBool(flag);
    }
    maker.WriteInt(static_cast<int32_t>(columns.size()));
    for (const auto& column : columns) {
        maker.WriteInt(static_cast<int32_t>(column.size()));
        for (int32_t n : column) {
            maker.WriteInt(n);
        }
    }
    return true;
}

bool CTableList::Load(fileimage::CFileImageAnalyser& in)
{
    // The old columns go before the first read, so they are lost even when the load fails at once.
    columns.clear();
    int32_t count = 0;
    if (!in.ReadBool(snapTop) || !in.ReadBool(snapBottom) || !in.ReadBool(snapLeft) ||
        !in.ReadBool(snapRight) || !in.ReadInt(count) || count < 0) {
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        int32_t size = 0;
        if (!in.ReadInt(size) || size < 0) {
            return false;
        }
        auto& column = columns.emplace_back();
        for (int32_t j = 0; j < size; ++j) {
            int32_t n = 0;
            if (!in.ReadInt(n)) {
                return false;
            }
            column.push_back(n);
        }
    }
    return true;
}

void CTableList::Dump(CDumpText& dump) const
{
    dump.AddLine(common::Format("画面スナップ = [%d, %d, %d, %d]"_sj, snapTop ? 1 : 0, snapBottom ? 1 : 0,
                                snapLeft ? 1 : 0, snapRight ? 1 : 0));
    dump.AddLine(common::Format("縦リスト数 = %d"_sj, static_cast<int32_t>(columns.size())));
    for (size_t i = 0; i < columns.size(); ++i) {
        dump.AddLine(common::Format("縦リスト%d"_sj, static_cast<int32_t>(i)));
        std::string list;
        for (int32_t n : columns[i]) {
            // Every number is followed by a comma, the last one too: 1 and 2 come out as [1, 2, ].
            list += common::Format("%d, ", n);
        }
        dump.Nested().AddLine("フォーム番号 = ["_sj + list + "]");
    }
}

void CTableList::LoadEX(const common::CEXTreeReader& tree)
{
    const common::CEXArrayReader snap(tree.GetArray("画面スナップ"_sj));
    snapTop = snap.GetInt(0, 0) == 1;
    snapBottom = snap.GetInt(1, 0) == 1;
    snapLeft = snap.GetInt(2, 0) == 1;
    snapRight = snap.GetInt(3, 0) == 1;
    int32_t count = tree.GetInt("縦リスト数"_sj, 0);
    // The count is checked before it sizes the vector, since a negative one would turn into a huge
    // size_t.
    if (count < 0 || count > kMaxFormTableCount) {
        count = 0;
    }
    columns.assign(static_cast<size_t>(count), {});
    for (int32_t i = 0; i < count; ++i) {
        // The columns are named by their index from 0, as Dump writes them.
        const common::CEXTreeReader column(tree.FindEntry(common::Format("縦リスト%d"_sj, i).c_str()));
        const common::CEXArrayReader numbers(column.GetArray("フォーム番号"_sj));
        for (int32_t j = 0; j < numbers.GetSize(); ++j) {
            columns[static_cast<size_t>(i)].push_back(numbers.GetInt(j, 0));
        }
    }
}

// The pointer leads into `tables`, so adding or erasing a list can make it invalid.
CTableList* CGUIFormGroupModel::Find(int32_t form)
{
    for (CTableList& list : tables) {
        if (list.Contains(form)) {
            return &list;
        }
    }
    return nullptr;
}

const CTableList* CGUIFormGroupModel::Find(int32_t form) const
{
    // Shares the search above, which only reads the lists.
    return const_cast<CGUIFormGroupModel*>(this)->Find(form);
}

const CTableList* CGUIFormGroupModel::At(int32_t list) const
{
    // The sign is tested first, because a negative index cast to size_t would become a large one.
    return list >= 0 && static_cast<size_t>(list) < tables.size() ? &tables[static_cast<size_t>(list)]
                                                                  : nullptr;
}

void CGUIFormGroupModel::RemoveForm(int32_t form)
{
    for (size_t i = 0; i < tables.size(); ++i) {
        if (tables[i].Contains(form)) {
            tables[i].Remove(form);
            // Remove drops an emptied column but keeps its list, so a list without columns is
            // dropped here.
            if (tables[i].columns.empty()) {
                tables.erase(tables.begin() + static_cast<std::ptrdiff_t>(i));
            }
            // Only the first list holding the form is changed. Leaving at once also means the loop
            // does not go on with an index whose lists have shifted.
            return;
        }
    }
}

void CGUIFormGroupModel::DockLeftOf(int32_t target, int32_t form)
{
    // Removal comes first because it may erase a list and move the others, which would spoil a
    // pointer found earlier. It also lets a form move within its own list: docking 2 left of 1 in
    // {{1}, {2}} goes through {{1}} to {{2}, {1}}.
    RemoveForm(form);
    if (CTableList* list = Find(target)) {
        list->InsertLeftOf(target, form);
    } else {
        // A target that is in no list yet starts a new one together with the form.
        tables.push_back(CTableList::MakeSideBySide(form, target));
    }
}

void CGUIFormGroupModel::DockRightOf(int32_t target, int32_t form)
{
    RemoveForm(form);
    if (CTableList* list = Find(target)) {
        list->InsertRightOf(target, form);
    } else {
        tables.push_back(CTableList::MakeSideBySide(target, form));
    }
}

void CGUIFormGroupModel::DockAbove(int32_t target, int32_t form)
{
    RemoveForm(form);
    if (CTableList* list = Find(target)) {
        list->InsertAbove(target, form);
    } else {
        tables.push_back(CTableList::MakeStacked(form, target));
    }
}

void CGUIFormGroupModel::DockBelow(int32_t target, int32_t form)
{
    RemoveForm(form);
    if (CTableList* list = Find(target)) {
        list->InsertBelow(target, form);
    } else {
        tables.push_back(CTableList::MakeStacked(target, form));
    }
}

// Brings the lists in line with the visible forms: what is no longer visible goes, and what has no
// place yet gets one. With all numbers being forms, a list {{1}, {2, 3}} and visible forms 3 and 4
// give the lists {{3}} and {{4}}. Lists that survive keep their snap flags, and new ones start
// with none set.
void CGUIFormGroupModel::SyncVisibleForms(const std::vector<int32_t>& visible, const CPartsRegistry& registry)
{
    for (CTableList& list : tables) {
        list.Prune(visible, registry);
    }
    tables.erase(
        std::remove_if(tables.begin(), tables.end(), [](const auto& t) { return t.columns.empty(); }),
        tables.end());
    for (int32_t form : visible) {
        // Checked afresh for each number, so one that occurs twice in `visible` is added once.
        if (!Contains(form)) {
            CTableList list;
            list.columns = {{form}};
            tables.push_back(std::move(list));
        }
    }
}

void CGUIFormGroupModel::SetSnapFlagsFor(int32_t form, bool top, bool bottom, bool left, bool right)
{
    if (CTableList* list = Find(form)) {
        // Top and left only take effect when bottom and right are false.
        list->SetSnapFlags(top, bottom, left, right);
    }
}

bool CGUIFormGroupModel::GetSnapTop(int32_t form) const
{
    const CTableList* list = Find(form);
    return list != nullptr && list->snapTop;
}

bool CGUIFormGroupModel::GetSnapBottom(int32_t form) const
{
    const CTableList* list = Find(form);
    return list != nullptr && list->snapBottom;
}

bool CGUIFormGroupModel::GetSnapLeft(int32_t form) const
{
    const CTableList* list = Find(form);
    return list != nullptr && list->snapLeft;
}

bool CGUIFormGroupModel::GetSnapRight(int32_t form) const
{
    const CTableList* list = Find(form);
    return list != nullptr && list->snapRight;
}

// The first form of the leftmost column. That column can be empty although the list holds the
// form, as in {{}, {5}}, and the answer is then 0.
int32_t CGUIFormGroupModel::GetTableHead(int32_t form) const
{
    const CTableList* list = Find(form);
    return list != nullptr && !list->columns.empty() && !list->columns.front().empty()
               ? list->columns.front().front()
               : 0;
}

int32_t CGUIFormGroupModel::GetColumnHead(int32_t form) const
{
    const CTableList* list = Find(form);
    return list != nullptr ? list->GetColumnHead(form) : 0;
}

// An index without a list sets all four outputs to false, so they never keep their old values.
void CGUIFormGroupModel::GetSnapFlags(int32_t index, bool& top, bool& bottom, bool& left, bool& right) const
{
    const CTableList* list = At(index);
    top = list != nullptr && list->snapTop;
    bottom = list != nullptr && list->snapBottom;
    left = list != nullptr && list->snapLeft;
    right = list != nullptr && list->snapRight;
}

int32_t CGUIFormGroupModel::GetColumnCount(int32_t index) const
{
    const CTableList* list = At(index);
    return list != nullptr ? static_cast<int32_t>(list->columns.size()) : 0;
}

int32_t CGUIFormGroupModel::GetFormCount(int32_t index, int32_t column) const
{
    const CTableList* list = At(index);
    if (list == nullptr || column < 0 || static_cast<size_t>(column) >= list->columns.size()) {
        return 0;
    }
    return static_cast<int32_t>(list->columns[static_cast<size_t>(column)].size());
}

int32_t CGUIFormGroupModel::GetFormNumber(int32_t index, int32_t column, int32_t position) const
{
    // GetFormCount gives 0 for a bad list or column index, so this one test covers all three
    // indexes before the direct access below.
    if (position < 0 || position >= GetFormCount(index, column)) {
        return 0;
    }
    return tables[static_cast<size_t>(index)]
        .columns[static_cast<size_t>(column)][static_cast<size_t>(position)];
}

bool CGUIFormGroupModel::Save(fileimage::CFileImageMaker& maker) const
{
    maker.WriteInt(static_cast<int32_t>(tables.size()));
    for (const CTableList& list : tables) {
        list.Save(maker);
    }
    return true;
}

bool CGUIFormGroupModel::Load(int32_t, fileimage::CFileImageAnalyser& in)
{
    int32_t count = 0;
    if (!in.ReadInt(count) || count < 0) {
        return false;
    }
    // The old lists are dropped only after the count has been accepted, so an unreadable or
    // negative count leaves them as they were.
    tables.clear();
    for (int32_t i = 0; i < count; ++i) {
        // The list is put in place before it is read, so a list that fails halfway stays with the
        // part it has read.
        if (!tables.emplace_back().Load(in)) {
            return false;
        }
    }
    return true;
}

void CGUIFormGroupModel::Dump(CDumpText& dump) const
{
    dump.AddLine(common::Format("テーブルリスト数 = %d"_sj, static_cast<int32_t>(tables.size())));
    for (size_t i = 0; i < tables.size(); ++i) {
        dump.AddLine(common::Format("テーブルリスト%d"_sj, static_cast<int32_t>(i)));
        CDumpText nested = dump.Nested();
        tables[i].Dump(nested);
    }
}

void CGUIFormGroupModel::LoadEX(const common::CEXTreeReader& tree)
{
    int32_t count = tree.GetInt("テーブルリスト数"_sj, 0);
    if (count < 0 || count > kMaxFormTableCount) {
        count = 0;
    }
    // Replaces all earlier lists with empty ones, which are then filled by index; a count of 0
    // leaves no lists at all.
    tables.assign(static_cast<size_t>(count), CTableList());
    for (int32_t i = 0; i < count; ++i) {
        tables[static_cast<size_t>(i)].LoadEX(
            common::CEXTreeReader(tree.FindEntry(common::Format("テーブルリスト%d"_sj, i).c_str())));
    }
}

}  // namespace partsengine
