// The rows of a list control and the one chosen among them, as the list box
// and the combo box (for its drop-down list) both keep them, with the forms
// their rows take in save data, dumps and definition text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fileimage {
class CFileImageMaker;
class CFileImageAnalyser;
}  // namespace fileimage

namespace common {
class CEXTreeReader;
}

namespace partsengine {

class CDumpText;

class CGUIItemListModel {
public:
    // The index is held inside 0 .. the item count.
    void InsertItem(int32_t index, const std::string& text);
    // Ignored outside the items.
    void SetItem(int32_t index, const std::string& text);
    // Ignored outside the items; the item before the erased one becomes the selection, whatever was
    // selected.
    void EraseItem(int32_t index);
    // Held below the item count; anything negative is -1.
    void SetSelectedIndex(int32_t index);

    int32_t GetItemCount() const { return static_cast<int32_t>(items.size()); }
    // The empty text outside the items.
    const std::string& GetItem(int32_t index) const;

    std::string emptyText;
    std::vector<std::string> items;
    int32_t selectedIndex = -1;
    bool changed = true;

protected:
    // The count and then each item's text.
    void SaveItems(fileimage::CFileImageMaker& maker) const;
    // The count is only a claim of the data: a negative one is no list at all, and items are taken
    // as they are read, so a short block fails before anything large is made.
    bool LoadItems(fileimage::CFileImageAnalyser& analyser);
    // One line `key = ["a", "b", ]`; none for an empty list.
    void DumpItems(CDumpText& dump, const char* key) const;
    void LoadItemsEX(const common::CEXTreeReader& tree, const char* key);
};

}  // namespace partsengine
