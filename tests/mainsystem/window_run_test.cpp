#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/file.h"
#include "mainsystem/window_setting.h"
#include "platform/host_fs.h"
#include "platform/process_spawn.h"
#include "platform/program_terminal.h"

namespace {

// The built engine program on the built sample game, from the game's folder,
// with the user's folders moved aside.
class WindowRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        binary = std::string(VEYRA_TEST_BINARY_DIR) + "/bin/VeyraRun";
        std::string game;
        ASSERT_TRUE(platform::ToEnginePath(std::string(VEYRA_TEST_BINARY_DIR) + "/samples/hello", game));
        ASSERT_TRUE(filesystem::GetCurrentFolder(oldCurrent));
        ASSERT_TRUE(filesystem::SetCurrentFolder(game));
        home = std::filesystem::temp_directory_path() /
               ("veyra-window-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(home / "runtime");
        setenv("XDG_DOCUMENTS_DIR", (home / "documents").c_str(), 1);
        setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (home / "runtime").c_str(), 1);
        const char* driver = std::getenv("SDL_VIDEODRIVER");
        oldDriver = driver != nullptr ? driver : "";
    }

    void TearDown() override
    {
        if (xserver > 0) {
            platform::StopProgram(xserver);
        }
        filesystem::SetCurrentFolder(oldCurrent);
        unsetenv("DISPLAY");
        setenv("SDL_VIDEODRIVER", oldDriver.c_str(), 1);
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
    }

    static std::size_t Count(const std::string& text, const std::string& part)
    {
        std::size_t count = 0;
        for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
            ++count;
        }
        return count;
    }

    // The first file of that name under the test's home; empty when none.
    std::filesystem::path FindFile(const std::string& name) const
    {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(home)) {
            if (entry.path().filename() == name) {
                return entry.path();
            }
        }
        return {};
    }

    static std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // A display no one uses, served by Xvfb; empty when none could be started.
    std::string StartXServer()
    {
        if (platform::FindProgram("Xvfb").empty()) {
            return {};
        }
        const int first = 100 + static_cast<int>(std::random_device{}() % 400);
        for (int display = first; display < first + 50; ++display) {
            const std::string number = std::to_string(display);
            if (std::filesystem::exists("/tmp/.X11-unix/X" + number) ||
                std::filesystem::exists("/tmp/.X" + number + "-lock")) {
                continue;
            }
            if (!platform::StartProgram(
                    {"Xvfb", ":" + number, "-nolisten", "tcp", "-screen", "0", "1280x1024x24"}, &xserver)) {
                return {};
            }
            for (int i = 0; i < 200; ++i) {
                if (std::filesystem::exists("/tmp/.X11-unix/X" + number)) {
                    return ":" + number;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            platform::StopProgram(xserver);
            xserver = 0;
        }
        return {};
    }

    std::string binary;
    std::string oldCurrent;
    std::string oldDriver;
    std::filesystem::path home;
    int xserver = 0;
};

// On a terminal standard output and standard error are the same screen: console
// mode must show each line once.
TEST_F(WindowRunTest, ConsoleModeShowsTheGreetingOnceOnATerminal)
{
    std::string output;
    int exitCode = -1;
    ASSERT_TRUE(platform::RunProgramOnTerminal({binary, "-C=1"}, output, exitCode));
    EXPECT_EQ(Count(output, "Hello from VeyraRun."), 1u) << output;
    EXPECT_EQ(exitCode, 0) << output;
}

TEST_F(WindowRunTest, AShownWindowOpensOnAnXServerAndTheRunEndsItself)
{
    const std::string display = StartXServer();
    if (display.empty()) {
        GTEST_SKIP() << "Xvfb cannot be started here";
    }
    setenv("DISPLAY", display.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    // On X the host's input-method support opens a D-Bus connection whose
    // library keeps allocations to the end; they are the system's, not ours.
    const std::filesystem::path suppressions = home / "lsan.supp";
    {
        std::ofstream file(suppressions);
        file << "leak:libdbus-1.so\n";
    }
    const char* oldLsan = std::getenv("LSAN_OPTIONS");
    const std::string previousLsan = oldLsan != nullptr ? oldLsan : "";
    setenv("LSAN_OPTIONS", ("suppressions=" + suppressions.string()).c_str(), 1);
    std::string output;
    int exitCode = -1;
    ASSERT_TRUE(platform::RunProgramCaptured({"timeout", "600", binary, "-C=1"}, output, exitCode));
    EXPECT_EQ(exitCode, 0) << output;
    EXPECT_EQ(Count(output, "Hello from VeyraRun."), 1u) << output;

    // The window's settings stay behind, without a size: the player never
    // gave the window one, so the next start chooses it again.
    const std::filesystem::path settings = FindFile("WindowSetting.sav");
    ASSERT_FALSE(settings.empty());
    mainwindow::SWindowSetting kept{common::CInterfacePtr<ISaveData>()};
    ASSERT_TRUE(mainwindow::ParseWindowSetting(ReadBytes(settings), kept));
    EXPECT_EQ(kept.width, 0);
    EXPECT_EQ(kept.height, 0);
    EXPECT_FALSE(kept.startFullScreen);

    // Left in full screen last time, with a size the player gave the window:
    // the next start takes the screen again and ends as usual, still
    // remembering both.
    kept.startFullScreen = true;
    kept.width = 1000;
    kept.height = 562;
    {
        const std::vector<std::uint8_t> image = mainwindow::MakeWindowSettingImage(kept);
        std::ofstream file(settings, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    }
    ASSERT_TRUE(platform::RunProgramCaptured({"timeout", "600", binary, "-C=1"}, output, exitCode));
    EXPECT_EQ(exitCode, 0) << output;
    mainwindow::SWindowSetting again{common::CInterfacePtr<ISaveData>()};
    ASSERT_TRUE(mainwindow::ParseWindowSetting(ReadBytes(settings), again));
    EXPECT_TRUE(again.startFullScreen);
    EXPECT_EQ(again.width, 1000) << "the windowed size is not replaced by the screen's";
    EXPECT_EQ(again.height, 562);

    // The same driver with the server gone: start-up ends with a message.
    platform::StopProgram(xserver);
    xserver = 0;
    ASSERT_TRUE(platform::RunProgramCaptured({"timeout", "600", binary, "-C=1"}, output, exitCode));
    EXPECT_EQ(exitCode, 1) << output;
    EXPECT_NE(output.find(reinterpret_cast<const char*>(u8"ウィンドウの作成に失敗しました")),
              std::string::npos)
        << output;
    setenv("LSAN_OPTIONS", previousLsan.c_str(), 1);
}

}  // namespace
