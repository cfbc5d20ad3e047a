// The graph engine's 3-D side: shader keys and the shaders cached by key, the mesh renderer's constant
// buffers, and the mesh, shadow-map and filter paths that fill them.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/interface_ptr.h"
#include "graphics/graph_engine.h"
#include "graphics/mesh_param_interface.h"
#include "graphics/shader_archive.h"
#include "graphics/shader_param.h"
#include "platform/shader_translator.h"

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

    static constexpr int kFilterTaps = 32;
    // The game's own shaders, opened by Init when the file is there.
    static constexpr char kArchivePath[] = "Data\\Shader.slk";

    // Shaders are compiled from the development folder "Shader" under the base folder when compiling is
    // allowed (the engine's development mode) and that folder exists; otherwise ours are built in.
    explicit CMeshRenderer(CGraphEngine* engine, bool compileAllowed = false);
    ~CMeshRenderer() { Release(); }
    CMeshRenderer(const CMeshRenderer&) = delete;
    CMeshRenderer& operator=(const CMeshRenderer&) = delete;

    // Makes the constant buffers, then opens the game's shader archive when there is one; false at the first
    // buffer that cannot be made, or when the archive is there but does not open.
    bool Init();
    // After a failed Init: the debug line that says why, when it is the game's archive (empty otherwise).
    const std::string& InitFailure() const { return initFailure_; }
    void Release();
    // Nothing happens while the parameters equal those in force.
    bool BeginShaders(IShaderParam& param, bool alphaTest);
    bool EndShaders();
    bool PrepareMeshDraw(IRenderParam* render, IDrawParam* draw, IShaderParam* shader, bool alphaTest,
                         float alphaReference, float powerExponent);
    // The filter passes. A target of zero width or height is refused.
    bool PrepareShadeOff(bool g, bool w, int taps, bool horizontal, int width, int height);
    bool PrepareDepthOfField(float d1, float d2, float d3, float d4, float width, float height);
    bool PrepareSSAO(int p, int q, float viewAngle, float p4, float p5, float p6, float p7, float p8,
                     float p9, float p10, float p11, int width, int height);
    bool PrepareBicubic(int backBufferWidth, int backBufferHeight, int sourceWidth, int sourceHeight);

    static uint32_t VertexShaderKey(IShaderParam& param);
    // 0 for a filter whose file is not in the table: no shader has that key.
    static uint32_t PixelShaderKey(IShaderParam& param, bool alphaTest);
    // Our GLSL of a key; empty for the keys that have no shader.
    static std::string ShaderText(uint32_t key, int instanceBlocks = 64);

    // Constant-buffer contents, as the mesh draw writes them.
    static void SceneConstants(IRenderParam& render, float out[28]);
    // False when the shadow mode asks for shadow parameters the pass does not have.
    static bool MatrixBlock(IRenderParam& render, IShaderParam& shader, const float world[16], float out[80]);
    static bool DrawConstants(IRenderParam& render, IDrawParam& draw, IShaderParam& shader, float out[96]);
    static void PixelConstants(IRenderParam& render, IDrawParam& draw, float alphaReference,
                               float powerExponent, float out[52]);
    // The filter buffers: false for a zero size (no finite position maps onto it) or a tap count the
    // buffer cannot hold.
    static bool FilterToScreen(float width, float height, float out[4]);
    static bool ShadeOffConstants(bool w, int taps, bool horizontal, int width, int height,
                                  float out[kFilterTaps * 4]);
    static void DepthOfFieldConstants(float d1, float d2, float d3, float d4, float width, float out[128]);
    static void SSAOConstants(int p, int q, float viewAngle, float p4, float p5, float p6, float p7, float p8,
                              float p9, float p10, float p11, float out[128]);
    static bool BicubicConstants(int sourceWidth, int sourceHeight, float out[128]);

    // The instance blocks one device draw can read: all 64 unless the device's block limit is smaller.
    int InstanceBlocks() const { return instanceBlocks_; }
    // How many of `instances` one device draw of the prepared mesh draw takes: all of them, unless the
    // draw brought more instance blocks than the device's block holds; it then goes in runs of that many.
    int InstanceRun(int instances) const;
    // Puts the prepared instance blocks from `first` on at the start of the instance buffer, for the run
    // that begins there; false for a run the prepared draw does not have.
    bool UploadInstanceRun(int first);
    bool IsCompiling() const { return compile_; }

    // For tests: a buffer's device object, and the shaders made so far.
    Handle BufferHandle(Buffer buffer) const { return buffers_[buffer].GetHandle(); }
    size_t CachedVertexShaders() const { return vertexShaders_.size(); }
    size_t CachedPixelShaders() const { return pixelShaders_.size(); }
    // Whether the key's shader is a game's, translated (from the archive's byte code or the folder's HLSL
    // it is not: the folder serves every key alike).
    bool ServesTranslatedShader(uint32_t key) const { return translatedKeys_.count(key) != 0; }

private:
    bool BeginVertexShader(IShaderParam& param);
    bool BeginPixelShader(IShaderParam& param, bool alphaTest);
    CVertexShader* VertexShader(IShaderParam& param);
    CPixelShader* PixelShader(IShaderParam& param, bool alphaTest);
    // The text to make a key's shader from, by the way this renderer makes shaders; false (reported) when
    // there is none. `path` is the main file when compiling.
    // `game` tells a shader translated from the game's archive from ours (and from the archive's GLSL, which
    // is written for our stages' hand-over).
    bool SourceOf(uint32_t key, bool vertex, int mode, std::string& text, std::string& path, bool& game);
    // An archive entry that cannot serve its key: one debug line, and in development mode a box once.
    void ReportEntry(uint32_t key, bool vertex, const std::string& reason);
    void ReportCompileFailure(uint32_t key, bool vertex, const std::string& path, const std::string& log,
                              const std::string& text);
    // The shader made from the text, or none (reported when `report`).
    common::CInterfacePtr<CVertexShader> MakeVertexShader(uint32_t key, int mode, const std::string& text,
                                                          const std::string& path, bool report = true);
    common::CInterfacePtr<CPixelShader> MakePixelShader(uint32_t key, const std::string& text,
                                                        bool report = true);
    // Ours for a key the game's archive serves, for a pair whose other shader is ours.
    CVertexShader* OurVertexShader(uint32_t key, int mode);
    CPixelShader* OurPixelShader(uint32_t key);
    int MaxBlockBytes() const;
    std::string LastShaderLog() const;
    // The folder's "shader_vs_output.fx" and the key's main file, each under its name as the folder has
    // it; false (reported) when one cannot be read.
    using SourceFile = platform::shader::SSourcePart;
    bool ReadShaderSource(uint32_t key, bool vertex, std::vector<SourceFile>& files, std::string& path);
    // A box the first time for a key, debug output after that, until Init runs again.
    void Report(uint32_t key, bool vertex, const std::string& text);
    bool WriteBonePalette(IDrawParam& draw, Buffer buffer, std::vector<float>& palette);
    bool PrepareShadowDraw(IRenderParam& render, IDrawParam& draw, bool alphaTest, float alphaReference);
    bool PrepareFilter(graphengine::CShaderParam& param, float width, float height,
                       const float constants[128]);

    CGraphEngine* engine_;
    bool development_ = false;
    bool compile_ = false;
    int instanceBlocks_ = kMaxInstances;
    graphengine::CShaderArchive archive_;
    std::unordered_set<uint64_t> reported_;
    std::string initFailure_;
    // The pairs of keys (vertex << 32 | pixel) where one shader was the archive's and the other ours.
    std::unordered_set<uint64_t> unpaired_;
    graphengine::CShaderParam inForce_;
    common::CInterfacePtr<CVertexShader> currentVertex_;
    common::CInterfacePtr<CPixelShader> currentPixel_;
    std::unordered_map<uint32_t, common::CInterfacePtr<CVertexShader>> vertexShaders_;
    std::unordered_map<uint32_t, common::CInterfacePtr<CPixelShader>> pixelShaders_;
    // The keys whose cached shader is translated from the game's archive, and ours for those keys.
    std::unordered_set<uint32_t> translatedKeys_;
    std::unordered_map<uint32_t, common::CInterfacePtr<CVertexShader>> ourVertexShaders_;
    std::unordered_map<uint32_t, common::CInterfacePtr<CPixelShader>> ourPixelShaders_;
    CConstantBuffer buffers_[kBufferCount];
    // The large buffers' contents, kept between draws: a draw without skinning leaves the palette as it was.
    std::vector<float> palette_;
    std::vector<float> instances_;
    // The instances of the last mesh draw prepared (0 after any other path), and one run's blocks.
    int preparedInstances_ = 0;
    std::vector<float> runBlocks_;
    std::vector<float> shadowPalette_;
    std::vector<float> shadowInstances_;
};

}  // namespace graphengined3d11
