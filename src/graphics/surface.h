// A rectangle of pixels held in main memory: every decoded picture, text and capture is one.
#pragma once

#include <cstdint>

#include "base/interface.h"

// Pixels are 4 bytes in memory order red, green, blue, alpha; rows run top to bottom.
class ISurface : public IInterface {
public:
    // No bounds check: the caller keeps (x, y) inside the surface.
    virtual uint8_t* GetPixelAddress(int x, int y) = 0;
    // Surfaces that keep alpha inside the pixel answer null.
    virtual uint8_t* GetAlphaAddress(int x, int y) = 0;
    virtual int GetWidth() = 0;
    virtual int GetHeight() = 0;
    virtual int GetBitsPerPixel() = 0;
    virtual int GetPitch() = 0;
    // 0 when there is no separate alpha plane.
    virtual int GetAlphaPitch() = 0;
    // The colour bytes carry picture data.
    virtual bool HasPixels() = 0;
    // The alpha byte carries picture data (the surface has an alpha map).
    virtual bool HasAlpha() = 0;

protected:
    ~ISurface() = default;
};
