// The "CommonSystemData" script library over the common system data.
#pragma once

#include <vector>

namespace ryn3vm {
class CLibraryTable;
class ScriptValue;
class ScriptArgument;
}  // namespace ryn3vm

namespace commonsystemdata {

const ryn3vm::CLibraryTable& CommonSystemDataLibrary();
ryn3vm::ScriptValue* CommonSystemDataDispatch(ryn3vm::ScriptValue* result, int function,
                                              std::vector<ryn3vm::ScriptArgument>* frame);

}  // namespace commonsystemdata
