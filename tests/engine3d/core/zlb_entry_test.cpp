/*
 * Checks how a packed archive entry is recognised and unpacked, first from its 16-byte head alone
 * and then through a resource manager. Head and WithBody build entries by hand, so their sizes can
 * disagree with the bytes present, while MakeZlbEntry supplies well-formed ones. The fixture's
 * Read stores an entry in the archive and asks a new manager for it, so the later tests cover the
 * whole path from stored bytes to an unpacked block.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine3d/core/resource_test_fixture.h"
#include "engine3d/core/zlb_entry.h"

namespace {

std::vector<uint8_t> Head(uint32_t version, uint32_t unpacked, int32_t packed)
{
    // Layout: signature at 0, version at 4, unpacked size at 8, packed size at 12. The packed size
    // is signed, so a negative one can be written.
    std::vector<uint8_t> head(16, 0);
    std::memcpy(head.data(), "ZLB\0", 4);
    std::memcpy(head.data() + 4, &version, 4);
    std::memcpy(head.data() + 8, &unpacked, 4);
    std::memcpy(head.data() + 12, &packed, 4);
    return head;
}

std::vector<uint8_t> WithBody(std::vector<uint8_t> head, size_t body)
{
    head.resize(head.size() + body, 0x5A);
    return head;
}

TEST(ZlbEntryHead, HeadsAreCheckedAgainstTheEntryIn64Bits)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> entry;
        bool accepted;
        uint32_t unpacked;
        uint32_t packed;
    };
    std::vector<uint8_t> badSignature = WithBody(Head(0, 10, 4), 4);
    badSignature[2] = 'C';
    // Ten packed bytes may claim at most 10 * 1032 + 64 = 10384 unpacked bytes, so 10384 passes
    // and 10385 fails. A packed size of 0x7FFFFFFF plus the 16-byte head exceeds the signed 32-bit
    // range, so the sum has to be made in a wider type.
    const Case cases[] = {
        {"plain", WithBody(Head(0, 100, 10), 10), true, 100, 10},
        {"trailing bytes ignored", WithBody(Head(0, 100, 10), 50), true, 100, 10},
        {"packed 0 is empty", Head(0, 4000000000u, 0), true, 0, 0},
        {"negative packed is empty", Head(0, 5, -7), true, 0, 0},
        {"version 1", WithBody(Head(1, 100, 10), 10), false, 0, 0},
        {"signature", badSignature, false, 0, 0},
        {"packed past the end", WithBody(Head(0, 100, 11), 10), false, 0, 0},
        {"packed that wraps 32 bits", WithBody(Head(0, 100, 0x7FFFFFFF), 10), false, 0, 0},
        {"ratio above deflate's", WithBody(Head(0, 10 * 1032 + 65, 10), 10), false, 0, 0},
        {"ratio at the limit", WithBody(Head(0, 10 * 1032 + 64, 10), 10), true, 10 * 1032 + 64, 10},
        {"beyond the cap", WithBody(Head(0, lumboengine::kMaxZlbUnpackedSize + 1, 300000), 300000), false, 0,
         0},
        {"4 GiB from a small entry", WithBody(Head(0, 0xFFFFFFFFu, 10), 10), false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        lumboengine::SZlbHead head;
        EXPECT_EQ(lumboengine::ReadZlbHead(c.entry.data(), c.entry.size(), head), c.accepted);
        // Refused heads must show zero sizes, and so must empty ones, whatever unpacked size they
        // claim.
        EXPECT_EQ(head.unpackedSize, c.unpacked);
        EXPECT_EQ(head.packedSize, c.packed);
    }
}

TEST(ZlbEntryHead, EveryTruncatedPrefixIsRefused)
{
    const std::vector<uint8_t> data(3000, 7);
    const std::vector<uint8_t> entry = qpapack::MakeZlbEntry(data.data(), data.size());
    lumboengine::SZlbHead head;
    ASSERT_TRUE(lumboengine::ReadZlbHead(entry.data(), entry.size(), head));
    // The pointer still leads to the whole entry, so only the size argument can cause the refusal.
    for (size_t size = 0; size < entry.size(); ++size) {
        EXPECT_FALSE(lumboengine::ReadZlbHead(entry.data(), size, head)) << size;
    }
}

class ZlbEntryTest : public resourcetest::CResourceFixture {
protected:
    bool Read(const std::vector<uint8_t>& entry, std::vector<uint8_t>& out)
    {
        // A fresh number for each call keeps entries apart in the shared archive. The stored name
        // ends in .zlb, but the manager is asked without it.
        const std::string name = "entry" + std::to_string(++entries_) + ".pol";
        archive_->Add(name + ".zlb", entry);
        auto manager = MakeManager(false);
        common::CInterfacePtr<IMemory> block;
        const bool read = manager->ReadZlbEntry(name, block);
        out.clear();
        if (block && block->GetSize() > 0) {
            out.assign(block->GetData(), block->GetData() + block->GetSize());
        }
        // A block is handed out exactly when the read succeeds; an empty entry succeeds with no
        // bytes in out.
        EXPECT_EQ(read, static_cast<bool>(block));
        return read;
    }

    int entries_ = 0;
};

TEST_F(ZlbEntryTest, EntriesUnpackToTheirBytes)
{
    const std::vector<uint8_t> data = qpatest::Bytes(100000, 1);
    std::vector<uint8_t> out;
    ASSERT_TRUE(Read(qpapack::MakeZlbEntry(data.data(), data.size()), out));
    EXPECT_EQ(out, data);
}

TEST_F(ZlbEntryTest, EmptyAndDamagedEntries)
{
    std::vector<uint8_t> out;
    EXPECT_TRUE(Read(Head(0, 1000, 0), out));
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(Read({}, out));
    EXPECT_FALSE(Read(WithBody(Head(0, 100, 10), 10), out));  // not a zlib stream
    const std::vector<uint8_t> data(5000, 1);
    const std::vector<uint8_t> whole = qpapack::MakeZlbEntry(data.data(), data.size());
    // Cutting five bytes must leave the 16-byte head and at least one body byte, hence more than
    // 21. The head still states the full packed size.
    ASSERT_GT(whole.size(), 21u);
    const std::vector<uint8_t> cut(whole.begin(),
                                   whole.begin() + static_cast<std::ptrdiff_t>(whole.size() - 5));
    EXPECT_FALSE(Read(cut, out));
    EXPECT_TRUE(messages_.empty());
}

}  // namespace
