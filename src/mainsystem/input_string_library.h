// The "InputString" script library: typed text and the input method for the
// game's program, over the main window's text-input object.
#pragma once

#include <vector>

namespace ryn3vm {
class CLibraryTable;
class ScriptValue;
class ScriptArgument;
}  // namespace ryn3vm

namespace inputstring {

const ryn3vm::CLibraryTable& InputStringLibrary();
ryn3vm::ScriptValue* InputStringDispatch(ryn3vm::ScriptValue* result, int function,
                                         std::vector<ryn3vm::ScriptArgument>* frame);

}  // namespace inputstring
