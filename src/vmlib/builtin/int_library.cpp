#include "vmlib/builtin/int_library.h"

#include <cstdint>
#include <string>

#include "vm/library_table.h"
#include "vm/script_value.h"
#include "vm/value_text.h"

namespace vmlib {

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

template <char kLetter>
ScriptValue Format(const CCallFrame& call)
{
    const std::int32_t value = Receiver(call);
    const std::string format = "%" + WidthPart(call.Int(1)) + kLetter;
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

}  // namespace

const ryn3vm::CLibraryTable& IntLibrary()
{
    return kTable;
}

ryn3vm::ScriptValue* IntDispatch(ryn3vm::ScriptValue* result, int function,
                                 std::vector<ryn3vm::ScriptArgument>* frame)
{
    return kTable.Dispatch(result, function, frame);
}

}  // namespace vmlib
