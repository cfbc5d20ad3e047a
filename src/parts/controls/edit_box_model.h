// What the one-line and the multi-line text box both keep: size, font, the
// text and its limit, the read-only switch, the four box colours, the picture
// name and the character spacing, with the part of their save, dump and
// definition forms that these fields make up.
#pragma once

#include <cstdint>
#include <string>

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

class CGUIEditBoxModel {
public:
    virtual ~CGUIEditBoxModel() = default;

    // Changed only when a value of the record differs.
    void SetTextProperty(const textsurface::CTextSurfaceProperty& font);
    // Cut to the maximum characters; a line feed counts as one.
    void SetText(const std::string& text);
    virtual void SetCGName(const std::string& name);

    int32_t width;
    int32_t height;
    textsurface::CTextSurfaceProperty font;
    bool readOnly = false;
    std::string text;
    int32_t maxCharacters = 2000;
    int32_t backgroundColour[3] = {255, 255, 255};
    int32_t readOnlyBackgroundColour[3] = {150, 150, 150};
    int32_t frameColour[3] = {100, 100, 100};
    int32_t selectionColour[3] = {200, 200, 200};
    std::string cgName;
    int32_t characterSpacing = 0;
    bool changed = true;

protected:
    CGUIEditBoxModel(int32_t width, int32_t height, int32_t fontSize);

    // The shared fields from the size to the selection colour, in the order both boxes save them.
    void SaveBoxFields(fileimage::CFileImageMaker& maker) const;
    // False at the first field that cannot be read; the fields read before it keep their new values.
    bool ReadBoxFields(fileimage::CFileImageAnalyser& analyser);
    void DumpBoxFields(CDumpText& dump) const;
    // The font's default size follows from the size read (`fontSizeFor(height)`).
    void LoadBoxFieldsEX(const common::CEXTreeReader& tree, int32_t defaultWidth, int32_t defaultHeight,
                         int32_t (*fontSizeFor)(int32_t height));
};

}  // namespace partsengine
