// The sample install medium made by the build: installed headless into a
// temporary HOME by its own Installer, then removed by the uninstaller it left.
#include <gtest/gtest.h>

#include "platform/process_spawn.h"
#include "platform/registry_store.h"
#include "setup/setup_sandbox.h"

namespace {

using setuptest::Sandbox;
namespace fs = std::filesystem;

TEST(SampleMediumTest, InstallsAndUninstallsLeavingNothing)
{
    Sandbox sandbox;
    const fs::path medium = VEYRA_SETUP_MEDIUM_DIR;
    const fs::path data = medium / "InstallSet" / "InstallData";
    fs::current_path(medium / "InstallSet");
    std::string output;
    int exitCode = -1;
    ASSERT_TRUE(platform::RunProgramCaptured({(medium / "InstallSet" / "Installer").string(), "--headless",
                                              "--respond", (medium / "install.txt").string()},
                                             output, exitCode));
    ASSERT_EQ(exitCode, 0);

    const fs::path folder = sandbox.Data() / "VeyraRun" / "Hello";
    for (const char* file : {"VeyraStart.ini", "code.qcf", "Data/Large.dat"}) {
        EXPECT_EQ(Sandbox::Read(folder / file), Sandbox::Read(data / file)) << file;
    }
    EXPECT_EQ(fs::file_size(folder / "Data" / "Large.dat"), 3u << 20);
    EXPECT_EQ(fs::file_size(folder / "VeyraRun"), fs::file_size(data / "VeyraRun"));
    EXPECT_TRUE(fs::exists(folder / "Uninstall"));
    // The game's name is Shift_JIS on the medium and UTF-8 on disk.
    EXPECT_TRUE(fs::exists(sandbox.Menu() / "VeyraRun" / "\xE3\x83\x8F\xE3\x83\xAD\xE3\x83\xBC" /
                           "\xE3\x83\x8F\xE3\x83\xAD\xE3\x83\xBC.desktop"));
    EXPECT_TRUE(platform::RegistryStore().KeyExists("HKEY_LOCAL_MACHINE\\SOFTWARE\\VeyraRun\\HelloSample"));

    fs::current_path(sandbox.Root());
    ASSERT_TRUE(platform::RunProgramCaptured(
        {(folder / "Uninstall").string(), "--headless", "--respond", (medium / "uninstall.txt").string()},
        output, exitCode));
    EXPECT_EQ(exitCode, 0);
    for (const auto& entry : fs::recursive_directory_iterator(sandbox.Home())) {
        EXPECT_TRUE(entry.is_directory()) << entry.path();
    }
    EXPECT_FALSE(fs::exists(sandbox.Data() / "VeyraRun"));
    EXPECT_FALSE(fs::exists(sandbox.Menu() / "VeyraRun"));
    EXPECT_FALSE(platform::RegistryStore().KeyExists("HKEY_LOCAL_MACHINE"));
}

}  // namespace
