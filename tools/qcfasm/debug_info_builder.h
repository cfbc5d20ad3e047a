// The debug information of an assembled program: one source file with its line
// table and text, every function in program order, the structures with their
// methods, the globals as variable references and the ".const" values.
#pragma once

#include <string>

#include "qcfasm/assembler.h"
#include "qcfasm/debug_info_writer.h"
#include "qcfasm/program_writer.h"

namespace qcfasm {

// `fileName` and `text` are stored as given (the engine reads them as Shift_JIS).
DebugInfo MakeDebugInfo(const CAssembler& assembler, const CProgramWriter& writer,
                        const std::string& fileName, const std::string& text);

}  // namespace qcfasm
