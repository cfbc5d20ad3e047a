/*
 * Turns the parameters of a mesh draw or a screen filter into bound shaders and filled constant
 * buffers. The shader parameters become a vertex and a pixel key; each key is looked up in a cache
 * or made from the shader folder, the archive or the built-in text, and the pair stays in force
 * until other parameters come. PrepareMeshDraw and the filter methods then lay out plain float
 * arrays, upload them and bind them to fixed slots. Init has to succeed first, and Release drops
 * what it made. An instanced draw too large for one block is split with InstanceRun and
 * UploadInstanceRun after PrepareMeshDraw.
 */
#include "graphics/mesh_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "base/debug_output.h"
#include "base/file.h"
#include "base/math3d.h"
#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "base/user_notice.h"
#include "graphics/game_shader.h"
#include "graphics/mesh_shader_text.h"
#include "platform/host_fs.h"

namespace graphengined3d11 {

namespace {

using math3d::SMatrix44;

// The vertex elements of mesh and shadow map shaders; MakeVertexShader gives modes 2 to 5 a
// shorter list.
std::vector<int> MeshDeclaration()
{
    return {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
}

// Whatever the non-zero value, exactly one bit is set: 1 and 2 at bit 14 both give 0x4000, so
// neighbouring options stay untouched.
uint32_t Flag(uint8_t value, int bit)
{
    return value != 0 ? 1u << bit : 0;
}

// Integer options are shifted in unchecked: a value wider than its field spills into the next bits.
uint32_t Field(int value, int bit)
{
    return static_cast<uint32_t>(value) << bit;
}

// Shader files are text of a few kilobytes; anything near this is not one.
constexpr uint32_t kMaxShaderFileSize = 16u << 20;

// What the HLSL compiler's messages call the option lines in front of the files.
constexpr char kOptionLinesName[] = "(option lines)";

// One instance's matrices and colours in the instance buffer.
constexpr int kInstanceBlockFloats = kInstanceBlockBytes / static_cast<int>(sizeof(float));

// Reads sixteen floats. A null pointer becomes the identity, which leaves a product as it was, so
// callers can multiply without testing for a missing matrix.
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

// The matrices here are in row-vector convention. Transposed, each group of four floats holds what
// a position is dotted with for one output component; the translation moves from elements 12 to 14
// to elements 3, 7 and 11.
void WriteTransposed(const SMatrix44& matrix, float* out)
{
    const SMatrix44 transposed = matrix.Transpose();
    std::copy(transposed.m, transposed.m + 16, out);
}

// A zero vector is written out as zero; dividing by its length would put NaN into the constants.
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

// Zero gives zero, so an unset range or size switches its term off where an infinity would spread
// through the shader.
float Reciprocal(float value)
{
    return value != 0.0f ? 1.0f / value : 0.0f;
}

}  // namespace

// The low three bits tell the kind of shader: 1 filter, 2 shadow map, 3 mesh, and 5, 6, 7 for the
// pixel side, so the two stages cannot share a key. A shadow map draw with vertex operation and
// instancing gives 2 | 0x4000 | 0x2000000 = 0x02004002. The shadow map key leaves out the other
// options, so draws that differ just in those share one shader.
uint32_t CMeshRenderer::VertexShaderKey(IShaderParam& p)
{
    const int mode = p.GetMode();
    if (mode == 1) {
        return 2 | Flag(p.GetVertexOperation(), 14) | Flag(p.GetDrawInstancing(), 25);
    }
    // The four filter modes differ in their pixel shaders alone and share one vertex shader.
    if (mode >= 2 && mode <= 5) {
        return 1;
    }
    // Options that both stages know sit at the same bit in both keys. Bump mode has bits 17 and
    // 18, so 0 to 3 fit before the Z offset flag at bit 19.
    return 3 | Flag(p.GetZ(), 3) | Flag(p.GetTexture(), 4) | Flag(p.GetLighting(), 7) |
           Flag(p.GetEnvMapping(), 8) | Flag(p.GetFog(), 13) | Flag(p.GetVertexOperation(), 14) |
           Flag(p.GetSkyDome(), 15) | Flag(p.GetSoftFogEdge(), 16) | Field(p.GetBumpMode(), 17) |
           Flag(p.GetZOffset(), 19) | Flag(p.GetShadowMode(), 20) | Flag(p.GetSpecularMode(), 22) |
           Flag(p.GetEdge(), 23) | Flag(p.GetDrawInstancing(), 25);
}

// Filter keys are made from a file name's index: index 3 gives 3 * 16 + 5 = 53. An index of 0
// means the name is not known and gives key 0. The alpha test enters the mesh and shadow map keys
// but not the filter keys.
uint32_t CMeshRenderer::PixelShaderKey(IShaderParam& p, bool alphaTest)
{
    const int mode = p.GetMode();
    if (mode == 1) {
        return 6 | (alphaTest ? kAlphaTestBit : 0u);
    }
    if (mode >= 2 && mode <= 5) {
        std::string file;
        // The number and suffix pick the variant: number 5 with G set gives ps_shadeoff5g.fx. G
        // wins when W is set too.
        if (mode == 2) {
            file = common::Format("ps_shadeoff%d%s.fx", p.GetShadeOffNumber(),
                                  p.GetShadeOffG() != 0   ? "g"
                                  : p.GetShadeOffW() != 0 ? "w"
                                                          : "");
        } else {
            file = mode == 3 ? "ps_dof.fx" : mode == 4 ? "ps_ssao.fx" : "ps_bicubic.fx";
        }
        const int index = FilterShaderIndex(file);
        return index != 0 ? static_cast<uint32_t>(index) * 16 + 5 : 0;
    }
    return 7 | Flag(p.GetZ(), 3) | Flag(p.GetTexture(), 4) | Field(p.GetTextureLapping(), 5) |
           Flag(p.GetLighting(), 7) | Field(p.GetDebug(), 9) | Flag(p.GetLightMap(), 12) |
           Flag(p.GetSoftFogEdge(), 16) | Field(p.GetBumpMode(), 17) | Flag(p.GetShadowMode(), 20) |
           Flag(p.GetGrayscale(), 21) | Flag(p.GetSpecularMode(), 22) | (alphaTest ? kAlphaTestBit : 0u);
}

CMeshRenderer::CMeshRenderer(CGraphEngine* engine, bool compileAllowed)
    : engine_(engine), development_(compileAllowed)
{
    // Permission alone is not enough: without a Shader folder the archive and the built-in text
    // serve. development_ keeps the permission itself, so ReportEntry still shows its notices
    // then.
    compile_ = compileAllowed && filesystem::FolderExists(filesystem::MakeGamePath("Shader"));
}

// The key names its own stage through the pixel bit, so callers need not pass it. They take an
// empty text as a key that has no built-in shader.
std::string CMeshRenderer::ShaderText(uint32_t key, int instanceBlocks)
{
    return BuiltInMeshShader(key, (key & kPixelShaderBit) == 0, instanceBlocks);
}

bool CMeshRenderer::Init()
{
    // Starting from Release lets Init be called again: old shaders and buffers go before new ones
    // are made. The sets of messages already told are emptied as well, so a new start tells them
    // afresh.
    Release();
    reported_.clear();
    unpaired_.clear();
    initFailure_.clear();
    for (int i = 0; i < kBufferCount; ++i) {
        if (!buffers_[i].Create(engine_, kBufferSizes[i])) {
            return false;
        }
    }
    // Update is handed a pointer and no length, so each of these arrays is as large as the buffer
    // it feeds, however few bones or instances a draw fills in.
    palette_.assign(kBufferSizes[kBonePalette] / sizeof(float), 0.0f);
    instances_.assign(kBufferSizes[kInstanceConstants] / sizeof(float), 0.0f);
    runBlocks_.assign(instances_.size(), 0.0f);
    preparedInstances_ = 0;
    shadowPalette_.assign(kBufferSizes[kShadowBonePalette] / sizeof(float), 0.0f);
    shadowInstances_.assign(kBufferSizes[kShadowInstanceMatrices] / sizeof(float), 0.0f);
    // Whole instance blocks that fit one constant buffer, rounded down and held to kMaxInstances.
    // Without a device the limit is 0, and PrepareMeshDraw then refuses instanced draws while
    // plain ones still pass.
    const int limit = engine_->Device() != nullptr ? engine_->Device()->GetMaxConstantBufferSize() : 0;
    instanceBlocks_ = std::clamp(limit / kInstanceBlockBytes, 0, kMaxInstances);
    // A missing archive is no error, since the built-in shaders can serve. One that is there but
    // does not open stops Init, and initFailure_ keeps the reason.
    if (filesystem::GameFileExists(kArchivePath) && !archive_.OpenFile(kArchivePath)) {
        initFailure_ = common::Format(
            "mesh renderer: %s does not open as a shader archive (%s); no 3-D shader can be made",
            platform::ShownHostPath(filesystem::MakeGamePath(kArchivePath)), archive_.OpenFailure());
        return false;
    }
    return true;
}

void CMeshRenderer::Release()
{
    // The current shaders are let go before the caches that also hold them are cleared.
    EndShaders();
    for (CConstantBuffer& buffer : buffers_) {
        buffer.Release();
    }
    vertexShaders_.clear();
    pixelShaders_.clear();
    ourVertexShaders_.clear();
    ourPixelShaders_.clear();
    // This set describes what the two caches hold, so it has to be emptied together with them; a
    // key left behind would mark a built-in shader made later as a translated one.
    translatedKeys_.clear();
    archive_.Reset();
}

// Forgets the pair in force without a call to the device. Prepared instances are forgotten too, so
// UploadInstanceRun refuses until the next mesh draw has been prepared.
bool CMeshRenderer::EndShaders()
{
    preparedInstances_ = 0;
    currentPixel_.Reset();
    currentVertex_.Reset();
    inForce_ = graphengine::CShaderParam();
    return true;
}

// Makes the pair for these parameters current, and does nothing when it already is. The parameters
// are captured by value, so the comparison holds even if the caller changes its object afterwards.
bool CMeshRenderer::BeginShaders(IShaderParam& param, bool alphaTest)
{
    graphengine::CShaderParam captured;
    captured.Capture(param, alphaTest);
    // Both pointers are tested besides the parameters: after EndShaders inForce_ holds default
    // values, and a draw with just those would otherwise match with no shader bound.
    if (currentVertex_.Get() != nullptr && currentPixel_.Get() != nullptr && captured.Equals(inForce_)) {
        return true;
    }
    EndShaders();
    // The vertex shader goes first, because BeginPixelShader may have to replace it. If the pixel
    // side fails, the vertex shader stays current alone; the test above then does not match and
    // the next call starts over.
    if (!BeginVertexShader(param) || !BeginPixelShader(param, alphaTest)) {
        return false;
    }
    // Set after both stages have succeeded, so inForce_ describes a complete pair.
    inForce_ = captured;
    return true;
}

bool CMeshRenderer::BeginVertexShader(IShaderParam& param)
{
    // A shader still current is refused, so EndShaders has to come first.
    if (currentVertex_.Get() != nullptr) {
        return false;
    }
    CVertexShader* shader = VertexShader(param);
    if (shader == nullptr) {
        return false;
    }
    // Held while it is bound and dropped again on failure, so that a current shader is one whose
    // Bind succeeded.
    currentVertex_ = shader;
    if (!shader->Bind()) {
        currentVertex_.Reset();
        return usernotice::Error("シェーダの開始に失敗しました"_sj);
    }
    return true;
}

// Needs BeginVertexShader to have run for the same parameters: it checks that both stages come
// from the same source, and replaces the vertex shader already bound when they do not.
bool CMeshRenderer::BeginPixelShader(IShaderParam& param, bool alphaTest)
{
    if (currentPixel_.Get() != nullptr) {
        return false;
    }
    CPixelShader* shader = PixelShader(param, alphaTest);
    if (shader == nullptr) {
        return false;
    }
    // A translated shader hands its values on under names only the game's shaders know: with one of ours on
    // the other side the pair would not link, so ours serve both keys of such a pair.
    const uint32_t vertexKey = VertexShaderKey(param);
    const uint32_t pixelKey = PixelShaderKey(param, alphaTest);
    // Valid at this point because VertexShader and PixelShader have both run and entered their
    // keys. One set serves both stages, as their keys differ in the low bits.
    const bool gameVertex = translatedKeys_.count(vertexKey) != 0;
    const bool gamePixel = translatedKeys_.count(pixelKey) != 0;
    if (gameVertex != gamePixel) {
        // Told once a pair, as an entry that cannot serve is.
        if (unpaired_.insert(static_cast<uint64_t>(vertexKey) << 32 | pixelKey).second) {
            ReportEntry(gameVertex ? vertexKey : pixelKey, gameVertex,
                        common::Format(gameVertex ? "its pixel shader 0x%08x is not the archive's byte code"
                                                  : "its vertex shader 0x%08x is not the archive's byte code",
                                       gameVertex ? pixelKey : vertexKey));
        }
        // The vertex shader in force is the translated one, so ours is bound over it and the pixel
        // shader stays. In the other case nothing of the pixel stage is bound yet, and swapping
        // the pointer is enough.
        if (gameVertex) {
            CVertexShader* ours = OurVertexShader(vertexKey, param.GetMode());
            if (ours == nullptr || !ours->Bind()) {
                currentVertex_.Reset();
                return false;
            }
            currentVertex_ = ours;
        } else {
            shader = OurPixelShader(pixelKey);
            if (shader == nullptr) {
                return false;
            }
        }
    }
    currentPixel_ = shader;
    if (!shader->Bind()) {
        currentPixel_.Reset();
        return false;
    }
    return true;
}

// Shows a message to the user the first time a shader fails and sends later ones to the debug
// output, since a failing shader is tried again on each draw that needs it.
void CMeshRenderer::Report(uint32_t key, bool vertex, const std::string& text)
{
    // The stage goes above the 32 key bits: vertex key 3 is stored as 0x100000003, pixel key 7 as
    // 7.
    const uint64_t id = (vertex ? 1ull << 32 : 0) | key;
    if (reported_.insert(id).second) {
        usernotice::Error(text);
    } else {
        common::DebugOutputLine(text);
    }
}

// Reads the two files of a key, the shared one first, because SourceOf joins them in this order
// and the main file builds on what the shared one declares. A key with no folder or main file
// returns false without a message; SourceOf tests for that beforehand and reports it.
bool CMeshRenderer::ReadShaderSource(uint32_t key, bool vertex, std::vector<SourceFile>& files,
                                     std::string& path)
{
    const char* folder = MeshShaderFolder(key);
    const std::string file = MeshShaderMainFile(key, vertex);
    if (folder == nullptr || file.empty()) {
        return false;
    }
    const std::string base = filesystem::MakeGamePath(std::string("Shader\\") + folder + "\\");
    // Set before any reading, so the caller can name the main file in its messages.
    path = base + file;
    files.clear();
    for (const std::string& name : {base + "shader_vs_output.fx", path}) {
        std::vector<char> bytes;
        const std::string shown = platform::ShownHostPath(name);
        // The size is tested first, so that an oversized file is not read into memory.
        if (filesystem::GetFileSize(name) > kMaxShaderFileSize ||
            !filesystem::ReadFileToVector(name, bytes)) {
            Report(key, vertex,
                   common::Format("シェーダファイル【 %s 】\nの読み込みに失敗しました"_sj, shown));
            return false;
        }
        // Named as the folder has it, whatever the case the engine looked it up in.
        files.push_back({shown.substr(shown.rfind('/') + 1), std::string(bytes.begin(), bytes.end())});
    }
    return true;
}

// Finds the GLSL text for a key. With compile_ set the shader folder is the sole source, and a
// failure there is reported without trying the others, so an error in an edited file shows.
// Otherwise the archive comes first and the built-in text second. game becomes true for translated
// byte code alone, and path is filled from the folder alone.
bool CMeshRenderer::SourceOf(uint32_t key, bool vertex, int mode, std::string& text, std::string& path,
                             bool& game)
{
    path.clear();
    game = false;
    if (compile_) {
        std::vector<SourceFile> files;
        if (MeshShaderFolder(key) == nullptr || MeshShaderMainFile(key, vertex).empty()) {
            Report(key, vertex,
                   common::Format(vertex ? "頂点シェーダ【 0x%08x 】の作成に失敗しました"_sj
                                         : "ピクセルシェーダ【 0x%08x 】の作成に失敗しました"_sj,
                                  key));
            return false;
        }
        if (!ReadShaderSource(key, vertex, files, path)) {
            return false;
        }
        std::string source;
        for (const SourceFile& file : files) {
            source += file.text;
        }
        // The content decides the language, not the file name: GLSL needs just the key's options
        // and the instance count composed into it.
        if (IsGlslSource(source)) {
            text = ComposeMeshShader(key, source, instanceBlocks_);
            return true;
        }
        // HLSL, behind the option lines of its key; the compiler's messages count each file's lines
        // from its own start.
        files.insert(files.begin(), SourceFile{kOptionLinesName, GenerateShaderSource(key)});
        std::string log;
        // The failure report gets the option lines and both files joined, which is the text the
        // compiler saw; files.front() is the option lines inserted above.
        if (!CompileGameShader(key, vertex, files, MaxBlockBytes(), text, log)) {
            ReportCompileFailure(key, vertex, path, log, files.front().text + source);
            return false;
        }
        return true;
    }
    // The game's archive serves its keys before ours: GLSL as it is, byte code translated. An entry that
    // cannot serve is told once, and ours serve the key.
    std::vector<uint8_t> entry;
    // Mode 5, the bicubic filter, skips the archive and gets the built-in shader.
    if (mode != 5 && archive_.GetState() != graphengine::CShaderArchive::EState::None &&
        archive_.Read(static_cast<int32_t>(key), entry)) {
        // GLSL is written for our stages' hand-over, and pairs with ours.
        if (IsGlslText(entry, text)) {
            return true;
        }
        std::string reason;
        if (TranslateGameShader(key, vertex, entry, MaxBlockBytes(), text, reason)) {
            game = true;
            return true;
        }
        // No return here: after the message the built-in text below takes over.
        ReportEntry(key, vertex, reason);
    }
    text = ShaderText(key, instanceBlocks_);
    if (text.empty()) {
        Report(key, vertex,
               common::Format(vertex ? "頂点シェーダ【 0x%08x 】の作成に失敗しました"_sj
                                     : "ピクセルシェーダ【 0x%08x 】の作成に失敗しました"_sj,
                              key));
        return false;
    }
    return true;
}

// The largest constant block a translated or compiled shader may declare; 0 without a device.
int CMeshRenderer::MaxBlockBytes() const
{
    return engine_->Device() != nullptr ? engine_->Device()->GetMaxConstantBufferSize() : 0;
}

// Writes to the debug output at each call, but shows a notice in development alone and once per
// shader. It shares its set with Report, so after such a notice a later Report for the same shader
// goes to the debug output.
void CMeshRenderer::ReportEntry(uint32_t key, bool vertex, const std::string& reason)
{
    const std::string line = common::Format(
        "mesh renderer: the %s shader 0x%08x of Data\\Shader.slk cannot be used (%s); the built-in shader "
        "serves it",
        vertex ? "vertex" : "pixel", key, reason);
    common::DebugOutputLine(line);
    const uint64_t id = (vertex ? 1ull << 32 : 0) | key;
    if (development_ && reported_.insert(id).second) {
        usernotice::Error(line);
    }
}

// The vertex message names the file, while the pixel message carries the whole source text after
// the log.
void CMeshRenderer::ReportCompileFailure(uint32_t key, bool vertex, const std::string& path,
                                         const std::string& log, const std::string& text)
{
    if (vertex) {
        Report(key, true,
               common::Format("頂点シェーダファイル【 %s 】\nのコンパイルに失敗しました\n%s"_sj,
                              platform::ShownHostPath(path), log));
    } else {
        Report(key, false,
               common::Format("ピクセルシェーダファイルのコンパイルに失敗しました\n%s\n%s"_sj, log, text));
    }
}

// Returns an empty pointer when the device does not accept the text. With report off nothing is
// told, which is for a translated shader that still has a built-in one to fall back on.
common::CInterfacePtr<CVertexShader> CMeshRenderer::MakeVertexShader(uint32_t key, int mode,
                                                                     const std::string& text,
                                                                     const std::string& path, bool report)
{
    const std::vector<int> declaration =
        mode >= 2 && mode <= 5 ? std::vector<int>{0, 4, 6} : MeshDeclaration();
    common::CInterfacePtr<CVertexShader> shader(engine_->MakeVertexShader());
    if (!shader->SetCode(text, declaration)) {
        // Taken right after the failure, before another shader can replace the device's last log.
        const std::string log = LastShaderLog();
        if (!report) {
            return {};
        }
        if (compile_) {
            ReportCompileFailure(key, true, path, log, text);
        } else {
            Report(key, true, common::Format("頂点シェーダ【 0x%08x 】の作成に失敗しました"_sj, key));
            common::DebugOutputLine(log);
        }
        return {};
    }
    return shader;
}

// Like MakeVertexShader, but a pixel shader needs no vertex elements, and its failure message
// shows the source, not a path.
common::CInterfacePtr<CPixelShader> CMeshRenderer::MakePixelShader(uint32_t key, const std::string& text,
                                                                   bool report)
{
    common::CInterfacePtr<CPixelShader> shader(engine_->MakePixelShader());
    if (!shader->SetCode(text)) {
        const std::string log = LastShaderLog();
        if (!report) {
            return {};
        }
        if (compile_) {
            Report(
                key, false,
                common::Format("ピクセルシェーダファイルのコンパイルに失敗しました\n%s\n%s"_sj, log, text));
        } else {
            Report(key, false, "ピクセルシェーダの作成に失敗しました"_sj);
            common::DebugOutputLine(log);
        }
        return {};
    }
    return shader;
}

// Returns the cached shader for the key or makes it. The cache holds the reference, so the pointer
// stays good until Release. A failure is not cached: the next draw with this key tries again.
CVertexShader* CMeshRenderer::VertexShader(IShaderParam& param)
{
    const uint32_t key = VertexShaderKey(param);
    if (auto found = vertexShaders_.find(key); found != vertexShaders_.end()) {
        return found->second.Get();
    }
    const int mode = param.GetMode();
    std::string text;
    std::string path;
    bool game = false;
    if (!SourceOf(key, true, mode, text, path, game)) {
        return nullptr;
    }
    // Reporting is off for a translated shader, because a refusal by the driver still leaves the
    // built-in text to try.
    auto made = MakeVertexShader(key, mode, text, path, !game);
    if (!made && game) {
        // The device refused the game's shader: ours serve the key.
        ReportEntry(key, true, "the GL driver refused it: " + LastShaderLog());
        text = ShaderText(key, instanceBlocks_);
        made =
            text.empty() ? common::CInterfacePtr<CVertexShader>() : MakeVertexShader(key, mode, text, path);
        // Cleared so that the key is not entered as translated below; BeginPixelShader would
        // otherwise look for a partner of the wrong kind.
        game = false;
    }
    if (!made) {
        return nullptr;
    }
    if (game) {
        translatedKeys_.insert(key);
    }
    return vertexShaders_.emplace(key, std::move(made)).first->second.Get();
}

// Works as VertexShader does, fallback included. The alpha test is part of the key, so the same
// mesh options with and without it are two cache entries.
CPixelShader* CMeshRenderer::PixelShader(IShaderParam& param, bool alphaTest)
{
    const uint32_t key = PixelShaderKey(param, alphaTest);
    if (auto found = pixelShaders_.find(key); found != pixelShaders_.end()) {
        return found->second.Get();
    }
    std::string text;
    std::string path;
    bool game = false;
    if (!SourceOf(key, false, param.GetMode(), text, path, game)) {
        return nullptr;
    }
    auto made = MakePixelShader(key, text, !game);
    if (!made && game) {
        ReportEntry(key, false, "the GL driver refused it: " + LastShaderLog());
        text = ShaderText(key, instanceBlocks_);
        made = text.empty() ? common::CInterfacePtr<CPixelShader>() : MakePixelShader(key, text);
        game = false;
    }
    if (!made) {
        return nullptr;
    }
    if (game) {
        translatedKeys_.insert(key);
    }
    return pixelShaders_.emplace(key, std::move(made)).first->second.Get();
}

// Kept apart from vertexShaders_, where the translated shader sits under the same key: that one
// may still pair with other pixel shaders, while this one serves the pairs whose pixel side is not
// translated.
CVertexShader* CMeshRenderer::OurVertexShader(uint32_t key, int mode)
{
    if (auto found = ourVertexShaders_.find(key); found != ourVertexShaders_.end()) {
        return found->second.Get();
    }
    const std::string text = ShaderText(key, instanceBlocks_);
    auto made = text.empty() ? common::CInterfacePtr<CVertexShader>() : MakeVertexShader(key, mode, text, "");
    if (!made) {
        return nullptr;
    }
    return ourVertexShaders_.emplace(key, std::move(made)).first->second.Get();
}

// The pixel side of the same arrangement: a translated pixel shader stays in pixelShaders_ for
// vertex shaders that match it.
CPixelShader* CMeshRenderer::OurPixelShader(uint32_t key)
{
    if (auto found = ourPixelShaders_.find(key); found != ourPixelShaders_.end()) {
        return found->second.Get();
    }
    const std::string text = ShaderText(key, instanceBlocks_);
    auto made = text.empty() ? common::CInterfacePtr<CPixelShader>() : MakePixelShader(key, text);
    if (!made) {
        return nullptr;
    }
    return ourPixelShaders_.emplace(key, std::move(made)).first->second.Get();
}

std::string CMeshRenderer::LastShaderLog() const
{
    return engine_->Device() != nullptr ? engine_->Device()->GetLastShaderLog() : "";
}

// Fills seven groups of four floats. Clearing first gives the places with no value, such as out[3]
// and out[7], a defined zero.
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
    // A light value of zero gives zero here.
    out[15] = Reciprocal(r.GetLightValue(23));
    Normalised(r.GetLightValue(24), r.GetLightValue(25), r.GetLightValue(26), out + 16);
    const float l20 = r.GetLightValue(20);
    const float l21 = r.GetLightValue(21);
    const float l22 = r.GetLightValue(22);
    // Terms worked out once per draw to spare the shader the work. With l22 = 0.5, out[21] is -1,
    // out[22] is 1.25 and out[23] is 0.25 * l21 * 0.7853982. A zero sum of l20 and l21 leaves
    // out[24] at 0.
    out[20] = l20 * 0.5890486f;
    out[21] = -2.0f * l22;
    out[22] = l22 * l22 + 1.0f;
    out[23] = (1.0f - l22) * (1.0f - l22) * l21 * 0.7853982f;
    out[24] = Reciprocal(l20 + l21);
    out[25] = -(l20 + l21);
}

// Writes five matrices of sixteen floats: world, world-view, world-view-projection, world to
// shadow map and world to target texture. The draw itself and each of its instances go through
// here, so both blocks begin with the same layout.
bool CMeshRenderer::MatrixBlock(IRenderParam& r, IShaderParam& s, const float world[16], float out[80])
{
    const SMatrix44 w = MatrixOf(world);
    const SMatrix44 wv = SMatrix44::Multiply(w, MatrixOf(r.GetViewMatrix()));
    const SMatrix44 wvp = SMatrix44::Multiply(wv, MatrixOf(r.GetProjectionMatrix()));
    SMatrix44 shadow = SMatrix44::Identity();
    // A shader that samples a shadow map fails the draw when the pass brings none. Without shadow
    // mode the identity stays, and the fourth matrix repeats the world matrix.
    if (s.GetShadowMode() != 0) {
        IRenderShadowParam* shadowParam = r.GetShadowParam();
        if (shadowParam == nullptr) {
            return false;
        }
        shadow = MatrixOf(shadowParam->GetMatrix());
    }
    // Takes clip space to texture space: x from -1..1 to 0..1, y the same but turned over, both
    // moved by half a texel. At a width of 1024 the x offset is 0.5 + 0.5 / 1024 = 0.50049, so the
    // left edge lands at 0.00049, the middle of the first texel. An unknown size drops the half
    // texel and avoids a division by zero.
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

// The first 80 floats are MatrixBlock's and the last 16 the draw's own values. On failure out is
// partly filled and must not be uploaded.
bool CMeshRenderer::DrawConstants(IRenderParam& r, IDrawParam& d, IShaderParam& s, float out[96])
{
    std::fill(out, out + 96, 0.0f);
    if (!MatrixBlock(r, s, d.GetWorldMatrix(), out)) {
        return false;
    }
    // An edge draw takes its colour from the pass, so edges share one colour across meshes; the
    // alpha below still comes from the mesh.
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

// Fills thirteen groups of four floats from the light block, the camera and the mesh. Places not
// written keep the zero set first, among them the shadow values when the pass has no shadow map.
void CMeshRenderer::PixelConstants(IRenderParam& r, IDrawParam& d, float alphaReference, float powerExponent,
                                   float out[52])
{
    std::fill(out, out + 52, 0.0f);
    // The direction is made unit length and then turned round: (0, -2, 0) becomes (0, 1, 0),
    // pointing back towards the light.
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
    // With light values 4 = 3 and 3 = 0.5, out[20] is 1.5. Light value 5 scales both 6 and 7, but
    // their quotient in out[23] is taken without it and is 0 when value 7 is 0.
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
    // Either strength at zero switches the shadow off for this mesh.
    out[36] = d.GetShadowStrength() * r.GetShadowStrength();
    // The shadow test's bias, the depth the shadow map begins at and the light's direction (normalised),
    // in places the layout leaves free.
    if (IRenderShadowParam* shadow = r.GetShadowParam()) {
        out[37] = shadow->GetBias();
        out[38] = shadow->GetSplit();
        Normalised(shadow->GetLightDirectionX(), shadow->GetLightDirectionY(), shadow->GetLightDirectionZ(),
                   out + 49);
    }
    out[40] = d.GetSpecularR();
    out[41] = d.GetSpecularG();
    out[42] = d.GetSpecularB();
    // The power is divided by the caller's exponent: 32 with an exponent of 2 gives 16. An
    // exponent of 0 gives 0 and avoids the division.
    out[43] = powerExponent != 0.0f ? d.GetSpecularPower() / powerExponent : 0.0f;
    out[44] = r.GetSoftFogScale();
    out[45] = Reciprocal(r.GetSoftFogScale());
    out[48] = d.GetConstantFlag() != 0 ? 1.0f : 0.0f;
}

// Gathers the bones a mesh part uses into a dense palette: entry i is the matrix that the index
// list names at i. Nothing is uploaded on a failure, though the array may already hold some new
// entries. Entries past the count keep values from earlier draws.
bool CMeshRenderer::WriteBonePalette(IDrawParam& d, Buffer buffer, std::vector<float>& palette)
{
    IMatrixList* list = d.GetMatrixList();
    IMatrixIndexList* indices = d.GetMatrixIndexList();
    if (list == nullptr || indices == nullptr) {
        return false;
    }
    // More bones than the buffer holds are refused rather than cut: a cut palette would skin wrongly.
    const int count = indices->GetCount();
    if (count < 0 || count > kMaxBones) {
        common::DebugOutputLine(common::Format(
            "mesh renderer: %d bone indices refused (the palette holds %d)", count, kMaxBones));
        return false;
    }
    for (int i = 0; i < count; ++i) {
        const int index = indices->GetIndex(i);
        // The index comes from the mesh data and the list from its pose, so it is checked before
        // GetMatrix is called.
        if (index < 0 || index >= list->GetCount()) {
            return false;
        }
        const float* m = list->GetMatrix(index);
        if (m == nullptr) {
            return false;
        }
        // Twelve floats per bone: the matrix transposed, without its fourth column, which is
        // constant in an affine transform. The x translation m[12] lands in entry[3], with row 0
        // and column 3.
        float* entry = palette.data() + static_cast<size_t>(i) * 12;
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 4; ++column) {
                entry[row * 4 + column] = m[column * 4 + row];
            }
        }
    }
    return buffers_[buffer].Update(palette.data());
}

// Called by PrepareMeshDraw after BeginShaders, which is why it can read the vertex operation from
// inForce_. A shadow map draw needs positions alone, so it has small buffers of its own and skips
// the scene, draw and pixel constants.
bool CMeshRenderer::PrepareShadowDraw(IRenderParam& render, IDrawParam& draw, bool alphaTest,
                                      float alphaReference)
{
    const SMatrix44 viewProjection =
        SMatrix44::Multiply(MatrixOf(render.GetViewMatrix()), MatrixOf(render.GetProjectionMatrix()));
    float matrix[16];
    WriteTransposed(SMatrix44::Multiply(MatrixOf(draw.GetWorldMatrix()), viewProjection), matrix);
    if (!buffers_[kShadowMatrix].Update(matrix)) {
        return false;
    }
    if (inForce_.GetVertexOperation() != 0 && !WriteBonePalette(draw, kShadowBonePalette, shadowPalette_)) {
        return false;
    }
    // The shadow buffer takes up to kMaxInstances at one matrix each, so this draw is not split.
    // preparedInstances_ stays 0, and InstanceRun therefore hands back the full count.
    const int instanceCount = draw.GetInstanceCount();
    if (instanceCount > kMaxInstances) {
        common::DebugOutputLine(common::Format(
            "mesh renderer: %d instances refused (a draw brings at most %d)", instanceCount, kMaxInstances));
        return false;
    }
    if (instanceCount >= 1) {
        for (int i = 0; i < instanceCount; ++i) {
            WriteTransposed(SMatrix44::Multiply(MatrixOf(draw.GetInstanceMatrix(i)), viewProjection),
                            shadowInstances_.data() + static_cast<size_t>(i) * 16);
        }
        if (!buffers_[kShadowInstanceMatrices].Update(shadowInstances_.data())) {
            return false;
        }
    }
    // Palette and instance buffers are bound even when the draw filled neither, so the slots do
    // not keep a buffer of an earlier draw.
    if (!buffers_[kShadowMatrix].BindVertex(0) || !buffers_[kShadowBonePalette].BindVertex(1) ||
        !buffers_[kShadowInstanceMatrices].BindVertex(3)) {
        return false;
    }
    // Just the alpha test reads a pixel constant here; it is padded to four floats, the size of
    // one shader register.
    if (alphaTest) {
        const float reference[4] = {alphaReference, 0.0f, 0.0f, 0.0f};
        return buffers_[kAlphaReference].Update(reference) && buffers_[kAlphaReference].BindPixel();
    }
    return true;
}

// Readies shaders and constants for one mesh; the draw call itself is the caller's. On false the
// caller must not draw, as shaders or buffers may be half changed by then.
bool CMeshRenderer::PrepareMeshDraw(IRenderParam* render, IDrawParam* draw, IShaderParam* shader,
                                    bool alphaTest, float alphaReference, float powerExponent)
{
    // Cleared first and set again as the last step, so a draw that fails on the way leaves no
    // instances for UploadInstanceRun.
    preparedInstances_ = 0;
    if (render == nullptr || draw == nullptr || shader == nullptr || !BeginShaders(*shader, alphaTest)) {
        return false;
    }
    const int mode = shader->GetMode();
    // Every mode but the shadow map draws as a mesh: the transitions draw their
    // pieces here with the filter modes' shaders.
    if (mode == 1) {
        return PrepareShadowDraw(*render, *draw, alphaTest, alphaReference);
    }
    float scene[28];
    SceneConstants(*render, scene);
    float constants[96];
    if (!DrawConstants(*render, *draw, *shader, constants) || !buffers_[kSceneConstants].Update(scene) ||
        !buffers_[kDrawConstants].Update(constants)) {
        return false;
    }
    // Without vertex operation the palette keeps its old content, which is still bound below.
    if (shader->GetVertexOperation() != 0 && !WriteBonePalette(*draw, kBonePalette, palette_)) {
        return false;
    }
    // More instances than the device's block holds are drawn in runs (see InstanceRun); a block limit
    // below one instance block leaves no way to draw instances at all.
    const int instanceCount = draw->GetInstanceCount();
    if (instanceCount > kMaxInstances || (instanceCount >= 1 && instanceBlocks_ < 1)) {
        common::DebugOutputLine(
            common::Format("mesh renderer: %d instances refused (a draw brings at most %d)", instanceCount,
                           instanceBlocks_ < 1 ? 0 : kMaxInstances));
        return false;
    }
    if (instanceCount >= 1) {
        for (int i = 0; i < instanceCount; ++i) {
            // An instance's matrix takes the place of the world matrix, so each block carries its
            // own full set of products.
            if (!MatrixBlock(*render, *shader, draw->GetInstanceMatrix(i),
                             instances_.data() + static_cast<size_t>(i) * kInstanceBlockFloats)) {
                return false;
            }
        }
        // The blocks of the first run lead the buffer.
        if (!buffers_[kInstanceConstants].Update(instances_.data())) {
            return false;
        }
    }
    float pixel[52];
    PixelConstants(*render, *draw, alphaReference, powerExponent, pixel);
    if (!buffers_[kPixelConstants].Update(pixel)) {
        return false;
    }
    if (!buffers_[kSceneConstants].BindVertex(0) || !buffers_[kDrawConstants].BindVertex(1) ||
        !buffers_[kBonePalette].BindVertex(2) || !buffers_[kInstanceConstants].BindVertex(3) ||
        !buffers_[kPixelConstants].BindPixel()) {
        return false;
    }
    // Kept for InstanceRun and UploadInstanceRun, which work on the blocks left in instances_.
    preparedInstances_ = instanceCount;
    return true;
}

// Tells how many instances one draw call may bring. With 16 blocks and 40 prepared instances it
// answers 16, and does so for the last run too, where 8 are left, so the caller has to cut that
// one itself. When all fit, the caller's number comes back.
int CMeshRenderer::InstanceRun(int instances) const
{
    return preparedInstances_ > instanceBlocks_ && instanceBlocks_ >= 1 ? instanceBlocks_ : instances;
}

// Puts the blocks from first onwards at the front of the buffer, since the shader counts instances
// from 0 in each call. With 40 prepared and first = 16, blocks 16 to 39 move to 0 to 23. The copy
// goes through runBlocks_, so instances_ stays whole for later runs.
bool CMeshRenderer::UploadInstanceRun(int first)
{
    if (first < 0 || first >= preparedInstances_) {
        return false;
    }
    // The run's blocks and every later one move to the front; the tail is cleared. The first run is then
    // the buffer as the draw wrote it, so drawing it again uploads nothing.
    const auto from = instances_.begin() + static_cast<std::ptrdiff_t>(first) * kInstanceBlockFloats;
    const auto end = std::copy(from, instances_.end(), runBlocks_.begin());
    std::fill(end, runBlocks_.end(), 0.0f);
    return buffers_[kInstanceConstants].Update(runBlocks_.data());
}

// ---- filters

bool CMeshRenderer::FilterToScreen(float width, float height, float out[4])
{
    // A zero size would put every position at infinity; NaN is refused the same way.
    if (!(width != 0.0f) || !(height != 0.0f) || !std::isfinite(width) || !std::isfinite(height)) {
        return false;
    }
    // Two scales and two offsets from pixels to clip space, with y turned over. At 1280 x 720,
    // pixel (0, 0) goes to (-1, 1) and (640, 360) to (0, 0).
    out[0] = 2.0f / width;
    out[1] = -2.0f / height;
    out[2] = -1.0f;
    out[3] = 1.0f;
    return true;
}

// Lays out the sample offsets of one blur direction, four floats per tap: x, y, weight and an
// unused zero. The blur is run once across and once down, so an offset goes into x or y and the
// other stays 0.
bool CMeshRenderer::ShadeOffConstants(bool w, int taps, bool horizontal, int width, int height,
                                      float out[kFilterTaps * 4])
{
    std::fill(out, out + kFilterTaps * 4, 0.0f);
    if (taps < 0 || taps > kFilterTaps) {
        return false;
    }
    const float unit =
        horizontal ? Reciprocal(static_cast<float>(width)) : Reciprocal(static_cast<float>(height));
    // The w variant places its taps between texels. Five taps start at k = -3.5 and give the
    // offsets -3.5, -1.5, 0, 1.5, 3.5 with the weights 2, 2, 1, 2, 2: a linear sample half way
    // between two texels stands for both, the middle one for itself.
    float k = 1.5f - static_cast<float>(taps);
    for (int i = 0; i < taps; ++i) {
        float offset = 0.0f;
        float weight = 0.0f;
        if (!w) {
            // Plain taps sit on whole texels: five give -2 to 2. Their weight stays 0 here.
            offset = static_cast<float>(i - taps / 2);
        } else if (i < taps / 2) {
            offset = k;
            weight = 2.0f;
            k += 2.0f;
        } else if (i == taps / 2) {
            weight = 1.0f;
            // Steps over the centre: for five taps k is 0.5 on arrival and 1.5 afterwards,
            // mirroring the -1.5 on the other side.
            k = k - 0.5f + 1.5f;
        } else {
            offset = k;
            weight = 2.0f;
            k += 2.0f;
        }
        float* entry = out + i * 4;
        // The offset is counted in texels and scaled to texture coordinates: 1.5 at a width of 600
        // is 0.0025.
        entry[horizontal ? 0 : 1] = offset * unit;
        entry[2] = weight;
    }
    return true;
}

void CMeshRenderer::DepthOfFieldConstants(float d1, float d2, float d3, float d4, float width, float out[128])
{
    std::fill(out, out + 128, 0.0f);
    out[0] = d1;
    out[1] = d2;
    // A zero d2 or d3 gives 0 for the whole term. With d2 = 2, d3 = 5, d4 = 1 and a width of 36
    // the result is about 100.
    const float divisor = d2 * d3;
    out[2] = divisor != 0.0f ? d4 * d4 / divisor * width * 27.777777f : 0.0f;
}

void CMeshRenderer::SSAOConstants(int p, int q, float viewAngle, float p4, float p5, float p6, float p7,
                                  float p8, float p9, float p10, float p11, float out[128])
{
    std::fill(out, out + 128, 0.0f);
    // The angle is in degrees and halved: 90 gives a tangent of 1. With p = 1280 and q = 720,
    // out[8] to out[11] are then 1, 0.5625, 1 and 1.7778, the last two being the reciprocals of
    // the first two.
    const float t = std::tan(viewAngle * 0.5f * 0.01745329f);
    const float fp = static_cast<float>(p);
    const float fq = static_cast<float>(q);
    out[0] = p6;
    out[1] = Reciprocal(p11 - p10);
    out[2] = p11;
    out[4] = p4;
    out[5] = p5;
    out[8] = t;
    out[9] = fp != 0.0f ? fq * t / fp : 0.0f;
    out[10] = Reciprocal(t);
    out[11] = fq * t != 0.0f ? fp / (fq * t) : 0.0f;
    constexpr float kTwoPi = 6.2831853f;
    // Sets 24 sample points on a spiral that makes p7 turns while its radius runs from p8 towards
    // p9, stopping one step short of it. With p7 = 1, p8 = 0 and p9 = 24, point 6 has a quarter
    // turn and radius 6 and lies at (6, 0). The last one ends at out[105].
    for (int i = 0; i < 24; ++i) {
        const float a = kTwoPi * static_cast<float>(i) * p7 / 24.0f;
        const float r = p8 + static_cast<float>(i) * (p9 - p8) / 24.0f;
        out[12 + 4 * i] = std::sin(a) * r;
        out[13 + 4 * i] = std::cos(a) * r;
    }
}

bool CMeshRenderer::BicubicConstants(int sourceWidth, int sourceHeight, float out[128])
{
    std::fill(out, out + 128, 0.0f);
    // The offsets below divide by both sizes.
    if (sourceWidth == 0 || sourceHeight == 0) {
        return false;
    }
    const float width = static_cast<float>(sourceWidth);
    const float height = static_cast<float>(sourceHeight);
    out[0] = width;
    out[1] = height;
    // Offsets of the 4 x 4 texels around a sample, row by row from out[8], with i going down and j
    // across. For i = 0 and j = 1 the entry is the seventh, at out[32], and holds (1 / width, 0).
    for (int i = -1; i <= 2; ++i) {
        for (int j = -1; j <= 2; ++j) {
            float* entry = out + 8 + ((i + 1) * 4 + (j + 1)) * 4;
            entry[0] = static_cast<float>(j) / width;
            entry[1] = static_cast<float>(i) / height;
        }
    }
    return true;
}

// The common end of the four filters: puts the pair in force, uploads the pixel-to-clip mapping
// and the filter's 128 constants, and binds both. Filters do without the alpha test. width and
// height are the size that the drawn positions are counted in.
bool CMeshRenderer::PrepareFilter(graphengine::CShaderParam& param, float width, float height,
                                  const float constants[128])
{
    preparedInstances_ = 0;
    float toScreen[4];
    if (!BeginShaders(param, false) || !FilterToScreen(width, height, toScreen)) {
        return false;
    }
    return buffers_[kFilterToScreen].Update(toScreen) && buffers_[kFilterConstants].Update(constants) &&
           buffers_[kFilterToScreen].BindVertex(0) && buffers_[kFilterConstants].BindPixel();
}

bool CMeshRenderer::PrepareShadeOff(bool g, bool w, int taps, bool horizontal, int width, int height)
{
    graphengine::CShaderParam param;
    param.SetShadeOff(g, w, taps);
    float constants[128];
    // One size serves twice, as the texel step of the blur and as the area drawn into. Zero is
    // refused before the constants are laid out, as the step would collapse to 0.
    if (width == 0 || height == 0 || !ShadeOffConstants(w, taps, horizontal, width, height, constants)) {
        return false;
    }
    return PrepareFilter(param, static_cast<float>(width), static_cast<float>(height), constants);
}

bool CMeshRenderer::PrepareDepthOfField(float d1, float d2, float d3, float d4, float width, float height)
{
    graphengine::CShaderParam param;
    param.SetDepthOfField();
    float constants[128];
    // width goes into the constants before it is checked; PrepareFilter refuses a zero or
    // non-finite size, so such constants are not uploaded.
    DepthOfFieldConstants(d1, d2, d3, d4, width, constants);
    return PrepareFilter(param, width, height, constants);
}

bool CMeshRenderer::PrepareSSAO(int p, int q, float viewAngle, float p4, float p5, float p6, float p7,
                                float p8, float p9, float p10, float p11, int width, int height)
{
    graphengine::CShaderParam param;
    param.SetSSAO();
    float constants[128];
    // p and q shape the view terms, while width and height go to PrepareFilter alone.
    SSAOConstants(p, q, viewAngle, p4, p5, p6, p7, p8, p9, p10, p11, constants);
    return PrepareFilter(param, static_cast<float>(width), static_cast<float>(height), constants);
}

bool CMeshRenderer::PrepareBicubic(int backBufferWidth, int backBufferHeight, int sourceWidth,
                                   int sourceHeight)
{
    graphengine::CShaderParam param;
    param.SetBicubic();
    float constants[128];
    // The source size sets the texel steps and the back buffer size the area drawn into; the two
    // differ when the picture is scaled.
    if (!BicubicConstants(sourceWidth, sourceHeight, constants)) {
        return false;
    }
    return PrepareFilter(param, static_cast<float>(backBufferWidth), static_cast<float>(backBufferHeight),
                         constants);
}

}  // namespace graphengined3d11
