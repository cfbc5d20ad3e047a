// Asking the kernel to back a large buffer with huge pages. First touches of
// fresh memory are costly page by page; a buffer of tens of megabytes (a whole
// decoded sound) is faulted in by the thousand otherwise.
#pragma once

#include <cstddef>

namespace platform {

// Advises huge pages for the whole huge pages inside [data, data + bytes).
// Only advice: call it before the buffer is first written; the contents and
// the buffer's use do not change, and a kernel without huge pages ignores it.
void PreferLargePages(void* data, std::size_t bytes);

// Buffers smaller than this gain nothing from the advice.
inline constexpr std::size_t kLargePageBytes = std::size_t{2} << 20;

}  // namespace platform
