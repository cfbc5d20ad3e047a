// The "CGManager" script library: the game's program asks whether a CG exists and how large it is.
#pragma once

#include <vector>

namespace ryn3vm {
class CLibraryTable;
class ScriptValue;
class ScriptArgument;
}  // namespace ryn3vm

namespace cgmanager {

// Functions 0-3 answer through the global manager; without one they answer false or 0 and write
// nothing. Any other number reads nothing and answers none.
const ryn3vm::CLibraryTable& CGManagerLibrary();
ryn3vm::ScriptValue* CGManagerDispatch(ryn3vm::ScriptValue* result, int function,
                                       std::vector<ryn3vm::ScriptArgument>* frame);

}  // namespace cgmanager
