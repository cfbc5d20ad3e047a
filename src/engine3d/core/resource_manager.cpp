/*
 * Turns requests by name into shared objects. Each request forms a cache key and asks the matching
 * cache, passing a callback that reads the bytes and has the object factory, or for pictures the
 * decoder, make the object when the cache needs it. Sound bytes bypass those caches and sit in a
 * plain map under their own lock. The object factory must be set before Open, because Open makes
 * the definition set through it, and models and motions take their definition entries from that
 * set. The definition setters at the end change objects that are already cached, so holders of
 * those objects see the change.
 */
#include "engine3d/core/resource_manager.h"

#include <utility>

#include "base/file.h"
#include "base/path_text.h"
#include "base/string_util.h"
#include "data/qpa_file.h"
#include "engine3d/core/engine_error.h"
#include "graphics/surface_factory.h"
#include "images/decode_cg.h"
#include "images/graph.h"

namespace lumboengine {

// Nothing is read yet: the definitions, the list of loose files and the decompressor come with
// Open.
CResourceManager::CResourceManager(common::CInterfacePtr<IQPAFile> archive,
                                   common::CInterfacePtr<ISurfaceFactory> surfaceFactory,
                                   common::CInterfacePtr<IGraph> graph,
                                   common::CInterfacePtr<IDecodeCG> decoder, bool developmentMode)
    : developmentMode_(developmentMode),
      surfaceFactory_(std::move(surfaceFactory)),
      graph_(std::move(graph)),
      decoder_(std::move(decoder)),
      archive_(std::move(archive))
{
}

CResourceManager::~CResourceManager()
{
    // Objects still held elsewhere are detached before their caches go.
    {
        thread::CCriticalLock lock(waveLock_);
        waveCache_.clear();
    }
    // Const mesh lists are made from poly data, so they are cleared before the poly cache, here
    // and in ClearCaches.
    constMeshCache_.Clear();
    surfaceCache_.Clear();
    motionCache_.Clear();
    polyCache_.Clear();
}

// Closes first, so opening again starts with empty caches and new definitions. The folder keeps a
// trailing separator because file names are appended to it directly. Without an object factory it
// still succeeds, but no definitions exist and model and motion requests come back empty.
bool CResourceManager::Open(const std::string& folder)
{
    Close();
    folder_ = common::AddSeparator(folder);
    decompressor_ = grendo::CreateZlibDecompressor();
    if (!decompressor_) {
        return false;
    }
    if (objectFactory_ != nullptr) {
        definitions_ =
            objectFactory_->MakeDefinitions(archive_.Get(), developmentMode_ ? folder_ : std::string());
    }
    if (developmentMode_) {
        for (const std::string& path :
             filesystem::FindFilesRecursive(common::RemoveTrailingSeparator(folder_))) {
            // Stored in the form IsLooseFile looks up, the lower-cased folder and name together.
            looseFiles_.insert(common::ToLower(path));
        }
    }
    return true;
}

void CResourceManager::Close()
{
    ClearCaches();
    definitions_.reset();
    decompressor_.Reset();
}

void CResourceManager::ClearCaches()
{
    constMeshCache_.Clear();
    surfaceCache_.Clear();
    motionCache_.Clear();
    polyCache_.Clear();
    // The map is swapped into this local, so the sound blocks are released at the end of the
    // function, after waveLock_ has been given back.
    std::unordered_map<std::string, common::CInterfacePtr<IMemory>> waves;
    {
        thread::CCriticalLock lock(waveLock_);
        waves.swap(waveCache_);
    }
}

// Sound bytes are not trimmed; they stay until ClearCaches, Close or destruction.
void CResourceManager::TrimCaches()
{
    polyCache_.Trim();
    motionCache_.Trim();
    surfaceCache_.Trim();
    constMeshCache_.Trim();
}

void CResourceManager::ScanArchiveDefinitions()
{
    if (definitions_) {
        definitions_->ScanArchive(archive_.Get());
    }
}

// Null both before Open and when the name has no entry; the factory calls accept a null entry.
IEXTreeReader* CResourceManager::FindDefinition(const std::string& name) const
{
    return definitions_ ? definitions_->FindEntry(name) : nullptr;
}

void CResourceManager::Report(const std::string& message) const
{
    if (errorReport_) {
        errorReport_(message);
    } else {
        ReportEngineError(message);
    }
}

// The name alone is the key, so combine and context matter only to the request that loads the
// model. The callback refers to the caller's name and must not be kept beyond this call.
CResourceCacheBase::EntryPtr CResourceManager::GetPolyEntry(const std::string& name, bool combine,
                                                            void* context)
{
    return polyCache_.GetEntry(name, [this, &name, combine, context]() -> CResourceCacheBase::EntryPtr {
        if (objectFactory_ == nullptr) {
            return {};
        }
        const std::string fileName = GetPolFileName(name);
        CFileData data;
        // LoadFile answers true for a missing file, so the size test is what catches it.
        if (!LoadFile(fileName, data) || data.GetSize() == 0) {
            return {};
        }
        const SPolyDataLoad load{name,     &polyCache_, data.GetData(), data.GetSize(), FindDefinition(name),
                                 fileName, context,     *this,          combine};
        return objectFactory_->MakePolyData(load);
    });
}

CResourceCacheBase::EntryPtr CResourceManager::GetMotionEntry(const std::string& folder,
                                                              const std::string& motion)
{
    // For Chara\Girl and walk the key is Chara\Girl/walk. ReloadDefinitions cuts it at the last
    // slash to get the folder back, so the two must change together.
    const std::string key = folder + "/" + motion;
    return motionCache_.GetEntry(key, [this, &key, &folder, &motion]() -> CResourceCacheBase::EntryPtr {
        if (objectFactory_ == nullptr) {
            return {};
        }
        CFileData data;
        if (!LoadFile(GetMotionFileName(folder, motion), data) || data.GetSize() == 0) {
            return {};
        }
        return objectFactory_->MakeMotionData(key, &motionCache_, data.GetData(), data.GetSize(),
                                              FindDefinition(folder));
    });
}

CResourceCacheBase::EntryPtr CResourceManager::GetConstMeshEntry(CResourceCacheEntry* polyData, bool skinned,
                                                                 void* context)
{
    if (polyData == nullptr || objectFactory_ == nullptr) {
        return {};
    }
    // A model shown both still and skinned has two lists: the skinned flag
    // changes the vertex table and the palettes, so it is part of the key.
    const std::string& name = polyData->GetName();
    const std::string key = name + (skinned ? ":skinned" : ":still");
    auto make = [this, &key, polyData, skinned, context]() {
        return objectFactory_->MakeConstMeshList(key, &constMeshCache_, *polyData, skinned, context);
    };
    // All nameless models would share the key ":still" or ":skinned" and be given each other's
    // lists, so theirs are made without the cache.
    if (name.empty()) {
        return make();
    }
    return constMeshCache_.GetEntry(key, make);
}

// The one path by which pictures enter the surface cache; the callers differ only in key and
// loader. The surface is given its key and cache so that it can mark itself there when its count
// falls to 1.
common::CInterfacePtr<CResourceSurface> CResourceManager::GetSurfaceEntry(
    const std::string& key, const std::function<SurfacePtr()>& load)
{
    using Cache = CResourceCache<CResourceSurface>;
    return Cache::Cast(surfaceCache_.GetEntry(key, [this, &key, &load]() -> CResourceCacheBase::EntryPtr {
        SurfacePtr picture = load();
        if (!picture) {
            return {};
        }
        return Cache::Erase(common::CInterfacePtr<CResourceSurface>(
            new CResourceSurface(std::move(picture), key, &surfaceCache_)));
    }));
}

common::CInterfacePtr<CResourceSurface> CResourceManager::GetSurface(const std::string& name)
{
    return GetSurfaceEntry(name, [this, &name]() { return LoadPicture(name); });
}

common::CInterfacePtr<CResourceSurface> CResourceManager::GetSurfaceWithAlphaMap(const std::string& colour,
                                                                                 const std::string& alphaMap,
                                                                                 bool inverted)
{
    // Colour a with map b is kept as a/b, and as a/b:A when inverted, so both forms can be cached
    // side by side. The colour file alone decides whether the loose or the archive pair is read.
    const std::string key = colour + "/" + alphaMap + (inverted ? ":A" : "");
    return GetSurfaceEntry(key, [this, &colour, &alphaMap, inverted]() {
        return IsLooseFile(colour) ? LoadLoosePictureWithAlphaMap(colour, alphaMap, inverted)
                                   : LoadArchivePictureWithAlphaMap(colour, alphaMap, inverted);
    });
}

common::CInterfacePtr<CResourceSurface> CResourceManager::GetSurfaceWithOwnAlpha(const std::string& name)
{
    // The suffix keeps this form apart from the plain picture that GetSurface caches under the
    // bare name.
    return GetSurfaceEntry(name + ":A", [this, &name]() -> SurfacePtr {
        SurfacePtr picture = LoadPicture(name);
        return picture ? MakeOwnAlphaSurface(picture.Get()) : SurfacePtr();
    });
}

CResourceManager::SurfacePtr CResourceManager::LoadPicture(const std::string& name)
{
    return IsLooseFile(name) ? LoadLoosePicture(name) : LoadArchivePicture(name);
}

common::CInterfacePtr<IMemory> CResourceManager::GetWaveData(const std::string& name)
{
    // The lock is held through the read as well, so two threads asking for one sound read it once,
    // while requests for other sounds wait.
    thread::CCriticalLock lock(waveLock_);
    const auto found = waveCache_.find(name);
    if (found != waveCache_.end()) {
        return found->second;
    }
    common::CInterfacePtr<IMemory> block;
    // Missing, unreadable and empty sounds are not remembered, so the next request tries again.
    if (!ReadResource(name, block) || !block || block->GetSize() <= 0) {
        return {};
    }
    waveCache_.emplace(name, block);
    return block;
}

bool CResourceManager::ReloadDefinitions()
{
    if (!developmentMode_ || !definitions_ || objectFactory_ == nullptr) {
        return false;
    }
    // A failed reload does not stop the update: loaded objects still take whatever entries the set
    // now gives, and the failure is only returned.
    const bool reloaded = definitions_->Reload();
    for (const auto& [name, polyData] : polyCache_.GetEntries()) {
        objectFactory_->ApplyModelDefinition(*polyData.Get(), FindDefinition(name));
    }
    // A motion's additional data come from its model folder's entry; the key
    // is the folder, "/" and the motion's file name.
    for (const auto& [key, motionData] : motionCache_.GetEntries()) {
        // Searching from the end keeps a folder that itself contains a slash: Chara/Girl/walk
        // gives Chara/Girl.
        const size_t slash = key.rfind('/');
        objectFactory_->ApplyMotionDefinition(
            *motionData.Get(), FindDefinition(slash == std::string::npos ? key : key.substr(0, slash)));
    }
    return reloaded;
}

// The text is replaced before the model is looked up. False can therefore also mean that the model
// is not loaded, in which case the new entry stays and a later load uses it.
bool CResourceManager::SetModelDefinitionText(const std::string& name, const std::string& text)
{
    if (!definitions_ || objectFactory_ == nullptr) {
        return false;
    }
    IEXTreeReader* entry = definitions_->ReplaceEntryText(name, text);
    if (entry == nullptr) {
        return false;
    }
    CResourceCacheBase::EntryPtr polyData = polyCache_.FindEntry(name);
    return polyData && objectFactory_->ApplyModelDefinition(*polyData.Get(), entry);
}

// The entry belongs to the whole folder, but only the named motion takes it here; the folder's
// model and its other loaded motions are left as they are. As with models, the new text stays when
// the motion is not loaded.
bool CResourceManager::SetMotionDefinitionText(const std::string& folder, const std::string& motion,
                                               const std::string& text)
{
    if (!definitions_ || objectFactory_ == nullptr) {
        return false;
    }
    IEXTreeReader* entry = definitions_->ReplaceEntryText(folder, text);
    if (entry == nullptr) {
        return false;
    }
    CResourceCacheBase::EntryPtr motionData = motionCache_.FindEntry(folder + "/" + motion);
    return motionData && objectFactory_->ApplyMotionDefinition(*motionData.Get(), entry);
}

}  // namespace lumboengine
