// Feeds the 3-D resource manager one archive entry as a ZLB container, read as
// a model file (LoadFile) and as a sound (ReadResource).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine3d/core/resource_manager.h"
#include "qpapack/memory_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    common::CInterfacePtr<qpapack::CMemoryArchive> archive(new qpapack::CMemoryArchive());
    archive->Add("entry.pol.zlb", std::vector<std::uint8_t>(data, data + size));
    lumboengine::CResourceManager manager(common::CInterfacePtr<IQPAFile>::Share(archive.Get()), {}, {}, {},
                                          false);
    manager.SetErrorReport([](const std::string&) {});
    if (!manager.Open("3D")) {
        return 0;
    }
    lumboengine::CFileData file;
    if (manager.LoadFile("entry.pol", file) && file.GetSize() > 0) {
        // Touch both ends: the size must be what was allocated.
        volatile std::uint8_t first = file.GetData()[0];
        volatile std::uint8_t last = file.GetData()[file.GetSize() - 1];
        (void)first;
        (void)last;
    }
    common::CInterfacePtr<IMemory> block;
    manager.ReadResource("entry.pol", block);
    return 0;
}
