// Starting programs with an argument vector; never through a shell.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace platform {

// The absolute path of `name`: kept when it already contains '/', else the first
// executable file of that name in $PATH's absolute folders; empty when none.
std::string FindProgram(const std::string& name);

// Starts args[0] (a path, or a name looked up with FindProgram) with the whole
// vector as its arguments. With `pid` the caller owns the child and must collect
// it with WaitProgram; without, a background reaper collects it.
bool StartProgram(const std::vector<std::string>& args, int* pid = nullptr);
// Waits for a child started with a pid; false when it cannot be waited for.
// `exitCode` is the exit status, or 128 + the signal that ended it.
bool WaitProgram(int pid, int& exitCode);

// Runs the program to its end with standard output captured (at most `maxOutput`
// bytes are kept; the rest is read and dropped so the child never blocks).
bool RunProgramCaptured(const std::vector<std::string>& args, std::string& output, int& exitCode,
                        std::size_t maxOutput = 1 << 16);

// Opens a document or folder (a host path) or a web address with the
// desktop's default handler for it (GIO). False when nothing is set to open it
// or the handler cannot be started.
bool OpenWithDesktop(const std::string& target);

// The argument vector that opens a host file at a line in the developer's editor:
// the words of $VISUAL, else of $EDITOR, then "+LINE" and the path. The column
// is not passed: editors share no option for it. Empty for an empty path and
// when neither names an editor.
std::vector<std::string> EditorCommand(const std::string& path, int line, int column);
// Starts EditorCommand's program, or without one opens the file with the
// desktop's handler. False when there is nothing to open or it cannot be started.
bool OpenInEditor(const std::string& path, int line, int column);

}  // namespace platform
