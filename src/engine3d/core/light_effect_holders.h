// What an instance holds of its light parameters and its particle effect: the
// job thread fills them while the main thread reads and replaces them, so
// each holder carries its own lock and hands out only copies or scoped access.
#pragma once

#include <memory>
#include <utility>

#include "base/thread.h"

namespace lumboengine {

class CLightParamList;
class CParticleEffect;

// An owned light parameter list. The deleter is a plain function so that
// holders can be declared where the list's class is not known.
using LightParamListDeleter = void (*)(CLightParamList*);
using LightParamListPtr = std::unique_ptr<CLightParamList, LightParamListDeleter>;

inline LightParamListPtr NoLightParamList()
{
    return LightParamListPtr(nullptr, [](CLightParamList*) {});
}

class CLightParamHolder {
public:
    CLightParamHolder() : list_(NoLightParamList()) {}
    CLightParamHolder(const CLightParamHolder&) = delete;
    CLightParamHolder& operator=(const CLightParamHolder&) = delete;

    // The old list is deleted outside the lock.
    void Set(LightParamListPtr list)
    {
        {
            thread::CCriticalLock lock(section_);
            std::swap(list_, list);
        }
    }
    LightParamListPtr Take()
    {
        LightParamListPtr taken = NoLightParamList();
        thread::CCriticalLock lock(section_);
        std::swap(list_, taken);
        return taken;
    }
    void Reset() { Set(NoLightParamList()); }
    bool IsEmpty() const
    {
        thread::CCriticalLock lock(section_);
        return list_ == nullptr;
    }
    // Runs the visitor with the list (null when none) while the lock is held.
    template <class Visitor>
    decltype(auto) Visit(Visitor&& visitor) const
    {
        thread::CCriticalLock lock(section_);
        return std::forward<Visitor>(visitor)(list_.get());
    }

private:
    mutable thread::CCriticalSection section_;
    LightParamListPtr list_;
};

class CParticleEffectHolder {
public:
    CParticleEffectHolder() = default;
    CParticleEffectHolder(const CParticleEffectHolder&) = delete;
    CParticleEffectHolder& operator=(const CParticleEffectHolder&) = delete;

    // The old effect is released outside the lock.
    void Set(std::shared_ptr<CParticleEffect> effect)
    {
        {
            thread::CCriticalLock lock(section_);
            std::swap(effect_, effect);
        }
    }
    std::shared_ptr<CParticleEffect> Get() const
    {
        thread::CCriticalLock lock(section_);
        return effect_;
    }
    void Reset() { Set(nullptr); }
    bool IsEmpty() const
    {
        thread::CCriticalLock lock(section_);
        return effect_ == nullptr;
    }

private:
    mutable thread::CCriticalSection section_;
    std::shared_ptr<CParticleEffect> effect_;
};

}  // namespace lumboengine
