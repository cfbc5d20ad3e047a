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

ISurface* CSurfaceRecycler::Reuse(int width, int height, bool hasPixels, bool hasAlpha)
{
    if (width < 1 || height < 1 || width > surfacefactory::kMaxSurfaceSide ||
        height > surfacefactory::kMaxSurfaceSide) {
        return nullptr;
    }
    const int64_t pitch = surfacefactory::CSurface::PitchFor(width);
    common::CInterfacePtr<ISurface> inner;
    common::CInterfacePtr<ISurface> picture = m_cache.TakeEvictable(pitch * height, [&](ISurface& held) {
        surfacefactory::CSurface* sole = SoleInnerSurface(held);
        if (sole == nullptr || sole->GetWidth() != width || sole->GetHeight() != height ||
            sole->HasPixels() != hasPixels || sole->HasAlpha() != hasAlpha || sole->GetPitch() != pitch) {
            return false;
        }
        inner = common::CInterfacePtr<ISurface>::Share(sole);
        return true;
    });
    if (!inner) {
        return nullptr;
    }
    // Dropping the picture leaves the surface to the caller alone.
    picture.Reset();
    std::memset(inner->GetPixelAddress(0, 0), 0, static_cast<size_t>(pitch) * static_cast<size_t>(height));
    return inner.Detach();
}

ISurface* CSurfaceRecycler::CreateSurface(int width, int height, int bits_per_pixel)
{
    if (bits_per_pixel == 32) {
        if (ISurface* reused = Reuse(width, height, true, true)) {
            return reused;
        }
    }
    return m_fallback ? m_fallback->CreateSurface(width, height, bits_per_pixel) : nullptr;
}

ISurface* CSurfaceRecycler::CreatePixelSurface(int width, int height, int bits_per_pixel)
{
    if (bits_per_pixel == 32) {
        if (ISurface* reused = Reuse(width, height, true, false)) {
            return reused;
        }
    }
    return m_fallback ? m_fallback->CreatePixelSurface(width, height, bits_per_pixel) : nullptr;
}

ISurface* CSurfaceRecycler::CreateAlphaSurface(int width, int height)
{
    if (ISurface* reused = Reuse(width, height, false, true)) {
        return reused;
    }
    return m_fallback ? m_fallback->CreateAlphaSurface(width, height) : nullptr;
}

}  // namespace cgmanager
