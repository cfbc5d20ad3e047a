/*
 * Decodes a compiled function and answers questions about its lines, arguments and attributes.
 * ReadCompiled checks the head, inflates the body and lets ReadBody fill the attributes, the
 * character map and the lines. Texts stay index lists until a getter spells them with m_charMap,
 * so lines and attributes mean something only together with the map they were read with. The typed
 * getters go through LineOf, which checks a line's kind before casting it.
 */
#include "data/scenario_function.h"

#include <vector>

#include "base/zlib_compressor.h"
#include "data/scenario_format.h"

namespace advengine {

namespace {

// The least a line record can take: its filler bit, its code and one list count.
constexpr std::uint64_t kMinLineBits = 1 + kLineCodeBits + 32;

// The 0 byte is consumed but not stored. Running out of bits before it is a failure, with the
// bytes read so far left in text.
bool ReadZeroTerminated(fileimage::CFileImageBitAnalyser& bits, std::string& text)
{
    text.clear();
    for (;;) {
        std::uint8_t byte = 0;
        if (!bits.ReadByte(byte)) {
            return false;
        }
        if (byte == 0) {
            return true;
        }
        text.push_back(static_cast<char>(byte));
    }
}

bool ReadUInt(fileimage::CFileImageBitAnalyser& bits, std::uint32_t& value)
{
    std::int32_t word = 0;
    if (!bits.ReadInt(word)) {
        return false;
    }
    // Keeps the bit pattern, so a stored -1 becomes 4294967295 and is caught by the size checks
    // instead of passing as a small number.
    value = static_cast<std::uint32_t>(word);
    return true;
}

// Null for an unknown code; the caller must test for it before reading the line.
ILineSyntax* MakeLine(std::uint8_t code)
{
    switch (code) {
        case kLineCall:
            return new CFunctionCallSyntax();
        case kLineMessage:
            return new CMessageSyntax();
        case kLineIf:
            return new CIFSyntax();
        case kLineBlockStart:
        case kLineBlockEnd:
            return new CBlockSyntax(true);
        default:
            return nullptr;
    }
}

}  // namespace

// Resets the parse state along with the content. A kept failure would be reported for the next
// function loaded, and a kept m_parsed would make HasIf look at the lines instead of the tokens.
void CFunctionSyntax::Clear()
{
    m_lines.clear();
    m_charMap.Clear();
    m_attributes.clear();
    m_parsed = false;
    m_bodyTokens.clear();
    m_sourcePath.clear();
    m_parseFailed = false;
    m_errorToken = CToken();
    m_errorText.clear();
}

void CFunctionSyntax::AppendLine(ILineSyntax* line)
{
    m_lines.push_back(std::make_unique<LineHolder>(line));
}

ILineSyntax* CFunctionSyntax::GetLineObject(std::int32_t i) const
{
    // Tested while i is still signed, since -1 cast to size_t would be a huge index.
    if (i < 0 || i >= GetLineCount()) {
        return nullptr;
    }
    return m_lines[static_cast<std::size_t>(i)]->Get();
}

// The static_cast rests on GetKind alone, so T must be the class whose objects report that kind. A
// mismatched pair would compile and read the wrong fields.
template <class T>
const T* CFunctionSyntax::LineOf(std::int32_t i, std::int32_t kind) const
{
    const ILineSyntax* line = GetLineObject(i);
    if (line == nullptr || line->GetKind() != kind) {
        return nullptr;
    }
    return static_cast<const T*>(line);
}

std::string CFunctionSyntax::GetLineText(std::int32_t i) const
{
    const ILineSyntax* line = GetLineObject(i);
    return line != nullptr ? line->GetText(m_charMap) : std::string();
}

std::int32_t CFunctionSyntax::GetLineNumber(std::int32_t i) const
{
    const ILineSyntax* line = GetLineObject(i);
    return line != nullptr ? line->GetLine() : 1;
}

std::int32_t CFunctionSyntax::GetLineColumn(std::int32_t i) const
{
    const ILineSyntax* line = GetLineObject(i);
    return line != nullptr ? line->GetColumn() : 1;
}

std::int32_t CFunctionSyntax::GetLineKind(std::int32_t i) const
{
    const ILineSyntax* line = GetLineObject(i);
    return line != nullptr ? line->GetKind() : kLineNone;
}

std::string CFunctionSyntax::GetMessage(std::int32_t i) const
{
    const auto* line = LineOf<CMessageSyntax>(i, kLineMessage);
    // Indices 2, 0, 1 on a map holding a, b, c spell "cab". The other text getters for a single
    // line kind work the same way.
    return line != nullptr ? m_charMap.MakeString(line->message) : std::string();
}

std::string CFunctionSyntax::GetCalledName(std::int32_t i) const
{
    const auto* line = LineOf<CFunctionCallSyntax>(i, kLineCall);
    return line != nullptr ? m_charMap.MakeString(line->name) : std::string();
}

std::string CFunctionSyntax::GetIfFunction(std::int32_t i) const
{
    const auto* line = LineOf<CIFSyntax>(i, kLineIf);
    return line != nullptr ? m_charMap.MakeString(line->function) : std::string();
}

std::string CFunctionSyntax::GetIfString(std::int32_t i) const
{
    const auto* line = LineOf<CIFSyntax>(i, kLineIf);
    return line != nullptr ? m_charMap.MakeString(line->argument) : std::string();
}

std::int32_t CFunctionSyntax::GetIfNumber(std::int32_t i) const
{
    const auto* line = LineOf<CIFSyntax>(i, kLineIf);
    // 0 may be the stored number or mean that line i is no such line; GetLineKind tells the two
    // apart.
    return line != nullptr ? line->number : 0;
}

bool CFunctionSyntax::GetIfLowerCase(std::int32_t i) const
{
    const auto* line = LineOf<CIFSyntax>(i, kLineIf);
    return line != nullptr && line->lowerCase;
}

// Works before and after parsing: until m_parsed is set it searches the body tokens, afterwards
// the lines. Both ways look for the lower-case form only, so a function whose only such token is
// "IF" gives false.
bool CFunctionSyntax::HasIf() const
{
    if (m_parsed) {
        for (std::int32_t i = 0; i < GetLineCount(); ++i) {
            if (GetIfLowerCase(i)) {
                return true;
            }
        }
        return false;
    }
    for (const CToken& token : m_bodyTokens) {
        if (token.kind == kTokenName && token.text == "if") {
            return true;
        }
    }
    return false;
}

std::string CFunctionSyntax::GetAttribute(const std::string& key) const
{
    // Keys are compared as index lists, so the text is first spelt with the function's own map:
    // with a, b, c held, "ca" is looked up as 2, 0. MakeIndices yields a byte's first position, so
    // a stored key is found only if it uses that position too.
    const auto found = m_attributes.find(m_charMap.MakeIndices(key));
    return found != m_attributes.end() ? m_charMap.MakeString(found->second) : std::string();
}

// The pointer refers into the line's own argument list, so it must not be kept beyond the line's
// life or a change to that list.
const CValueSyntax* CFunctionSyntax::ArgumentOf(std::int32_t i, std::int32_t a) const
{
    const auto* line = LineOf<CFunctionCallSyntax>(i, kLineCall);
    if (line == nullptr || a < 0 || static_cast<std::size_t>(a) >= line->arguments.size()) {
        return nullptr;
    }
    return &line->arguments[static_cast<std::size_t>(a)];
}

std::int32_t CFunctionSyntax::GetArgumentKind(std::int32_t i, std::int32_t a, IDebugFile* debug) const
{
    const CValueSyntax* value = ArgumentOf(i, a);
    // An argument past the end of the call looks the same as one left out, so callers need not
    // know how many were written.
    return value != nullptr ? value->GetResolvedKind(m_charMap, debug) : kValueOmitted;
}

// This and the next three getters leave the conversion to the value, which is given the map
// because its texts are index lists as well.
bool CFunctionSyntax::GetArgumentInt(std::int32_t& out, std::int32_t i, std::int32_t a,
                                     IDebugFile* debug) const
{
    const CValueSyntax* value = ArgumentOf(i, a);
    return value != nullptr && value->GetInt(out, m_charMap, debug);
}

bool CFunctionSyntax::GetArgumentFloat(float& out, std::int32_t i, std::int32_t a, IDebugFile* debug) const
{
    const CValueSyntax* value = ArgumentOf(i, a);
    return value != nullptr && value->GetFloat(out, m_charMap, debug);
}

bool CFunctionSyntax::GetArgumentBool(bool& out, std::int32_t i, std::int32_t a, IDebugFile* debug) const
{
    const CValueSyntax* value = ArgumentOf(i, a);
    return value != nullptr && value->GetBool(out, m_charMap, debug);
}

bool CFunctionSyntax::GetArgumentString(std::string& out, std::int32_t i, std::int32_t a,
                                        IDebugFile* debug) const
{
    const CValueSyntax* value = ArgumentOf(i, a);
    return value != nullptr && value->GetString(out, m_charMap, debug);
}

// Works from the outside in: head, size checks, packed bytes, inflation, body. m_parsed is set
// only once all of it has succeeded.
bool CFunctionSyntax::ReadCompiled(fileimage::CFileImageBitAnalyser& bits)
{
    Clear();
    std::string tag;
    std::int32_t version = 0;
    std::uint32_t packed = 0, unpacked = 0;
    if (!ReadZeroTerminated(bits, tag) || tag != kCompiledTag || !bits.ReadInt(version) ||
        version != kCompiledVersion || !ReadUInt(bits, packed) || !ReadUInt(bits, unpacked)) {
        return false;
    }
    // Dividing the bits left avoids the overflow of packed * 8 in 32 bits, where 0x20000000 would
    // give 0. With 803 bits left, at most 100 packed bytes are accepted. The INT32_MAX limit is
    // there for the signed sizes passed below.
    if (packed > bits.GetRemainingBits() / 8 || packed > static_cast<std::uint32_t>(INT32_MAX) ||
        !CompiledBodySizeIsPlausible(unpacked, packed)) {
        return false;
    }
    std::vector<std::uint8_t> source(packed);
    if (!bits.ReadBytes(source.data(), static_cast<std::int32_t>(packed))) {
        return false;
    }
    common::CInterfacePtr<IDecompressor> decompressor = grendo::CreateZlibDecompressor();
    if (!decompressor) {
        return false;
    }
    std::vector<std::uint8_t> body(unpacked);
    if (!decompressor->Decompress(body.data(), static_cast<std::int32_t>(unpacked), source.data(),
                                  static_cast<std::int32_t>(packed))) {
        return false;
    }
    fileimage::CFileImageBitAnalyser bodyBits(body);
    if (!ReadBody(bodyBits)) {
        // ReadBody fills the members as it goes, so a failure midway leaves attributes or lines
        // behind. The earlier returns need no second Clear, as nothing has been stored by then.
        Clear();
        return false;
    }
    m_parsed = true;
    return true;
}

// The order is fixed: lead bits, attribute count, attributes, character map, line count, lines.
// The five-bit count allows at most 31 attributes.
bool CFunctionSyntax::ReadBody(fileimage::CFileImageBitAnalyser& bits)
{
    std::uint8_t attributeCount = 0;
    if (!bits.SkipBits(kBodyLeadBits) || !bits.ReadBits(attributeCount, kAttributeCountBits)) {
        return false;
    }
    for (std::uint8_t i = 0; i < attributeCount; ++i) {
        // Attributes come before the map that spells them. That works because only their indices
        // are stored here, and they are not turned into text until GetAttribute.
        IndexList key, value;
        if (!bits.SkipBits(1) || !CCharMap::ReadIndices(bits, key) || !CCharMap::ReadIndices(bits, value)) {
            return false;
        }
        // The first of two equal keys wins.
        m_attributes.emplace(std::move(key), std::move(value));
    }
    std::int32_t lineCount = 0;
    if (!m_charMap.Load(bits) || !bits.ReadInt(lineCount)) {
        return false;
    }
    // A count below 1 holds no lines, as the loop over it would run no times.
    if (lineCount <= 0) {
        return true;
    }
    // Checked before the reservation. A line takes at least 1 + 5 + 32 = 38 bits, so 800 bits left
    // allow 21 lines at most.
    if (lineCount > kMaxCompiledLines ||
        static_cast<std::uint64_t>(lineCount) * kMinLineBits > bits.GetRemainingBits()) {
        return false;
    }
    m_lines.reserve(static_cast<std::size_t>(lineCount));
    for (std::int32_t i = 0; i < lineCount; ++i) {
        std::uint8_t code = 0;
        if (!bits.SkipBits(1) || !bits.ReadBits(code, kLineCodeBits)) {
            return false;
        }
        // The line is put in a holder before it is read, so a failed Read drops it on return. Only
        // a line that was read completely is added to m_lines.
        auto holder = std::make_unique<LineHolder>(MakeLine(code));
        if (!*holder || !holder->Get()->Read(bits)) {
            return false;
        }
        m_lines.push_back(std::move(holder));
    }
    return true;
}

}  // namespace advengine
