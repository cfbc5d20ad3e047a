// Work below a root folder never follows a link and never replaces by accident.
#include "platform/setup/host/rooted_folder.h"

#include <gtest/gtest.h>

#include "setup/setup_sandbox.h"

namespace {

using setuptest::Sandbox;
namespace fs = std::filesystem;

// The link targets really exist and lie in a sibling of the root, so each refusal comes from the
// link itself and not from a missing target.
TEST(RootedFolderTest, LinksInsideAreNeverFollowed)
{
    Sandbox sandbox;
    fs::path root = sandbox.Root() / "root";
    fs::path outside = sandbox.Root() / "outside";
    fs::create_directories(root / "real");
    fs::create_directories(outside);
    Sandbox::Write(outside / "secret.txt", "outside");
    fs::create_directory_symlink(outside, root / "linked");
    fs::create_symlink(outside / "secret.txt", root / "file-link");

    platform::RootedFolder folder;
    ASSERT_TRUE(folder.Open(Sandbox::Engine(root)));
    EXPECT_FALSE(folder.WriteWholeFile("linked\\new.txt", "x"));
    EXPECT_FALSE(folder.MakeFolder("linked\\sub"));
    EXPECT_FALSE(folder.RemoveFile("linked\\secret.txt"));
    std::vector<std::uint8_t> data;
    EXPECT_FALSE(folder.ReadFile("linked\\secret.txt", data, 100));
    EXPECT_FALSE(folder.ReadFile("file-link", data, 100));
    // Inspect describes the link and not what it points to, so file is false although the target
    // is a regular file.
    platform::RootedEntry link = folder.Inspect("file-link");
    EXPECT_TRUE(link.exists && link.link && !link.file);
    // Removing the link removes the link only.
    EXPECT_TRUE(folder.RemoveFile("file-link"));
    EXPECT_EQ(Sandbox::Read(outside / "secret.txt"), "outside");
    // Only secret.txt may be left outside: a followed link would have added new.txt or sub, or
    // removed the file.
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
    // One path for each refused form: a leading "..", a climb that passes the root from inside
    // ("real\..\..\x"), a leading separator, a forward slash, an empty component and an empty
    // path.
    for (const char* bad : {"..\\outside\\x", "real\\..\\..\\x", "\\etc\\x", "a/b", "real\\\\x", ""}) {
        EXPECT_FALSE(folder.WriteWholeFile(bad, "x")) << bad;
    }
}

TEST(RootedFolderTest, CommitAndMoveNeverReplace)
{
    Sandbox sandbox;
    fs::path root = sandbox.Root() / "root";
    fs::create_directories(root);
    platform::RootedFolder folder;
    ASSERT_TRUE(folder.Open(Sandbox::Engine(root)));
    ASSERT_TRUE(folder.WriteWholeFile("a.txt", "first"));
    EXPECT_FALSE(folder.WriteWholeFile("a.txt", "second"));
    EXPECT_EQ(Sandbox::Read(root / "a.txt"), "first");
    ASSERT_TRUE(folder.WriteWholeFile("b.txt", "other"));
    // Move refuses a taken target name, while Replace, called with the same source and target,
    // overwrites it.
    EXPECT_FALSE(folder.Move("b.txt", "a.txt"));
    EXPECT_TRUE(folder.Replace("b.txt", "a.txt"));
    EXPECT_EQ(Sandbox::Read(root / "a.txt"), "other");
    // A discarded writer leaves no temporary file behind.
    {
        // The inner scope destroys the writer, never committed, before the folder is counted.
        platform::RootedFolder::Writer writer;
        ASSERT_TRUE(folder.Create("c.txt", writer));
        ASSERT_TRUE(writer.Write("xyz", 3));
    }
    // The one entry is a.txt: b.txt was moved over it and c.txt never appeared.
    EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 1);
}

}  // namespace
