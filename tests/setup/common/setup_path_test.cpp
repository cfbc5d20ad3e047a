// The Shift_JIS-aware path functions and the folder tree maker.
#include "setup/common/setup_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/setup/host/setup_host.h"

namespace {

// "表" ends in the byte 0x5C, which is never a separator there.
const std::string kTable = "\x95\x5C";

TEST(SetupPathTest, SeparatorFunctions)
{
    // Positions are byte indexes, and -1 means no separator: in "a\b\c" the separators are at 1
    // and 3.
    EXPECT_EQ(PathLastSeparator("a\\b\\c"), 3);
    EXPECT_EQ(PathLastSeparator(kTable), -1);
    // The bytes are 'a', 0x5C, 0x95, 0x5C. The last one is the second half of a character, so the
    // answer is 1 and not 3.
    EXPECT_EQ(PathLastSeparator("a\\" + kTable), 1);
    EXPECT_EQ(PathAddSeparator(""), "\\");
    EXPECT_EQ(PathAddSeparator("a"), "a\\");
    EXPECT_EQ(PathAddSeparator("a\\"), "a\\");
    EXPECT_EQ(PathAddSeparator(kTable), kTable + "\\");
    // The separator of a drive root or of a lone "\" stays, since the path would mean something
    // else without it. Elsewhere one separator goes per call, so "a\\" with two keeps one.
    EXPECT_EQ(PathRemoveSeparator("C:\\"), "C:\\");
    EXPECT_EQ(PathRemoveSeparator("\\"), "\\");
    EXPECT_EQ(PathRemoveSeparator("a\\\\"), "a\\");
    EXPECT_EQ(PathRemoveSeparator(kTable), kTable);
    EXPECT_EQ(PathJoin("a", "b"), "a\\b");
    EXPECT_EQ(PathJoin("a\\", "b"), "a\\b");
    EXPECT_EQ(PathFolderPart("a\\b\\c"), "a\\b");
    EXPECT_EQ(PathFolderPart("c"), "");
    EXPECT_EQ(PathFileNamePart("a\\" + kTable), kTable);
    EXPECT_EQ(PathFileNamePart(kTable), kTable);
    EXPECT_EQ(PathParent("a\\b\\c"), "a\\b");
    // The parent of something directly below a root keeps the root's separator, unlike the parent
    // of a deeper path.
    EXPECT_EQ(PathParent("C:\\game"), "C:\\");
    EXPECT_EQ(PathParent("\\home"), "\\");
    EXPECT_EQ(PathParent("c"), "");
    // 0x41 is the code of 'A', but here it follows the lead byte 0x83, so lowering it would change
    // the character.
    EXPECT_EQ(PathLowerAscii("AbC\x83\x41"), "abc\x83\x41");
}

// Matching ignores ASCII case, counts a folder as within itself and must end at a whole component,
// so "user2" is not inside "user". In the last case the folder is a byte prefix of the path and
// the next byte is 0x5C, so a plain byte comparison would accept it. That literal is split before
// "b" because the \x5C escape would otherwise take the b as another hex digit.
TEST(SetupPathTest, IsWithin)
{
    EXPECT_TRUE(PathIsWithin("\\Home\\User\\Games\\X", "\\home\\user\\games"));
    EXPECT_TRUE(PathIsWithin("\\home\\user", "\\HOME\\USER"));
    EXPECT_FALSE(PathIsWithin("\\home\\user2", "\\home\\user"));
    EXPECT_FALSE(PathIsWithin("\\home", "\\home\\user"));
    // The folder ends inside a double-byte character of the path.
    EXPECT_FALSE(
        PathIsWithin("\\a\\\x95\x5C"
                     "b",
                     "\\a\\\x95"));
}

TEST(SetupPathTest, SafeNames)
{
    EXPECT_TRUE(IsSafeRelativePath("a\\b c\\" + kTable));
    EXPECT_TRUE(IsSafeName(kTable + "x"));
    // The last entry ends in 0x81, a lead byte with no second byte after it.
    for (const std::string& bad :
         {std::string(""), std::string("\\a"), std::string("a\\"), std::string("a\\\\b"), std::string("."),
          std::string(".."), std::string("a\\..\\b"), std::string("C:a"), std::string("a/b"),
          std::string("a\tb"), std::string("a\x81")}) {
        EXPECT_FALSE(IsSafeRelativePath(bad)) << bad;
    }
    // A name is a single component, so a separator that a relative path may contain is refused
    // here.
    EXPECT_FALSE(IsSafeName("a\\b"));
}

TEST(SetupPathTest, CreateFolderTreeMakesAncestorsAndRefusesFiles)
{
    std::filesystem::path root =
        std::filesystem::temp_directory_path() /
        ("veyra-setup-path-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    // The seed can be the same in two runs, so what an earlier run left behind is cleared first.
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    std::string engineRoot;
    ASSERT_TRUE(platform::SetupEnginePath(root.string(), engineRoot));
    EXPECT_TRUE(CreateFolderTree(engineRoot + "\\a\\" + kTable + "\\c"));
    // The two Shift_JIS bytes become one folder with the UTF-8 name E8 A1 A8; splitting at 0x5C
    // would have made other folders.
    EXPECT_TRUE(std::filesystem::is_directory(root / "a" / "\xE8\xA1\xA8" / "c"));
    // A folder that already exists counts as success, while a file at the end or in the middle of
    // the path is a failure.
    EXPECT_TRUE(CreateFolderTree(engineRoot + "\\a"));
    std::ofstream(root / "file") << "x";
    EXPECT_FALSE(CreateFolderTree(engineRoot + "\\file"));
    EXPECT_FALSE(CreateFolderTree(engineRoot + "\\file\\below"));
    std::filesystem::remove_all(root);
}

}  // namespace
