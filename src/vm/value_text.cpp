#include "vm/value_text.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "base/string_util.h"

namespace ryn3vm {

namespace {

// A formatted value must fit in this many bytes, its NUL included.
constexpr std::size_t kFormatBufferSize = 0x3000;

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

enum class Variant { Int, Float, String };

struct Value {
    std::int32_t i = 0;
    double f = 0.0;
    const std::string* s = nullptr;
};

// The conversion's width and precision digits, read with saturation so that no number in
// a format can ask printf for more than the buffer holds.
struct SpecNumbers {
    std::size_t width = 0;
    bool hasPrecision = false;
    std::size_t precision = 0;
};

SpecNumbers ReadNumbers(std::string_view spec)
{
    SpecNumbers numbers;
    std::size_t k = 1;
    if (k < spec.size() && (spec[k] == '+' || spec[k] == '-')) {
        ++k;
    }
    const auto readNumber = [&](std::size_t& out) {
        while (k < spec.size() && IsDigit(spec[k])) {
            out = out > kFormatBufferSize ? out : out * 10 + static_cast<std::size_t>(spec[k] - '0');
            ++k;
        }
    };
    readNumber(numbers.width);
    if (k < spec.size() && spec[k] == '.') {
        ++k;
        numbers.hasPrecision = true;
        readNumber(numbers.precision);
    }
    return numbers;
}

void AppendFullWidth(std::string& out, std::string_view text)
{
    for (const char c : text) {
        if (c == ' ') {
            out += "\x81\x40";
        } else if (c == '-') {
            out += "\x81\x7C";
        } else if (c == '.') {
            out += "\x81\x44";
        } else if (IsDigit(c)) {
            out += '\x82';
            out += static_cast<char>(0x4F + (c - '0'));
        } else {
            out += c;
        }
    }
}

// printf's d, x and X for the specs SkipFormatSpec lets through (a sign flag, zeros,
// a width and a precision), written here without printf's parsing and stream set-up:
// formatting numbers is most of what a game's frame does with text. Widths and
// precisions up to kPlainDigits; false, writing nothing, for anything else.
constexpr std::size_t kPlainDigits = 64;

// The decimal digits of 0 to 99, in pairs.
constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes the decimal digits of `magnitude` backwards, ending just before `end`; answers the first.
char* WriteDecimal(char* end, std::uint32_t magnitude)
{
    char* first = end;
    while (magnitude >= 100) {
        const std::uint32_t pair = magnitude % 100;
        magnitude /= 100;
        first -= 2;
        std::memcpy(first, kPairs + 2 * pair, 2);
    }
    if (magnitude >= 10) {
        first -= 2;
        std::memcpy(first, kPairs + 2 * magnitude, 2);
    } else {
        *--first = static_cast<char>('0' + magnitude);
    }
    return first;
}

bool FormatInteger(std::string_view spec, char conversion, std::int32_t value, char* text,
                   std::size_t& length)
{
    std::size_t k = 1;
    bool left = false;
    bool plus = false;
    if (k < spec.size() && (spec[k] == '+' || spec[k] == '-')) {
        (spec[k] == '-' ? left : plus) = true;
        ++k;
    }
    bool zero = false;
    while (k < spec.size() && spec[k] == '0') {
        zero = true;
        ++k;
    }
    const auto readNumber = [&](std::size_t& number) {
        for (; k < spec.size() && IsDigit(spec[k]); ++k) {
            number = number * 10 + static_cast<std::size_t>(spec[k] - '0');
            if (number > kPlainDigits) {
                return false;
            }
        }
        return true;
    };
    std::size_t width = 0;
    if (!readNumber(width)) {
        return false;
    }
    std::size_t precision = 0;
    const bool hasPrecision = k < spec.size() && spec[k] == '.';
    if (hasPrecision) {
        ++k;
        if (!readNumber(precision)) {
            return false;
        }
    }
    if (k != spec.size()) {
        return false;
    }
    const bool isSigned = conversion == 'd';
    const bool negative = isSigned && value < 0;
    std::uint32_t magnitude = static_cast<std::uint32_t>(value);
    if (negative) {
        magnitude = 0u - magnitude;
    }
    // The digits are written backwards from the end of `digits`, so that they end up
    // in reading order; decimal ones two at a time from a table of the pairs, with a
    // division by a constant.
    char digits[16];
    char* const end = digits + sizeof digits;
    char* first = end;
    if (isSigned) {
        if (magnitude != 0) {
            first = WriteDecimal(end, magnitude);
        }
    } else {
        const char* alphabet = conversion == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
        for (; magnitude != 0; magnitude >>= 4) {
            *--first = alphabet[magnitude & 15];
        }
    }
    // A zero precision prints no digits for zero.
    if (first == end && !(hasPrecision && precision == 0)) {
        *--first = '0';
    }
    const auto count = static_cast<std::size_t>(end - first);
    const char sign = negative ? '-' : (plus && isSigned ? '+' : '\0');
    const std::size_t zeros = precision > count ? precision - count : 0;
    const std::size_t body = (sign != '\0' ? 1 : 0) + zeros + count;
    const std::size_t pad = width > body ? width - body : 0;
    // The zero flag pads after the sign, unless the text is left-justified or has a precision.
    const bool zeroPad = zero && !left && !hasPrecision;
    length = 0;
    if (!left && !zeroPad) {
        std::memset(text, ' ', pad);
        length = pad;
    }
    if (sign != '\0') {
        text[length++] = sign;
    }
    const std::size_t leading = zeros + (zeroPad ? pad : 0);
    std::memset(text + length, '0', leading);
    length += leading;
    std::memcpy(text + length, first, count);
    length += count;
    if (left) {
        std::memset(text + length, ' ', pad);
        length += pad;
    }
    return true;
}

// Formats through the bounded buffer and appends the text, double-byte when asked;
// false, appending nothing, when the text would not fit.
bool FormatThroughPrintf(std::string_view spec, char conversion, const Value& value, bool fullWidth,
                         std::string& out);

bool FormatValue(std::string_view spec, char conversion, const Value& value, bool fullWidth, std::string& out)
{
    if (conversion == 'd' || conversion == 'x' || conversion == 'X') {
        // A width and a precision of kPlainDigits each, a sign and ten digits at most.
        char text[2 * kPlainDigits + 16];
        std::size_t length = 0;
        if (FormatInteger(spec, conversion, value.i, text, length)) {
            if (fullWidth) {
                AppendFullWidth(out, std::string_view(text, length));
            } else {
                out.append(text, length);
            }
            return true;
        }
    }
    return FormatThroughPrintf(spec, conversion, value, fullWidth, out);
}

// Apart, so that the plain integers above never set up its 12 KiB frame.
[[gnu::noinline]] bool FormatThroughPrintf(std::string_view spec, char conversion, const Value& value,
                                           bool fullWidth, std::string& out)
{
    const SpecNumbers numbers = ReadNumbers(spec);
    if (numbers.width >= kFormatBufferSize) {
        return false;
    }
    std::string format(spec);
    if (conversion == 's') {
        // A precision only bounds a text, which is shorter than the buffer anyway.
        if (numbers.hasPrecision && numbers.precision >= kFormatBufferSize) {
            format = format.substr(0, format.find('.'));
        }
    } else if (numbers.hasPrecision && numbers.precision >= kFormatBufferSize) {
        return false;
    }
    format += conversion;
    // On the stack and never cleared: snprintf ends what it writes, and this runs
    // for every formatted number the program shows.
    char buffer[kFormatBufferSize];
    int written = -1;
    switch (conversion) {
        case 'd':
            written = std::snprintf(buffer, sizeof buffer, format.c_str(), value.i);
            break;
        case 'x':
        case 'X':
            written = std::snprintf(buffer, sizeof buffer, format.c_str(), static_cast<unsigned>(value.i));
            break;
        case 'f':
            written = std::snprintf(buffer, sizeof buffer, format.c_str(), value.f);
            break;
        case 's':
            written = std::snprintf(buffer, sizeof buffer, format.c_str(), value.s->c_str());
            break;
        default:
            return false;
    }
    if (written < 0 || static_cast<std::size_t>(written) >= kFormatBufferSize) {
        return false;
    }
    const std::string_view text(buffer, static_cast<std::size_t>(written));
    if (fullWidth) {
        AppendFullWidth(out, text);
    } else {
        out += text;
    }
    return true;
}

bool Accepts(Variant variant, char c)
{
    switch (variant) {
        case Variant::Int:
            return c == 'd' || c == 'x' || c == 'X' || c == 'D';
        case Variant::Float:
            return c == 'f' || c == 'F';
        case Variant::String:
            return c == 's';
    }
    return false;
}

void Modulus(std::string_view format, Variant variant, const Value& value, std::string& out)
{
    const std::size_t start = out.size();
    const std::size_t n = format.size();
    std::size_t i = 0;
    while (i < n) {
        const char c = format[i];
        if (common::IsSJISLeadByte(c)) {
            // A lead byte without its trail byte pairs with the end of the text and is lost.
            if (i + 1 >= n) {
                break;
            }
            out += c;
            out += format[i + 1];
            i += 2;
            continue;
        }
        if (c != '%') {
            out += c;
            ++i;
            continue;
        }
        if (i + 1 < n && format[i + 1] == '%') {
            out += '%';
            i += 2;
            continue;
        }
        const std::size_t j = SkipFormatSpec(format, n, i + 1);
        // The conversion as written, percent sign first, without its letter.
        const std::string_view spec = format.substr(i, j - i);
        const std::size_t star = spec.find('*');
        if (star != std::string_view::npos) {
            if (variant == Variant::Int) {
                out += spec.substr(0, star);
                out += std::to_string(value.i);
                out += spec.substr(star + 1);
            } else {
                out += spec;
            }
            out += format.substr(j);
            break;
        }
        const char conversion = j < n ? format[j] : '\0';
        if (Accepts(variant, conversion)) {
            const bool fullWidth = conversion == 'D' || conversion == 'F';
            const char printfConversion = conversion == 'D' ? 'd' : conversion == 'F' ? 'f' : conversion;
            const bool tooLong = variant == Variant::String && value.s->size() >= kFormatBufferSize;
            if (tooLong || !FormatValue(spec, printfConversion, value, fullWidth, out)) {
                out += spec;
                out += conversion;
            }
            out += format.substr(std::min(j + 1, n));
            break;
        }
        if (variant == Variant::Int && conversion == 'b') {
            out += value.i != 0 ? "true" : "false";
            out += format.substr(std::min(j + 1, n));
            break;
        }
        if (variant == Variant::Int && conversion == 'c') {
            // The character's bytes up to its first zero byte; a negative code is
            // one byte, as every code up to 255 is.
            const auto code = static_cast<std::uint32_t>(value.i);
            const char high = static_cast<char>((code >> 8) & 0xFF);
            const char low = static_cast<char>(code & 0xFF);
            if (value.i > 255) {
                if (high != '\0') {
                    out += high;
                    if (low != '\0') {
                        out += low;
                    }
                }
            } else if (low != '\0') {
                out += low;
            }
            out += format.substr(std::min(j + 1, n));
            break;
        }
        out += '%';
        ++i;
    }
    // The result is a C text: it ends at its first NUL.
    const std::size_t nul = out.find('\0', start);
    if (nul != std::string::npos) {
        out.resize(nul);
    }
}

}  // namespace

std::size_t SkipFormatSpec(std::string_view format, std::size_t length, std::size_t j)
{
    length = std::min(length, format.size());
    if (j < length && (format[j] == '+' || format[j] == '-')) {
        ++j;
    }
    if (j < length && format[j] == '*') {
        ++j;
    } else if (j + 1 < length && format[j] == '0' && format[j + 1] == '*') {
        j += 2;
    } else {
        while (j < length && IsDigit(format[j])) {
            ++j;
        }
    }
    if (j < length && format[j] == '.') {
        ++j;
        if (j < length && format[j] == '*') {
            ++j;
        } else {
            while (j < length && IsDigit(format[j])) {
                ++j;
            }
        }
    }
    return j;
}

std::string ToFullWidth(std::string_view text)
{
    std::string out;
    out.reserve(text.size() * 2);
    AppendFullWidth(out, text);
    return out;
}

bool FormatCommonInt(std::string_view format, std::int32_t value, char* text, std::size_t capacity,
                     std::size_t& length)
{
    const char* const f = format.data();
    const std::size_t n = format.size();
    std::size_t i = 0;
    while (i < n && f[i] != '%') {
        const auto c = static_cast<unsigned char>(f[i]);
        if (c == 0 || c >= 0x80) {
            return false;
        }
        ++i;
    }
    std::size_t k = i + 1;
    if (k >= n) {
        return false;
    }
    bool left = false;
    bool plus = false;
    if (f[k] == '+' || f[k] == '-') {
        (f[k] == '-' ? left : plus) = true;
        ++k;
    }
    bool zero = false;
    while (k < n && f[k] == '0') {
        zero = true;
        ++k;
    }
    std::size_t width = 0;
    if (k < n && IsDigit(f[k])) {
        width = static_cast<std::size_t>(f[k] - '0');
        ++k;
        if (k < n && IsDigit(f[k])) {
            width = width * 10 + static_cast<std::size_t>(f[k] - '0');
            ++k;
        }
    }
    if (k >= n || f[k] != 'd') {
        return false;
    }
    // The text after the conversion, up to a NUL in it: the result is a C text.
    std::string_view rest = format.substr(k + 1);
    if (!rest.empty()) {
        if (const void* nul = std::memchr(rest.data(), 0, rest.size())) {
            rest = rest.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - rest.data()));
        }
    }
    const bool negative = value < 0;
    std::uint32_t magnitude = static_cast<std::uint32_t>(value);
    if (negative) {
        magnitude = 0u - magnitude;
    }
    static constexpr std::uint32_t kPowers[] = {1,      10,      100,      1000,      10000,
                                                100000, 1000000, 10000000, 100000000, 1000000000};
    // The count of decimal digits from the count of binary ones: 1233 / 4096 is just
    // above log10(2), and the table settles the one place left in doubt.
    const std::uint32_t nonzero = magnitude | 1u;
    const auto estimate = static_cast<std::size_t>(std::bit_width(nonzero) * 1233) >> 12;
    const std::size_t digits = estimate + (nonzero >= kPowers[estimate] ? 1 : 0);
    const char sign = negative ? '-' : (plus ? '+' : '\0');
    const std::size_t count = digits + (sign != '\0' ? 1 : 0);
    const std::size_t pad = width > count ? width - count : 0;
    length = i + count + pad + rest.size();
    if (length > capacity) {
        return false;
    }
    // Short pieces are copied by hand: a library call costs more than the few bytes.
    const auto copy = [](char* to, const char* from, std::size_t size) {
        if (size > 16) {
            std::memcpy(to, from, size);
            return;
        }
        for (std::size_t j = 0; j < size; ++j) {
            to[j] = from[j];
        }
    };
    copy(text, f, i);
    char* at = text + i;
    // Spaces go before the sign, zeros between it and the digits; a left-justified
    // number has its spaces after it.
    const bool zeroPad = zero && !left;
    if (!left && !zeroPad) {
        std::memset(at, ' ', pad);
        at += pad;
    }
    if (sign != '\0') {
        *at++ = sign;
    }
    if (zeroPad) {
        std::memset(at, '0', pad);
        at += pad;
    }
    at += digits;
    WriteDecimal(at, magnitude);
    if (left) {
        std::memset(at, ' ', pad);
        at += pad;
    }
    copy(at, rest.data(), rest.size());
    return true;
}

void AppendStringModulusIntGeneral(std::string& out, std::string_view format, std::int32_t value)
{
    Value v;
    v.i = value;
    Modulus(format, Variant::Int, v, out);
}

void AppendStringModulusInt(std::string& out, std::string_view format, std::int32_t value)
{
    char text[kCommonIntText];
    std::size_t length = 0;
    if (FormatCommonInt(format, value, text, sizeof text, length)) {
        out.append(text, length);
    } else {
        AppendStringModulusIntGeneral(out, format, value);
    }
}

void AppendStringModulusFloat(std::string& out, std::string_view format, float value)
{
    Value v;
    v.f = static_cast<double>(value);
    Modulus(format, Variant::Float, v, out);
}

std::string StringModulusInt(std::string_view format, std::int32_t value)
{
    std::string out;
    AppendStringModulusInt(out, format, value);
    return out;
}

std::string StringModulusFloat(std::string_view format, float value)
{
    std::string out;
    AppendStringModulusFloat(out, format, value);
    return out;
}

std::string FormatStringModulus(std::string_view format, const std::string& value)
{
    Value v;
    v.s = &value;
    std::string out;
    Modulus(format, Variant::String, v, out);
    return out;
}

}  // namespace ryn3vm
