/*
 * Plays the short sounds of parts through the sound engine's channel manager. A cue keeps only its
 * set number and a name or a block of bytes, and looks the manager up anew at each Play, so it can
 * be made before the engine exists. InitPartsSoundSets gives both sets their playing rules, and
 * ReleasePartsSoundSets empties them through the same list.
 */
#include "parts/core/parts_sound.h"

#include <utility>

#include "sound/channel_manager.h"
#include "sound/tamber_sound_engine.h"

namespace partsengine {

namespace {

constexpr int kPartsSets[] = {kAnimationSoundSet, kSystemSoundSet};
constexpr int kPartsSetInterval = 50;

// Null while there is no engine; each caller checks for it.
tamber::CChannelManager* ChannelManager()
{
    tamber::CTamberSoundEngine* engine = tamber::GetSoundEngine();
    return engine != nullptr ? engine->Channels() : nullptr;
}

class CSound : public common::SuicideRefCounter<ISound> {
public:
    CSound(int set, std::string name, common::CInterfacePtr<IMemory> bytes)
        : set_(set), name_(std::move(name)), bytes_(std::move(bytes))
    {
    }

    bool Play() override
    {
        tamber::CChannelManager* channels = ChannelManager();
        if (channels == nullptr) {
            return false;
        }
        // Bytes win over the name; a cue made from memory has an empty name.
        if (bytes_) {
            const int32_t size = bytes_->GetSize();
            // The size is checked before the cast: a negative one would turn into a huge size_t.
            return size > 0 &&
                   channels->PlayFromMemory(set_, bytes_->GetData(), static_cast<size_t>(size), 0);
        }
        return channels->PlayByName(set_, name_, std::string());
    }

private:
    const int set_;
    const std::string name_;
    const common::CInterfacePtr<IMemory> bytes_;
};

SoundPtr MakeNamed(int set, const std::string& name)
{
    if (name.empty()) {
        return {};
    }
    // The empty bytes pointer is what sends Play down the by-name path.
    return SoundPtr(new CSound(set, name, {}));
}

}  // namespace

SoundPtr MakeSoundByName(const std::string& name)
{
    return MakeNamed(kAnimationSoundSet, name);
}

SoundPtr MakeSystemSoundByName(const std::string& name)
{
    return MakeNamed(kSystemSoundSet, name);
}

SoundPtr MakeSoundFromMemory(common::CInterfacePtr<IMemory> bytes)
{
    if (!bytes) {
        return {};
    }
    return SoundPtr(new CSound(kAnimationSoundSet, std::string(), std::move(bytes)));
}

void InitPartsSoundSets()
{
    tamber::CChannelManager* channels = ChannelManager();
    if (channels == nullptr) {
        return;
    }
    tamber::CMultiChannelSetMap& sets = channels->SetRegistry();
    // Held over the whole loop, so that the lookup and the settings of both sets happen under one
    // lock.
    thread::CCriticalLock lock(sets.Section());
    for (int number : kPartsSets) {
        tamber::CMultiChannelSet* set = sets.GetOrCreate(number);
        set->minimumInterval = kPartsSetInterval;
        set->allowOverlap = true;
    }
}

void ReleasePartsSoundSets()
{
    tamber::CChannelManager* channels = ChannelManager();
    if (channels == nullptr) {
        return;
    }
    for (int number : kPartsSets) {
        channels->ReleaseMultiChannelSet(number);
    }
}

}  // namespace partsengine
