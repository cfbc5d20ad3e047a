// The "Delegate" script library: setting, adding and removing the methods of
// the program's delegate values, comparing them and listing their names.
#pragma once

#include <vector>

namespace ryn3vm {
class CLibraryTable;
class ScriptValue;
class ScriptArgument;
}  // namespace ryn3vm

namespace vmlib {

const ryn3vm::CLibraryTable& DelegateLibrary();
ryn3vm::ScriptValue* DelegateDispatch(ryn3vm::ScriptValue* result, int function,
                                      std::vector<ryn3vm::ScriptArgument>* frame);

}  // namespace vmlib
