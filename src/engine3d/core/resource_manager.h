// The one way the 3-D engine reads its files: models, motions, mesh lists,
// pictures, sounds and raw files, from the 3-D archive or, in development
// mode, from loose files of the development folder. Models, motions, const
// mesh lists and pictures are decoded once per name and shared through four
// caches; sound bytes are kept in a fifth.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/interface_ptr.h"
#include "base/memory.h"
#include "base/thread.h"
#include "base/zlib_compressor.h"
#include "data/qpa_file.h"
#include "engine3d/core/file_data.h"
#include "engine3d/core/light_effect_holders.h"
#include "engine3d/core/resource_cache.h"
#include "engine3d/core/resource_factories.h"
#include "engine3d/core/resource_surface.h"
#include "graphics/surface_factory.h"
#include "images/decode_cg.h"
#include "images/graph.h"

namespace lumboengine {

class CPolyData;
class CMotionData;
class CConstMeshList;

// The model, motion and picture file names of the 3-D data.
// Chara\Girl -> Chara\Girl\Girl.pol
std::string GetPolFileName(const std::string& model);
std::string GetPngFileName(const std::string& name);
std::string GetTxtexFileName(const std::string& name);
// (Chara\Girl, walk) -> Chara\Girl\walk.mot
std::string GetMotionFileName(const std::string& folder, const std::string& motion);

// The pixel steps of the alpha-map combinations; 32-bit surfaces, alpha in
// byte 3 of each pixel.
bool CopySurfaceColour(ISurface* destination, ISurface* source, IGraph* graph);
bool ApplyAlphaMap(ISurface* destination, ISurface* map, IGraph* graph);
bool ApplyInvertedAlphaMap(ISurface* destination, ISurface* map);
void SetAlphaFromBlue(ISurface* destination, ISurface* source, int width, int height);
void SetAlphaFromInvertedBlue(ISurface* destination, ISurface* source, int width, int height);
void SetAlphaFromInvertedAlpha(ISurface* destination, ISurface* source, int width, int height);

class CResourceManager {
public:
    using SurfacePtr = common::CInterfacePtr<ISurface>;
    using ErrorReport = std::function<void(const std::string&)>;

    CResourceManager(common::CInterfacePtr<IQPAFile> archive,
                     common::CInterfacePtr<ISurfaceFactory> surfaceFactory,
                     common::CInterfacePtr<IGraph> graph, common::CInterfacePtr<IDecodeCG> decoder,
                     bool developmentMode);
    ~CResourceManager();
    CResourceManager(const CResourceManager&) = delete;
    CResourceManager& operator=(const CResourceManager&) = delete;

    // Set before Open: the makers of models, motions, mesh lists, effects and
    // definitions (not owned), and where error messages go (the engine's error
    // report, ReportEngineError, until another is set).
    void SetObjectFactory(IResourceObjectFactory* factory) { objectFactory_ = factory; }
    void SetErrorReport(ErrorReport report) { errorReport_ = std::move(report); }

    bool Open(const std::string& folder);
    void Close();
    void ClearCaches();
    // The per-frame trim: poly, motion, surface and const mesh caches, in this order.
    void TrimCaches();

    // Typed forms of the cache requests; T is the model class and is only
    // needed where these are called.
    template <class T = CPolyData>
    common::CInterfacePtr<T> GetPolyData(const std::string& name, bool combine, void* context)
    {
        return CResourceCache<T>::Cast(GetPolyEntry(name, combine, context));
    }
    template <class T = CPolyData>
    common::CInterfacePtr<T> GetPolyData(const std::string& name, void* context)
    {
        return GetPolyData<T>(name, true, context);
    }
    template <class T = CMotionData>
    common::CInterfacePtr<T> GetMotionData(const std::string& folder, const std::string& motion)
    {
        return CResourceCache<T>::Cast(GetMotionEntry(folder, motion));
    }
    // Cached per model name and skinned flag; a nameless model's list is made
    // anew on every request and not cached.
    template <class T = CConstMeshList, class P>
    common::CInterfacePtr<T> GetConstMeshList(P* polyData, bool skinned, void* context)
    {
        return CResourceCache<T>::Cast(GetConstMeshEntry(polyData, skinned, context));
    }

    CResourceCacheBase::EntryPtr GetPolyEntry(const std::string& name, bool combine, void* context);
    CResourceCacheBase::EntryPtr GetMotionEntry(const std::string& folder, const std::string& motion);
    CResourceCacheBase::EntryPtr GetConstMeshEntry(CResourceCacheEntry* polyData, bool skinned,
                                                   void* context);
    common::CInterfacePtr<CResourceSurface> GetSurface(const std::string& name);
    common::CInterfacePtr<CResourceSurface> GetSurfaceWithAlphaMap(const std::string& colour,
                                                                   const std::string& alphaMap,
                                                                   bool inverted);
    common::CInterfacePtr<CResourceSurface> GetSurfaceWithOwnAlpha(const std::string& name);
    common::CInterfacePtr<IMemory> GetWaveData(const std::string& name);
    // Development mode: the 3-D definition files are read again and every
    // loaded model and motion takes its entry again; false when a file fails
    // or outside development mode. Models and motions change in place: no
    // reader may use them meanwhile, so the caller keeps the job thread idle.
    bool ReloadDefinitions();
    bool SetModelDefinitionText(const std::string& name, const std::string& text);
    bool SetMotionDefinitionText(const std::string& folder, const std::string& motion,
                                 const std::string& text);

    // File-level operations.
    bool IsLooseFile(const std::string& name) const;
    bool Exists(const std::string& name);
    // True with no bytes when neither a loose file nor an entry exists.
    bool LoadFile(const std::string& name, CFileData& data);
    bool ReadResource(const std::string& name, common::CInterfacePtr<IMemory>& block);
    common::CInterfacePtr<IMemory> ReadLooseFile(const std::string& name);
    bool ReadZlbEntry(const std::string& name, common::CInterfacePtr<IMemory>& block);
    bool ReadArchiveEntry(const std::string& name, common::CInterfacePtr<IMemory>& block);
    SurfacePtr LoadLoosePicture(const std::string& name);
    SurfacePtr LoadArchivePicture(const std::string& name);
    SurfacePtr LoadLoosePictureWithAlphaMap(const std::string& colour, const std::string& alphaMap,
                                            bool inverted);
    SurfacePtr LoadArchivePictureWithAlphaMap(const std::string& colour, const std::string& alphaMap,
                                              bool inverted);
    SurfacePtr CombineAlphaMap(ISurface* colour, ISurface* map);
    SurfacePtr CombineInvertedAlphaMap(ISurface* colour, ISurface* map);
    SurfacePtr MakeOwnAlphaSurface(ISurface* picture);
    // Each side shifted right by the level, at least 1; not cached.
    SurfacePtr CreateReducedSurface(ISurface* surface, int level);
    bool HasMotion(const std::string& folder);
    std::vector<std::string> ListMotions(const std::string& folder);
    LightParamListPtr LoadLightParamList(const std::string& name);
    std::shared_ptr<CParticleEffect> CreateParticleEffect(const std::string& name);
    // Poly data of a plain coloured triangle list (three vertices each), not cached.
    template <class T = CPolyData>
    common::CInterfacePtr<T> LoadPolyData(const std::vector<std::array<float, 3>>& vertices,
                                          const std::vector<std::array<float, 4>>& colours, bool collision,
                                          void* context)
    {
        return CResourceCache<T>::Cast(LoadPolyEntry(vertices, colours, collision, context));
    }
    CResourceCacheBase::EntryPtr LoadPolyEntry(const std::vector<std::array<float, 3>>& vertices,
                                               const std::vector<std::array<float, 4>>& colours,
                                               bool collision, void* context);

    bool IsDevelopmentMode() const { return developmentMode_; }
    const std::string& GetFolder() const { return folder_; }
    IResourceDefinitions* GetDefinitions() const { return definitions_.get(); }
    // The definition set takes in the archive's definition files for the
    // folders it does not hold yet; nothing before Open.
    void ScanArchiveDefinitions();
    common::CInterfacePtr<ISurfaceFactory> GetSurfaceFactory() const { return surfaceFactory_; }
    common::CInterfacePtr<IGraph> GetGraph() const { return graph_; }

    CResourceCacheBase& GetPolyCache() { return polyCache_; }
    CResourceCacheBase& GetMotionCache() { return motionCache_; }
    CResourceCacheBase& GetSurfaceCache() { return surfaceCache_; }
    CResourceCacheBase& GetConstMeshCache() { return constMeshCache_; }

private:
    IEXTreeReader* FindDefinition(const std::string& name) const;
    void Report(const std::string& message) const;
    SurfacePtr LoadPicture(const std::string& name);
    common::CInterfacePtr<CResourceSurface> GetSurfaceEntry(const std::string& key,
                                                            const std::function<SurfacePtr()>& load);

    const bool developmentMode_;
    std::string folder_;
    common::CInterfacePtr<ISurfaceFactory> surfaceFactory_;
    common::CInterfacePtr<IGraph> graph_;
    common::CInterfacePtr<IDecodeCG> decoder_;
    std::unordered_set<std::string> looseFiles_;
    common::CInterfacePtr<IQPAFile> archive_;
    std::unique_ptr<IResourceDefinitions> definitions_;
    common::CInterfacePtr<IDecompressor> decompressor_;
    thread::CCriticalSection waveLock_;
    CResourceCacheBase polyCache_;
    CResourceCacheBase motionCache_;
    CResourceCacheBase surfaceCache_;
    CResourceCacheBase constMeshCache_;
    std::unordered_map<std::string, common::CInterfacePtr<IMemory>> waveCache_;
    IResourceObjectFactory* objectFactory_ = nullptr;
    ErrorReport errorReport_;
};

}  // namespace lumboengine
