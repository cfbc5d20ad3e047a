// Running a program as a person runs it from a terminal, and stopping a
// program started with a pid: for the end-to-end runs of the engine.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace platform {

// Runs the program on a new pseudo-terminal (standard input, output and error
// all on it) until it ends or `timeoutMs` passes (it is then killed); `output`
// receives what the terminal showed, at most `maxOutput` bytes.
bool RunProgramOnTerminal(const std::vector<std::string>& args, std::string& output, int& exitCode,
                          int timeoutMs = 60000, std::size_t maxOutput = 1 << 16);

// Asks a child started with StartProgram (with a pid) to end, then collects it.
bool StopProgram(int pid);

}  // namespace platform
