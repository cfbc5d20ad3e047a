// Installing a game again into its folder: the new files take the old ones'
// places, the folder holds the game once, a player's own file that the game
// replaced comes back on uninstall, and a stopped reinstall leaves the earlier
// install as it was.
#include "base/sjis_literal.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/registry_store.h"
#include "setup/installer/install_run.h"
#include "setup/installer/installer_app.h"
#include "setup/installer/installer_runs.h"
#include "setup/installer/main_dlg.h"

namespace {

using setuptest::FilesLeft;
using setuptest::Outcome;
using setuptest::RunInstaller;
using setuptest::RunUninstaller;
using setuptest::Sandbox;
namespace fs = std::filesystem;

const char kReinstall[] = "press 1004\nanswer yes\n";
const char kGameKey[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvel\\Demo";

// Bytes that differ from block to block, so a changed block is told apart.
std::string Pattern(std::size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>(((i + seed) * 2654435761u) >> 13);
    }
    return bytes;
}

std::map<std::string, std::string> Game(unsigned version)
{
    std::map<std::string, std::string> files = {{"Game.exe", "game program " + std::to_string(version)},
                                                {"Manual.txt", "manual"},
                                                {"Uninstall", "#!/bin/sh\n"},
                                                {"Data\\a.bin", Pattern(2u << 20, 1)},
                                                {"Data\\b.bin", Pattern(2u << 20, 2)}};
    if (version > 1) {
        // The same size, its last block changed; and a file more.
        files["Data\\b.bin"][(2u << 20) - 10] ^= 0x55;
        files["Data\\New.txt"] = "new in version " + std::to_string(version);
    }
    return files;
}

// Every file below a folder with its bytes.
std::map<std::string, std::string> Contents(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_directory()) {
            files[fs::relative(entry.path(), folder).string()] = Sandbox::Read(entry.path());
        }
    }
    return files;
}

std::uint64_t BytesBelow(const fs::path& folder)
{
    std::uint64_t total = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            total += entry.file_size();
        }
    }
    return total;
}

std::uint64_t GameBytes(const std::map<std::string, std::string>& files)
{
    std::uint64_t total = 0;
    for (const auto& [path, bytes] : files) {
        total += bytes.size();
    }
    return total;
}

std::string OnDisk(std::string path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// What Sweeper does: the game's key goes, so the Installer installs again.
void Sweep()
{
    ASSERT_TRUE(platform::RegistryStore().DeleteKey(kGameKey));
}

TEST(ReinstallOverwrites, TheFolderHoldsOneCopyAndThePlayersOwnFileComesBack)
{
    Sandbox sandbox;
    const fs::path folder = sandbox.Data() / "Corvel" / "Demo";
    Sandbox::Write(folder / "Manual.txt", "the player's own notes");
    sandbox.WriteMedium(setuptest::kSettings, Game(1));
    ASSERT_TRUE(RunInstaller(sandbox, kReinstall).ok);
    // Room for the game's files, its information and the player's kept file;
    // a second copy of any of its data files would not fit.
    const std::uint64_t oneCopy = 1u << 20;
    EXPECT_LT(BytesBelow(folder), GameBytes(Game(1)) + oneCopy);

    // The same medium again, then a newer one: each time the folder holds the game once.
    for (unsigned version : {1u, 1u, 2u}) {
        SCOPED_TRACE(version);
        Sweep();
        sandbox.WriteMedium(setuptest::kSettings, Game(version));
        Outcome again = RunInstaller(sandbox, kReinstall);
        ASSERT_TRUE(again.ok);
        EXPECT_EQ(
            again.messages.back(),
            "インストールを完了しました\r\n\r\n※プレイングマニュアルは、スタートメニューより閲覧出来ます"_sj);
        for (const auto& [path, bytes] : Game(version)) {
            EXPECT_TRUE(Sandbox::Read(folder / OnDisk(path)) == bytes) << path;
        }
        EXPECT_LT(BytesBelow(folder), GameBytes(Game(version)) + oneCopy);
        // Kept aside: only the player's own file the game replaced.
        std::map<std::string, std::string> kept = Contents(folder / "InstallInfo" / "Replaced");
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(kept.begin()->second, "the player's own notes");
    }

    Outcome removed = RunUninstaller(sandbox, "answer yes\n");
    EXPECT_TRUE(removed.ok);
    EXPECT_EQ(FilesLeft(sandbox), std::vector<std::string>{".local/share/Corvel/Demo/Manual.txt"});
    EXPECT_EQ(Sandbox::Read(folder / "Manual.txt"), "the player's own notes");
    EXPECT_FALSE(platform::RegistryStore().KeyExists("HKEY_LOCAL_MACHINE"));
}

// The stop button pressed while a newer version goes in, after it replaced
// files of the earlier install: everything of the earlier install is back,
// byte for byte, with its journal, entries and the player's kept file.
TEST(ReinstallOverwrites, AStoppedReinstallLeavesTheEarlierInstallWhole)
{
    Sandbox sandbox;
    const fs::path folder = sandbox.Data() / "Corvel" / "Demo";
    Sandbox::Write(folder / "Manual.txt", "the player's own notes");
    sandbox.WriteMedium(setuptest::kSettings, Game(1));
    ASSERT_TRUE(RunInstaller(sandbox, kReinstall).ok);
    Sweep();
    const std::map<std::string, std::string> before = Contents(sandbox.Home());

    std::map<std::string, std::string> newer = Game(2);
    newer["Data\\a.bin"] = Pattern(3u << 20, 7);
    sandbox.WriteMedium(setuptest::kSettings, newer);
    fs::current_path(sandbox.InstallSet());
    Outcome stopped = setuptest::RunScripted("answer yes\n", [&sandbox] {
        InstallContext context;
        if (!InstallerLoadSettings(context)) {
            return false;
        }
        context.installFolder = Sandbox::Engine(sandbox.Data() / "Corvel");
        // Stopped once "Data\a.bin" and "Data\b.bin" are in the earlier ones' places.
        context.afterBlock = [](InstallContext& running) {
            if (running.currentFile.Get().find("Game.exe") != std::string::npos) {
                running.stopRequested = true;
            }
        };
        HeadlessDialogWindow owner(MainDialogTemplate());
        return RunInstall(owner, context, true, 0);
    });
    EXPECT_FALSE(stopped.ok);
    ASSERT_FALSE(stopped.messages.empty());
    EXPECT_EQ(stopped.messages.back(), "停止しました"_sj);
    const std::map<std::string, std::string> after = Contents(sandbox.Home());
    EXPECT_EQ(after.size(), before.size());
    for (const auto& [path, bytes] : before) {
        auto found = after.find(path);
        EXPECT_TRUE(found != after.end() && found->second == bytes) << path;
    }
    EXPECT_FALSE(platform::RegistryStore().KeyExists(kGameKey));

    Outcome removed = RunUninstaller(sandbox, "answer yes\n");
    EXPECT_TRUE(removed.ok);
    EXPECT_EQ(FilesLeft(sandbox), std::vector<std::string>{".local/share/Corvel/Demo/Manual.txt"});
}

// A disk of its own (a small tmpfs in a mount namespace of one thread, gone
// with it) with room for one copy of the game and not two: installing the
// same game again there succeeds.
TEST(ReinstallOverwrites, AReinstallOntoADiskWithRoomForOneCopySucceeds)
{
    Sandbox sandbox;
    const std::map<std::string, std::string> files = Game(1);
    sandbox.WriteMedium(setuptest::kSettings, files);
    const fs::path disk = sandbox.Root() / "disk";
    fs::create_directories(disk);
    const fs::path folder = disk / "Demo";
    std::string unavailable;
    std::thread inside([&] {
        // The mount is this thread's (and the install thread's it starts) alone.
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            unavailable = std::string("no mount namespace of its own: ") + std::strerror(errno);
            return;
        }
        const std::uint64_t size = GameBytes(files) + (1u << 20);
        const std::string options = "size=" + std::to_string(size) + ",mode=0755";
        if (mount("tmpfs", disk.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
            unavailable = std::string("no tmpfs: ") + std::strerror(errno);
            return;
        }
        // Another file system than the HOME's, so the Installer asks about it first.
        const std::string script = "folder " + disk.string() + "\npress 1004\nanswer yes\nanswer yes\n";
        ASSERT_TRUE(RunInstaller(sandbox, script).ok);
        struct statvfs space {};
        ASSERT_EQ(statvfs(disk.c_str(), &space), 0);
        const std::uint64_t free = static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize;
        EXPECT_LT(free, GameBytes(files)) << "room for a second copy";

        Sweep();
        Outcome again = RunInstaller(sandbox, script);
        EXPECT_TRUE(again.ok) << (again.messages.empty() ? std::string() : again.messages.back());
        for (const auto& [path, bytes] : files) {
            EXPECT_TRUE(Sandbox::Read(folder / OnDisk(path)) == bytes) << path;
        }
        EXPECT_TRUE(RunUninstaller(sandbox, "answer yes\n", folder).ok);
        EXPECT_FALSE(fs::exists(folder));
        umount2(disk.c_str(), MNT_DETACH);
    });
    inside.join();
    if (!unavailable.empty()) {
        GTEST_SKIP() << "needs a small disk of its own, made as root: " << unavailable;
    }
}

}  // namespace
