// The "Int" script library: the methods of the int type, which turn the int
// variable of argument 0 into display text through the machine's string format.
#pragma once

#include <vector>

namespace ryn3vm {
class CLibraryTable;
class ScriptValue;
class ScriptArgument;
}  // namespace ryn3vm

namespace vmlib {

const ryn3vm::CLibraryTable& IntLibrary();
ryn3vm::ScriptValue* IntDispatch(ryn3vm::ScriptValue* result, int function,
                                 std::vector<ryn3vm::ScriptArgument>* frame);

}  // namespace vmlib
