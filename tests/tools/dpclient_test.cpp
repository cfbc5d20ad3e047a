// dpclient as a developer first meets it: its usage on --help, and how it finds
// the game it talks to when the link is not named on its command line.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "dpclient/game_link.h"
#include "platform/debug_socket.h"
#include "platform/process_spawn.h"
#include "support/unique_name.h"

namespace {

namespace fs = std::filesystem;

// The built program itself, run as a child process by the first and last tests; the test between
// them calls ChooseLink directly in this process.
const std::string kProgram = std::string(VEYRA_TEST_BINARY_DIR) + "/bin/dpclient";

TEST(DpclientTest, HelpPrintsTheUsageAndEveryCommand)
{
    for (const char* option : {"--help", "-h"}) {
        std::string output;
        // Starts at a value that cannot pass for success, so a code that was never filled in fails
        // the check for 0.
        int exitCode = -1;
        ASSERT_TRUE(platform::RunProgramCaptured({kProgram, option}, output, exitCode));
        EXPECT_EQ(exitCode, 0) << option;
        // Searching backwards from position 0 can match only at the very start, so a result of 0
        // means the output begins with this line.
        EXPECT_EQ(output.rfind("usage: dpclient [SOCKET] [SCRIPT] [--game FOLDER]\n", 0), 0u) << output;
        for (const char* command : {"break FILE LINE", "step over", "pages", "close", "parts part N FILE",
                                    "sound", "debug-BOOTNAME.sock"}) {
            EXPECT_NE(output.find(command), std::string::npos) << command;
        }
    }
}

// The games' links in a runtime folder of the test's own, and game folders
// whose "VeyraStart.ini" names their boot names.
class DpclientLinkTest : public testing::Test {
protected:
    // The environment must be set before a server opens or the program starts, since the expected
    // paths are built from this runtime folder.
    void SetUp() override
    {
        folder_ = fs::temp_directory_path() / testsupport::UniqueName("veyra-dpclient");
        fs::create_directories(folder_ / "runtime");
        // Sets owner-only access whatever the umask left, as a runtime folder requires.
        ASSERT_EQ(chmod((folder_ / "runtime").c_str(), 0700), 0);
        setenv("XDG_RUNTIME_DIR", (folder_ / "runtime").c_str(), 1);
        unsetenv("VEYRA_OBJECT_NAMESPACE");
        runtime_ = folder_ / "runtime" / "veyrarun";
    }
    void TearDown() override
    {
        // With an error code remove_all does not throw, so a failed cleanup does not fail the
        // test. Servers still in games_ outlive this call, as members are destroyed after
        // TearDown.
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    // A game running in development mode: its engine's link.
    void Run(const std::string& bootName)
    {
        games_.push_back(std::make_unique<platform::DebugSocketServer>());
        // A failed ASSERT here only leaves this helper, so callers must check for it themselves.
        ASSERT_TRUE(games_.back()->Open({}, platform::DebugLinkFileName(bootName)));
    }

    // A game folder whose settings name the boot name (Shift_JIS, as a game's file holds it).
    std::string GameFolder(const std::string& name, const std::string& settings)
    {
        const fs::path game = folder_ / name;
        fs::create_directories(game);
        // The temporary stream closes at the end of the statement, so the file is complete before
        // it is read; binary mode keeps the Shift_JIS bytes as given.
        std::ofstream(game / "VeyraStart.ini", std::ios::binary) << settings;
        return game.string();
    }

    // Uses the same file name function as Run, so the tests check which link is chosen, not how
    // its name is formed.
    std::string LinkOf(const std::string& bootName) const
    {
        return (runtime_ / platform::DebugLinkFileName(bootName)).string();
    }

    fs::path folder_;
    fs::path runtime_;
    std::vector<std::unique_ptr<platform::DebugSocketServer>> games_;
};

// "タイトル2" in Shift_JIS, and as a terminal shows it.
const std::string kJapaneseBootName =
    "\x83\x5E\x83\x43\x83\x67\x83\x8B"
    "2";
// From C++20 on a u8 literal consists of char8_t, which std::string does not take, hence the cast.
const std::string kJapaneseShown = reinterpret_cast<const char*>(u8"タイトル2");

// The cases fix the precedence: a named socket beats a game folder, a game folder decides even
// while two games run, and with neither the link is chosen only if exactly one game runs.
TEST_F(DpclientLinkTest, TheLinkIsTheOneNamedTheGameFoldersOrTheOnlyRunningOnes)
{
    // The servers live in this process, so the notes must show the test's own process number for
    // each game.
    const std::string pid = std::to_string(getpid());
    const std::string title = GameFolder("title", "GameName = \"Veyra Quest\"\nBootName = \"Title\"\n");
    const std::string japanese = GameFolder("japanese", "BootName = \"" + kJapaneseBootName + "\"\n");
    // Without "BootName" a game takes the engine's default.
    const std::string unnamed = GameFolder("unnamed", "GameName = \"Plain\"\n");
    const std::string empty = (folder_ / "empty").string();
    fs::create_directories(empty);
    const struct {
        const char* what;
        // Opened in this order, which is not the order of the listing: "Title" is opened first,
        // yet the Japanese name is expected first.
        std::vector<std::string> running;
        // Returned as it stands: nothing in the test opens the "/elsewhere" socket.
        std::string named;
        std::string gameFolder;
        // Empty where no link can be chosen; the notes then give the reason.
        std::string link;
        std::string notes;
    } cases[] = {
        {"no game runs",
         {},
         "",
         "",
         "",
         "no game runs in development mode (no game's link answers in " + runtime_.string() + ")\n"},
        {"one game runs",
         {"Title"},
         "",
         "",
         LinkOf("Title"),
         "dpclient: the game at " + LinkOf("Title") + "  (boot name \"Title\", process " + pid + ")\n"},
        {"two run and none is named",
         {"Title", kJapaneseBootName},
         "",
         "",
         "",
         "2 games run in development mode; name one with SOCKET or --game FOLDER:\n"
         "  " +
             LinkOf(kJapaneseBootName) + "  (boot name \"" + kJapaneseShown + "\", process " + pid +
             ")\n"
             "  " +
             LinkOf("Title") + "  (boot name \"Title\", process " + pid + ")\n"},
        {"the game folder names one of two",
         {"Title", kJapaneseBootName},
         "",
         japanese,
         LinkOf(kJapaneseBootName),
         ""},
        {"the engine's default boot name", {"Title", "Ryn0Mutex"}, "", unnamed, LinkOf("Ryn0Mutex"), ""},
        {"a game folder's game that does not run", {"Title"}, "", title, LinkOf("Title"), ""},
        {"the socket named wins",
         {"Title", kJapaneseBootName},
         "/elsewhere/debug.sock",
         title,
         "/elsewhere/debug.sock",
         ""},
        {"a game folder without settings",
         {"Title"},
         "",
         empty,
         "",
         "cannot read the boot name in " + empty + "/VeyraStart.ini\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Destroys the previous case's servers first; left open, they would count as running games
        // in this case.
        games_.clear();
        for (const std::string& bootName : c.running) {
            // Ends the test if Run failed, since the case would otherwise go on with fewer games
            // than it lists.
            ASSERT_NO_FATAL_FAILURE(Run(bootName));
        }
        std::ostringstream notes;
        EXPECT_EQ(dpclient::ChooseLink(c.named, c.gameFolder, notes), c.link);
        EXPECT_EQ(notes.str(), c.notes);
    }
}

// The program itself ends with 1 before it reads a line when no game is found,
// and talks to the link of the game folder named.
TEST_F(DpclientLinkTest, TheProgramEndsWithoutAGameAndTakesTheGameFoldersLink)
{
    const fs::path script = folder_ / "script.txt";
    std::ofstream(script) << "files\n";
    // No server is opened in this test, so connecting must fail, and the path in the error shows
    // which link the program took from the folder.
    const std::string game = GameFolder("g", "BootName = \"G\"\n");
    const struct {
        std::vector<std::string> arguments;
        std::string output;
    } cases[] = {
        {{script.string()}, ""},
        {{script.string(), "--game", game}, "cannot reach the engine at " + LinkOf("G") + "\n"},
    };
    for (const auto& c : cases) {
        // The program's path comes first, then the case's arguments: the second case makes four
        // entries.
        std::vector<std::string> args{kProgram};
        args.insert(args.end(), c.arguments.begin(), c.arguments.end());
        std::string output;
        int exitCode = -1;
        ASSERT_TRUE(platform::RunProgramCaptured(args, output, exitCode));
        // The argument count, 1 or 3, tells which case failed.
        EXPECT_EQ(exitCode, 1) << c.arguments.size();
        EXPECT_EQ(output, c.output);
    }
}

}  // namespace
