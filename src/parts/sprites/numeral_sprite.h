// Sprite kind 22: an integer shown as a row of glyphs, each a drawing surface of
// its own: one CG per glyph, a CG strip cut by widths, or text in a font. Any
// change lays the row out again.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/geometry.h"
#include "images/text_surface_property.h"
#include "parts/core/parts_sprite.h"
#include "parts/sprites/sprite_surface.h"

namespace partsengine {

// Digits a number is padded to at most: a count from save or program data
// beyond it would make a glyph surface per digit.
inline constexpr int32_t kMaxNumeralDigits = 16;
// Glyphs 0-9 are the digits, then these two.
inline constexpr int32_t kNumeralMinusGlyph = 10;
inline constexpr int32_t kNumeralCommaGlyph = 11;
inline constexpr int32_t kNumeralGlyphCount = 12;

// The glyphs of a value, most significant first: digits padded to the count,
// commas every three digits, a minus in front. Taken in 64 bits, so the most
// negative int32 shows as -2147483648.
std::vector<int32_t> NumeralGlyphs(int32_t value, int32_t digitCount, bool commas);

class CNumeralSprite final : public common::SuicideRefCounter<CStateSprite> {
public:
    CNumeralSprite() = default;

    int32_t Kind() const override { return kSpriteKindNumeral; }
    bool IsDirty() const override { return dirty_; }
    void ClearDirty() override { dirty_ = false; }
    void QueueSprites() override;
    void Place(const SPartsDrawState& state) override;
    void SetMipmap(bool on) override;
    bool HasSprite() const override { return !glyphs_.empty(); }
    bool HitTest(int32_t x, int32_t y, const SPartsDrawState& state, bool pixelTest) override;
    int32_t Width() const override;
    int32_t Height() const override;
    void SuspendTexture() override;
    void ResumeTexture() override;
    void Tick(int32_t) override {}
    void Restart() override {}
    bool Save(fileimage::CFileImageMaker& maker) const override;
    bool Load(int32_t version, fileimage::CFileImageAnalyser& analyser, bool textureSuspended) override;
    bool Dump(const std::string& prefix, std::string& out) const override;
    bool LoadEX(int32_t partsVersion, const common::CEXTreeReader& reader, bool textureSuspended) override;
    void CollectSprites(EngineSpriteList& out) const override;
    bool GetDrawnCorners(float (&corners)[8]) const override;

    // Display type 0: one CG per glyph, the name a format of the glyph number.
    void SetCG(const std::string& name);
    // Display type 1: the widths of the 12 glyphs inside one CG strip.
    void SetCGStrip(const std::string& name, const std::vector<int32_t>& widths);
    // Display type 2: text in the property's font.
    void SetTextProperty(const textsurface::CTextSurfaceProperty& property);
    // 0-2; others are ignored.
    void SetDisplayType(int32_t type);
    // Always lays out again.
    void SetValue(int32_t value);
    void SetFullWidth(bool on);
    void SetCommaDisplay(bool on);
    void SetZeroPadding(bool on);
    void SetCharSpace(int32_t space);
    // Below 1 is 0 (no padding); above kMaxNumeralDigits is that.
    void SetDigitCount(int32_t count);
    void SetSurfaceArea(int32_t x, int32_t y, int32_t width, int32_t height);

    const std::string& GetCGName() const { return name_; }
    uint8_t GetDisplayType() const { return type_; }
    const std::vector<int32_t>& GetWidths() const { return widths_; }
    const textsurface::CTextSurfaceProperty& GetTextProperty() const { return property_; }
    int32_t GetValue() const { return value_; }
    bool GetFullWidth() const { return fullWidth_; }
    bool GetCommaDisplay() const { return commas_; }
    bool GetZeroPadding() const { return zeroPadding_; }
    int32_t GetCharSpace() const { return charSpace_; }
    int32_t GetDigitCount() const { return digitCount_; }
    const common::CRect& GetSurfaceArea() const { return area_; }
    int32_t GetLayoutWidth() const { return layoutWidth_; }
    int32_t GetLayoutHeight() const { return layoutHeight_; }
    const std::vector<int32_t>& GetGlyphIndexes() const { return glyphIndexes_; }
    const std::vector<std::unique_ptr<CSpriteSurface>>& GetGlyphSurfaces() const { return glyphs_; }

    void Layout();

private:
    std::string name_;
    uint8_t type_ = 0;
    std::vector<int32_t> widths_ = std::vector<int32_t>(kNumeralGlyphCount, 0);
    textsurface::CTextSurfaceProperty property_;
    bool fullWidth_ = false;
    int32_t value_ = 0;
    bool commas_ = false;
    int32_t charSpace_ = 0;
    int32_t digitCount_ = 0;
    bool zeroPadding_ = true;
    std::vector<std::unique_ptr<CSpriteSurface>> glyphs_;
    std::vector<int32_t> glyphIndexes_;
    int32_t layoutWidth_ = 0;
    int32_t layoutHeight_ = 0;
    common::CRect area_;
    bool dirty_ = true;
    bool textureSuspended_ = false;
};

}  // namespace partsengine
