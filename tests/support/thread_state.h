// Which of this process's threads is asleep, for tests that must act only once
// another thread has blocked in a call (a destructor or a stop waiting for a
// job the test holds), instead of sleeping and hoping it has got there.
#pragma once

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace testsupport {

inline long CurrentThreadId()
{
    return ::syscall(SYS_gettid);
}

// The thread's scheduler state as the kernel reports it ('R' running or
// runnable, 'S' asleep in a wait, 'D' in uninterruptible I/O...); 0 when it
// cannot be read.
inline char ThreadState(long threadId)
{
    std::ifstream in("/proc/self/task/" + std::to_string(threadId) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The name in parentheses may hold spaces; the state follows its closing one.
    const auto close = text.rfind(')');
    if (close == std::string::npos || close + 2 >= text.size()) {
        return 0;
    }
    return text[close + 2];
}

// Waits until the thread sleeps in a wait. A thread that is only pre-empted
// stays runnable, so a loaded machine delays this but does not fool it; the
// caller makes sure its thread has nothing else to wait for on the way. False
// when the generous deadline passes first.
inline bool WaitUntilAsleep(long threadId)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (ThreadState(threadId) != 'S') {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace testsupport
