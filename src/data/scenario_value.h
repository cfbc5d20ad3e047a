// One argument of a scenario call line: a literal, an omitted place or a
// variable of the game's program, and its conversions.
#pragma once

#include <cstdint>
#include <string>

#include "base/file_image.h"
#include "data/scenario_char_map.h"

class IDebugFile;

namespace advengine {

enum EValueKind : std::int32_t {
    kValueOmitted = 0,
    kValueNumber = 1,
    kValueReal = 2,
    kValueBool = 3,
    kValueString = 4,
    kValueVariable = 5,
};

class CValueSyntax {
public:
    CValueSyntax() = default;
    CValueSyntax(bool negative, IndexList text, std::int32_t kind)
        : negative(negative), text(std::move(text)), kind(kind)
    {
    }
    virtual ~CValueSyntax() = default;

    // "-" for a negative value, then the text.
    std::string GetText(const CCharMap& map) const;
    // A variable resolves through the debug information (may be null), then the
    // program's globals; 0 when neither knows it.
    std::int32_t GetResolvedKind(const CCharMap& map, IDebugFile* debug) const;
    // Each writes out only on success.
    bool GetInt(std::int32_t& out, const CCharMap& map, IDebugFile* debug) const;
    bool GetFloat(float& out, const CCharMap& map, IDebugFile* debug) const;
    bool GetBool(bool& out, const CCharMap& map, IDebugFile* debug) const;
    bool GetString(std::string& out, const CCharMap& map, IDebugFile* debug) const;

    bool Write(fileimage::CFileImageBitMaker& bits) const;
    bool Read(fileimage::CFileImageBitAnalyser& bits);

    bool negative = false;
    IndexList text;
    std::int32_t kind = kValueOmitted;
};

// "%d" as scanf reads it, with a number past the int range held at the nearest
// end of the range as strtol holds it; false when no digits come.
bool ScanInt(const std::string& text, std::int32_t& value);
// "%f" as scanf reads it; false when nothing converts.
bool ScanFloat(const std::string& text, float& value);
// Truncation toward zero by the machine's rule: NaN and values outside the
// int range give the smallest int.
std::int32_t TruncateFloat(float value);

}  // namespace advengine
