// The "VSFile" script library over the one value file in use.
#pragma once

#include <vector>

namespace ryn3vm {
class CLibraryTable;
class ScriptValue;
class ScriptArgument;
}  // namespace ryn3vm

namespace vsfile {

const ryn3vm::CLibraryTable& VSFileLibrary();
ryn3vm::ScriptValue* VSFileDispatch(ryn3vm::ScriptValue* result, int function,
                                    std::vector<ryn3vm::ScriptArgument>* frame);

}  // namespace vsfile
