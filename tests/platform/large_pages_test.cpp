#include "platform/large_pages.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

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

// Whole pages inside [begin, begin + bytes), and how many of them are present in memory by the kernel's
// own record (SIZE_MAX when it cannot say).
std::pair<std::size_t, std::size_t> PresentPages(unsigned char* begin, std::size_t bytes)
{
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(begin) + page - 1) & ~(page - 1);
    const std::uintptr_t last = (reinterpret_cast<std::uintptr_t>(begin) + bytes) & ~(page - 1);
    if (last <= first) {
        return {0, 0};
    }
    std::vector<unsigned char> present((last - first) / page);
    if (mincore(reinterpret_cast<void*>(first), last - first, present.data()) != 0) {
        return {present.size(), SIZE_MAX};
    }
    std::size_t count = 0;
    for (unsigned char p : present) {
        count += p & 1;
    }
    return {present.size(), count};
}

std::size_t Present(unsigned char* begin, std::size_t bytes)
{
    return PresentPages(begin, bytes).second;
}

// The pages of a range are present once it is faulted in ahead, the partly covered first and last ones
// included, and neither the range's bytes nor those of the rest of its pages change.
TEST(FaultInAhead, MakesEveryPageOfTheRangePresentKeepingAllBytes)
{
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t pages = 64;
    void* area = mmap(nullptr, pages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(area, MAP_FAILED);
    auto* bytes = static_cast<unsigned char*>(area);
    // Two pages written before: their bytes must survive.
    bytes[3 * page + 5] = 0xA5;
    bytes[10 * page - 1] = 0x5A;
    if (madvise(bytes + 40 * page, page, MADV_POPULATE_WRITE) != 0) {
        munmap(area, pages * page);
        GTEST_SKIP() << "the kernel cannot fault pages in ahead";
    }
    ASSERT_EQ(Present(bytes, pages * page), 3u);

    // From the middle of page 3 to the middle of page 20: pages 3 to 20 inclusive.
    platform::FaultInAhead(bytes + 3 * page + page / 2, 17 * page);
    EXPECT_EQ(Present(bytes + 3 * page, 18 * page), 18u);
    EXPECT_EQ(Present(bytes, 3 * page), 0u);
    EXPECT_EQ(Present(bytes + 21 * page, 19 * page), 0u);
    // Nothing to do for an empty range or none.
    platform::FaultInAhead(bytes + 50 * page, 0);
    platform::FaultInAhead(nullptr, page);
    EXPECT_EQ(Present(bytes + 50 * page, page), 0u);
    EXPECT_EQ(bytes[3 * page + 5], 0xA5);
    EXPECT_EQ(bytes[10 * page - 1], 0x5A);
    std::size_t nonZero = 0;
    for (std::size_t i = 0; i < pages * page; ++i) {
        nonZero += bytes[i] != 0 ? 1 : 0;
    }
    EXPECT_EQ(nonZero, 2u);
    munmap(area, pages * page);
}

// A kernel request that only records what it was asked, refusing from a given call on.
struct FaultInRequest {
    std::uintptr_t begin;
    std::size_t bytes;
};
std::vector<FaultInRequest> g_requests;
std::size_t g_refuseFrom = SIZE_MAX;

int RecordRequest(void* data, std::size_t bytes)
{
    if (g_requests.size() >= g_refuseFrom) {
        g_requests.push_back({reinterpret_cast<std::uintptr_t>(data), bytes});
        errno = EINVAL;
        return -1;
    }
    g_requests.push_back({reinterpret_cast<std::uintptr_t>(data), bytes});
    return 0;
}

// The requests cover the pages holding the range, the lowest first, one after another, each page aligned
// and none crossing a huge page boundary; the first refusal ends them quietly.
TEST(FaultInByLargePages, AsksPageByHugePageFromTheLowestAndStopsAtTheFirstRefusal)
{
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const std::uintptr_t base = std::uintptr_t{0x40} * kLargePageBytes;
    struct Case {
        std::uintptr_t offset;
        std::size_t bytes;
        std::size_t refuseFrom;
        std::size_t requests;
        std::uintptr_t first;
        std::uintptr_t end;
    };
    const Case cases[] = {
        // Whole huge pages, all granted.
        {0, 3 * kLargePageBytes, SIZE_MAX, 3, base, base + 3 * kLargePageBytes},
        // Starting and ending inside pages: the pages holding the first and the last byte are asked too.
        {page + 5, 2 * kLargePageBytes, SIZE_MAX, 3, base + page, base + 2 * kLargePageBytes + 2 * page},
        // One byte.
        {kLargePageBytes - 1, 1, SIZE_MAX, 1, base + kLargePageBytes - page, base + kLargePageBytes},
        // Refused at once, as a kernel without the request refuses: one request, nothing made present.
        {0, 4 * kLargePageBytes, 0, 1, base, base},
        // Refused halfway (the range no longer mapped): what was granted before counts.
        {0, 4 * kLargePageBytes, 2, 3, base, base + 2 * kLargePageBytes},
    };
    for (const Case& c : cases) {
        g_requests.clear();
        g_refuseFrom = c.refuseFrom;
        const std::size_t done =
            platform::FaultInByLargePages(reinterpret_cast<void*>(base + c.offset), c.bytes, RecordRequest);
        SCOPED_TRACE(c.offset);
        SCOPED_TRACE(c.bytes);
        ASSERT_EQ(g_requests.size(), c.requests);
        EXPECT_EQ(g_requests.front().begin, c.first);
        EXPECT_EQ(done, c.end - c.first);
        std::uintptr_t at = c.first;
        for (const FaultInRequest& r : g_requests) {
            EXPECT_EQ(r.begin, at);
            EXPECT_EQ(r.begin % page, 0u);
            EXPECT_EQ(r.bytes % page, 0u);
            EXPECT_GT(r.bytes, 0u);
            EXPECT_EQ(r.begin / kLargePageBytes, (r.begin + r.bytes - 1) / kLargePageBytes);
            at += r.bytes;
        }
    }
    g_requests.clear();
    g_refuseFrom = SIZE_MAX;
    EXPECT_EQ(platform::FaultInByLargePages(nullptr, kLargePageBytes, RecordRequest), 0u);
    EXPECT_EQ(platform::FaultInByLargePages(reinterpret_cast<void*>(base), 0, RecordRequest), 0u);
    EXPECT_TRUE(g_requests.empty());
}

// Over real memory: every page of the range is present afterwards and no byte changes, those written
// before included.
TEST(FaultInByLargePages, MakesThePagesPresentKeepingEveryByte)
{
    const std::size_t bytes = 2 * kLargePageBytes + 3 * 4096;
    void* area = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(area, MAP_FAILED);
    auto* data = static_cast<unsigned char*>(area);
    data[5] = 0xA5;
    data[kLargePageBytes + 77] = 0x5A;
    const std::size_t done = platform::FaultInByLargePages(data + 1, bytes - 1);
    if (done == 0) {
        munmap(area, bytes);
        GTEST_SKIP() << "the kernel cannot fault pages in ahead";
    }
    EXPECT_EQ(done, bytes);
    EXPECT_EQ(Present(data, bytes), bytes / static_cast<std::size_t>(sysconf(_SC_PAGESIZE)));
    std::size_t nonZero = 0;
    for (std::size_t i = 0; i < bytes; ++i) {
        nonZero += data[i] != 0 ? 1 : 0;
    }
    EXPECT_EQ(nonZero, 2u);
    EXPECT_EQ(data[5], 0xA5);
    EXPECT_EQ(data[kLargePageBytes + 77], 0x5A);
    munmap(area, bytes);
}

// A fresh large block arrives present, so that filling it costs no fault per page.
TEST(FaultInAhead, FreshLargeBlocksArrivePresent)
{
    void* probe = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(probe, MAP_FAILED);
    const bool supported = madvise(probe, 4096, MADV_POPULATE_WRITE) == 0;
    munmap(probe, 4096);
    if (!supported) {
        GTEST_SKIP() << "the kernel cannot fault pages in ahead";
    }
    // An odd length, so that no kept block of an earlier test is handed back.
    const std::size_t size = 5 * kLargePageBytes + 12345;
    CLargeBlock block;
    ASSERT_TRUE(block.Allocate(size));
    const auto [whole, present] = PresentPages(block.Data(), size);
    EXPECT_GT(whole, 0u);
    EXPECT_EQ(present, whole);
}

}  // namespace

// A table on the large-block allocator keeps its elements as it grows through every size the allocator
// tells apart (the allocator's, half a huge page rounded up to one, whole huge pages), and a count whose
// bytes no size can hold is refused before anything is allocated.
TEST(LargeBlockAllocator, TablesGrowThroughEverySizeKeepingTheirElements)
{
    std::vector<std::uint64_t, platform::LargeBlockAllocator<std::uint64_t>> table;
    const std::size_t last = 3 * kLargePageBytes / sizeof(std::uint64_t) + 5;
    for (std::size_t i = 0; i < last; ++i) {
        table.push_back(i * 0x9E3779B97F4A7C15ull);
    }
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < last; ++i) {
        wrong += table[i] != i * 0x9E3779B97F4A7C15ull ? 1 : 0;
    }
    EXPECT_EQ(wrong, 0u);
    table.resize(kLargePageBytes / 2 / sizeof(std::uint64_t));
    table.shrink_to_fit();
    EXPECT_EQ(table.back(), (table.size() - 1) * 0x9E3779B97F4A7C15ull);

    platform::LargeBlockAllocator<std::uint64_t> allocator;
    EXPECT_THROW(static_cast<void>(allocator.allocate(SIZE_MAX / 4)), std::bad_array_new_length);
}
