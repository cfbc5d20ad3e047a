/*
 * Checks packed files, an eight-byte head followed by a zlib stream, from both sides: what the
 * packer writes, and what it makes of files put together by hand. Head, Deflate and Join build
 * those files, so a test can falsify one part and keep the rest valid. The fixture initialises one
 * packer on top of the base's save folder. From there tests go through that folder with Write,
 * Read and ReadPrefix, or stay in memory with Pack and Unpack.
 */
#include "vmlib/state/packed_file.h"

#include <gtest/gtest.h>

#include "base/memory.h"
#include "base/zlib_compressor.h"
#include "save_folder_fixture.h"

namespace vmlibtest {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The size goes in low byte first: 100000 is 0x000186A0, so bytes 4 to 7 become A0 86 01 00.
Bytes Head(std::uint8_t major, std::uint8_t minor, std::uint32_t size)
{
    return {0x47,
            0x44,
            major,
            minor,
            static_cast<std::uint8_t>(size),
            static_cast<std::uint8_t>(size >> 8),
            static_cast<std::uint8_t>(size >> 16),
            static_cast<std::uint8_t>(size >> 24)};
}

// Gives the bare zlib stream with no head. The bytes are copied out because the packed memory is
// held by a pointer local to this function.
Bytes Deflate(const Bytes& data)
{
    common::CInterfacePtr<ICompressor> compressor = grendo::CreateZlibCompressor(1);
    common::CInterfacePtr<IMemory> packed =
        compressor->Compress(data.data(), static_cast<std::int32_t>(data.size()));
    return Bytes(packed->GetData(), packed->GetData() + packed->GetSize());
}

Bytes Join(Bytes head, const Bytes& body)
{
    head.insert(head.end(), body.begin(), body.end());
    return head;
}

class PackedFileTest : public SaveFolderTest {
protected:
    void SetUp() override
    {
        SaveFolderTest::SetUp();
        // Init has to come before any use: the last test shows that a packer without it refuses
        // both Write and Read.
        ASSERT_TRUE(packed.Init());
    }

    ryn3vm::CPackedFile packed{savedata::CreateSaveData()};
};

TEST_F(PackedFileTest, WrittenFilesReadBackExactly)
{
    Bytes data(100000);
    for (std::size_t i = 0; i < data.size(); ++i) {
        // The bytes run 0, 2, 4, 7, 9, 11, 14 and so on, and the pattern repeats after 768 bytes,
        // so shifted or swapped stretches would show up.
        data[i] = static_cast<std::uint8_t>(i * 7 / 3);
    }
    ASSERT_TRUE(packed.Write("p.qsv", data.data(), static_cast<std::int32_t>(data.size())));
    const Bytes file = HostBytes("p.qsv");
    // Guards the next line, which forms an iterator eight bytes into the file.
    ASSERT_GT(file.size(), 8u);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 8), Head(1, 1, 100000));

    memory::CFastMemory block;
    // Puts four bytes in the block and its position at 4. Read must replace those bytes, giving
    // 100000 and not 100004, and leave the position where it was.
    ASSERT_TRUE(block.WriteInt(1));
    ASSERT_TRUE(packed.Read("p.qsv", block));
    ASSERT_EQ(block.GetSize(), 100000);
    EXPECT_EQ(Bytes(block.GetData(), block.GetData() + block.GetSize()), data);
    EXPECT_EQ(block.GetPosition(), 4);

    memory::CFastMemory prefix;
    ASSERT_TRUE(packed.ReadPrefix("p.qsv", prefix, 1000));
    EXPECT_EQ(Bytes(prefix.GetData(), prefix.GetData() + prefix.GetSize()),
              Bytes(data.begin(), data.begin() + 1000));
    // A limit above the contents, 1048576 against 100000, is no error and gives everything. The
    // block still held 1000 bytes, so this also shows that they are replaced and not added to.
    ASSERT_TRUE(packed.ReadPrefix("p.qsv", prefix, 1 << 20));
    EXPECT_EQ(prefix.GetSize(), 100000);
    EXPECT_FALSE(packed.ReadPrefix("none.qsv", prefix, 10));
}

TEST_F(PackedFileTest, MalformedFilesDoNotRead)
{
    const Bytes data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const Bytes body = Deflate(data);
    struct Case {
        const char* what;
        Bytes file;
    };
    // The rows share one valid ten-byte body where they can, so each fails for the reason it
    // names. Sizes 9 and 11 sit one to either side of the true 10, which pins the match as exact.
    const Case cases[] = {
        {"empty file", {}},
        {"under eight bytes", Bytes{0x47, 0x44, 1, 1, 10, 0, 0}},
        {"head alone", Head(1, 1, 10)},
        {"stored size 0", Join(Head(1, 1, 0), Deflate({}))},
        {"version 1.2", Join(Head(1, 2, 10), body)},
        {"version 2.1", Join(Head(2, 1, 10), body)},
        {"wrong signature", Join(Bytes{0x47, 0x45, 1, 1, 10, 0, 0, 0}, body)},
        {"stored size below the contents", Join(Head(1, 1, 9), body)},
        {"stored size above the contents", Join(Head(1, 1, 11), body)},
        {"stored size far above the contents", Join(Head(1, 1, 4096), body)},
        {"size past the cap", Join(Head(1, 1, 0xFFFFFFFFu), body)},
        {"cut stream", Join(Head(1, 1, 10), Bytes(body.begin(), body.end() - 3))},
        {"not zlib", Join(Head(1, 1, 10), Bytes(20, 0xAB))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteHost("bad.qsv", c.file);
        memory::CFastMemory block;
        EXPECT_FALSE(packed.Read("bad.qsv", block));
    }
    // The control: the same body under a true head reads, so the refusals above come from the
    // altered parts and not from the helpers.
    WriteHost("good.qsv", Join(Head(1, 1, 10), body));
    memory::CFastMemory block;
    EXPECT_TRUE(packed.Read("good.qsv", block));
}

// A head's size commits memory only as far as its packed bytes could inflate:
// a short file claiming a gigabyte is refused before the block grows, while
// contents packed near deflate's best ratio still read.
TEST_F(PackedFileTest, StatedSizeIsBoundedByThePackedBytes)
{
    const Bytes liar = Join(Head(1, 1, 0x40000000u), Bytes(8, 0));
    memory::CFastMemory block;
    EXPECT_FALSE(packed.Unpack(liar.data(), liar.size(), block));
    // The refusal alone would not show when it happened; a size of 0 shows the block had not
    // grown.
    EXPECT_EQ(block.GetSize(), 0);

    const Bytes zeros(8u << 20, 0);
    Bytes file;
    ASSERT_TRUE(packed.Pack(zeros.data(), static_cast<std::int32_t>(zeros.size()), file));
    // Demands better than 500 to 1: 8388608 zeros must pack into fewer than 16777 bytes, otherwise
    // the next read would not come near the bound.
    ASSERT_LT(file.size(), zeros.size() / 500);
    ASSERT_TRUE(packed.Unpack(file.data(), file.size(), block));
    EXPECT_EQ(block.GetSize(), static_cast<std::int32_t>(zeros.size()));

    // One byte more than the packed bytes can justify is refused.
    const std::uint64_t packedBytes = file.size() - ryn3vm::kPackedHeadSize;
    const std::uint64_t limit = packedBytes * grendo::kMaxDeflateRatio + grendo::kDeflateSlack;
    const Bytes over = Join(Head(1, 1, static_cast<std::uint32_t>(limit + 1)),
                            Bytes(file.begin() + ryn3vm::kPackedHeadSize, file.end()));
    // A new block, since the earlier one still holds eight megabytes and could not show a size of
    // 0.
    memory::CFastMemory refused;
    EXPECT_FALSE(packed.Unpack(over.data(), over.size(), refused));
    EXPECT_EQ(refused.GetSize(), 0);
}

TEST_F(PackedFileTest, NothingWithoutCodecsOrSaveFolder)
{
    const Bytes data = {1, 2, 3};
    ryn3vm::CPackedFile fresh(savedata::CreateSaveData());
    memory::CFastMemory block;
    EXPECT_FALSE(fresh.Write("x.qsv", data.data(), 3));
    // The initialised packer writes the file first, so the failed read below cannot be blamed on
    // an absent file.
    ASSERT_TRUE(packed.Write("x.qsv", data.data(), 3));
    EXPECT_FALSE(fresh.Read("x.qsv", block));

    // Taken before the folder path is cleared, to prove that the refused two-byte write left the
    // three-byte contents alone.
    const Bytes before = HostBytes("x.qsv");
    savedata::g_SaveFolderPath.clear();
    EXPECT_FALSE(packed.Write("x.qsv", Bytes{9, 9}.data(), 2));
    EXPECT_FALSE(packed.Read("x.qsv", block));
    EXPECT_EQ(HostBytes("x.qsv"), before);
}

}  // namespace
}  // namespace vmlibtest
