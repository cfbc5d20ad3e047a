// The "Array" script library: allocating, resizing, filling, copying and
// shuffling the program's arrays, and searching, sorting, comparing and
// de-duplicating them by element type or by a method of the program.
#pragma once

#include <vector>

namespace ryn3vm {
class CLibraryTable;
class ScriptValue;
class ScriptArgument;
}  // namespace ryn3vm

namespace vmlib {

const ryn3vm::CLibraryTable& ArrayLibrary();
ryn3vm::ScriptValue* ArrayDispatch(ryn3vm::ScriptValue* result, int function,
                                   std::vector<ryn3vm::ScriptArgument>* frame);

}  // namespace vmlib
