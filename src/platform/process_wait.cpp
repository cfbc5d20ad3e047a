#include "platform/process_wait.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

namespace platform {

namespace {

constexpr int kPollIntervalMs = 10;

// A process that has ended but was not reaped yet still answers kill(pid, 0);
// its state letter in /proc tells it apart.
bool IsZombie(pid_t pid)
{
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    char buffer[512];
    const size_t length = std::fread(buffer, 1, sizeof(buffer) - 1, file);
    std::fclose(file);
    buffer[length] = '\0';
    // The command name may itself hold ')', so the state follows the last one.
    const char* close = std::strrchr(buffer, ')');
    return close != nullptr && close[1] == ' ' && close[2] == 'Z';
}

bool WaitByPolling(pid_t pid, const std::function<void()>& pump)
{
    for (;;) {
        if (::kill(pid, 0) != 0) {
            if (errno == ESRCH) {
                return true;
            }
            if (errno != EPERM) {
                return false;
            }
        }
        if (IsZombie(pid)) {
            return true;
        }
        if (pump) {
            pump();
        }
        ::usleep(kPollIntervalMs * 1000);
    }
}

}  // namespace

bool WaitForProcessExit(uint32_t processId, const std::function<void()>& pump)
{
    // Id 0 and ids beyond pid_t would name a process group or nothing at all.
    if (processId == 0 || processId > static_cast<uint32_t>(INT_MAX)) {
        return true;
    }
    const auto pid = static_cast<pid_t>(processId);
#ifdef SYS_pidfd_open
    const long fd = ::syscall(SYS_pidfd_open, pid, 0);
    if (fd < 0) {
        if (errno == ESRCH || errno == EINVAL) {
            return true;
        }
        return WaitByPolling(pid, pump);
    }
    pollfd watch{static_cast<int>(fd), POLLIN, 0};
    for (;;) {
        const int ready = ::poll(&watch, 1, kPollIntervalMs);
        if (ready > 0) {
            ::close(static_cast<int>(fd));
            return true;
        }
        if (ready < 0 && errno != EINTR) {
            ::close(static_cast<int>(fd));
            return false;
        }
        if (pump) {
            pump();
        }
    }
#else
    return WaitByPolling(pid, pump);
#endif
}

}  // namespace platform
