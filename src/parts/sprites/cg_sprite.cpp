/*
 * Shows one CG from the archive, with an optional mirror mode and a surface area that limits what
 * is drawn. SetCG and SetCGAsync share SetCGWith, which changes the stored name and mode only once
 * the surface has accepted the request. Place hands the area to the surface, and HitTest places
 * before it tests. Both loaders set the texture suspension before they ask for the CG.
 * DrawnCornersOf also serves other sprite kinds that draw through a surface.
 */
#include "parts/sprites/cg_sprite.h"

#include "base/debug_output.h"
#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "images/cg_manager.h"
#include "parts/core/draw_state.h"
#include "parts/sprites/sprite_support.h"

namespace partsengine {

namespace {

constexpr auto& kCGMissing = "ＣＧファイルが存在しませんでした。【%s】\n\n"_sj;
constexpr auto& kCGNameKey = "ＣＧ名"_sj;
constexpr auto& kCGModeKey = "変形"_sj;
constexpr auto& kCGModeLine = "変形 = %d"_sj;

// Without a CG manager every name counts as missing.
bool CGExists(const std::string& name)
{
    cgmanager::CCGManager* manager = cgmanager::GetCGManager();
    return manager != nullptr && manager->ExistCG(name);
}

}  // namespace

bool DrawnCornersOf(const CSpriteSurface& surface, float (&corners)[8])
{
    const auto& sprite = surface.GetEngineSprite();
    if (!sprite) {
        return false;
    }
    for (int i = 0; i < 4; ++i) {
        // x and y alternate, so corner 2 lands in corners[4] and corners[5]. Without an engine
        // sprite the array is left untouched.
        corners[i * 2] = sprite->screenCorners[i].x;
        corners[i * 2 + 1] = sprite->screenCorners[i].y;
    }
    return true;
}

void CCGSprite::Place(const SPartsDrawState& state)
{
    if (!surface_.HasEngineSprite()) {
        return;
    }
    surface_.Place(state, {area_.pos.x, area_.pos.y, area_.size.cx, area_.size.cy});
}

bool CCGSprite::HitTest(int32_t x, int32_t y, const SPartsDrawState& state, bool pixelTest)
{
    Place(state);
    return surface_.HitTest(x, y, pixelTest);
}

int32_t CCGSprite::Width() const
{
    return GetEffectiveCGSurfaceArea(surface_.Width(), surface_.Height(), area_).size.cx;
}

int32_t CCGSprite::Height() const
{
    return GetEffectiveCGSurfaceArea(surface_.Width(), surface_.Height(), area_).size.cy;
}

bool CCGSprite::SetCGWith(const std::string& name, uint8_t mode, bool async)
{
    if (name == name_ && mode == mode_) {
        return true;
    }
    // An empty name is a valid request that clears the picture. It skips the existence test, which
    // would otherwise report a missing file.
    if (name.empty()) {
        surface_.ReleaseSprite();
    } else {
        if (!CGExists(name)) {
            common::DebugOutput(common::Format(kCGMissing, name));
            return false;
        }
        // The asynchronous load takes no mode, which is why SetCGAsync passes 0 for the mode
        // stored below.
        if (!(async ? surface_.LoadCGAsync(name) : surface_.LoadCGMirrored(name, mode))) {
            return false;
        }
    }
    name_ = name;
    mode_ = mode;
    dirty_ = true;
    return true;
}

bool CCGSprite::SetCG(const std::string& name, uint8_t mode)
{
    return SetCGWith(name, mode, false);
}

bool CCGSprite::SetCGAsync(const std::string& name)
{
    return SetCGWith(name, 0, true);
}

void CCGSprite::SetSurfaceArea(int32_t x, int32_t y, int32_t width, int32_t height)
{
    // One negative value rejects the whole rectangle and keeps the old one. Zero is allowed.
    if (x < 0 || y < 0 || width < 0 || height < 0) {
        return;
    }
    area_ = common::CRect(x, y, width, height);
    dirty_ = true;
}

bool CCGSprite::Save(fileimage::CFileImageMaker& maker) const
{
    maker.WriteString(name_);
    maker.WriteChar(static_cast<int8_t>(mode_));
    WriteArea(maker, area_);
    return true;
}

bool CCGSprite::Load(int32_t version, fileimage::CFileImageAnalyser& analyser, bool textureSuspended)
{
    if (textureSuspended) {
        SuspendTexture();
    } else {
        ResumeTexture();
    }
    std::string name;
    uint8_t mode = 0;
    common::CRect area;
    if (!analyser.ReadString(name) || !ReadSmallField(version, analyser, mode) || !ReadArea(analyser, area)) {
        return false;
    }
    // The CG comes before the area, so a CG that cannot be set leaves the old area in place.
    if (!SetCG(name, mode)) {
        return false;
    }
    SetSurfaceArea(area.pos.x, area.pos.y, area.size.cx, area.size.cy);
    // Needed because SetCG returns early for the same name and mode, and SetSurfaceArea does so
    // for a negative value, both without marking the sprite.
    dirty_ = true;
    return true;
}

bool CCGSprite::Dump(const std::string& prefix, std::string& out) const
{
    AddDumpLine(out, prefix, DumpStringLine(kCGNameKey, name_));
    AddDumpLine(out, prefix, common::Format(kCGModeLine, mode_));
    AddDumpLine(out, prefix, DumpAreaLine(area_));
    return true;
}

bool CCGSprite::LoadEX(int32_t, const common::CEXTreeReader& reader, bool textureSuspended)
{
    if (textureSuspended) {
        SuspendTexture();
    } else {
        ResumeTexture();
    }
    // Only the low byte of the mode is kept, so 257 is stored as 1. A missing key gives mode 0.
    SetCG(reader.GetString(kCGNameKey, ""), static_cast<uint8_t>(reader.GetInt(kCGModeKey, 0) & 0xFF));
    const common::CRect area = ReadEXArea(reader);
    SetSurfaceArea(area.pos.x, area.pos.y, area.size.cx, area.size.cy);
    dirty_ = true;
    return true;
}

bool CCGSprite::GetDrawnCorners(float (&corners)[8]) const
{
    return DrawnCornersOf(surface_, corners);
}

}  // namespace partsengine
