#include "platform/process_memory.h"

#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>

#include "platform/large_pages.h"

namespace platform {

namespace {

// Under a sanitizer the heap is the sanitizer's own, which places blocks as it likes.
constexpr bool kSanitizedHeap = kAddressSanitizerHeap || kThreadSanitizerHeap;

// The heap's fresh memory comes a small page at a time, and each small page first touched costs a fault
// (under a hypervisor several microseconds each, more than clearing a whole huge page). Huge pages are
// advised for the heap's next kHeapLargePageBytes, which are taken from the system once and given straight
// back untouched: the tables and blocks the first loads make from the heap then fault in two megabytes at
// a time. A huge page can only back a stretch no small page has been touched in, so a block that is never
// freed first fills the heap up to the next huge page boundary. Only advice: where the heap does not
// place its blocks as expected, nothing is advised, and contents never change.
void AdviseLargePagesForHeap()
{
    if constexpr (kSanitizedHeap) {
        return;
    }
    // Once a process: the engine's start and a device opened later (for a tool or a test) both ask, and a
    // second filler would only waste the rest of a huge page.
    static std::atomic_flag advised = ATOMIC_FLAG_INIT;
    if (advised.test_and_set()) {
        return;
    }
    // Below the size the heap maps a block of its own for, so that every piece comes from the heap's
    // one region, at its top, one after another.
    constexpr std::size_t kPieceBytes = kHeapBlockBytes - kLargePageBytes;
    constexpr int kPieces = kHeapLargePageBytes / kPieceBytes;
    // The heap's bookkeeping before each block; a block of n bytes takes n and one word, rounded up.
    constexpr std::uintptr_t kHeader = 2 * sizeof(std::size_t);
    constexpr std::uintptr_t kAlign = 2 * sizeof(std::size_t);
    constexpr std::uintptr_t kPieceStep = (kPieceBytes + sizeof(std::size_t) + kAlign - 1) & ~(kAlign - 1);

    void* probe = std::malloc(kPieceBytes);
    if (probe == nullptr) {
        return;
    }
    const auto top = reinterpret_cast<std::uintptr_t>(probe);
    std::free(probe);
    std::uintptr_t boundary = (top + kLargePageBytes - 1) & ~(kLargePageBytes - 1);
    if (boundary - top < 4 * kHeader) {
        boundary += kLargePageBytes;
    }
    // The filler ends where the next block's bookkeeping lies just below the boundary.
    void* filler = std::malloc(boundary - top - sizeof(std::size_t));
    if (reinterpret_cast<std::uintptr_t>(filler) != top) {
        std::free(filler);
        return;
    }
    void* pieces[kPieces] = {};
    std::uintptr_t expected = boundary;
    bool adjoining = true;
    for (void*& piece : pieces) {
        piece = std::malloc(kPieceBytes);
        adjoining = adjoining && reinterpret_cast<std::uintptr_t>(piece) == expected;
        expected += kPieceStep;
    }
    if (adjoining) {
        PreferLargePages(reinterpret_cast<void*>(boundary), expected - boundary - kHeader);
    }
    for (void* piece : pieces) {
        std::free(piece);
    }
    // The filler stays: freed, the heap would hand its small pages out first again.
}

double Milliseconds(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) * 1e-6;
}

// The one fault-in thread of the process. Plain data only, so that it outlives every other object: the
// thread may still run while the process ends.
struct BackgroundFaultIn {
    std::atomic<int> state{0};
    std::size_t bytes = 0;
    double wallStart = 0.0;
    FaultInAheadTimes times;
};
enum : int { kIdle, kRunning, kDone, kNotStarted };
constinit BackgroundFaultIn g_faultIn;

void* RunFaultIn(void*)
{
    const double processor = Milliseconds(CLOCK_THREAD_CPUTIME_ID);
    const std::size_t done = FaultInFreshLargeBlocks(g_faultIn.bytes);
    g_faultIn.times.processorMilliseconds = Milliseconds(CLOCK_THREAD_CPUTIME_ID) - processor;
    g_faultIn.times.wallMilliseconds = Milliseconds(CLOCK_MONOTONIC) - g_faultIn.wallStart;
    g_faultIn.times.bytes = done;
    g_faultIn.state.store(kDone, std::memory_order_release);
    g_faultIn.state.notify_all();
    return nullptr;
}

}  // namespace

bool FaultInAheadInBackground(std::size_t bytes)
{
    int idle = kIdle;
    if (!g_faultIn.state.compare_exchange_strong(idle, kRunning)) {
        return false;
    }
    g_faultIn.bytes = bytes;
    g_faultIn.wallStart = Milliseconds(CLOCK_MONOTONIC);
    // The thread takes no signal meant for the process: it inherits the mask set here.
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    pthread_attr_t attributes;
    pthread_t thread;
    bool started = pthread_attr_init(&attributes) == 0;
    if (started) {
        started = pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED) == 0 &&
                  pthread_create(&thread, &attributes, RunFaultIn, nullptr) == 0;
        pthread_attr_destroy(&attributes);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (!started) {
        // Nothing runs, and nothing will: the process goes on without it.
        g_faultIn.state.store(kNotStarted, std::memory_order_release);
    }
    return started;
}

bool WaitForFaultInAhead(FaultInAheadTimes& times)
{
    int state = g_faultIn.state.load(std::memory_order_acquire);
    while (state == kRunning) {
        g_faultIn.state.wait(kRunning, std::memory_order_acquire);
        state = g_faultIn.state.load(std::memory_order_acquire);
    }
    if (state != kDone) {
        return false;
    }
    times = g_faultIn.times;
    return true;
}

bool KeepFreedMemoryForReuse()
{
    // Setting either one also stops the C library from moving its thresholds
    // on its own, which would undo the other.
    const bool blocks = mallopt(M_MMAP_THRESHOLD, kHeapBlockBytes) == 1;
    const bool trim = mallopt(M_TRIM_THRESHOLD, kKeptFreeBytes) == 1;
    if (blocks && trim) {
        AdviseLargePagesForHeap();
        // Skipped where the advice is: a sanitizer's allocator serves the large blocks.
        if constexpr (!kSanitizedHeap) {
            FaultInAheadInBackground(kFreshLargeBlockBytes);
        }
    }
    return blocks && trim;
}

}  // namespace platform
