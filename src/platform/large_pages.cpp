#include "platform/large_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <type_traits>
#include <utility>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace platform {

namespace {

// Under the address sanitizer every block comes from the allocator, which the sanitizer watches: a read
// past a block's end must be caught there, not land in the rest of its last huge page.
constexpr bool kWatchedAllocator = kAddressSanitizerHeap;

std::uintptr_t SystemPageBytes()
{
    static const auto bytes = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    return bytes;
}

bool FromAllocator(std::size_t bytes)
{
    return kWatchedAllocator || bytes < kLargePageBytes;
}

std::size_t WholeLargePages(std::size_t bytes)
{
    return (bytes + kLargePageBytes - 1) & ~(kLargePageBytes - 1);
}

// Freed blocks kept for the next block of the same length, up to a bound: a block read, used and dropped
// again and again (the pictures of a scene, a program loaded anew) then costs no fresh memory after the
// first, as the allocator's own reuse would give.
class CKeptBlocks {
public:
    void* Take(std::size_t length)
    {
        std::lock_guard lock(m_mutex);
        for (std::size_t i = 0; i < m_count; ++i) {
            if (m_blocks[i].length == length) {
                void* data = m_blocks[i].data;
                m_bytes -= length;
                m_blocks[i] = m_blocks[--m_count];
                return data;
            }
        }
        return nullptr;
    }

    bool Keep(void* data, std::size_t length)
    {
        std::lock_guard lock(m_mutex);
        if (m_count == kMaxBlocks || length > kMaxBytes - m_bytes) {
            return false;
        }
        m_blocks[m_count++] = {data, length};
        m_bytes += length;
        return true;
    }

private:
    // A large program's tables alone are a dozen blocks and some sixty megabytes; the bound matches the
    // freed memory the heap keeps.
    static constexpr std::size_t kMaxBlocks = 32;
    static constexpr std::size_t kMaxBytes = std::size_t{128} << 20;
    struct Block {
        void* data = nullptr;
        std::size_t length = 0;
    };
    std::mutex m_mutex;
    Block m_blocks[kMaxBlocks];
    std::size_t m_count = 0;
    std::size_t m_bytes = 0;
};

// Never destroyed, so that blocks freed while the process ends still find it.
CKeptBlocks& KeptBlocks()
{
    static CKeptBlocks* kept = new CKeptBlocks;
    return *kept;
}

// Huge pages faulted in ahead (FaultInFreshLargeBlocks), from which fresh blocks are cut, the lowest first,
// while they last. Constant-initialised and trivially destroyed: the fault-in thread that fills it allocates
// nothing from the heap, and blocks freed while the process ends still find it.
class CFreshPages {
public:
    void Add(std::uintptr_t begin, std::uintptr_t end)
    {
        std::lock_guard lock(m_mutex);
        m_next = begin;
        m_end = end;
    }

    void* Take(std::size_t length)
    {
        std::lock_guard lock(m_mutex);
        if (m_end - m_next < length) {
            return nullptr;
        }
        const std::uintptr_t block = m_next;
        m_next += length;
        return reinterpret_cast<void*>(block);
    }

private:
    std::mutex m_mutex;
    std::uintptr_t m_next = 0;
    std::uintptr_t m_end = 0;
};
static_assert(std::is_trivially_destructible_v<CFreshPages>);

constinit CFreshPages g_freshPages;

// A run of `length` bytes (whole huge pages) of fresh memory starting on a huge page; null when there is
// no memory. A mapping one huge page longer holds it; the pieces before and after go back at once.
void* MapLargePages(std::size_t length)
{
    const std::size_t mapped = length + kLargePageBytes;
    void* area = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED) {
        return nullptr;
    }
    const auto begin = reinterpret_cast<std::uintptr_t>(area);
    const std::uintptr_t first = (begin + kLargePageBytes - 1) & ~(kLargePageBytes - 1);
    if (first > begin) {
        munmap(area, first - begin);
    }
    const std::uintptr_t end = begin + mapped;
    if (end > first + length) {
        munmap(reinterpret_cast<void*>(first + length), end - (first + length));
    }
    return reinterpret_cast<void*>(first);
}

}  // namespace

void PreferLargePages(void* data, std::size_t bytes)
{
    if (data == nullptr || bytes < kLargePageBytes) {
        return;
    }
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t mask = kLargePageBytes - 1;
    const std::uintptr_t first = (begin + mask) & ~mask;
    const std::uintptr_t last = (begin + bytes) & ~mask;
    if (first >= last) {
        return;
    }
    // The range is whole pages of memory the caller owns, so the advice can
    // only fail where the kernel has no huge pages, and then nothing changes.
    madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

void FaultInAhead(void* data, std::size_t bytes)
{
    if (data == nullptr || bytes == 0) {
        return;
    }
    PreferLargePages(data, bytes);
    const std::uintptr_t page = SystemPageBytes() - 1;
    const auto begin = reinterpret_cast<std::uintptr_t>(data) & ~page;
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + bytes + page) & ~page;
    // Only a speed-up: where the kernel lacks the request (or memory runs short) the pages fault one by
    // one at their first write as they would have.
    madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
}

int PopulateForWrite(void* data, std::size_t bytes)
{
    return madvise(data, bytes, MADV_POPULATE_WRITE);
}

std::size_t FaultInByLargePages(void* data, std::size_t bytes, int (*populate)(void*, std::size_t))
{
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    if (data == nullptr || bytes == 0 || populate == nullptr || begin > UINTPTR_MAX - SystemPageBytes() ||
        bytes > UINTPTR_MAX - SystemPageBytes() - begin) {
        return 0;
    }
    const std::uintptr_t page = SystemPageBytes() - 1;
    std::uintptr_t at = begin & ~page;
    const std::uintptr_t end = (begin + bytes + page) & ~page;
    std::size_t done = 0;
    while (at < end) {
        // Up to the next huge page boundary: a request then covers one huge page at most, and the lowest
        // pages, which an allocator hands out first, are present first.
        const std::uintptr_t next = std::min(end, (at & ~(kLargePageBytes - 1)) + kLargePageBytes);
        if (populate(reinterpret_cast<void*>(at), next - at) != 0) {
            break;
        }
        done += next - at;
        at = next;
    }
    return done;
}

std::size_t FaultInFreshLargeBlocks(std::size_t bytes)
{
    static std::atomic_flag called = ATOMIC_FLAG_INIT;
    if (kWatchedAllocator || bytes == 0 || bytes > SIZE_MAX - 2 * kLargePageBytes || called.test_and_set()) {
        return 0;
    }
    const std::size_t length = WholeLargePages(bytes);
    void* pages = MapLargePages(length);
    if (pages == nullptr) {
        return 0;
    }
    PreferLargePages(pages, length);
    const std::size_t done = FaultInByLargePages(pages, length);
    if (done == 0) {
        munmap(pages, length);
        return 0;
    }
    // Pages the kernel did not fault in (memory ran short) fault at their first write, as any fresh ones.
    const auto begin = reinterpret_cast<std::uintptr_t>(pages);
    g_freshPages.Add(begin, begin + length);
    return done;
}

void* AllocateLargeBlock(std::size_t bytes)
{
    if (bytes > SIZE_MAX - 2 * kLargePageBytes) {
        return nullptr;
    }
    if (FromAllocator(bytes)) {
        void* data = std::malloc(bytes == 0 ? 1 : bytes);
        FaultInAhead(data, bytes);
        return data;
    }
    const std::size_t length = WholeLargePages(bytes);
    if (void* kept = KeptBlocks().Take(length)) {
        // A block kept from a shorter use may have pages never faulted in.
        FaultInAhead(kept, bytes);
        return kept;
    }
    if (void* fresh = g_freshPages.Take(length)) {
        // Faulted in ahead, as whole huge pages; pages the kernel left out fault in here.
        FaultInAhead(fresh, bytes);
        return fresh;
    }
    void* mapped = MapLargePages(length);
    if (mapped == nullptr) {
        return nullptr;
    }
    const auto first = reinterpret_cast<std::uintptr_t>(mapped);
    // Only the block's own pages are faulted in. A last huge page the block fills less than half of is
    // left to small pages: they cost less than clearing the whole huge page.
    if (bytes % kLargePageBytes >= kLargePageBytes / 2) {
        PreferLargePages(reinterpret_cast<void*>(first), length);
    }
    FaultInAhead(reinterpret_cast<void*>(first), bytes);
    return reinterpret_cast<void*>(first);
}

void FreeLargeBlock(void* data, std::size_t bytes) noexcept
{
    if (data == nullptr) {
        return;
    }
    if (FromAllocator(bytes)) {
        std::free(data);
        return;
    }
    const std::size_t length = WholeLargePages(bytes);
    if (!KeptBlocks().Keep(data, length)) {
        munmap(data, length);
    }
}

CLargeBlock::CLargeBlock(CLargeBlock&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0))
{
}

CLargeBlock& CLargeBlock::operator=(CLargeBlock&& other) noexcept
{
    if (this != &other) {
        Reset();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

bool CLargeBlock::Allocate(std::size_t bytes)
{
    Reset();
    const std::size_t size = bytes == 0 ? 1 : bytes;
    m_data = static_cast<unsigned char*>(AllocateLargeBlock(LargeBlockBytes(size)));
    m_size = m_data != nullptr ? size : 0;
    return m_data != nullptr;
}

void CLargeBlock::Reset() noexcept
{
    FreeLargeBlock(m_data, LargeBlockBytes(m_size));
    m_data = nullptr;
    m_size = 0;
}

}  // namespace platform
