// One picture decoder fed whole files, as the decoder service would hand them on.
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/surface_factory.h"
#include "images/cg_surface.h"

namespace fuzzharness {

template <class Decoder>
int FeedDecoder(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 20)) {
        return 0;
    }
    static auto* factory = new surfacefactory::CSurfaceFactory;
    auto* decoder = new Decoder;
    if (ICGSurface* surface = decoder->Decode(data, static_cast<int>(size), factory)) {
        surface->Release();
    }
    decoder->Release();
    return 0;
}

}  // namespace fuzzharness
