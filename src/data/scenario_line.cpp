/*
 * Turns each kind of scenario line into its compiled bit record and back. A record begins with the
 * source text's indices, followed by the fields of its kind, and each Read takes them in the order
 * its Write puts them, so the two must change together. A Read stops at the first field that fails
 * and may leave earlier fields already replaced. Line and column aren't stored, so a Read leaves
 * them as they were.
 */
#include "data/scenario_line.h"

#include "data/scenario_format.h"

namespace advengine {

namespace {

// A value record takes at least its sign bit, its list's count and its kind.
constexpr std::uint64_t kMinValueBits = 1 + 32 + 5;

}  // namespace

bool CFunctionCallSyntax::Write(fileimage::CFileImageBitMaker& bits) const
{
    CCharMap::WriteIndices(bits, text);
    CCharMap::WriteIndices(bits, name);
    bits.WriteInt(static_cast<std::int32_t>(arguments.size()));
    for (const CValueSyntax& argument : arguments) {
        argument.Write(bits);
    }
    return true;
}

bool CFunctionCallSyntax::Read(fileimage::CFileImageBitAnalyser& bits)
{
    arguments.clear();
    std::int32_t count = 0;
    if (!CCharMap::ReadIndices(bits, text) || !CCharMap::ReadIndices(bits, name) || !bits.ReadInt(count)) {
        return false;
    }
    // The count is checked against the bits left before the list is sized: three arguments need at
    // least 3 * 38 = 114 bits. The sign test comes first because the cast would turn a negative
    // count into a huge one.
    if (count < 0 || count > kMaxCallArguments ||
        static_cast<std::uint64_t>(count) * kMinValueBits > bits.GetRemainingBits()) {
        return false;
    }
    arguments.resize(static_cast<std::size_t>(count));
    for (CValueSyntax& argument : arguments) {
        if (!argument.Read(bits)) {
            // No half-read list is left behind, though text and name keep what was read.
            arguments.clear();
            return false;
        }
    }
    return true;
}

bool CMessageSyntax::Write(fileimage::CFileImageBitMaker& bits) const
{
    CCharMap::WriteIndices(bits, text);
    CCharMap::WriteIndices(bits, message);
    return true;
}

bool CMessageSyntax::Read(fileimage::CFileImageBitAnalyser& bits)
{
    return CCharMap::ReadIndices(bits, text) && CCharMap::ReadIndices(bits, message);
}

bool CIFSyntax::Write(fileimage::CFileImageBitMaker& bits) const
{
    CCharMap::WriteIndices(bits, text);
    CCharMap::WriteIndices(bits, function);
    CCharMap::WriteIndices(bits, argument);
    bits.WriteInt(number);
    bits.WriteBitBool(lowerCase);
    return true;
}

bool CIFSyntax::Read(fileimage::CFileImageBitAnalyser& bits)
{
    return CCharMap::ReadIndices(bits, text) && CCharMap::ReadIndices(bits, function) &&
           CCharMap::ReadIndices(bits, argument) && bits.ReadInt(number) && bits.ReadBitBool(lowerCase);
}

bool CBlockSyntax::Write(fileimage::CFileImageBitMaker& bits) const
{
    CCharMap::WriteIndices(bits, text);
    bits.WriteBitBool(open);
    return true;
}

bool CBlockSyntax::Read(fileimage::CFileImageBitAnalyser& bits)
{
    return CCharMap::ReadIndices(bits, text) && bits.ReadBitBool(open);
}

}  // namespace advengine
