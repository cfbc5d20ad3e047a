// The CG manager's surface factory: a picture the cache is about to evict, held by nobody else and of
// the size and kind asked for, gives its storage to the next decode. Fresh memory is costly on first
// touch, and a full cache otherwise frees one picture's storage for every one it makes.
#pragma once

#include "base/interface.h"
#include "base/interface_ptr.h"
#include "graphics/software_surface.h"
#include "graphics/surface_factory.h"
#include "images/surface_cache.h"

namespace cgmanager {

class CSurfaceRecycler : public common::SuicideRefCounter<ISurfaceFactory>,
                         public surfacefactory::IOverwriteSurfaceFactory {
public:
    // The cache must outlive every surface creation through this factory; `fallback` makes what the
    // cache cannot give.
    CSurfaceRecycler(CSurfaceCache& cache, common::CInterfacePtr<ISurfaceFactory> fallback)
        : m_cache(cache), m_fallback(std::move(fallback))
    {
    }

    ISurface* CreateSurface(int width, int height, int bits_per_pixel) override;
    ISurface* CreatePixelSurface(int width, int height, int bits_per_pixel) override;
    ISurface* CreateAlphaSurface(int width, int height) override;
    // Storage taken from the cache keeps the evicted picture's bytes until the caller overwrites them;
    // only its row padding is cleared.
    ISurface* CreateSurfaceForOverwrite(int width, int height, surfacefactory::SurfaceKind kind) override;

private:
    // A surface from the cache's eviction candidates, with one reference for the caller, its pixels
    // cleared unless the caller overwrites them; null when none fits.
    ISurface* Reuse(int width, int height, surfacefactory::SurfaceKind kind, bool clearPixels);

    CSurfaceCache& m_cache;
    common::CInterfacePtr<ISurfaceFactory> m_fallback;
};

}  // namespace cgmanager
