// What one flat sprite lends every node of its flat: the pictures and sounds
// that replace the flat's own by name, and the playback speed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "base/interface_ptr.h"
#include "base/memory.h"
#include "graphics/surface.h"

namespace partsengine {

// A sound a sound layer plays: the flat's bytes or a replacement the sprite chose.
class IFlatSoundCue {
public:
    virtual ~IFlatSoundCue() = default;
    virtual void Play() = 0;
};

// Makes the cue of a sound layer from the name it shows and the flat's bytes of
// that name; an empty result leaves the layer silent.
using FlatSoundCueMaker = std::function<std::shared_ptr<IFlatSoundCue>(
    const std::string& name, const common::CInterfacePtr<IMemory>& bytes)>;

struct SFlatNamePair {
    std::string replacement;
    // Empty when the replacement picture did not load: the flat's own shows then.
    common::CInterfacePtr<ISurface> surface;
    std::shared_ptr<IFlatSoundCue> cue;
};

struct SFlatSettings {
    // Keyed by the normalised name, so "a/b" and "a\\b" are one entry.
    using PairTable = std::unordered_map<std::string, std::unique_ptr<SFlatNamePair>>;

    const SFlatNamePair* FindCGPair(const std::string& name) const;
    const SFlatNamePair* FindSoundPair(const std::string& name) const;
    bool HasCGNamePair(const std::string& name) const { return FindCGPair(name) != nullptr; }
    // The replacement picture of a name; null without a pair or when it did not load.
    ISurface* GetCGSurface(const std::string& name) const;
    // The replacement picture's size; false, outputs untouched, without one.
    bool GetCGSize(const std::string& name, int32_t& width, int32_t& height) const;

    PairTable cgPairs;
    PairTable soundPairs;
    float speed = 1.0f;
};

}  // namespace partsengine
