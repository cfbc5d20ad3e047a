// The "OzrelInputEngine" script library: the mouse, the wheel, the key states
// and the joysticks for the game's program.
#pragma once

#include <vector>

namespace ryn3vm {
class CLibraryTable;
class ScriptValue;
class ScriptArgument;
}  // namespace ryn3vm

namespace ozrel {

const ryn3vm::CLibraryTable& OzrelInputEngineLibrary();
ryn3vm::ScriptValue* OzrelInputEngineDispatch(ryn3vm::ScriptValue* result, int function,
                                              std::vector<ryn3vm::ScriptArgument>* frame);

}  // namespace ozrel
