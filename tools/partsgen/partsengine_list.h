// The "PartsEngine" function list: one row per function, read from its
// tab-separated file, and the three texts the build makes from it.
#pragma once

#include <string>
#include <vector>

namespace partsgen {

struct SFunctionRow {
    int number = -1;
    std::string name;
    std::string result;
    // In assembler syntax: "int n, bool on".
    std::string arguments;
    std::string resolver;
    std::string defaultValue;
    std::string binding;
    int line = 0;
};

// False with the reasons ("line N: ...") when a row is malformed, a number is
// outside 0-807, missing or given twice, or a binding is unknown.
bool ReadFunctionList(const std::string& text, std::vector<SFunctionRow>& rows,
                      std::vector<std::string>& errors);

std::string MakeDispatchTable(const std::vector<SFunctionRow>& rows);
std::string MakeHandlerDeclarations(const std::vector<SFunctionRow>& rows);
std::string MakeAssemblerBlock(const std::vector<SFunctionRow>& rows);
std::string MakeIndex(const std::vector<SFunctionRow>& rows);

}  // namespace partsgen
