// The "MainEXFile" script library: the game's program reading registered
// definition readers by number.
#pragma once

#include <vector>

#include "vm/script_argument.h"
#include "vm/script_value.h"

namespace ryn3vm {
class CLibraryTable;
}

namespace MainEXFile {

inline constexpr char kLibraryName[] = "MainEXFile";

// The library's dispatcher; an unknown function number, or a call frame shorter
// than the function's arguments, gives the empty value.
const ryn3vm::CLibraryTable& MainEXFileLibrary();
ryn3vm::ScriptValue* Dispatch(ryn3vm::ScriptValue* result, int function,
                              std::vector<ryn3vm::ScriptArgument>* frame);

}  // namespace MainEXFile
