// The mesh renderer's shader keys and cache, its constant buffers, and the 3-D parameter objects that feed
// it, on the recording device.
#include <gtest/gtest.h>

#include <cmath>

#include "engine_fixture.h"
#include "graphics/draw_param.h"
#include "graphics/mesh_renderer.h"
#include "graphics/mesh_shader_param.h"
#include "graphics/mesh_shader_text.h"
#include "graphics/render_param.h"
#include "graphics/transition_mesh.h"
#include "mesh_test_support.h"

namespace {

using graphengined3d11::CMeshRenderer;

// The shared parameter record, starting at pass 0.
struct SFirstPassParam final : meshtest::SParam {
    SFirstPassParam() : meshtest::SParam(0) {}
};

// The two keys are computed separately from the same parameter record, and an option may show in
// one, in both or in neither. A mesh draw starts from 3 in the vertex key and 7 in the pixel key,
// and each option is OR-ed on top at a fixed bit position.
TEST(MeshShaderKeyTest, KeysCarryTheirOptionBits)
{
    struct Case {
        const char* what;
        void (*set)(SFirstPassParam&);
        // Alpha test is passed as a separate argument because it isn't part of the parameter
        // record. It reaches only the pixel key.
        bool alphaTest;
        uint32_t vertex;
        uint32_t pixel;
    };
    // Expected values are spelled as base plus bits. The texture row sets 2 and still expects
    // 0x13, which is 3 | 1 << 4, so any non-zero value becomes one bit; shifting the raw 2 would
    // give 0x23. Lapping is shifted unmasked: 4 << 5 is 128, the same as 1 << 7, so it lands on
    // the pixel key's lighting bit. The depth of field row passes alpha test as true and expects 3
    // * 16 + 5 = 53 regardless, since filter keys don't carry that bit.
    const Case cases[] = {
        {"plain mesh", [](SFirstPassParam&) {}, false, 3, 7},
        {"textured", [](SFirstPassParam& p) { p.texture = 2; }, false, 0x13, 0x17},
        {"lit", [](SFirstPassParam& p) { p.lighting = 1; }, false, 3 | 1 << 7, 7 | 1 << 7},
        {"alpha test in the pixel key only", [](SFirstPassParam&) {}, true, 3, 7 | 1 << 24},
        {"debug 5", [](SFirstPassParam& p) { p.debug = 5; }, false, 3, 7 | 5 << 9},
        {"bump 3", [](SFirstPassParam& p) { p.bump = 3; }, false, 3 | 3 << 17, 7 | 3 << 17},
        {"lapping 2 in the pixel key", [](SFirstPassParam& p) { p.lapping = 2; }, false, 3, 7 | 2 << 5},
        {"lapping 4 spills into lighting", [](SFirstPassParam& p) { p.lapping = 4; }, false, 3, 7 | 1 << 7},
        {"vertex-only options",
         [](SFirstPassParam& p) {
             // Seven options at once, none of which may reach the pixel key: it has to stay at 7
             // while the vertex key collects all seven bits.
             p.env = p.fog = p.vertexOp = p.sky = p.zOffset = p.edge = p.instancing = 1;
         },
         false, 3 | 1 << 8 | 1 << 13 | 1 << 14 | 1 << 15 | 1 << 19 | 1 << 23 | 1 << 25, 7},
        {"pixel-only options", [](SFirstPassParam& p) { p.lightMap = p.grey = 1; }, false, 3,
         7 | 1 << 12 | 1 << 21},
        {"shared options", [](SFirstPassParam& p) { p.z = p.softFog = p.shadow = p.specular = 1; }, false,
         3 | 1 << 3 | 1 << 16 | 1 << 20 | 1 << 22, 7 | 1 << 3 | 1 << 16 | 1 << 20 | 1 << 22},
        {"shadow map",
         [](SFirstPassParam& p) {
             // Mode 1 switches the bases to 2 and 6. The texture set on the next line must vanish
             // from both keys, while skinning and instancing survive in the vertex key.
             p.mode = 1;
             p.vertexOp = p.instancing = p.texture = 1;
         },
         true, 2 | 1 << 14 | 1 << 25, 6 | 1 << 24},
        {"shade-off 5w",
         [](SFirstPassParam& p) {
             // Mode 2 picks a filter file by tap number and the g and w flags. Five taps with w is
             // file 8, so the pixel key is 8 * 16 + 5 = 133.
             p.mode = 2;
             p.shadeOffNumber = 5;
             p.w = 1;
         },
         false, 1, 8 * 16 + 5},
        {"shade-off 5g before w",
         [](SFirstPassParam& p) {
             // With both flags set, g wins: the key is 7 * 16 + 5 = 117, not the 133 that w alone
             // gives.
             p.mode = 2;
             p.shadeOffNumber = 5;
             p.g = p.w = 1;
         },
         false, 1, 7 * 16 + 5},
        {"shade-off 4 has no file",
         [](SFirstPassParam& p) {
             // A tap number without a file gives pixel key 0, but the vertex key is still 1
             // because filter modes share one vertex key.
             p.mode = 2;
             p.shadeOffNumber = 4;
         },
         false, 1, 0},
        {"depth of field", [](SFirstPassParam& p) { p.mode = 3; }, true, 1, 3 * 16 + 5},
        {"ssao", [](SFirstPassParam& p) { p.mode = 4; }, false, 1, 2 * 16 + 5},
        {"bicubic", [](SFirstPassParam& p) { p.mode = 5; }, false, 1, 1 * 16 + 5},
    };
    for (const Case& c : cases) {
        // A fresh record for each case keeps one case's options from leaking into the next.
        SFirstPassParam param;
        c.set(param);
        EXPECT_EQ(CMeshRenderer::VertexShaderKey(param), c.vertex) << c.what;
        EXPECT_EQ(CMeshRenderer::PixelShaderKey(param, c.alphaTest), c.pixel) << c.what;
    }
}

TEST(MeshShaderKeyTest, EachOptionAloneSetsItsBits)
{
    struct Case {
        const char* what;
        void (*set)(SFirstPassParam&);
        // These are only the bits an option adds; the loop ORs them onto the bases 3 and 7. A zero
        // says that the option must leave that key alone.
        uint32_t vertexBits;
        uint32_t pixelBits;
    };
    // Skinning is set to 7 on purpose: the vertex key must gain only bit 14. A raw shift of 7
    // would also set bits 15 and 16, which belong to the sky dome and the soft fog edge.
    const Case cases[] = {
        {"z", [](SFirstPassParam& p) { p.z = 1; }, 1 << 3, 1 << 3},
        {"texture", [](SFirstPassParam& p) { p.texture = 1; }, 1 << 4, 1 << 4},
        {"lapping 3", [](SFirstPassParam& p) { p.lapping = 3; }, 0, 3 << 5},
        {"lighting", [](SFirstPassParam& p) { p.lighting = 1; }, 1 << 7, 1 << 7},
        {"environment map", [](SFirstPassParam& p) { p.env = 1; }, 1 << 8, 0},
        {"display mode 4", [](SFirstPassParam& p) { p.debug = 4; }, 0, 4 << 9},
        {"light map", [](SFirstPassParam& p) { p.lightMap = 1; }, 0, 1 << 12},
        {"fog", [](SFirstPassParam& p) { p.fog = 1; }, 1 << 13, 0},
        {"skinning", [](SFirstPassParam& p) { p.vertexOp = 7; }, 1 << 14, 0},
        {"sky dome", [](SFirstPassParam& p) { p.sky = 1; }, 1 << 15, 0},
        {"soft fog edge", [](SFirstPassParam& p) { p.softFog = 1; }, 1 << 16, 1 << 16},
        {"bump 1", [](SFirstPassParam& p) { p.bump = 1; }, 1 << 17, 1 << 17},
        {"billboard", [](SFirstPassParam& p) { p.zOffset = 1; }, 1 << 19, 0},
        {"shadow", [](SFirstPassParam& p) { p.shadow = 1; }, 1 << 20, 1 << 20},
        {"grayscale", [](SFirstPassParam& p) { p.grey = 1; }, 0, 1 << 21},
        {"specular", [](SFirstPassParam& p) { p.specular = 1; }, 1 << 22, 1 << 22},
        {"edge", [](SFirstPassParam& p) { p.edge = 1; }, 1 << 23, 0},
        {"instancing", [](SFirstPassParam& p) { p.instancing = 1; }, 1 << 25, 0},
    };
    for (const Case& c : cases) {
        SFirstPassParam param;
        c.set(param);
        EXPECT_EQ(CMeshRenderer::VertexShaderKey(param), 3 | c.vertexBits) << c.what;
        EXPECT_EQ(CMeshRenderer::PixelShaderKey(param, false), 7 | c.pixelBits) << c.what;
    }
    // The shadow map keeps only skinning and instancing in its vertex key, only the alpha test in its pixel
    // key.
    for (int bits = 0; bits < 4; ++bits) {
        SFirstPassParam param;
        param.mode = 1;
        // These three would add bits 4, 7 and 13 to a mesh draw's vertex key. They are set here to
        // show that the shadow map drops them.
        param.texture = param.lighting = param.fog = 1;
        param.vertexOp = bits & 1;
        param.instancing = (bits >> 1) & 1;
        EXPECT_EQ(CMeshRenderer::VertexShaderKey(param), 2u | (bits & 1) << 14 | ((bits >> 1) & 1) << 25);
        EXPECT_EQ(CMeshRenderer::PixelShaderKey(param, bits == 3), bits == 3 ? 6u | 1u << 24 : 6u);
    }
}

// A filter's pixel key is its file index times 16 plus 5, with indices running from 1 to 13.
// Eleven taps with w is file 12, so its key is 197.
TEST(MeshShaderKeyTest, EveryFilterFileHasItsIndex)
{
    struct Case {
        int mode;
        int number;
        uint8_t g;
        uint8_t w;
        // Index 0 marks a combination without a file, such as 3 taps with g or 15 taps without w.
        // The expected key is then plain 0, not 0 * 16 + 5.
        uint32_t index;
    };
    const Case cases[] = {{5, 0, 0, 0, 1},   {4, 0, 0, 0, 2},  {3, 0, 0, 0, 3},   {2, 3, 0, 0, 4},
                          {2, 3, 0, 1, 5},   {2, 5, 0, 0, 6},  {2, 5, 1, 0, 7},   {2, 5, 0, 1, 8},
                          {2, 7, 0, 0, 9},   {2, 9, 0, 0, 10}, {2, 11, 0, 0, 11}, {2, 11, 0, 1, 12},
                          {2, 15, 0, 1, 13}, {2, 4, 0, 0, 0},  {2, 3, 1, 0, 0},   {2, 15, 0, 0, 0}};
    for (const Case& c : cases) {
        SFirstPassParam param;
        param.mode = c.mode;
        param.shadeOffNumber = c.number;
        param.g = c.g;
        param.w = c.w;
        EXPECT_EQ(CMeshRenderer::PixelShaderKey(param, false), c.index != 0 ? c.index * 16 + 5 : 0u)
            << c.mode << " " << c.number;
        EXPECT_EQ(CMeshRenderer::VertexShaderKey(param), 1u);
    }
}

TEST(MeshShaderKeyTest, HeaderDefinesFollowTheOptionLines)
{
    struct Case {
        uint32_t key;
        const char* defines;
    };
    // The defines come out in a fixed order, alpha test, instancing, soft fog edge, although their
    // bits are 24, 25 and 16. Each block opens with its own line break, hence the doubled breaks
    // in the last case.
    const Case cases[] = {
        {7, ""},
        {7 | 1 << 16, "\r\n#define SOFTFOGEDGE\r\n"},
        {7 | 1 << 24, "\r\n#define ALPHATEST\r\n"},
        {3 | 1 << 25, "\r\n#define DRAWINSTANCING\r\n"},
        {7 | 1 << 16 | 1 << 24 | 1 << 25,
         "\r\n#define ALPHATEST\r\n\r\n#define DRAWINSTANCING\r\n\r\n#define SOFTFOGEDGE\r\n"},
    };
    for (const Case& c : cases) {
        const std::string header = graphengined3d11::GenerateShaderSource(c.key);
        // The Edge line is the last option line, so whatever follows it is the defines. The search
        // text ends in 0, so a key used here must leave edge bit 23 clear.
        const size_t lines = header.find("static int Edge\t\t\t\t= 0;\r\n");
        // This has to stop the test: adding 25 to npos would wrap round to 24, and the comparison
        // below would read from the middle of the header.
        ASSERT_NE(lines, std::string::npos) << c.key;
        // 25 is the length of the Edge line, counting its four tabs and the closing line break
        // pair. It must change together with the search text above.
        EXPECT_EQ(header.substr(lines + 25), c.defines) << c.key;
    }
    // Values wider than one bit are the field's value; the soft fog edge line reads its bit.
    const std::string header = graphengined3d11::GenerateShaderSource(7 | 3 << 17 | 5 << 9 | 1 << 16);
    EXPECT_NE(header.find("static int nBumpMode\t\t= 3;\r\n"), std::string::npos);
    EXPECT_NE(header.find("static int nDebug\t\t\t= 5;\r\n"), std::string::npos);
    EXPECT_NE(header.find("static int nSoftFogEdge\t\t= 1;\r\n"), std::string::npos);
}

TEST(MeshConstantsTest, MatrixBlockIsWrittenTransposedWithTheScreenTextureMatrix)
{
    lumboengine::CRenderParam render;
    const math3d::SMatrix44 projection = viewtrans::TransitionProjection(10.0f, 100.0f);
    render.SetProjectionMatrix(projection);
    render.SetViewMatrix(math3d::SMatrix44::Translation(1.0f, 2.0f, 3.0f));
    render.SetZMap(nullptr, 800, 600);
    SFirstPassParam shader;
    const math3d::SMatrix44 world = math3d::SMatrix44::Scaling(2.0f, 2.0f, 2.0f);
    // Five matrices of 16 floats each. Those checked below are the world matrix at 0, world x view
    // x projection at 32, the shadow matrix at 48 and the screen texture matrix at 64.
    float block[80];
    ASSERT_TRUE(CMeshRenderer::MatrixBlock(render, shader, world.m, block));
    // Multiplied row-vector style, world first and projection last. Floating-point products depend
    // on grouping, so another grouping could differ in the last digits.
    const math3d::SMatrix44 wvp = math3d::SMatrix44::Multiply(
        math3d::SMatrix44::Multiply(world, math3d::SMatrix44::Translation(1.0f, 2.0f, 3.0f)), projection);
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            // Row and column are swapped in the block: world(3, 0) is expected at index 3, not at
            // 12.
            EXPECT_FLOAT_EQ(block[column * 4 + row], world(row, column));
            EXPECT_FLOAT_EQ(block[32 + column * 4 + row], wvp(row, column));
            // Without a shadow mode the shadow matrix is the identity.
            EXPECT_FLOAT_EQ(block[48 + column * 4 + row], world(row, column));
        }
    }
    // Row 3 of W x V x P x T ends up as column 3: its x is wvp(3, 0) x 0.5 + wvp(3, 3) x tx.
    const float tx = 0.5f + 0.5f / 800.0f;
    EXPECT_FLOAT_EQ(block[64 + 0 * 4 + 3], wvp(3, 0) * 0.5f + wvp(3, 3) * tx);
    const float ty = 0.5f + 0.5f / 600.0f;
    // The y scale is negative because clip space y points up while texture rows run down.
    EXPECT_FLOAT_EQ(block[64 + 1 * 4 + 3], wvp(3, 1) * -0.5f + wvp(3, 3) * ty);

    // A zero size must not be divided by. The half texel is left out and the offset is exactly
    // 0.5.
    render.SetZMap(nullptr, 0, 0);
    ASSERT_TRUE(CMeshRenderer::MatrixBlock(render, shader, world.m, block));
    EXPECT_FLOAT_EQ(block[64 + 0 * 4 + 3], wvp(3, 0) * 0.5f + wvp(3, 3) * 0.5f);
}

TEST(MeshConstantsTest, SceneDrawAndPixelValuesTakeTheirPositions)
{
    lumboengine::CRenderParam render;
    render.SetCamera(1.0f, 2.0f, 3.0f);
    render.SetPlanes(5.0f, 500.0f);
    std::vector<float> lights(41);
    for (int i = 0; i < 41; ++i) {
        // Each light value is its index plus one, so an expected number tells which light value
        // was read: 28 in scene[4] comes from index 27.
        lights[i] = static_cast<float>(i) + 1.0f;
    }
    render.SetLightValues(lights);
    lumboengine::CDrawParam draw;
    draw.SetColour(0.1f, 0.2f, 0.3f, 0.4f);
    // Differs from the 0.4 given with the colour, so that constants[83] shows which of the two was
    // written.
    draw.SetAlpha(0.5f);
    SFirstPassParam shader;
    float scene[28];
    CMeshRenderer::SceneConstants(render, scene);
    EXPECT_EQ(scene[0], 1.0f);
    EXPECT_EQ(scene[1], 2.0f);
    EXPECT_EQ(scene[2], 2.0f) << "the second camera value again";
    EXPECT_EQ(scene[3], 0.0f);
    EXPECT_EQ(scene[4], 28.0f);
    EXPECT_FLOAT_EQ(scene[15], 1.0f / 24.0f);
    // A reciprocal of a sum, taken from the light values at indices 20 and 21.
    EXPECT_FLOAT_EQ(scene[24], 1.0f / (21.0f + 22.0f));
    float constants[96];
    ASSERT_TRUE(CMeshRenderer::DrawConstants(render, draw, shader, constants));
    EXPECT_FLOAT_EQ(constants[80], 0.1f);
    EXPECT_FLOAT_EQ(constants[83], 0.5f) << "the draw's alpha, not the colour's";
    EXPECT_FLOAT_EQ(constants[92], 0.02f);
    EXPECT_FLOAT_EQ(constants[93], 500.0f);
    float pixel[52];
    CMeshRenderer::PixelConstants(render, draw, 0.25f, 32.0f, pixel);
    // The light direction sits at indices 8 to 10 as 9, 10 and 11. The pixel block holds it
    // normalised and negated, so pixel[0] is about -0.518.
    const float length = std::sqrt(9.0f * 9.0f + 10.0f * 10.0f + 11.0f * 11.0f);
    EXPECT_FLOAT_EQ(pixel[0], -9.0f / length);
    EXPECT_FLOAT_EQ(pixel[23], 7.0f / 8.0f);
    EXPECT_FLOAT_EQ(pixel[26], 3.0f);
    EXPECT_FLOAT_EQ(pixel[27], 500.0f);
    EXPECT_FLOAT_EQ(pixel[35], 0.25f);
    EXPECT_FLOAT_EQ(pixel[36], 1.0f * 0.5f);
    EXPECT_EQ(pixel[45], 0.0f) << "no reciprocal of a zero soft fog scale";
    for (const int free : {37, 38, 49, 50, 51}) {
        EXPECT_EQ(pixel[free], 0.0f) << free << ": no shadow description yet";
    }

    // The shadow description: bias, split and the light's direction, normalised.
    lumboengine::CRenderShadowParam shadow;
    shadow.SetBias(0.03f);
    shadow.SetSplit(0.9f);
    // The length is 5, so the stored direction is (0, -0.6, 0.8). Unlike the direction at
    // pixel[0], this one keeps its sign.
    shadow.SetLightDirection(0.0f, -3.0f, 4.0f);
    render.SetShadow(shadow);
    // Same arguments as the first call, so only the shadow description can account for a changed
    // value.
    CMeshRenderer::PixelConstants(render, draw, 0.25f, 32.0f, pixel);
    EXPECT_FLOAT_EQ(pixel[37], 0.03f);
    EXPECT_FLOAT_EQ(pixel[38], 0.9f);
    EXPECT_FLOAT_EQ(pixel[49], 0.0f);
    EXPECT_FLOAT_EQ(pixel[50], -0.6f);
    EXPECT_FLOAT_EQ(pixel[51], 0.8f);
    EXPECT_FLOAT_EQ(pixel[36], 0.5f) << "the strength stays where it was";
}

class MeshRendererTest : public enginetest::EngineTest {
protected:
    // The transitions' draw: textured, unlit.
    bool Prepare()
    {
        // Rebuilt from draw_ and render_ at every call, so a change to either takes effect at the
        // next Prepare. It also means that repeated draws pass equal but distinct objects, and the
        // renderer has to compare them by value.
        lumboengine::CShaderParam shader;
        // Level 2 is one of the two levels that Setup accepts. A failure here returns the same
        // false as a failed draw preparation.
        if (!shader.Setup(draw_, render_, 2, 0)) {
            return false;
        }
        return engine_->PrepareMeshDraw(&render_, &draw_, &shader);
    }

    lumboengine::CDrawParam draw_;
    lumboengine::CRenderParam render_;
};

TEST_F(MeshRendererTest, TheTexturedKeyDrawsAndIsMadeOnce)
{
    common::CInterfacePtr<ITexture> texture(engine_->CreateTexture());
    draw_.SetTexture(texture.Get());
    draw_.SetLighting(false);
    ASSERT_TRUE(Prepare());
    EXPECT_EQ(Count("CreateBuffer constant"), 11 + 4);
    for (const char* slot : {"vertex 0", "vertex 1", "vertex 2", "vertex 3", "pixel 0"}) {
        EXPECT_EQ(Count(std::string("SetConstantBuffer ") + slot), 1) << slot;
    }
    // Three preparations in all, with the shaders ended between the second and the third. The
    // creation counts stay at one, so ending the shaders must not empty the cache.
    ASSERT_TRUE(Prepare());
    ASSERT_TRUE(engine_->EndShaders());
    ASSERT_TRUE(Prepare());
    EXPECT_EQ(Count("CreateVertexShader"), 1);
    EXPECT_EQ(Count("CreatePixelShader"), 1);
}

TEST_F(MeshRendererTest, KeysWithoutAShaderFailAndAreTriedAgain)
{
    // Every mesh key has a shader of ours: lit and untextured draws too.
    ASSERT_TRUE(Prepare());
    EXPECT_EQ(Count("CreateVertexShader"), 1);
    // Shade-off with four taps names no file: its pixel key is 0 and is tried at every pass.
    const int vertexShaders = Count("CreateVertexShader");
    // Both calls fail on the pixel shader, yet the first one still makes the filter's vertex
    // shader, whose key differs from the mesh one. The second call finds it in the cache, so the
    // count grows by one and not by two.
    EXPECT_FALSE(engine_->PrepareShadeOff(false, false, 4, true, 64, 64));
    EXPECT_FALSE(engine_->PrepareShadeOff(false, false, 4, true, 64, 64));
    EXPECT_EQ(Count("CreateVertexShader"), vertexShaders + 1) << "the filter vertex shader is cached";
    EXPECT_EQ(Count("CreatePixelShader"), 1);
}

TEST_F(MeshRendererTest, AlphaTestKeysAreCachedApartAndEqualParametersBindOnce)
{
    common::CInterfacePtr<ITexture> texture(engine_->CreateTexture());
    draw_.SetTexture(texture.Get());
    ASSERT_TRUE(Prepare());
    // Taken after the first draw has bound its shader, so the check after the second draw sees
    // only additional binds.
    const int binds = Count("SetPixelShader");
    ASSERT_TRUE(Prepare());
    EXPECT_EQ(Count("SetPixelShader"), binds) << "equal parameters: no switch";
    ASSERT_TRUE(engine_->SetAlphaReference(1, 192));
    ASSERT_TRUE(Prepare());
    // Switching alpha test off again returns to the first pixel key, which must come from the
    // cache: three different states are drawn but only two pixel shaders exist. The vertex key has
    // no alpha test bit, so its count stays at one.
    ASSERT_TRUE(engine_->SetAlphaReference(0, 192));
    ASSERT_TRUE(Prepare());
    EXPECT_EQ(Count("CreatePixelShader"), 2) << "with and without ALPHATEST, each made once";
    EXPECT_EQ(Count("CreateVertexShader"), 1);
}

TEST_F(MeshRendererTest, WithoutADeviceThereIsNoRenderer)
{
    MakeEngine(0, false);
    EXPECT_FALSE(engine_->EndShaders());
    // Setup accepts these same default parameters at level 2, so the false comes from the draw
    // preparation and not from the parameters.
    EXPECT_FALSE(Prepare());
}

TEST(MeshShaderParamTest, SetupFollowsItsRules)
{
    struct Case {
        const char* what;
        void (*set)(lumboengine::CDrawParam&, lumboengine::CRenderParam&);
        int level;
        bool ok;
        uint8_t texture;
        uint8_t lighting;
    };
    // A made-up non-null address that only stands for "a texture is set" and must not be
    // dereferenced. Being static, it can be used in the lambdas without a capture, which they need
    // to convert to plain function pointers.
    static ITexture* const kSomeTexture = reinterpret_cast<ITexture*>(16);
    // Lighting ends up on only if both the scene's switch and the draw's flag are on; either one
    // turns it off. Levels 2 and 3 are accepted, and 1 and 4 fail on either side of them.
    const Case cases[] = {
        {"defaults: lit, untextured", [](auto&, auto&) {}, 2, true, 0, 1},
        {"a texture", [](auto& d, auto&) { d.SetTexture(kSomeTexture); }, 3, true, 1, 1},
        {"the scene's lighting off",
         [](auto& d, auto& r) {
             d.SetTexture(kSomeTexture);
             r.SetLightingSwitch(0);
         },
         2, true, 1, 0},
        {"the draw's lighting off", [](auto& d, auto&) { d.SetLighting(false); }, 2, true, 0, 0},
        {"render level 1 fails", [](auto&, auto&) {}, 1, false, 0, 0},
        {"render level 4 fails", [](auto&, auto&) {}, 4, false, 0, 0},
    };
    for (const Case& c : cases) {
        lumboengine::CDrawParam draw;
        lumboengine::CRenderParam render;
        c.set(draw, render);
        lumboengine::CShaderParam shader;
        EXPECT_EQ(shader.Setup(draw, render, c.level, 0), c.ok) << c.what;
        // The getters are checked only after a successful setup; the zeros in the failing rows are
        // fillers.
        if (c.ok) {
            EXPECT_EQ(shader.GetTexture(), c.texture) << c.what;
            EXPECT_EQ(shader.GetLighting(), c.lighting) << c.what;
            EXPECT_EQ(shader.GetPassNumber(), 20) << c.what;
            EXPECT_EQ(shader.GetMode(), 0) << c.what;
        }
    }
}

TEST(MeshParamTest, DefaultsAndLightValueBounds)
{
    lumboengine::CDrawParam draw;
    EXPECT_TRUE(draw.GetLighting());
    EXPECT_EQ(draw.GetAlpha(), 1.0f);
    EXPECT_EQ(draw.GetColorR(), 1.0f);
    EXPECT_EQ(draw.GetAddColorA(), 0.0f);
    EXPECT_FLOAT_EQ(draw.GetParallaxScale(), 0.1f);
    EXPECT_FALSE(draw.HasTexture());
    EXPECT_FALSE(draw.IsGrayscale());
    EXPECT_EQ(draw.GetInstanceCount(), 0);
    EXPECT_EQ(draw.GetWorldMatrix()[0], 1.0f);
    EXPECT_EQ(draw.GetWorldMatrix()[15], 1.0f);
    // Copied while the instance list is empty. Adding a matrix to the original afterwards must not
    // show in the copy, so the two can't share one list.
    lumboengine::CDrawParam copy(draw);
    const float matrix[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
    draw.AddInstanceMatrix(matrix);
    EXPECT_EQ(copy.GetInstanceCount(), 0);

    lumboengine::CRenderParam render;
    EXPECT_EQ(render.GetTextureFilter(), 1);
    EXPECT_EQ(render.GetLightingSwitch(), 1);
    EXPECT_EQ(render.GetLightValue(0), 0.0f) << "no light block";
    // More values than the block has room to read: of the 50, index 40 is the last that can be
    // read. Index 41 and negative indices give 0 instead of reading out of range.
    render.SetLightValues(std::vector<float>(50, 3.0f));
    EXPECT_EQ(render.GetLightValue(40), 3.0f);
    EXPECT_EQ(render.GetLightValue(41), 0.0f);
    EXPECT_EQ(render.GetLightValue(-1), 0.0f);
}

}  // namespace
