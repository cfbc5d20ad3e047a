// The "PassRegister" script library over the table of registered sets.
#pragma once

#include <vector>

namespace ryn3vm {
class CLibraryTable;
class ScriptValue;
class ScriptArgument;
}  // namespace ryn3vm

namespace passregister {

const ryn3vm::CLibraryTable& PassRegisterLibrary();
ryn3vm::ScriptValue* PassRegisterDispatch(ryn3vm::ScriptValue* result, int function,
                                          std::vector<ryn3vm::ScriptArgument>* frame);

}  // namespace passregister
