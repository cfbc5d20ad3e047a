// The program assembler: a small text language (docs/assembler.md) turned into a
// compiled program through the program writer.
#pragma once

#include <string>
#include <vector>

#include "qcfasm/program_writer.h"

namespace qcfasm {

class CAssembler {
public:
    // Assembles UTF-8 source into `writer`, which should be fresh. False when the
    // source has errors; each is "file:line: reason" in GetErrors.
    bool Assemble(const std::string& source, const std::string& fileName, CProgramWriter& writer);
    const std::vector<std::string>& GetErrors() const { return m_errors; }

private:
    std::vector<std::string> m_errors;
};

}  // namespace qcfasm
