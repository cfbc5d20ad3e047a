// The low-level parts object of a plain part: one sprite per state slot (0
// kept and saved, 1 normal, 2 on-cursor, 3 key-down), the sound cues of the
// states, the frame's draw of the three shown slots, and their save block,
// dump and definition data. A slot holds an empty CG sprite until one is
// asked for; until then it is made only when asked for, and the frame passes
// it by.
#pragma once

#include <cstdint>
#include <string>

#include "base/interface_ptr.h"
#include "parts/core/parts_sound.h"
#include "parts/core/parts_sprite.h"

namespace partsengine {

class CLLParts;

// Makes a sprite of one kind for a slot of this object; kinds built elsewhere
// (construction, flat, text, 3-D layer, movie) register theirs.
using SpriteKindMaker = SpritePtr (*)(CLLParts& owner);
void SetSpriteKindMaker(int32_t kind, SpriteKindMaker maker);
// The sprite of a kind; a CG sprite for a kind nobody makes.
SpritePtr MakeSprite(int32_t kind, CLLParts& owner);

class CLLParts final : public common::SuicideRefCounter<ILLParts> {
public:
    // The component may be null (a part of no tree): nothing is then suspended.
    CLLParts(int32_t partsNumber, CGUIComponent* component);
    ~CLLParts() override;
    CLLParts(const CLLParts&) = delete;
    CLLParts& operator=(const CLLParts&) = delete;

    static LLPartsPtr Create(CGUIComponent& component);

    void EnsureSprite(int32_t kind, int32_t slot) override;
    SpritePtr GetSprite(int32_t slot) const override;
    SpritePtr GetStateSprite(int32_t kind, int32_t slot) override;
    // Null for a slot whose empty CG sprite has not been asked for.
    CStateSprite* PeekSprite(int32_t slot) const override
    {
        return IsStateSlot(slot) ? slots_[slot].Get() : nullptr;
    }
    bool GetStateFallback() const override { return fallback_; }
    void SetStateFallback(bool on) override { fallback_ = on; }
    int32_t GetShownState(int32_t state) const override;
    int32_t GetCurrentState() const override { return current_; }
    void SetCurrentState(int32_t slot) override { current_ = slot; }
    int32_t GetStateSpriteWidth(int32_t slot) const override;
    int32_t GetStateSpriteHeight(int32_t slot) const override;
    void SetSoundName(const std::string& name, int32_t slot) override;
    std::string GetSoundName(int32_t slot) const override;
    void PlaySound() override;
    void PlayOnCursorSound() override;
    void PlaceStates(const CGUIModel& model, const SPartsDrawState& state, int32_t growWidth,
                     int32_t growHeight) override;
    void QueueStateSprites() override;
    void SuspendTextures() override;
    void ResumeTextures() override;
    bool Save(fileimage::CFileImageMaker& maker) const override;
    // A slot count above the four slots is refused.
    bool Load(int32_t version, fileimage::CFileImageAnalyser& analyser) override;
    bool Dump(const std::string& prefix, std::string& out) const override;
    bool LoadEX(int32_t partsVersion, int32_t exVersion, const common::CEXTreeReader& reader) override;

    int32_t GetPartsNumber() const { return partsNumber_; }
    CGUIComponent* GetComponent() const { return component_; }
    ISound* GetOnCursorCue() const { return onCursorCue_.Get(); }
    ISound* GetKeyDownCue() const { return keyDownCue_.Get(); }

private:
    // The component or one of its ancestors keeps its textures suspended.
    bool IsTextureSuspended() const;
    // The slot's sprite, its empty CG sprite made first when there is none.
    CStateSprite& MadeSlot(int32_t slot) const;
    // An empty CG sprite as the slot would make it, held by the caller.
    SpritePtr MakeEmptySlot(int32_t slot) const;
    // The slot's sprite, or a stand-in empty one kept in `standIn`: saving and
    // dumping a part leave its slots as they are.
    const CStateSprite& SlotOrStandIn(int32_t slot, SpritePtr& standIn) const;

    int32_t partsNumber_;
    std::string soundNames_[kStateSlotCount];
    int32_t current_ = 1;
    bool fallback_ = false;
    SoundPtr onCursorCue_;
    SoundPtr keyDownCue_;
    // Empty until asked for: a slot nobody asked for shows an empty CG sprite.
    mutable SpritePtr slots_[kStateSlotCount];
    // What the last SuspendTextures or ResumeTextures left slots 1-3 with, for
    // an empty CG sprite made later.
    bool emptySlotsSuspended_ = false;
    CGUIComponent* component_;
};

// Makes the parts views' low-level parts objects of this kind from now on.
void InstallLLPartsFactory();

}  // namespace partsengine
