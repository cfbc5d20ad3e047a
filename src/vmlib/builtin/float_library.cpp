#include "vmlib/builtin/float_library.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <system_error>

#include "vm/library_table.h"
#include "vm/script_value.h"
#include "vm/value_text.h"

namespace vmlib {

namespace floatlibrary {
namespace {

using ryn3vm::CCallFrame;
using ryn3vm::ScriptValue;

// Widths and precisions up to this are formatted here, without building and
// reading the format text a second time; larger ones go through the machine's
// string format and its bounded buffer.
constexpr std::int32_t kDirectDigits = 64;

// printf's "%0W.Pf" for a finite number: the digits (to_chars in fixed form
// rounds exactly as printf does), then zeros after the sign up to the width.
// Numbers are shown every frame; this builds no format text and parses none.
std::string Fixed(float number, std::int32_t precision, std::int32_t width)
{
    char digits[kDirectDigits + 64];
    const auto result = std::to_chars(digits, digits + sizeof digits, static_cast<double>(number),
                                      std::chars_format::fixed, precision >= 0 ? precision : 6);
    if (result.ec != std::errc()) {
        return std::string();
    }
    const auto count = static_cast<std::int32_t>(result.ptr - digits);
    const bool negative = digits[0] == '-';
    const std::int32_t zeros = std::max(0, width - count);
    std::string text;
    text.reserve(static_cast<std::size_t>(count + zeros));
    if (negative) {
        text += '-';
    }
    text.append(static_cast<std::size_t>(zeros), '0');
    text.append(digits + (negative ? 1 : 0), result.ptr);
    return text;
}

// "%", the zero-padded width when it is 1 or more, "." and the precision when it
// is 0 or more (printf's six digits otherwise), and the letter.
template <char kLetter>
ScriptValue Format(const CCallFrame& call)
{
    const float* value = call.RefFloat(0);
    const std::int32_t precision = call.Int(1);
    const std::int32_t width = call.Int(2);
    const float number = value != nullptr ? *value : 0.0f;
    // Infinities and NaN keep printf's own spelling and its blank padding.
    if (width <= kDirectDigits && precision <= kDirectDigits && std::isfinite(number)) {
        const std::string text = Fixed(number, precision, width);
        if (!text.empty()) {
            return ScriptValue::MakeString(kLetter == 'F' ? ryn3vm::ToFullWidth(text) : text);
        }
    }
    std::string format = "%";
    if (width >= 1) {
        format += "0" + std::to_string(width);
    }
    if (precision >= 0) {
        format += "." + std::to_string(precision);
    }
    format += kLetter;
    return ScriptValue::MakeString(ryn3vm::StringModulusFloat(format, number));
}

const ryn3vm::SLibraryFunction kFunctions[] = {
    {0, "String", "string String(ref float value, int precision, int width)", &Format<'f'>},
    {1, "FullWidthString", "string FullWidthString(ref float value, int precision, int width)", &Format<'F'>},
};

const ryn3vm::CLibraryTable kTable("Float", kFunctions);
const ryn3vm::CDirectHandlers kDirect(&FloatDispatch, kTable);

}  // namespace
}  // namespace floatlibrary

const ryn3vm::CLibraryTable& FloatLibrary()
{
    return floatlibrary::kTable;
}

ryn3vm::ScriptValue* FloatDispatch(ryn3vm::ScriptValue* result, int function,
                                   std::vector<ryn3vm::ScriptArgument>* frame)
{
    return floatlibrary::kTable.Dispatch(result, function, frame);
}

}  // namespace vmlib
