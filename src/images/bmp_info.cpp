/*
 * Copies a 32-bit surface into one buffer that keeps the surface's pitch, then swaps bytes 0 and 2
 * of every pixel in place. All checks come before the first member is written, so a refused
 * surface leaves the earlier contents as they were.
 */
#include "images/bmp_info.h"

#include <cstring>

namespace encodecg {

bool CBMPInfo::Fill(ISurface& surface)
{
    const int width = surface.GetWidth();
    const int height = surface.GetHeight();
    const int pitch = surface.GetPitch();
    if (surface.GetBitsPerPixel() != 32 || width < 1 || height < 1 || pitch < width * 4) {
        return false;
    }
    const uint8_t* first = surface.GetPixelAddress(0, 0);
    if (first == nullptr) {
        return false;
    }
    // Row by row: the last row of a surface need not be padded out to the pitch.
    pixels_.assign(static_cast<size_t>(pitch) * static_cast<size_t>(height), 0);
    // Only the visible bytes are copied: with a width of 3 and a pitch of 16, 12 bytes come from
    // the surface and 4 stay zero.
    for (int y = 0; y < height; ++y) {
        std::memcpy(pixels_.data() + static_cast<size_t>(pitch) * static_cast<size_t>(y),
                    surface.GetPixelAddress(0, y), static_cast<size_t>(width) * 4);
    }
    for (size_t i = 0; i + 3 < pixels_.size(); i += 4) {
        const uint8_t red = pixels_[i];
        pixels_[i] = pixels_[i + 2];
        pixels_[i + 2] = red;
    }
    width_ = width;
    height_ = height;
    bits_per_pixel_ = 32;
    pitch_ = pitch;
    alpha_pitch_ = surface.GetAlphaPitch();
    has_colour_ = surface.HasPixels();
    has_alpha_ = surface.HasAlpha();
    return true;
}

}  // namespace encodecg
