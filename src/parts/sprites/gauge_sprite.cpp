/*
 * Draws a CG cut to a fraction of its width or height. The setters only store values and mark the
 * sprite dirty; Place works out the cut each time from the fraction, the direction and the
 * effective surface area. It changes a copy of the draw state, giving it a smaller display area
 * and a shift that keeps the remaining piece where it lies in the full picture. HitTest goes
 * through Place too, so it works with the same cut.
 */
#include "parts/sprites/gauge_sprite.h"

#include <algorithm>

#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "parts/core/draw_state.h"
#include "parts/core/projection.h"
#include "parts/sprites/cg_sprite.h"
#include "parts/sprites/sprite_support.h"

namespace partsengine {

namespace {

constexpr auto& kGaugeNameKey = "ＣＧ名"_sj;
constexpr auto& kDenominatorKey = "分母"_sj;
constexpr auto& kNumeratorKey = "分子"_sj;
constexpr auto& kReverseKey = "反転"_sj;
constexpr auto& kDenominatorLine = "分母 = %f"_sj;
constexpr auto& kNumeratorLine = "分子 = %f"_sj;
constexpr auto& kReverseLine = "反転 = %d"_sj;

// The part of a side the fraction leaves, truncated; the whole side when the
// fraction is full or its denominator is not above 0.
int32_t CutSide(int32_t side, float numerator, float denominator)
{
    // Written as a negation so that a NaN denominator also gives the whole side. Equal values
    // return early, which keeps a full gauge exact with no float rounding.
    if (!(denominator > 0) || numerator == denominator) {
        return side;
    }
    // Holds the numerator between 0 and the denominator: 150 of 100 counts as 100, and a negative
    // value as 0.
    const float v = numerator > 0 ? std::min(numerator, denominator) : 0.0f;
    // A side of 200 at 30 of 100 gives 60; a side of 50 at 1 of 3 gives 16.
    return SaturateToInt(static_cast<float>(side) * v / denominator);
}

}  // namespace

void CGaugeSprite::Place(const SPartsDrawState& state)
{
    if (!surface_.HasEngineSprite()) {
        return;
    }
    const common::CRect a = GetEffectiveSurfaceArea(surface_.Width(), surface_.Height(), area_);
    int32_t ax = a.pos.x, ay = a.pos.y, aw = a.size.cx, ah = a.size.cy;
    SPartsDrawState own = state;
    float dx = 0, dy = 0;
    if (!vertical_) {
        const int32_t full = aw;
        if (aw > 0 && ah > 0) {
            const int32_t cut = CutSide(aw, numerator_, denominator_);
            if (reverse_) {
                // Reversed, the right end is kept. With a width of 200 and a cut of 60, the source
                // starts 140 further right and dx below becomes 140, so the piece stays at the
                // right edge.
                ax += aw - cut;
            }
            aw = cut;
        }
        dx = reverse_ ? static_cast<float>(full - aw) : 0.0f;
    } else {
        const int32_t full = ah;
        if (aw > 0 && ah > 0) {
            const int32_t cut = CutSide(ah, numerator_, denominator_);
            // The vertical default keeps the bottom, so here it is the unreversed gauge that
            // moves. With a height of 100 and a cut of 25, ay and dy both grow by 75.
            if (!reverse_) {
                ay += ah - cut;
            }
            ah = cut;
        }
        dy = reverse_ ? 0.0f : static_cast<float>(full - ah);
    }
    // An empty cut hides the sprite and sets no display area. Only the copy is changed, so the
    // caller's state stays visible.
    if (aw == 0 || ah == 0) {
        own.visible = false;
    } else {
        own.displayArea = {ax, ay, aw, ah};
    }
    own.transform.Translate(own.GetProjection(), dx, dy);
    surface_.Place(own);
}

bool CGaugeSprite::HitTest(int32_t x, int32_t y, const SPartsDrawState& state, bool pixelTest)
{
    // The fraction may have changed since the last draw, so the cut is placed again before the
    // test.
    Place(state);
    return surface_.HitTest(x, y, pixelTest);
}

int32_t CGaugeSprite::Width() const
{
    return GetEffectiveSurfaceArea(surface_.Width(), surface_.Height(), area_).size.cx;
}

int32_t CGaugeSprite::Height() const
{
    return GetEffectiveSurfaceArea(surface_.Width(), surface_.Height(), area_).size.cy;
}

bool CGaugeSprite::SetCG(const std::string& name)
{
    if (name == name_) {
        return true;
    }
    if (!surface_.LoadCG(name, true)) {
        return false;
    }
    name_ = name;
    dirty_ = true;
    return true;
}

void CGaugeSprite::SetFraction(float numerator, float denominator)
{
    if (numerator != numerator_ || denominator != denominator_) {
        numerator_ = numerator;
        denominator_ = denominator;
        dirty_ = true;
    }
}

void CGaugeSprite::SetReverse(bool reverse)
{
    if (reverse != reverse_) {
        reverse_ = reverse;
        dirty_ = true;
    }
}

void CGaugeSprite::SetSurfaceArea(int32_t x, int32_t y, int32_t width, int32_t height)
{
    const common::CRect area(x, y, width, height);
    if (area == area_) {
        return;
    }
    area_ = area;
    dirty_ = true;
}

bool CGaugeSprite::Save(fileimage::CFileImageMaker& maker) const
{
    maker.WriteString(name_);
    maker.WriteFloat(numerator_);
    maker.WriteFloat(denominator_);
    maker.WriteBool(reverse_);
    WriteArea(maker, area_);
    return true;
}

bool CGaugeSprite::Load(int32_t, fileimage::CFileImageAnalyser& analyser, bool textureSuspended)
{
    // Set before SetCG, so the surface already has the right suspension state when the CG is
    // loaded.
    if (textureSuspended) {
        SuspendTexture();
    } else {
        ResumeTexture();
    }
    std::string name;
    float numerator = 0, denominator = 0;
    bool reverse = false;
    common::CRect area;
    // The numerator comes before the denominator, as Save writes them. Nothing is applied until
    // all five values have been read.
    if (!analyser.ReadString(name) || !analyser.ReadFloat(numerator) || !analyser.ReadFloat(denominator) ||
        !analyser.ReadBool(reverse) || !ReadArea(analyser, area)) {
        return false;
    }
    SetSurfaceArea(area.pos.x, area.pos.y, area.size.cx, area.size.cy);
    SetReverse(reverse);
    // A CG that cannot be loaded ends the load before the fraction is set.
    if (!SetCG(name)) {
        return false;
    }
    SetFraction(numerator, denominator);
    return true;
}

bool CGaugeSprite::Dump(const std::string& prefix, std::string& out) const
{
    AddDumpLine(out, prefix, DumpStringLine(kGaugeNameKey, name_));
    AddDumpLine(out, prefix, common::Format(kDenominatorLine, denominator_));
    AddDumpLine(out, prefix, common::Format(kNumeratorLine, numerator_));
    AddDumpLine(out, prefix, common::Format(kReverseLine, reverse_ ? 1 : 0));
    AddDumpLine(out, prefix, DumpAreaLine(area_));
    return true;
}

bool CGaugeSprite::LoadEX(int32_t, const common::CEXTreeReader& reader, bool textureSuspended)
{
    if (textureSuspended) {
        SuspendTexture();
    } else {
        ResumeTexture();
    }
    const common::CRect area = ReadEXArea(reader);
    SetSurfaceArea(area.pos.x, area.pos.y, area.size.cx, area.size.cy);
    SetCG(reader.GetString(kGaugeNameKey, ""));
    // With both keys missing the fraction is 0 of 0, which CutSide treats as a full gauge and not
    // an empty one.
    const float denominator = reader.GetFloat(kDenominatorKey, 0.0f);
    const float numerator = reader.GetFloat(kNumeratorKey, 0.0f);
    SetFraction(numerator, denominator);
    SetReverse(reader.GetInt(kReverseKey, 0) != 0);
    return true;
}

bool CGaugeSprite::GetDrawnCorners(float (&corners)[8]) const
{
    return DrawnCornersOf(surface_, corners);
}

}  // namespace partsengine
