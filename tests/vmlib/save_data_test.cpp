/*
 * Runs the save-file functions against a real folder on the host and checks both what they return
 * and what they leave on disk. The fixture points savedata::g_SaveFolderPath at that folder; the
 * tests then write through the free functions or the ISaveData object and look past them with
 * HostBytes and HostNames. Save names mostly use the engine's backslash, while the host side is
 * read with forward slashes.
 */
#include "vmlib/savedata/save_data.h"
#include "base/sjis_literal.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include "base/memory.h"
#include "save_folder_fixture.h"

namespace vmlibtest {
namespace {

using Bytes = std::vector<std::uint8_t>;

class SaveDataTest : public SaveFolderTest {};

TEST_F(SaveDataTest, WritesReadsTestsAndDeletesWholeFiles)
{
    common::CInterfacePtr<ISaveData> save = savedata::CreateSaveData();
    ASSERT_TRUE(save);
    EXPECT_TRUE(save->Write("a.sav", Bytes{1, 2, 3}));
    EXPECT_EQ(HostBytes("a.sav"), (Bytes{1, 2, 3}));
    // One byte over three: a write that did not cut the old file off would leave {9, 2, 3}.
    EXPECT_TRUE(save->Write("a.sav", Bytes{9}));
    Bytes read;
    EXPECT_TRUE(save->Read("a.sav", read));
    EXPECT_EQ(read, Bytes{9});
    EXPECT_TRUE(save->Exists("a.sav"));

    EXPECT_TRUE(save->Write("empty.sav", Bytes{}));
    // Starts non-empty, so the check below shows that reading an empty file succeeds and replaces
    // the old contents.
    read = {7};
    EXPECT_TRUE(save->Read("empty.sav", read));
    EXPECT_TRUE(read.empty());

    EXPECT_TRUE(save->Delete("a.sav"));
    EXPECT_FALSE(save->Exists("a.sav"));
    // Deleting a file that is already gone counts as success.
    EXPECT_TRUE(save->Delete("a.sav"));

    // Replacing files leaves no temporary file behind.
    EXPECT_EQ(HostNames(), std::vector<std::string>{"empty.sav"});
}

TEST_F(SaveDataTest, WritesNeverTouchTheOldFileInPlace)
{
    // A second name for the old file's contents sees whether a write changed them in
    // place, which a crash in the middle of that write would leave half done.
    ASSERT_TRUE(savedata::WriteSaveFile("slot.sav", Bytes{1, 2, 3, 4}));
    // A write that puts a new file under the name leaves this link on the old four bytes.
    std::filesystem::create_hard_link(host / "slot.sav", host / "witness");
    ASSERT_TRUE(savedata::WriteSaveFile("slot.sav", Bytes{9, 9}));
    EXPECT_EQ(HostBytes("slot.sav"), (Bytes{9, 9}));
    EXPECT_EQ(HostBytes("witness"), (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(HostNames(), (std::vector<std::string>{"slot.sav", "witness"}));
}

TEST_F(SaveDataTest, AWriteCutShortLeavesTheOldFileWhole)
{
    // The process file-size limit makes the new file's write stop part-way, as a full
    // disk or a crash would: the save fails and the old file is still there as it was.
    const Bytes old(300, 7);
    ASSERT_TRUE(savedata::WriteSaveFile("slot.sav", old));
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process. Ignored, it lets the write return an error instead, so
    // this has to come before the limit is lowered.
    void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    rlimit cut = saved;
    // Only the soft limit drops, so it can be raised again without privileges.
    cut.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &cut), 0);
    // The result is checked only after the limit and handler are restored, since the limit would
    // also cut files written by the test runner.
    const bool written = savedata::WriteSaveFile("slot.sav", Bytes(5000, 1));
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(written);
    EXPECT_EQ(HostBytes("slot.sav"), old);
    EXPECT_EQ(HostNames(), std::vector<std::string>{"slot.sav"});
}

TEST_F(SaveDataTest, MissingFilesFoldersAndSubFolders)
{
    // A failed read must leave the caller's bytes as they were.
    Bytes read = {5, 6};
    EXPECT_FALSE(savedata::ReadSaveFile("missing.sav", read));
    EXPECT_EQ(read, (Bytes{5, 6}));
    EXPECT_FALSE(savedata::WriteSaveFile("nofolder\\a.sav", Bytes{1}));
    EXPECT_FALSE(std::filesystem::exists(host / "nofolder"));

    std::filesystem::create_directory(host / "sub");
    // A directory is not a save file: it neither exists nor reads as one, and deleting it reports
    // success but leaves it in place.
    EXPECT_FALSE(savedata::SaveFileExists("sub"));
    EXPECT_FALSE(savedata::ReadSaveFile("sub", read));
    EXPECT_TRUE(savedata::DeleteSaveFile("sub"));
    EXPECT_TRUE(std::filesystem::is_directory(host / "sub"));

    EXPECT_TRUE(savedata::WriteSaveFile("sub\\b.sav", Bytes{4}));
    EXPECT_EQ(HostBytes("sub/b.sav"), Bytes{4});
}

TEST_F(SaveDataTest, NothingWorksBeforeTheFolderIsSet)
{
    // Written while the folder is still set, so the failures below come from the empty path and
    // not from a missing file.
    ASSERT_TRUE(savedata::WriteSaveFile("kept.sav", Bytes{1}));
    savedata::g_SaveFolderPath.clear();
    Bytes read;
    EXPECT_FALSE(savedata::WriteSaveFile("x.sav", Bytes{1}));
    EXPECT_FALSE(savedata::ReadSaveFile("kept.sav", read));
    EXPECT_FALSE(savedata::SaveFileExists("kept.sav"));
    EXPECT_TRUE(savedata::DeleteSaveFile("kept.sav"));
    EXPECT_EQ(HostBytes("kept.sav"), Bytes{1});
}

TEST_F(SaveDataTest, NamesThatWouldLeaveTheFolderAreRefused)
{
    // The folder has to exist, or names going through it could fail merely because it is missing.
    std::filesystem::create_directory(host / "inner");
    ASSERT_TRUE(savedata::WriteSaveFile("inner\\victim.sav", Bytes{1}));
    for (const std::string name :
         {"..\\escape.sav", "inner\\..\\..\\escape.sav", "../escape.sav", "inner/../x.sav",
          "\\tmp\\escape.sav", "/tmp/escape.sav", "C:\\escape.sav", ".", "..", "inner\\.", "inner\\..", ""}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(savedata::IsSafeSaveName(name));
        EXPECT_FALSE(savedata::WriteSaveFile(name, Bytes{2}));
        Bytes read;
        EXPECT_FALSE(savedata::ReadSaveFile(name, read));
        EXPECT_FALSE(savedata::SaveFileExists(name));
        // Unlike a missing file, a refused name makes the delete fail.
        EXPECT_FALSE(savedata::DeleteSaveFile(name));
    }
    EXPECT_FALSE(std::filesystem::exists(host.parent_path() / "escape.sav"));
    // This path leads back to an existing file inside the folder, yet it is refused for its ".."
    // part.
    EXPECT_FALSE(savedata::DeleteSaveFile("inner\\..\\inner\\victim.sav"));
    EXPECT_EQ(HostBytes("inner/victim.sav"), Bytes{1});

    // A trail byte equal to the separator belongs to its character, and dots inside a name are fine.
    for (const std::string name : {"ソ..sav"_sj, "a..b.sav", "...sav", ".hidden", "inner\\ソ"_sj}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(savedata::IsSafeSaveName(name));
    }
    // ソ is 0x83 0x5C. Split at the second byte, the name would point into a folder that does not
    // exist, and the write would fail.
    EXPECT_TRUE(savedata::WriteSaveFile("ソ..sav"_sj, Bytes{3}));
}

TEST_F(SaveDataTest, MemoryStreamsGoInAndOut)
{
    memory::CFastMemory stream;
    ASSERT_TRUE(stream.WriteInt(0x01020304));
    ASSERT_TRUE(stream.WriteInt(5));
    ASSERT_TRUE(stream.Seek(4));
    // Only the bytes before the position are written.
    ASSERT_TRUE(savedata::WriteSaveFileFromMemory("m.sav", stream));
    EXPECT_EQ(HostBytes("m.sav"), (Bytes{4, 3, 2, 1}));

    memory::CFastMemory back;
    // Old contents that the read must replace, not append to: the size below is 4, not 8.
    ASSERT_TRUE(back.WriteInt(99));
    ASSERT_TRUE(savedata::ReadSaveFileToMemory("m.sav", back));
    EXPECT_EQ(back.GetSize(), 4);
    // The position is back at the start, so ReadInt works without a Seek.
    EXPECT_EQ(back.GetPosition(), 0);
    std::int32_t value = 0;
    EXPECT_TRUE(back.ReadInt(value));
    EXPECT_EQ(value, 0x01020304);
    EXPECT_FALSE(savedata::ReadSaveFileToMemory("none.sav", back));
}

}  // namespace
}  // namespace vmlibtest
