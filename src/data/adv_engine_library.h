// The "ADVEngine" script library: the game's program loads scenario functions
// and walks their lines.
#pragma once

#include <vector>

namespace ryn3vm {
class CLibraryTable;
class ScriptValue;
class ScriptArgument;
}  // namespace ryn3vm

namespace advengine {

inline constexpr char kADVEngineLibraryName[] = "ADVEngine";

// Functions 0-21 answer through the global scenario engine; without one they
// answer false, 0 or "". Any other number reads nothing and answers none.
const ryn3vm::CLibraryTable& ADVEngineLibrary();
ryn3vm::ScriptValue* ADVEngineDispatch(ryn3vm::ScriptValue* result, int function,
                                       std::vector<ryn3vm::ScriptArgument>* frame);

}  // namespace advengine
