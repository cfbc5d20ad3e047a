#include "platform/process_spawn.h"

#include <gtest/gtest.h>

namespace {

TEST(ProcessSpawnTest, ArgumentsReachTheProgramUnchanged)
{
    std::string output;
    int exitCode = -1;
    ASSERT_TRUE(
        platform::RunProgramCaptured({"printf", "%s|", "a b", "$(id)", "; exit 3", "*"}, output, exitCode));
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(output, "a b|$(id)|; exit 3|*|");
}

TEST(ProcessSpawnTest, ExitCodeAndOutputCap)
{
    std::string output;
    int exitCode = -1;
    ASSERT_TRUE(
        platform::RunProgramCaptured({"/bin/sh", "-c", "printf 0123456789; exit 7"}, output, exitCode, 4));
    EXPECT_EQ(exitCode, 7);
    EXPECT_EQ(output, "0123");
}

TEST(ProcessSpawnTest, MissingProgramsAreNotStarted)
{
    std::string output;
    int exitCode = -1;
    EXPECT_FALSE(platform::RunProgramCaptured({"veyra-no-such-program"}, output, exitCode));
    EXPECT_FALSE(platform::RunProgramCaptured({}, output, exitCode));
    EXPECT_FALSE(platform::StartProgram({"/nonexistent/program"}));
    EXPECT_EQ(platform::FindProgram("veyra-no-such-program"), "");
}

TEST(ProcessSpawnTest, FindProgramSearchesOnlyAbsoluteFoldersOfPath)
{
    EXPECT_EQ(platform::FindProgram("sh").front(), '/');
    const char* saved = std::getenv("PATH");
    std::string restore = saved != nullptr ? saved : "";
    setenv("PATH", ".:bin", 1);
    EXPECT_EQ(platform::FindProgram("sh"), "");
    setenv("PATH", restore.c_str(), 1);
}

TEST(ProcessSpawnTest, StartedChildIsWaitedFor)
{
    int pid = 0;
    ASSERT_TRUE(platform::StartProgram({"/bin/sh", "-c", "exit 5"}, &pid));
    int exitCode = -1;
    ASSERT_TRUE(platform::WaitProgram(pid, exitCode));
    EXPECT_EQ(exitCode, 5);
    EXPECT_FALSE(platform::WaitProgram(pid, exitCode)) << "a child is collected once";
}

}  // namespace
