// Stand-in state sprites and low-level parts objects for the parts core's
// tests: they keep what they are given and record what the core asks of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/interface.h"
#include "parts/core/parts_sprite.h"

namespace partstest {

// Every call the core makes on a stand-in, in order, as "number:slot:what".
std::vector<std::string>& PartsCalls();

// A state sprite that draws nothing: tests set its public fields to choose what it answers, and
// read others to see what it was asked. Only QueueSprites writes to the shared call list; the rest
// is kept in the fields.
class CRecordingSprite : public common::SuicideRefCounter<partsengine::CStateSprite> {
public:
    CRecordingSprite(int32_t kind, int32_t number, int32_t slot) : kind_(kind), number_(number), slot_(slot)
    {
    }

    int32_t Kind() const override { return kind_; }
    // Never dirty, so no redraw can be traced to this sprite's own state.
    bool IsDirty() const override { return false; }
    void ClearDirty() override {}
    void QueueSprites() override;
    void Place(const partsengine::SPartsDrawState& state) override;
    void SetMipmap(bool) override {}
    bool HasSprite() const override { return hasSprite; }
    bool HitTest(int32_t x, int32_t y, const partsengine::SPartsDrawState&, bool pixelTest) override
    {
        // Counted on every call, hit or miss.
        ++hitTests;
        pixelTested = pixelTest;
        // The right and bottom edges are outside: with a width of 10, x = 9 hits and x = 10
        // misses. The position in the draw state is ignored, so x and y are taken as relative to
        // the sprite. Pixel tests get the same rectangle answer.
        return hasSprite && x >= 0 && y >= 0 && x < width && y < height;
    }
    int32_t Width() const override { return width; }
    int32_t Height() const override { return height; }
    void SuspendTexture() override { suspended = true; }
    void ResumeTexture() override { suspended = false; }
    // Adds up over calls: ticks of 16 and 17 leave 33. Restart does not reset the sum.
    void Tick(int32_t elapsed) override { ticked += elapsed; }
    void Restart() override { ++restarts; }
    bool Save(fileimage::CFileImageMaker& maker) const override;
    bool Load(int32_t version, fileimage::CFileImageAnalyser& analyser, bool textureSuspended) override;
    bool Dump(const std::string& prefix, std::string& out) const override;
    // Reports success without reading the tree, so the fields keep their values.
    bool LoadEX(int32_t, const common::CEXTreeReader&, bool) override { return true; }
    void CollectSprites(partsengine::EngineSpriteList&) const override {}
    bool GetDrawnCorners(float (&out)[8]) const override;
    // A stand-in of the 3-D layer kind holds the drawer it is given.
    bool SetDrawPlugin(IDrawD3DPlugin* plugin) override
    {
        // Any other kind refuses the drawer, returning false and holding null.
        drawPlugin = kind_ == partsengine::kSpriteKind3DLayer ? plugin : nullptr;
        return kind_ == partsengine::kSpriteKind3DLayer;
    }
    // Returns true only for the 3-D layer kind, even when no drawer was held.
    bool ClearDrawPlugin() override { return SetDrawPlugin(nullptr); }
    IDrawD3DPlugin* GetDrawPlugin() const override { return drawPlugin; }

    // Width and Height report these even while hasSprite is false; it is the owning
    // CRecordingLLParts that then answers 0 for the slot.
    int32_t width = 0;
    int32_t height = 0;
    bool hasSprite = false;
    bool suspended = false;
    int32_t ticked = 0;
    int32_t restarts = 0;
    int32_t hitTests = 0;
    // A plain pointer: no reference is taken, so the drawer must outlive its use here.
    IDrawD3DPlugin* drawPlugin = nullptr;
    // The pixel-hit flag of the last hit test.
    bool pixelTested = false;
    bool drawnVisible = false;
    // Stays -1 until the first Place, which tells a sprite never placed from one placed with alpha
    // 0.
    int32_t drawnAlpha = -1;
    // Set once drawn: the corners the last draw placed.
    bool drawn = false;
    // Filled by the test, as nothing in this class writes it; GetDrawnCorners hands it out once
    // drawn is set.
    float corners[8] = {};

private:
    // Fixed for the object's life. A slot changes kind by getting a new sprite, which is why
    // EnsureSprite replaces the object.
    int32_t kind_;
    int32_t number_;
    int32_t slot_;
};

// Holds one sprite and one sound name per state slot. Slot arguments index those arrays unchecked,
// so they must lie from 0 to below kStateSlotCount. Placing, queueing and suspending start at slot
// 1, while saving and loading cover slot 0 as well.
class CRecordingLLParts : public common::SuicideRefCounter<partsengine::ILLParts> {
public:
    explicit CRecordingLLParts(int32_t number);

    void EnsureSprite(int32_t kind, int32_t slot) override;
    partsengine::SpritePtr GetSprite(int32_t slot) const override;
    partsengine::SpritePtr GetStateSprite(int32_t kind, int32_t slot) override;
    bool GetStateFallback() const override { return fallback_; }
    void SetStateFallback(bool on) override { fallback_ = on; }
    int32_t GetShownState(int32_t state) const override;
    int32_t GetCurrentState() const override { return current_; }
    // Takes effect at the next PlaceStates, which works out the visible slot from it; sprites
    // already placed do not change.
    void SetCurrentState(int32_t slot) override { current_ = slot; }
    int32_t GetStateSpriteWidth(int32_t slot) const override;
    int32_t GetStateSpriteHeight(int32_t slot) const override;
    void SetSoundName(const std::string& name, int32_t slot) override;
    std::string GetSoundName(int32_t slot) const override { return sounds_[slot]; }
    void PlaySound() override;
    void PlayOnCursorSound() override;
    void PlaceStates(const partsengine::CGUIModel& model, const partsengine::SPartsDrawState& state,
                     int32_t growWidth, int32_t growHeight) override;
    void QueueStateSprites() override;
    void SuspendTextures() override;
    void ResumeTextures() override;
    bool Save(fileimage::CFileImageMaker& maker) const override;
    bool Load(int32_t version, fileimage::CFileImageAnalyser& analyser) override;
    bool Dump(const std::string& prefix, std::string& out) const override;
    // Succeeds without reading anything, leaving slots and sounds as they are.
    bool LoadEX(int32_t, int32_t, const common::CEXTreeReader&) override { return true; }

    // The stand-in sprite of a slot, for setting what it shows.
    CRecordingSprite* Sprite(int32_t slot) const;
    int32_t soundChanges = 0;

private:
    int32_t number_;
    bool fallback_ = true;
    int32_t current_ = 1;
    // Slot 2 holds the name PlayOnCursorSound logs and slot 3 the one PlaySound logs. Save and
    // Load leave the names out.
    std::string sounds_[partsengine::kStateSlotCount];
    // Never null once the constructor has run.
    partsengine::SpritePtr slots_[partsengine::kStateSlotCount];
};

// Installs the stand-ins as the parts views' factory for the scope's life.
class CRecordingPartsScope {
public:
    CRecordingPartsScope();
    ~CRecordingPartsScope();
    CRecordingPartsScope(const CRecordingPartsScope&) = delete;
    CRecordingPartsScope& operator=(const CRecordingPartsScope&) = delete;

private:
    // The factory in place before this scope, put back by the destructor. Copying is deleted
    // because a copy would put it back a second time.
    partsengine::LLPartsFactory previous_;
};

}  // namespace partstest
