/*
 * Gives a surface one heap block holding padded 32-bit rows and hands out addresses into it. The
 * create calls differ only in the channel flags and in whether the pixels are cleared; Allocate
 * does the work for all of them. It assigns the members last, after everything that can fail.
 */
#include "graphics/software_surface.h"

#include <cstddef>
#include <cstring>
#include <new>

namespace surfacefactory {

namespace {

// The pixel base is the storage start rounded up to 8 bytes; the slack covers that rounding.
constexpr std::size_t kAlignmentSlack = 40;

}  // namespace

bool CSurface::Allocate(int width, int height, bool has_pixels, bool has_alpha, bool zero_pixels)
{
    if (width < 1 || height < 1 || width > kMaxSurfaceSide || height > kMaxSurfaceSide) {
        return false;
    }
    const int pitch = PitchFor(width);
    // With both sides at 16384 a row takes 65536 bytes and the block 2^30 bytes plus the slack.
    const std::size_t bytes =
        static_cast<std::size_t>(pitch) * static_cast<std::size_t>(height) + kAlignmentSlack;
    std::unique_ptr<uint8_t[]> storage(zero_pixels ? new (std::nothrow) uint8_t[bytes]()
                                                   : new (std::nothrow) uint8_t[bytes]);
    if (!storage) {
        return false;
    }
    const auto start = reinterpret_cast<std::uintptr_t>(storage.get());
    // A start address ending in 4 moves up by 4. The shift is at most 7, so at least 33 slack
    // bytes remain after the last row.
    uint8_t* base = storage.get() + (((start + 7) & ~std::uintptr_t{7}) - start);
    if (!zero_pixels) {
        // Only the pixels are the caller's to write.
        const std::size_t row_bytes = static_cast<std::size_t>(width) * 4;
        std::memset(storage.get(), 0, static_cast<std::size_t>(base - storage.get()));
        for (int y = 0; y < height; ++y) {
            // At width 5 a row uses 20 of its 32 bytes, so 12 are cleared; at a multiple of 4
            // there is no padding.
            std::memset(base + static_cast<std::size_t>(y) * pitch + row_bytes, 0, pitch - row_bytes);
        }
        uint8_t* end = base + static_cast<std::size_t>(pitch) * height;
        std::memset(end, 0, static_cast<std::size_t>(storage.get() + bytes - end));
    }
    // Frees any earlier block, so addresses handed out before this call become stale.
    storage_ = std::move(storage);
    base_ = base;
    width_ = width;
    height_ = height;
    bits_per_pixel_ = 32;
    bytes_per_pixel_ = 4;
    pitch_ = pitch;
    has_pixels_ = has_pixels;
    has_alpha_ = has_alpha;
    return true;
}

bool CSurface::Create(int width, int height, SurfaceKind kind)
{
    return Allocate(width, height, kind != SurfaceKind::AlphaOnly, kind != SurfaceKind::ColourOnly, true);
}

bool CSurface::CreateForOverwrite(int width, int height, SurfaceKind kind)
{
    return Allocate(width, height, kind != SurfaceKind::AlphaOnly, kind != SurfaceKind::ColourOnly, false);
}

bool CSurface::MakeLike(ISurface& other)
{
    const bool has_pixels = other.HasPixels();
    const bool has_alpha = other.HasAlpha();
    if (!has_pixels && !has_alpha) {
        return false;
    }
    return Allocate(other.GetWidth(), other.GetHeight(), has_pixels, has_alpha, true);
}

uint8_t* CSurface::GetPixelAddress(int x, int y)
{
    if (!base_) {
        return nullptr;
    }
    // The caller keeps x and y inside the surface. With a pitch of 32, pixel (3, 2) lies 3 * 4 + 2
    // * 32 = 76 bytes in.
    return base_ + static_cast<std::ptrdiff_t>(x) * bytes_per_pixel_ +
           static_cast<std::ptrdiff_t>(y) * pitch_;
}

uint8_t* CSurface::GetAlphaAddress(int, int)
{
    // There is no separate alpha plane, even when HasAlpha answers true; the alpha pitch of 0
    // agrees.
    return nullptr;
}

}  // namespace surfacefactory
