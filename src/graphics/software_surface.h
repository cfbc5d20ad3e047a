// The engine's own 32-bit surface in main memory.
#pragma once

#include <cstdint>
#include <memory>

#include "base/interface.h"
#include "graphics/surface.h"

namespace surfacefactory {

// Largest width or height a surface may have. Sizes come from picture headers and script arguments;
// the bound keeps every byte count far inside 64 bits and refuses sizes no texture could take.
inline constexpr int kMaxSurfaceSide = 16384;

// The three kinds share one storage layout; the flags only say which channels mean something.
enum class SurfaceKind { ColourAndAlpha, ColourOnly, AlphaOnly };

// What a surface factory may offer beside its create operations: a surface for a caller that writes
// every byte of every pixel before the surface is read (a decoder filling each row), whose pixels are
// then left unset. Decoders find it by a cast and use the factory's usual surfaces without it.
class IOverwriteSurfaceFactory {
public:
    // A new 32-bit surface of the kind with one reference for the caller; null where the factory's
    // create operations refuse the size. Row padding and the slack around the pixels are zero.
    virtual ISurface* CreateSurfaceForOverwrite(int width, int height, SurfaceKind kind) = 0;

protected:
    ~IOverwriteSurfaceFactory() = default;
};

class CSurface : public common::SuicideRefCounter<ISurface> {
public:
    CSurface() = default;

    // Gives the surface its size and kind, all bytes zero. False when a side is below 1 or above
    // kMaxSurfaceSide or the storage cannot be had; the surface is then left empty.
    bool Create(int width, int height, SurfaceKind kind);
    // The same for a caller that writes every byte of every pixel before the surface is read (a decoder
    // that fills each row): the pixels are left unset, which saves a pass over the whole storage; the row
    // padding and the slack around the pixels are still zero.
    bool CreateForOverwrite(int width, int height, SurfaceKind kind);
    // Same size and flags as another surface; false when that one has neither flag set.
    bool MakeLike(ISurface& other);

    uint8_t* GetPixelAddress(int x, int y) override;
    uint8_t* GetAlphaAddress(int x, int y) override;
    int GetWidth() override { return width_; }
    int GetHeight() override { return height_; }
    int GetBitsPerPixel() override { return bits_per_pixel_; }
    int GetPitch() override { return pitch_; }
    int GetAlphaPitch() override { return 0; }
    bool HasPixels() override { return has_pixels_; }
    bool HasAlpha() override { return has_alpha_; }

    // Bytes from one row to the next for a width: each row padded to 16 bytes.
    static int PitchFor(int width) { return (width * 4 + 15) & ~15; }

private:
    bool Allocate(int width, int height, bool has_pixels, bool has_alpha, bool zero_pixels);

    int width_ = 0;
    int height_ = 0;
    int bits_per_pixel_ = 0;
    int bytes_per_pixel_ = 0;
    int pitch_ = 0;
    bool has_pixels_ = false;
    bool has_alpha_ = false;
    std::unique_ptr<uint8_t[]> storage_;
    uint8_t* base_ = nullptr;
};

}  // namespace surfacefactory

namespace graphengined3d11 {
// The graph engine's work surfaces are the same class.
using CSurface = surfacefactory::CSurface;
}  // namespace graphengined3d11
