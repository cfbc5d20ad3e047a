/*
 * Checks the store of read messages and read positions, first directly and then through its script
 * functions. A store is filled, saved to a host file and loaded again by a new store's Init, so
 * most tests compare file bytes or what a second store remembers. Files that do not suit the store
 * are built by hand to see that loading ignores them and that saving keeps a copy.
 */
#include "vmlib/msgskip/msg_skip.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/file_image.h"
#include "library_fixture.h"
#include "save_folder_fixture.h"
#include "vmlib/msgskip/msg_skip_library.h"
#include "vmlib/savedata/refused_file.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using msgskip::CMsgSkip;

class MsgSkipTest : public vmlibtest::SaveFolderTest {
protected:
    std::unique_ptr<CMsgSkip> Store(std::int32_t messages, const std::string& prefix = "Game")
    {
        auto store = std::make_unique<CMsgSkip>(savedata::CreateSaveData());
        // An ASSERT would not compile here, as it returns nothing from a function that has to
        // return the store. Init must also succeed when the file in the folder is refused.
        EXPECT_TRUE(store->Init(messages, prefix));
        return store;
    }
    // A file of the given message count and bit bytes, with no positions.
    static Bytes File(std::int32_t messages, const Bytes& bits)
    {
        // The order of the writes is the file layout: the tag, a zero, an empty string, the
        // message count, the byte count with the bits, and a position count. The byte count is
        // written apart from the message count, so a test can make the two disagree.
        fileimage::CFileImageMaker maker;
        maker.WriteString("MSK");
        maker.WriteInt(0);
        maker.WriteString("");
        maker.WriteInt(messages);
        maker.WriteInt(static_cast<std::int32_t>(bits.size()));
        maker.WriteBytes(bits.data(), static_cast<std::int32_t>(bits.size()));
        maker.WriteInt(0);
        return maker.bytes;
    }
};

TEST_F(MsgSkipTest, EachMessageIsOneBitFromTheTop)
{
    // Before Init there are no bits to set, so a mark is dropped without an error.
    CMsgSkip early(savedata::CreateSaveData());
    early.SetRead(0);
    EXPECT_FALSE(early.IsRead(0));
    auto store = Store(12);
    store->SetRead(9);
    // Message 9 is in byte 9 / 8 = 1 at bit 9 % 8 = 1 counted from the top, which is 0x80 >> 1 =
    // 0x40.
    EXPECT_EQ(store->GetBits(), (Bytes{0x00, 0x40}));
    EXPECT_TRUE(store->IsRead(9));
    // Message 12 would still fit the spare bits of the second byte, so the limit has to be the
    // message count and not the array size. Message 16 is past the bytes altogether.
    for (const std::int32_t n : {-1, 12, 16}) {
        store->SetRead(n);
        EXPECT_FALSE(store->IsRead(n));
    }
    EXPECT_EQ(store->GetBits(), (Bytes{0x00, 0x40}));
    auto none = Store(0);
    none->SetRead(0);
    // A store without messages reports a successful save yet leaves no file behind.
    EXPECT_TRUE(none->Save());
    EXPECT_TRUE(HostNames().empty());
}

TEST_F(MsgSkipTest, APositionKeepsItsFurthestPointUnderOneTag)
{
    auto store = Store(1);
    store->SetPosition("a", 5, 10);
    // Under tag 5 the smaller point 3 does not lower the stored 10. The new tag 6 then replaces
    // the entry even though its point is lower, and what was read under tag 5 is forgotten.
    store->SetPosition("a", 5, 3);
    EXPECT_TRUE(store->HasReadPosition("a", 5, 10));
    store->SetPosition("a", 6, 3);
    EXPECT_FALSE(store->HasReadPosition("a", 6, 4));
    EXPECT_TRUE(store->HasReadPosition("a", 6, 3));
    EXPECT_FALSE(store->HasReadPosition("a", 5, 1));
    EXPECT_FALSE(store->HasReadPosition("b", 6, 0));
}

TEST_F(MsgSkipTest, MarksFollowTheFileIntoStoresOfOtherSizes)
{
    auto saved = Store(20);
    for (const std::int32_t n : {0, 9, 16}) {
        saved->SetRead(n);
    }
    saved->SetPosition("p", 1, 7);
    ASSERT_TRUE(saved->Save());
    const Bytes file = HostBytes("GameMsgSkip.msk");
    struct Case {
        std::int32_t messages;
        bool kept;
    };
    // What counts is the number of bytes, not of messages. The file's 20 messages take 3 bytes, as
    // do 24 and 17, so those stores accept it. A store of 16 needs only 2 bytes and takes neither
    // marks nor positions.
    for (const Case& c : {Case{24, true}, Case{17, true}, Case{16, false}}) {
        SCOPED_TRACE(c.messages);
        auto store = Store(c.messages);
        EXPECT_EQ(store->IsRead(0), c.kept);
        EXPECT_EQ(store->IsRead(9), c.kept);
        EXPECT_EQ(store->IsRead(16), c.kept && c.messages > 16);
        EXPECT_EQ(store->HasReadPosition("p", 1, 7), c.kept);
    }
    EXPECT_TRUE(notices.empty());
}

TEST_F(MsgSkipTest, ARefusedFileIsKeptBeforeTheNextSave)
{
    const Bytes longer = File(20, {0xFF, 0xFF, 0xF0});
    Bytes cut = File(20, {0xFF, 0xFF, 0xF0});
    cut.resize(cut.size() - 6);
    const std::vector<Bytes> refused = {
        longer,                          // a patched game with fewer messages
        {'M', 'S', 'X', 0, 0, 0, 0, 0},  // no store at all
        File(20, {}),                    // no bits
        File(-5, {0xFF}),                // a count below zero
        cut,                             // bits cut short
    };
    for (std::size_t i = 0; i < refused.size(); ++i) {
        SCOPED_TRACE(i);
        WriteHost("GameMsgSkip.msk", refused[i]);
        // Eight messages need one byte, so the three bytes of the first file are too many. Loading
        // leaves the store empty and usable.
        auto store = Store(8);
        EXPECT_FALSE(store->IsRead(0));
        store->SetRead(1);
        ASSERT_TRUE(store->Save());
        // Save has to move the old bytes aside before it writes, or they would be lost. The name
        // is the same on each turn, so a newer refused file replaces the copy kept earlier.
        EXPECT_EQ(HostBytes(savedata::RefusedFileName("GameMsgSkip.msk")), refused[i]);
        auto again = Store(8);
        EXPECT_TRUE(again->IsRead(1));
    }
    // Fewer bytes than the count needs: the entries after them are no marks.
    WriteHost("GameMsgSkip.msk", File(800, {0xFF}));
    EXPECT_FALSE(Store(24)->IsRead(0));
    EXPECT_TRUE(notices.empty());
}

TEST_F(MsgSkipTest, APrefixLeavingTheSaveFolderIsRefused)
{
    auto store = Store(8, "..\\");
    store->SetRead(0);
    // Init accepts the prefix and only the save fails, with one notice that names the path.
    EXPECT_FALSE(store->Save());
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("..\\MsgSkip.msk"), std::string::npos);
}

class MsgSkipLibraryTest : public vmlibtest::LibraryTest {};

TEST_F(MsgSkipLibraryTest, QueriesAnswerIntsAndChangesAnswerVoid)
{
    msgskip::CreateMsgSkip();
    msgskip::GetMsgSkip()->Init(4, "");
    EXPECT_EQ(Call(msgskip::MsgSkipDispatch, 0, Int(2)).type, ryn3vm::typecode::kVoid);
    EXPECT_EQ(IntOf(Call(msgskip::MsgSkipDispatch, 1, Int(2))), 1);
    EXPECT_EQ(IntOf(Call(msgskip::MsgSkipDispatch, 1, Int(3))), 0);
    Call(msgskip::MsgSkipDispatch, 2, String("a"), Int(1), Int(5));
    EXPECT_EQ(IntOf(Call(msgskip::MsgSkipDispatch, 3, String("a"), Int(1), Int(5))), 1);
    // An unknown function number answers type -1, unlike the void of a change or the int of a
    // query.
    EXPECT_EQ(Call(msgskip::MsgSkipDispatch, 4).type, -1);
    msgskip::DestroyMsgSkip();
    // The script functions must still answer once the store is destroyed, and message 2, marked
    // above, then counts as unread.
    EXPECT_EQ(IntOf(Call(msgskip::MsgSkipDispatch, 1, Int(2))), 0);
}

}  // namespace
