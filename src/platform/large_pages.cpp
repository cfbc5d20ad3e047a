#include "platform/large_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>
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
    // A mapping one huge page longer than needed holds an aligned run of whole
    // huge pages; the pieces before and after it go back at once.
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
