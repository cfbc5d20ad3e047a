// Feeds the DCF loader, info reader and size reader, with the base names answered by a small manager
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
    common::CInterfacePtr<IDecodeCG2> decoder = decodecg::GetDecodeCG();
    cgmanager::CDCFLoader().Load(data, size, *manager, *decoder.Get());
    cgmanager::ReadDCFInfo(data, std::min<size_t>(size, cgmanager::kInfoHeadBytes));
    int width = 0;
    int height = 0;
    cgmanager::ReadDCFSize(data, std::min<size_t>(size, cgmanager::kSizeHeadBytes), width, height);
    cgfuzz::RunManager(*manager);
    return 0;
}
