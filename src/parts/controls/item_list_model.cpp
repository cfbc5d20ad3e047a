/*
 * Edits the rows and the selection within bounds, and moves the rows to and from save data, dumps
 * and definition text. Edits set `changed`, while the two loaders replace the rows without
 * touching `changed` or the selection, so the model that calls them has to see to both.
 */
#include "parts/controls/item_list_model.h"

#include <algorithm>

#include "base/ex_reader.h"
#include "base/file_image.h"
#include "parts/controls/dump_text.h"

namespace partsengine {

void CGUIItemListModel::InsertItem(int32_t index, const std::string& text)
{
    // The upper bound is the count itself, so an insert can append: index 9 with three items
    // becomes 3.
    const int32_t at = std::clamp(index, 0, GetItemCount());
    items.insert(items.begin() + at, text);
    changed = true;
}

void CGUIItemListModel::SetItem(int32_t index, const std::string& text)
{
    if (index < 0 || index >= GetItemCount()) {
        return;
    }
    items[static_cast<size_t>(index)] = text;
    changed = true;
}

void CGUIItemListModel::EraseItem(int32_t index)
{
    if (index < 0 || index >= GetItemCount()) {
        return;
    }
    items.erase(items.begin() + index);
    // Runs after the erase so the limit is that of the shorter list; erasing row 0 gives -1, no
    // selection. `changed` is set separately because an unchanged selection returns early.
    SetSelectedIndex(index - 1);
    changed = true;
}

void CGUIItemListModel::SetSelectedIndex(int32_t index)
{
    // On an empty list the limit is -1, so any index ends as no selection.
    int32_t value = std::min(index, GetItemCount() - 1);
    if (value < 0) {
        value = -1;
    }
    if (value == selectedIndex) {
        return;
    }
    selectedIndex = value;
    changed = true;
}

const std::string& CGUIItemListModel::GetItem(int32_t index) const
{
    if (index < 0 || index >= GetItemCount()) {
        return emptyText;
    }
    return items[static_cast<size_t>(index)];
}

void CGUIItemListModel::SaveItems(fileimage::CFileImageMaker& maker) const
{
    maker.WriteInt(GetItemCount());
    for (const std::string& item : items) {
        maker.WriteString(item);
    }
}

bool CGUIItemListModel::LoadItems(fileimage::CFileImageAnalyser& in)
{
    int32_t count = 0;
    if (!in.ReadInt(count) || count < 0) {
        return false;
    }
    // The old rows go only once the count is valid; a string that fails later leaves the rows read
    // so far.
    items.clear();
    for (int32_t i = 0; i < count; ++i) {
        std::string item;
        if (!in.ReadString(item)) {
            return false;
        }
        items.push_back(std::move(item));
    }
    return true;
}

void CGUIItemListModel::DumpItems(CDumpText& dump, const char* key) const
{
    if (items.empty()) {
        return;
    }
    std::string line = std::string(key) + " = [";
    for (const std::string& item : items) {
        line += "\"" + EscapeEXString(item) + "\", ";
    }
    dump.AddLine(line + "]");
}

void CGUIItemListModel::LoadItemsEX(const common::CEXTreeReader& tree, const char* key)
{
    const common::CEXArrayReader list(tree.GetArray(key));
    const int32_t count = list.GetSize();
    items.clear();
    for (int32_t i = 0; i < count; ++i) {
        items.push_back(list.GetString(i, ""));
    }
}

}  // namespace partsengine
