/*
 * Checks the byte and integer buffers of the base library: what size, capacity and content they
 * have after a call, and what a refused call leaves alone. The first test goes through the IMemory
 * interface, with BytesOf copying the content out for comparison. The others use stack objects of
 * the memory namespace, where one CFastMemory serves both as a block and as a stream with a single
 * position for reads and writes. Steps inside a test build on the state left by the step before,
 * so their order matters.
 */
#include "base/memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/interface_ptr.h"

namespace {

// A null data pointer becomes an empty vector, so a cleared object can be compared like a filled
// one.
std::vector<uint8_t> BytesOf(IMemory& memory)
{
    const uint8_t* data = memory.GetData();
    return data == nullptr ? std::vector<uint8_t>() : std::vector<uint8_t>(data, data + memory.GetSize());
}

TEST(CIMemory, CopiesClearsAndResizes)
{
    const uint8_t five[] = {1, 2, 3, 4, 5};
    common::CInterfacePtr<IMemory> memory(new common::CIMemory(five, 5));
    EXPECT_EQ(BytesOf(*memory.Get()), (std::vector<uint8_t>{1, 2, 3, 4, 5}));

    memory->Clear();
    EXPECT_EQ(memory->GetSize(), 0);
    EXPECT_EQ(memory->GetData(), nullptr);

    const uint8_t two[] = {7, 8};
    common::CInterfacePtr<IMemory> grown(new common::CIMemory(two, 2));
    // Resize keeps the old bytes and zeroes the added ones, so {7, 8} grown to 4 is {7, 8, 0, 0}.
    EXPECT_TRUE(grown->Resize(4));
    EXPECT_EQ(BytesOf(*grown.Get()), (std::vector<uint8_t>{7, 8, 0, 0}));
    // Both calls must refuse a negative size before they touch the content; ClearAndResize may not
    // clear first.
    EXPECT_FALSE(grown->Resize(-1));
    EXPECT_FALSE(grown->ClearAndResize(-1));
    EXPECT_EQ(BytesOf(*grown.Get()), (std::vector<uint8_t>{7, 8, 0, 0}));
    // The two old bytes would fit into 3, but this call drops them and hands back zeros.
    EXPECT_TRUE(grown->ClearAndResize(3));
    EXPECT_EQ(BytesOf(*grown.Get()), (std::vector<uint8_t>{0, 0, 0}));

    // A null source wins over the stated length: the object is empty, not 4 bytes long.
    common::CInterfacePtr<IMemory> none(new common::CIMemory(nullptr, 4));
    EXPECT_EQ(none->GetSize(), 0);
}

TEST(FastIntVector, CapacityGrowsByTheRequestOnTopOfTheOld)
{
    // New capacity is old capacity plus requested size: 0 + 1 = 1, then 1 + 2 = 3, then 3 + 10 =
    // 13.
    memory::CFastIntVector vector;
    ASSERT_TRUE(vector.PushBack(10));
    EXPECT_EQ(vector.GetCapacity(), 1);
    ASSERT_TRUE(vector.PushBack(11));
    EXPECT_EQ(vector.GetCapacity(), 3);
    ASSERT_TRUE(vector.Resize(10));
    EXPECT_EQ(vector.GetCapacity(), 13);
    EXPECT_EQ(vector.GetSize(), 10);
    EXPECT_EQ(vector.GetData()[1], 11);
    // Shrinking changes the size alone and keeps the capacity of 13.
    ASSERT_TRUE(vector.Resize(1));
    EXPECT_EQ(vector.GetCapacity(), 13);
    EXPECT_FALSE(vector.Resize(-1));
    EXPECT_EQ(vector.GetSize(), 1);
}

TEST(FastIntVector, ArgumentRunsKeepTheFirstWordOnTop)
{
    memory::CFastIntVector stack;
    const int32_t words[] = {1, 2, 3};
    ASSERT_TRUE(stack.PushBack(99));
    // The run is pushed last word first, so the stack holds 99, 3, 2, 1 and PopInto, reading from
    // the top, restores the order 1, 2, 3.
    ASSERT_TRUE(stack.PushReversed(words, 3));
    EXPECT_EQ(stack.GetData()[stack.GetSize() - 1], 1);

    int32_t popped[3] = {};
    ASSERT_TRUE(stack.PopInto(popped, 3));
    EXPECT_EQ(std::vector<int32_t>(popped, popped + 3), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(stack.GetSize(), 1);

    EXPECT_FALSE(stack.PopInto(popped, 2));  // only one word left
    EXPECT_EQ(stack.GetSize(), 1);
    // An empty run is accepted and pushes nothing.
    EXPECT_TRUE(stack.PushReversed(words, 0));
    EXPECT_EQ(stack.GetSize(), 1);
}

TEST(FastMemory, ResizeGrowsTheCapacityWhenTheSizeReachesIt)
{
    memory::CFastMemory block;
    // The block grows when the request is not below the capacity, again by adding the two: 0 + 0 =
    // 0, 0 + 8 = 8, 8 + 8 = 16. The request for 3 is below 16 and leaves the capacity as it is.
    ASSERT_TRUE(block.Resize(0));
    EXPECT_EQ(block.GetCapacity(), 0);
    ASSERT_TRUE(block.Resize(8));
    EXPECT_EQ(block.GetCapacity(), 8);
    ASSERT_TRUE(block.Resize(8));  // not below the capacity: grows again
    EXPECT_EQ(block.GetCapacity(), 16);
    ASSERT_TRUE(block.Resize(3));
    EXPECT_EQ(block.GetCapacity(), 16);
    EXPECT_EQ(block.GetSize(), 3);
    EXPECT_FALSE(block.Resize(-1));
    EXPECT_EQ(block.GetSize(), 3);
}

TEST(FastMemory, MoveTakesTheBlockAndEmptiesTheSource)
{
    memory::CFastMemory source;
    ASSERT_TRUE(source.Assign("abc", 3));
    // Kept to show that the move hands over the same block instead of copying its bytes.
    const uint8_t* data = source.GetData();
    memory::CFastMemory target;
    ASSERT_TRUE(target.Assign("xy", 2));
    target = std::move(source);
    EXPECT_EQ(target.GetData(), data);
    EXPECT_EQ(target.GetSize(), 3);
    EXPECT_EQ(source.GetData(), nullptr);
    EXPECT_EQ(source.GetSize(), 0);
    EXPECT_EQ(source.GetCapacity(), 0);
}

TEST(FastMemoryStream, RoundTripAndGrowth)
{
    memory::CFastMemory stream;
    ASSERT_TRUE(stream.WriteInt(-2));
    ASSERT_TRUE(stream.WriteBytes("name", 5));
    ASSERT_TRUE(stream.WriteInt(0x01020304));
    // The position counts the bytes written, 4 + 5 + 4 with the NUL of "name", while the size
    // below includes the reserve.
    EXPECT_EQ(stream.GetPosition(), 13);
    // The first write grows by its size plus 256 KiB, so later writes rarely reallocate.
    EXPECT_EQ(stream.GetSize(), 4 + 262144);
    // The second integer starts at 4 + 5 = 9, and its lowest byte comes first.
    EXPECT_EQ(stream.GetData()[9], 0x04);

    ASSERT_TRUE(stream.Seek(0));
    int32_t value = 0;
    std::string text;
    ASSERT_TRUE(stream.ReadInt(value));
    EXPECT_EQ(value, -2);
    // The NUL is consumed with the text, which leaves the position at the next integer.
    ASSERT_TRUE(stream.ReadString(text));
    EXPECT_EQ(text, "name");
    ASSERT_TRUE(stream.ReadInt(value));
    EXPECT_EQ(value, 0x01020304);
}

// An offset beyond the usual growth must still get room for its bytes.
TEST(FastMemoryStream, WriteAtFarBeyondTheEndGrowsEnough)
{
    memory::CFastMemory stream;
    const int32_t offset = 600000;
    ASSERT_TRUE(stream.WriteAt(offset, "zz", 2));
    ASSERT_GE(stream.GetSize(), offset + 2);
    EXPECT_EQ(std::memcmp(stream.GetData() + offset, "zz", 2), 0);
    // WriteAt works at its own offset and leaves the stream position alone.
    EXPECT_EQ(stream.GetPosition(), 0);
    EXPECT_FALSE(stream.WriteAt(-1, "z", 1));
    // With no bytes to write, even a negative offset is accepted.
    EXPECT_TRUE(stream.WriteAt(-1, "z", 0));
}

TEST(FastMemoryStream, RefusedReadsMoveNothing)
{
    memory::CFastMemory stream;
    ASSERT_TRUE(stream.Assign("ab\0cde", 6));
    std::string text = "kept";
    int32_t value = 7;
    char bytes[8] = {};

    EXPECT_FALSE(stream.Seek(6));  // exactly the size
    EXPECT_FALSE(stream.Seek(-1));
    // Position 3 lies just past the embedded NUL, with the three bytes "cde" left: too few for an
    // integer or for 4 bytes.
    ASSERT_TRUE(stream.Seek(3));
    EXPECT_FALSE(stream.ReadString(text));  // "cde" has no NUL
    EXPECT_EQ(text, "kept");
    EXPECT_FALSE(stream.ReadInt(value));
    EXPECT_EQ(value, 7);
    EXPECT_FALSE(stream.ReadBytes(bytes, 4));
    EXPECT_FALSE(stream.ReadBytes(bytes, -1));
    EXPECT_EQ(stream.GetPosition(), 3);
    EXPECT_TRUE(stream.ReadBytes(bytes, 3));
    EXPECT_EQ(std::string(bytes, 3), "cde");
    EXPECT_FALSE(stream.ReadString(text));  // at the end

    // The last successful read left the position at 6; Assign has to bring it back to 0.
    ASSERT_TRUE(stream.Assign(nullptr, 0));
    EXPECT_EQ(stream.GetSize(), 0);
    EXPECT_EQ(stream.GetPosition(), 0);
}

TEST(ProcessInfo, ReportsTheRunningProcess)
{
    EXPECT_GT(memory::GetWorkingSetMB(), 0);
#if defined(__x86_64__)
    // SSE and SSE2 belong to the x86-64 baseline, so both answers are known in advance.
    EXPECT_TRUE(IsSSESupported());
    EXPECT_TRUE(IsSSE2Supported());
#endif
}

}  // namespace
