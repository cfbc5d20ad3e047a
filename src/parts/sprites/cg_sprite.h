// Sprite kind 17: one CG of the picture archive, optionally mirrored. The kind
// a state slot holds unless something else is asked for.
#pragma once

#include <cstdint>
#include <string>

#include "base/geometry.h"
#include "parts/core/parts_sprite.h"
#include "parts/sprites/sprite_surface.h"

namespace partsengine {

class CCGSprite final : public common::SuicideRefCounter<CStateSprite> {
public:
    CCGSprite() = default;

    int32_t Kind() const override { return kSpriteKindCG; }
    bool IsDirty() const override { return dirty_; }
    void ClearDirty() override { dirty_ = false; }
    void QueueSprites() override { surface_.QueueSprites(); }
    void Place(const SPartsDrawState& state) override;
    void SetMipmap(bool on) override { surface_.SetMipmap(on); }
    bool HasSprite() const override { return surface_.HasEngineSprite(); }
    bool HitTest(int32_t x, int32_t y, const SPartsDrawState& state, bool pixelTest) override;
    int32_t Width() const override;
    int32_t Height() const override;
    void SuspendTexture() override { surface_.SetTextureSuspended(true); }
    void ResumeTexture() override { surface_.SetTextureSuspended(false); }
    void Tick(int32_t) override {}
    void Restart() override {}
    bool Save(fileimage::CFileImageMaker& maker) const override;
    bool Load(int32_t version, fileimage::CFileImageAnalyser& analyser, bool textureSuspended) override;
    bool Dump(const std::string& prefix, std::string& out) const override;
    bool LoadEX(int32_t partsVersion, const common::CEXTreeReader& reader, bool textureSuspended) override;
    void CollectSprites(EngineSpriteList& out) const override { out.push_back(surface_.GetEngineSprite()); }
    bool GetDrawnCorners(float (&corners)[8]) const override;

    // Modes 0 as it is, 1 mirrored left-right, 2 upside down. The same name and
    // mode again changes nothing; an unknown CG fails with nothing changed.
    bool SetCG(const std::string& name, uint8_t mode);
    // Loaded by the CG manager's worker; shown once it has arrived.
    bool SetCGAsync(const std::string& name);
    // Stored only when all four are 0 or more.
    void SetSurfaceArea(int32_t x, int32_t y, int32_t width, int32_t height);

    const std::string& GetCGName() const { return name_; }
    uint8_t GetTransformMode() const { return mode_; }
    const common::CRect& GetSurfaceArea() const { return area_; }
    CSpriteSurface& Surface() { return surface_; }

private:
    bool SetCGWith(const std::string& name, uint8_t mode, bool async);

    std::string name_;
    uint8_t mode_ = 0;
    CSpriteSurface surface_;
    common::CRect area_;
    bool dirty_ = true;
};

// The corners an engine sprite was last drawn with, in the interface's order.
bool DrawnCornersOf(const CSpriteSurface& surface, float (&corners)[8]);

}  // namespace partsengine
