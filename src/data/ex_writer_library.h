// The "EXWriter" script library: the game's program builds definition sets under
// numbered handles and stores them as definition text.
#pragma once

#include <memory>
#include <vector>

#include "data/ex_analyser.h"
#include "data/ex_define_factory.h"

namespace ryn3vm {
class CLibraryTable;
class ScriptValue;
class ScriptArgument;
}  // namespace ryn3vm

namespace exfile {

inline constexpr char kEXWriterLibraryName[] = "EXWriter";

// One set with the analyser that loads it, made and destroyed as one.
struct SDefineDataObject {
    CDefineDataFactory set;
    CEXAnalyser analyser;
};

// A handle is an index; a freed slot stays empty until the next create takes it.
std::vector<std::unique_ptr<SDefineDataObject>>& GetFactoryList();

// Functions 0-20. An invalid handle does nothing and answers false; a save
// refuses paths outside the base and save folders and sets the text cannot
// carry, naming the definition in the debug output. Any other number answers none.
const ryn3vm::CLibraryTable& EXWriterLibrary();
ryn3vm::ScriptValue* EXWriterDispatch(ryn3vm::ScriptValue* result, int function,
                                      std::vector<ryn3vm::ScriptArgument>* frame);

}  // namespace exfile
