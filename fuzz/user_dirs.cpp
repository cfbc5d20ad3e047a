// The reader of the desktop's user-dirs.dirs over any bytes, for each folder
// the engine and the setup programs ask it for.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/host_fs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const char* name : {"DOCUMENTS", "DESKTOP"}) {
        platform::FindUserDirsEntry(text, name, "/home/u");
    }
    return 0;
}
