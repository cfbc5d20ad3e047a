// One install and one uninstall through the GTK dialogs on a virtual X server.
#include <gtest/gtest.h>
#include <signal.h>

#include <thread>

#include "platform/process_spawn.h"
#include "platform/registry_store.h"
#include "setup/setup_sandbox.h"

namespace {

using setuptest::Sandbox;
namespace fs = std::filesystem;

// An X server of this test's own on the first free display number.
class VirtualDisplay {
public:
    VirtualDisplay()
    {
        if (platform::FindProgram("Xvfb").empty()) {
            return;
        }
        for (int number = 80 + getpid() % 100; number < 400 && pid_ == 0; number += 7) {
            std::string name = ":" + std::to_string(number);
            if (fs::exists("/tmp/.X" + std::to_string(number) + "-lock") ||
                fs::exists("/tmp/.X11-unix/X" + std::to_string(number))) {
                continue;
            }
            int pid = 0;
            if (!platform::StartProgram({"Xvfb", name, "-screen", "0", "1024x768x24", "-nolisten", "tcp"},
                                        &pid)) {
                return;
            }
            for (int i = 0; i < 200 && !fs::exists("/tmp/.X11-unix/X" + std::to_string(number)); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(25));
            }
            if (fs::exists("/tmp/.X11-unix/X" + std::to_string(number))) {
                pid_ = pid;
                display_ = name;
            } else {
                Stop(pid);
            }
        }
    }
    ~VirtualDisplay()
    {
        if (pid_ != 0) {
            Stop(pid_);
        }
    }
    const std::string& Display() const { return display_; }

private:
    static void Stop(int pid)
    {
        kill(pid, SIGTERM);
        int exitCode = 0;
        platform::WaitProgram(pid, exitCode);
    }
    int pid_ = 0;
    std::string display_;
};

TEST(GtkDialogTest, InstallsAndUninstallsThroughTheDialogs)
{
    VirtualDisplay display;
    ASSERT_FALSE(display.Display().empty()) << "Xvfb (installed by tools/bootstrap) did not start";
    Sandbox sandbox;
    sandbox.WriteMedium(setuptest::kSettings, {{"Game.exe", "game"},
                                               {"Manual.txt", "manual"},
                                               {"Uninstall", "u"},
                                               {"Data\\big.bin", std::string(3u << 20, 'z')}});
    fs::path games = sandbox.Root() / "Games";
    Sandbox::Write(sandbox.Root() / "install.txt", "folder " + games.string() +
                                                       "\ncheck 1003 off\ncheck 1007 on\npress 1004\n"
                                                       "answer yes\nanswer ok\n");
    setenv("DISPLAY", display.Display().c_str(), 1);
    setenv("GDK_BACKEND", "x11", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    fs::current_path(sandbox.InstallSet());
    std::string output;
    int exitCode = -1;
    ASSERT_TRUE(platform::RunProgramCaptured(
        {VEYRA_SETUP_BIN_DIR "/Installer", "--respond", (sandbox.Root() / "install.txt").string()}, output,
        exitCode));
    EXPECT_EQ(exitCode, 0);
    fs::path folder = games / "Demo";
    EXPECT_EQ(Sandbox::Read(folder / "Manual.txt"), "manual");
    EXPECT_EQ(Sandbox::Read(folder / "InstallInfo" / "SaveFolderSetting.ini"),
              std::string("SFSF\0\0\0\0\1\0\0\0", 12));
    EXPECT_TRUE(fs::exists(sandbox.Menu() / "Corvel" / "Demo" / "Play Demo.desktop"));
    EXPECT_FALSE(fs::exists(sandbox.Desktop() / "Demo.desktop"));  // its box was unchecked

    Sandbox::Write(sandbox.Root() / "uninstall.txt", "answer yes\nanswer ok\n");
    ASSERT_TRUE(platform::RunProgramCaptured(
        {VEYRA_SETUP_BIN_DIR "/Installer", "--respond", (sandbox.Root() / "uninstall.txt").string(),
         "--uninstall", folder.string()},
        output, exitCode));
    EXPECT_EQ(exitCode, 0);
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_FALSE(fs::exists(sandbox.Menu() / "Corvel"));
    EXPECT_FALSE(platform::RegistryStore().KeyExists("HKEY_LOCAL_MACHINE"));
    unsetenv("DISPLAY");
}

}  // namespace
