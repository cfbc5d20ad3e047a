/*
 * Checks that WriteHostFile creates a file, replaces its whole contents and leaves nothing else in
 * the folder, and that a failed write leaves nothing at all. Each test works in its own temporary
 * folder, so the entries counted there are those the calls made.
 */
#include "hostfile/host_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/unique_name.h"

namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class HostFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = fs::temp_directory_path() / testsupport::UniqueName("hostfile_test");
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path folder_;
};

TEST_F(HostFileTest, WritesAndReplacesWholeFilesOnly)
{
    const fs::path target = folder_ / "out.bin";
    const std::string first = "first contents";
    ASSERT_TRUE(hostfile::WriteHostFile(target.string(), first.data(), first.size()));
    EXPECT_EQ(ReadText(target), first);

    // The new contents are shorter than the old, so any tail of "first contents" left in place
    // would show.
    const std::string second = "2nd";
    ASSERT_TRUE(hostfile::WriteHostFile(target.string(), second.data(), second.size()));
    EXPECT_EQ(ReadText(target), second);

    // A null pointer is accepted when the size is 0, and the existing file becomes empty.
    ASSERT_TRUE(hostfile::WriteHostFile(target.string(), nullptr, 0));
    EXPECT_EQ(ReadText(target), "");

    // A Japanese name goes through the engine's Shift_JIS path and back.
    const fs::path japanese = folder_ / "\xE7\x94\xBB\xE5\x83\x8F.bin";  // 画像
    ASSERT_TRUE(hostfile::WriteHostFile(japanese.string(), first.data(), first.size()));
    EXPECT_EQ(ReadText(japanese), first);

    // Nothing is left behind but the files written.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 2);
}

TEST_F(HostFileTest, FailuresLeaveNoFile)
{
    const std::string bytes = "x";
    struct Case {
        const char* what;
        fs::path path;
    };
    // The two cases fail for different reasons: the first has no folder to write into, the second
    // has a name that cannot be turned into Shift_JIS.
    const Case cases[] = {
        {"missing folder", folder_ / "missing" / "out.bin"},
        {"a character Shift_JIS lacks", folder_ / "\xF0\x9F\x98\x80.bin"},  // U+1F600
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(hostfile::WriteHostFile(c.path.string(), bytes.data(), bytes.size())) << c.what;
    }
    // An empty folder also shows that the "missing" folder was not created on the way.
    EXPECT_TRUE(fs::is_empty(folder_));
}

}  // namespace
