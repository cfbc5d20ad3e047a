// The "QPAFactory" script library: the game's program loads and searches archives.
#pragma once

#include <vector>

namespace ryn3vm {
class CLibraryTable;
class ScriptValue;
class ScriptArgument;
}  // namespace ryn3vm

namespace qpafactory {

// Functions 0-8 answer through the global factory; without one they answer
// false, 0 or "". Any other number reads nothing and answers none.
const ryn3vm::CLibraryTable& QPAFactoryLibrary();
ryn3vm::ScriptValue* QPAFactoryDispatch(ryn3vm::ScriptValue* result, int function,
                                        std::vector<ryn3vm::ScriptArgument>* frame);

}  // namespace qpafactory
