/*
 * Turns one mesh draw and its pass into a flat set of shader choices. Setup first copies the raw
 * switches, then clears those that exclude one another, and last picks the profile, so each stage
 * relies on the ones before it. Both entry points start from a fresh object, so one instance can
 * serve draw after draw.
 */
#include "graphics/mesh_shader_param.h"

namespace lumboengine {

bool CShaderParam::Setup(IDrawParam& d, IRenderParam& r, int renderLevel, int bumpSetting,
                         bool highProfileAllowed)
{
    *this = CShaderParam();
    shadowReceive_ = r.IsShadowMapReady() && d.GetReceiveShadow();
    if (d.HasNormalMap() != 0) {
        bumpMode_ = bumpSetting;
        // A normal texture keeps its heights in the alpha channel.
        if ((bumpMode_ == 2 || bumpMode_ == 3) &&
            (d.GetNormalTexture() == nullptr || !d.GetNormalTexture()->HasAlpha())) {
            bumpMode_ = 1;
        }
    }
    fog_ = r.GetFogValue() > 0;
    lightMap_ = r.GetLightMapSwitch() > 0 && d.GetSubTexture() != nullptr;
    depthOnly_ = d.GetDepthOnly();
    lighting_ = r.GetLightingSwitch() > 0 && d.GetLighting();
    // A NaN scale counts as not zero.
    const float scale = r.GetSoftFogScale();
    softFogEdge_ = r.GetSoftFogSwitch() > 0 && !(scale == 0.0f) && d.GetSoftFogEdge() != 0;
    // 1 is the lapping texture alone, 2 both textures, 3 the lapping normal texture alone.
    if (d.GetLappingTexture() != nullptr) {
        textureLapping_ = d.GetLappingNormalTexture() != nullptr ? 2 : 1;
    } else if (d.GetLappingNormalTexture() != nullptr) {
        textureLapping_ = 3;
    }
    texture_ = d.HasTexture();
    displayMode_ = r.GetDisplayMode();
    skinning_ = d.GetSkinning();
    environmentMapping_ = d.GetEnvironmentMapping();
    specular_ = r.GetSpecularSwitch() > 0 && d.GetSpecularPower() > 0.0f;
    skyDome_ = d.GetSkyDome();
    billboard_ = d.IsBillboard();
    grayscale_ = d.IsGrayscale() && d.GetGrayscale() > 0.0f;
    edge_ = r.IsEdgePass() && d.GetEdge();
    instancing_ = d.GetInstanceCount() > 0;

    if (skyDome_ != 0) {
        lighting_ = texture_ = skinning_ = environmentMapping_ = edge_ = 0;
    }
    if (softFogEdge_ != 0) {
        bumpMode_ = 0;
    }
    if (edge_ != 0) {
        lighting_ = texture_ = 0;
    }
    // Clearing the display mode here keeps a depth-only draw out of the display mode branches
    // below.
    if (depthOnly_ != 0) {
        lighting_ = texture_ = 0;
        displayMode_ = 0;
    }
    if (displayMode_ == 2) {
        bumpMode_ = 0;
        fog_ = texture_ = environmentMapping_ = specular_ = softFogEdge_ = edge_ = 0;
    } else if (displayMode_ == 3 || displayMode_ == 4) {
        fog_ = lightMap_ = environmentMapping_ = specular_ = softFogEdge_ = edge_ = 0;
    }
    // This block and the next follow every rule that clears lighting or texture, so that the
    // features built on them go too: display mode 2 clears texture_, and the light map and lapping
    // then fall below.
    if (lighting_ == 0) {
        fog_ = specular_ = 0;
        bumpMode_ = 0;
    }
    if (texture_ == 0) {
        lightMap_ = environmentMapping_ = 0;
        textureLapping_ = bumpMode_ = 0;
    }
    if (renderLevel != 2 && renderLevel != 3) {
        return false;
    }
    // Bump mode 1 gives profile 30 when allowed; a draw with none of the three features stays at
    // 20 even then.
    if (highProfileAllowed && (bumpMode_ > 0 || specular_ != 0 || softFogEdge_ != 0)) {
        profile_ = 30;
    } else {
        profile_ = 20;
        bumpMode_ = 0;
        specular_ = softFogEdge_ = 0;
    }
    return true;
}

void CShaderParam::SetupShadowMap(uint8_t skinning, bool instancing)
{
    *this = CShaderParam();
    kind_ = 1;
    profile_ = 20;
    skinning_ = skinning;
    instancing_ = instancing ? 1 : 0;
}

}  // namespace lumboengine
