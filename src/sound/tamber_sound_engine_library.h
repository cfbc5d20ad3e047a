// The "TamberSoundEngine" script library: the game's program drives numbered
// channels, multi-channel sets, fades, sound information and volume groups.
#pragma once

#include <vector>

namespace ryn3vm {
class CLibraryTable;
class ScriptValue;
class ScriptArgument;
}  // namespace ryn3vm

namespace tamber {

inline constexpr char kLibraryName[] = "TamberSoundEngine";

// Functions 0-38 answer through the global engine; before it is initialised
// they answer false or 0. Any other number answers none.
const ryn3vm::CLibraryTable& TamberSoundEngineLibrary();
ryn3vm::ScriptValue* TamberSoundEngineDispatch(ryn3vm::ScriptValue* result, int function,
                                               std::vector<ryn3vm::ScriptArgument>* frame);

}  // namespace tamber
