// The persistent properties of a one-line text box, with their save, dump and
// definition forms.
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

class CGUITextBoxModel {
public:
    CGUITextBoxModel();
    virtual ~CGUITextBoxModel() = default;

    // Changed only when a value of the record differs.
    void SetTextProperty(const textsurface::CTextSurfaceProperty& font);
    // Cut to the maximum characters.
    void SetText(const std::string& text);
    void SetCGName(const std::string& name);

    void Save(fileimage::CFileImageMaker& maker) const;
    // False at the first field that cannot be read; the fields read before it
    // keep their new values.
    bool ReadFields(fileimage::CFileImageAnalyser& analyser);
    bool Dump(CDumpText& dump) const;
    bool LoadEX(const common::CEXTreeReader& tree);

    int32_t width = 200;
    int32_t height = 30;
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
    // Whether the input method opens when the box takes the focus.
    bool inputState = true;
    bool changed = true;
};

// The box colours of both text boxes: saved red first, stored unclamped.
void SaveBoxColour(fileimage::CFileImageMaker& maker, const int32_t (&rgb)[3]);
bool ReadBoxColour(fileimage::CFileImageAnalyser& analyser, int32_t (&rgb)[3]);
void ReadBoxColourEX(const common::CEXTreeReader& tree, const char* key, int32_t defaultValue,
                     int32_t (&rgb)[3]);
std::string FormatBoxColour(const int32_t (&rgb)[3]);

}  // namespace partsengine
