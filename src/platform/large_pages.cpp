#include "platform/large_pages.h"

#include <sys/mman.h>

#include <cstdint>

namespace platform {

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

}  // namespace platform
