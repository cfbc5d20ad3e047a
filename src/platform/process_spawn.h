// Starting programs with an argument vector; never through a shell.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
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

// Programs started and collected as each ends, by one thread of the
// collector's own. Destroying the collector stops that thread and waits for it
// to end, at once, whatever the programs are doing: those still running run on
// (the process that inherits them collects them), and nothing of the collector
// is left behind to touch what has gone. Its members may be called from any thread.
class ChildCollector {
public:
    ChildCollector() = default;
    ~ChildCollector();
    ChildCollector(const ChildCollector&) = delete;
    ChildCollector& operator=(const ChildCollector&) = delete;

    // Starts the program as StartProgram does; its process id, 0 when it did not start.
    int Start(const std::vector<std::string>& args);
    // Whether a program Start started has not been collected yet: true until
    // shortly after it ends.
    bool Runs(int pid) const;

private:
    struct SChild {
        int pid = 0;
        // A descriptor that becomes readable when the child ends; -1 where the
        // system has none to give (the child is then looked at now and then).
        int ended = -1;
    };

    void Collect();
    // Takes every child that has ended out of the list; true when one with no
    // descriptor is left, so the thread looks again a little later.
    bool TakeEnded();

    mutable std::mutex lock_;
    std::vector<SChild> children_;
    // Written to wake the thread (a new child, or the end); read by it.
    int wake_[2] = {-1, -1};
    bool stopping_ = false;
    std::thread collector_;
};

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
