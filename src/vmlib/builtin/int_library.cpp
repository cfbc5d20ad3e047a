#include "vmlib/builtin/int_library.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "vm/library_table.h"
#include "vm/script_value.h"
#include "vm/value_text.h"

namespace vmlib {

namespace intlibrary {
namespace {

using ryn3vm::CCallFrame;
using ryn3vm::ScriptValue;

std::int32_t Receiver(const CCallFrame& call)
{
    const std::int32_t* value = call.RefInt(0);
    return value != nullptr ? *value : 0;
}

// "%" and, for a width of 1 or more, "0" and the width, so the zeros pad.
std::string WidthPart(std::int32_t width)
{
    return width >= 1 ? "0" + std::to_string(width) : std::string();
}

// Widths up to this are formatted here, with exactly the text the machine's
// string format gives for "%0Wd", "%0WX" and "%0Wx": numbers are shown every
// frame, and the format text need not be built and read again each time.
constexpr std::int32_t kDirectWidth = 64;

// The text of Direct in `buffer`, which holds kDirectWidth + 16 bytes.
std::string_view DirectInto(char* buffer, std::int32_t value, std::int32_t width, char letter)
{
    char digits[16];
    const bool decimal = letter == 'd' || letter == 'D';
    const bool negative = decimal && value < 0;
    const std::uint32_t magnitude =
        negative ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
    const auto result = std::to_chars(digits, digits + sizeof digits, magnitude, decimal ? 10 : 16);
    const auto count = static_cast<std::int32_t>(result.ptr - digits);
    if (letter == 'X') {
        for (char* c = digits; c != result.ptr; ++c) {
            if (*c >= 'a' && *c <= 'f') {
                *c = static_cast<char>(*c - 'a' + 'A');
            }
        }
    }
    const std::int32_t zeros = std::max(0, width - count - (negative ? 1 : 0));
    char* out = buffer;
    if (negative) {
        *out++ = '-';
    }
    std::memset(out, '0', static_cast<std::size_t>(zeros));
    out += zeros;
    std::memcpy(out, digits, static_cast<std::size_t>(count));
    out += count;
    return std::string_view(buffer, static_cast<std::size_t>(out - buffer));
}

template <char kLetter>
ScriptValue Format(const CCallFrame& call)
{
    const std::int32_t value = Receiver(call);
    const std::int32_t width = call.Int(1);
    if (width <= kDirectWidth) {
        // Sign, zeros and at most eleven digits.
        char buffer[kDirectWidth + 16];
        const std::string_view text = DirectInto(buffer, value, width, kLetter);
        if constexpr (kLetter == 'D') {
            return ScriptValue::MakeString(ryn3vm::ToFullWidth(std::string(text)));
        } else {
            return ScriptValue::MakeString(text);
        }
    }
    const std::string format = "%" + WidthPart(width) + kLetter;
    return ScriptValue::MakeString(ryn3vm::StringModulusInt(format, value));
}

ScriptValue Character(const CCallFrame& call)
{
    return ScriptValue::MakeString(ryn3vm::StringModulusInt("%c", Receiver(call)));
}

const ryn3vm::SLibraryFunction kFunctions[] = {
    {0, "String", "string String(ref int value, int width)", &Format<'d'>},
    {1, "FullWidthString", "string FullWidthString(ref int value, int width)", &Format<'D'>},
    {2, "HexString", "string HexString(ref int value, int width)", &Format<'X'>},
    {3, "LowerHexString", "string LowerHexString(ref int value, int width)", &Format<'x'>},
    {4, "Character", "string Character(ref int value)", &Character},
};

const ryn3vm::CLibraryTable kTable("Int", kFunctions);
const ryn3vm::CDirectHandlers kDirect(&IntDispatch, kTable);

}  // namespace
}  // namespace intlibrary

const ryn3vm::CLibraryTable& IntLibrary()
{
    return intlibrary::kTable;
}

ryn3vm::ScriptValue* IntDispatch(ryn3vm::ScriptValue* result, int function,
                                 std::vector<ryn3vm::ScriptArgument>* frame)
{
    return intlibrary::kTable.Dispatch(result, function, frame);
}

}  // namespace vmlib
