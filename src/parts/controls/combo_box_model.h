// The persistent properties of a combo box (parts type 6): the box with its text and font, and the look,
// rows and selection of its drop-down list, with their save, dump and definition forms.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "images/text_surface_property.h"
#include "parts/controls/item_list_model.h"

namespace fileimage {
class CFileImageMaker;
class CFileImageAnalyser;
}  // namespace fileimage

namespace common {
class CEXTreeReader;
}

namespace partsengine {

class CDumpText;

class CGUIComboBoxModel : public CGUIItemListModel {
public:
    CGUIComboBoxModel();

    void SetCGName(const std::string& name);
    void SetText(const std::string& value);
    // Changed only when a value of the record differs.
    void SetTextProperty(const textsurface::CTextSurfaceProperty& property);
    void SetListTextProperty(const textsurface::CTextSurfaceProperty& property);
    void Save(fileimage::CFileImageMaker& maker) const;
    // False at the first field that cannot be read; the fields read before it keep their new values.
    bool Load(fileimage::CFileImageAnalyser& analyser);
    bool Dump(CDumpText& dump) const;
    bool LoadEX(const common::CEXTreeReader& tree);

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
    int32_t listCharacterSpacing = 0;
};

}  // namespace partsengine
