// The "TextSurfaceManager" script library: the game's program measures how wide a
// character will be drawn.
#pragma once

#include <vector>

namespace ryn3vm {
class CLibraryTable;
class ScriptValue;
class ScriptArgument;
}  // namespace ryn3vm

namespace textsurface {

// Function 0 measures through the global manager; any other number answers none.
const ryn3vm::CLibraryTable& TextSurfaceManagerLibrary();
ryn3vm::ScriptValue* TextSurfaceManagerDispatch(ryn3vm::ScriptValue* result, int function,
                                                std::vector<ryn3vm::ScriptArgument>* frame);

}  // namespace textsurface
