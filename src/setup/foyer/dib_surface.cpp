/*
 * Allocates and frees the memory of a picture, with its row layout and default palette. Create
 * drops the previous picture before it checks its arguments, so after a failure the surface is
 * empty.
 */
#include "setup/foyer/dib_surface.h"

bool CDIBSurface::Create(int width, int height, int bitsPerPixel)
{
    Release();
    if (bitsPerPixel != 1 && bitsPerPixel != 8 && bitsPerPixel != 16 && bitsPerPixel != 24 &&
        bitsPerPixel != 32) {
        return false;
    }
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) {
        return false;
    }
    // This is 0 for 1-bit pictures, whose row size is therefore worked out from bits.
    int bytesPerPixel = bitsPerPixel / 8;
    // A 24-bit row of width 6 has 18 bytes and takes 32; a 1-bit row of width 33 has 5 bytes and
    // takes 8.
    int bytesPerRow =
        bitsPerPixel == 1 ? ((width + 7) / 8 + 3) / 4 * 4 : (width * bytesPerPixel + 15) / 16 * 16;
    pixels_.assign(static_cast<std::size_t>(bytesPerRow) * static_cast<std::size_t>(height), 0);
    if (bitsPerPixel == 1) {
        palette_ = {0, 0, 0, 0, 255, 255, 255, 0};
    } else if (bitsPerPixel == 8) {
        palette_.resize(256 * 4);
        for (int i = 0; i < 256; ++i) {
            palette_[i * 4] = palette_[i * 4 + 1] = palette_[i * 4 + 2] = static_cast<std::uint8_t>(i);
            palette_[i * 4 + 3] = 0;
        }
    }
    width_ = width;
    height_ = height;
    bitsPerPixel_ = bitsPerPixel;
    bytesPerPixel_ = bytesPerPixel;
    bytesPerRow_ = bytesPerRow;
    // Set last, since Pixels hands out the buffer only when this is true.
    created_ = true;
    return true;
}

void CDIBSurface::Release()
{
    created_ = false;
    width_ = height_ = bitsPerPixel_ = bytesPerPixel_ = bytesPerRow_ = 0;
    pixels_.clear();
    pixels_.shrink_to_fit();
    palette_.clear();
}
