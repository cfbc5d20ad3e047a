// The graph engine's shader-choice record.
#include "graphics/shader_param.h"

#include <tuple>

namespace graphengine {

// Reads through the interface, so any implementation can be the source; the alpha test comes as an
// argument because it is not among those getters. A new field needs a line here and in Equals, or
// two different choices could compare equal.
void CShaderParam::Capture(IShaderParam& other, bool alphaTest)
{
    passNumber_ = other.GetPassNumber();
    mode_ = other.GetMode();
    shadowMode_ = other.GetShadowMode();
    bumpMode_ = other.GetBumpMode();
    fog_ = other.GetFog();
    lightMap_ = other.GetLightMap();
    z_ = other.GetZ();
    lighting_ = other.GetLighting();
    softFogEdge_ = other.GetSoftFogEdge();
    textureLapping_ = other.GetTextureLapping();
    texture_ = other.GetTexture();
    debug_ = other.GetDebug();
    vertexOperation_ = other.GetVertexOperation();
    envMapping_ = other.GetEnvMapping();
    specularMode_ = other.GetSpecularMode();
    skyDome_ = other.GetSkyDome();
    zOffset_ = other.GetZOffset();
    grayscale_ = other.GetGrayscale();
    edge_ = other.GetEdge();
    drawInstancing_ = other.GetDrawInstancing();
    shadeOffG_ = other.GetShadeOffG();
    shadeOffW_ = other.GetShadeOffW();
    shadeOffNumber_ = other.GetShadeOffNumber();
    alphaTest_ = alphaTest;
}

bool CShaderParam::Equals(const CShaderParam& other) const
{
    // std::tie builds tuples of references, so no field is copied, and the comparison stops at the
    // first difference.
    const auto fields = [](const CShaderParam& p) {
        return std::tie(p.passNumber_, p.mode_, p.shadowMode_, p.bumpMode_, p.fog_, p.lightMap_, p.z_,
                        p.lighting_, p.softFogEdge_, p.textureLapping_, p.texture_, p.debug_,
                        p.vertexOperation_, p.envMapping_, p.specularMode_, p.skyDome_, p.zOffset_,
                        p.grayscale_, p.edge_, p.drawInstancing_, p.shadeOffG_, p.shadeOffW_,
                        p.shadeOffNumber_, p.alphaTest_);
    };
    return fields(*this) == fields(other);
}

// SetShadeOff(true, false, 3) gives pass 20, mode 2, G 1, W 0 and number 3, with the rest at zero
// and the alpha test off; IsShadeOff is then true.
void CShaderParam::SetShadeOff(bool g, bool w, int number)
{
    Clear();
    passNumber_ = 20;
    mode_ = 2;
    shadeOffG_ = g ? 1 : 0;
    shadeOffW_ = w ? 1 : 0;
    shadeOffNumber_ = number;
}

void CShaderParam::SetDepthOfField()
{
    Clear();
    passNumber_ = 20;
    mode_ = 3;
}

void CShaderParam::SetSSAO()
{
    Clear();
    passNumber_ = 20;
    mode_ = 4;
}

// The one filter pass with pass number 30 instead of 20; mode 5 is what IsBicubic tests.
void CShaderParam::SetBicubic()
{
    Clear();
    passNumber_ = 30;
    mode_ = 5;
}

}  // namespace graphengine
