// The pictures that models, billboards and effects draw with: each loaded once
// per name (or name and alpha map) through the resource manager, optionally
// reduced by the quality level, and shared from one cache per engine. A name
// can stand for an animation whose further frames carry "[1]", "[2]", ...
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/interface_ptr.h"
#include "base/thread.h"
#include "graphics/surface.h"

namespace lumboengine {

class CResourceManager;

class CGameTexture {
public:
    using SurfacePtr = common::CInterfacePtr<ISurface>;

    // Each load drops both surfaces first, takes the picture from the
    // resource manager, makes the reduced copy for the level and keeps the
    // name; false when the picture or the copy cannot be had. A side that is
    // not a power of two is reported, and the load still succeeds.
    bool Load(CResourceManager& manager, const std::string& name);
    bool LoadWithAlpha(CResourceManager& manager, const std::string& name, const std::string& alpha);
    // Normal maps: the picture's own alpha, or the inverted alpha map.
    bool LoadNormal(CResourceManager& manager, const std::string& name);
    bool LoadNormalWithAlpha(CResourceManager& manager, const std::string& name, const std::string& alpha);
    // Takes a surface made elsewhere (a combined page), with a reference of its own.
    bool SetSurface(CResourceManager& manager, ISurface* surface, const std::string& name);
    // The reduced copy for level + level offset; none (and true) below 1.
    bool CreateReduced(CResourceManager& manager);
    // Both sides have exactly one bit set; false without a surface.
    bool IsPowerOfTwo() const;

    // What draws: the reduced copy when there is one, else the picture.
    SurfacePtr GetDrawSurface() const;
    SurfacePtr GetSurface() const { return surface_; }
    SurfacePtr GetReducedSurface() const { return reduced_; }
    const std::string& GetName() const { return name_; }
    // zlib's CRC-32 of the name's bytes; 0 for an empty name.
    uint32_t GetNameHash() const { return nameHash_; }
    int GetLevel() const { return level_; }
    void SetLevel(int level) { level_ = level; }
    int GetLevelOffset() const { return levelOffset_; }
    void SetLevelOffset(int offset) { levelOffset_ = offset; }

private:
    bool Finish(CResourceManager& manager, SurfacePtr surface, const std::string& name, const char* message);
    void SetName(const std::string& name);

    SurfacePtr surface_;
    SurfacePtr reduced_;
    std::string name_;
    uint32_t nameHash_ = 0;
    int level_ = 0;
    int levelOffset_ = 0;
};

using GameTexturePtr = std::shared_ptr<CGameTexture>;
// Frame 0 first, then frames 1, 2, ... in order.
using TextureSet = std::vector<GameTexturePtr>;

// One per engine, bound to its resource manager; used from the main thread
// and the job thread, its lock held across each whole look-up and load.
class CTextureManager {
public:
    explicit CTextureManager(CResourceManager& manager) : manager_(manager) {}
    CTextureManager(const CTextureManager&) = delete;
    CTextureManager& operator=(const CTextureManager&) = delete;

    // The cached texture of the name (and alpha map), loaded on first use;
    // empty when it does not load, and then nothing is cached.
    GameTexturePtr GetTexture(const std::string& name, const std::string& alpha);
    GameTexturePtr GetNormalTexture(const std::string& name, const std::string& alpha);
    // Remakes the reduced copies of the cached textures for the level; the
    // first copy that fails ends the walk with false and keeps the old level.
    bool SetLevel(int level);
    int GetLevel() const;
    // Drops the textures that only the cache still holds.
    void Trim();
    size_t GetCachedCount() const;

    CResourceManager& GetResourceManager() const { return manager_; }

    // The cache key: the name, or the name, "+" and the alpha map name.
    static std::string MakeKey(const std::string& name, const std::string& alpha);

private:
    enum class Kind { Plain, Normal };
    GameTexturePtr Get(const std::string& name, const std::string& alpha, Kind kind);

    CResourceManager& manager_;
    mutable thread::CCriticalSection lock_;
    std::unordered_map<std::string, GameTexturePtr> cache_;
    int level_ = 0;
};

// Frame k of a picture name: tex\a.png -> tex\a[k].png; "" stays "".
std::string MakeFrameName(int frame, const std::string& name);
// Fills the set with frame 0 of the name and every further frame the resource
// manager has (with its alpha frame, when an alpha name is given). An empty
// name gives true and an empty set; a frame 0 that does not load is reported
// and gives false.
bool LoadTextureSet(TextureSet& set, const std::string& name, const std::string& alpha,
                    CTextureManager& manager);
// Entry i, or entry 0 for an index outside the set; empty for an empty set.
GameTexturePtr GetInterfaceAt(const TextureSet& set, int index);

}  // namespace lumboengine
