// The object factory the engine gives its resource manager. Models, motions,
// mesh lists, particle effects and the 3-D definition set are classes of the
// model and rendering libraries; each registers its maker here. A kind
// without a maker makes nothing, so its loads fail cleanly with the
// manager's own messages.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine3d/core/resource_factories.h"

namespace lumboengine {

class CSceneResourceFactory : public IResourceObjectFactory {
public:
    using EntryPtr = CResourceCacheBase::EntryPtr;

    struct SMakers {
        std::function<EntryPtr(const SPolyDataLoad&)> polyData;
        std::function<EntryPtr(const std::string&, CResourceCacheBase*, const uint8_t*, size_t,
                               IEXTreeReader*)>
            motionData;
        std::function<EntryPtr(const std::string&, CResourceCacheBase*, CResourceCacheEntry&, bool, void*)>
            meshList;
        std::function<bool(CResourceCacheEntry&, IEXTreeReader*)> modelDefinition;
        std::function<bool(CResourceCacheEntry&, IEXTreeReader*)> motionDefinition;
        std::function<std::shared_ptr<CParticleEffect>(const std::string&, IEXTreeReader*)> particleEffect;
        std::function<void(CParticleEffect&, common::CInterfacePtr<IMemory>)> effectSound;
        std::function<std::unique_ptr<IResourceDefinitions>(IQPAFile*, const std::string&)> definitions;
    };

    CSceneResourceFactory() = default;
    explicit CSceneResourceFactory(SMakers makers) : makers_(std::move(makers)) {}
    // Set before the manager opens; not while loads run.
    SMakers& Makers() { return makers_; }

    EntryPtr MakePolyData(const SPolyDataLoad& load) override;
    EntryPtr MakeMotionData(const std::string& name, CResourceCacheBase* cache, const uint8_t* data,
                            size_t size, IEXTreeReader* definition) override;
    EntryPtr MakeConstMeshList(const std::string& name, CResourceCacheBase* cache,
                               CResourceCacheEntry& polyData, bool build, void* context) override;
    bool ApplyModelDefinition(CResourceCacheEntry& polyData, IEXTreeReader* definition) override;
    bool ApplyMotionDefinition(CResourceCacheEntry& motionData, IEXTreeReader* definition) override;
    std::shared_ptr<CParticleEffect> MakeParticleEffect(const std::string& name,
                                                        IEXTreeReader* definition) override;
    void SetParticleEffectSound(CParticleEffect& effect, common::CInterfacePtr<IMemory> sound) override;
    std::unique_ptr<IResourceDefinitions> MakeDefinitions(IQPAFile* archive,
                                                          const std::string& folder) override;

private:
    SMakers makers_;
};

}  // namespace lumboengine
