// The persistent properties of a list box (parts type 5): its geometry, font, rows, selection and
// scroll position, with their save, dump and definition forms.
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

class CGUIListBoxModel : public CGUIItemListModel {
public:
    void SetCGName(const std::string& name);
    // Changed only when a value of the record differs.
    void SetTextProperty(const textsurface::CTextSurfaceProperty& property);
    void Save(fileimage::CFileImageMaker& maker) const;
    // False at the first field that cannot be read; the fields read before it keep their new values.
    bool Load(fileimage::CFileImageAnalyser& analyser);
    bool Dump(CDumpText& dump) const;
    bool LoadEX(const common::CEXTreeReader& tree);

    int32_t width = 200;
    // Stored as given (scripts keep it at least 1, loads may not); the view lays out with at least 1.
    int32_t rowHeight = 16;
    int32_t height = 150;
    int32_t marginX = 8;
    int32_t marginY = 2;
    std::string cgName;
    int32_t scrollPos = 0;
    textsurface::CTextSurfaceProperty font;
    // Kept with the list; the rows are drawn without it.
    int32_t characterSpacing = 0;
};

}  // namespace partsengine
