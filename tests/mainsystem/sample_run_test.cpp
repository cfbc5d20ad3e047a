#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "base/file.h"
#include "platform/host_fs.h"
#include "platform/process_spawn.h"

namespace {

// The built engine program on the built sample game, in console mode, from the
// game's folder as the player starts it.
TEST(SampleRunTest, HelloGreetsAndEndsWithZero)
{
    const std::string binary = std::string(VEYRA_TEST_BINARY_DIR) + "/bin/VeyraRun";
    std::string game;
    ASSERT_TRUE(platform::ToEnginePath(std::string(VEYRA_TEST_BINARY_DIR) + "/samples/hello", game));
    std::string oldCurrent;
    ASSERT_TRUE(filesystem::GetCurrentFolder(oldCurrent));
    ASSERT_TRUE(filesystem::SetCurrentFolder(game));
    // The sample keeps its saves under the documents folder: a temporary one here.
    const std::filesystem::path home =
        std::filesystem::temp_directory_path() / ("veyra-sample-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(home);
    setenv("XDG_DOCUMENTS_DIR", (home / "documents").c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    // Its single-instance lock too, so a sample started by hand does not refuse it.
    std::filesystem::create_directories(home / "runtime");
    setenv("XDG_RUNTIME_DIR", (home / "runtime").c_str(), 1);
    std::string output;
    int exitCode = -1;
    // A hang would block the suite: the run is bounded.
    const bool ran = platform::RunProgramCaptured({"timeout", "60", binary, "-C=1"}, output, exitCode);
    filesystem::SetCurrentFolder(oldCurrent);
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    ASSERT_TRUE(ran);
    EXPECT_NE(output.find("Hello from VeyraRun."), std::string::npos) << output;
    EXPECT_EQ(exitCode, 0) << output;
}

}  // namespace
