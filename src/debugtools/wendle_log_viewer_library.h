// The "WendleLogViewer" script library: the game's program opens its own log
// window and writes lines into it.
#pragma once

#include <vector>

namespace ryn3vm {
class CLibraryTable;
class ScriptValue;
class ScriptArgument;
}  // namespace ryn3vm

namespace wendle {

inline constexpr char kWendleLogViewerLibraryName[] = "WendleLogViewer";

// Without the component's viewer every function answers false or nothing.
const ryn3vm::CLibraryTable& WendleLogViewerLibrary();
ryn3vm::ScriptValue* WendleLogViewerDispatch(ryn3vm::ScriptValue* result, int function,
                                             std::vector<ryn3vm::ScriptArgument>* frame);

}  // namespace wendle
