// The "PartsEngine" script library: the 808 functions through which the game's
// program drives the parts engine. Its table is made by the build from
// partsengine_functions.tsv.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "vm/library_table.h"
#include "vm/script_argument.h"
#include "vm/script_value.h"

namespace partsengine {

using ryn3vm::ScriptArgument;
using ryn3vm::ScriptValue;

enum class EPartsResult { Void, Int, Float, Bool, String };

// How a function finds what it works on from its arguments.
enum class EPartsResolver { None, Engine, Activity, Message, Component, View, Sprite };

struct SPartsFunctionInfo {
    EPartsResult result;
    // The result when nothing is found and for a frame that does not match
    // the declaration: int and bool in defaultInt.
    std::int32_t defaultInt;
    float defaultFloat;
    const char* defaultString;
    EPartsResolver resolver;
    // The parts type of View, the sprite kind of Sprite; -1 otherwise.
    std::int32_t type;
    // Bound to its default only, for now.
    bool later;
};

inline constexpr int kPartsEngineFunctionCount = 808;

const ryn3vm::CLibraryTable& PartsEngineLibrary();
// Null outside 0-807.
const SPartsFunctionInfo* PartsEngineFunctionInfo(int number);

namespace detail {
extern const std::array<EPartsResult, kPartsEngineFunctionCount> kPartsEngineResults;
}  // namespace detail

// The declared result of a function in 0-807, read where handlers answer, once a call.
inline EPartsResult PartsEngineResult(int number)
{
    return detail::kPartsEngineResults[static_cast<std::size_t>(number)];
}
// The function's default result; none outside 0-807.
ScriptValue PartsEngineDefault(int number);

ScriptValue* PartsEngineDispatch(ScriptValue* result, int function, std::vector<ScriptArgument>* arguments);

}  // namespace partsengine
