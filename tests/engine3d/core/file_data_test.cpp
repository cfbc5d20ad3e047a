/*
 * Tests holders that own data for others. The file data object gives out either a memory block or
 * its own bytes, with the block taking precedence. The light and effect holders pass ownership in
 * and out, and the tests count deletions and references to see when an object is let go.
 */
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "base/memory.h"
#include "engine3d/core/file_data.h"
#include "engine3d/core/light_effect_holders.h"

namespace {

using lumboengine::CFileData;

// The vector ends with this call and a test reads the block afterwards, so the block must not
// merely point into it.
common::CInterfacePtr<IMemory> Block(std::vector<uint8_t> bytes)
{
    return common::CInterfacePtr<IMemory>(
        new common::CIMemory(bytes.data(), static_cast<int32_t>(bytes.size())));
}

TEST(FileData, EmptyHolderHasNoDataAndSizeZero)
{
    CFileData data;
    EXPECT_EQ(data.GetData(), nullptr);
    EXPECT_EQ(data.GetSize(), 0u);
}

TEST(FileData, ABlockWinsOverOwnedBytes)
{
    CFileData data;
    EXPECT_TRUE(data.LoadFromFile([](std::vector<uint8_t>& bytes) {
        bytes = {1, 2, 3};
        return true;
    }));
    EXPECT_EQ(data.GetSize(), 3u);
    EXPECT_TRUE(data.LoadFromMemory([](common::CInterfacePtr<IMemory>& block) {
        block = Block({9, 8, 7, 6, 5});
        return true;
    }));
    // The three bytes from the file call are still owned, but the block's five are what is seen.
    ASSERT_EQ(data.GetSize(), 5u);
    EXPECT_EQ(data.GetData()[0], 9);
    // Clear drops both sources; if only the block went, the size would fall back to 3.
    data.Clear();
    EXPECT_EQ(data.GetData(), nullptr);
    EXPECT_EQ(data.GetSize(), 0u);
}

TEST(FileData, AFailedFillKeepsNoBlockAndPassesTheAnswerOn)
{
    CFileData data;
    // The filler sets a block and then answers false, so the block must be dropped.
    EXPECT_FALSE(data.LoadFromMemory([](common::CInterfacePtr<IMemory>& block) {
        block = Block({1});
        return false;
    }));
    EXPECT_EQ(data.GetSize(), 0u);
    EXPECT_FALSE(data.LoadFromFile([](std::vector<uint8_t>& bytes) {
        bytes = {4, 4};
        return false;
    }));
    // The vector is the object's own: what the filler wrote stays.
    EXPECT_EQ(data.GetSize(), 2u);
}

TEST(FileDataHolders, LightParamsAreSwappedAndDeletedOutsideTheLock)
{
    // Being static, the counter can be used by the deleter without a capture. It is reset so that
    // a repeated run starts from zero.
    static int deleted = 0;
    deleted = 0;
    int first = 0;
    int second = 0;
    // The address of an int serves as a list pointer. It is only compared and counted, never read
    // through.
    auto make = [](int* token) {
        return lumboengine::LightParamListPtr(reinterpret_cast<lumboengine::CLightParamList*>(token),
                                              [](lumboengine::CLightParamList*) { ++deleted; });
    };
    lumboengine::CLightParamHolder holder;
    EXPECT_TRUE(holder.IsEmpty());
    holder.Set(make(&first));
    holder.Set(make(&second));
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(holder.Visit([](lumboengine::CLightParamList* list) { return static_cast<void*>(list); }),
              static_cast<void*>(&second));
    // Take moves the ownership out, so the second deletion happens at the reset below.
    auto taken = holder.Take();
    EXPECT_TRUE(holder.IsEmpty());
    taken.reset();
    EXPECT_EQ(deleted, 2);
}

TEST(FileDataHolders, EffectHolderHandsOutCopiesAcrossThreads)
{
    lumboengine::CParticleEffectHolder holder;
    auto owner = std::make_shared<int>(5);
    // The aliasing constructor shares the owner's count while showing another pointer type, so
    // leftover copies appear in the owner's use count.
    std::shared_ptr<lumboengine::CParticleEffect> effect(
        owner, reinterpret_cast<lumboengine::CParticleEffect*>(owner.get()));
    std::thread writer([&]() {
        for (int i = 0; i < 1000; ++i) {
            holder.Set(i % 2 == 0 ? effect : nullptr);
        }
    });
    for (int i = 0; i < 1000; ++i) {
        auto copy = holder.Get();
        // The writer alternates between the effect and null, so a reader may meet either, but
        // nothing else.
        EXPECT_TRUE(copy == nullptr || copy == effect);
    }
    writer.join();
    holder.Reset();
    EXPECT_TRUE(holder.IsEmpty());
    EXPECT_EQ(owner.use_count(), 2);  // owner and effect
}

}  // namespace
