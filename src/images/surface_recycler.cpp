/*
 * Answers surface requests first from storage the cache is about to give up, then from the
 * fallback factory. The Create methods turn a request into a kind for Reuse, which takes an
 * eviction candidate only if its inner surface is unshared and matches in size, pitch and planes.
 * That surface is separated from its picture, cleared wholly or only in its row padding, and
 * handed over with one reference. When Reuse answers null, the request goes to the fallback, and
 * without a fallback the answer is null.
 */
#include "images/surface_recycler.h"

#include <cstring>

#include "graphics/software_surface.h"
#include "images/cg_surface.h"

namespace cgmanager {

namespace {

// The factory surface inside a decoded picture when the picture's holder is its only holder and the
// picture its surface's only one: nobody can draw from or into the storage any more.
surfacefactory::CSurface* SoleInnerSurface(ISurface& held)
{
    // The cache holds plain ISurface pointers, so both casts are tests: anything but a decoded
    // picture over a factory surface is passed over and stays cached.
    auto* picture = dynamic_cast<decodecg::CCGSurface*>(&held);
    if (picture == nullptr) {
        return nullptr;
    }
    auto* inner = dynamic_cast<surfacefactory::CSurface*>(picture->GetSurface());
    if (inner == nullptr) {
        return nullptr;
    }
    // Each probe takes a reference and gives it back: 2 means the probe and one holder.
    const bool pictureSole = picture->AddRef() == 2;
    picture->Release();
    const bool innerSole = inner->AddRef() == 2;
    inner->Release();
    return pictureSole && innerSole ? inner : nullptr;
}

}  // namespace

ISurface* CSurfaceRecycler::Reuse(int width, int height, surfacefactory::SurfaceKind kind, bool clearPixels)
{
    if (width < 1 || height < 1 || width > surfacefactory::kMaxSurfaceSide ||
        height > surfacefactory::kMaxSurfaceSide) {
        return nullptr;
    }
    const bool hasPixels = kind != surfacefactory::SurfaceKind::AlphaOnly;
    const bool hasAlpha = kind != surfacefactory::SurfaceKind::ColourOnly;
    const int64_t pitch = surfacefactory::CSurface::PitchFor(width);
    common::CInterfacePtr<ISurface> inner;
    common::CInterfacePtr<ISurface> picture = m_cache.TakeEvictable(pitch * height, [&](ISurface& held) {
        surfacefactory::CSurface* sole = SoleInnerSurface(held);
        if (sole == nullptr || sole->GetWidth() != width || sole->GetHeight() != height ||
            sole->HasPixels() != hasPixels || sole->HasAlpha() != hasAlpha || sole->GetPitch() != pitch) {
            return false;
        }
        // This reference is taken while the picture still holds the surface; without it, releasing
        // the picture could free the storage about to be reused.
        inner = common::CInterfacePtr<ISurface>::Share(sole);
        return true;
    });
    // The cache stops at the first candidate the lambda accepts, so inner is set exactly when a
    // picture was taken out.
    if (!inner) {
        return nullptr;
    }
    // Dropping the picture leaves the surface to the caller alone.
    picture.Reset();
    uint8_t* const pixels = inner->GetPixelAddress(0, 0);
    if (clearPixels) {
        std::memset(pixels, 0, static_cast<size_t>(pitch) * static_cast<size_t>(height));
    } else {
        // The row padding is zero on every surface, whatever drew into the evicted picture.
        const size_t rowBytes = static_cast<size_t>(width) * 4;
        // A width of 3 uses 12 bytes a row, so a pitch of 16 would leave 4 bytes to clear.
        const auto padding = static_cast<size_t>(pitch) - rowBytes;
        for (int y = 0; y < height && padding != 0; ++y) {
            std::memset(pixels + static_cast<size_t>(y) * static_cast<size_t>(pitch) + rowBytes, 0, padding);
        }
    }
    // Detach gives up the reference without releasing it, so it becomes the caller's.
    return inner.Detach();
}

ISurface* CSurfaceRecycler::CreateSurface(int width, int height, int bits_per_pixel)
{
    if (bits_per_pixel == 32) {
        if (ISurface* reused = Reuse(width, height, surfacefactory::SurfaceKind::ColourAndAlpha, true)) {
            return reused;
        }
    }
    return m_fallback ? m_fallback->CreateSurface(width, height, bits_per_pixel) : nullptr;
}

ISurface* CSurfaceRecycler::CreatePixelSurface(int width, int height, int bits_per_pixel)
{
    if (bits_per_pixel == 32) {
        if (ISurface* reused = Reuse(width, height, surfacefactory::SurfaceKind::ColourOnly, true)) {
            return reused;
        }
    }
    return m_fallback ? m_fallback->CreatePixelSurface(width, height, bits_per_pixel) : nullptr;
}

ISurface* CSurfaceRecycler::CreateAlphaSurface(int width, int height)
{
    if (ISurface* reused = Reuse(width, height, surfacefactory::SurfaceKind::AlphaOnly, true)) {
        return reused;
    }
    return m_fallback ? m_fallback->CreateAlphaSurface(width, height) : nullptr;
}

ISurface* CSurfaceRecycler::CreateSurfaceForOverwrite(int width, int height, surfacefactory::SurfaceKind kind)
{
    if (ISurface* reused = Reuse(width, height, kind, false)) {
        return reused;
    }
    if (!m_fallback) {
        return nullptr;
    }
    // A fallback that also knows this call gets the kind as asked; a plain one goes through its
    // ordinary creation calls, where the colour kinds need the depth of 32 spelled out.
    if (auto* overwriting = dynamic_cast<surfacefactory::IOverwriteSurfaceFactory*>(m_fallback.Get())) {
        return overwriting->CreateSurfaceForOverwrite(width, height, kind);
    }
    switch (kind) {
        case surfacefactory::SurfaceKind::ColourAndAlpha:
            return m_fallback->CreateSurface(width, height, 32);
        case surfacefactory::SurfaceKind::ColourOnly:
            return m_fallback->CreatePixelSurface(width, height, 32);
        case surfacefactory::SurfaceKind::AlphaOnly:
            return m_fallback->CreateAlphaSurface(width, height);
    }
    return nullptr;
}

}  // namespace cgmanager
