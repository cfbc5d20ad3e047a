// Foyer's picture reader over any bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "setup/foyer/foyer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CDIBSurface surface;
    DecodeFoyerPicture(surface, std::vector<std::uint8_t>(data, data + size));
    return 0;
}
