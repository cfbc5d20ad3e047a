// The largest single heap allocation made while a probe is open, seen through
// the sanitizer's allocation hook. Readers must refuse a count the bytes left
// cannot hold before sizing a list by it; this shows that they did.
#pragma once

#include <atomic>
#include <cstddef>

#if __has_include(<sanitizer/allocator_interface.h>) && (defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__))
#include <sanitizer/allocator_interface.h>
#define VEYRA_ALLOCATION_HOOK 1
#endif

namespace testsupport {

class CLargestAllocation {
public:
    CLargestAllocation()
    {
        Largest().store(0);
        Open().store(true);
        Install();
    }
    ~CLargestAllocation() { Open().store(false); }

    // False when the build has no allocation hook; the size is then unknown.
    static bool Available()
    {
#ifdef VEYRA_ALLOCATION_HOOK
        return true;
#else
        return false;
#endif
    }
    size_t Get() const
    {
        return Largest().load();
    }

private:
    static std::atomic<size_t>& Largest()
    {
        static std::atomic<size_t> largest{0};
        return largest;
    }
    static std::atomic<bool>& Open()
    {
        static std::atomic<bool> open{false};
        return open;
    }
#ifdef VEYRA_ALLOCATION_HOOK
    static void OnMalloc(const volatile void*, size_t size)
    {
        if (!Open().load(std::memory_order_relaxed)) {
            return;
        }
        size_t seen = Largest().load(std::memory_order_relaxed);
        while (size > seen && !Largest().compare_exchange_weak(seen, size)) {
        }
    }
    static void OnFree(const volatile void*) {}
    static void Install()
    {
        static const bool installed = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
        (void)installed;
    }
#else
    static void Install() {}
#endif
};

}  // namespace testsupport
