// The end-to-end tests' desktop itself: what it starts never holds the test
// runner's output open and never outlives it.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/x_test_desktop.h"

namespace {

// Processes of the group that are not zombies.
int LiveMembersOf(int group)
{
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream in(entry.path() / "stat");
        std::string line;
        if (!std::getline(in, line)) {
            continue;
        }
        // pid (name) state ppid pgrp ...: the name may hold spaces, so read after its ')'.
        const std::size_t close = line.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        std::istringstream fields(line.substr(close + 1));
        char state = 0;
        int parent = 0;
        int pgrp = 0;
        if (fields >> state >> parent >> pgrp && pgrp == group && state != 'Z') {
            ++count;
        }
    }
    return count;
}

TEST(XTestDesktopTest, ItsProgramsHoldNoDescriptorOfTheTestsAndEndWithIt)
{
    // Stands for the pipe the test runner reads the test's output from.
    int output[2];
    ASSERT_EQ(pipe(output), 0);
    int program = 0;
    {
        testsupport::XTestDesktop desktop;
        const bool started = desktop.Start();
        if (!started) {
            close(output[0]);
            close(output[1]);
        }
        VEYRA_NEED_DESKTOP(desktop, started);
        testsupport::XProgram sleepers;
        sleepers.args = {"sh", "-c", "sleep 600 & sleep 600"};
        program = desktop.Launch(sleepers);
        ASSERT_NE(program, 0);
        EXPECT_TRUE(desktop.Running(program));
        // With the test's own end closed, nobody holds the pipe: the reader
        // sees its end at once, although the server and the program run on.
        close(output[1]);
        pollfd reader{output[0], POLLIN, 0};
        ASSERT_EQ(poll(&reader, 1, 10000), 1) << "a child of the desktop holds the test's output open";
        char byte = 0;
        EXPECT_EQ(read(output[0], &byte, 1), 0);
        close(output[0]);
        EXPECT_TRUE(desktop.Running(program));
    }
    // The program's whole group, the sleeper in the background included, is
    // gone (an orphan killed may stay a zombie until the system reaps it).
    EXPECT_EQ(LiveMembersOf(program), 0);
}

}  // namespace
