/*
 * Checks how object names are escaped into file names and which private runtime folder is chosen.
 * The folder tests read the real environment and file system, and the last one changes
 * `XDG_RUNTIME_DIR` for its duration, then restores it.
 */
#include "platform/object_name.h"
#include "support/unique_name.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

namespace {

TEST(ObjectNameTest, EscapedNamesAreSinglePlainFileNames)
{
    // `%` is itself escaped, so "%41" becomes "%2541" and stays distinct from an escaped byte
    // 0x41. The empty name becomes a lone `%`, which still gives a usable file name.
    const struct {
        std::string name;
        std::string escaped;
    } cases[] = {
        {"Ryn0Mutex", "Ryn0Mutex"},
        {"", "%"},
        {"../etc/passwd", "%2E%2E%2Fetc%2Fpasswd"},
        {"a b", "a%20b"},
        {"\x83Q\x81[\x83\x80", "%83Q%81%5B%83%80"},
        {"%41", "%2541"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::EscapeObjectName(c.name), c.escaped) << c.name;
    }
}

TEST(ObjectNameTest, LongNamesAreShortenedButStayDistinct)
{
    // The names share their first 400 characters, so cutting them at 180 would make all four equal
    // and leave one entry in the set.
    std::string stem(400, 'x');
    std::set<std::string> seen;
    for (const char* tail : {"a", "b", "/", ""}) {
        std::string escaped = platform::EscapeObjectName(stem + tail);
        EXPECT_LE(escaped.size(), 180u);
        EXPECT_EQ(escaped.find('/'), std::string::npos);
        seen.insert(escaped);
    }
    EXPECT_EQ(seen.size(), 4u);
}

TEST(ObjectNameTest, RuntimeFolderIsPrivate)
{
    std::string folder = platform::PrivateRuntimeFolder();
    ASSERT_FALSE(folder.empty());
    auto perms = std::filesystem::status(folder).permissions();
    EXPECT_EQ(perms & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
              std::filesystem::perms::none);
}

TEST(ObjectNameTest, ForeignRuntimeFolderFallsBackToTmp)
{
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    // Copied because the `setenv` below may invalidate the pointer from `getenv`.
    std::string restore = saved != nullptr ? saved : "";
    std::filesystem::path open =
        std::filesystem::temp_directory_path() / testsupport::UniqueName("veyra-open");
    std::filesystem::create_directories(open / "veyrarun");
    std::filesystem::permissions(open / "veyrarun", std::filesystem::perms::all);
    setenv("XDG_RUNTIME_DIR", open.c_str(), 1);

    std::string folder = platform::PrivateRuntimeFolder();
    // `rfind` from position 0 can match only at the start, making this a prefix test.
    EXPECT_EQ(folder.rfind("/tmp/veyrarun-", 0), 0u) << folder;

    if (saved != nullptr) {
        setenv("XDG_RUNTIME_DIR", restore.c_str(), 1);
    } else {
        unsetenv("XDG_RUNTIME_DIR");
    }
    std::filesystem::remove_all(open);
}

}  // namespace
