#include "platform/process_memory.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstddef>
#include <cstdint>

#include "platform/large_pages.h"

namespace {

using platform::CLargeBlock;
using platform::kLargePageBytes;

// Page faults the calling thread has taken; the kernel counts pages faulted in on request too.
long ThreadFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

unsigned char Pattern(std::size_t i)
{
    return static_cast<unsigned char>(i * 131 + 7);
}

void Fill(CLargeBlock& block)
{
    for (std::size_t i = 0; i < block.Size(); ++i) {
        block.Data()[i] = Pattern(i);
    }
}

std::size_t Wrong(const CLargeBlock& block)
{
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < block.Size(); ++i) {
        wrong += block.Data()[i] != Pattern(i) ? 1 : 0;
    }
    return wrong;
}

// One fault-in thread a process, whose memory the first large blocks are cut from: they arrive present
// (no fault while they are allocated and filled), on huge page boundaries, apart from each other; once it
// is used up, blocks are mapped afresh as before. The process's own start (under a sanitizer nothing
// starts there) has not run one in this test's process.
TEST(FaultInAheadInBackground, RunsOnceAndHandsItsPagesToTheFirstLargeBlocks)
{
    platform::FaultInAheadTimes times;
    ASSERT_FALSE(platform::WaitForFaultInAhead(times)) << "nothing started yet";
    const std::size_t ahead = 4 * kLargePageBytes;
    ASSERT_TRUE(platform::FaultInAheadInBackground(ahead));
    EXPECT_FALSE(platform::FaultInAheadInBackground(ahead));
    ASSERT_TRUE(platform::WaitForFaultInAhead(times));
    EXPECT_GE(times.processorMilliseconds, 0.0);
    EXPECT_GE(times.wallMilliseconds, 0.0);
    platform::FaultInAheadTimes again;
    ASSERT_TRUE(platform::WaitForFaultInAhead(again));
    EXPECT_EQ(again.bytes, times.bytes);
    if (platform::kAddressSanitizerHeap) {
        // The sanitizer's allocator serves every block, so nothing is faulted in for them.
        EXPECT_EQ(times.bytes, 0u);
        return;
    }
    if (times.bytes == 0) {
        GTEST_SKIP() << "the kernel cannot fault pages in ahead";
    }
    ASSERT_EQ(times.bytes, ahead);

    const long before = ThreadFaults();
    CLargeBlock first;
    ASSERT_TRUE(first.Allocate(3 * kLargePageBytes - 5));
    Fill(first);
    EXPECT_EQ(ThreadFaults() - before, 0) << "the first block's pages were present";
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(first.Data()) % kLargePageBytes, 0u);

    // One huge page is left: a block of two is mapped afresh, and faulted in then.
    CLargeBlock second;
    ASSERT_TRUE(second.Allocate(2 * kLargePageBytes));
    EXPECT_GT(ThreadFaults() - before, 0);
    Fill(second);
    const auto a = reinterpret_cast<std::uintptr_t>(first.Data());
    const auto b = reinterpret_cast<std::uintptr_t>(second.Data());
    EXPECT_TRUE(a + 3 * kLargePageBytes <= b || b + second.Size() <= a);
    EXPECT_EQ(Wrong(first), 0u);
    EXPECT_EQ(Wrong(second), 0u);
}

}  // namespace
