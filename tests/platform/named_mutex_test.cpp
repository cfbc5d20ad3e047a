/*
 * Checks that a named mutex has one holder at a time, within a process and between processes. For
 * the latter the program starts itself again with the name in its environment, and that child
 * makes its attempt during static initialisation, exiting before any test can run.
 */
#include "platform/named_mutex.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/process_spawn.h"
#include "support/unique_name.h"

namespace {

// Started again as a child with VEYRA_MUTEX_PROBE set, this program only tries
// the mutex and reports through its exit code (0 claimed, 1 refused).
const bool g_probe = [] {
    if (const char* name = std::getenv("VEYRA_MUTEX_PROBE")) {
        platform::NamedMutex mutex;
        std::_Exit(mutex.Create(name) ? 0 : 1);
    }
    return false;
}();

int ProbeFromChild(const std::string& name)
{
    setenv("VEYRA_MUTEX_PROBE", name.c_str(), 1);
    int pid = 0;
    bool started = platform::StartProgram({std::filesystem::read_symlink("/proc/self/exe").string()}, &pid);
    // The child got its copy of the environment when it started, so removing the variable here
    // keeps it from later children only.
    unsetenv("VEYRA_MUTEX_PROBE");
    int exitCode = -1;
    if (!started || !platform::WaitProgram(pid, exitCode)) {
        // -1 is neither probe result, so a failed start or wait cannot pass for claimed or
        // refused.
        return -1;
    }
    return exitCode;
}

TEST(NamedMutexTest, SecondHolderInSameProcessIsRefusedUntilFirstCloses)
{
    std::string name = testsupport::UniqueName("mutex");
    platform::NamedMutex first;
    platform::NamedMutex second;
    ASSERT_TRUE(first.Create(name));
    EXPECT_FALSE(second.Create(name));
    EXPECT_FALSE(second.IsHeld());

    first.Close();
    EXPECT_TRUE(second.Create(name));
}

TEST(NamedMutexTest, HolderInAnotherProcessIsRefused)
{
    std::string name = testsupport::UniqueName("mutex");
    EXPECT_EQ(ProbeFromChild(name), 0) << "a free name is claimed by the child";
    {
        platform::NamedMutex held;
        ASSERT_TRUE(held.Create(name));
        EXPECT_EQ(ProbeFromChild(name), 1);
    }
    EXPECT_EQ(ProbeFromChild(name), 0) << "the name is free again once the holder is destroyed";
}

}  // namespace
