// The graph engine's 3-D side: shader keys and the shaders cached by key, the mesh renderer's constant
// buffers, and the mesh draw that fills them.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/interface_ptr.h"
#include "graphics/graph_engine.h"
#include "graphics/mesh_param_interface.h"
#include "graphics/shader_param.h"

namespace graphengined3d11 {

class CMeshRenderer {
public:
    // The constant buffers, in the order they are made.
    enum Buffer {
        kSceneConstants,
        kDrawConstants,
        kBonePalette,
        kInstanceConstants,
        kPixelConstants,
        kShadowMatrix,
        kShadowBonePalette,
        kShadowInstanceMatrices,
        kAlphaReference,
        kFilterToScreen,
        kFilterConstants,
        kBufferCount
    };
    static constexpr int kBufferSizes[kBufferCount] = {112,   384,  12288, 20480, 208, 64,
                                                       12288, 4096, 16,    16,    512};
    static constexpr int kMaxBones = 256;
    static constexpr int kMaxInstances = 64;

    explicit CMeshRenderer(CGraphEngine* engine) : engine_(engine) {}
    ~CMeshRenderer() { Release(); }
    CMeshRenderer(const CMeshRenderer&) = delete;
    CMeshRenderer& operator=(const CMeshRenderer&) = delete;

    // Makes the constant buffers; false at the first that cannot be made.
    bool Init();
    void Release();
    // Nothing happens while the parameters equal those in force.
    bool BeginShaders(IShaderParam& param, bool alphaTest);
    bool EndShaders();
    bool PrepareMeshDraw(IRenderParam* render, IDrawParam* draw, IShaderParam* shader, bool alphaTest,
                         float alphaReference, float powerExponent);

    static uint32_t VertexShaderKey(IShaderParam& param);
    // 0 for a filter whose file is not in the table: no shader has that key.
    static uint32_t PixelShaderKey(IShaderParam& param, bool alphaTest);
    // The GLSL of a key; empty for the keys that have no shader of ours.
    static std::string ShaderText(uint32_t key);

    // Constant-buffer contents, as the mesh draw writes them.
    static void SceneConstants(IRenderParam& render, float out[28]);
    // False when the shadow mode asks for shadow parameters the pass does not have.
    static bool MatrixBlock(IRenderParam& render, IShaderParam& shader, const float world[16], float out[80]);
    static bool DrawConstants(IRenderParam& render, IDrawParam& draw, IShaderParam& shader, float out[96]);
    static void PixelConstants(IRenderParam& render, IDrawParam& draw, float alphaReference,
                               float powerExponent, float out[52]);

    // For tests: the shaders made so far.
    size_t CachedVertexShaders() const { return vertexShaders_.size(); }
    size_t CachedPixelShaders() const { return pixelShaders_.size(); }

private:
    bool BeginVertexShader(IShaderParam& param);
    bool BeginPixelShader(IShaderParam& param, bool alphaTest);
    CVertexShader* VertexShader(IShaderParam& param);
    CPixelShader* PixelShader(IShaderParam& param, bool alphaTest);
    bool WriteBonePalette(IDrawParam& draw, Buffer buffer);

    CGraphEngine* engine_;
    graphengine::CShaderParam inForce_;
    common::CInterfacePtr<CVertexShader> currentVertex_;
    common::CInterfacePtr<CPixelShader> currentPixel_;
    std::unordered_map<uint32_t, common::CInterfacePtr<CVertexShader>> vertexShaders_;
    std::unordered_map<uint32_t, common::CInterfacePtr<CPixelShader>> pixelShaders_;
    CConstantBuffer buffers_[kBufferCount];
    // The large buffers' contents, kept between draws: a draw without skinning leaves the palette as it was.
    std::vector<float> palette_;
    std::vector<float> instances_;
};

}  // namespace graphengined3d11
