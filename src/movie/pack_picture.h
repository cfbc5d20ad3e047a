// Packs a decoded picture into 32-bit pixels for display.
#pragma once

#include <cstddef>
#include <cstdint>

#include "movie/picture.h"

class ISurface;

namespace qmov {

// Byte 0 of each pixel is Y (clamped to 16..235), byte 3 is 255; bytes 1
// and 2 hold Cb and Cr (clamped to 16..240) at one sample per pixel in the
// top-left quadrant, repeated into two more columns to its right and two
// more rows below it, and 0 elsewhere. Rows start pitch bytes apart; only
// the pixels inside targetWidth x targetHeight are written, so a target
// smaller than the rounded picture is never overrun. A picture narrower or
// lower than 16 writes nothing.
bool PackPicture(const CPicture& picture, uint8_t* destination, size_t pitch, uint32_t targetWidth,
                 uint32_t targetHeight);

// The same into a 32-bit surface from its pixel (0, 0), with the surface's
// pitch and clipped to its size. False for a missing surface, one that is
// not 32-bit or whose pitch cannot hold its width.
bool PackPicture(const CPicture& picture, ISurface* target);

// The row work of the packing: chromaRow makes count chroma words
// (Cb << 8 | Cr << 16, clamped), pixelRow count pixels from luma and those
// words.
struct SPackKernels {
    void (*chromaRow)(const int16_t* cb, const int16_t* cr, uint32_t* out, uint32_t count);
    void (*pixelRow)(const int16_t* luma, const uint32_t* chroma, uint8_t* out, uint32_t count);
};

// Plain C++, the definition; the packing uses kPackKernels (SSE2 on
// x86-64), which gives the same bytes for every input.
extern const SPackKernels kPlainPackKernels;
extern const SPackKernels kPackKernels;

}  // namespace qmov
