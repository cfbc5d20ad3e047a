/*
 * Keeps a CG loaded on a surface so that points can be tested against its pixels. A CG name and a
 * surface area are its whole saved state, and both loaders apply them through SetSurfaceArea and
 * SetCG, which mark the sprite dirty only for a real change. Every hit test places the surface
 * first.
 */
#include "parts/sprites/cg_detection_sprite.h"

#include "base/sjis_literal.h"
#include "parts/core/draw_state.h"
#include "parts/sprites/cg_sprite.h"
#include "parts/sprites/sprite_support.h"

namespace partsengine {

namespace {

constexpr auto& kDetectionNameKey = "ＣＧ名"_sj;

}  // namespace

void CCGDetectionSprite::Place(const SPartsDrawState& state)
{
    if (!surface_.HasEngineSprite()) {
        return;
    }
    surface_.Place(state, {area_.pos.x, area_.pos.y, area_.size.cx, area_.size.cy});
}

bool CCGDetectionSprite::HitTest(int32_t x, int32_t y, const SPartsDrawState& state, bool)
{
    // Moves the surface to the given state first, so the test doesn't use a position left by an
    // earlier call. The caller's pixel flag is ignored.
    Place(state);
    return surface_.HitTest(x, y, true);
}

int32_t CCGDetectionSprite::Width() const
{
    return GetEffectiveSurfaceArea(surface_.Width(), surface_.Height(), area_).size.cx;
}

int32_t CCGDetectionSprite::Height() const
{
    return GetEffectiveSurfaceArea(surface_.Width(), surface_.Height(), area_).size.cy;
}

bool CCGDetectionSprite::SetCG(const std::string& name)
{
    if (name == name_) {
        return true;
    }
    // The name is stored only after the load succeeds, so a failed CG can be tried again under the
    // same name.
    if (!surface_.LoadCG(name, true)) {
        return false;
    }
    dirty_ = true;
    name_ = name;
    return true;
}

void CCGDetectionSprite::SetSurfaceArea(int32_t x, int32_t y, int32_t width, int32_t height)
{
    const common::CRect area(x, y, width, height);
    if (area == area_) {
        return;
    }
    area_ = area;
    dirty_ = true;
}

bool CCGDetectionSprite::Save(fileimage::CFileImageMaker& maker) const
{
    maker.WriteString(name_);
    WriteArea(maker, area_);
    return true;
}

bool CCGDetectionSprite::Load(int32_t, fileimage::CFileImageAnalyser& analyser, bool)
{
    std::string name;
    common::CRect area;
    // Reads into locals in the order Save writes, so data that ends early leaves the sprite
    // unchanged.
    if (!analyser.ReadString(name) || !ReadArea(analyser, area)) {
        return false;
    }
    SetSurfaceArea(area.pos.x, area.pos.y, area.size.cx, area.size.cy);
    SetCG(name);
    return true;
}

bool CCGDetectionSprite::Dump(const std::string& prefix, std::string& out) const
{
    AddDumpLine(out, prefix, DumpStringLine(kDetectionNameKey, name_));
    AddDumpLine(out, prefix, DumpAreaLine(area_));
    return true;
}

bool CCGDetectionSprite::LoadEX(int32_t, const common::CEXTreeReader& reader, bool)
{
    const common::CRect area = ReadEXArea(reader);
    SetSurfaceArea(area.pos.x, area.pos.y, area.size.cx, area.size.cy);
    SetCG(reader.GetString(kDetectionNameKey, ""));
    return true;
}

bool CCGDetectionSprite::GetDrawnCorners(float (&corners)[8]) const
{
    return DrawnCornersOf(surface_, corners);
}

}  // namespace partsengine
