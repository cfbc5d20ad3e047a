// Stand-ins for the model classes the resource manager makes through its
// object factory: each records what it was made from and counts its deaths.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/ex_reader.h"
#include "engine3d/core/resource_factories.h"
#include "engine3d/core/resource_manager.h"

namespace resourcetest {

// Inline, so every test file that includes this header shares one counter; atomic, because the
// last release may happen on another thread.
inline std::atomic<int> g_deaths{0};

// One class for all three kinds: the tests only look at names, bytes and counts.
class CFakeResource : public lumboengine::CResourceCacheObject<CFakeResource> {
public:
    CFakeResource(std::string name, lumboengine::CResourceCacheBase* cache)
        : CResourceCacheObject(std::move(name), cache)
    {
    }

    std::vector<uint8_t> bytes;
    // These fields hold what the factory was asked for. They keep their defaults when the object
    // comes straight from MakeFake.
    bool combine = false;
    bool build = false;
    bool hadDefinition = false;
    int applied = 0;

protected:
    // Protected, so a test cannot delete a fake or put it on the stack: it has to die through
    // Release, which is what the counter measures.
    ~CFakeResource() override { ++g_deaths; }
};

using FakePtr = common::CInterfacePtr<CFakeResource>;

// A new object starts with a count of 1 and the pointer takes over that reference, so the result
// has exactly one owner. The cache passed in is only linked to; nothing is inserted into it.
inline FakePtr MakeFake(const std::string& name, lumboengine::CResourceCacheBase* cache)
{
    return FakePtr(new CFakeResource(name, cache));
}

// Looks entries up in a map it does not own. The map belongs to CFakeFactory, so the factory has
// to outlive these definitions.
class CFakeDefinitions : public lumboengine::IResourceDefinitions {
public:
    explicit CFakeDefinitions(std::map<std::string, IEXTreeReader*>* entries) : entries_(entries) {}
    IEXTreeReader* FindEntry(const std::string& name) override
    {
        const auto found = entries_->find(name);
        return found != entries_->end() ? found->second : nullptr;
    }
    // Ignores the new text and answers like FindEntry, so a name that is not in the map gives null
    // here too.
    IEXTreeReader* ReplaceEntryText(const std::string& name, const std::string&) override
    {
        return FindEntry(name);
    }

private:
    std::map<std::string, IEXTreeReader*>* entries_;
};

// Makes a CFakeResource for each kind and keeps the inputs of the latest call. Tests set the fail
// flags to make a load return nothing.
class CFakeFactory : public lumboengine::IResourceObjectFactory {
public:
    using EntryPtr = lumboengine::CResourceCacheBase::EntryPtr;

    EntryPtr MakePolyData(const lumboengine::SPolyDataLoad& load) override
    {
        // Counted and recorded before the failure check, so a test can see that a failed load did
        // reach the factory and with which bytes.
        ++polyLoads;
        lastPolyBytes.assign(load.data, load.data + load.size);
        lastPolyFile = load.fileName;
        if (failLoads) {
            return {};
        }
        FakePtr made = MakeFake(load.name, load.cache);
        // Copies the bytes, since load.data is only a pointer to the caller's buffer.
        made->bytes = lastPolyBytes;
        made->combine = load.combine;
        made->hadDefinition = load.definition != nullptr;
        // Erase turns the typed pointer into the untyped entry pointer that the interface returns;
        // move hands over the reference without changing the count.
        return lumboengine::CResourceCache<CFakeResource>::Erase(std::move(made));
    }
    EntryPtr MakeMotionData(const std::string& name, lumboengine::CResourceCacheBase* cache,
                            const uint8_t* data, size_t size, IEXTreeReader* definition) override
    {
        ++motionLoads;
        if (failLoads) {
            return {};
        }
        FakePtr made = MakeFake(name, cache);
        made->bytes.assign(data, data + size);
        made->hadDefinition = definition != nullptr;
        return lumboengine::CResourceCache<CFakeResource>::Erase(std::move(made));
    }
    EntryPtr MakeConstMeshList(const std::string& name, lumboengine::CResourceCacheBase* cache,
                               lumboengine::CResourceCacheEntry&, bool build, void*) override
    {
        // Unlike the two loads above, this one ignores failLoads and always makes an object.
        ++meshBuilds;
        FakePtr made = MakeFake(name, cache);
        made->build = build;
        return lumboengine::CResourceCache<CFakeResource>::Erase(std::move(made));
    }
    bool ApplyModelDefinition(lumboengine::CResourceCacheEntry& polyData, IEXTreeReader*) override
    {
        // The cast holds because this factory makes nothing but CFakeResource, so every entry
        // handed back to it is one.
        ++static_cast<CFakeResource&>(polyData).applied;
        return true;
    }
    bool ApplyMotionDefinition(lumboengine::CResourceCacheEntry& motionData, IEXTreeReader*) override
    {
        ++static_cast<CFakeResource&>(motionData).applied;
        return true;
    }
    // The effect belongs to other classes: the fake hands out a token that
    // stands for it and keeps what it was made from.
    std::shared_ptr<lumboengine::CParticleEffect> MakeParticleEffect(const std::string& name,
                                                                     IEXTreeReader* definition) override
    {
        effectName = name;
        effectHadDefinition = definition != nullptr;
        if (failEffects) {
            return {};
        }
        // Uses the aliasing constructor with an empty owner: the pointer is not null, so it tests
        // as true, but it owns nothing and will delete nothing. It points at effectToken, an int,
        // so it may be compared or passed on but never used as an effect.
        return std::shared_ptr<lumboengine::CParticleEffect>(
            std::shared_ptr<void>(), reinterpret_cast<lumboengine::CParticleEffect*>(&effectToken));
    }
    void SetParticleEffectSound(lumboengine::CParticleEffect&, common::CInterfacePtr<IMemory> sound) override
    {
        effectSound = std::move(sound);
    }
    std::unique_ptr<lumboengine::IResourceDefinitions> MakeDefinitions(IQPAFile*,
                                                                       const std::string& folder) override
    {
        definitionFolder = folder;
        // Passes the map's address and not a copy, so entries a test adds after this call are
        // still found.
        return std::make_unique<CFakeDefinitions>(&definitions);
    }

    // The counters are atomic so that loads on several threads are each counted.
    std::atomic<int> polyLoads{0};
    std::atomic<int> motionLoads{0};
    std::atomic<int> meshBuilds{0};
    bool failLoads = false;
    std::vector<uint8_t> lastPolyBytes;
    std::string lastPolyFile;
    std::string definitionFolder;
    std::map<std::string, IEXTreeReader*> definitions;
    int effectToken = 0;
    bool failEffects = false;
    std::string effectName;
    bool effectHadDefinition = false;
    common::CInterfacePtr<IMemory> effectSound;
};

}  // namespace resourcetest
