// The "HashMap" script library: any number of maps from texts to ints, named by
// handles, which the program can store into an int array and restore from one.
// The table of maps is the engine's; the component list empties it at creation
// and on every reset (CreateHashMapList in vmlib_components.h).
#pragma once

#include <cstdint>
#include <vector>

namespace ryn3vm {
class CLibraryTable;
class ScriptValue;
class ScriptArgument;
}  // namespace ryn3vm

namespace vmlib {

const ryn3vm::CLibraryTable& HashMapLibrary();
ryn3vm::ScriptValue* HashMapDispatch(ryn3vm::ScriptValue* result, int function,
                                     std::vector<ryn3vm::ScriptArgument>* frame);

// The stored table from the words of an int array (element 0 the stream length,
// or 0 for a raw stream, then the bytes four to an element). On success it
// replaces the whole table and answers true; otherwise the maps stay as they were.
bool RestoreHashMaps(const std::int32_t* words, std::int64_t count);

}  // namespace vmlib
