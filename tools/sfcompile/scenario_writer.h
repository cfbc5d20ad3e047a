// Writes compiled scenario functions: the bit stream of a parsed function, the
// head and zlib body around it, and whole "SF.qpa" archives from scenario text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/scenario_function.h"

namespace sfcompile {

// The bit stream of a function whose lines are built. False (with the reason)
// when it has more attributes than the stream can count.
bool WriteCompiledBody(const advengine::CFunctionSyntax& function, std::vector<std::uint8_t>& body,
                       std::string& error);
// Head and zlib body around any bit stream, well-formed or not.
bool WrapCompiledBody(const std::vector<std::uint8_t>& body, std::vector<std::uint8_t>& entry);
bool BuildCompiledEntry(const advengine::CFunctionSyntax& function, std::vector<std::uint8_t>& entry,
                        std::string& error);

struct SCompiledFunction {
    std::string name;
    std::vector<std::uint8_t> entry;
};

// Every function of every text file given (a folder stands for every file below
// it, in the engine's search order), parsed with the engine's own parser. A parse
// error is reported as "PATH:LINE:COLUMN: " followed by the engine's message.
bool CompileSources(const std::vector<std::string>& inputs, std::vector<SCompiledFunction>& functions,
                    std::string& error);
// The functions packed into an archive at the engine path.
bool WriteScenarioArchive(const std::vector<SCompiledFunction>& functions, const std::string& archive,
                          std::string& error);

}  // namespace sfcompile
