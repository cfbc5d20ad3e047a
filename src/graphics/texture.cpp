// Textures made from software surfaces, the texture cache and the power lookup texture.
#include <cmath>
#include <cstring>
#include <vector>

#include "graphics/graph_engine.h"
#include "graphics/software_surface.h"
#include "graphics/surface_factory.h"

namespace graphengined3d11 {

namespace {

// Mip-level colouring paints every level in its own colour so a developer sees which level is drawn.
constexpr uint8_t kLevelColours[4][3] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {0, 255, 255}};

// Writes three of each pixel's four bytes and leaves alpha as it was. Rows are looked up one by
// one because the pitch may be wider than the pixels.
void FillColour(ISurface& surface, const uint8_t rgb[3])
{
    for (int y = 0; y < surface.GetHeight(); ++y) {
        uint8_t* row = surface.GetPixelAddress(0, y);
        for (int x = 0; x < surface.GetWidth(); ++x) {
            std::memcpy(row + static_cast<size_t>(x) * 4, rgb, 3);
        }
    }
}

// Each byte of the destination is the sum of the same byte of the 2x2 source pixels above it, shifted
// right 2.
void BoxFilter(ISurface& destination, ISurface& source)
{
    for (int y = 0; y < destination.GetHeight(); ++y) {
        const uint8_t* upper = source.GetPixelAddress(0, y * 2);
        const uint8_t* lower = source.GetPixelAddress(0, y * 2 + 1);
        uint8_t* out = destination.GetPixelAddress(0, y);
        for (int x = 0; x < destination.GetWidth(); ++x) {
            for (int c = 0; c < 4; ++c) {
                // One destination pixel is 4 bytes, but the two source pixels above it take 8,
                // hence the different strides. Four bytes add up to at most 1020, so the shifted
                // result fits a byte; 10, 11, 12 and 12 give 45 >> 2 = 11, rounded down.
                const size_t left = static_cast<size_t>(x) * 8 + c;
                out[static_cast<size_t>(x) * 4 + c] = static_cast<uint8_t>(
                    (upper[left] + upper[left + 4] + lower[left] + lower[left + 4]) >> 2);
            }
        }
    }
}

}  // namespace

CTexture::~CTexture()
{
    ReleaseTexture();
}

// At a count of 1 the texture reports itself to the engine's texture list; at 0 it deletes itself,
// so nothing may touch the object after that.
void CTexture::OnCountChanged(int32_t count)
{
    if (count == 1 && engine_ != nullptr) {
        engine_->Textures().MarkReleased(this);
    } else if (count == 0) {
        delete this;
    }
}

// Counts levels for as long as both sides halve exactly, which is what BoxFilter needs to stay
// inside its source. 12 x 8 gives 3 levels (12 x 8, 6 x 4, 3 x 2) and stops at the odd 3; 256 x 64
// gives 7 and stops when the height reaches 1.
int CTexture::MipLevelCount(int width, int height)
{
    int levels = 1;
    if (width < 2) {
        return levels;
    }
    int x = width;
    int y = height;
    for (;;) {
        if (y < 2 || x % 2 != 0 || y % 2 != 0) {
            break;
        }
        ++levels;
        if (x < 4) {
            break;
        }
        x /= 2;
        y /= 2;
    }
    return levels;
}

// Drops only the device texture. The surface, size and flags stay, so Recreate can build it again;
// without a device the handle is merely forgotten.
void CTexture::ReleaseDeviceObjects()
{
    if (texture_ != 0 && engine_ != nullptr && engine_->Device() != nullptr) {
        engine_->Device()->Destroy(texture_);
    }
    texture_ = 0;
}

void CTexture::ReleaseTexture()
{
    ReleaseDeviceObjects();
    surface_.Reset();
    width_ = 0;
    height_ = 0;
    hasPixels_ = false;
    hasAlpha_ = false;
    mipMaps_ = false;
    memory_ = 0;
}

// Replaces whatever the texture held. The old content goes first and the members are set only
// after the device accepts the new texture, so a failure at any step leaves the texture empty.
bool CTexture::CreateFromSurface(ISurface* surface, bool mipMaps)
{
    // The caller's surface may be the one we keep: hold it across the release.
    common::CInterfacePtr<ISurface> source = common::CInterfacePtr<ISurface>::Share(surface);
    ReleaseTexture();
    if (surface == nullptr || engine_ == nullptr || engine_->Device() == nullptr) {
        return false;
    }
    const int w = surface->GetWidth();
    const int h = surface->GetHeight();
    const int most = engine_->MaxTextureSize();
    // The level code below steps 4 bytes per pixel, so a surface of another depth, or with rows
    // shorter than w * 4 bytes, must be refused here.
    if (w < 1 || h < 1 || w > most || h > most || surface->GetBitsPerPixel() != 32 ||
        surface->GetPitch() < w * 4 || surface->GetPixelAddress(0, 0) == nullptr) {
        return false;
    }
    // Colouring paints a work surface instead of the caller's. The original is still what surface_
    // keeps, so a later Recreate with colouring off brings the picture back.
    const bool colouring = mipMaps && engine_->GetMipLevelColouring();
    common::CInterfacePtr<ISurface> level0;
    if (colouring) {
        auto* work = new CSurface();
        level0.Reset(work);
        if (!work->MakeLike(*surface)) {
            return false;
        }
        FillColour(*work, kLevelColours[0]);
    } else {
        level0 = source;
    }
    const int levels = mipMaps ? MipLevelCount(w, h) : 1;
    // data holds bare pointers into the level surfaces; work keeps those surfaces alive until
    // CreateTexture has returned.
    std::vector<common::CInterfacePtr<ISurface>> work(static_cast<size_t>(levels));
    std::vector<platform::gpu::LevelData> data(static_cast<size_t>(levels));
    work[0] = level0;
    data[0] = {level0->GetPixelAddress(0, 0), level0->GetPitch()};
    for (int i = 1; i < levels; ++i) {
        auto* next = new CSurface();
        work[i].Reset(next);
        if (!next->Create(w >> i, h >> i, surfacefactory::SurfaceKind::ColourAndAlpha)) {
            return false;
        }
        if (colouring) {
            // Four colours exist, so level 3 and all smaller levels share the last one.
            FillColour(*next, kLevelColours[std::min(i, 3)]);
        } else {
            ISurface& above = *work[i - 1].Get();
            if (above.GetWidth() != next->GetWidth() * 2 || above.GetHeight() != next->GetHeight() * 2) {
                return false;
            }
            BoxFilter(*next, above);
        }
        data[i] = {next->GetPixelAddress(0, 0), next->GetPitch()};
    }
    texture_ = engine_->Device()->CreateTexture(w, h, levels, data.data());
    if (texture_ == 0) {
        return false;
    }
    surface_ = source;
    width_ = w;
    height_ = h;
    hasPixels_ = surface->HasPixels();
    hasAlpha_ = surface->HasAlpha();
    mipMaps_ = mipMaps;
    // A size estimate of 6 bytes per pixel with mip levels and 4 without: 256 x 256 counts as
    // 393216 or 262144. The cast comes first so the product is taken in 64 bits.
    memory_ = mipMaps ? static_cast<int64_t>(w) * h * 12 / 2 : static_cast<int64_t>(w) * h * 4;
    return true;
}

// Rebuilds from the kept surface with the same mip setting. A texture without a surface has
// nothing to rebuild and counts as a success.
bool CTexture::Recreate()
{
    if (!surface_) {
        return true;
    }
    // CreateFromSurface clears the members first: the local pointer carries the surface across
    // that, and mipMaps_ is passed by value, so it is read before it is reset.
    common::CInterfacePtr<ISurface> surface = std::move(surface_);
    return CreateFromSurface(surface.Get(), mipMaps_);
}

bool CTexture::Bind(int stage, int filter, int, int clamp)
{
    if (texture_ == 0 || engine_ == nullptr || !engine_->BindTexture(stage, texture_)) {
        return false;
    }
    return engine_->SelectSampler(stage, filter, clamp != 0);
}

// ---- the cache

void CCachedTexture::OnCountChanged(int32_t count)
{
    // The last reference may be the cache's own, so the texture is only reported here; Sweep
    // decides later whether it can go.
    if (count == 1 && cache_ != nullptr) {
        cache_->MarkReleased(this);
    } else if (count == 0) {
        delete this;
    }
}

// Answers a texture with a reference for the caller, or null on failure. A cached mip-mapped
// texture also serves requests without mip levels. The opposite case builds a new texture and
// swaps it into the existing entry, so earlier holders keep the same object.
ITexture* CTextureCache::Get(ISurface* surface, bool mipMaps)
{
    if (engine_ == nullptr) {
        return nullptr;
    }
    auto found = entries_.find(surface);
    if (found != entries_.end() && (found->second.texture->HasMipMaps() || !mipMaps)) {
        found->second.texture->AddRef();
        return found->second.texture;
    }
    common::CInterfacePtr<ITexture> texture(engine_->CreateTexture());
    if (!texture->CreateFromSurface(surface, mipMaps)) {
        return nullptr;
    }
    if (found == entries_.end()) {
        auto* cached = new CCachedTexture(this, texture.Detach(), mipMaps);
        // The map is keyed by the surface's address. Sharing the surface in the entry stops that
        // address from being reused by another surface while the entry exists.
        entries_.emplace(surface, Entry{common::CInterfacePtr<ISurface>::Share(surface), cached});
        cached->AddRef();
        return cached;
    }
    found->second.texture->Replace(texture.Detach(), mipMaps);
    found->second.texture->AddRef();
    return found->second.texture;
}

void CTextureCache::Sweep()
{
    std::set<CCachedTexture*> released;
    released.swap(released_);
    for (CCachedTexture* texture : released) {
        // Adding and dropping a reference is how the count is read: 1 means the cache is the sole
        // holder. The drop can report the texture as released again, so it is erased from
        // released_ afterwards.
        texture->AddRef();
        const bool onlyCached = texture->Release() == 1;
        released_.erase(texture);
        if (!onlyCached) {
            continue;
        }
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->second.texture == texture) {
                // The pointer is copied out because erasing the entry invalidates the iterator.
                // The search is linear as the map is ordered by surface, not by texture.
                CCachedTexture* cached = it->second.texture;
                entries_.erase(it);
                cached->Detach();
                cached->Release();
                break;
            }
        }
    }
}

void CTextureCache::Clear()
{
    std::map<ISurface*, Entry> entries;
    // The map is emptied before any texture is released, so a callback during the loop cannot meet
    // a half-cleared cache. Textures held elsewhere lose just the cache's reference.
    entries.swap(entries_);
    released_.clear();
    for (auto& [surface, entry] : entries) {
        entry.texture->Detach();
        entry.texture->Release();
    }
}

// ---- the power lookup texture

bool CGraphEngine::BuildPowerTexture()
{
    powerTexture_.Reset();
    powerSurface_.Reset();
    common::CInterfacePtr<ISurfaceFactory> factory = surfacefactory::GetSurfaceFactory();
    if (!factory) {
        return false;
    }
    ISurface* surface = factory->CreatePixelSurface(256, 256, 32);
    if (surface == nullptr) {
        return false;
    }
    // powerSurface_ takes over the reference the factory handed out; surface is a borrowed pointer
    // from here on.
    powerSurface_.Reset(surface);
    for (int i = 0; i < 256; ++i) {
        uint8_t* row = surface->GetPixelAddress(0, i);
        // The row sets the exponent and the column the base. With powerExponent_ at 4, row 128 has
        // exponent 2, and column 128 gives 0.5 squared = 0.25, stored as 63. Row 0 has exponent 0
        // and is 255 throughout, column 0 included.
        const float power = static_cast<float>(i) / 256.0f * powerExponent_;
        for (int j = 0; j < 256; ++j) {
            float v = std::pow(static_cast<float>(j) / 256.0f, power);
            // The limits keep the cast to a byte in range, for example when a negative exponent
            // turns column 0 into infinity.
            v = std::fmin(std::fmax(v, 0.0f), 1.0f);
            const auto byte = static_cast<uint8_t>(v * 255.0f);
            row[j * 4] = byte;
            row[j * 4 + 1] = byte;
            row[j * 4 + 2] = byte;
            row[j * 4 + 3] = 0;
        }
    }
    common::CInterfacePtr<ITexture> texture(CreateTexture());
    if (!texture->CreateFromSurface(surface, false)) {
        return false;
    }
    powerTexture_ = std::move(texture);
    return true;
}

}  // namespace graphengined3d11
