// Feeds the packed file reader: the input is a whole packed file.
#include <cstddef>
#include <cstdint>

#include "base/memory.h"
#include "vmlib/state/packed_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static ryn3vm::CPackedFile packed{common::CInterfacePtr<ISaveData>()};
    static const bool ready = packed.Init();
    if (!ready) {
        return 0;
    }
    memory::CFastMemory block;
    packed.Unpack(data, size, block);
    return 0;
}
