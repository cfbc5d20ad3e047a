// The program assembler: a small text language (docs/assembler.md) turned into a
// compiled program through the program writer.
#pragma once

#include <string>
#include <vector>

#include "qcfasm/debug_info_writer.h"
#include "qcfasm/program_writer.h"

namespace qcfasm {

class CAssembler {
public:
    // A file pulled in by ".include", in the order they were read.
    struct SIncludedFile {
        std::string path;  // as the assembler opened it (UTF-8)
        std::string text;  // UTF-8
        // Per line of the file, the code offset of its first instruction; -1 for none.
        std::vector<std::int32_t> lines;
    };

    // Assembles UTF-8 source into `writer`, which should be fresh. False when the
    // source has errors; each is "file:line: reason" in GetErrors.
    bool Assemble(const std::string& source, const std::string& fileName, CProgramWriter& writer);
    const std::vector<std::string>& GetErrors() const { return errors_; }
    // Per source line, the code offset of its first instruction; -1 for a line without one.
    const std::vector<std::int32_t>& GetLineAddresses() const { return lineAddresses_; }
    const std::vector<SIncludedFile>& GetIncludedFiles() const { return included_; }
    // The named values of ".const", kept for the debug information only.
    const DebugInfo& GetConstants() const { return constants_; }

private:
    std::vector<std::string> errors_;
    std::vector<std::int32_t> lineAddresses_;
    std::vector<SIncludedFile> included_;
    DebugInfo constants_;
};

}  // namespace qcfasm
