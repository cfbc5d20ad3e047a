// The persistent properties of a combo box (parts type 6): the box with its text and font, and the look,
// rows and selection of its drop-down list, with their save, dump and definition forms.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "images/text_surface_property.h"

namespace fileimage {
class CFileImageMaker;
class CFileImageAnalyser;
}  // namespace fileimage

namespace common {
class CEXTreeReader;
}

namespace partsengine {

class CDumpText;

class CGUIComboBoxModel {
public:
    CGUIComboBoxModel();

    void SetCGName(const std::string& name);
    void SetText(const std::string& value);
    // Changed only when a value of the record differs.
    void SetTextProperty(const textsurface::CTextSurfaceProperty& property);
    void SetListTextProperty(const textsurface::CTextSurfaceProperty& property);
    // The index is held inside 0 .. the item count.
    void InsertItem(int32_t index, const std::string& value);
    // Ignored outside the items.
    void SetItem(int32_t index, const std::string& value);
    // Ignored outside the items; the item before the erased one becomes the selection.
    void EraseItem(int32_t index);
    // Held below the item count; anything negative is -1.
    void SetSelectedIndex(int32_t index);

    int32_t GetItemCount() const { return static_cast<int32_t>(items.size()); }
    // The empty text outside the items.
    const std::string& GetItem(int32_t index) const;

    void Save(fileimage::CFileImageMaker& maker) const;
    // False at the first field that cannot be read; the fields read before it keep their new values.
    bool Load(fileimage::CFileImageAnalyser& analyser);
    bool Dump(CDumpText& dump) const;
    bool LoadEX(const common::CEXTreeReader& tree);

    std::string emptyText;
    int32_t width = 200;
    int32_t height = 16;
    int32_t marginX = 8;
    int32_t marginY = 2;
    std::string cgName;
    std::string text;
    textsurface::CTextSurfaceProperty font;
    // Kept with the box; its text is drawn without it.
    int32_t characterSpacing = 0;
    int32_t listRowHeight = 16;
    // The drop-down list's height.
    int32_t listSize = 150;
    int32_t listMarginX = 8;
    int32_t listMarginY = 2;
    int32_t listScrollPos = 0;
    textsurface::CTextSurfaceProperty listFont;
    std::vector<std::string> items;
    int32_t selectedIndex = -1;
    int32_t listCharacterSpacing = 0;
    bool changed = true;
};

}  // namespace partsengine
