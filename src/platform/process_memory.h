// How the engine's process keeps the memory it frees.
#pragma once

#include <cstddef>

namespace platform {

// The C library hands blocks of a megabyte or more back to the kernel as soon
// as they are freed, so the next picture of that size starts on fresh pages,
// and on a virtual machine a first touch costs tens of times a second one. A
// game frees and loads pictures of the same few sizes all the time (the CG
// cache evicts within its bound), so the engine keeps blocks below
// kHeapBlockBytes on the heap and keeps up to kKeptFreeBytes of freed heap
// mapped. The heap's next kHeapLargePageBytes then fault in by huge pages, and
// kFreshLargeBlockBytes for the first large blocks, which the heap does not
// hold, are faulted in ahead on a thread of their own
// (FaultInAheadInBackground). Call once at start-up, before any thread starts;
// false when the C library refused a setting (nothing else changes then).
bool KeepFreedMemoryForReuse();

inline constexpr int kHeapBlockBytes = 16 << 20;
inline constexpr int kKeptFreeBytes = 128 << 20;
inline constexpr int kHeapLargePageBytes = 56 << 20;
// Fresh memory faulted in ahead for the first large blocks: a large program's
// tables (some 34 MB for 100,000 functions) and a long sound.
inline constexpr std::size_t kFreshLargeBlockBytes = std::size_t{48} << 20;

// Faults `bytes` of fresh memory in for the first large blocks
// (FaultInFreshLargeBlocks) on a thread of its own, once a process: false when
// one was started before or no thread could start. The engine's window and
// graphics take far longer to set up than the thread needs, so the first loads
// find the memory present.
bool FaultInAheadInBackground(std::size_t bytes);

// What the thread started by FaultInAheadInBackground did: its own processor
// time, the wall time from the start to its end, and the bytes it made present.
struct FaultInAheadTimes {
    double processorMilliseconds = 0.0;
    double wallMilliseconds = 0.0;
    std::size_t bytes = 0;
};

// Waits for that thread to end and gives its times; false when none was started.
bool WaitForFaultInAhead(FaultInAheadTimes& times);

}  // namespace platform
