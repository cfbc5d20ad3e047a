// A game's own 3-D shaders on a real OpenGL context: the byte code of "Data\\Shader.slk" and the HLSL of the
// development folder, translated, draw through the renderer's real paths on the pixels ours cover, with
// the game's arithmetic; entries that cannot serve leave ours drawing.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/math3d.h"
#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "gpu_mesh_fixture.h"
#include "graphics/graph_engine.h"
#include "graphics/mesh_renderer.h"
#include "graphics/software_surface.h"
#include "graphics/surface_factory.h"
#include "graphics/transition_type.h"
#include "mesh_test_support.h"
#include "slkpack/slk_writer.h"
#include "support/game_shader_fixtures.h"
#include "support/gpu_engine_fixture.h"

// A named namespace: the test programs are built in batches of files.
namespace gpugameshaders {

using graphengined3d11::CMeshRenderer;
using math3d::SMatrix44;
using meshtest::GameFolder;
using meshtest::Notices;
using meshtest::SurfaceOf;

constexpr int kSize = 32;
constexpr uint32_t kClear = 0xFF000000u;

struct SImage : meshtest::SPixels {
    using SPixels::SPixels;
    bool Clear(int x, int y) const
    {
        const uint8_t* p = At(x, y);
        return p[0] == 0 && p[1] == 0 && p[2] == 0;
    }
};

// Four quadrants: white, red / green, blue; alpha 0 on the left half, 255 on the right.
SImage Quadrants()
{
    SImage image(8, 8);
    const std::array<uint8_t, 3> colours[4] = {{255, 255, 255}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            const auto& c = colours[(y / 4) * 2 + x / 4];
            uint8_t* p = image.At(x, y);
            p[0] = c[0];
            p[1] = c[1];
            p[2] = c[2];
            p[3] = x < 4 ? 0 : 255;
        }
    }
    return image;
}

SImage Stripes()
{
    SImage image(kSize, kSize);
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const uint8_t v = static_cast<uint8_t>((x / 3) % 2 == 0 ? 230 : 20);
            const uint8_t p[4] = {v, static_cast<uint8_t>(y * 6), static_cast<uint8_t>(255 - v), 255};
            std::memcpy(image.At(x, y), p, 4);
        }
    }
    return image;
}

// The colour the game's pixel shader multiplies the texture by (light values 11-13, PixelConstants'
// second register); ours never use it without lighting.
constexpr float kGameColour[3] = {1.0f, 0.5f, 0.25f};

struct SScene {
    meshtest::SParam param;
    meshtest::SRender render;
    meshtest::SDraw draw;
    meshtest::SMatrixList bones;
    meshtest::SIndexList boneIndices;
    bool alphaTest = false;
    int alphaReference = 0;

    SScene()
    {
        param.texture = 1;
        render.farPlane = 1.0f;
        for (int i = 0; i < 3; ++i) {
            render.lights[11 + i] = kGameColour[i];
        }
    }
};

class GameShaders : public meshtest::GpuMeshFixture {
protected:
    void SetUp() override { surfacefactory::CreateSurfaceFactory(); }
    void TearDown() override
    {
        StopEngine();
        surfacefactory::ReleaseSurfaceFactory();
    }

    // The archive of the game's shaders, written where the renderer opens it.
    void WriteArchive(const std::vector<gameshaders::SGameShader>& shaders,
                      const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& raw = {})
    {
        std::vector<slkpack::SSlkEntry> entries;
        for (const auto& shader : shaders) {
            entries.emplace_back();
            ASSERT_TRUE(slkpack::MakeEntry(static_cast<int32_t>(shader.key), shader.dxbc, 1, entries.back()));
        }
        for (const auto& [key, bytes] : raw) {
            entries.emplace_back();
            ASSERT_TRUE(slkpack::MakeEntry(static_cast<int32_t>(key), bytes, 1, entries.back()));
        }
        folder_.Write("Data/Shader.slk", slkpack::WriteArchive(entries));
    }

    void StartEngine(bool development = false, int blockLimit = 0)
    {
        StartMeshEngine(kSize, development, blockLimit);
    }
    bool Started() const { return engine_ != nullptr; }

    SImage Read()
    {
        SImage image(kSize, kSize);
        ReadInto(target_.Get(), image);
        return image;
    }

    // The quad of the mesh declaration from -0.5 to 0.5 at depth 0.5, texture corners from the top left,
    // every corner on bone 0 alone; the quadrant picture at stage 0.
    SImage DrawMesh(SScene& s)
    {
        textures_.clear();
        auto* vertices = static_cast<viewtrans::SMeshVertex*>(mesh_->Lock());
        EXPECT_NE(vertices, nullptr);
        if (vertices == nullptr) {
            return SImage(kSize, kSize);
        }
        for (int i = 0; i < 4; ++i) {
            viewtrans::SMeshVertex& v = vertices[i];
            std::memset(&v, 0, sizeof(v));
            v.x = (i & 1) != 0 ? 0.5f : -0.5f;
            v.y = (i & 2) != 0 ? -0.5f : 0.5f;
            v.z = 0.5f;
            v.normal[2] = -1.0f;
            v.tangent[0] = 1.0f;
            v.colour1 = v.colour2 = 0xFFFFFFFFu;
            v.u = v.u2 = v.u3 = (i & 1) != 0 ? 1.0f : 0.0f;
            v.v = v.v2 = v.v3 = (i & 2) != 0 ? 1.0f : 0.0f;
            v.blendIndices[1] = 1;
            v.blendWeights[0] = 1.0f;
        }
        EXPECT_TRUE(mesh_->Unlock());
        EXPECT_TRUE(engine_->BeginScene());
        EXPECT_TRUE(target_->BeginRender());
        EXPECT_TRUE(engine_->Clear(kClear));
        EXPECT_TRUE(engine_->SetAlphaReference(s.alphaTest ? 1 : 0, s.alphaReference));
        bool ok = engine_->PrepareMeshDraw(&s.render, &s.draw, &s.param);
        textures_.push_back(Texture(Quadrants()));
        ok = ok && textures_.back()->Bind(0, 0, 0, 1);
        ok = ok && mesh_->Bind() && indices_->Bind();
        const int instances = static_cast<int>(s.draw.instances.size());
        ok = ok && (instances > 0 ? mesh_->DrawIndexedInstanced(0, 0, 0, 0, 2, instances)
                                  : mesh_->DrawIndexedTriangles(0, 0, 0, 0, 2));
        EXPECT_TRUE(ok);
        EXPECT_TRUE(engine_->EndShaders());
        EXPECT_TRUE(target_->EndRender());
        EXPECT_TRUE(engine_->EndScene());
        return Read();
    }

    // The screen through the shade-off pass of three taps, the stripes at stage 0.
    SImage DrawShadeOff()
    {
        textures_.clear();
        EXPECT_TRUE(engine_->BeginScene());
        EXPECT_TRUE(target_->BeginRender());
        EXPECT_TRUE(engine_->Clear(kClear));
        bool ok = engine_->PrepareShadeOff(false, false, 3, true, kSize, kSize);
        textures_.push_back(Texture(Stripes()));
        ok = ok && textures_.back()->Bind(0, 1, 0, 1);
        ok = ok && screenQuad_->Bind() && screenQuad_->DrawTriangleStrip();
        EXPECT_TRUE(ok);
        EXPECT_TRUE(engine_->EndShaders());
        EXPECT_TRUE(target_->EndRender());
        EXPECT_TRUE(engine_->EndScene());
        return Read();
    }

    // The mesh drawn by the archive's shaders of those keys, which serve it without a line about the archive.
    SImage DrawByTheGamesShaders(SScene& s, uint32_t vertexKey, uint32_t pixelKey)
    {
        Notices notices;
        const SImage game = DrawMesh(s);
        CMeshRenderer* renderer = engine_->CurrentMeshRenderer();
        EXPECT_NE(renderer, nullptr);
        if (renderer != nullptr) {
            EXPECT_TRUE(renderer->ServesTranslatedShader(vertexKey));
            EXPECT_TRUE(renderer->ServesTranslatedShader(pixelKey));
        }
        EXPECT_EQ(notices.Text().find("Data\\Shader.slk"), std::string::npos) << notices.Text();
        return game;
    }

    // With the archive written: the scene drawn twice looks as `ours`, and `line` is told once, in the
    // debug output alone. False when the engine does not start.
    bool ExpectOursAndToldOnce(SScene& s, const SImage& ours, const std::string& line);

    // Ours for the same scene, in a game folder without the archive.
    SImage DrawOurs(SScene& s, int blockLimit = 0)
    {
        folder_.Remove("Data/Shader.slk");
        StartEngine(false, blockLimit);
        return Started() ? DrawMesh(s) : SImage(kSize, kSize);
    }

    GameFolder folder_;
};

int Byte(float v)
{
    return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

// Ours draw the texture as it is (white vertices, white draw colour); the game's pixel shader multiplies
// it by its colour. Every pixel ours cover, and no other, shows the game's colour.
void ExpectGamesColourOnOurPixels(const SImage& game, const SImage& ours, const std::string& what)
{
    int covered = 0;
    int wrong = 0;
    std::string first;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const uint8_t* o = ours.At(x, y);
            const uint8_t* g = game.At(x, y);
            bool same = true;
            if (ours.Clear(x, y)) {
                same = game.Clear(x, y);
            } else {
                ++covered;
                for (int c = 0; c < 3; ++c) {
                    same = same && std::abs(g[c] - Byte(o[c] / 255.0f * kGameColour[c])) <= 2;
                }
            }
            if (!same && wrong++ == 0) {
                first = common::Format("(%d, %d): game %d %d %d, ours %d %d %d", x, y, g[0], g[1], g[2], o[0],
                                       o[1], o[2]);
            }
        }
    }
    EXPECT_GT(covered, kSize * kSize / 16) << what;
    EXPECT_EQ(wrong, 0) << what << ": " << wrong << " pixels differ, first " << first;
}

bool SameImage(const SImage& a, const SImage& b, std::string& first)
{
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            for (int c = 0; c < 4; ++c) {
                if (std::abs(a.At(x, y)[c] - b.At(x, y)[c]) > 2) {
                    first = common::Format("(%d, %d) channel %d: %d against %d", x, y, c, a.At(x, y)[c],
                                           b.At(x, y)[c]);
                    return false;
                }
            }
        }
    }
    return true;
}

bool GameShaders::ExpectOursAndToldOnce(SScene& s, const SImage& ours, const std::string& line)
{
    StartEngine();
    if (!Started()) {
        return false;
    }
    Notices notices;
    const SImage drawn = DrawMesh(s);
    DrawMesh(s);
    std::string first;
    EXPECT_TRUE(SameImage(drawn, ours, first)) << first;
    EXPECT_EQ(Notices::CountOf(notices.Text(), line), 1) << notices.Text();
    EXPECT_EQ(Notices::CountOf(notices.Text(), "Data\\Shader.slk"), 1) << notices.Text();
    EXPECT_EQ(Notices::CountOf(notices.Text(), "usernotice::Error"), 0) << "no box outside development mode";
    return true;
}

TEST_F(GameShaders, TheGamesByteCodeDrawsItsColourOnThePixelsOursCover)
{
    WriteArchive({gameshaders::MeshVertexShader(), gameshaders::MeshPixelShader()});
    StartEngine();
    if (!Started()) {
        return;
    }
    SScene s;
    const SImage game = DrawByTheGamesShaders(s, gameshaders::kMeshVertexKey, gameshaders::kMeshPixelKey);
    // The quadrants land where ours put them: white at the top left, blue at the bottom right.
    const uint8_t* topLeft = game.At(12, 12);
    EXPECT_NEAR(topLeft[0], 255, 2);
    EXPECT_NEAR(topLeft[1], 128, 2);
    EXPECT_NEAR(topLeft[2], 64, 2);
    const uint8_t* bottomRight = game.At(20, 20);
    EXPECT_NEAR(bottomRight[0], 0, 2);
    EXPECT_NEAR(bottomRight[2], 64, 2);
    // A lost device: the game's shaders draw the same pixels again.
    engine_->Device()->ForceLoss();
    ASSERT_TRUE(engine_->IsDeviceLost());
    ASSERT_TRUE(engine_->ReleaseDeviceObjects());
    ASSERT_TRUE(engine_->RestoreDeviceObjects());
    std::string first;
    EXPECT_TRUE(SameImage(DrawMesh(s), game, first)) << "after the loss: " << first;
    ExpectGamesColourOnOurPixels(game, DrawOurs(s), "mesh");
}

TEST_F(GameShaders, ASkinnedDrawReadsTheBonePalette)
{
    WriteArchive({gameshaders::SkinnedVertexShader(), gameshaders::MeshPixelShader()});
    StartEngine();
    if (!Started()) {
        return;
    }
    SScene s;
    s.param.vertexOp = 1;
    // Bone 0 moves the quad a quarter of the picture to the right and up; bone 1 is not weighted.
    SMatrix44 moved = SMatrix44::Identity();
    moved(3, 0) = 0.25f;
    moved(3, 1) = 0.125f;
    s.bones.matrices = {moved, SMatrix44::Identity()};
    s.boneIndices.indices = {0, 1};
    s.draw.bones = &s.bones;
    s.draw.boneIndices = &s.boneIndices;
    const SImage game = DrawMesh(s);
    EXPECT_FALSE(game.Clear(26, 8)) << "the moved quad";
    EXPECT_TRUE(game.Clear(9, 22)) << "where the unmoved quad would be";
    ExpectGamesColourOnOurPixels(game, DrawOurs(s), "skinned");
}

TEST_F(GameShaders, AnInstancedDrawPlacesEachInstanceAlsoInRunsOfASmallerBlock)
{
    SScene s;
    s.param.instancing = 1;
    // Three small quads side by side.
    for (const float x : {-0.6f, 0.0f, 0.6f}) {
        SMatrix44 m = SMatrix44::Identity();
        m(0, 0) = m(1, 1) = 0.5f;
        m(3, 0) = x;
        s.draw.instances.push_back(m);
    }
    // All three in one block, and in runs of two on a device whose block holds two instance blocks.
    for (const int blockLimit : {0, 640}) {
        SCOPED_TRACE(blockLimit);
        WriteArchive({gameshaders::InstancedVertexShader(), gameshaders::MeshPixelShader()});
        StartEngine(false, blockLimit);
        if (!Started()) {
            return;
        }
        const SImage game = DrawMesh(s);
        EXPECT_TRUE(engine_->CurrentMeshRenderer()->ServesTranslatedShader(gameshaders::kInstancedVertexKey));
        for (const int x : {6, 16, 25}) {
            EXPECT_FALSE(game.Clear(x, 16)) << "instance at " << x;
        }
        ExpectGamesColourOnOurPixels(game, DrawOurs(s, blockLimit), "instanced");
    }
}

TEST_F(GameShaders, TheShadowMapAndFilterKeysDrawTheGamesPasses)
{
    WriteArchive({gameshaders::ShadowMapVertexShader(), gameshaders::ShadowMapPixelShader(),
                  gameshaders::FilterVertexShader(), gameshaders::FilterPixelShader()});
    StartEngine();
    if (!Started()) {
        return;
    }
    // The shadow map with the alpha test: the left half of the picture has alpha 0 and is discarded; the
    // rest holds the depth (0.5) in every channel.
    SScene s;
    s.param.mode = 1;
    s.param.texture = 0;
    s.alphaTest = true;
    s.alphaReference = 128;
    const SImage map = DrawMesh(s);
    EXPECT_TRUE(engine_->CurrentMeshRenderer()->ServesTranslatedShader(gameshaders::kShadowMapVertexKey));
    EXPECT_TRUE(engine_->CurrentMeshRenderer()->ServesTranslatedShader(gameshaders::kShadowMapPixelKey));
    for (int y = 10; y < 22; ++y) {
        EXPECT_TRUE(map.Clear(10, y)) << y;
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(map.At(20, y)[c], 128, 2) << y;
        }
    }
    // The shade-off pass of three taps averages as ours do.
    const SImage filtered = DrawShadeOff();
    EXPECT_TRUE(engine_->CurrentMeshRenderer()->ServesTranslatedShader(gameshaders::kFilterPixelKey));
    folder_.Remove("Data/Shader.slk");
    StartEngine();
    const SImage ours = DrawShadeOff();
    std::string first;
    EXPECT_TRUE(SameImage(filtered, ours, first)) << first;
    EXPECT_NE(ours.At(3, 5)[0], 230) << "the pass blurred the stripes";
}

// A fixture as a compiler writes it, its fields set here from the format's public description and not left
// to our writer: the RDEF's target (program type vertex 0xFFFE, pixel 0xFFFF), a pixel shader's SV_Target,
// SV_Depth and SV_Coverage of system value 0, the outputs' masks of components never written (those outside
// each element too), the bindings placed with register() marked D3D_SIF_USERPACKED (1), and a statistics
// chunk after the program.
std::vector<uint8_t> AsACompilerWritesIt(const gameshaders::SGameShaderParts& fixture, uint32_t target)
{
    std::vector<dxbcasm::Chunk> chunks = dxbcasm::ShaderChunks(fixture.parts, fixture.program);
    for (dxbcasm::Chunk& chunk : chunks) {
        std::vector<uint8_t>& d = chunk.data;
        if (chunk.tag == dxbcasm::Tag("RDEF")) {
            dxbcasm::WriteWord(d, 16, target);
            const uint32_t bindings = dxbcasm::ReadWord(d, 12);
            for (uint32_t i = 0; i < dxbcasm::ReadWord(d, 8); ++i) {
                const size_t flags = bindings + 32 * i + 28;
                dxbcasm::WriteWord(d, flags, dxbcasm::ReadWord(d, flags) | 1);
            }
        } else if (chunk.tag == dxbcasm::Tag("OSGN")) {
            for (uint32_t i = 0; i < dxbcasm::ReadWord(d, 0); ++i) {
                const size_t element = 8 + 24 * static_cast<size_t>(i);
                d[element + 21] = static_cast<uint8_t>(~d[element + 20] & 0xF);
                const std::string name(
                    reinterpret_cast<const char*>(d.data() + dxbcasm::ReadWord(d, element)));
                if (name == "SV_Target" || name == "SV_Depth" || name == "SV_Coverage") {
                    dxbcasm::WriteWord(d, element + 8, 0);
                }
            }
        }
    }
    chunks.push_back({dxbcasm::Tag("STAT"), std::vector<uint8_t>(116, 0)});
    return dxbcasm::WriteContainer(chunks);
}

// The mesh pixel shader writing the depth its pixel has (SV_Position.z) as SV_Depth: the same picture.
gameshaders::SGameShaderParts DepthWritingPixelShaderParts()
{
    using namespace dxbcasm;
    namespace pixel = gameshaders::pixel;
    gameshaders::SGameShaderParts out = gameshaders::MeshPixelShaderParts();
    out.parts.inputs[0].readWriteMask = 0x4;  // SV_Position.z is read
    out.parts.outputs.push_back(OutputElement("SV_Depth", 0, 0xFFFFFFFFu, "x"));
    Operand depth;
    depth.type = kOutputDepth;
    depth.components = 1;
    ProgramWriter& p = out.program = ProgramWriter(ShaderType::Pixel, 4, 0);
    p.DclGlobalFlags(kRefactoringAllowed);
    p.DclConstantBuffer(pixel::kSlot, pixel::kBytes / 16);
    p.DclSampler(0).DclTexture2D(0);
    p.DclInputPsSiv(0, "z", kSvPosition).DclInputPs(1, "xy");
    p.DclOutput(0, "xyzw").Instruction(kOpDclOutput, {depth}, {});
    p.DclTemps(1);
    p.Sample(R(0), V(1).Swizzle("xyxx"), T(0), S(0));
    p.Mul(O(0).Mask("xyz"), R(0).Swizzle("xyzx"), CB(pixel::kSlot, pixel::kLightColour1).Swizzle("xyzx"));
    p.Mov(O(0).Mask("w"), R(0).Swizzle("w"));
    p.Mov(depth, V(0).Select('z'));
    p.Ret();
    return out;
}

TEST_F(GameShaders, EntriesOfEachTypeAsACompilerWritesThemDraw)
{
    const std::vector<uint8_t> vertex = AsACompilerWritesIt(gameshaders::MeshVertexShaderParts(), 0xFFFE0400);
    const std::vector<uint8_t> pixels[] = {
        AsACompilerWritesIt(gameshaders::MeshPixelShaderParts(), 0xFFFF0400),
        AsACompilerWritesIt(DepthWritingPixelShaderParts(), 0xFFFF0400)};
    for (const std::vector<uint8_t>& pixel : pixels) {
        SCOPED_TRACE(&pixel == &pixels[0] ? "colour" : "colour and depth");
        WriteArchive({}, {{gameshaders::kMeshVertexKey, vertex}, {gameshaders::kMeshPixelKey, pixel}});
        StartEngine();
        if (!Started()) {
            return;
        }
        SScene s;
        const SImage game = DrawByTheGamesShaders(s, gameshaders::kMeshVertexKey, gameshaders::kMeshPixelKey);
        ExpectGamesColourOnOurPixels(game, DrawOurs(s), "as a compiler writes them");
    }
}

TEST_F(GameShaders, AnEntryThatCannotServeIsToldOnceAndOursDraw)
{
    using gameshaders::kMeshPixelKey;
    const std::vector<uint8_t> good = gameshaders::MeshPixelShader().dxbc;
    std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
    std::vector<uint8_t> badChecksum = good;
    badChecksum[4] ^= 0xFF;
    // The signature chunk's tag made another one's: the program's inputs have no signature.
    std::vector<uint8_t> wrongChunk = good;
    const size_t isgn = dxbcasm::ChunkDataOffset(wrongChunk, dxbcasm::Tag("ISGN"));
    ASSERT_GT(isgn, 8u);
    dxbcasm::WriteWord(wrongChunk, isgn - 8, dxbcasm::Tag("XXXX"));
    dxbcasm::FixChecksum(wrongChunk);
    gameshaders::SGameShaderParts parts = gameshaders::MeshPixelShaderParts();
    parts.program.Instruction(0xD3, {dxbcasm::R(0)}, {dxbcasm::R(0)});
    parts.program.Ret();
    const std::vector<uint8_t> unknown = dxbcasm::WriteShader(parts.parts, parts.program);
    // A vertex shader's code under a pixel key.
    const std::vector<uint8_t> wrongStage = gameshaders::MeshVertexShader().dxbc;
    // A pixel shader whose resource definitions were written for a vertex shader (0xFFFE).
    std::vector<uint8_t> otherType = good;
    dxbcasm::WriteWord(otherType, dxbcasm::ChunkDataOffset(otherType, dxbcasm::Tag("RDEF")) + 16, 0xFFFE0400);
    dxbcasm::FixChecksum(otherType);
    struct Case {
        const char* what;
        std::vector<uint8_t> entry;
    };
    const Case cases[] = {{"cut", cut},
                          {"bad checksum", badChecksum},
                          {"wrong chunk", wrongChunk},
                          {"unknown instruction", unknown},
                          {"wrong stage", wrongStage},
                          {"resource definitions of the other type", otherType}};
    SScene s;
    const SImage ours = DrawOurs(s);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteArchive({}, {{kMeshPixelKey, c.entry}});
        const std::string line =
            common::Format("the pixel shader 0x%08x of Data\\Shader.slk cannot be used (", kMeshPixelKey);
        if (!ExpectOursAndToldOnce(s, ours, line)) {
            return;
        }
        EXPECT_FALSE(engine_->CurrentMeshRenderer()->ServesTranslatedShader(kMeshPixelKey));
    }
}

// A game shader hands its values to the other stage under names only the game's shaders know: alone, with
// ours on the other side, it is not used, and one debug line says so.
TEST_F(GameShaders, AShaderOfOneStageAloneIsToldOnceAndOursDrawBoth)
{
    using gameshaders::kMeshPixelKey;
    using gameshaders::kMeshVertexKey;
    struct Case {
        const char* what;
        gameshaders::SGameShader alone;
        std::string line;
    };
    const Case cases[] = {
        {"a pixel shader without its vertex shader", gameshaders::MeshPixelShader(),
         common::Format(
             "mesh renderer: the pixel shader 0x%08x of Data\\Shader.slk cannot be used (its vertex "
             "shader 0x%08x is not the archive's byte code); the built-in shader serves it",
             kMeshPixelKey, kMeshVertexKey)},
        {"a vertex shader without its pixel shader", gameshaders::MeshVertexShader(),
         common::Format(
             "mesh renderer: the vertex shader 0x%08x of Data\\Shader.slk cannot be used (its pixel "
             "shader 0x%08x is not the archive's byte code); the built-in shader serves it",
             kMeshVertexKey, kMeshPixelKey)},
    };
    SScene s;
    const SImage ours = DrawOurs(s);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteArchive({c.alone});
        if (!ExpectOursAndToldOnce(s, ours, c.line)) {
            return;
        }
    }
}

TEST_F(GameShaders, InDevelopmentModeAnEntryThatCannotServeShowsItsBoxOnce)
{
    std::vector<uint8_t> entry = gameshaders::MeshPixelShader().dxbc;
    entry.resize(entry.size() - 7);
    WriteArchive({}, {{gameshaders::kMeshPixelKey, entry}});
    StartEngine(true);
    if (!Started()) {
        return;
    }
    Notices notices;
    SScene s;
    DrawMesh(s);
    DrawMesh(s);
    EXPECT_EQ(Notices::CountOf(notices.Text(), "usernotice::Error"), 2) << "one box: its first and last line";
}

// The development folder's HLSL: the fixtures' source under the entry points the folder's files use.
std::string WithEntryPoint(std::string hlsl, const char* entry)
{
    const size_t at = hlsl.find(" main(");
    if (at != std::string::npos) {
        hlsl.replace(at + 1, 4, entry);
    }
    return hlsl;
}

TEST_F(GameShaders, HlslOfTheDevelopmentFolderDrawsAsItsByteCode)
{
    WriteArchive({gameshaders::MeshVertexShader(), gameshaders::MeshPixelShader()});
    StartEngine();
    if (!Started()) {
        return;
    }
    SScene s;
    const SImage byteCode = DrawMesh(s);
    folder_.Remove("Data/Shader.slk");
    folder_.Write("Shader/Renderer/shader_vs_output.fx", "// The stages' hand-over is in each file.\r\n");
    folder_.Write("Shader/Renderer/shader_vs.fx", WithEntryPoint(gameshaders::MeshVertexShader().hlsl, "vs"));
    folder_.Write("Shader/Renderer/shader_ps.fx", WithEntryPoint(gameshaders::MeshPixelShader().hlsl, "ps"));
    StartEngine(true);
    Notices notices;
    const SImage hlsl = DrawMesh(s);
    EXPECT_TRUE(engine_->CurrentMeshRenderer()->IsCompiling());
    EXPECT_EQ(Notices::CountOf(notices.Text(), "usernotice::Error"), 0) << notices.Text();
    std::string first;
    EXPECT_TRUE(SameImage(hlsl, byteCode, first)) << first;
    ExpectGamesColourOnOurPixels(hlsl, DrawOurs(s), "HLSL");
}

TEST_F(GameShaders, HlslThatDoesNotCompileShowsTheFileAndTheCompilersLog)
{
    folder_.Write("Shader/Renderer/shader_vs_output.fx", "");
    folder_.Write("Shader/Renderer/shader_vs.fx", WithEntryPoint(gameshaders::MeshVertexShader().hlsl, "vs"));
    folder_.Write("Shader/Renderer/shader_ps.fx",
                  "float4 ps() : SV_Target { return undeclared_colour; }\r\n");
    StartEngine(true);
    if (!Started()) {
        return;
    }
    Notices notices;
    SScene s;
    EXPECT_FALSE(engine_->PrepareMeshDraw(&s.render, &s.draw, &s.param));
    const std::string& text = notices.Text();
    EXPECT_EQ(Notices::CountOf(text, "usernotice::Error"), 2) << text;
    EXPECT_NE(text.find("ピクセルシェーダファイルのコンパイルに失敗しました\n"_sj), std::string::npos)
        << text;
    EXPECT_NE(text.find("undeclared_colour"), std::string::npos) << "the compiler's log: " << text;
    EXPECT_NE(text.find("static int nTexture\t\t\t= 1;"), std::string::npos) << "the compiled text: " << text;
    // A broken vertex shader names its file.
    folder_.Write("Shader/Renderer/shader_vs.fx", "float4 vs() : SV_Position { return missing; }\r\n");
    StartEngine(true);
    Notices vertex;
    EXPECT_FALSE(engine_->PrepareMeshDraw(&s.render, &s.draw, &s.param));
    const std::string expected =
        common::Format("頂点シェーダファイル【 %s 】\nのコンパイルに失敗しました\n"_sj,
                       folder_.HostPath("Shader/Renderer/shader_vs.fx"));
    EXPECT_NE(vertex.Text().find(expected), std::string::npos) << vertex.Text();
    EXPECT_NE(vertex.Text().find("missing"), std::string::npos) << vertex.Text();
}

// The compiler's messages name the line of the developer's own file, under the name the folder gives it,
// not the line of the text the option lines and "shader_vs_output.fx" come before.
TEST_F(GameShaders, HlslMessagesNameTheLineOfTheDevelopersFile)
{
    // Forty lines, the last of them broken, in front of the fixture's shader.
    const auto broken = [](const std::string& hlsl, const char* entry) {
        std::string text;
        for (int line = 1; line < 40; ++line) {
            text += "// line " + std::to_string(line) + "\r\n";
        }
        return text + "static const float4 Broken = undeclared_value;\r\n" + WithEntryPoint(hlsl, entry);
    };
    std::string output;
    for (int line = 1; line <= 12; ++line) {
        output += "// the hand-over, line " + std::to_string(line) + "\r\n";
    }
    struct Case {
        const char* what;
        std::string vertexFile;
        std::string vertex;
        std::string pixelFile;
        std::string pixel;
        std::string message;  // where the box says it
    };
    const std::string vertex = WithEntryPoint(gameshaders::MeshVertexShader().hlsl, "vs");
    const std::string pixel = WithEntryPoint(gameshaders::MeshPixelShader().hlsl, "ps");
    const Case cases[] = {
        {"the pixel shader", "shader_vs.fx", vertex, "Shader_PS.fx",
         broken(gameshaders::MeshPixelShader().hlsl, "ps"), "ERROR: Shader_PS.fx:40: 'undeclared_value'"},
        {"the vertex shader", "Shader_VS.fx", broken(gameshaders::MeshVertexShader().hlsl, "vs"),
         "shader_ps.fx", pixel, "ERROR: Shader_VS.fx:40: 'undeclared_value'"},
    };
    SScene s;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        folder_.Write("Shader/Renderer/shader_vs_output.fx", output);
        folder_.Write("Shader/Renderer/" + c.vertexFile, c.vertex);
        folder_.Write("Shader/Renderer/" + c.pixelFile, c.pixel);
        StartEngine(true);
        if (!Started()) {
            return;
        }
        Notices notices;
        EXPECT_FALSE(engine_->PrepareMeshDraw(&s.render, &s.draw, &s.param));
        const std::string& text = notices.Text();
        EXPECT_NE(text.find(c.message), std::string::npos) << text;
        // 17 option lines and 12 of the hand-over before the file's 40th.
        EXPECT_EQ(text.find(":69:"), std::string::npos) << text;
        StopEngine();
        folder_.Remove("Shader/Renderer/" + c.vertexFile);
        folder_.Remove("Shader/Renderer/" + c.pixelFile);
    }
}

}  // namespace gpugameshaders
