// The graph engine's own record of one 3-D shader choice: the last choice made, and the filter passes.
#pragma once

#include <cstdint>

#include "graphics/graph_engine_interface.h"

namespace graphengine {

// Holds plain values behind the interface's getters and is filled in one of three ways: Capture
// from another record, CopyFrom, or a filter-pass setter. A fresh record is all zeros, which is
// also what Clear restores.
class CShaderParam final : public IShaderParam {
public:
    int GetPassNumber() override { return passNumber_; }
    int GetMode() override { return mode_; }
    // The five tests read one mode value, so at most one holds, and none does in a fresh record
    // with mode 0. No setter here writes mode 1; a shadow map choice arrives through Capture or
    // CopyFrom.
    bool IsShadowMap() override { return mode_ == 1; }
    bool IsShadeOff() override { return mode_ == 2; }
    bool IsDepthOfField() override { return mode_ == 3; }
    bool IsSSAO() override { return mode_ == 4; }
    bool IsBicubic() override { return mode_ == 5; }
    uint8_t GetShadowMode() override { return shadowMode_; }
    int GetBumpMode() override { return bumpMode_; }
    uint8_t GetFog() override { return fog_; }
    uint8_t GetLightMap() override { return lightMap_; }
    uint8_t GetZ() override { return z_; }
    uint8_t GetLighting() override { return lighting_; }
    uint8_t GetSoftFogEdge() override { return softFogEdge_; }
    int GetTextureLapping() override { return textureLapping_; }
    uint8_t GetTexture() override { return texture_; }
    int GetDebug() override { return debug_; }
    uint8_t GetVertexOperation() override { return vertexOperation_; }
    uint8_t GetEnvMapping() override { return envMapping_; }
    uint8_t GetSpecularMode() override { return specularMode_; }
    uint8_t GetSkyDome() override { return skyDome_; }
    uint8_t GetZOffset() override { return zOffset_; }
    uint8_t GetGrayscale() override { return grayscale_; }
    uint8_t GetEdge() override { return edge_; }
    uint8_t GetDrawInstancing() override { return drawInstancing_; }
    uint8_t GetShadeOffG() override { return shadeOffG_; }
    uint8_t GetShadeOffW() override { return shadeOffW_; }
    int GetShadeOffNumber() override { return shadeOffNumber_; }

    // Every value of another record through its getters, and the alpha-test flag in force.
    void Capture(IShaderParam& other, bool alphaTest);
    // Every field, the alpha-test flag included.
    bool Equals(const CShaderParam& other) const;
    // Memberwise copy, alpha test included; the members are plain values, so the two records share
    // nothing afterwards.
    void CopyFrom(const CShaderParam& other) { *this = other; }
    // Not an override like the getters above, so callers need this class rather than the
    // interface.
    bool GetAlphaTest() const { return alphaTest_; }

    // The filter passes; each first resets every field.
    void SetShadeOff(bool g, bool w, int number);
    void SetDepthOfField();
    void SetSSAO();
    void SetBicubic();

private:
    // Assigns a default-built record, so the initializers below define the cleared state and a new
    // field is reset without a change here.
    void Clear() { *this = CShaderParam(); }

    int passNumber_ = 0;
    int mode_ = 0;
    uint8_t shadowMode_ = 0;
    int bumpMode_ = 0;
    uint8_t fog_ = 0;
    uint8_t lightMap_ = 0;
    uint8_t z_ = 0;
    uint8_t lighting_ = 0;
    uint8_t softFogEdge_ = 0;
    int textureLapping_ = 0;
    uint8_t texture_ = 0;
    int debug_ = 0;
    uint8_t vertexOperation_ = 0;
    uint8_t envMapping_ = 0;
    uint8_t specularMode_ = 0;
    uint8_t skyDome_ = 0;
    uint8_t zOffset_ = 0;
    uint8_t grayscale_ = 0;
    uint8_t edge_ = 0;
    uint8_t drawInstancing_ = 0;
    // SetShadeOff writes 0 or 1 to this and the next field; Capture takes over whatever byte the
    // other record gives.
    uint8_t shadeOffG_ = 0;
    uint8_t shadeOffW_ = 0;
    int shadeOffNumber_ = 0;
    bool alphaTest_ = false;
};

}  // namespace graphengine
