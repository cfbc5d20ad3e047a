#include "parts/library/partsengine_library.h"

#include <iterator>

#include "base/debug_output.h"
#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "parts/library/partsengine_handlers.h"

namespace partsengine {

namespace {

using namespace library;

template <int Number>
ScriptValue DefaultOnly(const ryn3vm::CCallFrame&)
{
    return PartsEngineDefault(Number);
}

#include "partsengine_table.inc"

static_assert(std::size(kFunctions) == kPartsEngineFunctionCount);
static_assert(std::size(kInfo) == kPartsEngineFunctionCount);

const ryn3vm::CLibraryTable kTable("PartsEngine", kFunctions);

}  // namespace

const ryn3vm::CLibraryTable& PartsEngineLibrary()
{
    return kTable;
}

const SPartsFunctionInfo* PartsEngineFunctionInfo(int number)
{
    return number >= 0 && number < kPartsEngineFunctionCount ? &kInfo[number] : nullptr;
}

ScriptValue PartsEngineDefault(int number)
{
    const SPartsFunctionInfo* info = PartsEngineFunctionInfo(number);
    if (info == nullptr) {
        return ScriptValue::MakeNone();
    }
    switch (info->result) {
        case EPartsResult::Void:
            return ScriptValue::MakeTyped(0);
        case EPartsResult::Int:
            return ScriptValue::MakeInt(info->defaultInt);
        case EPartsResult::Float:
            return ScriptValue::MakeFloat(info->defaultFloat);
        case EPartsResult::Bool:
            return ScriptValue::MakeBool(info->defaultInt != 0);
        case EPartsResult::String:
            return ScriptValue::MakeString(info->defaultString);
    }
    return ScriptValue::MakeNone();
}

ScriptValue* PartsEngineDispatch(ScriptValue* result, int function, std::vector<ScriptArgument>* arguments)
{
    return kTable.DispatchDeclared(result, function, arguments, &PartsEngineDefault);
}

}  // namespace partsengine
