#include "platform/large_pages.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <utility>

namespace platform {

namespace {

// Under the address sanitizer every block comes from the allocator, which the sanitizer watches: a read
// past a block's end must be caught there, not land in the rest of its last huge page.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kWatchedAllocator = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kWatchedAllocator = true;
#else
constexpr bool kWatchedAllocator = false;
#endif
#else
constexpr bool kWatchedAllocator = false;
#endif

bool FromAllocator(std::size_t bytes)
{
    return kWatchedAllocator || bytes < kLargePageBytes;
}

std::size_t WholeLargePages(std::size_t bytes)
{
    return (bytes + kLargePageBytes - 1) & ~(kLargePageBytes - 1);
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

void* AllocateLargeBlock(std::size_t bytes)
{
    if (bytes > SIZE_MAX - 2 * kLargePageBytes) {
        return nullptr;
    }
    if (FromAllocator(bytes)) {
        void* data = std::malloc(bytes == 0 ? 1 : bytes);
        PreferLargePages(data, bytes);
        return data;
    }
    // A mapping one huge page longer than needed holds an aligned run of whole
    // huge pages; the pieces before and after it go back at once.
    const std::size_t length = WholeLargePages(bytes);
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
    madvise(reinterpret_cast<void*>(first), length, MADV_HUGEPAGE);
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
    munmap(data, WholeLargePages(bytes));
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
    m_data = static_cast<unsigned char*>(AllocateLargeBlock(size));
    m_size = m_data != nullptr ? size : 0;
    return m_data != nullptr;
}

void CLargeBlock::Reset() noexcept
{
    FreeLargeBlock(m_data, m_size);
    m_data = nullptr;
    m_size = 0;
}

}  // namespace platform
