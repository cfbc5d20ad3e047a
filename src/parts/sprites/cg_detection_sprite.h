// Sprite kind 25: a CG held only to be hit where its pixels are; it never
// enters the frame, so a part uses it as an invisible picture-shaped hit area.
#pragma once

#include <cstdint>
#include <string>

#include "base/geometry.h"
#include "parts/core/parts_sprite.h"
#include "parts/sprites/sprite_surface.h"

namespace partsengine {

class CCGDetectionSprite final : public common::SuicideRefCounter<CStateSprite> {
public:
    CCGDetectionSprite() = default;

    int32_t Kind() const override { return kSpriteKindCGDetection; }
    bool IsDirty() const override { return dirty_; }
    void ClearDirty() override { dirty_ = false; }
    void QueueSprites() override {}
    void Place(const SPartsDrawState& state) override;
    void SetMipmap(bool) override {}
    bool HasSprite() const override { return true; }
    // Always by the texel under the point.
    bool HitTest(int32_t x, int32_t y, const SPartsDrawState& state, bool pixelTest) override;
    int32_t Width() const override;
    int32_t Height() const override;
    void SuspendTexture() override {}
    void ResumeTexture() override {}
    void Tick(int32_t) override {}
    void Restart() override {}
    bool Save(fileimage::CFileImageMaker& maker) const override;
    bool Load(int32_t version, fileimage::CFileImageAnalyser& analyser, bool textureSuspended) override;
    bool Dump(const std::string& prefix, std::string& out) const override;
    bool LoadEX(int32_t partsVersion, const common::CEXTreeReader& reader, bool textureSuspended) override;
    void CollectSprites(EngineSpriteList&) const override {}
    bool GetDrawnCorners(float (&corners)[8]) const override;

    bool SetCG(const std::string& name);
    // Without a range check; marks a change only when something differs.
    void SetSurfaceArea(int32_t x, int32_t y, int32_t width, int32_t height);

    const std::string& GetCGName() const { return name_; }
    const common::CRect& GetSurfaceArea() const { return area_; }
    CSpriteSurface& Surface() { return surface_; }

private:
    std::string name_;
    CSpriteSurface surface_;
    common::CRect area_;
    bool dirty_ = true;
};

}  // namespace partsengine
