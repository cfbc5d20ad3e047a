// What the controls that show text share: the font record with its save,
// dump and definition forms, the measuring and placing of a text inside a
// control image, and the names of the state pictures.
#pragma once

#include <cstdint>
#include <string>

#include "images/text_surface_property.h"
// The small save, dump and definition readers the sprite kinds share.
#include "parts/sprites/sprite_support.h"

namespace fileimage {
class CFileImageMaker;
class CFileImageAnalyser;
}  // namespace fileimage

namespace common {
class CEXTreeReader;
}

namespace partsengine {

class CDumpText;

// Suffixes of the state pictures after a control's base CG or flat name.
extern const char* const kStateSuffixNormal;
extern const char* const kStateSuffixOnCursor;
extern const char* const kStateSuffixDown;
extern const char* const kStateSuffixDisabled;
extern const char* const kStateSuffixChecked;

// Empty for an empty base name: no picture at all.
std::string MakeStateName(const std::string& base, const char* suffix);

// Type, size, text colour blue-green-red, weight, edge width, edge colour
// blue-green-red; the alphas are not stored.
void SaveFontRecord(fileimage::CFileImageMaker& maker, const textsurface::CTextSurfaceProperty& font);
// Colours are clamped to 0-255 with alpha 255. False at the first field
// that cannot be read; the record keeps the fields read before it.
bool LoadFontRecord(fileimage::CFileImageAnalyser& analyser, textsurface::CTextSurfaceProperty& font);
// The six font lines, colours red-green-blue.
void DumpFontRecord(CDumpText& dump, const textsurface::CTextSurfaceProperty& font);
// What a missing key or element of the font keys reads as.
struct SFontDefaults {
    int32_t type = 0;
    int32_t size = 0;
    int32_t colour = 0;
    float weight = 0;
    float edge = 0;
    int32_t edgeColour = 0;
};
textsurface::CTextSurfaceProperty LoadFontRecordEX(const common::CEXTreeReader& tree,
                                                   const SFontDefaults& defaults);

// "[%d, %d, %d]" and the like, for the list values of the dumps.
std::string FormatIntList(const int32_t* values, int count);

// A Shift_JIS lead byte that has a second byte after it; a lead byte at the
// end of the text is a character of its own.
bool IsLeadByteAt(const std::string& text, size_t index);

// The drawn size of a text with the spacings taken off once at the end, as
// a text step draws it; an empty text is 0 x 0.
void MeasureControlText(const textsurface::CTextSurfaceProperty& font, const std::string& text,
                        int32_t& width, int32_t& height, int32_t characterSpacing, int32_t lineSpacing);
// Where a measured text goes in a control image of width x height, by its
// keypad position, 3 pixels from the edges; (0, 0) for any other position.
void PlaceControlText(int32_t position, int32_t width, int32_t height, int32_t textWidth, int32_t textHeight,
                      int32_t& x, int32_t& y);

// The offset of a control's members so that the owner's origin mode applies
// to the control's whole size.
void GetOriginOffset(int32_t originMode, int32_t width, int32_t height, int32_t& x, int32_t& y);

}  // namespace partsengine
