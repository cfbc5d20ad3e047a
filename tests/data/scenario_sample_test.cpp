// The built engine program on the built scenario sample, in console mode, from the
// game's folder as the player starts it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "base/file.h"
#include "platform/host_fs.h"
#include "platform/process_spawn.h"

namespace {

// Runs the engine as a child process and checks that it exits with 0 and prints the expected lines
// in order. The working folder and three XDG folders are redirected first, so the run starts in
// the sample's folder with a throwaway home. Without a built engine program the test is skipped.
TEST(ScenarioSample, WalksStartAndEndsWithZero)
{
    const std::string binaryDir = VEYRA_TEST_BINARY_DIR;
    const std::string binary = binaryDir + "/bin/VeyraRun";
    if (!std::filesystem::exists(binary)) {
        GTEST_SKIP() << "the engine program is built with the whole tree";
    }
    std::string game;
    ASSERT_TRUE(platform::ToEnginePath(binaryDir + "/samples/scenario", game));
    std::string oldCurrent;
    ASSERT_TRUE(filesystem::GetCurrentFolder(oldCurrent));
    ASSERT_TRUE(filesystem::SetCurrentFolder(game));
    // Saves and the single-instance lock go to a temporary home.
    const std::filesystem::path home =
        std::filesystem::temp_directory_path() / ("veyra-scenario-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(home / "runtime");
    setenv("XDG_DOCUMENTS_DIR", (home / "documents").c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (home / "runtime").c_str(), 1);
    std::string output;
    int exitCode = -1;
    const bool ran = platform::RunProgramCaptured({"timeout", "60", binary, "-C=1"}, output, exitCode);
    // Undone before the result is asserted, because a failed ASSERT leaves the test at once and
    // would skip the clean-up.
    filesystem::SetCurrentFolder(oldCurrent);
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    ASSERT_TRUE(ran);
    EXPECT_EQ(exitCode, 0) << output;
    std::size_t at = 0;
    for (const char* line :
         {"Hello from the scenario.", "call ShowPicture", "Good evening.", "call Wait", "Goodbye."}) {
        // Each search starts where the previous line was found, so a line printed too early
        // doesn't count.
        at = output.find(line, at);
        ASSERT_NE(at, std::string::npos) << line << "\n" << output;
    }
}

}  // namespace
