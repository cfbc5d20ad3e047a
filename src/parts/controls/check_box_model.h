// The properties of a check box: its box's size and look, whether it is
// checked, and the text beside the box (or on it, in button mode).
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

class CGUICheckBoxModel {
public:
    CGUICheckBoxModel();
    virtual ~CGUICheckBoxModel() = default;

    // Each marks the change only when the value differs.
    void SetCGName(const std::string& name);
    void SetOverwriteCGName(const std::string& name);
    void SetOverwriteCheckCGName(const std::string& name);
    void SetFlatName(const std::string& name);
    void SetOverwriteFlatName(const std::string& name);
    void SetOverwriteCheckFlatName(const std::string& name);
    void SetText(const std::string& text);
    void SetTextProperty(const textsurface::CTextSurfaceProperty& font);
    void SetSize(int32_t width, int32_t height);
    void SetEnabled(bool enabled);
    void SetColour(int32_t r, int32_t g, int32_t b);
    void SetTextPosition(uint8_t position);
    void SetButtonMode(bool on);
    void SetCharacterSpacing(int32_t spacing);
    void SetLineSpacing(int32_t spacing);
    // Only the view changes the check state, through its SetCheck.
    void StoreCheck(bool checked);

    // The picture of a state (a suffix of control_text.h): empty while the
    // base name is; an overwrite name replaces the base only when set.
    std::string GetCGName(bool checked, const char* suffix) const;
    std::string GetFlatName(bool checked, const char* suffix) const;

    bool Save(fileimage::CFileImageMaker& maker) const;
    // The overwrite names are in data from version 37 on; older data keeps
    // the ones the model has.
    bool Load(int32_t version, fileimage::CFileImageAnalyser& analyser);
    void Dump(CDumpText& dump) const;
    bool LoadEX(const common::CEXTreeReader& tree);

    bool IsChanged() const { return changed_; }
    void SetChanged(bool changed) { changed_ = changed; }

    int32_t width = 16;
    int32_t height = 16;
    bool enabled = true;
    bool checked = false;
    int32_t colour[3] = {200, 200, 200};
    textsurface::CTextSurfaceProperty font;
    std::string cgName;
    std::string overwriteCGName;
    std::string overwriteCheckCGName;
    std::string flatName;
    std::string overwriteFlatName;
    std::string overwriteCheckFlatName;
    std::string text;
    uint8_t textPosition = 4;
    bool buttonMode = false;
    int32_t characterSpacing = 0;
    int32_t lineSpacing = 0;

private:
    bool changed_ = true;
};

}  // namespace partsengine
