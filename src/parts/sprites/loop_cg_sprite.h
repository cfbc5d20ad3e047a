// Sprite kind 18: a numbered series of CGs played as a loop, one frame shown at
// a time, the next every frame time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/geometry.h"
#include "parts/core/parts_sprite.h"
#include "parts/sprites/sprite_surface.h"

namespace partsengine {

// Every frame is a picture of its own; a series longer than this (from save or
// definition data) is refused before anything is loaded.
inline constexpr int32_t kMaxLoopCGFrames = 4096;

class CLoopCGSprite final : public common::SuicideRefCounter<CStateSprite> {
public:
    CLoopCGSprite() = default;

    int32_t Kind() const override { return kSpriteKindLoopCG; }
    bool IsDirty() const override { return dirty_; }
    void ClearDirty() override { dirty_ = false; }
    void QueueSprites() override;
    void Place(const SPartsDrawState& state) override;
    void SetMipmap(bool on) override;
    bool HasSprite() const override;
    bool HitTest(int32_t x, int32_t y, const SPartsDrawState& state, bool pixelTest) override;
    // Of the current frame; 0 while there is none.
    int32_t Width() const override;
    int32_t Height() const override;
    void SuspendTexture() override;
    void ResumeTexture() override;
    void Tick(int32_t elapsed) override;
    // The next tick does not count; the frame stays.
    void Restart() override;
    bool Save(fileimage::CFileImageMaker& maker) const override;
    bool Load(int32_t version, fileimage::CFileImageAnalyser& analyser, bool textureSuspended) override;
    bool Dump(const std::string& prefix, std::string& out) const override;
    bool LoadEX(int32_t partsVersion, const common::CEXTreeReader& reader, bool textureSuspended) override;
    void CollectSprites(EngineSpriteList& out) const override;
    bool GetDrawnCorners(float (&corners)[8]) const override;

    // The CGs named by the format with start .. start + count - 1, each loaded
    // now. An equal series only restarts at frame 0; a frame that fails to load,
    // or a count above kMaxLoopCGFrames, ends it with false and the old values kept.
    bool SetSequence(const std::string& name, int32_t start, int32_t count, int32_t frameTime);
    void SetSurfaceArea(int32_t x, int32_t y, int32_t width, int32_t height);

    const std::string& GetCGName() const { return name_; }
    int32_t GetStart() const { return start_; }
    int32_t GetCount() const { return count_; }
    int32_t GetFrameTime() const { return frameTime_; }
    int32_t GetCurrentFrame() const { return current_; }
    int32_t GetFrameCount() const { return static_cast<int32_t>(frames_.size()); }
    const common::CRect& GetSurfaceArea() const { return area_; }

private:
    const CSpriteSurface* CurrentFrame() const;

    std::vector<std::unique_ptr<CSpriteSurface>> frames_;
    std::string name_;
    int32_t start_ = 0;
    int32_t count_ = 0;
    int32_t frameTime_ = 0;
    bool skipNextTick_ = true;
    int32_t remainder_ = 0;
    int32_t current_ = 0;
    common::CRect area_;
    bool dirty_ = true;
    bool textureSuspended_ = false;
};

}  // namespace partsengine
