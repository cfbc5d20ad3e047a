// Small surfaces for the pixel and shape tests.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

#include "graphics/software_surface.h"

namespace testfixture {

struct ReleaseSurface {
    void operator()(ISurface* s) const { s->Release(); }
};
using SurfaceRef = std::unique_ptr<surfacefactory::CSurface, ReleaseSurface>;
using Pixel = std::array<int, 4>;

inline SurfaceRef MakeSurface(int width, int height,
                              surfacefactory::SurfaceKind kind = surfacefactory::SurfaceKind::ColourAndAlpha)
{
    SurfaceRef s(new surfacefactory::CSurface);
    if (!s->Create(width, height, kind)) {
        return nullptr;
    }
    return s;
}

inline Pixel Get(ISurface& s, int x, int y)
{
    const uint8_t* p = s.GetPixelAddress(x, y);
    return {p[0], p[1], p[2], p[3]};
}

inline void Put(ISurface& s, int x, int y, Pixel v)
{
    uint8_t* p = s.GetPixelAddress(x, y);
    for (int c = 0; c < 4; ++c) {
        p[c] = static_cast<uint8_t>(v[static_cast<std::size_t>(c)]);
    }
}

// Every pixel of the surface set from a simple hash of its position and a seed.
inline void Scramble(ISurface& s, uint32_t seed)
{
    for (int y = 0; y < s.GetHeight(); ++y) {
        for (int x = 0; x < s.GetWidth(); ++x) {
            uint32_t h =
                seed ^ (static_cast<uint32_t>(x) * 0x9E3779B1u) ^ (static_cast<uint32_t>(y) * 0x85EBCA77u);
            h ^= h >> 15;
            h *= 0x2C1B3C6Du;
            h ^= h >> 12;
            Put(s, x, y,
                {static_cast<int>(h & 255), static_cast<int>((h >> 8) & 255),
                 static_cast<int>((h >> 16) & 255), static_cast<int>(h >> 24)});
        }
    }
}

// Frees a surface of the size with every byte 0xA5, which the allocator tends to hand out again next, so
// that bytes a later surface of that size leaves unset show. (Under AddressSanitizer, which holds freed
// blocks back, fresh blocks of up to 4 KiB come filled with 0xBE instead.)
inline void DirtyHeap(int width, int height)
{
    SurfaceRef dirty = MakeSurface(width, height);
    if (dirty) {
        std::memset(dirty->GetPixelAddress(0, 0), 0xA5,
                    static_cast<std::size_t>(dirty->GetPitch()) * static_cast<std::size_t>(height));
    }
}

}  // namespace testfixture
