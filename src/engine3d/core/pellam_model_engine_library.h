// The "PellamModelEngine" script library: one function that gives every
// registered model its update for the frame.
#pragma once

#include <vector>

class IPellamModelEngine;

namespace ryn3vm {
class CLibraryTable;
class ScriptValue;
class ScriptArgument;
}  // namespace ryn3vm

namespace pellam {

// Function 0 updates the models of the global model engine (bool: true when
// every update did; with no engine nothing is registered, so true). Any other
// number answers none.
const ryn3vm::CLibraryTable& PellamModelEngineLibrary();
ryn3vm::ScriptValue* PellamModelEngineDispatch(ryn3vm::ScriptValue* result, int function,
                                               std::vector<ryn3vm::ScriptArgument>* frame);

}  // namespace pellam
