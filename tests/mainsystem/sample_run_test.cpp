#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "base/file.h"
#include "platform/host_fs.h"
#include "platform/process_spawn.h"

namespace {

namespace fs = std::filesystem;

// A temporary home for a run: documents, data and the single-instance lock.
class RunHome {
public:
    RunHome() : path_(fs::temp_directory_path() / ("veyra-sample-" + std::to_string(std::random_device{}())))
    {
        fs::create_directories(path_ / "runtime");
        setenv("XDG_DOCUMENTS_DIR", (path_ / "documents").c_str(), 1);
        setenv("XDG_DATA_HOME", (path_ / "data").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (path_ / "runtime").c_str(), 1);
    }
    ~RunHome()
    {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

// The built engine program started in a game folder as the player starts it, in
// console mode, its run bounded so that a hang cannot block the suite.
bool RunEngineIn(const fs::path& game, std::string& output, int& exitCode)
{
    std::string engineGame;
    std::string oldCurrent;
    if (!platform::ToEnginePath(game.string(), engineGame) || !filesystem::GetCurrentFolder(oldCurrent) ||
        !filesystem::SetCurrentFolder(engineGame)) {
        return false;
    }
    const std::string binary = std::string(VEYRA_TEST_BINARY_DIR) + "/bin/VeyraRun";
    const bool ran = platform::RunProgramCaptured({"timeout", "60", binary, "-C=1"}, output, exitCode);
    filesystem::SetCurrentFolder(oldCurrent);
    return ran;
}

// The patch library is the game's: it lies in the base folder (the folder of
// "VeyraStart.ini"), here a copy of the sample, while the program lies in the
// build's own folder. A working patch takes the run over and its result is the
// exit code; anything that cannot take over leaves the game to run.
TEST(SampleRunTest, APatchLibraryInTheGameFolderTakesOverTheRun)
{
    const fs::path plugins = VEYRA_TEST_PLUGIN_DIR;
    struct Row {
        const char* what;
        std::function<void(const fs::path&)> place;
        int exitCode;
    };
    const std::vector<Row> rows = {
        {"a patch library",
         [&](const fs::path& game) { fs::copy_file(plugins / "PatchLibrary.so", game / "VeyraRunPatch.so"); },
         23},
        {"a folder of that name",
         [](const fs::path& game) {
             fs::create_directory(game / "VeyraRunPatch.so");
             fs::create_directory(game / "VeyraRunPatch.dll");
         },
         0},
        {"a library without its entry point",
         [&](const fs::path& game) {
             fs::copy_file(plugins / "BarePatchLibrary.so", game / "VeyraRunPatch.so");
         },
         0},
        {"a Windows library",
         [](const fs::path& game) { std::ofstream(game / "VeyraRunPatch.dll") << "MZ not for this system"; },
         0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        RunHome home;
        const fs::path game = home.Path() / "game";
        fs::copy(fs::path(VEYRA_TEST_BINARY_DIR) / "samples" / "hello", game, fs::copy_options::recursive);
        row.place(game);
        std::string output;
        int exitCode = -1;
        ASSERT_TRUE(RunEngineIn(game, output, exitCode));
        EXPECT_EQ(exitCode, row.exitCode) << output;
        EXPECT_EQ(output.find("Hello from VeyraRun.") != std::string::npos, row.exitCode == 0) << output;
    }
}

// The built engine program on the built sample game, in console mode, from the
// game's folder as the player starts it. The sample keeps its saves under the
// documents folder, and its single-instance lock in the runtime folder, both
// temporary here.
TEST(SampleRunTest, HelloGreetsAndEndsWithZero)
{
    RunHome home;
    std::string output;
    int exitCode = -1;
    ASSERT_TRUE(RunEngineIn(fs::path(VEYRA_TEST_BINARY_DIR) / "samples" / "hello", output, exitCode));
    EXPECT_NE(output.find("Hello from VeyraRun."), std::string::npos) << output;
    EXPECT_EQ(exitCode, 0) << output;
}

}  // namespace
