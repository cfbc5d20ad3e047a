// How the engine's process keeps the memory it frees.
#pragma once

namespace platform {

// The C library hands blocks of a megabyte or more back to the kernel as soon
// as they are freed, so the next picture of that size starts on fresh pages,
// and on a virtual machine a first touch costs tens of times a second one. A
// game frees and loads pictures of the same few sizes all the time (the CG
// cache evicts within its bound), so the engine keeps blocks below
// kHeapBlockBytes on the heap and keeps up to kKeptFreeBytes of freed heap
// mapped. The heap's next kHeapLargePageBytes then fault in by huge pages.
// Call once at start-up, before any thread starts; false when the C library
// refused a setting (nothing else changes then).
bool KeepFreedMemoryForReuse();

inline constexpr int kHeapBlockBytes = 16 << 20;
inline constexpr int kKeptFreeBytes = 128 << 20;
inline constexpr int kHeapLargePageBytes = 56 << 20;

}  // namespace platform
