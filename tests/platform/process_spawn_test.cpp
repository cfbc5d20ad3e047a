#include "platform/process_spawn.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "support/desktop_handler.h"
#include "support/unique_name.h"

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

// The desktop's default handler (a recording one of the test's) receives a
// web address or a path unchanged as one argument, whatever characters it
// holds; a target nothing is set to open is false.
TEST(ProcessSpawnTest, TargetsOpenWithTheDesktopsDefaultHandler)
{
    namespace fs = std::filesystem;
    fs::path folder = fs::temp_directory_path() / testsupport::UniqueName("veyra-open");
    fs::create_directories(folder);
    const testsupport::DesktopHandler handler(folder);
    std::ofstream(folder / "a page.html") << "<html></html>";
    std::ofstream(folder / "notes.txt") << "text";

    const struct {
        std::string target;
        std::string received;
    } cases[] = {
        {"https://example.invalid/a?c=$(id)'\"", "1\nhttps://example.invalid/a?c=$(id)'\"\n"},
        {(folder / "a page.html").string(), "1\n" + (folder / "a page.html").string() + "\n"},
    };
    for (const auto& c : cases) {
        handler.Forget();
        ASSERT_TRUE(platform::OpenWithDesktop(c.target)) << c.target;
        EXPECT_EQ(handler.Received(), c.received);
    }
    EXPECT_FALSE(platform::OpenWithDesktop((folder / "notes.txt").string())) << "no handler for text";
    EXPECT_FALSE(platform::OpenWithDesktop(""));
    fs::remove_all(folder);
}

// The developer's editor: $VISUAL before $EDITOR, their words kept apart and
// never run through a shell, the line as "+LINE"; the desktop's handler without
// either.
TEST(ProcessSpawnTest, EditorCommandFollowsVisualThenEditor)
{
    const auto saved = [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
    };
    const std::optional<std::string> visual = saved("VISUAL");
    const std::optional<std::string> editor = saved("EDITOR");
    const struct {
        const char* visual;
        const char* editor;
        const char* path;
        std::vector<std::string> command;
    } cases[] = {
        {"vi -n", "nano", "/tmp/a b.txt", {"vi", "-n", "+12", "/tmp/a b.txt"}},
        {"  ", "emacs  -nw", "/tmp/a.txt", {"emacs", "-nw", "+12", "/tmp/a.txt"}},
        {nullptr, "ed $(id)", "/tmp/a.txt", {"ed", "$(id)", "+12", "/tmp/a.txt"}},
        {nullptr, nullptr, "/tmp/a.txt", {}},
        {"vi", nullptr, "-rf", {"vi", "+12", "./-rf"}},
        {"vi", nullptr, "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        c.visual != nullptr ? setenv("VISUAL", c.visual, 1) : unsetenv("VISUAL");
        c.editor != nullptr ? setenv("EDITOR", c.editor, 1) : unsetenv("EDITOR");
        EXPECT_EQ(platform::EditorCommand(c.path, 12, 5), c.command);
    }
    EXPECT_FALSE(platform::OpenInEditor("", 1, 1));
    visual ? setenv("VISUAL", visual->c_str(), 1) : unsetenv("VISUAL");
    editor ? setenv("EDITOR", editor->c_str(), 1) : unsetenv("EDITOR");
}

// Each child is collected as it ends, however it ends: it no longer runs, and
// is no child left for the process to collect.
TEST(ChildCollector, EachChildIsCollectedAsItEnds)
{
    struct SCase {
        const char* name;
        std::vector<std::string> args;
        bool killed;
    };
    const SCase cases[] = {
        {"ends at once", {"/bin/sh", "-c", "exit 0"}, false},
        {"ends with a code", {"/bin/sh", "-c", "exit 3"}, false},
        {"killed while it runs", {"sleep", "600"}, true},
    };
    platform::ChildCollector collector;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int pid = collector.Start(c.args);
        ASSERT_GT(pid, 0);
        if (c.killed) {
            EXPECT_TRUE(collector.Runs(pid));
            ASSERT_EQ(kill(pid, SIGKILL), 0);
        }
        // A hang guard only: the collector takes it out once it has ended.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (collector.Runs(pid) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_FALSE(collector.Runs(pid));
        int status = 0;
        EXPECT_EQ(waitpid(pid, &status, WNOHANG), -1) << "already collected";
        EXPECT_EQ(errno, ECHILD);
    }
    EXPECT_EQ(collector.Start({"/nonexistent/program"}), 0);
    EXPECT_FALSE(collector.Runs(0));
}

// The collector goes at once whatever its children are doing: one that runs
// on is left running, still a child of the process's; children that end just
// before, as or just after it goes trouble nothing, round after round.
TEST(ChildCollector, GoesAtOnceWhateverItsChildrenAreDoing)
{
    int running = 0;
    {
        platform::ChildCollector collector;
        running = collector.Start({"sleep", "600"});
        ASSERT_GT(running, 0);
    }
    int status = 0;
    EXPECT_EQ(waitpid(running, &status, WNOHANG), 0) << "it runs on, to be collected by the process";
    kill(running, SIGKILL);
    waitpid(running, &status, 0);

    for (int round = 0; round < 100; ++round) {
        std::vector<int> children;
        {
            platform::ChildCollector collector;
            for (const char* seconds : {"0", "0.001", "0.005"}) {
                children.push_back(collector.Start({"sleep", seconds}));
                ASSERT_GT(children.back(), 0);
            }
        }
        // Those it had not collected yet are the process's.
        for (const int child : children) {
            const pid_t result = waitpid(child, &status, 0);
            EXPECT_TRUE(result == child || (result == -1 && errno == ECHILD));
        }
    }
}

}  // namespace
