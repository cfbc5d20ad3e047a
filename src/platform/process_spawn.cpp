/*
 * Starts programs through Spawn, which looks up the path and calls posix_spawn, and sees that
 * ended children are collected. StartProgram leaves that to the caller or to a detached thread,
 * RunProgramCaptured waits itself, and ChildCollector has one thread sleep in poll on a wake pipe
 * and a descriptor for each child that has one. The collector's list and stop flag are shared
 * under its lock; a change is made first and the thread woken after. Documents go to the desktop's
 * handler or to an editor started the same way.
 */
#include "platform/process_spawn.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <thread>

extern char** environ;

namespace platform {

namespace {

// Writes `pid` only on success. The argument pointers borrow from `args`, which posix_spawn reads
// but does not change. Its result is an error number, not -1 with errno. With `outputFd` set, the
// child's standard output becomes a copy of it; dup2 leaves close-on-exec off on that copy, so it
// survives into the program while the original closes.
bool Spawn(const std::vector<std::string>& args, int outputFd, int& pid)
{
    if (args.empty()) {
        return false;
    }
    std::string path = FindProgram(args[0]);
    if (path.empty()) {
        return false;
    }
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (outputFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO);
    }
    pid_t child = 0;
    int result = posix_spawn(&child, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0) {
        return false;
    }
    pid = child;
    return true;
}

// How often a child the system gives no end descriptor for is looked at.
constexpr int kLookAgainMs = 50;

// A descriptor that becomes readable once the process has ended; -1 where the
// system has none.
int OpenEndDescriptor(int pid)
{
#ifdef SYS_pidfd_open
    // The descriptor is made close-on-exec: no program started later inherits it.
    const long fd = ::syscall(SYS_pidfd_open, pid, 0);
    // Any failure, such as a kernel without the call, gives -1, and Collect then falls back to
    // looking every kLookAgainMs.
    return fd >= 0 ? static_cast<int>(fd) : -1;
#else
    (void)pid;
    return -1;
#endif
}

void Wake(int fd)
{
    // A full pipe already wakes the reader.
    const char byte = 0;
    while (::write(fd, &byte, 1) < 0 && errno == EINTR) {
    }
}

}  // namespace

std::string FindProgram(const std::string& name)
{
    if (name.empty()) {
        return {};
    }
    if (name.find('/') != std::string::npos) {
        return access(name.c_str(), X_OK) == 0 ? name : std::string();
    }
    const char* pathList = std::getenv("PATH");
    std::string paths = pathList != nullptr ? pathList : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    // `<=` lets the last entry, which has no ':' after it, end the loop: in "/a:/b" (size 5) the
    // entries start at 0 and 3, then start becomes 6. Empty entries, as between two colons, are
    // skipped below.
    while (start <= paths.size()) {
        std::size_t end = paths.find(':', start);
        if (end == std::string::npos) {
            end = paths.size();
        }
        std::string folder = paths.substr(start, end - start);
        // Relative entries would make the current folder choose the program.
        if (!folder.empty() && folder[0] == '/') {
            std::string candidate = folder + "/" + name;
            if (access(candidate.c_str(), X_OK) == 0) {
                return candidate;
            }
        }
        start = end + 1;
    }
    return {};
}

bool StartProgram(const std::vector<std::string>& args, int* pid)
{
    int child = 0;
    if (!Spawn(args, -1, child)) {
        return false;
    }
    if (pid != nullptr) {
        *pid = child;
    } else {
        // Until someone waits for it, an ended child stays in the process table as a zombie. The
        // thread holds only a copy of the pid, so it may outlive this call.
        std::thread([child] {
            int status = 0;
            while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    }
    return true;
}

bool WaitProgram(int pid, int& exitCode)
{
    int status = 0;
    pid_t result;
    do {
        result = waitpid(pid, &status, 0);
    } while (result < 0 && errno == EINTR);
    if (result != pid) {
        return false;
    }
    // A program that exits with 3 gives 3; one ended by signal 9 gives 128 + 9 = 137.
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    return true;
}

// The lock is released before the join, because Collect needs it to see stopping_. Once the thread
// has ended nothing else waits on the descriptors, so they can be closed here. Children still
// running are neither signalled nor waited for.
ChildCollector::~ChildCollector()
{
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    if (collector_.joinable()) {
        Wake(wake_[1]);
        collector_.join();
    }
    for (const SChild& child : children_) {
        if (child.ended >= 0) {
            ::close(child.ended);
        }
    }
    for (const int fd : wake_) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

int ChildCollector::Start(const std::vector<std::string>& args)
{
    std::lock_guard guard(lock_);
    // The pipe is made at the first start and kept; if that fails, wake_[0] stays negative and the
    // next call tries again. It must not block: Wake would otherwise hang on a full pipe, and
    // Collect's draining loop on an empty one.
    if (stopping_ || (wake_[0] < 0 && ::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0)) {
        return 0;
    }
    int pid = 0;
    if (!Spawn(args, -1, pid)) {
        return 0;
    }
    // In the list before the thread looks again: the child is not collected
    // before it is known, and a child that has already ended is collected then.
    children_.push_back({pid, OpenEndDescriptor(pid)});
    // The thread is created with the first child and reused for later ones, which only need to
    // wake it so that it adds their descriptors to its watch.
    if (collector_.joinable()) {
        Wake(wake_[1]);
    } else {
        collector_ = std::thread([this] { Collect(); });
    }
    return pid;
}

bool ChildCollector::Runs(int pid) const
{
    std::lock_guard guard(lock_);
    return pid > 0 && std::any_of(children_.begin(), children_.end(),
                                  [pid](const SChild& child) { return child.pid == pid; });
}

// Call with lock_ held. WNOHANG keeps it from waiting: 0 means still running, while a pid or an
// error both remove the entry, so a child collected elsewhere does not stay listed for good. erase
// gives the next entry, so the loop advances itself only for children that stay.
bool ChildCollector::TakeEnded()
{
    bool unwatched = false;
    for (auto child = children_.begin(); child != children_.end();) {
        int status = 0;
        pid_t result = 0;
        do {
            result = ::waitpid(child->pid, &status, WNOHANG);
        } while (result < 0 && errno == EINTR);
        if (result == 0) {
            unwatched = unwatched || child->ended < 0;
            ++child;
            continue;
        }
        // Collected now, or no longer a child to collect.
        if (child->ended >= 0) {
            ::close(child->ended);
        }
        child = children_.erase(child);
    }
    return unwatched;
}

// Each round collects under the lock, copies the descriptors to watch, then sleeps without the
// lock so that Start and Runs are not held up. A child added between the copy and the poll is not
// missed: its wake byte is already in the pipe and makes poll return at once.
void ChildCollector::Collect()
{
    for (;;) {
        // The descriptors are closed only by this thread, and by the destructor
        // once it has ended, so they stay open while it waits on them.
        std::vector<pollfd> watch;
        bool unwatched = false;
        {
            std::lock_guard guard(lock_);
            if (stopping_) {
                return;
            }
            unwatched = TakeEnded();
            watch.push_back({wake_[0], POLLIN, 0});
            for (const SChild& child : children_) {
                if (child.ended >= 0) {
                    watch.push_back({child.ended, POLLIN, 0});
                }
            }
        }
        ::poll(watch.data(), watch.size(), unwatched ? kLookAgainMs : -1);
        char bytes[64];
        // Emptied before the next look at the list. Start and the destructor change the shared
        // state before they write, so whatever a byte read here announced is seen in the next
        // round; a later byte ends the next poll.
        while (::read(wake_[0], bytes, sizeof bytes) > 0) {
        }
    }
}

bool RunProgramCaptured(const std::vector<std::string>& args, std::string& output, int& exitCode,
                        std::size_t maxOutput)
{
    output.clear();
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        return false;
    }
    int child = 0;
    bool started = Spawn(args, fds[1], child);
    // The parent's write end must go before reading: while it is open, read would never report the
    // end of the output.
    close(fds[1]);
    if (!started) {
        close(fds[0]);
        return false;
    }
    char buffer[4096];
    for (;;) {
        ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        // output never grows past maxOutput, so the subtraction cannot wrap. With a limit of 65536
        // and 65000 bytes held, a read of 4096 adds 536, and later reads add 0 but still drain the
        // pipe.
        std::size_t keep = std::min(static_cast<std::size_t>(n), maxOutput - output.size());
        output.append(buffer, keep);
    }
    close(fds[0]);
    return WaitProgram(child, exitCode);
}

bool OpenWithDesktop(const std::string& target)
{
    if (target.empty()) {
        return false;
    }
    // A path becomes a file address, whatever characters it holds; an address
    // with a scheme is given as it is.
    std::string uri;
    // A relative path has no scheme either, so it takes the other branch, where GIO resolves it
    // against the current folder.
    if (target[0] != '/' && g_uri_peek_scheme(target.c_str()) != nullptr) {
        uri = target;
    } else {
        GFile* file = g_file_new_for_path(target.c_str());
        char* text = g_file_get_uri(file);
        uri = text != nullptr ? text : "";
        g_free(text);
        g_object_unref(file);
    }
    GError* error = nullptr;
    const bool opened =
        !uri.empty() && g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error) != FALSE;
    if (error != nullptr) {
        g_error_free(error);
    }
    return opened;
}

std::vector<std::string> EditorCommand(const std::string& path, int line, int /*column*/)
{
    if (path.empty()) {
        return {};
    }
    // A path starting with '-' would be read as an option by the editor.
    const std::string argument = path[0] == '-' ? "./" + path : path;
    for (const char* variable : {"VISUAL", "EDITOR"}) {
        const char* value = std::getenv(variable);
        std::vector<std::string> words;
        std::istringstream stream(value != nullptr ? value : "");
        std::string word;
        while (stream >> word) {
            words.push_back(word);
        }
        if (!words.empty()) {
            words.push_back("+" + std::to_string(line));
            words.push_back(argument);
            return words;
        }
    }
    return {};
}

bool OpenInEditor(const std::string& path, int line, int column)
{
    if (path.empty()) {
        return false;
    }
    const std::vector<std::string> command = EditorCommand(path, line, column);
    // The desktop is used only when no editor is named: an editor that is named but cannot be
    // started gives false. No pid is asked for, so a background thread collects the editor when it
    // ends.
    return command.empty() ? OpenWithDesktop(path) : StartProgram(command);
}

}  // namespace platform
