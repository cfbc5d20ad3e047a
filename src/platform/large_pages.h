// Asking the kernel to back a large buffer with huge pages. First touches of
// fresh memory are costly page by page; a buffer of tens of megabytes (a whole
// decoded sound) is faulted in by the thousand otherwise.
#pragma once

#include <cstddef>
#include <limits>
#include <new>

namespace platform {

// Whether a sanitizer's allocator stands in for the C library's heap: it places
// blocks as it likes, and under the address sanitizer it also watches each
// block's end.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizerHeap = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizerHeap = true;
#else
inline constexpr bool kAddressSanitizerHeap = false;
#endif
#else
inline constexpr bool kAddressSanitizerHeap = false;
#endif
#if defined(__SANITIZE_THREAD__)
inline constexpr bool kThreadSanitizerHeap = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
inline constexpr bool kThreadSanitizerHeap = true;
#else
inline constexpr bool kThreadSanitizerHeap = false;
#endif
#else
inline constexpr bool kThreadSanitizerHeap = false;
#endif

// Advises huge pages for the whole huge pages inside [data, data + bytes).
// Only advice: call it before the buffer is first written; the contents and
// the buffer's use do not change, and a kernel without huge pages ignores it.
void PreferLargePages(void* data, std::size_t bytes);

// Buffers smaller than this gain nothing from the advice.
inline constexpr std::size_t kLargePageBytes = std::size_t{2} << 20;

// Advises huge pages as PreferLargePages does, then makes every page holding a
// byte of [data, data + bytes) present and writable in one request to the
// kernel, instead of one fault per page at its first write: under a hypervisor
// a fault costs tens of microseconds, a buffer of megabytes thousands of them.
// Pages already present cost a look at their table entry. Contents never
// change (pages shared with neighbouring buffers included); a kernel without
// the request leaves the pages to fault as before. For a buffer the caller is
// about to fill, not for capacity it may never use.
void FaultInAhead(void* data, std::size_t bytes);

// The kernel's request that makes [data, data + bytes) present and writable
// without writing a byte (both page aligned): 0 when done, else -1 and errno.
int PopulateForWrite(void* data, std::size_t bytes);

// Makes the pages holding [data, data + bytes) present, the lowest first, up to
// one huge page's stretch per request, so that memory about to be used is
// faulted in before its first write. Contents never change, so another thread
// may allocate from and write into the range meanwhile. Stops quietly at the
// first request `populate` refuses (a kernel without it, a range no longer
// mapped). Gives the bytes made present.
std::size_t FaultInByLargePages(void* data, std::size_t bytes,
                                int (*populate)(void*, std::size_t) = PopulateForWrite);

// Maps `bytes` (rounded up to whole huge pages) of fresh memory, faults it in
// by huge pages (FaultInByLargePages) and hands it to AllocateLargeBlock, which
// cuts the next fresh blocks from it while it lasts: their first writes then
// find their pages present and cleared. Meant for a thread of its own at
// start-up, once a process; the memory is the allocator's only once it is
// faulted in. Gives the bytes made present: none where a sanitizer's allocator
// serves every block, where the kernel refuses or memory runs short (nothing
// is kept then), or after the first call.
std::size_t FaultInFreshLargeBlocks(std::size_t bytes);

// The bytes a block for `bytes` bytes takes: from half a huge page on, a whole one, whose one fault costs
// less than the small pages it replaces.
constexpr std::size_t LargeBlockBytes(std::size_t bytes)
{
    return bytes >= kLargePageBytes / 2 && bytes < kLargePageBytes ? kLargePageBytes : bytes;
}

// Memory for one buffer of `bytes` bytes, its contents undefined. A buffer of
// kLargePageBytes or more starts on a huge page and runs over whole huge pages,
// all of them advised, so that its first writes fault it in a huge page at a time
// even where the allocator's own blocks would leave page-by-page edges; smaller
// ones come from the allocator. Every block's bytes are faulted in ahead
// (FaultInAhead); a last huge page the block fills less than half of is left to
// small pages.
// A few freed large blocks are kept for the next block of the same length.
// Null when there is no memory. Free it with
// FreeLargeBlock and the same size; any thread may.
void* AllocateLargeBlock(std::size_t bytes);
void FreeLargeBlock(void* data, std::size_t bytes) noexcept;

// One such buffer, owned.
class CLargeBlock {
public:
    CLargeBlock() = default;
    ~CLargeBlock() { Reset(); }
    CLargeBlock(CLargeBlock&& other) noexcept;
    CLargeBlock& operator=(CLargeBlock&& other) noexcept;
    CLargeBlock(const CLargeBlock&) = delete;
    CLargeBlock& operator=(const CLargeBlock&) = delete;

    // Replaces the buffer by a fresh one of `bytes` bytes (at least one), its
    // contents undefined, taking LargeBlockBytes; false, and empty, when there
    // is no memory.
    bool Allocate(std::size_t bytes);
    void Reset() noexcept;

    unsigned char* Data() const { return m_data; }
    std::size_t Size() const { return m_size; }

private:
    unsigned char* m_data = nullptr;
    std::size_t m_size = 0;
};

// A standard allocator over AllocateLargeBlock, for a table that grows to megabytes in one step (a
// loaded program's function table and indexes): a large table is whole huge pages faulted in at once,
// where the allocator's blocks would leave up to a huge page of small-page faults at each end, and a freed
// one serves the next table of its length. From half a huge page on a table takes a whole one, which
// faults in faster than its small pages.
template <typename T>
class LargeBlockAllocator {
public:
    using value_type = T;

    LargeBlockAllocator() noexcept = default;
    template <typename U>
    LargeBlockAllocator(const LargeBlockAllocator<U>&) noexcept
    {
    }

    T* allocate(std::size_t count)
    {
        if (count > std::numeric_limits<std::size_t>::max() / sizeof(T)) {
            throw std::bad_array_new_length();
        }
        void* data = AllocateLargeBlock(BlockBytes(count));
        if (data == nullptr) {
            throw std::bad_alloc();
        }
        return static_cast<T*>(data);
    }
    void deallocate(T* data, std::size_t count) noexcept { FreeLargeBlock(data, BlockBytes(count)); }

    template <typename U>
    bool operator==(const LargeBlockAllocator<U>&) const noexcept
    {
        return true;
    }

private:
    static std::size_t BlockBytes(std::size_t count) { return LargeBlockBytes(count * sizeof(T)); }
};

}  // namespace platform
