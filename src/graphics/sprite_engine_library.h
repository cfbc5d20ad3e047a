// The "VosketSpriteEngine" script library: the program builds each frame, reads the frame rate, runs screen
// transitions, places the view and sets the pacing switches.
#pragma once

#include <vector>

namespace ryn3vm {
class CLibraryTable;
class ScriptValue;
class ScriptArgument;
}  // namespace ryn3vm

namespace vosket {

// Functions 0-18 act on the global sprite engine; without one they answer 0, 0.0 or false and change
// nothing. Any other number answers none.
const ryn3vm::CLibraryTable& VosketSpriteEngineLibrary();
ryn3vm::ScriptValue* VosketSpriteEngineDispatch(ryn3vm::ScriptValue* result, int function,
                                                std::vector<ryn3vm::ScriptArgument>* frame);

}  // namespace vosket
