/*
 * Leads a script call from its function number to a handler, and supplies the failure values.
 * LumboEngineDispatch passes the call to kTable together with LumboEngineDefault, and the handlers
 * fall back on that same function when a plug-in or instance is not found. The default is read
 * from the kInfo row of the number. Saving and loading a scene do not use the table but go
 * straight to the engine object.
 */
#include "engine3d/library/lumboengine_library.h"

#include <iterator>

#include "base/debug_output.h"
#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "engine3d/library/lumboengine_handlers.h"
#include "engine3d/scene/app.h"

namespace lumboengine {

namespace lumboenginelibrary {
namespace {

using namespace library;

// The number is part of the type, so the answer does not depend on the frame, which is not read.
template <int Number>
ScriptValue DefaultOnly(const ryn3vm::CCallFrame&)
{
    return LumboEngineDefault(Number);
}

#include "lumboengine_table.inc"

// LumboEngineFunctionInfo checks a number against the constant alone before indexing kInfo, so a
// shorter array would be read past its end.
static_assert(std::size(kFunctions) == kLumboEngineFunctionCount);
static_assert(std::size(kInfo) == kLumboEngineFunctionCount);

const ryn3vm::CLibraryTable kTable("LumboEngine", kFunctions);
// Must stay below kTable: objects of one source file are initialised from top to bottom, and this
// one is built from the table.
const ryn3vm::CDirectHandlers kDirect(&LumboEngineDispatch, kTable, true);

}  // namespace
}  // namespace lumboenginelibrary

const ryn3vm::CLibraryTable& LumboEngineLibrary()
{
    return lumboenginelibrary::kTable;
}

const SLumboFunctionInfo* LumboEngineFunctionInfo(int number)
{
    return number >= 0 && number < kLumboEngineFunctionCount ? &lumboenginelibrary::kInfo[number] : nullptr;
}

ScriptValue LumboEngineDefault(int number)
{
    const SLumboFunctionInfo* info = LumboEngineFunctionInfo(number);
    if (info == nullptr) {
        return ScriptValue::MakeNone();
    }
    switch (info->result) {
        case ELumboResult::Void:
            return ScriptValue::MakeTyped(0);
        case ELumboResult::Int:
            return ScriptValue::MakeInt(info->defaultInt);
        case ELumboResult::Float:
            return ScriptValue::MakeFloat(info->defaultFloat);
        case ELumboResult::Bool:
            // Bool rows share defaultInt with the int rows; 0 means false and any other value
            // true.
            return ScriptValue::MakeBool(info->defaultInt != 0);
        case ELumboResult::String:
            return ScriptValue::MakeString(info->defaultString);
        case ELumboResult::StringArray:
            return ScriptValue::MakeStringArray({});
    }
    // Reached only when the row holds a value that is none of the enumerators.
    return ScriptValue::MakeNone();
}

ScriptValue* LumboEngineDispatch(ScriptValue* result, int function, std::vector<ScriptArgument>* arguments)
{
    return lumboenginelibrary::kTable.DispatchDeclared(result, function, arguments, &LumboEngineDefault);
}

bool SavePluginScene(int32_t plugin, fileimage::CFileImageMaker& maker)
{
    CApp* app = GetApp();
    return app != nullptr && app->SavePluginScene(plugin, maker);
}

bool LoadPluginScene(int32_t plugin, fileimage::CFileImageAnalyser& analyser)
{
    CApp* app = GetApp();
    return app != nullptr && app->LoadPluginScene(plugin, analyser);
}

}  // namespace lumboengine
