// The sample medium's own programs, run headless into a temporary HOME in the
// orders a player meets them: installing again over an install after Sweeper
// has cleared its mark, Sweeper before the uninstaller, and the uninstaller at
// the end, which must leave no file, shortcut or store entry behind.
#include <gtest/gtest.h>

#include <optional>

#include "platform/process_spawn.h"
#include "platform/registry_store.h"
#include "setup/setup_sandbox.h"

namespace {

using setuptest::Sandbox;
namespace fs = std::filesystem;

const fs::path kMedium = VEYRA_SETUP_MEDIUM_DIR;

// Runs a program with its messages (standard error) in the output.
int RunIn(const fs::path& folder, const std::vector<std::string>& args, std::string* output = nullptr)
{
    fs::current_path(folder);
    std::vector<std::string> command = {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1"};
    command.insert(command.end(), args.begin(), args.end());
    std::string text;
    int exitCode = -1;
    EXPECT_TRUE(platform::RunProgramCaptured(command, text, exitCode));
    if (output != nullptr) {
        *output = text;
    }
    return exitCode;
}

class InstallSequenceTest : public ::testing::Test {
protected:
    fs::path Folder() const { return box->Data() / "VeyraRun" / "Hello"; }
    fs::path Uninstaller() const { return Folder() / "Uninstall"; }

    int Install()
    {
        return RunIn(kMedium / "InstallSet", {(kMedium / "InstallSet" / "Installer").string(), "--headless",
                                              "--respond", (kMedium / "install.txt").string()});
    }
    int Sweep()
    {
        return RunIn(kMedium / "InstallSet", {(kMedium / "InstallSet" / "Sweeper").string(), "--headless"});
    }
    int Uninstall(std::string* output = nullptr)
    {
        if (!fs::exists(Uninstaller())) {
            return -1;
        }
        return RunIn(
            box->Root(),
            {Uninstaller().string(), "--headless", "--respond", (kMedium / "uninstall.txt").string()},
            output);
    }

    // Every file, link and store key the installs made is gone.
    void ExpectNothingLeft(const std::string& sequence)
    {
        for (const auto& entry : fs::recursive_directory_iterator(box->Home())) {
            EXPECT_TRUE(entry.is_directory() && !entry.is_symlink()) << sequence << ": " << entry.path();
        }
        EXPECT_FALSE(fs::exists(box->Data() / "VeyraRun")) << sequence;
        EXPECT_FALSE(fs::exists(box->Menu() / "VeyraRun")) << sequence;
        EXPECT_FALSE(platform::RegistryStore().KeyExists("HKEY_LOCAL_MACHINE")) << sequence;
    }

    std::optional<Sandbox> box{std::in_place};
};

TEST_F(InstallSequenceTest, UninstallRemovesEverythingAfterAnySequence)
{
    // i: install (answering yes to every question, overwrite included), s: Sweeper, u: uninstall.
    // Every uninstall checks the sequence so far, so "iu" and "isiu" are checked as the openings
    // of "iuiu" and "isiuiu" without starting their programs a second time.
    for (const std::string sequence : {"isu", "isisiu", "iuiu", "isiuiu"}) {
        SCOPED_TRACE(sequence);
        box.emplace();
        for (std::size_t at = 0; at < sequence.size(); ++at) {
            const char step = sequence[at];
            if (step == 'i') {
                ASSERT_EQ(Install(), 0) << "install " << at;
                EXPECT_TRUE(fs::exists(Folder() / "code.qcf"));
                EXPECT_TRUE(fs::exists(box->Desktop() / "\xE3\x83\x8F\xE3\x83\xAD\xE3\x83\xBC.desktop"));
            } else if (step == 's') {
                ASSERT_EQ(Sweep(), 0) << "Sweeper " << at;
            } else {
                ASSERT_EQ(Uninstall(), 0) << "uninstall " << at;
                ExpectNothingLeft(sequence.substr(0, at + 1));
            }
        }
        // Nothing is left to uninstall a second time.
        EXPECT_FALSE(fs::exists(Uninstaller()));
    }
}

TEST_F(InstallSequenceTest, UninstallNamesWhatItCouldNotRemoveAndFails)
{
    ASSERT_EQ(Install(), 0);
    ASSERT_EQ(Sweep(), 0);
    ASSERT_EQ(Install(), 0);
    // The large data file's place is taken by a folder the player filled.
    fs::remove(Folder() / "Data" / "Large.dat");
    Sandbox::Write(Folder() / "Data" / "Large.dat" / "mine.txt", "mine");
    std::string output;
    EXPECT_NE(Uninstall(&output), 0);
    EXPECT_NE(output.find((Folder() / "Data" / "Large.dat").string()), std::string::npos) << output;
    // Everything else is gone.
    EXPECT_FALSE(fs::exists(Folder() / "code.qcf"));
    EXPECT_FALSE(fs::exists(Folder() / "VeyraRun"));
    EXPECT_FALSE(fs::exists(box->Desktop() / "\xE3\x83\x8F\xE3\x83\xAD\xE3\x83\xBC.desktop"));
    EXPECT_FALSE(fs::exists(box->Menu() / "VeyraRun"));
    EXPECT_FALSE(platform::RegistryStore().KeyExists("HKEY_LOCAL_MACHINE"));
}

}  // namespace
