#include "parts/library/partsengine_library.h"

#include <array>
#include <cstddef>
#include <iterator>
#include <new>

#include "base/debug_output.h"
#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "parts/library/partsengine_handlers.h"

namespace partsengine {

namespace partsenginelibrary {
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

// Rows that partsgen gives a word form are served from the machine's words as well: the machine runs
// their calls in place, reading the arguments where they lie. Only a handler that never reaches the
// machine has one (no call of the program, no page of it, no message window's text, which asks the
// program for its speed and colour): the accessors of the common model, which find or make a part and
// read or store one field, and the handlers the list marks fn:words (see WordFormOf in tools/partsgen).
const ryn3vm::CLibraryTable kTable("PartsEngine", kFunctions);
const ryn3vm::CDirectHandlers kDirect(&PartsEngineDispatch, kTable, true);

// What a call needs of its row, by number: the handler and the declared parameter count.
struct SCallEntry {
    ryn3vm::LibraryHandler handler = nullptr;
    std::size_t parameters = 0;
};

const std::array<SCallEntry, kPartsEngineFunctionCount> kCallEntries = [] {
    std::array<SCallEntry, kPartsEngineFunctionCount> entries{};
    for (const ryn3vm::SLibraryFunction& row : kFunctions) {
        entries[static_cast<std::size_t>(row.number)] = {
            row.handler, ryn3vm::CLibraryTable::CountParameters(row.declaration)};
    }
    return entries;
}();

}  // namespace
}  // namespace partsenginelibrary

namespace detail {

const std::array<EPartsResult, kPartsEngineFunctionCount> kPartsEngineResults = [] {
    std::array<EPartsResult, kPartsEngineFunctionCount> results{};
    for (std::size_t i = 0; i < results.size(); ++i) {
        results[i] = partsenginelibrary::kInfo[i].result;
    }
    return results;
}();

}  // namespace detail

const ryn3vm::CLibraryTable& PartsEngineLibrary()
{
    return partsenginelibrary::kTable;
}

const SPartsFunctionInfo* PartsEngineFunctionInfo(int number)
{
    return number >= 0 && number < kPartsEngineFunctionCount ? &partsenginelibrary::kInfo[number] : nullptr;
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

// A program calls the library millions of times a second, nearly always as it is declared and into an empty
// result: that call goes straight from the number to its handler, whose result is made in place. Anything
// else (a number outside the list, a frame of another length, a result holding something) takes the table's
// own path, which writes the debug line and answers the failure value.
ScriptValue* PartsEngineDispatch(ScriptValue* result, int function, std::vector<ScriptArgument>* arguments)
{
    const auto number = static_cast<std::size_t>(static_cast<unsigned>(function));
    if (number < partsenginelibrary::kCallEntries.size() && arguments != nullptr && result != nullptr &&
        result->type == -1 && result->nativeOut == nullptr && !result->chained) {
        const partsenginelibrary::SCallEntry& entry = partsenginelibrary::kCallEntries[number];
        if (arguments->size() == entry.parameters) {
            const ryn3vm::CCallFrame call(partsenginelibrary::kTable, function, arguments);
            // The empty result owns nothing, so it is made anew over itself without being ended first.
            try {
                ::new (static_cast<void*>(result)) ScriptValue(entry.handler(call));
            } catch (...) {
                ::new (static_cast<void*>(result)) ScriptValue();
                throw;
            }
            return result;
        }
    }
    return partsenginelibrary::kTable.DispatchDeclared(result, function, arguments, &PartsEngineDefault);
}

}  // namespace partsengine
