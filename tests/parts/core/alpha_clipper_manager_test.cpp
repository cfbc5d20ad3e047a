// The use counts of alpha clippers: numbers below 1 never count, and a load
// takes the first count of a number written twice.
#include "parts/core/alpha_clipper_manager.h"

#include <gtest/gtest.h>

#include "base/file_image.h"

namespace partsengine {
namespace {

TEST(AlphaClipperManagerNumbersTest, NumbersBelowOneNeverEnter)
{
    CAlphaClipperManager clippers;
    for (int32_t number : {0, -5, INT32_MIN}) {
        clippers.AddUser(number);
        clippers.AddUser(number);
        clippers.RemoveUser(number);
        EXPECT_FALSE(clippers.IsRegistered(number)) << number;
        EXPECT_EQ(clippers.GetUserCount(number), 0) << number;
    }
    // Releasing more than was added leaves the entry, below zero.
    clippers.AddUser(12);
    clippers.RemoveUser(12);
    clippers.RemoveUser(12);
    EXPECT_TRUE(clippers.IsRegistered(12));
    EXPECT_EQ(clippers.GetUserCount(12), -1);
}

TEST(AlphaClipperManagerNumbersTest, ALoadKeepsTheFirstCountOfANumber)
{
    fileimage::CFileImageMaker block;
    for (int32_t v : {3, 8, 2, 8, 5, -5, 1}) {
        block.WriteInt(v);
    }
    CAlphaClipperManager clippers;
    fileimage::CFileImageAnalyser in(block.bytes);
    ASSERT_TRUE(clippers.Load(in));
    EXPECT_EQ(clippers.GetUserCount(8), 2);
    // A damaged block's number below 1 is dropped, not kept as a clipper.
    EXPECT_FALSE(clippers.IsRegistered(-5));

    fileimage::CFileImageMaker again;
    ASSERT_TRUE(clippers.Save(again));
    EXPECT_EQ(again.bytes.size(), 4u + 8u);
}

}  // namespace
}  // namespace partsengine
