/*
 * Lets scripts measure text: the table maps function number 0 to MeasureWidth, which unpacks the
 * call's arguments, asks the global manager and writes the width back.
 */
#include "images/text_surface_manager_library.h"

#include <cstdint>
#include <string>

#include "images/text_surface_manager.h"
#include "vm/library_table.h"

namespace textsurface {

namespace textsurfacelibrary {
namespace {

using ryn3vm::CCallFrame;
using ryn3vm::ScriptValue;

// Arguments 2 to 11 stand in the order of the property's constructor, and argument 1 is the
// reference that receives the width. The width is written even when the result is false.
ScriptValue MeasureWidth(const CCallFrame& call)
{
    const CTextSurfaceProperty property(call.Int(2), call.Int(3), call.Int(4), call.Int(5), call.Int(6),
                                        call.Float(7), call.Float(8), call.Int(9), call.Int(10),
                                        call.Int(11));
    int32_t width = 0;
    const bool exact = MeasureTextWidth(property, call.String(0), width);
    call.SetInt(1, width);
    return ScriptValue::MakeBool(exact);
}

// The declared parameter order has to match the indices that MeasureWidth reads.
const ryn3vm::SLibraryFunction kFunctions[] = {
    {0, "GetTextWidth",
     "bool GetTextWidth(string text, ref int width, int fontType, int size, int red, int green, int blue, "
     "float weight, float edgeWeight, int edgeRed, int edgeGreen, int edgeBlue)",
     &MeasureWidth},
};

const ryn3vm::CLibraryTable kTable("TextSurfaceManager", kFunctions);
// Defined after kTable because objects in one source file are initialised in order of definition.
const ryn3vm::CDirectHandlers kDirect(&TextSurfaceManagerDispatch, kTable);

}  // namespace
}  // namespace textsurfacelibrary

const ryn3vm::CLibraryTable& TextSurfaceManagerLibrary()
{
    return textsurfacelibrary::kTable;
}

ryn3vm::ScriptValue* TextSurfaceManagerDispatch(ryn3vm::ScriptValue* result, int function,
                                                std::vector<ryn3vm::ScriptArgument>* frame)
{
    return textsurfacelibrary::kTable.Dispatch(result, function, frame);
}

}  // namespace textsurface
