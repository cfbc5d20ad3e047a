// What the 3-D resource manager asks of the classes above it: the model,
// motion, mesh-list and particle-effect classes make themselves from loaded
// bytes, and the 3-D definition set answers entries by name. The scene layer
// implements these; the manager only stores and hands out what they make.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "base/interface_ptr.h"
#include "base/memory.h"
#include "engine3d/core/light_effect_holders.h"
#include "engine3d/core/resource_cache.h"

class IEXTreeReader;
class IQPAFile;

namespace lumboengine {

class CResourceManager;

// The 3-D definitions (one text per folder of the 3-D data), as the manager uses them.
class IResourceDefinitions {
public:
    virtual ~IResourceDefinitions() = default;
    // Null when there is no entry of that name.
    virtual IEXTreeReader* FindEntry(const std::string& name) = 0;
    // Replaces the entry of that name by the parsed text; null when there is
    // no such entry or the text does not parse.
    virtual IEXTreeReader* ReplaceEntryText(const std::string& name, const std::string& text) = 0;
    // Takes in the definitions of the archive's entries for folders that have
    // none yet; a set that reads no archive does nothing.
    virtual void ScanArchive(IQPAFile*) {}
    // Reads the definition files again (development mode); false when one
    // fails. A set without files has nothing to read.
    virtual bool Reload() { return true; }
};

struct SPolyDataLoad {
    const std::string& name;
    CResourceCacheBase* cache;
    const uint8_t* data;
    size_t size;
    // Null when the definitions hold no entry for the model.
    IEXTreeReader* definition;
    const std::string& fileName;
    void* context;
    CResourceManager& manager;
    bool combine;
};

class IResourceObjectFactory {
public:
    virtual ~IResourceObjectFactory() = default;

    // Each Make* makes the object with the given name and cache and loads it;
    // empty when the load fails (the new object is released).
    virtual CResourceCacheBase::EntryPtr MakePolyData(const SPolyDataLoad& load) = 0;
    virtual CResourceCacheBase::EntryPtr MakeMotionData(const std::string& name, CResourceCacheBase* cache,
                                                        const uint8_t* data, size_t size,
                                                        IEXTreeReader* definition) = 0;
    virtual CResourceCacheBase::EntryPtr MakeConstMeshList(const std::string& name, CResourceCacheBase* cache,
                                                           CResourceCacheEntry& polyData, bool build,
                                                           void* context) = 0;
    // Loaded poly data take their definition entry again; false when they cannot.
    virtual bool ApplyModelDefinition(CResourceCacheEntry& polyData, IEXTreeReader* definition) = 0;
    // Loaded motion data drop their additional data and read them again from the entry.
    virtual bool ApplyMotionDefinition(CResourceCacheEntry& motionData, IEXTreeReader* definition) = 0;

    // An effect of that name read from its entry (kept as made when the entry
    // is null); empty when an entry does not read.
    virtual std::shared_ptr<CParticleEffect> MakeParticleEffect(const std::string& name,
                                                                IEXTreeReader* definition) = 0;
    virtual void SetParticleEffectSound(CParticleEffect& effect, common::CInterfacePtr<IMemory> sound) = 0;

    // The definitions over the archive and, in development mode, the folder ("" otherwise).
    virtual std::unique_ptr<IResourceDefinitions> MakeDefinitions(IQPAFile* archive,
                                                                  const std::string& folder) = 0;
};

}  // namespace lumboengine
