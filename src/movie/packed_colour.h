// Colour from the packed Y/Cb/Cr pictures the movie player draws, for the
// code that shows a movie part.
#pragma once

#include <cstdint>

class ISurface;

namespace qmov {

struct SRgb {
    uint8_t r, g, b;
};

// Limited-range BT.601 (Y 16..235, Cb and Cr 16..240 around 128), the range
// the packing clamps to; results are clamped to 0..255.
SRgb YCbCrToRgb(uint8_t y, uint8_t cb, uint8_t cr);

// Colours the top-left width x height pixels of a packed picture into a
// 32-bit surface (red, green, blue, alpha 255): luma from each pixel's byte 0,
// chroma from bytes 1 and 2 of pixel (x / 2, y / 2). False, with nothing
// written, when either surface is missing, not 32-bit or smaller than that.
bool ConvertPackedPicture(ISurface* packed, ISurface* colour, int width, int height);

// One row of that: width pixels from the packed row holding their luma and
// the packed row holding their chroma.
using ColourRowKernel = void (*)(const uint8_t* luma, const uint8_t* chroma, uint8_t* out, int width);
// Plain C++, the definition; the conversion uses kColourRow (SSE2 on
// x86-64), which gives the same bytes for every input.
extern const ColourRowKernel kPlainColourRow;
extern const ColourRowKernel kColourRow;

}  // namespace qmov
