/*
 * Drives the one VS file object that CreateVSFile makes and GetVSFile returns, and compares what
 * it stores with raw bytes on the host. A write gathers tagged values in memory between BeginWrite
 * and End, and the file appears at End. Reads must ask for the types in the stored order. The
 * first fixture calls the object directly on a save folder, while the second goes through
 * VSFileDispatch by function number. Both create the object after their base's SetUp and destroy
 * it before their base's TearDown.
 */
#include "vmlib/vsfile/vs_file.h"
#include "base/sjis_literal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "library_fixture.h"
#include "save_folder_fixture.h"
#include "vmlib/savedata/refused_file.h"
#include "vmlib/vsfile/vs_file_library.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The whole content of a file without values. A 1 in the fifth byte makes BeginRead refuse the
// file as another version.
const Bytes kHeader = {'V', 'S', 'F', 0, 0, 0, 0, 0};

Bytes WithHeader(const Bytes& values)
{
    Bytes bytes = kHeader;
    bytes.insert(bytes.end(), values.begin(), values.end());
    return bytes;
}

class VSFileTest : public vmlibtest::SaveFolderTest {
protected:
    void SetUp() override
    {
        SaveFolderTest::SetUp();
        vsfile::CreateVSFile();
    }
    void TearDown() override
    {
        // Goes before the base's TearDown because destroying the object can still raise a notice
        // for a write left open.
        vsfile::DestroyVSFile();
        SaveFolderTest::TearDown();
    }
    vsfile::CVSFile& File() { return *vsfile::GetVSFile(); }
};

TEST_F(VSFileTest, ValuesAreTaggedAndAWrongTagIsConsumed)
{
    ASSERT_TRUE(File().BeginWrite("v.dat"));
    EXPECT_TRUE(File().WriteInt(5));
    EXPECT_TRUE(File().WriteString("ab"));
    EXPECT_TRUE(File().WriteBool(1));
    // No host file exists yet, so a write abandoned at this point leaves nothing half written
    // behind.
    EXPECT_TRUE(HostNames().empty());
    ASSERT_TRUE(File().End());
    // Reads as tag 1 with 5 in four bytes, low byte first, then tag 3 with "ab" and its closing
    // zero, then tag 0 with the one byte 1.
    EXPECT_EQ(HostBytes("v.dat"), WithHeader({1, 5, 0, 0, 0, 3, 'a', 'b', 0, 0, 1}));

    ASSERT_TRUE(File().BeginRead("v.dat"));
    std::int32_t number = 0;
    float real = 7.0f;
    std::string text = "kept";
    EXPECT_TRUE(File().ReadInt(number));
    EXPECT_EQ(number, 5);
    // ReadFloat takes the string's tag 3 and fails. ReadString then finds 'a' where a tag should
    // stand, so it fails too, although a string was stored here. Neither call touches its
    // argument.
    EXPECT_FALSE(File().ReadFloat(real));
    EXPECT_FALSE(File().ReadString(text));
    EXPECT_EQ(real, 7.0f);
    EXPECT_EQ(text, "kept");
    EXPECT_FALSE(File().WriteInt(1));
    EXPECT_TRUE(File().End());
    // End with nothing open still succeeds.
    EXPECT_TRUE(File().End());
    EXPECT_FALSE(File().ReadInt(number));
}

TEST_F(VSFileTest, ReadsRefuseWhatTheFileDoesNotHold)
{
    WriteHost("bad.dat", {'V', 'S', 'X', 0, 0, 0, 0, 0});
    WriteHost("version.dat", {'V', 'S', 'F', 0, 1, 0, 0, 0});
    WriteHost("short.dat", {'V', 'S', 'F', 0, 0});
    // Tag 1 promises four bytes and two follow.
    WriteHost("cut.dat", WithHeader({1, 5, 0}));
    // The string has no closing zero before the file ends.
    WriteHost("open.dat", WithHeader({3, 'a', 'b'}));
    WriteHost("empty.dat", {});
    std::int32_t number = 9;
    std::string text;
    EXPECT_FALSE(File().BeginRead("missing.dat"));
    EXPECT_FALSE(File().BeginRead("bad.dat"));
    EXPECT_FALSE(File().BeginRead("version.dat"));
    EXPECT_FALSE(File().BeginRead("short.dat"));
    // A whole header is enough to open the file. The cut value shows only when it is read, and
    // number keeps its 9.
    EXPECT_TRUE(File().BeginRead("cut.dat"));
    EXPECT_FALSE(File().ReadInt(number));
    EXPECT_EQ(number, 9);
    EXPECT_TRUE(File().BeginRead("open.dat"));
    EXPECT_FALSE(File().ReadString(text));
    // An empty file is accepted, yet no read is open afterwards.
    EXPECT_TRUE(File().BeginRead("empty.dat"));
    EXPECT_FALSE(File().IsReading());
    EXPECT_FALSE(File().ReadInt(number));
}

TEST_F(VSFileTest, WithoutASaveFolderTheWriteStaysOpenForARetry)
{
    const std::string folder = savedata::g_SaveFolderPath;
    savedata::g_SaveFolderPath.clear();
    ASSERT_TRUE(File().BeginWrite("late.dat"));
    EXPECT_TRUE(File().WriteBool(2));
    EXPECT_FALSE(File().End());
    EXPECT_TRUE(File().IsWriting());
    EXPECT_FALSE(File().BeginRead("late.dat"));
    savedata::g_SaveFolderPath = folder;
    // BeginRead first stores the write still pending, which works now that the folder is back, and
    // then opens that same file.
    ASSERT_TRUE(File().BeginRead("late.dat"));
    std::int32_t flag = 0;
    EXPECT_TRUE(File().ReadBool(flag));
    // The byte comes back as 2, not reduced to 1.
    EXPECT_EQ(flag, 2);
}

TEST_F(VSFileTest, ValuesThatCannotBeStoredAtReleaseAreReported)
{
    savedata::g_SaveFolderPath.clear();
    ASSERT_TRUE(File().BeginWrite("lost.dat"));
    vsfile::DestroyVSFile();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("lost.dat"), std::string::npos);
    EXPECT_NE(notices[0].find("の保存に失敗しました"_sj), std::string::npos);
}

TEST_F(VSFileTest, ARefusedFileIsKeptBeforeItIsReplaced)
{
    const Bytes damaged = {'X', 'Y', 'Z', 0, 1, 2};
    WriteHost("v.dat", damaged);
    EXPECT_FALSE(File().BeginRead("v.dat"));
    ASSERT_TRUE(File().BeginWrite("v.dat"));
    ASSERT_TRUE(File().End());
    EXPECT_EQ(HostBytes(savedata::RefusedFileName("v.dat")), damaged);
    EXPECT_EQ(HostBytes("v.dat"), kHeader);
    // A sound file is replaced without a backup.
    ASSERT_TRUE(File().BeginWrite("v.dat"));
    EXPECT_TRUE(File().WriteInt(1));
    ASSERT_TRUE(File().End());
    // Still the damaged bytes: the second write did not put the sound file over the copy.
    EXPECT_EQ(HostBytes(savedata::RefusedFileName("v.dat")), damaged);
}

TEST_F(VSFileTest, NamesLeavingTheSaveFolderAreRefused)
{
    for (const std::string name : {"..\\x.dat", "\\etc\\x.dat", "C:\\x.dat"}) {
        SCOPED_TRACE(name);
        vsfile::CreateVSFile();
        // BeginWrite takes the name as it is. The refusal comes at End, when the file would be
        // stored.
        ASSERT_TRUE(File().BeginWrite(name));
        EXPECT_FALSE(File().End());
        EXPECT_FALSE(File().BeginRead(name));
    }
    notices.clear();
}

class VSFileLibraryTest : public vmlibtest::LibraryTest {
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        vsfile::CreateVSFile();
    }
    void TearDown() override
    {
        vsfile::DestroyVSFile();
        LibraryTest::TearDown();
    }
};

TEST_F(VSFileLibraryTest, OutArgumentsChangeOnlyOnSuccess)
{
    savedata::g_SaveFolderPath.clear();
    EXPECT_TRUE(BoolOf(Call(vsfile::VSFileDispatch, 0, String("x"))));
    EXPECT_TRUE(BoolOf(Call(vsfile::VSFileDispatch, 4, Int(3))));
    EXPECT_TRUE(BoolOf(Call(vsfile::VSFileDispatch, 5, Float(1.5f))));
    // A write is open, so the read fails and the slot keeps the 11 it was passed with.
    EXPECT_FALSE(BoolOf(Call(vsfile::VSFileDispatch, 8, RefInt(11))));
    EXPECT_EQ(Slot(0), 11);
    EXPECT_EQ(Call(vsfile::VSFileDispatch, 11).type, -1);
    vsfile::DestroyVSFile();
    EXPECT_EQ(notices.size(), 1u);
}

}  // namespace
