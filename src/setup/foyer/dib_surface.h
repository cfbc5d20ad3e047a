// The picture surface of Foyer's menu: bottom-up rows as the picture files keep them.
#pragma once

#include <cstdint>
#include <vector>

class CDIBSurface {
public:
    // Bits per pixel 1, 8, 16, 24 or 32; anything else, or a size beyond the
    // limits, fails. Rows are padded to 16 bytes (4 for 1 bit).
    bool Create(int width, int height, int bitsPerPixel);
    void Release();

    bool HasBitmap() const { return created_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    int BitsPerPixel() const { return bitsPerPixel_; }
    int BytesPerPixel() const { return bytesPerPixel_; }
    int BytesPerRow() const { return bytesPerRow_; }
    // Row 0 is the bottom row; null without a bitmap.
    std::uint8_t* Pixels() { return created_ ? pixels_.data() : nullptr; }
    const std::uint8_t* Pixels() const { return created_ ? pixels_.data() : nullptr; }
    // The 1- and 8-bit palettes (black and white; 256 greys), as B, G, R, 0.
    const std::vector<std::uint8_t>& Palette() const { return palette_; }

    // Larger pictures are refused.
    static constexpr int kMaxSide = 8192;

private:
    bool created_ = false;
    int width_ = 0;
    int height_ = 0;
    int bitsPerPixel_ = 0;
    int bytesPerPixel_ = 0;
    int bytesPerRow_ = 0;
    std::vector<std::uint8_t> pixels_;
    std::vector<std::uint8_t> palette_;
};
