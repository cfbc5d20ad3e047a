// The properties of a button: its size, its look (a flat, a CG with the text
// drawn on it, or a generated face in the button colour) and its text.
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
class CGUIPlainCG;

class CGUIButtonModel {
public:
    CGUIButtonModel();
    virtual ~CGUIButtonModel() = default;

    // Each marks the change only when the value differs; the names derive
    // their four state names.
    void SetCGName(const std::string& name);
    void SetFlatName(const std::string& name);
    void SetText(const std::string& text);
    void SetTextProperty(const textsurface::CTextSurfaceProperty& font);
    void SetSize(int32_t width, int32_t height);
    void SetEnabled(bool enabled);
    void SetColour(int32_t r, int32_t g, int32_t b);
    void SetTextPosition(uint8_t position);
    void SetCharacterSpacing(int32_t spacing);
    void SetLineSpacing(int32_t spacing);

    bool Save(fileimage::CFileImageMaker& maker) const;
    // False at the first field that cannot be read; those before it keep
    // their new values.
    bool Load(int32_t version, fileimage::CFileImageAnalyser& analyser);
    void Dump(CDumpText& dump) const;
    // A missing key reads as 0 or empty: no "有効" is a disabled button.
    bool LoadEX(const common::CEXTreeReader& tree);

    bool IsChanged() const { return changed_; }
    void SetChanged(bool changed) { changed_ = changed; }

    int32_t width = 200;
    int32_t height = 30;
    bool enabled = true;
    int32_t colour[3] = {200, 200, 200};
    textsurface::CTextSurfaceProperty font{0, 16, 0, 0, 0, 0, 0, 0, 0, 0};
    std::string cgName;
    // Normal, on-cursor, key-down, disabled.
    std::string cgStateNames[4];
    std::string flatName;
    std::string flatStateNames[4];
    std::string text;
    uint8_t textPosition = 5;
    int32_t characterSpacing = 0;
    int32_t lineSpacing = 0;
    // Generated images another control chooses for its buttons (normal, on-cursor, key-down, disabled),
    // owned by that control and not saved; none draws the bevel in the button colour.
    const CGUIPlainCG* plainCGs[4] = {nullptr, nullptr, nullptr, nullptr};

private:
    bool changed_ = true;
};

// The four state names of a base name, in the order normal, on-cursor,
// key-down, disabled; all empty for an empty base.
void DeriveStateNames(const std::string& base, std::string (&names)[4]);

}  // namespace partsengine
