// Sprite kinds 20 and 21: a CG cut to the fraction numerator / denominator of
// its width (horizontal gauge) or height (vertical gauge), filling from the
// left or the bottom, from the other end when reversed.
#pragma once

#include <cstdint>
#include <string>

#include "base/geometry.h"
#include "parts/core/parts_sprite.h"
#include "parts/sprites/sprite_surface.h"

namespace partsengine {

// Does the work for both gauge kinds; the classes derived from it add only the direction and their
// kind number. A changed fraction, direction or area shows on the surface only after the next
// Place.
class CGaugeSprite : public common::SuicideRefCounter<CStateSprite> {
public:
    bool IsDirty() const override { return dirty_; }
    void ClearDirty() override { dirty_ = false; }
    void QueueSprites() override { surface_.QueueSprites(); }
    void Place(const SPartsDrawState& state) override;
    void SetMipmap(bool on) override { surface_.SetMipmap(on); }
    // True while the surface holds an engine sprite, even when the fraction is 0 and Place hides
    // it.
    bool HasSprite() const override { return surface_.HasEngineSprite(); }
    bool HitTest(int32_t x, int32_t y, const SPartsDrawState& state, bool pixelTest) override;
    // Of the whole gauge, before any cut.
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

    // The name already set succeeds without loading again. A failed load returns false and keeps
    // the old name.
    bool SetCG(const std::string& name);
    // Values are stored as given, and the getters return them so; limiting to the range 0 to
    // denominator happens only when the cut is worked out.
    void SetFraction(float numerator, float denominator);
    void SetReverse(bool reverse);
    // Takes any values without a range check and marks a change only when the rectangle differs.
    void SetSurfaceArea(int32_t x, int32_t y, int32_t width, int32_t height);

    const std::string& GetCGName() const { return name_; }
    float GetNumerator() const { return numerator_; }
    float GetDenominator() const { return denominator_; }
    bool GetReverse() const { return reverse_; }
    const common::CRect& GetSurfaceArea() const { return area_; }
    CSpriteSurface& Surface() { return surface_; }

protected:
    // Protected, so a gauge is made only through a derived class that fixes the direction.
    explicit CGaugeSprite(bool vertical) : vertical_(vertical) {}

private:
    // Chosen at construction and not saved, since the sprite kind already implies it.
    bool vertical_;
    std::string name_;
    // Starts at 100 of 100, so a new gauge shows its whole CG until a fraction is set.
    float numerator_ = 100.0f;
    float denominator_ = 100.0f;
    bool reverse_ = false;
    CSpriteSurface surface_;
    common::CRect area_;
    // Starts true, so a new sprite counts as changed until ClearDirty is called.
    bool dirty_ = true;
};

class CHGaugeSprite final : public CGaugeSprite {
public:
    CHGaugeSprite() : CGaugeSprite(false) {}
    int32_t Kind() const override { return kSpriteKindHGauge; }
};

class CVGaugeSprite final : public CGaugeSprite {
public:
    CVGaugeSprite() : CGaugeSprite(true) {}
    int32_t Kind() const override { return kSpriteKindVGauge; }
};

}  // namespace partsengine
