// The "String" script library: the methods of the string type. Argument 0 is the
// string variable itself; functions 5-8 change it, every other one answers a new
// value. Functions 14-18 and 20 are the regular expressions.
#pragma once

#include <vector>

namespace ryn3vm {
class CLibraryTable;
class ScriptValue;
class ScriptArgument;
}  // namespace ryn3vm

namespace vmlib {

const ryn3vm::CLibraryTable& StringLibrary();
ryn3vm::ScriptValue* StringDispatch(ryn3vm::ScriptValue* result, int function,
                                    std::vector<ryn3vm::ScriptArgument>* frame);

}  // namespace vmlib
