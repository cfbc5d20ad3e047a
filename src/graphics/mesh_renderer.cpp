#include "graphics/mesh_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "base/math3d.h"
#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "base/user_notice.h"

namespace graphengined3d11 {

namespace {

using math3d::SMatrix44;

std::vector<int> MeshDeclaration()
{
    return {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
}

constexpr uint32_t kPixelBit = 4;
constexpr uint32_t kAlphaTestBit = 1u << 24;

uint32_t Flag(uint8_t value, int bit)
{
    return value != 0 ? 1u << bit : 0;
}

// Integer options are shifted in unchecked: a value wider than its field spills into the next bits.
uint32_t Field(int value, int bit)
{
    return static_cast<uint32_t>(value) << bit;
}

constexpr const char* kFilterFiles[] = {nullptr,
                                        "ps_bicubic.fx",
                                        "ps_ssao.fx",
                                        "ps_dof.fx",
                                        "ps_shadeoff3.fx",
                                        "ps_shadeoff3w.fx",
                                        "ps_shadeoff5.fx",
                                        "ps_shadeoff5g.fx",
                                        "ps_shadeoff5w.fx",
                                        "ps_shadeoff7.fx",
                                        "ps_shadeoff9.fx",
                                        "ps_shadeoff11.fx",
                                        "ps_shadeoff11w.fx",
                                        "ps_shadeoff15w.fx"};

// The one mesh permutation of ours: textured, unlit, without options. Matrices arrive transposed, so the
// block's columns are the rows of the engine's row-vector matrices and a row vector multiplies from the
// left as it does there.
constexpr uint32_t kTexturedVertexKey = 3 | (1u << 4);
constexpr uint32_t kTexturedPixelKey = 3 | kPixelBit | (1u << 4);

const char* const kTexturedVertexShader = R"(#version 330 core
layout(location = 0) in vec3 Position;
layout(location = 3) in vec4 Colour;
layout(location = 5) in vec2 TexCoord;
layout(std140) uniform VSConstants1 {
    mat4 World;
    mat4 WorldView;
    mat4 WorldViewProjection;
    mat4 WorldShadow;
    mat4 WorldViewProjectionTexture;
    vec4 DrawValues[4];
};
out vec4 vColour;
out vec2 vTexCoord;
void main()
{
    gl_Position = vec4(Position, 1.0) * WorldViewProjection;
    vColour = Colour;
    vTexCoord = TexCoord;
}
)";

const char* const kTexturedPixelShader = R"(#version 330 core
uniform sampler2D Texture0;
in vec4 vColour;
in vec2 vTexCoord;
layout(location = 0) out vec4 Target;
void main()
{
    Target = texture(Texture0, vTexCoord) * vColour;
}
)";

SMatrix44 MatrixOf(const float* m)
{
    SMatrix44 matrix;
    if (m != nullptr) {
        std::copy(m, m + 16, matrix.m);
    } else {
        matrix = SMatrix44::Identity();
    }
    return matrix;
}

void WriteTransposed(const SMatrix44& matrix, float* out)
{
    const SMatrix44 transposed = matrix.Transpose();
    std::copy(transposed.m, transposed.m + 16, out);
}

void Normalised(float x, float y, float z, float* out)
{
    const float length = std::sqrt(x * x + y * y + z * z);
    if (length != 0.0f) {
        x /= length;
        y /= length;
        z /= length;
    }
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

float Reciprocal(float value)
{
    return value != 0.0f ? 1.0f / value : 0.0f;
}

}  // namespace

uint32_t CMeshRenderer::VertexShaderKey(IShaderParam& p)
{
    const int mode = p.GetMode();
    if (mode == 1) {
        return 2 | Flag(p.GetVertexOperation(), 14) | Flag(p.GetDrawInstancing(), 25);
    }
    if (mode >= 2 && mode <= 5) {
        return 1;
    }
    return 3 | Flag(p.GetZ(), 3) | Flag(p.GetTexture(), 4) | Flag(p.GetLighting(), 7) |
           Flag(p.GetEnvMapping(), 8) | Flag(p.GetFog(), 13) | Flag(p.GetVertexOperation(), 14) |
           Flag(p.GetSkyDome(), 15) | Flag(p.GetSoftFogEdge(), 16) | Field(p.GetBumpMode(), 17) |
           Flag(p.GetZOffset(), 19) | Flag(p.GetShadowMode(), 20) | Flag(p.GetSpecularMode(), 22) |
           Flag(p.GetEdge(), 23) | Flag(p.GetDrawInstancing(), 25);
}

uint32_t CMeshRenderer::PixelShaderKey(IShaderParam& p, bool alphaTest)
{
    const int mode = p.GetMode();
    if (mode == 1) {
        return 6 | (alphaTest ? kAlphaTestBit : 0);
    }
    if (mode >= 2 && mode <= 5) {
        std::string file;
        if (mode == 2) {
            file = common::Format("ps_shadeoff%d%s.fx", p.GetShadeOffNumber(),
                                  p.GetShadeOffG() != 0   ? "g"
                                  : p.GetShadeOffW() != 0 ? "w"
                                                          : "");
        } else {
            file = mode == 3 ? "ps_dof.fx" : mode == 4 ? "ps_ssao.fx" : "ps_bicubic.fx";
        }
        for (uint32_t index = 1; index < std::size(kFilterFiles); ++index) {
            if (file == kFilterFiles[index]) {
                return index * 16 + 5;
            }
        }
        return 0;
    }
    return 7 | Flag(p.GetZ(), 3) | Flag(p.GetTexture(), 4) | Field(p.GetTextureLapping(), 5) |
           Flag(p.GetLighting(), 7) | Field(p.GetDebug(), 9) | Flag(p.GetLightMap(), 12) |
           Flag(p.GetSoftFogEdge(), 16) | Field(p.GetBumpMode(), 17) | Flag(p.GetShadowMode(), 20) |
           Flag(p.GetGrayscale(), 21) | Flag(p.GetSpecularMode(), 22) | (alphaTest ? kAlphaTestBit : 0);
}

std::string CMeshRenderer::ShaderText(uint32_t key)
{
    if (key == kTexturedVertexKey) {
        return kTexturedVertexShader;
    }
    if (key == kTexturedPixelKey) {
        return kTexturedPixelShader;
    }
    return {};
}

bool CMeshRenderer::Init()
{
    Release();
    for (int i = 0; i < kBufferCount; ++i) {
        if (!buffers_[i].Create(engine_, kBufferSizes[i])) {
            return false;
        }
    }
    palette_.assign(kBufferSizes[kBonePalette] / sizeof(float), 0.0f);
    instances_.assign(kBufferSizes[kInstanceConstants] / sizeof(float), 0.0f);
    return true;
}

void CMeshRenderer::Release()
{
    EndShaders();
    for (CConstantBuffer& buffer : buffers_) {
        buffer.Release();
    }
    vertexShaders_.clear();
    pixelShaders_.clear();
}

bool CMeshRenderer::EndShaders()
{
    currentPixel_.Reset();
    currentVertex_.Reset();
    inForce_ = graphengine::CShaderParam();
    return true;
}

bool CMeshRenderer::BeginShaders(IShaderParam& param, bool alphaTest)
{
    graphengine::CShaderParam captured;
    captured.Capture(param, alphaTest);
    if (currentVertex_.Get() != nullptr && currentPixel_.Get() != nullptr && captured.Equals(inForce_)) {
        return true;
    }
    EndShaders();
    if (!BeginVertexShader(param) || !BeginPixelShader(param, alphaTest)) {
        return false;
    }
    inForce_ = captured;
    return true;
}

bool CMeshRenderer::BeginVertexShader(IShaderParam& param)
{
    if (currentVertex_.Get() != nullptr) {
        return false;
    }
    CVertexShader* shader = VertexShader(param);
    if (shader == nullptr) {
        return false;
    }
    currentVertex_ = shader;
    if (!shader->Bind()) {
        currentVertex_.Reset();
        return usernotice::Error("シェーダの開始に失敗しました"_sj);
    }
    return true;
}

bool CMeshRenderer::BeginPixelShader(IShaderParam& param, bool alphaTest)
{
    if (currentPixel_.Get() != nullptr) {
        return false;
    }
    CPixelShader* shader = PixelShader(param, alphaTest);
    if (shader == nullptr) {
        return false;
    }
    currentPixel_ = shader;
    if (!shader->Bind()) {
        currentPixel_.Reset();
        return false;
    }
    return true;
}

CVertexShader* CMeshRenderer::VertexShader(IShaderParam& param)
{
    const uint32_t key = VertexShaderKey(param);
    if (auto found = vertexShaders_.find(key); found != vertexShaders_.end()) {
        return found->second.Get();
    }
    const std::string text = ShaderText(key);
    if (text.empty()) {
        usernotice::Error(common::Format("頂点シェーダ【 0x%08x 】の作成に失敗しました"_sj, key));
        return nullptr;
    }
    const int mode = param.GetMode();
    const std::vector<int> declaration =
        mode >= 2 && mode <= 5 ? std::vector<int>{0, 4, 6} : MeshDeclaration();
    common::CInterfacePtr<CVertexShader> shader(engine_->MakeVertexShader());
    if (!shader->SetCode(text, declaration)) {
        return nullptr;
    }
    return vertexShaders_.emplace(key, std::move(shader)).first->second.Get();
}

CPixelShader* CMeshRenderer::PixelShader(IShaderParam& param, bool alphaTest)
{
    const uint32_t key = PixelShaderKey(param, alphaTest);
    if (auto found = pixelShaders_.find(key); found != pixelShaders_.end()) {
        return found->second.Get();
    }
    const std::string text = ShaderText(key);
    if (text.empty()) {
        usernotice::Error(common::Format("ピクセルシェーダ【 0x%08x 】の作成に失敗しました"_sj, key));
        return nullptr;
    }
    common::CInterfacePtr<CPixelShader> shader(engine_->MakePixelShader());
    if (!shader->SetCode(text)) {
        usernotice::Error("ピクセルシェーダの作成に失敗しました"_sj);
        return nullptr;
    }
    return pixelShaders_.emplace(key, std::move(shader)).first->second.Get();
}

void CMeshRenderer::SceneConstants(IRenderParam& r, float out[28])
{
    std::fill(out, out + 28, 0.0f);
    out[0] = r.GetCameraX();
    out[1] = r.GetCameraY();
    // The second camera value twice is what the shaders of the games' archives expect.
    out[2] = r.GetCameraY();
    for (int i = 0; i < 3; ++i) {
        out[4 + i] = r.GetLightValue(27 + i);
        out[8 + i] = r.GetLightValue(30 + i);
        out[12 + i] = r.GetLightValue(20 + i);
    }
    out[15] = Reciprocal(r.GetLightValue(23));
    Normalised(r.GetLightValue(24), r.GetLightValue(25), r.GetLightValue(26), out + 16);
    const float l20 = r.GetLightValue(20);
    const float l21 = r.GetLightValue(21);
    const float l22 = r.GetLightValue(22);
    out[20] = l20 * 0.5890486f;
    out[21] = -2.0f * l22;
    out[22] = l22 * l22 + 1.0f;
    out[23] = (1.0f - l22) * (1.0f - l22) * l21 * 0.7853982f;
    out[24] = Reciprocal(l20 + l21);
    out[25] = -(l20 + l21);
}

bool CMeshRenderer::MatrixBlock(IRenderParam& r, IShaderParam& s, const float world[16], float out[80])
{
    const SMatrix44 w = MatrixOf(world);
    const SMatrix44 wv = SMatrix44::Multiply(w, MatrixOf(r.GetViewMatrix()));
    const SMatrix44 wvp = SMatrix44::Multiply(wv, MatrixOf(r.GetProjectionMatrix()));
    SMatrix44 shadow = SMatrix44::Identity();
    if (s.GetShadowMode() != 0) {
        IRenderShadowParam* shadowParam = r.GetShadowParam();
        if (shadowParam == nullptr) {
            return false;
        }
        shadow = MatrixOf(shadowParam->GetMatrix());
    }
    SMatrix44 texture;
    texture(0, 0) = 0.5f;
    texture(1, 1) = -0.5f;
    texture(2, 2) = 1.0f;
    const int width = r.GetZMapWidth();
    const int height = r.GetZMapHeight();
    texture(3, 0) = width != 0 ? 0.5f + 0.5f / static_cast<float>(width) : 0.5f;
    texture(3, 1) = height != 0 ? 0.5f + 0.5f / static_cast<float>(height) : 0.5f;
    texture(3, 3) = 1.0f;
    WriteTransposed(w, out);
    WriteTransposed(wv, out + 16);
    WriteTransposed(wvp, out + 32);
    WriteTransposed(SMatrix44::Multiply(w, shadow), out + 48);
    WriteTransposed(SMatrix44::Multiply(wvp, texture), out + 64);
    return true;
}

bool CMeshRenderer::DrawConstants(IRenderParam& r, IDrawParam& d, IShaderParam& s, float out[96])
{
    std::fill(out, out + 96, 0.0f);
    if (!MatrixBlock(r, s, d.GetWorldMatrix(), out)) {
        return false;
    }
    if (s.GetEdge() != 0) {
        out[80] = r.GetEdgeColorR();
        out[81] = r.GetEdgeColorG();
        out[82] = r.GetEdgeColorB();
    } else {
        out[80] = d.GetColorR();
        out[81] = d.GetColorG();
        out[82] = d.GetColorB();
    }
    out[83] = d.GetAlpha();
    out[84] = d.GetAddColorR();
    out[85] = d.GetAddColorG();
    out[86] = d.GetAddColorB();
    out[87] = d.GetAddColorA();
    out[88] = d.GetUVScrollU();
    out[89] = d.GetUVScrollV();
    out[92] = r.GetSceneValue1();
    out[93] = r.GetFarPlane();
    out[94] = r.GetSceneValue2();
    return true;
}

void CMeshRenderer::PixelConstants(IRenderParam& r, IDrawParam& d, float alphaReference, float powerExponent,
                                   float out[52])
{
    std::fill(out, out + 52, 0.0f);
    Normalised(r.GetLightValue(8), r.GetLightValue(9), r.GetLightValue(10), out);
    for (int i = 0; i < 3; ++i) {
        out[i] = -out[i];
        out[4 + i] = r.GetLightValue(11 + i);
        out[8 + i] = r.GetLightValue(14 + i);
        out[12 + i] = r.GetLightValue(17 + i);
    }
    for (int i = 0; i < 4; ++i) {
        out[16 + i] = r.GetLightValue(i);
    }
    out[20] = r.GetLightValue(4) * r.GetLightValue(3);
    out[21] = r.GetLightValue(6) * r.GetLightValue(5);
    out[22] = r.GetLightValue(7) * r.GetLightValue(5);
    out[23] = r.GetLightValue(7) != 0.0f ? r.GetLightValue(6) / r.GetLightValue(7) : 0.0f;
    out[24] = r.GetCameraX();
    out[25] = r.GetCameraY();
    out[26] = r.GetCameraZ();
    out[27] = r.GetFarPlane();
    out[28] = d.GetTextureFactorU();
    out[29] = d.GetTextureFactorV();
    out[30] = d.GetLappingFactorU();
    out[31] = d.GetLappingFactorV();
    out[32] = d.GetParallaxScale();
    out[33] = d.GetReliefScale();
    out[34] = d.GetGrayscale();
    out[35] = alphaReference;
    out[36] = d.GetShadowStrength() * r.GetShadowStrength();
    out[40] = d.GetSpecularR();
    out[41] = d.GetSpecularG();
    out[42] = d.GetSpecularB();
    out[43] = powerExponent != 0.0f ? d.GetSpecularPower() / powerExponent : 0.0f;
    out[44] = r.GetSoftFogScale();
    out[45] = Reciprocal(r.GetSoftFogScale());
    out[48] = d.GetConstantFlag() != 0 ? 1.0f : 0.0f;
}

bool CMeshRenderer::WriteBonePalette(IDrawParam& d, Buffer buffer)
{
    IMatrixList* list = d.GetMatrixList();
    IMatrixIndexList* indices = d.GetMatrixIndexList();
    if (list == nullptr || indices == nullptr) {
        return false;
    }
    // More bones than the buffer holds are refused rather than cut: a cut palette would skin wrongly.
    const int count = indices->GetCount();
    if (count < 0 || count > kMaxBones) {
        return false;
    }
    for (int i = 0; i < count; ++i) {
        const int index = indices->GetIndex(i);
        if (index < 0 || index >= list->GetCount()) {
            return false;
        }
        const float* m = list->GetMatrix(index);
        if (m == nullptr) {
            return false;
        }
        float* entry = palette_.data() + static_cast<size_t>(i) * 12;
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 4; ++column) {
                entry[row * 4 + column] = m[column * 4 + row];
            }
        }
    }
    return buffers_[buffer].Update(palette_.data());
}

bool CMeshRenderer::PrepareMeshDraw(IRenderParam* render, IDrawParam* draw, IShaderParam* shader,
                                    bool alphaTest, float alphaReference, float powerExponent)
{
    if (render == nullptr || draw == nullptr || shader == nullptr || !BeginShaders(*shader, alphaTest)) {
        return false;
    }
    // Only the mesh mode has shaders of ours; the other modes never get past the shader step above.
    if (shader->GetMode() != 0) {
        return false;
    }
    float scene[28];
    SceneConstants(*render, scene);
    float constants[96];
    if (!DrawConstants(*render, *draw, *shader, constants) || !buffers_[kSceneConstants].Update(scene) ||
        !buffers_[kDrawConstants].Update(constants)) {
        return false;
    }
    if (shader->GetVertexOperation() != 0 && !WriteBonePalette(*draw, kBonePalette)) {
        return false;
    }
    const int instanceCount = draw->GetInstanceCount();
    if (instanceCount > kMaxInstances) {
        return false;
    }
    if (instanceCount >= 1) {
        for (int i = 0; i < instanceCount; ++i) {
            if (!MatrixBlock(*render, *shader, draw->GetInstanceMatrix(i),
                             instances_.data() + static_cast<size_t>(i) * 80)) {
                return false;
            }
        }
        if (!buffers_[kInstanceConstants].Update(instances_.data())) {
            return false;
        }
    }
    float pixel[52];
    PixelConstants(*render, *draw, alphaReference, powerExponent, pixel);
    if (!buffers_[kPixelConstants].Update(pixel)) {
        return false;
    }
    return buffers_[kSceneConstants].BindVertex(0) && buffers_[kDrawConstants].BindVertex(1) &&
           buffers_[kBonePalette].BindVertex(2) && buffers_[kInstanceConstants].BindVertex(3) &&
           buffers_[kPixelConstants].BindPixel();
}

}  // namespace graphengined3d11
