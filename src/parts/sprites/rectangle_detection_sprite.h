// Sprite kind 23: an invisible hit area without a picture, either an upright
// rectangle placed like the part or four free corners in screen pixels around
// the part's projected origin.
#pragma once

#include <cstdint>
#include <string>

#include "base/geometry.h"
#include "parts/core/parts_sprite.h"
#include "parts/core/projection.h"

namespace partsengine {

class CRectangleDetectionSprite final : public common::SuicideRefCounter<CStateSprite> {
public:
    CRectangleDetectionSprite() = default;

    int32_t Kind() const override { return kSpriteKindRectangleDetection; }
    bool IsDirty() const override { return false; }
    void ClearDirty() override {}
    void QueueSprites() override {}
    void Place(const SPartsDrawState&) override {}
    void SetMipmap(bool) override {}
    bool HasSprite() const override { return true; }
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
    bool GetDrawnCorners(float (&)[8]) const override { return false; }

    // Rectangle mode with the corners of a width x height rectangle.
    void SetRectangle(int32_t width, int32_t height);
    // Quadrilateral mode: left-top, right-top, left-bottom, right-bottom.
    void SetQuadrilateral(const SPoint2 corners[4]);
    void SetSurfaceArea(int32_t x, int32_t y, int32_t width, int32_t height);
    // Set by the low-level parts object to follow the part's size.
    void SetCorners(const SPoint2 corners[4]) { std::copy(corners, corners + 4, corners_); }

    bool IsRectangleMode() const { return rectangleMode_; }
    const SPoint2* GetCorners() const { return corners_; }
    const common::CRect& GetSurfaceArea() const { return area_; }
    // While set the corners follow the part's size each frame.
    bool IsAutoSize() const { return autoSize_; }
    void SetAutoSize(bool on) { autoSize_ = on; }

private:
    SPoint2 corners_[4] = {{0, 0}, {0, 0}, {0, 0}, {0, 0}};
    common::CRect area_;
    bool rectangleMode_ = true;
    bool autoSize_ = true;
};

}  // namespace partsengine
