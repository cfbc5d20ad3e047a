/*
 * Turns one argument of a scenario call line, kept as a sign, a list of character-map indices and
 * a kind, into an int, float, bool or string. The getters first rebuild the text through the
 * CCharMap, so the map has to be the one the indices belong to. Literals are parsed from that
 * text, while a variable's text is a name, looked up among the debug constants when a debug file
 * is given and then among the program's globals. Write and Read carry the same three fields
 * through a bit stream, in one order that both must share.
 */
#include "data/scenario_value.h"

#include <bit>
#include <cctype>
#include <cstdlib>
#include <limits>

#include "base/string_util.h"
#include "data/debug_file_interface.h"
#include "vm/engine_callbacks.h"
#include "vm/instr_operators.h"
#include "vm/obj_type.h"

namespace advengine {

namespace {

// Five bits hold 0 to 31, room for the kinds 0 to 5. The width is part of the stored layout, so
// data written with one width cannot be read with another.
constexpr int kKindBits = 5;

// Wraps like the machine's own arithmetic: -(smallest int) stays the smallest int.
std::int32_t Signed(bool negative, std::int32_t value)
{
    // Subtracts as unsigned because negating the smallest int as a signed value is undefined. For
    // 5, 0u - 5 is 4294967291, which converts back to -5.
    return negative ? static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(value)) : value;
}

float Signed(bool negative, float value)
{
    return negative ? -value : value;
}

}  // namespace

bool ScanInt(const std::string& text, std::int32_t& value)
{
    std::size_t i = 0;
    // The cast matters: isspace is undefined for negative values, which bytes above 127 become
    // where char is signed.
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // A digit must follow the sign directly, so "", "-" and "+ 5" fail with value untouched.
    if (i >= text.size() || text[i] < '0' || text[i] > '9') {
        return false;
    }
    // Accumulated as a magnitude bounded just past the int range.
    constexpr std::int64_t kLimit = static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) + 1;
    std::int64_t magnitude = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // The clamp after each digit keeps magnitude at 2147483648 or less, so the next
        // multiplication by ten cannot overflow 64 bits, however long the number. Reading stops at
        // the first non-digit: "12ab" gives 12.
        magnitude = magnitude * 10 + (text[i] - '0');
        if (magnitude > kLimit) {
            magnitude = kLimit;
        }
    }
    // The limit is one past the largest int: negated it is exactly the smallest int, but as a
    // positive number it has to come down to 2147483647.
    if (negative) {
        value = static_cast<std::int32_t>(-magnitude);
    } else {
        value = magnitude >= kLimit ? std::numeric_limits<std::int32_t>::max()
                                    : static_cast<std::int32_t>(magnitude);
    }
    return true;
}

bool ScanFloat(const std::string& text, float& value)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    const float result = std::strtof(begin, &end);
    // strtof leaves end at the start when nothing converts. Text after the number is ignored, so
    // "1.5x" gives 1.5.
    if (end == begin) {
        return false;
    }
    value = result;
    return true;
}

std::int32_t TruncateFloat(float value)
{
    // The machine's operator takes the float's bit pattern in an int, hence bit_cast and not a
    // conversion: 1.0f goes in as 0x3F800000.
    return ryn3vm::floatop::ToInt()(std::bit_cast<std::int32_t>(value));
}

std::string CValueSyntax::GetText(const CCharMap& map) const
{
    return (negative ? "-" : "") + map.MakeString(text);
}

std::int32_t CValueSyntax::GetResolvedKind(const CCharMap& map, IDebugFile* debug) const
{
    if (kind != kValueVariable) {
        return kind;
    }
    const std::string name = map.MakeString(text);
    // Debug constants hide globals of the same name, and the first type that knows the name wins.
    if (debug != nullptr) {
        if (debug->HasIntConstant(name.c_str())) {
            return kValueNumber;
        }
        if (debug->HasFloatConstant(name.c_str())) {
            return kValueReal;
        }
        if (debug->HasStringConstant(name.c_str())) {
            return kValueString;
        }
        if (debug->HasBoolConstant(name.c_str())) {
            return kValueBool;
        }
    }
    switch (ryn3vm::GetGlobalType(name)) {
        case ryn3vm::typecode::kInt:
            return kValueNumber;
        case ryn3vm::typecode::kFloat:
            return kValueReal;
        case ryn3vm::typecode::kString:
            return kValueString;
        case ryn3vm::typecode::kBool:
            return kValueBool;
        // Also reached by a global whose type is none of the four above.
        default:
            return kValueOmitted;
    }
}

bool CValueSyntax::GetInt(std::int32_t& out, const CCharMap& map, IDebugFile* debug) const
{
    const std::string value = map.MakeString(text);
    switch (kind) {
        case kValueNumber: {
            std::int32_t v = 0;
            if (!ScanInt(value, v)) {
                return false;
            }
            out = Signed(negative, v);
            return true;
        }
        case kValueReal: {
            float f = 0.0f;
            if (!ScanFloat(value, f)) {
                return false;
            }
            // The sign goes on before truncation here and after it for variables below. Both
            // agree: 2.7 negated gives -2 either way, and an out-of-range value gives the smallest
            // int, which Signed leaves as it is.
            out = TruncateFloat(Signed(negative, f));
            return true;
        }
        case kValueBool:
            // Only the exact text "true" counts, and a negative true gives -1.
            out = value == "true" ? Signed(negative, 1) : 0;
            return true;
        case kValueVariable:
            break;
        default:
            return false;
    }
    const char* name = value.c_str();
    if (debug != nullptr) {
        if (debug->HasIntConstant(name)) {
            out = Signed(negative, debug->GetIntConstant(name));
            return true;
        }
        if (debug->HasFloatConstant(name)) {
            out = Signed(negative, TruncateFloat(debug->GetFloatConstant(name)));
            return true;
        }
        if (debug->HasBoolConstant(name)) {
            out = Signed(negative, debug->GetBoolConstant(name) ? 1 : 0);
            return true;
        }
    }
    std::int32_t i = 0;
    float f = 0.0f;
    bool b = false;
    if (ryn3vm::GetGlobalInt(value, i)) {
        out = Signed(negative, i);
    } else if (ryn3vm::GetGlobalFloat(value, f)) {
        out = Signed(negative, TruncateFloat(f));
    } else if (ryn3vm::GetGlobalBool(value, b)) {
        out = Signed(negative, b ? 1 : 0);
    } else {
        return false;
    }
    return true;
}

// Unlike GetInt, this has no conversion from bool: bool literals, constants and globals all fail.
bool CValueSyntax::GetFloat(float& out, const CCharMap& map, IDebugFile* debug) const
{
    const std::string value = map.MakeString(text);
    switch (kind) {
        case kValueNumber: {
            std::int32_t v = 0;
            if (!ScanInt(value, v)) {
                return false;
            }
            // Floats hold whole numbers exactly only up to 16777216, so 16777217 comes out as
            // 16777216.
            out = static_cast<float>(Signed(negative, v));
            return true;
        }
        case kValueReal: {
            float f = 0.0f;
            if (!ScanFloat(value, f)) {
                return false;
            }
            out = Signed(negative, f);
            return true;
        }
        case kValueVariable:
            break;
        default:
            return false;
    }
    const char* name = value.c_str();
    if (debug != nullptr) {
        if (debug->HasIntConstant(name)) {
            out = static_cast<float>(Signed(negative, debug->GetIntConstant(name)));
            return true;
        }
        if (debug->HasFloatConstant(name)) {
            out = Signed(negative, debug->GetFloatConstant(name));
            return true;
        }
    }
    std::int32_t i = 0;
    float f = 0.0f;
    // The float global is asked before the int one, the reverse of the constants above.
    if (ryn3vm::GetGlobalFloat(value, f)) {
        out = Signed(negative, f);
    } else if (ryn3vm::GetGlobalInt(value, i)) {
        out = static_cast<float>(Signed(negative, i));
    } else {
        return false;
    }
    return true;
}

// The sign is ignored throughout, since negating a number does not change whether it is zero. NaN
// counts as true, because it compares unequal to 0.
bool CValueSyntax::GetBool(bool& out, const CCharMap& map, IDebugFile* debug) const
{
    const std::string value = map.MakeString(text);
    switch (kind) {
        case kValueNumber: {
            std::int32_t v = 0;
            if (!ScanInt(value, v)) {
                return false;
            }
            out = v != 0;
            return true;
        }
        case kValueReal: {
            float f = 0.0f;
            if (!ScanFloat(value, f)) {
                return false;
            }
            out = f != 0.0f;
            return true;
        }
        case kValueBool:
            out = value == "true";
            return true;
        case kValueVariable:
            break;
        default:
            return false;
    }
    const char* name = value.c_str();
    if (debug != nullptr) {
        if (debug->HasIntConstant(name)) {
            out = debug->GetIntConstant(name) != 0;
            return true;
        }
        if (debug->HasFloatConstant(name)) {
            out = debug->GetFloatConstant(name) != 0.0f;
            return true;
        }
        if (debug->HasBoolConstant(name)) {
            out = debug->GetBoolConstant(name);
            return true;
        }
    }
    std::int32_t i = 0;
    float f = 0.0f;
    bool b = false;
    if (ryn3vm::GetGlobalBool(value, b)) {
        out = b;
    } else if (ryn3vm::GetGlobalInt(value, i)) {
        out = i != 0;
    } else if (ryn3vm::GetGlobalFloat(value, f)) {
        out = f != 0.0f;
    } else {
        return false;
    }
    return true;
}

// Numbers and bools are not turned into text: only a string literal or a variable holding a string
// succeeds.
bool CValueSyntax::GetString(std::string& out, const CCharMap& map, IDebugFile* debug) const
{
    if (kind == kValueString) {
        out = map.MakeString(text);
        return true;
    }
    if (kind != kValueVariable) {
        return false;
    }
    const std::string name = map.MakeString(text);
    if (debug != nullptr && debug->HasStringConstant(name.c_str())) {
        const char* value = debug->GetStringConstant(name.c_str());
        // A null constant still counts as found and gives an empty string, as std::string cannot
        // be assigned from null.
        out = value != nullptr ? value : "";
        return true;
    }
    common::CStringWrapper value;
    if (!ryn3vm::GetGlobalString(name, value)) {
        return false;
    }
    out = value.GetString();
    return true;
}

bool CValueSyntax::Write(fileimage::CFileImageBitMaker& bits) const
{
    // Sign, indices, kind: Read takes them back in this same order.
    bits.WriteBitBool(negative);
    CCharMap::WriteIndices(bits, text);
    bits.WriteBits(static_cast<std::uint8_t>(kind), kKindBits);
    return true;
}

bool CValueSyntax::Read(fileimage::CFileImageBitAnalyser& bits)
{
    std::uint8_t code = 0;
    // Stops at the first part that fails. By then negative and text may already have changed while
    // kind keeps its old value, so the object is not usable after false.
    if (!bits.ReadBitBool(negative) || !CCharMap::ReadIndices(bits, text) ||
        !bits.ReadBits(code, kKindBits)) {
        return false;
    }
    kind = code;
    return true;
}

}  // namespace advengine
