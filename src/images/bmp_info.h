// The QNT encoder's copy of the surface it writes, with each pixel turned to blue, green, red, alpha.
#pragma once

#include <cstdint>
#include <vector>

#include "graphics/surface.h"

namespace encodecg {

class CBMPInfo {
public:
    virtual ~CBMPInfo() = default;

    // False unless the surface reports 32 bits per pixel and a size of at least 1 × 1.
    bool Fill(ISurface& surface);

    // Null when the surface has no colour (no alpha): then that plane is not written.
    const uint8_t* GetColourBytes() const { return has_colour_ ? pixels_.data() : nullptr; }
    const uint8_t* GetAlphaBytes() const { return has_alpha_ ? pixels_.data() + 3 : nullptr; }
    int GetWidth() const { return width_; }
    int GetHeight() const { return height_; }
    int GetBitsPerPixel() const { return bits_per_pixel_; }
    int GetBytesPerPixel() const { return bits_per_pixel_ / 8; }
    int GetPitch() const { return pitch_; }
    int GetAlphaPitch() const { return alpha_pitch_; }
    bool HasColour() const { return has_colour_; }
    bool HasAlpha() const { return has_alpha_; }

private:
    std::vector<uint8_t> pixels_;
    int width_ = 0;
    int height_ = 0;
    int bits_per_pixel_ = 0;
    int pitch_ = 0;
    int alpha_pitch_ = 0;
    bool has_colour_ = false;
    bool has_alpha_ = false;
};

}  // namespace encodecg
