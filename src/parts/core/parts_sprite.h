// What the parts core asks of the sprites a plain part shows and of the
// low-level parts object that holds them. The concrete kinds live with the
// sprites; the core reaches them only through these two interfaces and the
// one factory below.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/interface.h"
#include "base/interface_ptr.h"
#include "parts/core/parts_types.h"

namespace common {
class CEXTreeReader;
}

namespace fileimage {
class CFileImageMaker;
class CFileImageAnalyser;
}  // namespace fileimage

namespace vosket {
class CSprite;
}

class IDrawD3DPlugin;

namespace partsengine {

class CGUIComponent;
class CGUIModel;
struct SPartsDrawState;

// Slot 0 is kept and saved but never drawn; 1 normal, 2 on-cursor, 3 key-down.
inline constexpr int32_t kStateSlotCount = 4;
inline constexpr bool IsStateSlot(int32_t slot)
{
    return slot >= 0 && slot < kStateSlotCount;
}

using EngineSpriteList = std::vector<std::shared_ptr<vosket::CSprite>>;

// One state sprite of a part (not the graph engine's vosket::CSprite, which it
// holds). Counted; concrete kinds derive from
// common::SuicideRefCounter<CStateSprite>.
class CStateSprite : public IInterface {
public:
    virtual int32_t Kind() const = 0;
    virtual bool IsDirty() const = 0;
    virtual void ClearDirty() = 0;
    // A frame runs Place, then QueueSprites. Place computes where the sprite
    // shows from the part's draw state (corners, colour, clip) and draws
    // nothing; QueueSprites puts the engine sprite(s) into this frame's draw
    // list when there is something to show.
    virtual void QueueSprites() = 0;
    virtual void Place(const SPartsDrawState& state) = 0;
    virtual void SetMipmap(bool on) = 0;
    virtual bool HasSprite() const = 0;
    // x and y in screen pixels as the input reports them.
    virtual bool HitTest(int32_t x, int32_t y, const SPartsDrawState& state, bool pixelTest) = 0;
    virtual int32_t Width() const = 0;
    virtual int32_t Height() const = 0;
    virtual void SuspendTexture() = 0;
    virtual void ResumeTexture() = 0;
    virtual void Tick(int32_t elapsed) = 0;
    virtual void Restart() = 0;
    virtual bool Save(fileimage::CFileImageMaker& maker) const = 0;
    virtual bool Load(int32_t version, fileimage::CFileImageAnalyser& analyser, bool textureSuspended) = 0;
    virtual bool Dump(const std::string& prefix, std::string& out) const = 0;
    virtual bool LoadEX(int32_t partsVersion, const common::CEXTreeReader& reader, bool textureSuspended) = 0;
    virtual void CollectSprites(EngineSpriteList& out) const = 0;
    // The four screen corners it was last drawn with (top-left, top-right,
    // bottom-left, bottom-right, x then y); false when it has not been drawn.
    virtual bool GetDrawnCorners(float (&corners)[8]) const = 0;
    // The drawer the 3-D engine attaches to a 3-D layer's engine sprite; the
    // other kinds take none and answer false.
    virtual bool SetDrawPlugin(IDrawD3DPlugin* plugin)
    {
        (void)plugin;
        return false;
    }
    virtual bool ClearDrawPlugin() { return false; }
    virtual IDrawD3DPlugin* GetDrawPlugin() const { return nullptr; }

protected:
    ~CStateSprite() = default;
};

using SpritePtr = common::CInterfacePtr<CStateSprite>;

// The four state slots of a plain part, with their sound names and cues.
class ILLParts : public IInterface {
public:
    // Makes the slot's sprite one of that kind unless it already is; an unknown
    // kind gives a CG sprite. Slots outside 0-3 are never passed.
    virtual void EnsureSprite(int32_t kind, int32_t slot) = 0;
    // A new holder of the slot's sprite.
    virtual SpritePtr GetSprite(int32_t slot) const = 0;
    // EnsureSprite, then the slot's sprite.
    virtual SpritePtr GetStateSprite(int32_t kind, int32_t slot) = 0;
    // The slot's sprite without a new holder: the slot keeps it. For the
    // frame's walk on the parts engine's thread, the only one that changes
    // the slots, so the walk pays no lock and no count per look.
    virtual CStateSprite* PeekSprite(int32_t slot) const { return GetSprite(slot).Get(); }

    // "クリップ許可": while set, a state without a sprite to show falls back.
    virtual bool GetStateFallback() const = 0;
    virtual void SetStateFallback(bool on) = 0;
    virtual int32_t GetShownState(int32_t state) const = 0;
    // The slot shown now (1 when made).
    virtual int32_t GetCurrentState() const = 0;
    virtual void SetCurrentState(int32_t slot) = 0;
    // 0 when the slot's sprite has no engine sprite.
    virtual int32_t GetStateSpriteWidth(int32_t slot) const = 0;
    virtual int32_t GetStateSpriteHeight(int32_t slot) const = 0;

    // Remakes the slot's cue only when the name changed.
    virtual void SetSoundName(const std::string& name, int32_t slot) = 0;
    virtual std::string GetSoundName(int32_t slot) const = 0;
    // The key-down cue, when it has a name and a cue.
    virtual void PlaySound() = 0;
    virtual void PlayOnCursorSound() = 0;

    // Places slots 1-3 for the frame; only the shown slot stays visible.
    virtual void PlaceStates(const CGUIModel& model, const SPartsDrawState& state, int32_t growWidth,
                             int32_t growHeight) = 0;
    // Queues the sprites of slots 1-3, in slot order.
    virtual void QueueStateSprites() = 0;
    virtual void SuspendTextures() = 0;
    virtual void ResumeTextures() = 0;

    virtual bool Save(fileimage::CFileImageMaker& maker) const = 0;
    virtual bool Load(int32_t version, fileimage::CFileImageAnalyser& analyser) = 0;
    virtual bool Dump(const std::string& prefix, std::string& out) const = 0;
    virtual bool LoadEX(int32_t partsVersion, int32_t exVersion, const common::CEXTreeReader& reader) = 0;

protected:
    ~ILLParts() = default;
};

using LLPartsPtr = common::CInterfacePtr<ILLParts>;

// Makes the low-level parts object of a component's parts view; the sprites
// install theirs at start-up. Empty while none is installed.
using LLPartsFactory = LLPartsPtr (*)(CGUIComponent& component);
void SetLLPartsFactory(LLPartsFactory factory);
LLPartsFactory GetLLPartsFactory();
LLPartsPtr MakeLLParts(CGUIComponent& component);

}  // namespace partsengine
