/*
 * Builds text from printf-style formats with typed values and offers number parsing and
 * Shift_JIS-aware editing. FormatValues walks the format once: it finds the next conversion that
 * takes values, copies the text before it, and lets FormatOne rebuild that conversion to suit the
 * value's real type. Whatever is left when the values or the conversions run out is copied as
 * text. ReplaceAll and ToLower step over double-byte characters as units, because a second byte
 * can look like an ASCII letter.
 */
#include "base/string_util.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

namespace common {

namespace {

// The '%' belongs here so that "%%" is found as a conversion of its own; a '%' also ends any
// conversion still lacking a letter.
constexpr char kConversionLetters[] = "diouxXfeEgGcspn%";
// One conversion is formatted into a buffer of this size, so its text is at
// most one byte shorter.
constexpr size_t kConversionBufferSize = 12288;

// One conversion as a half-open range of the format, from its '%' to just past its letter. In
// "a%5dz" start is 1, end is 4 and letter is 'd'.
struct Conversion {
    size_t start = std::string::npos;  // the '%'
    size_t end = 0;                    // just past the letter
    char letter = 0;
    bool Found() const { return start != std::string::npos; }
    // Only the bare two-character form counts. "%5%" is not a pair, so it uses up a value even
    // though FormatOne prints just "%" for it.
    bool IsPercentPair() const { return end - start == 2 && letter == '%'; }
};

// Scans from the '%' to the first conversion letter, accepting anything in between, so "%-8.3lf"
// ends at the 'f'. If the format ends first, the result stays not found.
Conversion ConversionAt(const std::string& format, size_t percent)
{
    Conversion c;
    for (size_t i = percent + 1; i < format.size(); ++i) {
        // strchr also matches the terminator of the letter list, so a zero byte inside the format
        // has to be ruled out first.
        if (format[i] != 0 && std::strchr(kConversionLetters, format[i]) != nullptr) {
            c.start = percent;
            c.end = i + 1;
            c.letter = format[i];
            break;
        }
    }
    return c;
}

// The first conversion at or after pos that takes values, i.e. not "%%".
Conversion NextTakingConversion(const std::string& format, size_t pos)
{
    while (pos < format.size()) {
        size_t percent = format.find('%', pos);
        if (percent == std::string::npos) {
            break;
        }
        Conversion c = ConversionAt(format, percent);
        // Since '%' is itself a letter, a search that fails here proves that no later '%' exists
        // either, and the scan can stop.
        if (!c.Found()) {
            break;
        }
        if (!c.IsPercentPair()) {
            return c;
        }
        pos = c.end;
    }
    return Conversion{};
}

// Copies format text, writing "%%" as "%" and every other conversion as is.
void AppendLiteral(std::string& out, const std::string& format, size_t from, size_t to)
{
    while (from < to) {
        size_t percent = format.find('%', from);
        if (percent == std::string::npos || percent >= to) {
            out.append(format, from, to - from);
            return;
        }
        out.append(format, from, percent - from);
        Conversion c = ConversionAt(format, percent);
        // A '%' with no letter after it is plain text: "50%" stays "50%".
        if (!c.Found() || c.end > to) {
            out.append(format, percent, to - percent);
            return;
        }
        if (c.IsPercentPair()) {
            out += '%';
        } else {
            out.append(format, c.start, c.end - c.start);
        }
        from = c.end;
    }
}

// Reads any kind of value as a signed 64-bit number for the signed, character and pointer
// conversions. Strings and pointers give their address.
int64_t SignedOf(const FormatValue& v)
{
    using K = FormatValue::Kind;
    switch (v.kind) {
        case K::Int32:
        case K::Int64:
            return v.i;
        case K::UInt32:
            // Reinterprets the 32 bits as signed, so 4294967295 becomes -1 as it would under "%d"
            // in C.
            return static_cast<int32_t>(static_cast<uint32_t>(v.u));
        case K::UInt64:
            return static_cast<int64_t>(v.u);
        case K::Double:
            // Casting a double outside the target range is undefined, so such values give 0. The
            // negated test also catches NaN, for which both comparisons are false.
            if (!(v.d > -9.2e18 && v.d < 9.2e18)) {
                return 0;
            }
            return static_cast<int64_t>(v.d);
        case K::String:
        case K::Pointer:
            return static_cast<int64_t>(reinterpret_cast<uintptr_t>(v.kind == K::String ? v.s : v.p));
    }
    return 0;
}

// Unsigned conversions see a 32-bit value the way the C formatter would:
// -1 as 0xFFFFFFFF, not as a 64-bit pattern.
uint64_t UnsignedOf(const FormatValue& v)
{
    using K = FormatValue::Kind;
    switch (v.kind) {
        case K::Int32:
            return static_cast<uint32_t>(static_cast<int32_t>(v.i));
        case K::UInt32:
        case K::UInt64:
            return v.u;
        case K::Int64:
            return static_cast<uint64_t>(v.i);
        case K::Double:
            if (!(v.d > -9.2e18 && v.d < 1.8e19)) {
                return 0;
            }
            // A negative double goes through the signed type first, because converting it straight
            // to unsigned is undefined. So -1.0 becomes the 64-bit pattern of -1.
            return v.d < 0 ? static_cast<uint64_t>(static_cast<int64_t>(v.d)) : static_cast<uint64_t>(v.d);
        default:
            return static_cast<uint64_t>(SignedOf(v));
    }
}

double DoubleOf(const FormatValue& v)
{
    using K = FormatValue::Kind;
    switch (v.kind) {
        case K::Double:
            return v.d;
        case K::UInt32:
        case K::UInt64:
            return static_cast<double>(v.u);
        case K::Int32:
        case K::Int64:
            return static_cast<double>(v.i);
        default:
            return 0.0;
    }
}

bool IsNumber(const FormatValue& v)
{
    return v.kind != FormatValue::Kind::String && v.kind != FormatValue::Kind::Pointer;
}

// Limits a width or precision to 12288 either way. The result fits an int and can be negated
// without overflow.
int Clamp(int64_t n)
{
    return static_cast<int>(std::clamp<int64_t>(n, -static_cast<int64_t>(kConversionBufferSize),
                                                static_cast<int64_t>(kConversionBufferSize)));
}

// Formats one conversion. The conversion's own text is rebuilt from its flags,
// width and precision, with the star's value written in, and the length
// modifier and argument chosen from the value's actual type: no format text
// can make the C formatter read an argument that is not there, and "%n"
// writes nothing anywhere.
std::string FormatOne(const std::string& format, const Conversion& c, const FormatValue* star,
                      const FormatValue& value)
{
    std::string flags;
    std::string width;
    std::string precision;
    bool hasPrecision = false;
    bool starUsed = false;
    // Flags, then width, then '.' and precision; the first character that
    // fits none of them (a length modifier or anything else) ends the parse.
    enum class Phase { Flags, Width, Precision, Done };
    Phase phase = Phase::Flags;
    // The bound leaves out the conversion letter, which is handled after the loop.
    for (size_t i = c.start + 1; i + 1 < c.end && phase != Phase::Done; ++i) {
        char ch = format[i];
        bool digit = ch >= '0' && ch <= '9';
        if (phase == Phase::Flags) {
            if (ch != 0 && std::strchr("-+ #0", ch) != nullptr) {
                flags += ch;
                continue;
            }
            // No continue here: the character that ended the flags may already be a width digit, a
            // star or the '.', so it goes on to the tests below.
            phase = Phase::Width;
        }
        if (ch == '.' && phase == Phase::Width) {
            phase = Phase::Precision;
            hasPrecision = true;
            continue;
        }
        if (!digit && ch != '*') {
            phase = Phase::Done;
            continue;
        }
        std::string& target = phase == Phase::Width ? width : precision;
        if (digit) {
            // Keeping at most six digits means std::stoll below cannot go out of range; further
            // digits are dropped.
            if (target.size() < 6) {
                target += ch;
            }
        } else if (!starUsed && star != nullptr) {
            starUsed = true;
            int n = Clamp(SignedOf(*star));
            if (phase == Phase::Width) {
                // As in C, a negative star width means left alignment: "%*d" with -5 and 42
                // becomes "%-5lld" and prints 42 followed by three spaces.
                if (n < 0) {
                    flags += '-';
                    n = -n;
                }
                target = std::to_string(n);
            } else if (n >= 0) {
                target = std::to_string(n);
            } else {
                // A negative star precision counts as none given, so "%.*f" with -1 prints the
                // default six decimals.
                hasPrecision = false;
            }
        }
    }
    if (!width.empty()) {
        width = std::to_string(Clamp(std::stoll(width)));
    }
    if (!precision.empty()) {
        precision = std::to_string(Clamp(std::stoll(precision)));
    }

    char letter = c.letter;
    // Both early returns still use up the value, because FormatValues counts values before calling
    // here.
    if (letter == 'n') {
        return std::string();
    }
    if (letter == '%') {
        return "%";
    }
    // A letter that does not fit the value is swapped for one that does: "%d" with a string prints
    // the string, and "%s" with 42 prints "42". The switch below relies on this, since its default
    // branch then sees only floating-point letters with numbers.
    bool numericLetter = std::strchr("diouxXfeEgGc", letter) != nullptr;
    if (numericLetter && !IsNumber(value)) {
        letter = value.kind == FormatValue::Kind::String ? 's' : 'p';
    } else if (letter == 's' && IsNumber(value)) {
        letter = value.kind == FormatValue::Kind::Double ? 'f' : 'd';
    }

    std::string spec = "%" + flags + width;
    // An empty precision still writes the '.', which C reads as zero, so "%.f" of 2.7 prints "3".
    if (hasPrecision) {
        spec += "." + precision;
    }
    // snprintf cuts longer text to fit and still ends it with a zero byte.
    char buffer[kConversionBufferSize] = {};
    switch (letter) {
        case 'd':
        case 'i':
            // Integers are passed as 64 bits, so the length modifier is always "ll" whatever the
            // format said. UnsignedOf has already narrowed 32-bit values, which keeps "%x" of -1
            // at "ffffffff".
            spec += "ll";
            spec += letter;
            std::snprintf(buffer, sizeof(buffer), spec.c_str(), static_cast<long long>(SignedOf(value)));
            break;
        case 'o':
        case 'u':
        case 'x':
        case 'X':
            spec += "ll";
            spec += letter;
            std::snprintf(buffer, sizeof(buffer), spec.c_str(),
                          static_cast<unsigned long long>(UnsignedOf(value)));
            break;
        case 'c':
            spec += letter;
            std::snprintf(buffer, sizeof(buffer), spec.c_str(), static_cast<int>(SignedOf(value)));
            break;
        case 's':
            spec += letter;
            std::snprintf(buffer, sizeof(buffer), spec.c_str(), value.s != nullptr ? value.s : "(null)");
            break;
        case 'p':
            spec += letter;
            std::snprintf(buffer, sizeof(buffer), spec.c_str(),
                          value.kind == FormatValue::Kind::Pointer ? value.p
                          : value.kind == FormatValue::Kind::String
                              ? static_cast<const void*>(value.s)
                              : reinterpret_cast<const void*>(static_cast<uintptr_t>(SignedOf(value))));
            break;
        default:
            spec += letter;
            std::snprintf(buffer, sizeof(buffer), spec.c_str(), DoubleOf(value));
            break;
    }
    // The copy stops at the first zero byte, so "%c" with 0 adds nothing to the output.
    return std::string(buffer);
}

}  // namespace

// Each round copies the text before a conversion, formats it and moves past it. "%d of %d" with
// the single value 7 gives "7 of %d". With a count of 0 the values pointer is not read and may be
// null.
std::string FormatValues(const std::string& format, const FormatValue* values, size_t count)
{
    std::string out;
    size_t pos = 0;
    size_t next = 0;
    while (next < count) {
        Conversion c = NextTakingConversion(format, pos);
        if (!c.Found()) {
            break;
        }
        // A star anywhere in the conversion claims two values, the star's first and then the one
        // to print.
        bool twoValues = std::find(format.begin() + static_cast<std::ptrdiff_t>(c.start),
                                   format.begin() + static_cast<std::ptrdiff_t>(c.end),
                                   '*') != format.begin() + static_cast<std::ptrdiff_t>(c.end);
        size_t needed = twoValues ? 2 : 1;
        // With one value left for a two-value conversion nothing more is formatted, and the
        // conversion stays as text.
        if (next + needed > count) {
            break;
        }
        AppendLiteral(out, format, pos, c.start);
        if (twoValues) {
            out += FormatOne(format, c, &values[next], values[next + 1]);
        } else {
            out += FormatOne(format, c, nullptr, values[next]);
        }
        next += needed;
        pos = c.end;
    }
    // Also collapses "%%" in the rest, so a format without values still turns "100%%" into "100%".
    AppendLiteral(out, format, pos, format.size());
    return out;
}

std::string IntToString(int32_t value)
{
    return Format("%d", value);
}

std::string FloatToString(float value)
{
    return Format("%f", value);
}

// Skips white space, takes one optional sign, then reads digits up to the first other character. "
// -7x" gives -7, while "x7" and "-" return false with value untouched.
bool IsDecimalInteger(const std::string& text, int32_t& value)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i >= text.size() || text[i] < '0' || text[i] > '9') {
        return false;
    }
    int64_t magnitude = 0;
    // One above the largest int32_t, which is the magnitude of the smallest. Stopping there keeps
    // the multiplication from overflowing however many digits follow, and still lets -2147483648
    // through exactly; a positive 2147483648 is clamped to 2147483647 below.
    constexpr int64_t kLimit = static_cast<int64_t>(std::numeric_limits<int32_t>::max()) + 1;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        magnitude = std::min<int64_t>(magnitude * 10 + (text[i] - '0'), kLimit);
    }
    int64_t signedValue = negative ? -magnitude : magnitude;
    value = static_cast<int32_t>(std::clamp<int64_t>(signedValue, std::numeric_limits<int32_t>::min(),
                                                     std::numeric_limits<int32_t>::max()));
    return true;
}

// Runs one left-to-right pass per pair. Text just inserted is not searched again in the same pass,
// but later pairs do see it: a to b, then b to c, turns "ab" into "cc".
std::string ReplaceAll(const std::string& text, const std::vector<std::pair<std::string, std::string>>& pairs)
{
    std::string input = text;
    for (const auto& [search, replacement] : pairs) {
        if (search.empty()) {
            continue;
        }
        std::string output;
        output.reserve(input.size());
        size_t pos = 0;
        while (pos < input.size()) {
            if (input.compare(pos, search.size(), search) == 0) {
                output += replacement;
                pos += search.size();
            } else if (IsSJISLeadByte(input[pos]) && pos + 1 < input.size()) {
                output.append(input, pos, 2);
                pos += 2;
            } else {
                output += input[pos];
                ++pos;
            }
        }
        input = std::move(output);
    }
    return input;
}

bool IsSJISLeadByte(unsigned char byte)
{
    // The gap from 0xA0 to 0xDF holds the single-byte katakana, which must not swallow the byte
    // after them.
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xEF);
}

bool IsSJISTrailByte(unsigned char byte)
{
    return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFC);
}

std::string ToLower(const std::string& text)
{
    std::string out = text;
    for (size_t i = 0; i < out.size(); ++i) {
        if (IsSJISLeadByte(out[i])) {
            // Skips the second byte, which may fall in A-Z: in 0x83 0x41 the 0x41 would otherwise
            // become 0x61 and change the character.
            ++i;
        } else if (out[i] >= 'A' && out[i] <= 'Z') {
            out[i] = static_cast<char>(out[i] - 'A' + 'a');
        }
    }
    return out;
}

// The pointer refers to the wrapper's own string, so it must not be used after the next SetText or
// after the wrapper is gone.
const char* CStringWrapper::GetText()
{
    return text_.c_str();
}

void CStringWrapper::SetText(const char* text)
{
    // Building a std::string from a null pointer is undefined, hence the separate branch.
    if (text == nullptr) {
        text_.clear();
    } else {
        text_ = text;
    }
}

}  // namespace common
