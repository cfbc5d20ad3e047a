#include "platform/large_pages.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <utility>

namespace {

using platform::CLargeBlock;
using platform::kLargePageBytes;

// Every byte of a block is the caller's, at every size around the huge page: below it the allocator's
// memory, from it a mapping rounded up to whole huge pages.
TEST(LargeBlock, HoldsEveryByteAtSizesAroundTheHugePage)
{
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, kLargePageBytes - 1, kLargePageBytes,
                                   kLargePageBytes + 1, 3 * kLargePageBytes + 4093}) {
        CLargeBlock block;
        ASSERT_TRUE(block.Allocate(size)) << size;
        ASSERT_NE(block.Data(), nullptr);
        ASSERT_EQ(block.Size(), size == 0 ? 1 : size);
        for (std::size_t i = 0; i < block.Size(); ++i) {
            block.Data()[i] = static_cast<unsigned char>(i * 131 + 7);
        }
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < block.Size(); ++i) {
            wrong += block.Data()[i] != static_cast<unsigned char>(i * 131 + 7) ? 1 : 0;
        }
        EXPECT_EQ(wrong, 0u) << size;
    }
}

TEST(LargeBlock, MovesOwnershipAndFreesOnReset)
{
    CLargeBlock first;
    ASSERT_TRUE(first.Allocate(kLargePageBytes + 1));
    first.Data()[kLargePageBytes] = 42;
    unsigned char* data = first.Data();

    CLargeBlock second(std::move(first));
    EXPECT_EQ(first.Data(), nullptr);
    EXPECT_EQ(first.Size(), 0u);
    EXPECT_EQ(second.Data(), data);
    EXPECT_EQ(second.Data()[kLargePageBytes], 42);

    CLargeBlock third;
    ASSERT_TRUE(third.Allocate(16));
    third = std::move(second);
    EXPECT_EQ(third.Data(), data);
    EXPECT_EQ(second.Data(), nullptr);

    // A fresh allocation replaces the old block; Reset leaves the block empty.
    ASSERT_TRUE(third.Allocate(8));
    EXPECT_EQ(third.Size(), 8u);
    third.Reset();
    EXPECT_EQ(third.Data(), nullptr);
    EXPECT_EQ(third.Size(), 0u);
}

TEST(LargeBlock, RefusesSizesNoMappingCanHold)
{
    EXPECT_EQ(platform::AllocateLargeBlock(SIZE_MAX - 16), nullptr);
    CLargeBlock block;
    ASSERT_TRUE(block.Allocate(16));
    EXPECT_FALSE(block.Allocate(SIZE_MAX - kLargePageBytes));
    EXPECT_EQ(block.Data(), nullptr);
    EXPECT_EQ(block.Size(), 0u);
}

}  // namespace
