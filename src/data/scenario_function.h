// One scenario function: its attributes, its lines and the character map its
// texts are spelt with, read from a compiled entry or from scenario text.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/file_image.h"
#include "base/interface_ptr.h"
#include "data/scenario_char_map.h"
#include "data/scenario_line.h"
#include "data/scenario_token.h"

class IDebugFile;

namespace advengine {

using LineHolder = common::CInterfacePtr<ILineSyntax>;
using AttributeMap = std::map<IndexList, IndexList>;

class CFunctionSyntax {
public:
    CFunctionSyntax() = default;
    CFunctionSyntax(const CFunctionSyntax&) = delete;
    CFunctionSyntax& operator=(const CFunctionSyntax&) = delete;
    virtual ~CFunctionSyntax() { Clear(); }

    void Clear();

    // Line i is 0-based; an index out of range, or a line of another kind, gives
    // "", 0, false, or 1 for line and column.
    std::int32_t GetLineCount() const { return static_cast<std::int32_t>(m_lines.size()); }
    std::string GetLineText(std::int32_t i) const;
    std::int32_t GetLineNumber(std::int32_t i) const;
    std::int32_t GetLineColumn(std::int32_t i) const;
    std::int32_t GetLineKind(std::int32_t i) const;
    std::string GetMessage(std::int32_t i) const;
    std::string GetCalledName(std::int32_t i) const;
    std::string GetIfFunction(std::int32_t i) const;
    std::string GetIfString(std::int32_t i) const;
    std::int32_t GetIfNumber(std::int32_t i) const;
    bool GetIfLowerCase(std::int32_t i) const;
    bool HasIf() const;
    std::string GetAttribute(const std::string& key) const;

    std::int32_t GetArgumentKind(std::int32_t i, std::int32_t a, IDebugFile* debug) const;
    // The out value is written only on success.
    bool GetArgumentInt(std::int32_t& out, std::int32_t i, std::int32_t a, IDebugFile* debug) const;
    bool GetArgumentFloat(float& out, std::int32_t i, std::int32_t a, IDebugFile* debug) const;
    bool GetArgumentBool(bool& out, std::int32_t i, std::int32_t a, IDebugFile* debug) const;
    bool GetArgumentString(std::string& out, std::int32_t i, std::int32_t a, IDebugFile* debug) const;

    // A compiled entry, from its first byte. The function is cleared first and
    // again when the entry is refused, so a failed read leaves nothing behind.
    bool ReadCompiled(fileimage::CFileImageBitAnalyser& bits);

    // Finds the function in a scenario text file and keeps its attributes and
    // body tokens; the lines are built by Parse.
    bool LoadText(const std::string& path, const std::string& name);
    // The same over bytes already in memory; path is only recorded.
    bool LoadTextFrom(const std::vector<std::uint8_t>& bytes, const std::string& path,
                      const std::string& name);
    // False with the first token of the failing line and the error text; a
    // second call after a failure answers the same failure again.
    bool Parse(CToken& errorToken, std::string& errorText);

    const std::string& GetSourcePath() const { return m_sourcePath; }
    const std::vector<CToken>& GetBodyTokens() const { return m_bodyTokens; }
    bool IsParsed() const { return m_parsed; }
    const AttributeMap& GetAttributes() const { return m_attributes; }
    const CCharMap& GetCharMap() const { return m_charMap; }
    // Borrowed; null out of range.
    ILineSyntax* GetLineObject(std::int32_t i) const;

private:
    template <class T>
    const T* LineOf(std::int32_t i, std::int32_t kind) const;
    const CValueSyntax* ArgumentOf(std::int32_t i, std::int32_t a) const;
    bool ReadBody(fileimage::CFileImageBitAnalyser& bits);
    bool ParseLine(CTokenList& tokens, std::string& errorText);
    bool ParseIf(CTokenList& tokens, std::string& errorText);
    bool ParseCall(CTokenList& tokens, std::string& errorText);
    bool ParseValue(CTokenList& tokens, CValueSyntax& value);
    void AppendLine(ILineSyntax* line);

    std::string m_sourcePath;
    std::vector<CToken> m_bodyTokens;
    bool m_parsed = false;
    AttributeMap m_attributes;
    std::vector<std::unique_ptr<LineHolder>> m_lines;
    CCharMap m_charMap;
    // The failure a parse reported, answered again by later calls.
    bool m_parseFailed = false;
    CToken m_errorToken;
    std::string m_errorText;
};

// The names of the functions a scenario text declares, in file order.
std::vector<std::string> ListFunctionNames(const std::string& path);
std::vector<std::string> ListFunctionNamesIn(const std::vector<std::uint8_t>& bytes);

}  // namespace advengine
