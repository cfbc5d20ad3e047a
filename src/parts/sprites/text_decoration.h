// The two small records a text part and its runs share: the look of a run (its
// font with the spacing around its characters and lines) and one highlighted
// range of characters with its colour.
#pragma once

#include <cstdint>
#include <string>

#include "base/ex_reader.h"
#include "base/file_image.h"
#include "images/text_surface_property.h"

namespace partsengine {

class CTextDecoration {
public:
    CTextDecoration() = default;
    explicit CTextDecoration(const textsurface::CTextSurfaceProperty& property) : property(property) {}
    virtual ~CTextDecoration() = default;
    CTextDecoration(const CTextDecoration&) = default;
    CTextDecoration& operator=(const CTextDecoration&) = default;

    bool operator==(const CTextDecoration& other) const
    {
        return property == other.property && characterSpacing == other.characterSpacing &&
               lineSpacing == other.lineSpacing;
    }

    // Twelve little-endian words; colours blue first, without alpha.
    void Save(fileimage::CFileImageMaker& maker) const;
    // False at the first value that cannot be read; what was read stays.
    bool Load(fileimage::CFileImageAnalyser& analyser);
    bool Dump(const std::string& prefix, std::string& out) const;
    void LoadEX(const common::CEXTreeReader& reader);

    textsurface::CTextSurfaceProperty property;
    // Pixels after every character.
    int32_t characterSpacing = 0;
    // Below a line at a line break; for ruby, between the ruby and its run.
    int32_t lineSpacing = 0;
};

class CTextHighlightModel {
public:
    CTextHighlightModel() = default;
    CTextHighlightModel(int32_t start, int32_t count, int32_t red, int32_t green, int32_t blue);
    virtual ~CTextHighlightModel() = default;
    CTextHighlightModel(const CTextHighlightModel&) = default;
    CTextHighlightModel& operator=(const CTextHighlightModel&) = default;

    int32_t start = 0;
    int32_t count = 0;
    // The last character: start + count - 1.
    int32_t end = -1;
    int32_t red = 0;
    int32_t green = 0;
    int32_t blue = 0;
};

}  // namespace partsengine
