/*
 * Runs the path helpers over tables of paths and compares the returned text. The paths are
 * Shift_JIS with a backslash as separator, so the cases mix plain names with one whose last byte
 * looks like that separator. A helper that searched byte by byte would cut such a name in half.
 */
#include "base/path_text.h"
#include "base/sjis_literal.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// 表 is 0x95 0x5C: its second byte is the separator byte.
const std::string kHyou = "表"_sj;

// One call and its answer; name only labels the failure message.
struct PathCase {
    const char* name;
    std::function<std::string(const std::string&)> op;
    std::string path;
    std::string expected;
};

TEST(PathTextTest, TakesPathsApart)
{
    using namespace common;
    // A dot counts only after the last separator, so "a.b\name" has no extension. A forward slash
    // does not separate, and GetFolder keeps the final separator while RemoveFileName drops it.
    const PathCase cases[] = {
        {"ext", GetExtension, "Data\\Image.PNG", "png"},
        {"ext", GetExtension, "a.b\\name", ""},
        {"ext", GetExtension, "name.", ""},
        {"ext", GetExtension, "", ""},
        {"ext", GetExtension, "a.tar.GZ", "gz"},
        {"ext", GetExtension, kHyou + ".TXT", "txt"},
        {"noext", RemoveExtension, "a.b\\name", "a.b\\name"},
        {"noext", RemoveExtension, "dir\\file.qcf", "dir\\file"},
        {"noext", RemoveExtension, kHyou + ".txt", kHyou},
        {"folder", GetFolder, "a\\b\\c.txt", "a\\b\\"},
        {"folder", GetFolder, "c.txt", ""},
        {"folder", GetFolder, "a\\" + kHyou, "a\\"},
        {"folder", GetFolder, kHyou + "\\x", kHyou + "\\"},
        {"nofile", RemoveFileName, "a\\b\\c.txt", "a\\b"},
        {"nofile", RemoveFileName, "c.txt", ""},
        {"file", GetFileName, "a\\b\\c.txt", "c.txt"},
        {"file", GetFileName, "c.txt", "c.txt"},
        {"file", GetFileName, "a\\" + kHyou, kHyou},
        {"file", GetFileName, "a/b", "a/b"},
        {"addsep", AddSeparator, "", "\\"},
        {"addsep", AddSeparator, "dir\\", "dir\\"},
        {"addsep", AddSeparator, "dir", "dir\\"},
        {"addsep", AddSeparator, "dir" + kHyou, "dir" + kHyou + "\\"},
        {"rmsep", RemoveTrailingSeparator, "dir\\", "dir"},
        {"rmsep", RemoveTrailingSeparator, "C:\\", "C:"},
        {"rmsep", RemoveTrailingSeparator, "dir", "dir"},
        {"rmsep", RemoveTrailingSeparator, "dir" + kHyou, "dir" + kHyou},
        {"rmsep", RemoveTrailingSeparator, "", ""},
    };
    for (const PathCase& c : cases) {
        EXPECT_EQ(c.op(c.path), c.expected) << c.name << " of '" << c.path << "'";
    }
}

// GetExtension lowers its result, but here ".DebugA" keeps its capitals. A path without an
// extension simply gets the new one appended.
TEST(PathTextTest, ChangeExtensionKeepsTheNewTextAsGiven)
{
    EXPECT_EQ(common::ChangeExtension("x\\y.qcf", ".DebugA"), "x\\y.DebugA");
    EXPECT_EQ(common::ChangeExtension("a.b\\name", ".txt"), "a.b\\name.txt");
    EXPECT_EQ(common::ChangeExtension(kHyou, ".ini"), kHyou + ".ini");
}

}  // namespace
