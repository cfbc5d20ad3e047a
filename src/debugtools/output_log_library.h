// The "OutputLog" script library: the game's program makes its own log channels,
// writes, clears and saves them. Without a log (outside development mode, or
// without the log tool's program) every call does nothing and answers failure.
#pragma once

#include <vector>

namespace ryn3vm {
class CLibraryTable;
class ScriptValue;
class ScriptArgument;
}  // namespace ryn3vm

namespace dplogviewer {

inline constexpr char kOutputLogLibraryName[] = "OutputLog";

const ryn3vm::CLibraryTable& OutputLogLibrary();
ryn3vm::ScriptValue* OutputLogDispatch(ryn3vm::ScriptValue* result, int function,
                                       std::vector<ryn3vm::ScriptArgument>* frame);

}  // namespace dplogviewer
