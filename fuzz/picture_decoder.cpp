// Feeds the decoder service, which picks the BMP, TGA, JPEG, QJF, QNT or PNG decoder from the first
// bytes. The input is decoded from a copy that is checked afterwards: no decoder may change its input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "graphics/surface_factory.h"
#include "images/decode_cg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20)) {
        return 0;
    }
    static auto* service =
        new decodecg::CDecodeCG(common::CInterfacePtr<ISurfaceFactory>(new surfacefactory::CSurfaceFactory));
    const std::vector<uint8_t> bytes(data, data + size);
    if (ICGSurface* surface = service->Decode(bytes.data(), static_cast<int>(bytes.size()))) {
        surface->Release();
    }
    int width = 0;
    int height = 0;
    service->GetInfo(bytes.data(), static_cast<int>(bytes.size()), width, height);
    if (size > 0 && std::memcmp(bytes.data(), data, size) != 0) {
        std::abort();
    }
    return 0;
}
