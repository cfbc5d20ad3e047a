// The persistent properties of a scroll bar (parts types 2 and 3): geometry, scroll range and position,
// member picture and flat names and the two size links, with their save, dump and definition forms.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace fileimage {
class CFileImageMaker;
class CFileImageAnalyser;
}  // namespace fileimage

namespace common {
class CEXTreeReader;
}

namespace partsengine {

class CDumpText;

// Parts numbers of the size links as the dump writes them and the definition data names them.
using PartsNumberToText = std::function<std::string(int32_t number)>;
using TextToPartsNumber = std::function<int32_t(const std::string& text)>;
// Decimal text both ways; text that is no number names part 0, no link.
std::string PartsNumberAsText(int32_t number);
int32_t PartsNumberFromText(const std::string& text);

// The first save version that holds the overwrite names.
inline constexpr int32_t kScrollbarOverwriteNamesVersion = 37;

// Values below come unclamped from scripts, saves and definition data: differences of them are taken in
// 64 bits and held inside int.
int32_t SaturatedInt(int64_t value);

class CGUIScrollbarModel {
public:
    CGUIScrollbarModel() = default;
    virtual ~CGUIScrollbarModel() = default;

    void SetPrevButtonName(const std::string& name) { SetName(prevButtonName, name); }
    void SetNextButtonName(const std::string& name) { SetName(nextButtonName, name); }
    void SetCGName(const std::string& name) { SetName(cgName, name); }
    void SetOverwritePrevCGName(const std::string& name) { SetName(overwritePrevCGName, name); }
    void SetOverwriteNextCGName(const std::string& name) { SetName(overwriteNextCGName, name); }
    void SetOverwriteBarCGName(const std::string& name) { SetName(overwriteBarCGName, name); }
    void SetOverwriteBackgroundCGName(const std::string& name) { SetName(overwriteBackgroundCGName, name); }
    void SetFlatName(const std::string& name) { SetName(flatName, name); }
    void SetOverwritePrevFlatName(const std::string& name) { SetName(overwritePrevFlatName, name); }
    void SetOverwriteNextFlatName(const std::string& name) { SetName(overwriteNextFlatName, name); }
    void SetOverwriteBarFlatName(const std::string& name) { SetName(overwriteBarFlatName, name); }
    void SetOverwriteBackgroundFlatName(const std::string& name)
    {
        SetName(overwriteBackgroundFlatName, name);
    }

    // Position into 0 .. the range and the rate from it; changed only when either differs afterwards.
    void SetScrollPos(int32_t position);
    // Rate into 0.0 .. 1.0 and the whole position it reaches; the rate is kept as given.
    void SetScrollRate(float rate);

    // The script setters' rules: the geometry is changed on a difference; a new total or visible amount
    // re-clamps the position; the click step changes nothing shown.
    void SetLength(int32_t value) { SetValue(length, value); }
    void SetWidth(int32_t value) { SetValue(width, value); }
    void SetPrevSize(int32_t value) { SetValue(prevSize, value); }
    void SetNextSize(int32_t value) { SetValue(nextSize, value); }
    void SetTotal(int32_t value);
    void SetVisible(int32_t value);
    void SetClickStep(int32_t value) { clickStep = value; }

    // total - visible, or 0 below 1.
    int32_t GetRange() const;
    // total - visible may be scrolled (at least 1).
    bool CanScroll() const { return GetRange() >= 1; }
    // length - previous size - next size, held inside int.
    int32_t GetTrackLength() const;

    std::string GetPrevButtonCGName() const { return Composed(cgName, overwritePrevCGName, prevButtonName); }
    std::string GetNextButtonCGName() const { return Composed(cgName, overwriteNextCGName, nextButtonName); }
    std::string GetBarCGName() const;
    std::string GetBackgroundCGName() const;
    std::string GetPrevButtonFlatName() const
    {
        return Composed(flatName, overwritePrevFlatName, prevButtonName);
    }
    std::string GetNextButtonFlatName() const
    {
        return Composed(flatName, overwriteNextFlatName, nextButtonName);
    }
    std::string GetBarFlatName() const;
    std::string GetBackgroundFlatName() const;

    void Save(fileimage::CFileImageMaker& maker) const;
    // False at the first item that cannot be read; the items read before it keep their new values.
    bool Load(int32_t version, fileimage::CFileImageAnalyser& analyser);
    bool Dump(CDumpText& dump, const PartsNumberToText& toText = PartsNumberAsText) const;
    bool LoadEX(const common::CEXTreeReader& tree, const TextToPartsNumber& toNumber = PartsNumberFromText);

    std::string prevButtonName;
    std::string nextButtonName;
    int32_t length = 256;
    int32_t width = 24;
    int32_t prevSize = 24;
    int32_t nextSize = 24;
    int32_t total = 100;
    int32_t visible = 1;
    int32_t position = 0;
    float rate = 0.0f;
    int32_t clickStep = 1;
    std::string cgName;
    std::string overwritePrevCGName;
    std::string overwriteNextCGName;
    std::string overwriteBarCGName;
    std::string overwriteBackgroundCGName;
    std::string flatName;
    std::string overwritePrevFlatName;
    std::string overwriteNextFlatName;
    std::string overwriteBarFlatName;
    std::string overwriteBackgroundFlatName;
    int32_t totalLink = 0;
    int32_t visibleLink = 0;
    bool changed = true;

private:
    void SetName(std::string& field, const std::string& value);
    void SetValue(int32_t& field, int32_t value);
    // Empty without a base name; else the overwrite name, else base + "／" + member.
    static std::string Composed(const std::string& base, const std::string& overwrite,
                                const std::string& member);
};

}  // namespace partsengine
