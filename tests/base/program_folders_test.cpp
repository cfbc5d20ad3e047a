/*
 * Checks which paths count as belonging to the program: those below the base folder or below an
 * optional save folder. IsInsideProgramFolders is tested on path text alone, and IsProgramPathSafe
 * on real folders with symbolic links. The base folder is global state, so the tests set it first
 * and put the old value back afterwards.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/program_folders.h"
#include "platform/host_fs.h"

namespace filesystem {
namespace {

// Gives each test the same base folder and restores the previous one, since the setting outlives a
// test.
class ProgramFolders : public ::testing::Test {
protected:
    void SetUp() override
    {
        oldBase_ = GetBaseFolder();
        SetBaseFolder("\\games\\Demo\\");
    }
    void TearDown() override { SetBaseFolder(oldBase_); }

    std::string oldBase_;
};

TEST_F(ProgramFolders, InsideTheBaseOrTheSaveFolderOnly)
{
    struct Case {
        std::string path;
        bool inside;
        std::string resolved;
    };
    // Relative paths are taken from the base, forward slashes become separators, and dots are
    // resolved before the comparison, which ignores case. The folder must match as a whole name,
    // so Demo2 is outside, and the base folder itself does not count as inside.
    const std::vector<Case> cases = {
        {"data\\a.txt", true, "\\games\\Demo\\data\\a.txt"},
        {".\\x\\..\\a.txt", true, "\\games\\Demo\\a.txt"},
        {"\\games\\demo\\A.txt", true, "\\games\\demo\\A.txt"},
        {"\\home\\u\\Save\\Demo\\s.txt", true, "\\home\\u\\Save\\Demo\\s.txt"},
        {"data/sub/b.txt", true, "\\games\\Demo\\data\\sub\\b.txt"},
        {"..\\other\\a.txt", false, ""},
        {"data\\..\\..\\a.txt", false, ""},
        {"\\etc\\passwd", false, ""},
        {"\\games\\Demo2\\a.txt", false, ""},
        {"\\games\\Demo", false, ""},
        {"", false, ""},
        {"..\\..\\..\\..\\..\\..\\a", false, ""},
        {"C:\\games\\Demo\\a.txt", false, ""},
        {"\\home\\u\\Save\\Demo\\..\\x.txt", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string resolved;
        EXPECT_EQ(IsInsideProgramFolders(c.path, "\\home\\u\\Save\\Demo\\", resolved), c.inside);
        // The resolved path is compared for accepted paths only.
        if (c.inside) {
            EXPECT_EQ(resolved, c.resolved);
        }
    }
}

TEST_F(ProgramFolders, WithoutASaveFolderOnlyTheBase)
{
    std::string resolved;
    EXPECT_TRUE(IsInsideProgramFolders("a.txt", "", resolved));
    EXPECT_FALSE(IsInsideProgramFolders("\\home\\u\\Save\\Demo\\s.txt", "", resolved));
    // Without a base folder even a plain relative name is refused.
    SetBaseFolder("");
    EXPECT_FALSE(IsInsideProgramFolders("a.txt", "", resolved));
}

TEST(ProgramPathSafe, ALinkBelowTheFolderLeadingOutIsRefused)
{
    namespace fs = std::filesystem;
    // The random number keeps parallel or repeated runs out of each other's folders.
    const fs::path host =
        fs::temp_directory_path() / ("veyra-links-" + std::to_string(std::random_device{}()));
    fs::create_directories(host / "game" / "data");
    fs::create_directories(host / "outside");
    fs::create_directory_symlink(host / "outside", host / "game" / "out");
    fs::create_directory_symlink(host / "game" / "data", host / "game" / "alias");
    std::string base;
    ASSERT_TRUE(platform::ToEnginePath((host / "game").string(), base));
    const std::string oldBase = GetBaseFolder();
    SetBaseFolder(base + "\\");
    struct Case {
        std::string path;
        bool safe;
    };
    // "new\b.txt" passes although the folder does not exist. "alias\a.txt" is refused even though
    // its link leads back into the game folder.
    const std::vector<Case> cases = {
        {"data\\a.txt", true}, {"new\\b.txt", true},    {base + "\\data\\a.txt", true}, {"out\\a.txt", false},
        {"out", false},        {"alias\\a.txt", false}, {"..\\outside\\a.txt", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string resolved;
        EXPECT_EQ(IsProgramPathSafe(c.path, "", resolved), c.safe);
    }
    SetBaseFolder(oldBase);
    std::error_code ignored;
    fs::remove_all(host, ignored);
}

}  // namespace
}  // namespace filesystem
