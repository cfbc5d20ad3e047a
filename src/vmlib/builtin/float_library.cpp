#include "vmlib/builtin/float_library.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "vm/library_table.h"
#include "vm/script_value.h"
#include "vm/value_text.h"

namespace vmlib {

namespace {

using ryn3vm::CCallFrame;
using ryn3vm::ScriptValue;

// Widths and precisions up to this are formatted here, without building and
// reading the format text a second time; larger ones go through the machine's
// string format and its bounded buffer.
constexpr std::int32_t kDirectDigits = 64;

// "%", the zero-padded width when it is 1 or more, "." and the precision when it
// is 0 or more (printf's six digits otherwise), and the letter.
template <char kLetter>
ScriptValue Format(const CCallFrame& call)
{
    const float* value = call.RefFloat(0);
    const std::int32_t precision = call.Int(1);
    const std::int32_t width = call.Int(2);
    std::string format = "%";
    if (width >= 1) {
        format += "0" + std::to_string(width);
    }
    if (precision >= 0) {
        format += "." + std::to_string(precision);
    }
    const float number = value != nullptr ? *value : 0.0f;
    if (width <= kDirectDigits && precision <= kDirectDigits) {
        // The string format would hand snprintf this same text with "f".
        char buffer[kDirectDigits * 2 + 512];
        const int written =
            std::snprintf(buffer, sizeof buffer, (format + 'f').c_str(), static_cast<double>(number));
        if (written >= 0 && static_cast<std::size_t>(written) < sizeof buffer) {
            const std::string text(buffer, static_cast<std::size_t>(written));
            return ScriptValue::MakeString(kLetter == 'F' ? ryn3vm::ToFullWidth(text) : text);
        }
    }
    format += kLetter;
    return ScriptValue::MakeString(ryn3vm::StringModulusFloat(format, number));
}

const ryn3vm::SLibraryFunction kFunctions[] = {
    {0, "String", "string String(ref float value, int precision, int width)", &Format<'f'>},
    {1, "FullWidthString", "string FullWidthString(ref float value, int precision, int width)", &Format<'F'>},
};

const ryn3vm::CLibraryTable kTable("Float", kFunctions);

}  // namespace

const ryn3vm::CLibraryTable& FloatLibrary()
{
    return kTable;
}

ryn3vm::ScriptValue* FloatDispatch(ryn3vm::ScriptValue* result, int function,
                                   std::vector<ryn3vm::ScriptArgument>* frame)
{
    return kTable.Dispatch(result, function, frame);
}

}  // namespace vmlib
