// The persistent properties of a multi-line text box: the one-line box's,
// with the scroll positions and visibility of its two scroll bars, the line
// spacing, the inner margins and the pictures named after one base name.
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

class CGUIMultiTextBoxModel {
public:
    CGUIMultiTextBoxModel();
    virtual ~CGUIMultiTextBoxModel() = default;

    void SetTextProperty(const textsurface::CTextSurfaceProperty& font);
    // Cut to the maximum characters; a line feed counts as one.
    void SetText(const std::string& text);
    // Also names the scroll bars' and the background's pictures.
    void SetCGName(const std::string& name);

    void Save(fileimage::CFileImageMaker& maker) const;
    // Neither load cuts the text: the cut waits for the next different text.
    bool ReadFields(fileimage::CFileImageAnalyser& analyser);
    bool Dump(CDumpText& dump) const;
    bool LoadEX(const common::CEXTreeReader& tree);

    int32_t width = 256;
    int32_t height = 256;
    // Unlike the one-line box, the stored size is the drawing size.
    textsurface::CTextSurfaceProperty font;
    bool readOnly = false;
    std::string text;
    int32_t maxCharacters = 2000;
    int32_t backgroundColour[3] = {255, 255, 255};
    int32_t readOnlyBackgroundColour[3] = {150, 150, 150};
    int32_t frameColour[3] = {100, 100, 100};
    int32_t selectionColour[3] = {200, 200, 200};
    int32_t verticalScrollPos = 0;
    int32_t horizontalScrollPos = 0;
    bool verticalBarShown = true;
    bool horizontalBarShown = true;
    std::string cgName;
    std::string horizontalBarCGName;
    std::string verticalBarCGName;
    std::string backgroundCGName;
    int32_t characterSpacing = 0;
    int32_t lineSpacing = 0;
    // Top, bottom, left, right.
    int32_t padding[4] = {3, 3, 3, 3};
    bool changed = true;
};

}  // namespace partsengine
