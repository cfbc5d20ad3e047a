#include "platform/process_wait.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>

namespace {

// A child that exits on its own after the given time; the caller reaps it.
pid_t SpawnChild(useconds_t lifetimeUs)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::usleep(lifetimeUs);
        ::_exit(0);
    }
    return pid;
}

// A child that runs until the caller closes the returned pipe end, so it
// cannot end before the caller is ready for it however the machine schedules.
pid_t SpawnHeldChild(int& release)
{
    int ends[2];
    if (::pipe(ends) != 0) {
        return -1;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ends[1]);
        char byte = 0;
        while (::read(ends[0], &byte, 1) > 0) {
        }
        ::_exit(0);
    }
    ::close(ends[0]);
    release = ends[1];
    return pid;
}

TEST(ProcessWaitTest, ReturnsOnceARunningChildHasEndedAndPumpsMeanwhile)
{
    int release = -1;
    const pid_t child = SpawnHeldChild(release);
    ASSERT_GT(child, 0);
    int pumped = 0;
    // The child ends only once the wait has pumped a few times.
    EXPECT_TRUE(platform::WaitForProcessExit(static_cast<uint32_t>(child), [&] {
        if (++pumped == 3) {
            ::close(release);
        }
    }));
    EXPECT_GE(pumped, 3);

    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, WNOHANG), child) << "the child must have ended";
}

TEST(ProcessWaitTest, EndedButUnreapedChildCountsAsEnded)
{
    const pid_t child = SpawnChild(0);
    ASSERT_GT(child, 0);
    siginfo_t info{};
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT), 0);

    EXPECT_TRUE(platform::WaitForProcessExit(static_cast<uint32_t>(child), {}));
    ::waitpid(child, nullptr, 0);
}

TEST(ProcessWaitTest, IdsThatNameNoProcessReturnAtOnce)
{
    const pid_t child = SpawnChild(0);
    ASSERT_GT(child, 0);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);

    for (const uint32_t id : {static_cast<uint32_t>(child), 0u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        int pumped = 0;
        EXPECT_TRUE(platform::WaitForProcessExit(id, [&] { ++pumped; })) << id;
        EXPECT_EQ(pumped, 0) << id;
    }
}

}  // namespace
