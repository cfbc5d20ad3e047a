// Feeds the PCF loader, info reader and size reader, and the manager that places the input as a CG.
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
    cgmanager::LoadPCFSurface(data, size, *decoder.Get());
    cgmanager::ReadPCFInfo(data, std::min<size_t>(size, cgmanager::kInfoHeadBytes));
    int width = 0;
    int height = 0;
    cgmanager::ReadPCFSize(data, std::min<size_t>(size, cgmanager::kSizeHeadBytes), width, height);
    cgfuzz::RunManager(*manager);
    return 0;
}
