/*
 * Answers the script calls of the "ADVEngine" library, mostly by passing them to the global
 * scenario engine and its current function. A call's number picks a row of kFunctions, whose
 * handler reads its arguments by position from the call frame and wraps the answer in a
 * ScriptValue. The handlers keep no state of their own: a load changes the function held by the
 * engine, and later line queries read that same function. A script therefore loads first and walks
 * the lines afterwards.
 */
#include "data/adv_engine_library.h"

#include <cstdint>
#include <string>

#include "data/adv_editor.h"
#include "data/adv_engine.h"
#include "vm/library_table.h"
#include "vm/obj_type.h"
#include "vm/page_interfaces.h"

namespace advengine {

namespace advenginelibrary {
namespace {

using ryn3vm::CCallFrame;
using ryn3vm::ScriptValue;

ScriptValue Void()
{
    return ScriptValue::MakeTyped(ryn3vm::typecode::kVoid);
}

// The pointer leads into the engine object, so handlers fetch it anew on each call; one kept
// across Destroy or a second Create would dangle. Null stands for "no engine".
CFunctionSyntax* Function()
{
    CADVEngine* engine = CADVEngine::Get();
    return engine != nullptr ? &engine->GetFunction() : nullptr;
}

ScriptValue GetFunctionNames(const CCallFrame& call)
{
    // Listing the names does not go through Function() or the engine here, so a missing engine
    // does not stop it.
    const std::vector<std::string> names = ListFunctionNames(call.String(0));
    IVMArray* array = call.Array(1);
    if (array == nullptr) {
        return Void();
    }
    // Sized before filling: three names ask for three elements, written at 0 to 2.
    array->Realloc(static_cast<int>(names.size()));
    for (std::size_t i = 0; i < names.size(); ++i) {
        array->SetString(static_cast<int>(i), names[i].c_str());
    }
    return Void();
}

ScriptValue Load(const CCallFrame& call)
{
    CADVEngine* engine = CADVEngine::Get();
    // Without an engine the && stops early and the name is not even read from the frame.
    return ScriptValue::MakeBool(engine != nullptr && engine->Load(call.String(0)));
}

ScriptValue LoadFromFile(const CCallFrame& call)
{
    CADVEngine* engine = CADVEngine::Get();
    // Outside development mode the engine answers true without loading, so true here does not
    // prove that a function is now current.
    return ScriptValue::MakeBool(engine != nullptr && engine->LoadFromFile(call.String(0), call.String(1)));
}

ScriptValue Clear(const CCallFrame&)
{
    if (CFunctionSyntax* function = Function()) {
        function->Clear();
    }
    return Void();
}

ScriptValue HasIf(const CCallFrame&)
{
    const CFunctionSyntax* function = Function();
    return ScriptValue::MakeBool(function != nullptr && function->HasIf());
}

ScriptValue GetLineCount(const CCallFrame&)
{
    const CFunctionSyntax* function = Function();
    return ScriptValue::MakeInt(function != nullptr ? function->GetLineCount() : 0);
}

// One body for the string getters that take a line. The getter is a template parameter, so each
// instantiation is a plain function whose address fits the table. The line goes through as the
// script gave it; its range is the getter's matter.
template <std::string (CFunctionSyntax::*kRead)(std::int32_t) const>
ScriptValue LineString(const CCallFrame& call)
{
    const CFunctionSyntax* function = Function();
    return ScriptValue::MakeString(function != nullptr ? (function->*kRead)(call.Int(0)) : std::string());
}

// The int twin of LineString. With no engine it answers 0, which a script cannot tell from a
// getter's own 0.
template <std::int32_t (CFunctionSyntax::*kRead)(std::int32_t) const>
ScriptValue LineInt(const CCallFrame& call)
{
    const CFunctionSyntax* function = Function();
    return ScriptValue::MakeInt(function != nullptr ? (function->*kRead)(call.Int(0)) : 0);
}

// Named apart from its script name because a handler called OpenEditor would hide the OpenEditor
// function it calls.
ScriptValue OpenLineInEditor(const CCallFrame& call)
{
    const CFunctionSyntax* function = Function();
    if (function != nullptr && !function->GetSourcePath().empty()) {
        const std::int32_t line = call.Int(0);
        // The script's line counts within the loaded function; the two getters turn it into the
        // place in the source file.
        OpenEditor(function->GetSourcePath(), function->GetLineNumber(line), function->GetLineColumn(line));
    }
    return Void();
}

// Reads its argument, drops it and answers true, even without an engine.
ScriptValue Nothing(const CCallFrame& call)
{
    call.Int(0);
    return ScriptValue::MakeBool(true);
}

ScriptValue GetParameterCode(const CCallFrame& call)
{
    CADVEngine* engine = CADVEngine::Get();
    return ScriptValue::MakeInt(engine != nullptr ? engine->GetParameterCode(call.Int(0)) : 0);
}

ScriptValue GetArgumentInt(const CCallFrame& call)
{
    CADVEngine* engine = CADVEngine::Get();
    std::int32_t* out = call.RefInt(0);
    // The engine fills a local, and *out is assigned only after success, so the script's variable
    // keeps its old value when the answer is false.
    std::int32_t value = 0;
    // The reference is argument 0 of the script call, so the line and the argument index sit at 1
    // and 2.
    if (engine == nullptr || out == nullptr || !engine->GetArgumentInt(value, call.Int(1), call.Int(2))) {
        return ScriptValue::MakeBool(false);
    }
    *out = value;
    return ScriptValue::MakeBool(true);
}

ScriptValue GetArgumentFloat(const CCallFrame& call)
{
    CADVEngine* engine = CADVEngine::Get();
    float* out = call.RefFloat(0);
    float value = 0.0f;
    if (engine == nullptr || out == nullptr || !engine->GetArgumentFloat(value, call.Int(1), call.Int(2))) {
        return ScriptValue::MakeBool(false);
    }
    *out = value;
    return ScriptValue::MakeBool(true);
}

ScriptValue GetArgumentBool(const CCallFrame& call)
{
    CADVEngine* engine = CADVEngine::Get();
    // A reference to a bool or to an int: both are one 32-bit slot.
    std::int32_t* out = call.RefInt(0);
    // A C++ bool may be narrower than the script's slot, so the result is kept apart and stored as
    // a full 1 or 0.
    bool value = false;
    if (engine == nullptr || out == nullptr || !engine->GetArgumentBool(value, call.Int(1), call.Int(2))) {
        return ScriptValue::MakeBool(false);
    }
    *out = value ? 1 : 0;
    return ScriptValue::MakeBool(true);
}

ScriptValue GetArgumentString(const CCallFrame& call)
{
    CADVEngine* engine = CADVEngine::Get();
    IString* out = call.RefString(0);
    std::string value;
    if (engine == nullptr || out == nullptr || !engine->GetArgumentString(value, call.Int(1), call.Int(2))) {
        return ScriptValue::MakeBool(false);
    }
    out->SetText(value.c_str());
    return ScriptValue::MakeBool(true);
}

// A bool getter matches neither LineString nor LineInt, so it has its own handler.
ScriptValue GetIfLowerCase(const CCallFrame& call)
{
    const CFunctionSyntax* function = Function();
    return ScriptValue::MakeBool(function != nullptr && function->GetIfLowerCase(call.Int(0)));
}

ScriptValue GetAttribute(const CCallFrame& call)
{
    const CFunctionSyntax* function = Function();
    return ScriptValue::MakeString(function != nullptr ? function->GetAttribute(call.String(0))
                                                       : std::string());
}

// A handler's positions must follow the declaration in its row: for "ref int out, int line, int
// argument" they are 0, 1 and 2. The numbers run from 0 to 21 in row order, and changing one
// changes which handler a call reaches.
const ryn3vm::SLibraryFunction kFunctions[] = {
    {0, "GetFunctionNames", "void GetFunctionNames(string path, array<string> names)", &GetFunctionNames},
    {1, "Load", "bool Load(string name)", &Load},
    {2, "LoadFromFile", "bool LoadFromFile(string path, string name)", &LoadFromFile},
    {3, "Clear", "void Clear()", &Clear},
    {4, "HasIf", "bool HasIf()", &HasIf},
    {5, "GetLineCount", "int GetLineCount()", &GetLineCount},
    {6, "GetLineText", "string GetLineText(int line)", &LineString<&CFunctionSyntax::GetLineText>},
    {7, "OpenEditor", "void OpenEditor(int line)", &OpenLineInEditor},
    {8, "GetLineKind", "int GetLineKind(int line)", &LineInt<&CFunctionSyntax::GetLineKind>},
    {9, "GetMessage", "string GetMessage(int line)", &LineString<&CFunctionSyntax::GetMessage>},
    {10, "Nothing", "bool Nothing(int value)", &Nothing},
    {11, "GetCalledName", "string GetCalledName(int line)", &LineString<&CFunctionSyntax::GetCalledName>},
    {12, "GetParameterCode", "int GetParameterCode(int line)", &GetParameterCode},
    {13, "GetArgumentInt", "bool GetArgumentInt(ref int out, int line, int argument)", &GetArgumentInt},
    {14, "GetArgumentFloat", "bool GetArgumentFloat(ref float out, int line, int argument)",
     &GetArgumentFloat},
    {15, "GetArgumentBool", "bool GetArgumentBool(ref bool out, int line, int argument)", &GetArgumentBool},
    {16, "GetArgumentString", "bool GetArgumentString(ref string out, int line, int argument)",
     &GetArgumentString},
    {17, "GetIfFunction", "string GetIfFunction(int line)", &LineString<&CFunctionSyntax::GetIfFunction>},
    {18, "GetIfString", "string GetIfString(int line)", &LineString<&CFunctionSyntax::GetIfString>},
    {19, "GetIfNumber", "int GetIfNumber(int line)", &LineInt<&CFunctionSyntax::GetIfNumber>},
    {20, "GetIfLowerCase", "bool GetIfLowerCase(int line)", &GetIfLowerCase},
    {21, "GetAttribute", "string GetAttribute(string key)", &GetAttribute},
};

const ryn3vm::CLibraryTable kTable(kADVEngineLibraryName, kFunctions);
// Must stand below kTable: objects in one source file are initialised in order of declaration, and
// this one is given the table.
const ryn3vm::CDirectHandlers kDirect(&ADVEngineDispatch, kTable);

}  // namespace
}  // namespace advenginelibrary

const ryn3vm::CLibraryTable& ADVEngineLibrary()
{
    return advenginelibrary::kTable;
}

// A free function, so that its address can be handed to kDirect; the choice of handler is left to
// kTable.
ryn3vm::ScriptValue* ADVEngineDispatch(ryn3vm::ScriptValue* result, int function,
                                       std::vector<ryn3vm::ScriptArgument>* frame)
{
    return advenginelibrary::kTable.Dispatch(result, function, frame);
}

}  // namespace advengine
