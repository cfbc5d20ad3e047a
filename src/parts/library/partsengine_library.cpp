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

std::vector<std::size_t> CountDeclaredArguments()
{
    std::vector<std::size_t> counts;
    for (const ryn3vm::SLibraryFunction& entry : kFunctions) {
        counts.push_back(ryn3vm::CLibraryTable::CountParameters(entry.declaration));
    }
    return counts;
}

const std::vector<std::size_t> kArgumentCounts = CountDeclaredArguments();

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
    if (static_cast<unsigned>(function) >= static_cast<unsigned>(kPartsEngineFunctionCount)) {
        if (result != nullptr) {
            *result = ScriptValue::MakeNone();
        }
        return result;
    }
    // A frame that does not match the declaration is a program built against
    // another list: nothing of it is read, the function answers its default.
    const std::size_t given = arguments != nullptr ? arguments->size() : 0;
    const std::size_t declared = kArgumentCounts[static_cast<std::size_t>(function)];
    if (given != declared) {
        common::DebugOutputLine(common::Format(
            "【PartsEngine】 function %d (%s): called with %d arguments, declared %d"_sj, function,
            kFunctions[function].name, static_cast<int>(given), static_cast<int>(declared)));
        if (result != nullptr) {
            *result = PartsEngineDefault(function);
        }
        return result;
    }
    // The count matches the declaration, so the handler runs without the table's
    // own check.
    const ryn3vm::SLibraryFunction* entry = kTable.Find(function);
    if (entry == nullptr || entry->handler == nullptr) {
        return kTable.Dispatch(result, function, arguments);
    }
    ryn3vm::CLibraryTable::Run(result, entry->handler, ryn3vm::CCallFrame(kTable, function, arguments));
    return result;
}

}  // namespace partsengine
