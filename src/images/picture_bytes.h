// Field readers and the surface helpers shared by the picture decoders.
#pragma once

#include <cstdint>

#include "graphics/surface_factory.h"
#include "images/cg_surface.h"

namespace decodecg {

// Callers check that the bytes lie inside the data first.
inline uint32_t ReadLE16(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8);
}

inline int32_t ReadLE32(const uint8_t* p)
{
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

inline uint32_t ReadBE32(const uint8_t* p)
{
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

enum class SurfaceVariant { ColourAndAlpha, ColourOnly, AlphaOnly };

// A 32-bit factory surface of the variant, or null when the factory refuses the size.
ISurface* MakeFactorySurface(ISurfaceFactory& factory, int width, int height, SurfaceVariant variant);

// The same for a decoder that writes every byte of every pixel itself: a factory that offers
// surfacefactory::IOverwriteSurfaceFactory leaves the pixels unset instead of clearing them first; any
// other factory makes its usual surface.
ISurface* MakeFactorySurfaceForOverwrite(ISurfaceFactory& factory, int width, int height,
                                         SurfaceVariant variant);

// The decoded result around a surface, whose reference it adopts; null for a null surface.
ICGSurface* WrapSurface(ISurface* surface);

}  // namespace decodecg
