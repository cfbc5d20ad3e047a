// One drawing step of a construction sprite, the ordered list of them, and their saved form.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "images/text_surface_property.h"

namespace common {
class CEXTreeReader;
}

namespace fileimage {
class CFileImageMaker;
class CFileImageAnalyser;
}  // namespace fileimage

namespace partsengine {

// Commands run by the step runner are 0 to 127; anything else is a step that does nothing.
inline constexpr int32_t kConstructionCommandCount = 128;
inline constexpr bool IsConstructionCommand(int32_t command)
{
    return command >= 0 && command < kConstructionCommandCount;
}

// Data of this version and later is what Save writes.
inline constexpr int32_t kConstructionSaveVersion = 45;

// A flat record with a field for every parameter any command reads; a command reads only its own
// fields and the rest keep their defaults. Every field takes part in equality, since equal lists share
// one built surface.
class CConstructionProcess {
public:
    CConstructionProcess() = default;
    CConstructionProcess(const CConstructionProcess&) = default;
    CConstructionProcess& operator=(const CConstructionProcess&) = default;
    virtual ~CConstructionProcess() = default;

    bool operator==(const CConstructionProcess& other) const;

    static CConstructionProcess CreateSurface(int32_t width, int32_t height);
    static CConstructionProcess CreatePixelOnlySurface(int32_t width, int32_t height);
    static CConstructionProcess CreateCGSurface(const std::string& name);
    static CConstructionProcess Fill(int32_t width, int32_t height, int32_t r, int32_t g, int32_t b);
    static CConstructionProcess BlendFill(int32_t width, int32_t height, int32_t r, int32_t g, int32_t b);
    static CConstructionProcess FillWithAlpha(int32_t width, int32_t height, int32_t r, int32_t g, int32_t b,
                                              int32_t a);
    static CConstructionProcess Gradation(int32_t width, int32_t height, int32_t r1, int32_t g1, int32_t b1,
                                          int32_t r2, int32_t g2, int32_t b2);
    static CConstructionProcess DrawRect(int32_t x, int32_t y, int32_t width, int32_t height, int32_t r,
                                         int32_t g, int32_t b);
    static CConstructionProcess CGPartCopy(const std::string& name, int32_t width, int32_t height,
                                           int32_t sourceWidth, int32_t sourceHeight);
    static CConstructionProcess DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t r, int32_t g,
                                         int32_t b);
    static CConstructionProcess AlphaGradationV(int32_t y, int32_t width, int32_t height, int32_t alpha1,
                                                int32_t alpha2);
    static CConstructionProcess AlphaGradationH(int32_t x, int32_t width, int32_t height, int32_t alpha1,
                                                int32_t alpha2);
    static CConstructionProcess Text(int32_t x, int32_t y, const std::string& text,
                                     const textsurface::CTextSurfaceProperty& property,
                                     int32_t characterSpacing, int32_t lineSpacing);

    // Appends one "key = value" line per field, each after the prefix, keys as the EX data has them.
    void Dump(const std::string& prefix, std::string& out) const;
    // Fills the record from one step's sub-tree; a missing key reads as 0, not as the default.
    void LoadEX(int32_t version, const common::CEXTreeReader& reader);

    // The command's own fields in their saved order; a command outside 0-127 writes itself alone.
    void Save(fileimage::CFileImageMaker& maker) const;
    // Reads the fields of `command` (already read) as data of that version wrote them. False when the
    // data ends before a value is whole; the record is then incomplete.
    bool LoadFields(int32_t version, fileimage::CFileImageAnalyser& analyser);

    int32_t command = -1;
    // 1 nearest neighbour, 2 bilinear, anything else no scaling.
    uint8_t interpolation = 1;
    int32_t source[4] = {0, 0, 0, 0};
    // x, y, second x, second y (lines), width, height.
    int32_t destination[6] = {0, 0, 0, 0, 0, 0};
    int32_t color1[4] = {0, 0, 0, 0};
    int32_t color2[4] = {0, 0, 0, 0};
    int32_t blur = 0;
    int32_t characterSpacing = 0;
    int32_t lineSpacing = 0;
    textsurface::CTextSurfaceProperty textProperty;
    std::string text;
    std::string cgName;
    bool whole = false;
    int32_t radiusX = 0;
    int32_t radiusY = 0;
    int32_t lineWidth = 0;
    bool round1 = false;
    bool round2 = false;
    int32_t rotation = 0;
    int32_t arcStart = 0;
    int32_t arcSweep = 0;
    std::vector<int32_t> points;
};

class CConstructionProcessList {
public:
    CConstructionProcessList() = default;
    CConstructionProcessList(const CConstructionProcessList&) = default;
    CConstructionProcessList& operator=(const CConstructionProcessList&) = default;
    virtual ~CConstructionProcessList() = default;

    bool operator==(const CConstructionProcessList& other) const { return steps_ == other.steps_; }

    void Clear() { steps_.clear(); }
    void Add(const CConstructionProcess& step) { steps_.push_back(step); }
    size_t Size() const { return steps_.size(); }
    bool Empty() const { return steps_.empty(); }
    const CConstructionProcess& operator[](size_t index) const { return steps_[index]; }
    auto begin() const { return steps_.begin(); }
    auto end() const { return steps_.end(); }

    // The step count and every step.
    void Save(fileimage::CFileImageMaker& maker) const;
    // Replaces the list with the steps of the data. False when the data ends inside a value: the steps
    // read whole stay, the one being read is dropped. The count comes from the data, so nothing is
    // reserved from it: a huge count over a few bytes fails at the first short read.
    bool Load(int32_t version, fileimage::CFileImageAnalyser& analyser);

private:
    std::vector<CConstructionProcess> steps_;
};

// Backslash, line feed and double quote escaped as the definition source writes them.
std::string EscapeEXString(const std::string& text);

}  // namespace partsengine
