// The properties of a spin box: a single-precision value held between a
// minimum and a maximum, stepped by an increment and shown with a number of
// decimals, and the look of its text field and buttons.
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

// The most decimals a value is shown with; the stored count may say more.
inline constexpr int32_t kSpinBoxMostDecimals = 20;

class CGUISpinBoxModel {
public:
    CGUISpinBoxModel();
    virtual ~CGUISpinBoxModel() = default;

    // The minimum below it, else the smaller of the value and the maximum;
    // the minimum whatever the value when the minimum is above the maximum.
    // A value that is not a number counts as below the minimum.
    float Clamp(float value) const;
    // Stores the clamped value when it differs; true when it did.
    bool SetValue(float value);

    // Each marks the change only when the value differs.
    void SetTextProperty(const textsurface::CTextSurfaceProperty& font);
    void SetCGName(const std::string& name);
    void SetSize(int32_t width, int32_t height);
    void SetReadOnly(bool readOnly);
    void SetDefaultValue(float value);
    void SetMaximum(float value);
    void SetMinimum(float value);
    void SetStep(float value);
    void SetDecimals(int32_t count);
    void SetBackgroundColour(int32_t r, int32_t g, int32_t b);
    void SetReadOnlyBackgroundColour(int32_t r, int32_t g, int32_t b);
    void SetFrameColour(int32_t r, int32_t g, int32_t b);
    void SetSelectionColour(int32_t r, int32_t g, int32_t b);
    void SetCharacterSpacing(int32_t spacing);

    // Empty without a CG name.
    std::string GetBackgroundCGName() const;
    std::string GetUpButtonCGName() const;
    std::string GetDownButtonCGName() const;
    // The value as the text field shows it.
    std::string FormatValue() const;

    bool Save(fileimage::CFileImageMaker& maker) const;
    // False at the first field that runs past the end; the fields read
    // before it keep their new values. The value is clamped on success.
    bool Load(int32_t version, fileimage::CFileImageAnalyser& analyser);
    void Dump(CDumpText& dump) const;
    // Missing keys read as the defaults of the definition data.
    bool LoadEX(const common::CEXTreeReader& tree);

    bool IsChanged() const { return changed_; }
    void SetChanged(bool changed) { changed_ = changed; }

    int32_t width = 200;
    int32_t height = 30;
    textsurface::CTextSurfaceProperty font{0, 16, 0, 0, 0, 0, 0, 0, 0, 0};
    bool readOnly = false;
    float value = 0;
    float defaultValue = 0;
    float maximum;
    float minimum;
    float step = 1;
    int32_t decimals = 0;
    int32_t backgroundColour[3] = {255, 255, 255};
    int32_t readOnlyBackgroundColour[3] = {150, 150, 150};
    int32_t frameColour[3] = {100, 100, 100};
    int32_t selectionColour[3] = {200, 200, 200};
    std::string cgName;
    int32_t characterSpacing = 0;

private:
    bool changed_ = true;
};

// Exactly one number read from the text as "%f" reads it; false otherwise.
bool ParseSpinBoxNumber(const std::string& text, float& number);

}  // namespace partsengine
