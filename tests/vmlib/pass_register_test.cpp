/*
 * Tests a table of registers, each a set of ints and a set of strings tied by an id to one file in
 * the save folder. Changes go into memory through Table().Get(id) and reach the file once the
 * write spacing has passed, on a rebind, or when the table is destroyed. The fixture runs the
 * table on a fake clock, so a test decides when a write falls due. Contents reads a file back into
 * sets and FileOf builds one from a payload, while the collected notices show which refusals are
 * told to the user.
 */
#include "vmlib/passregister/pass_register.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "base/file_image.h"
#include "library_fixture.h"
#include "save_folder_fixture.h"
#include "vm/main_system_interfaces.h"
#include "vmlib/passregister/pass_register_library.h"
#include "vmlib/savedata/zlib_store_file.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using passregister::CPassRegister;

// Plays both the timer and the main system that hands the timer out, so a single object can supply
// the table with its time.
class CFakeClock : public ITimer, public IMainSystem {
public:
    std::uint32_t GetTime() override { return now; }
    void* GetInterface(const common::InterfaceId& id) override
    {
        // The cast comes before the conversion to void*, because with two base classes the address
        // must be that of the ITimer part. Other ids get null.
        return id == IID_ITimer ? static_cast<ITimer*>(this) : nullptr;
    }
    const char* GetVersionString() override { return ""; }
    void ClearCallbacks() override {}
    void RequestRestart() override {}
    bool IsRestartRequested() override { return false; }
    void SetRestarted(bool) override {}
    bool IsRestarted() override { return false; }

    std::uint32_t now = 1000;
};

class PassRegisterTest : public vmlibtest::SaveFolderTest {
protected:
    void SetUp() override
    {
        SaveFolderTest::SetUp();
        passregister::CreatePassRegister(&clock);
    }
    // The table goes first: destroying it writes pending values, which needs the save folder the
    // base still provides. Some tests have destroyed it already, so a second call has to be
    // harmless.
    void TearDown() override
    {
        passregister::DestroyPassRegister();
        SaveFolderTest::TearDown();
    }
    passregister::CPassRegisterTable& Table() { return *passregister::GetPassRegisterTable(); }

    // The sets a file holds; false when it is no sound file.
    bool Contents(const std::string& name, std::set<std::int32_t>& ints, std::set<std::string>& strings)
    {
        // Both layers must hold: the store has to unpack to a body, and that body has to parse
        // into the two sets.
        Bytes body;
        return savedata::UnpackStoreFile(passregister::kSignature, HostBytes(name), body) ==
                   savedata::EStoreFile::Body &&
               CPassRegister::ParsePayload(body, ints, strings);
    }
    // Wraps the payload without judging it, so a broken payload gets past the outer store checks
    // and reaches ParsePayload.
    Bytes FileOf(const Bytes& payload)
    {
        Bytes file;
        EXPECT_TRUE(savedata::PackStoreFile(passregister::kSignature, payload, file));
        return file;
    }

    CFakeClock clock;
};

TEST_F(PassRegisterTest, WritesAreSpacedTenSecondsAndMadeAtRelease)
{
    ASSERT_TRUE(Table().Bind(3, "pass.psr"));
    EXPECT_TRUE(Table().Get(3).AddInt(5));
    EXPECT_TRUE(Table().Get(3).AddInt(2));
    // The table was made at 1000, so 9999 ms have passed and no file exists yet. Adding 5 a second
    // time still answers true.
    clock.now = 10999;
    EXPECT_TRUE(Table().Get(3).AddInt(5));
    EXPECT_TRUE(HostNames().empty());
    // Exactly 10000 ms: this call writes its own string together with the ints that were waiting.
    clock.now = 11000;
    EXPECT_TRUE(Table().Get(3).AddString("b"));
    std::set<std::int32_t> ints;
    std::set<std::string> strings;
    ASSERT_TRUE(Contents("pass.psr", ints, strings));
    EXPECT_EQ(ints, (std::set<std::int32_t>{2, 5}));
    EXPECT_EQ(strings, (std::set<std::string>{"b"}));
    // The clock still stands at 11000, inside the next spacing, so memory changes now and the file
    // is looked at after the release.
    EXPECT_TRUE(Table().Get(3).RemoveInt(2));
    EXPECT_TRUE(Table().Get(3).HasInt(5));
    EXPECT_FALSE(Table().Get(3).HasInt(2));
    passregister::DestroyPassRegister();
    // Cleared so that the 2 read earlier cannot linger in the comparison.
    ints.clear();
    ASSERT_TRUE(Contents("pass.psr", ints, strings));
    EXPECT_EQ(ints, (std::set<std::int32_t>{5}));
    EXPECT_TRUE(notices.empty());
}

TEST_F(PassRegisterTest, AnIdWithoutAFileNameIsRefusedWithANotice)
{
    EXPECT_FALSE(Table().Get(1).AddInt(1));
    EXPECT_FALSE(Table().Get(1).HasInt(1));
    // One notice for each call: a lookup on an unbound id is reported just as a change is.
    EXPECT_EQ(notices.size(), 2u);
    EXPECT_TRUE(Table().Bind(1, ""));
}

TEST_F(PassRegisterTest, AFileThatIsNoSoundStoreIsNeverWrittenOver)
{
    const Bytes good = FileOf(CPassRegister::MakePayload({1}, {"a"}));
    Bytes badZlib = good;
    // Byte 17 lies beyond the sixteen-byte head, in the packed stream. The next two copies alter
    // the head's numbers instead: bytes 8 to 10 set to FF make 0x00FFFFFF, or 16777215.
    badZlib[17] ^= 0xFF;
    Bytes huge = good;
    huge[8] = 0xFF;
    huge[9] = 0xFF;
    huge[10] = 0xFF;
    Bytes longer = good;
    longer[12] = static_cast<std::uint8_t>(longer[12] + 1);
    // A payload that announces 1000 ints and then holds a single one.
    fileimage::CFileImageMaker manyInts;
    manyInts.WriteInt(1000);
    manyInts.WriteInt(1);
    // The first rows break the head: a wrong letter, a nonzero second number, and a cut after
    // seven bytes. The last payload is well formed up to its string, which lacks the closing zero.
    const std::vector<Bytes> damaged = {
        {'P', 'S', 'X', 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0},
        {'P', 'S', 'R', 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0},
        {'P', 'S', 'R', 0, 0, 0, 0},
        badZlib,
        huge,
        longer,
        FileOf(manyInts.bytes),
        FileOf({1, 0, 0, 0, 7, 0, 0, 0, 1, 0, 0, 0, 'a'}),
    };
    for (std::size_t i = 0; i < damaged.size(); ++i) {
        SCOPED_TRACE(i);
        passregister::CreatePassRegister(&clock);
        WriteHost("bad.psr", damaged[i]);
        // Binding succeeds even on a damaged file; the refusal comes when the register is used.
        ASSERT_TRUE(Table().Bind(1, "bad.psr"));
        EXPECT_FALSE(Table().Get(1).AddInt(9));
        EXPECT_FALSE(Table().Get(1).HasInt(9));
        passregister::DestroyPassRegister();
        // Compared after the table is destroyed, since that is when a waiting value would have
        // been written over the file.
        EXPECT_EQ(HostBytes("bad.psr"), damaged[i]);
    }
    EXPECT_TRUE(notices.empty());
}

TEST_F(PassRegisterTest, ANegativeIntCountSkipsToTheStrings)
{
    // The int count is -1 and is taken as no ints, so the next four bytes are read as the string
    // count, 1, followed by "x" and its zero.
    WriteHost("neg.psr", FileOf({0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 'x', 0}));
    ASSERT_TRUE(Table().Bind(1, "neg.psr"));
    EXPECT_TRUE(Table().Get(1).HasString("x"));
    WriteHost("empty.psr", {});
    // A head whose numbers are all zero, with no stream behind it, counts as an empty register and
    // accepts new values, unlike the damaged files above.
    WriteHost("zero.psr", {'P', 'S', 'R', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    ASSERT_TRUE(Table().Bind(2, "empty.psr"));
    ASSERT_TRUE(Table().Bind(3, "zero.psr"));
    EXPECT_FALSE(Table().Get(2).HasInt(0));
    EXPECT_TRUE(Table().Get(3).AddInt(4));
}

TEST_F(PassRegisterTest, RebindingWritesTheOldFileAndReadsTheNewOne)
{
    WriteHost("b.psr", FileOf(CPassRegister::MakePayload({9}, {})));
    ASSERT_TRUE(Table().Bind(1, "a.psr"));
    EXPECT_TRUE(Table().Get(1).AddInt(1));
    // The clock has not moved since the table was made, so this write of a.psr does not wait for
    // the spacing.
    ASSERT_TRUE(Table().Bind(1, "b.psr"));
    std::set<std::int32_t> ints;
    std::set<std::string> strings;
    ASSERT_TRUE(Contents("a.psr", ints, strings));
    EXPECT_EQ(ints, (std::set<std::int32_t>{1}));
    EXPECT_TRUE(Table().Get(1).HasInt(9));
    EXPECT_FALSE(Table().Get(1).HasInt(1));
    passregister::DestroyPassRegister();
    ints.clear();
    ASSERT_TRUE(Contents("b.psr", ints, strings));
    EXPECT_EQ(ints, (std::set<std::int32_t>{9}));
}

TEST_F(PassRegisterTest, ASecondIdIsNotBoundToATakenFile)
{
    ASSERT_TRUE(Table().Bind(1, "same.psr"));
    // File names are compared without regard to case. Binding id 1 to its own file again, below,
    // is no clash.
    EXPECT_FALSE(Table().Bind(2, "SAME.psr"));
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("SAME.psr"), std::string::npos);
    EXPECT_TRUE(Table().Bind(1, "same.psr"));
}

TEST_F(PassRegisterTest, AFailedWriteKeepsTheValuesAndSaysSo)
{
    ASSERT_TRUE(Table().Bind(1, "..\\out.psr"));
    EXPECT_FALSE(Table().Get(1).HasInt(1));
    // Makes a write due at once, so AddInt itself meets the failure: it answers false, yet the
    // value stays in memory.
    clock.now += passregister::kWriteSpacing;
    EXPECT_FALSE(Table().Get(1).AddInt(1));
    EXPECT_TRUE(Table().Get(1).HasInt(1));
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("..\\out.psr"), std::string::npos);
    // The release tries the kept value once more and fails again, hence the second notice.
    passregister::DestroyPassRegister();
    EXPECT_EQ(notices.size(), 2u);
}

class PassRegisterLibraryTest : public vmlibtest::LibraryTest {};

TEST_F(PassRegisterLibraryTest, WithoutATableEveryFunctionAnswersFalse)
{
    // Makes sure no table exists, so the dispatcher has to answer by itself. Function 8 gets a
    // result of type -1 and not a bool.
    passregister::DestroyPassRegister();
    EXPECT_FALSE(BoolOf(Call(passregister::PassRegisterDispatch, 0, Int(1), String("a"))));
    EXPECT_FALSE(BoolOf(Call(passregister::PassRegisterDispatch, 6, Int(1), Int(1))));
    EXPECT_EQ(Call(passregister::PassRegisterDispatch, 8).type, -1);
}

}  // namespace
