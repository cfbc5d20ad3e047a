// The "HobbinADVLogList" script library: the game's program fills, reads, saves
// and restores the message log.
#pragma once

#include <vector>

namespace ryn3vm {
class CLibraryTable;
class ScriptValue;
class ScriptArgument;
}  // namespace ryn3vm

namespace advengine {

inline constexpr char kHobbinADVLogListLibraryName[] = "HobbinADVLogList";

// Functions 0-14 act on the component list's log; without one they do nothing
// and answer false, 0 or "". Any other number answers none.
const ryn3vm::CLibraryTable& HobbinADVLogListLibrary();
ryn3vm::ScriptValue* HobbinADVLogListDispatch(ryn3vm::ScriptValue* result, int function,
                                              std::vector<ryn3vm::ScriptArgument>* frame);

}  // namespace advengine
