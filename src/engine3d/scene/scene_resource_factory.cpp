/*
 * Forwards each request for a resource object to the function registered for that kind in makers_
 * and hands the result back unchanged. The set of makers is the state the methods share, and the
 * methods themselves only read it. When no function is registered, a request answers with an empty
 * entry, a null pointer or false, so callers must test the result.
 */
#include "engine3d/scene/scene_resource_factory.h"

namespace lumboengine {

CSceneResourceFactory::EntryPtr CSceneResourceFactory::MakePolyData(const SPolyDataLoad& load)
{
    return makers_.polyData ? makers_.polyData(load) : EntryPtr();
}

CSceneResourceFactory::EntryPtr CSceneResourceFactory::MakeMotionData(const std::string& name,
                                                                      CResourceCacheBase* cache,
                                                                      const uint8_t* data, size_t size,
                                                                      IEXTreeReader* definition)
{
    // Calling an empty std::function throws std::bad_function_call, so each maker is tested before
    // the call.
    return makers_.motionData ? makers_.motionData(name, cache, data, size, definition) : EntryPtr();
}

CSceneResourceFactory::EntryPtr CSceneResourceFactory::MakeConstMeshList(const std::string& name,
                                                                         CResourceCacheBase* cache,
                                                                         CResourceCacheEntry& polyData,
                                                                         bool build, void* context)
{
    return makers_.meshList ? makers_.meshList(name, cache, polyData, build, context) : EntryPtr();
}

bool CSceneResourceFactory::ApplyModelDefinition(CResourceCacheEntry& polyData, IEXTreeReader* definition)
{
    // False means either that no maker is registered or that the maker refused the definition; the
    // caller cannot tell the two apart.
    return makers_.modelDefinition && makers_.modelDefinition(polyData, definition);
}

bool CSceneResourceFactory::ApplyMotionDefinition(CResourceCacheEntry& motionData, IEXTreeReader* definition)
{
    return makers_.motionDefinition && makers_.motionDefinition(motionData, definition);
}

std::shared_ptr<CParticleEffect> CSceneResourceFactory::MakeParticleEffect(const std::string& name,
                                                                           IEXTreeReader* definition)
{
    return makers_.particleEffect ? makers_.particleEffect(name, definition) : nullptr;
}

void CSceneResourceFactory::SetParticleEffectSound(CParticleEffect& effect,
                                                   common::CInterfacePtr<IMemory> sound)
{
    // There is no result to report here: without a maker the sound reference is simply released
    // when the parameter goes out of scope.
    if (makers_.effectSound) {
        makers_.effectSound(effect, std::move(sound));
    }
}

std::unique_ptr<IResourceDefinitions> CSceneResourceFactory::MakeDefinitions(IQPAFile* archive,
                                                                             const std::string& folder)
{
    return makers_.definitions ? makers_.definitions(archive, folder) : nullptr;
}

}  // namespace lumboengine
