/*
 * Moves the picture into the wrapper and passes its name and cache to the cache entry base.
 */
#include "engine3d/core/resource_surface.h"

#include <utility>

namespace lumboengine {

CResourceSurface::CResourceSurface(common::CInterfacePtr<ISurface> picture, std::string name,
                                   CResourceCacheBase* cache)
    : CResourceCacheEntry(std::move(name), cache), picture_(std::move(picture))
{
}

}  // namespace lumboengine
