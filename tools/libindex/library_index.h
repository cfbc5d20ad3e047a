// The engine's script libraries as the program sees them: every library's
// table, printed as the assembler's ".library" blocks or as the index in
// docs/libraries.md.
#pragma once

#include <string>
#include <vector>

namespace ryn3vm {
class CLibraryTable;
}

namespace libindex {

// In the order the index lists them.
std::vector<const ryn3vm::CLibraryTable*> EngineLibraryTables();
std::string AssemblerBlocks();
// The library of exactly that name; null for none.
const ryn3vm::CLibraryTable* FindLibrary(const std::string& name);
std::string IndexMarkdown();

}  // namespace libindex
