// The 3-D renderer's description of the shader a mesh draw wants, derived from its draw and render
// parameters; the graph engine turns it into shader keys.
#pragma once

#include <cstdint>

#include "graphics/mesh_param_interface.h"

namespace lumboengine {

class CShaderParam final : public IShaderParam {
public:
    int GetPassNumber() override { return profile_; }
    int GetMode() override { return kind_; }
    bool IsShadowMap() override { return kind_ == 1; }
    bool IsShadeOff() override { return kind_ == 2; }
    bool IsDepthOfField() override { return kind_ == 3; }
    bool IsSSAO() override { return kind_ == 4; }
    bool IsBicubic() override { return kind_ == 5; }
    uint8_t GetShadowMode() override { return shadowReceive_; }
    int GetBumpMode() override { return bumpMode_; }
    uint8_t GetFog() override { return fog_; }
    uint8_t GetLightMap() override { return lightMap_; }
    uint8_t GetZ() override { return depthOnly_; }
    uint8_t GetLighting() override { return lighting_; }
    uint8_t GetSoftFogEdge() override { return softFogEdge_; }
    int GetTextureLapping() override { return textureLapping_; }
    uint8_t GetTexture() override { return texture_; }
    int GetDebug() override { return displayMode_; }
    uint8_t GetVertexOperation() override { return skinning_; }
    uint8_t GetEnvMapping() override { return environmentMapping_; }
    uint8_t GetSpecularMode() override { return specular_; }
    uint8_t GetSkyDome() override { return skyDome_; }
    uint8_t GetZOffset() override { return billboard_; }
    uint8_t GetGrayscale() override { return grayscale_; }
    uint8_t GetEdge() override { return edge_; }
    uint8_t GetDrawInstancing() override { return instancing_; }
    uint8_t GetShadeOffG() override { return filterValue1_; }
    uint8_t GetShadeOffW() override { return filterValue2_; }
    int GetShadeOffNumber() override { return filterCount_; }

    // The mesh description; false (the draw fails) unless the render level is 2 or 3. The high profile
    // carries bump mapping, specular light and the soft fog edge; without it they are dropped.
    bool Setup(IDrawParam& draw, IRenderParam& render, int renderLevel, int bumpSetting,
               bool highProfileAllowed = false);
    // The shadow-map description: kind 1 at the low profile, only skinning and instancing chosen.
    void SetupShadowMap(uint8_t skinning, bool instancing);

private:
    int profile_ = 0;
    int kind_ = 0;
    uint8_t shadowReceive_ = 0;
    int bumpMode_ = 0;
    uint8_t fog_ = 0;
    uint8_t lightMap_ = 0;
    uint8_t depthOnly_ = 0;
    uint8_t lighting_ = 0;
    uint8_t softFogEdge_ = 0;
    int textureLapping_ = 0;
    uint8_t texture_ = 0;
    int displayMode_ = 0;
    uint8_t skinning_ = 0;
    uint8_t environmentMapping_ = 0;
    uint8_t specular_ = 0;
    uint8_t skyDome_ = 0;
    uint8_t billboard_ = 0;
    uint8_t grayscale_ = 0;
    uint8_t edge_ = 0;
    uint8_t instancing_ = 0;
    uint8_t filterValue1_ = 0;
    uint8_t filterValue2_ = 0;
    int filterCount_ = 0;
};

}  // namespace lumboengine
