// Process and processor queries of the memory blocks: working set and processor features.
#include <cstdint>

#include "base/memory.h"
#include "platform/host_info.h"

namespace memory {

// The resident set stands in for the working set: both count the pages the
// process holds in memory right now.
int32_t GetWorkingSetMB()
{
    const std::uint64_t megabytes = platform::GetResidentKilobytes() >> 10;
    return megabytes > INT32_MAX ? INT32_MAX : static_cast<int32_t>(megabytes);
}

}  // namespace memory

namespace {

// The processor does not change while the process runs; ask it once.
uint32_t CpuFeatures()
{
    static const uint32_t features = platform::GetCpuInfo().features;
    return features;
}

}  // namespace

bool IsSSESupported()
{
    return (CpuFeatures() & platform::kCpuSSE) != 0;
}

bool IsSSE2Supported()
{
    return (CpuFeatures() & platform::kCpuSSE2) != 0;
}
