// Where the mesh renderer's shaders come from (built in, the development folder, the game's archive) and
// how their failures are told, on the recording device.
#include <gtest/gtest.h>

#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "engine_fixture.h"
#include "graphics/mesh_renderer.h"
#include "graphics/mesh_shader_text.h"
#include "mesh_test_support.h"
#include "slkpack/slk_writer.h"

namespace {

using graphengined3d11::CMeshRenderer;
using meshtest::GameFolder;
using meshtest::Notices;
using meshtest::SParam;

// Shifts bind tighter than the bars, so this is 3 + 16 + 128 = 147 (0x93), and the pixel key below
// is 7 + 16 + 128 = 151 (0x97). The tests take these to be the keys that LitTextured() selects:
// they are compared with what the device received after such a draw, and they number the archive
// entries.
constexpr uint32_t kLitTexturedVertex = 3 | 1 << 4 | 1 << 7;
constexpr uint32_t kLitTexturedPixel = 7 | 1 << 4 | 1 << 7;

// Sets just the two fields its name tells; every other field keeps the zero default of SParam.
// Changing a field here means changing the two keys above and the option lines expected further
// down.
SParam LitTextured()
{
    SParam p;
    p.texture = 1;
    p.lighting = 1;
    return p;
}

class MeshShaderSourceTest : public ::testing::Test {
protected:
    // The renderer was built over engine_, so it goes before the engine is released. engine_ keeps
    // its old value afterwards, so a test that calls this by hand must set it to null, or the
    // framework's own call releases the engine twice.
    void TearDown() override
    {
        renderer_.reset();
        if (engine_ != nullptr) {
            engine_->Release();
        }
    }

    // An engine in development mode or not, and a renderer of its own over it (as the engine makes one).
    bool Start(bool development)
    {
        // Sharing factory_ with the engine is what lets a test read the recorded sources and
        // script refusals through the same object once the engine runs.
        graphengined3d11::EngineServices services{factory_, std::make_shared<enginetest::AnyShaderSource>()};
        // The engine is held by a raw pointer and given up with Release() in TearDown. Start does
        // not let go of an earlier engine, so a second call in one test has to follow a TearDown.
        engine_ = new graphengined3d11::CGraphEngine(common::CSize(640, 480), common::CSize(640, 480), 1, 0,
                                                     &option_, development, services);
        // On failure engine_ stays set, so TearDown still releases it.
        if (!engine_->Initialize()) {
            return false;
        }
        // This renderer is separate from the one the engine uses for PrepareShadeOff, so a test
        // can watch either of them. A false from its Init still leaves engine_ and renderer_
        // usable, which the broken archive test relies on.
        renderer_ = std::make_unique<CMeshRenderer>(engine_, development);
        return renderer_->Init();
    }
    bool Draw(SParam param, bool alphaTest = false) { return renderer_->BeginShaders(param, alphaTest); }
    // Sources stand in the order the device got them: for one draw the vertex shader at 0 and the
    // pixel shader at 1. The list grows until a test clears it.
    std::vector<std::string>& Sources() { return factory_->script->shaderSources; }

    // Declared first, so the base folder is switched before anything else is built and put back
    // after all other members are gone.
    GameFolder folder_;
    std::shared_ptr<platform::gpu::RecordingDeviceFactory> factory_ =
        std::make_shared<platform::gpu::RecordingDeviceFactory>();
    // The engine gets the address of this object, so it has to outlive the engine; TearDown
    // releases the engine before the members are destroyed.
    enginetest::Option option_;
    graphengined3d11::CGraphEngine* engine_ = nullptr;
    std::unique_ptr<CMeshRenderer> renderer_;
};

TEST_F(MeshShaderSourceTest, BuiltInUnlessDevelopmentModeFindsTheFolder)
{
    struct Case {
        const char* what;
        bool development;
        bool folder;
        bool compiling;
    };
    const Case cases[] = {
        {"development mode without the folder", true, false, false},
        {"the folder outside development mode", false, true, false},
        {"both", true, true, true},
    };
    for (const Case& c : cases) {
        // Each case gets an empty folder that takes over from folder_ as the base folder, so
        // shader files written for one case cannot reach another. It is destroyed at the end of
        // the pass, after the engine has gone.
        GameFolder folder;
        if (c.folder) {
            folder.WriteShaderFolder("from the folder");
        }
        // The factory lives through all cases, so without this the count of two below would
        // include the sources of earlier cases.
        factory_->script->shaderSources.clear();
        ASSERT_TRUE(Start(c.development)) << c.what;
        EXPECT_EQ(renderer_->IsCompiling(), c.compiling) << c.what;
        ASSERT_TRUE(Draw(LitTextured())) << c.what;
        // One vertex and one pixel shader. As the list was emptied before Start, this also shows
        // that starting up compiles nothing and that shaders are made on the first draw.
        ASSERT_EQ(Sources().size(), 2u) << c.what;
        if (c.compiling) {
            std::string output;
            std::string main;
            ASSERT_TRUE(graphengined3d11::BuiltInMeshShaderFile("Renderer", "shader_vs_output.fx", output));
            ASSERT_TRUE(graphengined3d11::BuiltInMeshShaderFile("Renderer", "shader_vs.fx", main));
            // Both the shared output file and the main file carry the marker, so the expected text
            // has it twice. The built-in text has no such marker, which proves that both parts
            // were read from the folder.
            EXPECT_EQ(Sources()[0], graphengined3d11::ComposeMeshShader(
                                        kLitTexturedVertex,
                                        "// from the folder\n" + output + "// from the folder\n" + main));
        } else {
            EXPECT_EQ(Sources()[0], CMeshRenderer::ShaderText(kLitTexturedVertex)) << c.what;
            EXPECT_EQ(Sources()[1], CMeshRenderer::ShaderText(kLitTexturedPixel)) << c.what;
        }
        TearDown();
        // The fixture's TearDown runs once more after the test; null here keeps it from releasing
        // the last engine again. If an assertion leaves the loop early, the pointer is still set
        // and that later call does the release.
        engine_ = nullptr;
    }
}

TEST_F(MeshShaderSourceTest, TheOptionLinesFollowThePrologueByteForByte)
{
    // ShaderText is static, so no engine is started. The key belongs to LitTextured(), hence
    // nLighting and nTexture are 1 in the expected lines and all others are 0. Tabs and the \r\n
    // endings count too.
    const std::string text = CMeshRenderer::ShaderText(kLitTexturedPixel);
    const std::string expected = std::string("#version 330 core\r\n#define static const\r\n") +
                                 "static int nShadowMode\t\t= 0;\r\n"
                                 "static int nBumpMode\t\t= 0;\r\n"
                                 "static int nSpecularMode\t= 0;\r\n"
                                 "static int nFog\t\t\t\t= 0;\r\n"
                                 "static int nLightMap\t\t= 0;\r\n"
                                 "static int nZ\t\t\t\t= 0;\r\n"
                                 "static int nLighting\t\t= 1;\r\n"
                                 "static int nSoftFogEdge\t\t= 0;\r\n"
                                 "static int TextureLapping\t= 0;\r\n"
                                 "static int nTexture\t\t\t= 1;\r\n"
                                 "static int nDebug\t\t\t= 0;\r\n"
                                 "static int nVertexOperation\t= 0;\r\n"
                                 "static int nEnvMapping\t\t= 0;\r\n"
                                 "static int SkyDome\t\t\t= 0;\r\n"
                                 "static int ZOffset\t\t\t= 0;\r\n"
                                 "static int Grayscale\t\t\t= 0;\r\n"
                                 "static int Edge\t\t\t\t= 0;\r\n";
    EXPECT_EQ(text.substr(0, expected.size()), expected);
    // The first "#define" in the text must be the one in the prologue, so none comes before it.
    // The prefix check above has already shown that the prologue is there, so two failed searches
    // cannot pass as equal.
    EXPECT_EQ(text.find("#define"), text.find("#define static const"));
}

TEST_F(MeshShaderSourceTest, AnUnreadableFileIsToldOnceAndNothingIsMade)
{
    folder_.WriteShaderFolder();
    // The vertex files stay, so only the pixel shader lacks its source.
    folder_.Remove("Shader/Renderer/shader_ps.fx");
    ASSERT_TRUE(Start(true));
    // Listening starts after Start, so the text holds just what the draws write.
    Notices notices;
    EXPECT_FALSE(Draw(LitTextured()));
    // The second draw fails like the first but must not open a second box; its message goes out as
    // a plain debug line. That gives two messages and one box in the counts below.
    EXPECT_FALSE(Draw(LitTextured()));
    const std::string message = common::Format("シェーダファイル【 %s 】\nの読み込みに失敗しました"_sj,
                                               folder_.HostPath("Shader/Renderer/shader_ps.fx"));
    const std::string& text = notices.Text();
    EXPECT_EQ(Notices::CountOf(text, message), 2) << "the box, then a debug line";
    EXPECT_EQ(Notices::CountOf(text, "usernotice::Error"), 2) << "one framed box: its first and last line";
    // A failed shader must not be left in the cache, where a later draw could take it for a
    // finished one.
    EXPECT_EQ(renderer_->CachedPixelShaders(), 0u);
}

TEST_F(MeshShaderSourceTest, CompileFailuresCarryTheDevicesLog)
{
    folder_.WriteShaderFolder();
    // The marker lands in the vertex shader of the lit key only, then in the pixel shader of a textured key.
    folder_.Write("Shader/Renderer/shader_vs.fx", "// broken vertex\n");
    ASSERT_TRUE(Start(true));
    // The recording device refuses a source that contains this text and answers with shaderLog, so
    // the failure depends on the file written above and not on a real compiler.
    factory_->script->refuseShaderContaining = "broken vertex";
    factory_->script->shaderLog = "0:3(1): error: syntax error";
    {
        // The inner scope ends this listener before the next one is made; there is one debugger
        // sink, and the destructor of a Notices clears it.
        Notices notices;
        EXPECT_FALSE(Draw(LitTextured()));
        const std::string message =
            common::Format("頂点シェーダファイル【 %s 】\nのコンパイルに失敗しました\n%s"_sj,
                           folder_.HostPath("Shader/Renderer/shader_vs.fx"), "0:3(1): error: syntax error");
        EXPECT_EQ(Notices::CountOf(notices.Text(), message), 1) << notices.Text();
    }
    // Writes all files afresh, which mends the vertex shader, so that the next draw gets as far as
    // the pixel shader.
    folder_.WriteShaderFolder();
    folder_.Write("Shader/Renderer/shader_ps.fx", "// broken pixel\n");
    factory_->script->refuseShaderContaining = "broken pixel";
    factory_->script->shaderLog = "0:9(2): error: no main";
    ASSERT_TRUE(renderer_->Init());
    Notices notices;
    EXPECT_FALSE(Draw(LitTextured()));
    std::string output;
    ASSERT_TRUE(graphengined3d11::BuiltInMeshShaderFile("Renderer", "shader_vs_output.fx", output));
    // The pixel message names no file. It carries the log and then the whole composed source, so
    // the expected source is built the same way: the option lines for the key, the shared output
    // file, then the broken main file.
    const std::string compiled =
        graphengined3d11::ComposeMeshShader(kLitTexturedPixel, output + "// broken pixel\n");
    const std::string message = common::Format(
        "ピクセルシェーダファイルのコンパイルに失敗しました\n%s\n%s"_sj, "0:9(2): error: no main", compiled);
    EXPECT_EQ(Notices::CountOf(notices.Text(), message), 1);
}

TEST_F(MeshShaderSourceTest, ArchiveGlslServesItsKeyAndByteCodeThatFailsLeavesOurs)
{
    const std::string glsl = "#version 330 core\nvoid main() { gl_Position = vec4(0.0); }\n";
    // Another API's byte code: a binary header with zero bytes inside.
    std::string byteCode("DXBC\0\0\0\x01\x02\0\0\0", 12);
    // An entry's number is the shader key it serves, so these two replace the vertex and the pixel
    // shader of one draw. The byte code string is given its length of 12, since otherwise it would
    // end at its first zero byte.
    std::vector<slkpack::SSlkEntry> entries(2);
    ASSERT_TRUE(slkpack::MakeEntry(static_cast<int32_t>(kLitTexturedVertex), glsl, 1, entries[0]));
    ASSERT_TRUE(slkpack::MakeEntry(static_cast<int32_t>(kLitTexturedPixel), byteCode, 0, entries[1]));
    // The archive has to be in place before Start, whose Init opens it.
    folder_.Write("Data/Shader.slk", slkpack::WriteArchive(entries));
    ASSERT_TRUE(Start(false));
    Notices notices;
    ASSERT_TRUE(Draw(LitTextured()));
    ASSERT_EQ(Sources().size(), 2u);
    EXPECT_EQ(Sources()[0], glsl) << "the game's GLSL before ours";
    EXPECT_EQ(Sources()[1], CMeshRenderer::ShaderText(kLitTexturedPixel)) << "ours in place of byte code";
    const std::string& text = notices.Text();
    // The unusable entry is told during the draw, as one debug line without a box, because the
    // built-in shader takes its place and the draw succeeds.
    EXPECT_EQ(Notices::CountOf(text, "cannot be used ("), 1) << text;
    EXPECT_EQ(Notices::CountOf(text, "usernotice::Error"), 0);
}

TEST_F(MeshShaderSourceTest, AnArchiveThatDoesNotOpenFailsInit)
{
    folder_.Write("Data/Shader.slk", std::string("not an archive"));
    // The false comes from the renderer's Init, the last step of Start, so engine_ and renderer_
    // both exist for the checks that follow.
    EXPECT_FALSE(Start(false));
    // The engine's own renderer fails the same way, so every 3-D draw fails.
    SParam param = LitTextured();
    EXPECT_FALSE(engine_->PrepareShadeOff(false, true, 5, true, 64, 64));
    folder_.Remove("Data/Shader.slk");
    // The same renderer object recovers: Init looks for the archive again, finds none and
    // succeeds.
    EXPECT_TRUE(renderer_->Init()) << "no archive: ours serve every key";
    EXPECT_TRUE(Draw(param));
}

// Every 3-D draw tries to make the renderer again; one debug line names the file and what is wrong with it.
TEST_F(MeshShaderSourceTest, AnArchiveThatDoesNotOpenIsNamedInOneDebugLine)
{
    std::vector<slkpack::SSlkEntry> entries(1);
    ASSERT_TRUE(slkpack::MakeEntry(static_cast<int32_t>(kLitTexturedPixel),
                                   std::string("#version 330 core\n"), 1, entries[0]));
    const std::vector<uint8_t> good = slkpack::WriteArchive(entries);
    // The cases overwrite four bytes at offsets up to 12, so the last one touched is byte 15.
    ASSERT_GE(good.size(), 16u);
    // The header's fields: signature at 0, version at 4, index size at 8, entry count at 12.
    const auto with = [&](size_t offset, uint32_t value) {
        std::vector<uint8_t> bytes = good;
        for (int i = 0; i < 4; ++i) {
            bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
        }
        return bytes;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* reason;
    };
    // The signature 0x004B4C53 is stored as the bytes 53 4C 4B 00, "SLK" and a zero; flipping 0x20
    // turns the S into a small s. 0x7FFFFFF0 is the 2147483632 in the expected reason. Six bytes
    // hold the signature and half of the version.
    const Case cases[] = {
        {"another signature", with(0, 0x004B4C53u ^ 0x20), "it does not begin with the signature \"SLK\""},
        {"another version", with(4, 3), "its version is 3, not 2"},
        {"an index larger than the file", with(8, 0x7FFFFFF0u),
         "its index of 2147483632 bytes is larger than the file"},
        {"more entries than the index holds", with(12, 1000), "its entry count does not fit its index"},
        {"a file shorter than a header", std::vector<uint8_t>(good.begin(), good.begin() + 6),
         "it is shorter than a header"},
    };
    // Started without an archive, so the engine comes up; each bad file is then met by the
    // engine's draws.
    ASSERT_TRUE(Start(false));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        folder_.Write("Data/Shader.slk", c.bytes);
        Notices notices;
        // Three failing draws for one file must give one line, not three. A new Notices for each
        // case makes the counts start from zero.
        for (int draw = 0; draw < 3; ++draw) {
            EXPECT_FALSE(engine_->PrepareShadeOff(false, true, 5, true, 64, 64));
        }
        const std::string line = common::Format(
            "mesh renderer: %s does not open as a shader archive (%s); no 3-D shader can be made",
            folder_.HostPath("Data/Shader.slk"), c.reason);
        EXPECT_EQ(Notices::CountOf(notices.Text(), line), 1) << notices.Text();
        // The file name may occur once in all the text, so no second message in other words slips
        // past the check above.
        EXPECT_EQ(Notices::CountOf(notices.Text(), "Shader.slk"), 1) << notices.Text();
        EXPECT_EQ(Notices::CountOf(notices.Text(), "usernotice::Error"), 0) << notices.Text();
    }
    // Mended, the archive opens and the next draw is made.
    folder_.Write("Data/Shader.slk", good);
    Notices notices;
    EXPECT_TRUE(engine_->PrepareShadeOff(false, true, 5, true, 64, 64));
    EXPECT_EQ(notices.Text().find("Shader.slk"), std::string::npos) << notices.Text();
}

TEST_F(MeshShaderSourceTest, AFailedKeyShowsOneBoxUntilInitRunsAgain)
{
    ASSERT_TRUE(Start(false));
    // Listens across both halves and the Init between them: three failures before and one after,
    // which gives the 4 messages and 2 boxes counted at the end.
    Notices notices;
    // Shade-off with four taps has no file: pixel key 0.
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(renderer_->PrepareShadeOff(false, false, 4, true, 64, 64));
    }
    ASSERT_TRUE(renderer_->Init());
    EXPECT_FALSE(renderer_->PrepareShadeOff(false, false, 4, true, 64, 64));
    const std::string message = common::Format("ピクセルシェーダ【 0x%08x 】の作成に失敗しました"_sj, 0);
    const std::string& text = notices.Text();
    EXPECT_EQ(Notices::CountOf(text, message), 4) << "every failure is told";
    EXPECT_EQ(Notices::CountOf(text, ".============== usernotice::Error 出力開始"_sj), 2)
        << "as a box only the first time after each Init";
}

TEST(MeshShaderTextTest, IsGlslTextTellsSourceFromByteCode)
{
    struct Case {
        const char* what;
        std::string bytes;
        bool glsl;
    };
    // Strings with zero bytes are given their full length (18 characters and two zeros make 20;
    // 12, one zero and 4 make 17), or they would be cut at the first zero. Zeros at the end are
    // allowed, one in the middle is not.
    const Case cases[] = {
        {"source", "#version 330 core\nvoid main() {}\n", true},
        {"source after blank lines", "\r\n  #version 330 core\n", true},
        {"source with trailing zeros", std::string("#version 330 core\n\0\0", 20), true},
        {"a zero byte inside", std::string("#version 330\0core", 17), false},
        {"byte code", std::string("DXBC\x10\x20", 6), false},
        {"empty", "", false},
        {"text that is not a shader", "hello", false},
    };
    for (const Case& c : cases) {
        std::string text;
        EXPECT_EQ(graphengined3d11::IsGlslText({c.bytes.begin(), c.bytes.end()}, text), c.glsl) << c.what;
    }
}

}  // namespace
