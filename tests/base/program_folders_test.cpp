#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/file.h"
#include "base/program_folders.h"

namespace filesystem {
namespace {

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
    SetBaseFolder("");
    EXPECT_FALSE(IsInsideProgramFolders("a.txt", "", resolved));
}

}  // namespace
}  // namespace filesystem
