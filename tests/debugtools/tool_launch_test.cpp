// A debug tool from the choice of its menu item until it links: started once
// however often it is chosen meanwhile, and brought to the front instead.
#include "debugtools/tool_launch.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "development_game.h"

namespace dptransport {
namespace {

// The processes and windows the launch sees: a rule-keeping stand-in for the desktop.
struct SDesktop {
    bool startWorks = true;
    int starts = 0;
    std::uint32_t next = 100;
    std::set<std::uint32_t> running;
    std::set<std::uint32_t> withWindow;
    std::vector<std::uint32_t> fronted;
    std::map<std::uint64_t, std::uint32_t> tools;

    CToolLaunch::SLinks Links()
    {
        CToolLaunch::SLinks links;
        links.start = [this]() -> std::uint32_t {
            ++starts;
            if (!startWorks) {
                return 0;
            }
            running.insert(++next);
            return next;
        };
        links.runs = [this](std::uint32_t process) { return running.count(process) != 0; };
        links.bringToFront = [this](std::uint32_t process) {
            if (withWindow.count(process) == 0) {
                return false;
            }
            fronted.push_back(process);
            return true;
        };
        links.processOf = [this](std::uint64_t tool) { return tools.count(tool) != 0 ? tools[tool] : 0u; };
        return links;
    }
};

TEST(ToolLaunch, AToolComingUpIsBroughtToTheFrontInsteadOfStartedAgain)
{
    constexpr std::uint64_t kTool = 7;
    constexpr std::uint32_t kFirst = 101;
    constexpr std::uint32_t kSecond = 102;
    struct SCase {
        const char* name;
        bool windowShows;  // when chosen again
        bool endsFirst;    // before its hello
        bool helloFromOther;
        int starts;
        std::vector<std::uint32_t> frontedAtChoice;
        std::vector<std::uint32_t> frontedAtHello;
    };
    const SCase cases[] = {
        {"its window shows", true, false, false, 1, {kFirst}, {kFirst}},
        {"no window yet: at its hello", false, false, false, 1, {}, {kFirst}},
        {"ended before its hello: started anew", false, true, false, 2, {}, {}},
        {"another process's hello ends nothing", false, false, true, 1, {}, {}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        SDesktop desktop;
        CToolLaunch launch("DP\\DPParts.exe", desktop.Links());
        ASSERT_TRUE(launch.Start());
        EXPECT_EQ(launch.ComingUp(), kFirst);
        if (c.endsFirst) {
            desktop.running.erase(kFirst);
        }
        if (c.windowShows) {
            desktop.withWindow.insert(kFirst);
        }
        EXPECT_TRUE(launch.Start());
        EXPECT_EQ(desktop.starts, c.starts);
        EXPECT_EQ(desktop.fronted, c.frontedAtChoice);

        const std::uint32_t linking = c.endsFirst ? kSecond : kFirst;
        desktop.withWindow.insert(linking);
        desktop.tools[kTool] = c.helloFromOther ? 555 : linking;
        launch.Linked(kTool);
        EXPECT_EQ(desktop.fronted, c.frontedAtHello);
        EXPECT_EQ(launch.ComingUp(), c.helloFromOther ? linking : 0u);
        EXPECT_EQ(desktop.starts, c.starts) << "a hello starts nothing";
    }
}

TEST(ToolLaunch, AStartThatFailedOrWasForgottenLeavesNothingComingUp)
{
    SDesktop desktop;
    CToolLaunch launch("DP\\DPSound.exe", desktop.Links());
    desktop.startWorks = false;
    EXPECT_FALSE(launch.Start());
    EXPECT_EQ(launch.ComingUp(), 0u);
    desktop.startWorks = true;
    EXPECT_TRUE(launch.Start());
    EXPECT_EQ(desktop.starts, 2) << "a failed start is tried again";

    // The plug-in stopped: the next choice starts a tool of its own.
    launch.Forget();
    EXPECT_EQ(launch.ComingUp(), 0u);
    EXPECT_TRUE(launch.Start());
    EXPECT_EQ(desktop.starts, 3);
    EXPECT_TRUE(desktop.fronted.empty());
}

// The engine's own start follows a real process until it ends.
TEST(ToolLaunch, AStartedProcessRunsUntilItEnds)
{
    const std::uint32_t process = StartToolProgram({"sleep", "600"});
    ASSERT_NE(process, 0u);
    EXPECT_TRUE(ToolProcessRuns(process));
    ASSERT_EQ(kill(static_cast<pid_t>(process), SIGKILL), 0);
    // A hang guard only: the collector takes it out once it has ended.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (ToolProcessRuns(process) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(ToolProcessRuns(process));
    EXPECT_EQ(StartToolProgram({"/nonexistent/tool"}), 0u);
    EXPECT_EQ(StartToolProcess("DP\\NoSuchTool.exe"), 0u) << "no such program in the base folder";
}

// A game ends with its own code whatever its tools are doing, and the
// engine's collection of the tools it started reports nothing: round after
// round, tools end before the game's end, as it ends (told to close, or when
// the link goes, a little later each round) and after it.
TEST(ToolLaunchAtTheGamesEnd, TheGameEndsWithItsCodeWhateverItsToolsAreDoing)
{
    using debugtoolstest::EFakeTool;
    debugtoolstest::CDevelopmentGame game;
    ASSERT_TRUE(game.Make()) << game.Failure();
    constexpr int kRounds = 12;
    const int delaysMs[] = {0, 3, 15, 60, 250};
    const EFakeTool kinds[] = {EFakeTool::kEndAtOnce, EFakeTool::kLinkUntilClose, EFakeTool::kWaitForTheLink,
                               EFakeTool::kOutlive};
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // The debugger always links: the engine waits for its hello as it starts.
        std::vector<debugtoolstest::SFakeTool> tools = {{EFakeTool::kLinkUntilClose, delaysMs[round % 5]}};
        for (int slot = 1; slot < 4; ++slot) {
            tools.push_back({kinds[(round + slot) % 4], delaysMs[(round * 3 + slot) % 5]});
        }
        ASSERT_TRUE(game.SetTools(tools));
        ASSERT_TRUE(game.Start());
        EXPECT_TRUE(game.WaitForTools()) << "the tools came up: " << game.Errors();
        int exitCode = -1;
        ASSERT_TRUE(game.End(exitCode)) << "the game did not end: " << game.Errors();
        EXPECT_EQ(exitCode, debugtoolstest::kGameExitCode) << game.Errors();
        EXPECT_FALSE(debugtoolstest::HasSanitizerReport(game.Errors())) << game.Errors();
    }
}

}  // namespace
}  // namespace dptransport
