#include "movie/packed_colour.h"

#include <algorithm>

#include "graphics/surface.h"

namespace qmov {

namespace {

uint8_t Channel(int32_t scaled)
{
    return static_cast<uint8_t>(std::clamp((scaled + 128) >> 8, 0, 255));
}

bool Holds(ISurface* surface, int width, int height)
{
    return surface != nullptr && surface->GetBitsPerPixel() == 32 && surface->GetWidth() >= width &&
           surface->GetHeight() >= height && surface->GetPitch() >= 4 * surface->GetWidth();
}

}  // namespace

SRgb YCbCrToRgb(uint8_t y, uint8_t cb, uint8_t cr)
{
    // The BT.601 matrix scaled by 256: 255 / 219 for luma, 255 / 224 for chroma.
    const int32_t c = 298 * (int32_t{y} - 16);
    const int32_t d = int32_t{cb} - 128;
    const int32_t e = int32_t{cr} - 128;
    return {Channel(c + 409 * e), Channel(c - 100 * d - 208 * e), Channel(c + 516 * d)};
}

bool ConvertPackedPicture(ISurface* packed, ISurface* colour, int width, int height)
{
    if (width < 0 || height < 0 || !Holds(packed, width, height) || !Holds(colour, width, height)) {
        return false;
    }
    for (int y = 0; y < height; ++y) {
        const uint8_t* luma = packed->GetPixelAddress(0, y);
        const uint8_t* chroma = packed->GetPixelAddress(0, y / 2);
        uint8_t* out = colour->GetPixelAddress(0, y);
        for (int x = 0; x < width; ++x) {
            const uint8_t* c = chroma + 4 * (x / 2);
            const SRgb rgb = YCbCrToRgb(luma[4 * x], c[1], c[2]);
            out[4 * x] = rgb.r;
            out[4 * x + 1] = rgb.g;
            out[4 * x + 2] = rgb.b;
            out[4 * x + 3] = 255;
        }
    }
    return true;
}

}  // namespace qmov
