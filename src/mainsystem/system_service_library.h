// The "SystemService" script library: the window, the screen, the start-up
// settings, the clock, the system variables, the system event list, the manual
// and facts about the machine. Function 6 presents each frame.
#pragma once

#include <vector>

namespace ryn3vm {
class CLibraryTable;
class ScriptValue;
class ScriptArgument;
}  // namespace ryn3vm

namespace systemservice {

const ryn3vm::CLibraryTable& SystemServiceLibrary();
ryn3vm::ScriptValue* SystemServiceDispatch(ryn3vm::ScriptValue* result, int function,
                                           std::vector<ryn3vm::ScriptArgument>* frame);

}  // namespace systemservice
