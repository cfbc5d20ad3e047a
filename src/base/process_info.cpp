// Process and processor queries of the memory Part of the base library.
#include <fstream>
#include <sstream>
#include <string>

#include "base/memory.h"
#include "platform/host_info.h"

namespace memory {

// The resident set stands in for the working set: both count the pages the
// process holds in memory right now.
int32_t GetWorkingSetMB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) != 0) {
            continue;
        }
        std::istringstream fields(line.substr(6));
        int64_t kilobytes = 0;
        if (!(fields >> kilobytes) || kilobytes < 0) {
            return 0;
        }
        return static_cast<int32_t>(kilobytes >> 10);
    }
    return 0;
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
