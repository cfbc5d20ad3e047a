// Feeds the PNG decoder with whole files.
#include <cstddef>
#include <cstdint>

#include "graphics/surface_factory.h"
#include "images/decode_png.h"

// Decodes one input of at most 1 MiB with a new decoder over a shared surface factory, then
// releases the decoder and any surface it returned.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20)) {
        return 0;
    }
    static auto* factory = new surfacefactory::CSurfaceFactory;
    auto* decoder = new decodecg::CDecodePNG;
    if (ICGSurface* surface = decoder->Decode(data, static_cast<int>(size), factory)) {
        surface->Release();
    }
    decoder->Release();
    return 0;
}
