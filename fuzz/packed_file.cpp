// Feeds the packed file reader: the input is a whole packed file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/memory.h"
#include "seed_writer.h"
#include "vmlib/state/packed_file.h"

// Unpacks each input with one reader that is initialised on the first run and then reused; both
// entry points go on only if Init succeeds. The result of Unpack is ignored, since refusing a file
// is a normal outcome. Seeds come from Pack of the same class.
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

extern "C" bool VeyraFuzzWriteSeeds(const char* folder)
{
    ryn3vm::CPackedFile packed{common::CInterfacePtr<ISaveData>()};
    if (!packed.Init()) {
        return false;
    }
    // Lengths 0, 1, 300 and 30: nothing, one byte, a long run and a text that repeats itself.
    const std::vector<std::string> contents = {"", "a", std::string(300, 'x'),
                                               "save data 0123456789 save data"};
    for (std::size_t i = 0; i < contents.size(); ++i) {
        std::vector<std::uint8_t> file;
        if (!packed.Pack(contents[i].data(), static_cast<std::int32_t>(contents[i].size()), file) ||
            !fuzzharness::WriteSeed(folder, "packed" + std::to_string(i), file)) {
            return false;
        }
    }
    return true;
}
