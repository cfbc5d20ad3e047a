// The lines of a scenario function: call, message, if and block lines, each
// counted and shared by the function's line holders.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/file_image.h"
#include "base/interface.h"
#include "data/scenario_char_map.h"
#include "data/scenario_value.h"

namespace advengine {

enum ELineKind : std::int32_t {
    kLineNone = 0,
    kLineCall = 1,
    kLineMessage = 2,
    kLineIf = 3,
    kLineBlockStart = 4,
    kLineBlockEnd = 5,
};

class ILineSyntax : public IInterface {
public:
    virtual std::int32_t GetKind() const = 0;
    virtual std::string GetText(const CCharMap& map) const = 0;
    // 1-based; 0 for a compiled line.
    virtual std::int32_t GetLine() const = 0;
    virtual std::int32_t GetColumn() const = 0;
    // The compiled record without its kind code.
    virtual bool Write(fileimage::CFileImageBitMaker& bits) const = 0;
    virtual bool Read(fileimage::CFileImageBitAnalyser& bits) = 0;

protected:
    ~ILineSyntax() = default;
};

// What every line holds besides its own fields.
class CLineBase : public common::SuicideRefCounter<ILineSyntax> {
public:
    std::string GetText(const CCharMap& map) const override { return map.MakeString(text); }
    std::int32_t GetLine() const override { return line; }
    std::int32_t GetColumn() const override { return column; }

    IndexList text;
    std::int32_t line = 0;
    std::int32_t column = 0;
};

class CFunctionCallSyntax : public CLineBase {
public:
    std::int32_t GetKind() const override { return kLineCall; }
    bool Write(fileimage::CFileImageBitMaker& bits) const override;
    bool Read(fileimage::CFileImageBitAnalyser& bits) override;

    IndexList name;
    std::vector<CValueSyntax> arguments;
};

class CMessageSyntax : public CLineBase {
public:
    std::int32_t GetKind() const override { return kLineMessage; }
    bool Write(fileimage::CFileImageBitMaker& bits) const override;
    bool Read(fileimage::CFileImageBitAnalyser& bits) override;

    IndexList message;
};

class CIFSyntax : public CLineBase {
public:
    std::int32_t GetKind() const override { return kLineIf; }
    bool Write(fileimage::CFileImageBitMaker& bits) const override;
    bool Read(fileimage::CFileImageBitAnalyser& bits) override;

    IndexList function;
    IndexList argument;
    std::int32_t number = 0;
    bool lowerCase = false;
};

class CBlockSyntax : public CLineBase {
public:
    explicit CBlockSyntax(bool open) : open(open) {}
    // Follows the open flag, whichever code the record was stored under.
    std::int32_t GetKind() const override { return open ? kLineBlockStart : kLineBlockEnd; }
    bool Write(fileimage::CFileImageBitMaker& bits) const override;
    bool Read(fileimage::CFileImageBitAnalyser& bits) override;

    bool open;
};

}  // namespace advengine
