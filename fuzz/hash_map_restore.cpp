// Feeds the "HashMap" restore: the input is the words of the program's int array
// (element 0 the stream length, or 0 for a raw stream), read little-endian.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "vmlib/builtin/hash_map_library.h"
#include "vmlib/vmlib_components.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::int32_t> words(size / 4);
    if (!words.empty()) {
        std::memcpy(words.data(), data, words.size() * 4);
    }
    vmlib::CreateHashMapList();
    vmlib::RestoreHashMaps(words.data(), static_cast<std::int64_t>(words.size()));
    vmlib::ReleaseHashMapList();
    return 0;
}
