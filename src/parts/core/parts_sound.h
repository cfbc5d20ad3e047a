// The short sounds of parts: on-cursor and click sounds (multi-channel set 3)
// and the sounds of flat animations (set 2), played on a free channel of their
// set of the sound engine.
#pragma once

#include <string>

#include "base/interface.h"
#include "base/interface_ptr.h"
#include "base/memory.h"

namespace partsengine {

inline constexpr int kAnimationSoundSet = 2;
inline constexpr int kSystemSoundSet = 3;

class ISound : public IInterface {
public:
    // False when the sound engine has no channel manager or cannot play it.
    virtual bool Play() = 0;

protected:
    ~ISound() = default;
};

using SoundPtr = common::CInterfacePtr<ISound>;

// Empty for an empty name: a part keeps no cue for a state without sound.
SoundPtr MakeSoundByName(const std::string& name);
SoundPtr MakeSystemSoundByName(const std::string& name);
// The cue holds a reference to the bytes, so they live as long as it does;
// empty without bytes.
SoundPtr MakeSoundFromMemory(common::CInterfacePtr<IMemory> bytes);

// Sets 2 and 3 made with their minimum interval 50 and overlap allowed.
void InitPartsSoundSets();
// Stops and empties sets 2 and 3.
void ReleasePartsSoundSets();

}  // namespace partsengine
