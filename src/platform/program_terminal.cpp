/*
 * Runs a child program on a fresh pseudo-terminal, gathers what it prints and reports how it
 * ended. The parent keeps the master side, while the child opens the slave side by name for its
 * three standard streams. One loop alternates a short poll for output with a non-blocking wait for
 * the child, so text written just before the exit is still drained. Stopping a program sends
 * SIGTERM and leaves the collecting to WaitProgram.
 */
#include "platform/program_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <thread>

#include "platform/process_spawn.h"

extern char** environ;

namespace platform {

namespace {

// A normal exit gives 0 to 255. Death by a signal gives 128 plus its number, as shells report it,
// so a SIGKILL (9) after the timeout reads as 137.
int ExitCodeOf(int status)
{
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    if (WIFSIGNALED(status)) {
        return 128 + WTERMSIG(status);
    }
    return -1;
}

}  // namespace

bool RunProgramOnTerminal(const std::vector<std::string>& args, std::string& output, int& exitCode,
                          int timeoutMs, std::size_t maxOutput)
{
    output.clear();
    if (args.empty()) {
        return false;
    }
    const std::string program = FindProgram(args[0]);
    if (program.empty()) {
        return false;
    }
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) {
        return false;
    }
    char slaveName[128];
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0 ||
        ::ptsname_r(master, slaveName, sizeof slaveName) != 0) {
        ::close(master);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child performs these actions in the order added, so descriptor 0 must be the terminal
    // before it is copied to 1 and 2.
    posix_spawn_file_actions_addopen(&actions, 0, slaveName, O_RDWR, 0);
    posix_spawn_file_actions_adddup2(&actions, 0, 1);
    posix_spawn_file_actions_adddup2(&actions, 0, 2);
    std::vector<char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        ::close(master);
        return false;
    }
    int status = 0;
    bool exited = false;
    int waited = 0;
    for (;;) {
        pollfd readable{master, POLLIN, 0};
        const int ready = ::poll(&readable, 1, 20);
        if (ready > 0) {
            char buffer[4096];
            const ssize_t size = ::read(master, buffer, sizeof buffer);
            if (size > 0) {
                // The inner min keeps the subtraction from wrapping. With 65000 of 65536 bytes
                // used, a 4096-byte read adds only 536; later reads are discarded but still made,
                // so the child does not block on a full terminal.
                output.append(buffer, std::min(static_cast<std::size_t>(size),
                                               maxOutput - std::min(maxOutput, output.size())));
                continue;
            }
            // EIO once every holder of the terminal's other side has gone.
            if (exited) {
                break;
            }
        }
        if (!exited && ::waitpid(pid, &status, WNOHANG) == pid) {
            exited = true;
            // Go round once more, because output may still be buffered after the exit.
            continue;
        }
        if (exited && ready <= 0) {
            break;
        }
        waited += 20;
        if (!exited && waited > timeoutMs) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            exited = true;
        }
    }
    ::close(master);
    exitCode = ExitCodeOf(status);
    return true;
}

bool StopProgram(int pid)
{
    if (pid <= 0 || ::kill(pid, SIGTERM) != 0) {
        return false;
    }
    int exitCode = 0;
    return WaitProgram(pid, exitCode);
}

}  // namespace platform
