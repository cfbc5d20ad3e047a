#include "graphics/software_surface.h"

#include <cstddef>
#include <new>

namespace surfacefactory {

namespace {

// The pixel base is the storage start rounded up to 8 bytes; the slack covers that rounding.
constexpr std::size_t kAlignmentSlack = 40;

}  // namespace

bool CSurface::Allocate(int width, int height, bool has_pixels, bool has_alpha)
{
    if (width < 1 || height < 1 || width > kMaxSurfaceSide || height > kMaxSurfaceSide) {
        return false;
    }
    const int pitch = PitchFor(width);
    const std::size_t bytes =
        static_cast<std::size_t>(pitch) * static_cast<std::size_t>(height) + kAlignmentSlack;
    try {
        storage_.assign(bytes, 0);
    } catch (const std::bad_alloc&) {
        storage_ = {};
        return false;
    }
    const auto start = reinterpret_cast<std::uintptr_t>(storage_.data());
    base_ = storage_.data() + (((start + 7) & ~std::uintptr_t{7}) - start);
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
    return Allocate(width, height, kind != SurfaceKind::AlphaOnly, kind != SurfaceKind::ColourOnly);
}

bool CSurface::MakeLike(ISurface& other)
{
    const bool has_pixels = other.HasPixels();
    const bool has_alpha = other.HasAlpha();
    if (!has_pixels && !has_alpha) {
        return false;
    }
    return Allocate(other.GetWidth(), other.GetHeight(), has_pixels, has_alpha);
}

uint8_t* CSurface::GetPixelAddress(int x, int y)
{
    if (!base_) {
        return nullptr;
    }
    return base_ + static_cast<std::ptrdiff_t>(x) * bytes_per_pixel_ +
           static_cast<std::ptrdiff_t>(y) * pitch_;
}

uint8_t* CSurface::GetAlphaAddress(int, int)
{
    return nullptr;
}

}  // namespace surfacefactory
