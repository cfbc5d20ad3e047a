// Feeds the CCR loader, info reader and size reader, with the source names answered by a small manager
// over an in-memory archive (a plain base, a trimmed base, the input itself).
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "cg_harness.h"
#include "images/cg_container.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > cgfuzz::kMaxInput) {
        return 0;
    }
    auto manager = cgfuzz::MakeManager(data, size);
    cgmanager::CCCRLoader().Load(data, size, *manager);
    cgmanager::ReadCCRInfo(data, std::min<size_t>(size, cgmanager::kInfoHeadBytes));
    int width = 0;
    int height = 0;
    cgmanager::ReadCCRSize(data, std::min<size_t>(size, cgmanager::kSizeHeadBytes), width, height);
    cgfuzz::RunManager(*manager);
    return 0;
}
