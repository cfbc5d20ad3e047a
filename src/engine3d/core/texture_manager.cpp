/*
 * Loads textures by name, keeps them in one locked cache and gathers numbered frames into
 * animations. A request goes through Get, which on a miss creates a texture, gives it the current
 * level and runs the load that fits the kind and the alpha name. The loads differ in how they
 * fetch the surface and in their report text, then meet in Finish. LoadTextureSet sits on top and
 * asks the manager for one frame after another.
 */
#include "engine3d/core/texture_manager.h"

#include <algorithm>
#include <bit>

#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "base/zlib_compressor.h"
#include "engine3d/core/engine_error.h"
#include "engine3d/core/resource_manager.h"

using namespace sjis::literals;

namespace lumboengine {

namespace {

// The sign test is needed as well as the bit count: the lowest negative int also has exactly one
// bit set.
bool HasOneBit(int value)
{
    return value > 0 && std::popcount(static_cast<unsigned>(value)) == 1;
}

template <class T>
common::CInterfacePtr<ISurface> AsSurface(const common::CInterfacePtr<T>& held)
{
    return common::CInterfacePtr<ISurface>::Share(held.Get());
}

}  // namespace

bool CGameTexture::Load(CResourceManager& manager, const std::string& name)
{
    // Both references go before the manager is asked, so a failed load leaves no old picture
    // behind. The old name and hash do stay, because SetName runs only on success.
    surface_.Reset();
    reduced_.Reset();
    return Finish(manager, AsSurface(manager.GetSurface(name)), name,
                  "テクスチャ [%s]\nは２の累乗サイズではありません"_sj);
}

bool CGameTexture::LoadWithAlpha(CResourceManager& manager, const std::string& name, const std::string& alpha)
{
    surface_.Reset();
    reduced_.Reset();
    return Finish(manager, AsSurface(manager.GetSurfaceWithAlphaMap(name, alpha, false)), name,
                  "テクスチャ [%s]\nは２の累乗サイズではありません"_sj);
}

bool CGameTexture::LoadNormal(CResourceManager& manager, const std::string& name)
{
    surface_.Reset();
    reduced_.Reset();
    return Finish(manager, AsSurface(manager.GetSurfaceWithOwnAlpha(name)), name,
                  "法線テクスチャ [%s]\nは２の累乗サイズではありません"_sj);
}

bool CGameTexture::LoadNormalWithAlpha(CResourceManager& manager, const std::string& name,
                                       const std::string& alpha)
{
    surface_.Reset();
    reduced_.Reset();
    return Finish(manager, AsSurface(manager.GetSurfaceWithAlphaMap(name, alpha, true)), name,
                  "法線テクスチャ [%s]\nは２の累乗サイズではありません"_sj);
}

// Common end of the four loads. The surface is stored before CreateReduced, which reads it from
// the member. If the reduced copy fails, the result is false but the full picture remains in
// surface_.
bool CGameTexture::Finish(CResourceManager& manager, SurfacePtr surface, const std::string& name,
                          const char* message)
{
    if (!surface) {
        return false;
    }
    surface_ = std::move(surface);
    if (!CreateReduced(manager)) {
        return false;
    }
    if (!IsPowerOfTwo()) {
        ReportEngineError(common::Format(message, name));
    }
    SetName(name);
    return true;
}

// The caller must hold a reference to the surface during the call, since the old one is released
// before the new one is taken. Unlike the loads, this does not check for power of two sides.
bool CGameTexture::SetSurface(CResourceManager& manager, ISurface* surface, const std::string& name)
{
    surface_.Reset();
    reduced_.Reset();
    surface_ = SurfacePtr::Share(surface);
    if (!CreateReduced(manager)) {
        return false;
    }
    SetName(name);
    return true;
}

void CGameTexture::SetName(const std::string& name)
{
    name_ = name;
    // Computed together with the name so that the two cannot drift apart; change the name only
    // through here.
    nameHash_ = grendo::Crc32(name.data(), name.size());
}

bool CGameTexture::CreateReduced(CResourceManager& manager)
{
    reduced_.Reset();
    // The offset shifts the level per texture, and a negative sum counts as 0. Level 1 with offset
    // 1 asks for reduction 2, while level 2 with offset -3 gives 0 and the full picture is drawn.
    const int n = std::max(level_ + levelOffset_, 0);
    if (n < 1) {
        return true;
    }
    reduced_ = manager.CreateReducedSurface(surface_.Get(), n);
    return static_cast<bool>(reduced_);
}

bool CGameTexture::IsPowerOfTwo() const
{
    ISurface* surface = surface_.Get();
    return surface != nullptr && HasOneBit(surface->GetWidth()) && HasOneBit(surface->GetHeight());
}

CGameTexture::SurfacePtr CGameTexture::GetDrawSurface() const
{
    SurfacePtr reduced = reduced_;
    return reduced ? reduced : surface_;
}

std::string CTextureManager::MakeKey(const std::string& name, const std::string& alpha)
{
    // Name a.png with alpha b.png becomes "a.png+b.png"; without an alpha name the key is just the
    // name.
    return alpha.empty() ? name : name + "+" + alpha;
}

GameTexturePtr CTextureManager::GetTexture(const std::string& name, const std::string& alpha)
{
    return Get(name, alpha, Kind::Plain);
}

GameTexturePtr CTextureManager::GetNormalTexture(const std::string& name, const std::string& alpha)
{
    return Get(name, alpha, Kind::Normal);
}

GameTexturePtr CTextureManager::Get(const std::string& name, const std::string& alpha, Kind kind)
{
    thread::CCriticalLock lock(lock_);
    const std::string key = MakeKey(name, alpha);
    if (auto found = cache_.find(key); found != cache_.end()) {
        return found->second;
    }
    auto texture = std::make_shared<CGameTexture>();
    // Must come before the load, because Finish makes the reduced copy for whatever level the
    // texture has by then.
    texture->SetLevel(level_);
    bool loaded = false;
    if (kind == Kind::Plain) {
        loaded =
            alpha.empty() ? texture->Load(manager_, name) : texture->LoadWithAlpha(manager_, name, alpha);
    } else {
        loaded = alpha.empty() ? texture->LoadNormal(manager_, name)
                               : texture->LoadNormalWithAlpha(manager_, name, alpha);
    }
    // A failure returns before the insertion, so the next request for the same key tries to load
    // again.
    if (!loaded) {
        return {};
    }
    // A report shown while loading may have let another caller in first.
    return cache_.emplace(key, std::move(texture)).first->second;
}

bool CTextureManager::SetLevel(int level)
{
    thread::CCriticalLock lock(lock_);
    if (level == level_) {
        return true;
    }
    for (auto& [key, texture] : cache_) {
        if (texture->GetLevel() == level) {
            continue;
        }
        texture->SetLevel(level);
        if (texture->GetSurface() && !texture->CreateReduced(manager_)) {
            return false;
        }
    }
    // Written after the walk, so newly loaded textures take the level only once the cached ones
    // have been through it.
    level_ = level;
    return true;
}

int CTextureManager::GetLevel() const
{
    thread::CCriticalLock lock(lock_);
    return level_;
}

void CTextureManager::Trim()
{
    thread::CCriticalLock lock(lock_);
    // A count of 1 is the map's own pointer. New holders get theirs through Get, which needs the
    // same lock, so an entry found unused here cannot be handed out before it is erased.
    std::erase_if(cache_, [](const auto& entry) { return entry.second.use_count() == 1; });
}

size_t CTextureManager::GetCachedCount() const
{
    thread::CCriticalLock lock(lock_);
    return cache_.size();
}

std::string MakeFrameName(int frame, const std::string& name)
{
    if (name.empty()) {
        return {};
    }
    const size_t separator = name.find_last_of("\\/");
    const size_t dot = name.rfind('.');
    const std::string number = common::Format("[%d]", frame);
    // A dot before the last separator belongs to a folder, not an extension: frame 2 of tex.v1\a
    // is tex.v1\a[2]. With several dots in the file name the last one counts, so a.b.png becomes
    // a.b[2].png.
    if (dot == std::string::npos || (separator != std::string::npos && dot < separator)) {
        return name + number;
    }
    return name.substr(0, dot) + number + name.substr(dot);
}

bool LoadTextureSet(TextureSet& set, const std::string& name, const std::string& alpha,
                    CTextureManager& manager)
{
    // Cleared first, so an empty name or a failed first frame leaves the set empty rather than
    // holding the previous frames.
    set.clear();
    if (name.empty()) {
        return true;
    }
    GameTexturePtr first = manager.GetTexture(name, alpha);
    if (!first) {
        if (!alpha.empty()) {
            ReportEngineError(
                common::Format("テクスチャ【 %s 】\n【 %s 】\nの読み込みに失敗しました"_sj, name, alpha));
        } else {
            ReportEngineError(common::Format("テクスチャ【 %s 】\nの読み込みに失敗しました"_sj, name));
        }
        return false;
    }
    set.push_back(std::move(first));
    CResourceManager& resources = manager.GetResourceManager();
    for (int frame = 1;; ++frame) {
        const std::string frameName = MakeFrameName(frame, name);
        const std::string frameAlpha = MakeFrameName(frame, alpha);
        // The first gap ends the animation: with frames 1 and 3 present but not 2, the set holds
        // frames 0 and 1. Asking Exists first lets the normal end pass without trying to load a
        // missing file.
        if (!resources.Exists(frameName) || (!alpha.empty() && !resources.Exists(frameAlpha))) {
            break;
        }
        GameTexturePtr next = manager.GetTexture(frameName, frameAlpha);
        // A later frame that exists but does not load also ends the set, without a report from
        // here, and the result is still true.
        if (!next) {
            break;
        }
        set.push_back(std::move(next));
    }
    return true;
}

GameTexturePtr GetInterfaceAt(const TextureSet& set, int index)
{
    if (set.empty()) {
        return {};
    }
    return index >= 0 && static_cast<size_t>(index) < set.size() ? set[static_cast<size_t>(index)] : set[0];
}

}  // namespace lumboengine
