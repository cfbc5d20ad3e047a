// The program entry: base folder, the patch hand-off, and the main system's run.
#pragma once

#include <string>

namespace mainsystem {

// The exit code of a start-up that failed; a normal end gives the program's own.
inline constexpr int kStartupFailedExitCode = 1;
// The exit code of a run without a display whose program stopped after an error.
inline constexpr int kProgramErrorExitCode = 1;

// Joins the program's arguments into one command line; an argument holding a
// space is quoted, a switch's value after its "=".
std::string JoinCommandLine(int argc, const char* const* argv);

// The whole run of VeyraRun with this command line: the exit code.
int RunEntry(const std::string& commandLine);

}  // namespace mainsystem
