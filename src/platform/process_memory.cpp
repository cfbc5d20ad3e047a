#include "platform/process_memory.h"

#include <malloc.h>

namespace platform {

bool KeepFreedMemoryForReuse()
{
    // Setting either one also stops the C library from moving its thresholds
    // on its own, which would undo the other.
    const bool blocks = mallopt(M_MMAP_THRESHOLD, kHeapBlockBytes) == 1;
    const bool trim = mallopt(M_TRIM_THRESHOLD, kKeptFreeBytes) == 1;
    return blocks && trim;
}

}  // namespace platform
