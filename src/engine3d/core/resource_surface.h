// The value of the resource manager's surface cache: a picture surface (plain
// or combined with an alpha map) with the name and the cache it was made for.
#pragma once

#include <string>

#include "base/interface_ptr.h"
#include "engine3d/core/resource_cache_object.h"
#include "graphics/surface.h"

namespace lumboengine {

// Counted like every cached resource: when no texture holds it any longer it
// marks its name in the cache, and the next trim drops it. The surface
// operations answer what the wrapped picture answers.
class CResourceSurface : public ISurface, public CResourceCacheEntry {
public:
    CResourceSurface(common::CInterfacePtr<ISurface> picture, std::string name, CResourceCacheBase* cache);

    int32_t AddRef() override { return CResourceCacheEntry::AddRef(); }
    int32_t Release() override { return CResourceCacheEntry::Release(); }

    uint8_t* GetPixelAddress(int x, int y) override { return picture_->GetPixelAddress(x, y); }
    uint8_t* GetAlphaAddress(int x, int y) override { return picture_->GetAlphaAddress(x, y); }
    int GetWidth() override { return picture_->GetWidth(); }
    int GetHeight() override { return picture_->GetHeight(); }
    int GetBitsPerPixel() override { return picture_->GetBitsPerPixel(); }
    int GetPitch() override { return picture_->GetPitch(); }
    int GetAlphaPitch() override { return picture_->GetAlphaPitch(); }
    bool HasPixels() override { return picture_->HasPixels(); }
    bool HasAlpha() override { return picture_->HasAlpha(); }

    ISurface* GetPicture() const { return picture_.Get(); }

private:
    ~CResourceSurface() override = default;

    // Set once by the constructor and never replaced.
    const common::CInterfacePtr<ISurface> picture_;
};

}  // namespace lumboengine
