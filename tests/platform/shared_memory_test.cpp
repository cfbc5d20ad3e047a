/*
 * Tests named shared memory by creating a region through one object and opening it through another
 * in the same process. Text written by the creator must come back through the opener's own
 * mapping, with the size given at creation. Each test takes fresh names, so that regions of
 * different tests do not meet.
 */
#include "platform/shared_memory.h"

#include <gtest/gtest.h>

#include <cstring>

#include "support/unique_name.h"

namespace {

TEST(SharedMemoryTest, OpenSeesTheCreatorsTextAndSize)
{
    std::string name = testsupport::UniqueName("shm");
    platform::SharedMemory writer;
    ASSERT_TRUE(writer.Create(name, 16));
    ASSERT_TRUE(writer.WriteText("hello"));

    platform::SharedMemory reader;
    ASSERT_TRUE(reader.Open(name));
    EXPECT_EQ(reader.Size(), 16u);
    EXPECT_EQ(reader.ReadText(), "hello");
    EXPECT_EQ(reader.Name(), name);
}

TEST(SharedMemoryTest, CreateOfAnExistingNameFailsAndHoldsNothing)
{
    std::string name = testsupport::UniqueName("shm");
    std::string other = testsupport::UniqueName("shm");
    platform::SharedMemory first;
    ASSERT_TRUE(first.Create(name, 8));

    platform::SharedMemory second;
    // This object first holds a good mapping, so the failed create below also shows that the old
    // one is given up, not kept.
    ASSERT_TRUE(second.Create(other, 8));
    EXPECT_FALSE(second.Create(name, 8));
    EXPECT_FALSE(second.IsOpen());
    EXPECT_EQ(second.Data(), nullptr);
    EXPECT_EQ(second.Size(), 0u);
    EXPECT_TRUE(second.Name().empty());
    // The failed create closed the earlier mapping, and removed its name.
    platform::SharedMemory probe;
    EXPECT_FALSE(probe.Open(other));
}

TEST(SharedMemoryTest, TextWithoutNulIsCutAtTheMappingsEnd)
{
    std::string name = testsupport::UniqueName("shm");
    platform::SharedMemory writer;
    ASSERT_TRUE(writer.Create(name, 5));
    // Filling all five bytes leaves no NUL to stop at, so reading must end at the size. Writing
    // needs room for the NUL: four characters fit, five do not.
    std::memset(writer.Data(), 'A', 5);

    platform::SharedMemory reader;
    ASSERT_TRUE(reader.Open(name));
    EXPECT_EQ(reader.ReadText(), "AAAAA");
    EXPECT_FALSE(reader.WriteText("AAAAA")) << "no room for the NUL";
    EXPECT_TRUE(reader.WriteText("AAAA"));
}

TEST(SharedMemoryTest, CloseByTheCreatorFreesTheNameButOpenersKeepTheirView)
{
    std::string name = testsupport::UniqueName("shm");
    platform::SharedMemory writer;
    ASSERT_TRUE(writer.Create(name, 4));
    ASSERT_TRUE(writer.WriteText("abc"));
    platform::SharedMemory reader;
    ASSERT_TRUE(reader.Open(name));

    writer.Close();
    EXPECT_EQ(reader.ReadText(), "abc");
    platform::SharedMemory again;
    // The name can be created anew although the reader still maps the old region.
    EXPECT_TRUE(again.Create(name, 4));
}

TEST(SharedMemoryTest, RefusedRequests)
{
    platform::SharedMemory memory;
    EXPECT_FALSE(memory.Create(testsupport::UniqueName("shm"), 0));
    EXPECT_FALSE(memory.Create(testsupport::UniqueName("shm"), platform::SharedMemory::kMaxSize + 1));
    EXPECT_FALSE(memory.Open(testsupport::UniqueName("missing")));
    EXPECT_EQ(memory.ReadText(), "");
    // Even empty text is refused here, as no mapping is open to take its NUL.
    EXPECT_FALSE(memory.WriteText(""));
}

}  // namespace
