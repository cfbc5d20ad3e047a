// The "LumboEngine" script library: the 248 functions through which the game's
// program drives the 3-D layers. Its table is made by the build from
// lumboengine_functions.tsv; every function works on the engine object, one
// of its plug-ins' scenes or one instance of such a scene.
#pragma once

#include <cstdint>
#include <vector>

#include "vm/library_table.h"
#include "vm/script_argument.h"
#include "vm/script_value.h"

namespace fileimage {
class CFileImageMaker;
class CFileImageAnalyser;
}  // namespace fileimage

namespace lumboengine {

using ryn3vm::ScriptArgument;
using ryn3vm::ScriptValue;

enum class ELumboResult { Void, Int, Float, Bool, String, StringArray };

// What the leading arguments name: the plug-in number P, P and the instance
// number I, the engine object, or nothing.
enum class ELumboResolver { None, Engine, Plugin, Instance };

struct SLumboFunctionInfo {
    ELumboResult result;
    // The result when P or I names nothing and for a frame that does not match
    // the declaration: int and bool in defaultInt.
    std::int32_t defaultInt;
    float defaultFloat;
    const char* defaultString;
    ELumboResolver resolver;
    // Bound to its default only, for now.
    bool later;
};

inline constexpr int kLumboEngineFunctionCount = 248;

const ryn3vm::CLibraryTable& LumboEngineLibrary();
// Null outside 0-247.
const SLumboFunctionInfo* LumboEngineFunctionInfo(int number);
// The function's failure value; none outside 0-247.
ScriptValue LumboEngineDefault(int number);

ScriptValue* LumboEngineDispatch(ScriptValue* result, int function, std::vector<ScriptArgument>* arguments);

// The 3-D layer part's scene inside the parts save data: false without the
// engine object or for a number naming no plug-in (nothing written or read).
bool SavePluginScene(int32_t plugin, fileimage::CFileImageMaker& maker);
bool LoadPluginScene(int32_t plugin, fileimage::CFileImageAnalyser& analyser);

}  // namespace lumboengine
