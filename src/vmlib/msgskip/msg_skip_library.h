// The "MsgSkip" script library over the read-skip store.
#pragma once

#include <vector>

namespace ryn3vm {
class CLibraryTable;
class ScriptValue;
class ScriptArgument;
}  // namespace ryn3vm

namespace msgskip {

const ryn3vm::CLibraryTable& MsgSkipLibrary();
ryn3vm::ScriptValue* MsgSkipDispatch(ryn3vm::ScriptValue* result, int function,
                                     std::vector<ryn3vm::ScriptArgument>* frame);

}  // namespace msgskip
