// The CG manager's surface factory: a picture the cache is about to evict, held by nobody else and of
// the size and kind asked for, gives its storage to the next decode. Fresh memory is costly on first
// touch, and a full cache otherwise frees one picture's storage for every one it makes.
#pragma once

#include "base/interface.h"
#include "base/interface_ptr.h"
#include "graphics/surface_factory.h"
#include "images/surface_cache.h"

namespace cgmanager {

class CSurfaceRecycler : public common::SuicideRefCounter<ISurfaceFactory> {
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

private:
    // A cleared surface from the cache's eviction candidates, with one reference for the caller; null
    // when none fits.
    ISurface* Reuse(int width, int height, bool hasPixels, bool hasAlpha);

    CSurfaceCache& m_cache;
    common::CInterfacePtr<ISurfaceFactory> m_fallback;
};

}  // namespace cgmanager
