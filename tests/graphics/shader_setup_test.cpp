// How a mesh draw's shader description follows from its draw and render parameters.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "engine_fixture.h"
#include "graphics/draw_param.h"
#include "graphics/mesh_shader_param.h"
#include "graphics/render_param.h"
#include "graphics/software_surface.h"

namespace {

using lumboengine::CDrawParam;
using lumboengine::CRenderParam;

// The description's fields as one comparable value; defaults are those of an untextured, lit draw.
struct SShader {
    // Read fills these fields by position, so their order must match its list of getters. The
    // expected values below name only the fields that differ from these defaults.
    int profile = 20;
    int shadow = 0, bump = 0, fog = 0, lightMap = 0, z = 0, lighting = 1, softFog = 0, lapping = 0,
        texture = 0, display = 0, skinning = 0, env = 0, specular = 0, sky = 0, billboard = 0, grey = 0,
        edge = 0, instancing = 0;
    // The defaulted comparison takes in a new field by itself, but Read and DescribeShader have to
    // be extended by hand.
    bool operator==(const SShader&) const = default;
};

// All values are integers, so two getters in the wrong order would still compile and would show up
// only as odd mismatches. Some names differ between the two sides: GetDebug fills display,
// GetVertexOperation fills skinning and GetZOffset fills billboard.
SShader Read(lumboengine::CShaderParam& s)
{
    return {s.GetPassNumber(),    s.GetShadowMode(),   s.GetBumpMode(),
            s.GetFog(),           s.GetLightMap(),     s.GetZ(),
            s.GetLighting(),      s.GetSoftFogEdge(),  s.GetTextureLapping(),
            s.GetTexture(),       s.GetDebug(),        s.GetVertexOperation(),
            s.GetEnvMapping(),    s.GetSpecularMode(), s.GetSkyDome(),
            s.GetZOffset(),       s.GetGrayscale(),    s.GetEdge(),
            s.GetDrawInstancing()};
}

// Used only for failure messages. Without it a mismatch would be printed as the raw bytes of the
// struct.
std::string DescribeShader(const SShader& s)
{
    return "profile " + std::to_string(s.profile) + " shadow " + std::to_string(s.shadow) + " bump " +
           std::to_string(s.bump) + " fog " + std::to_string(s.fog) + " lightMap " +
           std::to_string(s.lightMap) + " z " + std::to_string(s.z) + " lighting " +
           std::to_string(s.lighting) + " softFog " + std::to_string(s.softFog) + " lapping " +
           std::to_string(s.lapping) + " texture " + std::to_string(s.texture) + " display " +
           std::to_string(s.display) + " skinning " + std::to_string(s.skinning) + " env " +
           std::to_string(s.env) + " specular " + std::to_string(s.specular) + " sky " +
           std::to_string(s.sky) + " billboard " + std::to_string(s.billboard) + " grey " +
           std::to_string(s.grey) + " edge " + std::to_string(s.edge) + " instancing " +
           std::to_string(s.instancing);
}

// Textures of the real engine over the recording device, with and without an alpha channel.
class ShaderSetupTest : public enginetest::EngineTest {
protected:
    // The base class goes first because Make needs its engine to create the textures.
    void SetUp() override
    {
        EngineTest::SetUp();
        withAlpha_ = Make(surfacefactory::SurfaceKind::ColourAndAlpha);
        withoutAlpha_ = Make(surfacefactory::SurfaceKind::ColourOnly);
    }
    // The textures are let go before the base class tears down, the reverse of the order in SetUp.
    void TearDown() override
    {
        withAlpha_.Reset();
        withoutAlpha_.Reset();
        EngineTest::TearDown();
    }

    // The surface is needed only while the texture is built from it and is released on return.
    // Failures are reported with EXPECT because this function returns a value.
    common::CInterfacePtr<ITexture> Make(surfacefactory::SurfaceKind kind)
    {
        common::CInterfacePtr<surfacefactory::CSurface> surface(new surfacefactory::CSurface);
        EXPECT_TRUE(surface->Create(4, 4, kind));
        common::CInterfacePtr<ITexture> texture(engine_->CreateTexture());
        EXPECT_TRUE(texture->CreateFromSurface(surface.Get(), false));
        return texture;
    }

    // Static because the case lambdas become plain function pointers and cannot capture the
    // fixture. These pointers hold no reference: they are valid only while withAlpha_ and
    // withoutAlpha_ keep the textures, and the test must set them before it runs a case.
    static ITexture* alpha;
    static ITexture* opaque;
    common::CInterfacePtr<ITexture> withAlpha_;
    common::CInterfacePtr<ITexture> withoutAlpha_;
};

ITexture* ShaderSetupTest::alpha = nullptr;
ITexture* ShaderSetupTest::opaque = nullptr;

TEST_F(ShaderSetupTest, TheRulesChooseAndClearOptions)
{
    alpha = withAlpha_.Get();
    opaque = withoutAlpha_.Get();
    // The bump cases depend on one texture having an alpha channel and the other not, so that
    // premise is settled first.
    ASSERT_TRUE(alpha->HasAlpha());
    ASSERT_FALSE(opaque->HasAlpha());
    // The bump setting and the high flag go straight to Setup as arguments. Everything else a case
    // needs is set on the draw and render parameters.
    struct Case {
        const char* what;
        void (*set)(CDrawParam&, CRenderParam&);
        int bumpSetting;
        bool high;
        SShader expected;
    };
    // Each case starts from fresh parameters, so {.texture = 1} means profile 20, lighting 1 and
    // all other options 0. Profile 30 appears in the rows that end with bump mapping, with a soft
    // fog edge, or with fog, light map and specular together.
    const Case cases[] = {
        {"defaults", [](CDrawParam&, CRenderParam&) {}, 0, true, {}},
        {"a texture", [](CDrawParam& d, CRenderParam&) { d.SetTexture(opaque); }, 0, true, {.texture = 1}},
        {"the sky dome clears lighting, texture, skinning, environment and edge",
         [](CDrawParam& d, CRenderParam& r) {
             // Everything set besides the dome would otherwise switch an option on. Skinning 2,
             // for example, has to read back as 0.
             d.SetTexture(opaque);
             d.SetSkyDome(true);
             d.SetSkinning(2);
             d.SetEnvironmentMapping(true);
             d.SetEdge(true);
             r.SetEdgePass(true);
         },
         0,
         true,
         {.lighting = 0, .sky = 1}},
        {"bump 3 with heights in the normal texture's alpha",
         [](CDrawParam& d, CRenderParam&) {
             d.SetTexture(opaque);
             // The flag and the texture are separate inputs: the flag allows bump mapping, and the
             // texture's alpha channel decides whether setting 3 may stay at 3.
             d.SetHasNormalMap(1);
             d.SetNormalTexture(alpha, 0);
         },
         3,
         true,
         {.profile = 30, .bump = 3, .texture = 1}},
        {"bump 3 without alpha falls back to 1",
         [](CDrawParam& d, CRenderParam&) {
             d.SetTexture(opaque);
             d.SetHasNormalMap(1);
             d.SetNormalTexture(opaque, 0);
         },
         3,
         true,
         {.profile = 30, .bump = 1, .texture = 1}},
        {"bump 2 without a normal texture falls back to 1",
         [](CDrawParam& d, CRenderParam&) {
             d.SetTexture(opaque);
             // The flag is set but no normal texture is given, so setting 2 drops to 1 and bump
             // mapping stays on.
             d.SetHasNormalMap(1);
         },
         2,
         true,
         {.profile = 30, .bump = 1, .texture = 1}},
        {"no normal map, no bump",
         [](CDrawParam& d, CRenderParam&) {
             d.SetTexture(opaque);
             // The reverse of the case above: a texture with alpha but no flag gives no bump
             // mapping, whatever the setting.
             d.SetNormalTexture(alpha, 0);
         },
         3,
         true,
         {.texture = 1}},
        {"without the high profile bump mapping is dropped",
         [](CDrawParam& d, CRenderParam&) {
             d.SetTexture(opaque);
             d.SetHasNormalMap(1);
             // Flag, texture and setting would give bump 3, as seen above. Only the false high
             // flag stops it, and the profile stays at 20.
             d.SetNormalTexture(alpha, 0);
         },
         3,
         false,
         {.texture = 1}},
        {"the soft fog edge with a NaN scale, and it clears bump mapping",
         [](CDrawParam& d, CRenderParam& r) {
             d.SetTexture(opaque);
             d.SetHasNormalMap(1);
             // The soft fog edge needs the draw's flag, the scene's switch and a scale other than
             // 0. NaN is not equal to 0 and so counts as a scale. The normal map flag with bump
             // setting 1 would give bump 1, but the edge clears it.
             d.SetSoftFogEdge(1);
             r.SetSoftFogSwitch(1);
             r.SetSoftFogScale(std::numeric_limits<float>::quiet_NaN());
         },
         1,
         true,
         {.profile = 30, .softFog = 1, .texture = 1}},
        {"no soft fog edge with a scale of 0",
         [](CDrawParam& d, CRenderParam& r) {
             d.SetTexture(opaque);
             d.SetSoftFogEdge(1);
             r.SetSoftFogSwitch(1);
             // The scale is the one condition of the three that is not met.
             r.SetSoftFogScale(0.0f);
         },
         0,
         true,
         {.texture = 1}},
        {"lapping texture",
         [](CDrawParam& d, CRenderParam&) {
             d.SetTexture(opaque);
             // Lapping codes: 1 is the lapping texture alone, 2 adds its normal texture, and 3 is
             // that normal texture alone. Without a colour texture the lapping texture gives 0.
             d.SetLappingTexture(opaque, 0);
         },
         0,
         true,
         {.lapping = 1, .texture = 1}},
        {"lapping texture with its normal texture",
         [](CDrawParam& d, CRenderParam&) {
             d.SetTexture(opaque);
             d.SetLappingTexture(opaque, 0);
             d.SetLappingNormalTexture(opaque, 0);
         },
         0,
         true,
         {.lapping = 2, .texture = 1}},
        {"the lapping normal texture alone",
         [](CDrawParam& d, CRenderParam&) {
             d.SetTexture(opaque);
             d.SetLappingNormalTexture(opaque, 0);
         },
         0,
         true,
         {.lapping = 3, .texture = 1}},
        {"no lapping without a colour texture",
         [](CDrawParam& d, CRenderParam&) { d.SetLappingTexture(opaque, 0); },
         0,
         true,
         {}},
        {"the edge pass draws an edge mesh unlit and untextured",
         [](CDrawParam& d, CRenderParam& r) {
             d.SetTexture(opaque);
             // An edge needs both the mesh's flag and the scene's edge pass. The next case sets
             // only the flag and gets an ordinary textured draw.
             d.SetEdge(true);
             r.SetEdgePass(true);
         },
         0,
         true,
         {.lighting = 0, .edge = 1}},
        {"an edge mesh outside the edge pass",
         [](CDrawParam& d, CRenderParam&) {
             d.SetTexture(opaque);
             d.SetEdge(true);
         },
         0,
         true,
         {.texture = 1}},
        {"depth only clears lighting, texture and the display mode",
         [](CDrawParam& d, CRenderParam& r) {
             d.SetTexture(opaque);
             d.SetDepthOnly(true);
             // Mode 3 is set so that its clearing can be seen: display must come out as 0.
             r.SetDisplayMode(3);
         },
         0,
         true,
         {.z = 1, .lighting = 0}},
        {"display mode 2",
         [](CDrawParam& d, CRenderParam& r) {
             // The texture, environment mapping, fog and specular are all requested here, and
             // display mode 2 must drop every one of them. Lighting stays at 1.
             d.SetTexture(opaque);
             d.SetEnvironmentMapping(true);
             d.SetSpecular(1, 1, 1, 1, 2.0f);
             r.SetFogValue(5);
             r.SetSpecularSwitch(1);
             r.SetDisplayMode(2);
         },
         0,
         true,
         {.display = 2}},
        {"display mode 4 keeps the texture, drops the light map and fog",
         [](CDrawParam& d, CRenderParam& r) {
             d.SetTexture(opaque);
             // The sub texture and the switch ask for a light map, as they do in the lit case
             // below, so its absence here comes from the display mode.
             d.SetSubTexture(opaque, 0);
             r.SetLightMapSwitch(1);
             r.SetFogValue(5);
             r.SetDisplayMode(4);
         },
         0,
         true,
         {.texture = 1, .display = 4}},
        {"display mode 5 shades as 0",
         [](CDrawParam& d, CRenderParam& r) {
             d.SetTexture(opaque);
             r.SetDisplayMode(5);
         },
         0,
         true,
         {.texture = 1}},
        {"fog, light map and specular when lit and textured",
         [](CDrawParam& d, CRenderParam& r) {
             d.SetTexture(opaque);
             // The light map takes a colour texture, a sub texture and the scene's switch
             // together. The untextured case further down has the last two and gets none.
             d.SetSubTexture(opaque, 0);
             d.SetSpecular(1, 1, 1, 1, 2.0f);
             r.SetFogValue(1);
             r.SetLightMapSwitch(1);
             r.SetSpecularSwitch(1);
         },
         0,
         true,
         {.profile = 30, .fog = 1, .lightMap = 1, .texture = 1, .specular = 1}},
        {"unlit: no fog, no specular",
         [](CDrawParam& d, CRenderParam& r) {
             d.SetTexture(opaque);
             // Turning off the draw's lighting takes fog and specular with it, though both are
             // still requested. The texture is kept.
             d.SetLighting(false);
             d.SetSpecular(1, 1, 1, 1, 2.0f);
             r.SetFogValue(1);
             r.SetSpecularSwitch(1);
         },
         0,
         true,
         {.lighting = 0, .texture = 1}},
        {"the scene's lighting switch at 0",
         [](CDrawParam& d, CRenderParam& r) {
             d.SetTexture(opaque);
             // The draw still asks for lighting, so this shows that the scene's switch alone can
             // turn it off.
             r.SetLightingSwitch(0);
         },
         0,
         true,
         {.lighting = 0, .texture = 1}},
        {"untextured: no light map, no environment mapping",
         [](CDrawParam& d, CRenderParam& r) {
             d.SetSubTexture(opaque, 0);
             d.SetEnvironmentMapping(true);
             r.SetLightMapSwitch(1);
         },
         0,
         true,
         {}},
        {"specular strength 0",
         [](CDrawParam& d, CRenderParam& r) {
             // The last argument is the strength. At 0 it keeps specular off although the scene's
             // switch is on.
             d.SetSpecular(1, 1, 1, 1, 0.0f);
             r.SetSpecularSwitch(1);
         },
         0,
         true,
         {}},
        {"specular without the high profile",
         [](CDrawParam& d, CRenderParam& r) {
             // Strength and switch are both set, so only the false high flag keeps specular out.
             d.SetSpecular(1, 1, 1, 1, 2.0f);
             r.SetSpecularSwitch(1);
         },
         0,
         false,
         {}},
        {"a NaN grayscale", [](CDrawParam& d, CRenderParam&) { d.SetGrayscale(std::nanf("")); }, 0, true, {}},
        {"grayscale 0.5", [](CDrawParam& d, CRenderParam&) { d.SetGrayscale(0.5f); }, 0, true, {.grey = 1}},
        {"billboard, skinning and instances",
         [](CDrawParam& d, CRenderParam&) {
             const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
             d.SetBillboard(true);
             d.SetSkinning(3);
             // One instance matrix is enough to turn instancing on; its contents play no part in
             // the description.
             d.AddInstanceMatrix(m);
         },
         0,
         true,
         {.skinning = 3, .billboard = 1, .instancing = 1}},
        {"shadows received when the maps are ready",
         [](CDrawParam& d, CRenderParam& r) {
             // Receiving shadows takes the draw's wish and the scene's ready maps. The next case
             // has the wish alone and gets 0.
             d.SetReceiveShadow(true);
             r.SetShadowMapsReady(true);
         },
         0,
         true,
         {.shadow = 1}},
        {"no shadows while the maps are not ready",
         [](CDrawParam& d, CRenderParam&) { d.SetReceiveShadow(true); },
         0,
         true,
         {}},
    };
    for (const Case& c : cases) {
        // Levels 2 and 3 must give the same description for every case.
        for (int level : {2, 3}) {
            CDrawParam draw;
            CRenderParam render;
            c.set(draw, render);
            lumboengine::CShaderParam shader;
            ASSERT_TRUE(shader.Setup(draw, render, level, c.bumpSetting, c.high)) << c.what;
            const SShader got = Read(shader);
            EXPECT_EQ(got, c.expected)
                << c.what << "\n got: " << DescribeShader(got) << "\nwant: " << DescribeShader(c.expected);
            // Mode 0 marks an ordinary mesh draw, as against the 1 that SetupShadowMap sets.
            EXPECT_EQ(shader.GetMode(), 0) << c.what;
        }
    }
}

TEST(ShaderSetupLevelTest, OnlyRenderLevels2And3Describe)
{
    for (int level : {-1, 0, 1, 2, 3, 4}) {
        CDrawParam draw;
        // Both parameter sets are left at their defaults, so the level is the only thing that can
        // make Setup refuse.
        CRenderParam render;
        lumboengine::CShaderParam shader;
        EXPECT_EQ(shader.Setup(draw, render, level, 0, true), level == 2 || level == 3) << level;
    }
}

TEST(ShaderSetupShadowMapTest, OnlySkinningAndInstancingAreChosen)
{
    lumboengine::CShaderParam shader;
    CDrawParam draw;
    CRenderParam render;
    // An address with no object behind it. It only makes the draw count as textured and must not
    // be dereferenced.
    draw.SetTexture(reinterpret_cast<ITexture*>(16));
    // The ordinary setup runs first so that texture and lighting are at 1. SetupShadowMap then has
    // something to clear, and a version that only added its own options would fail below.
    ASSERT_TRUE(shader.Setup(draw, render, 2, 0));
    shader.SetupShadowMap(4, true);
    EXPECT_TRUE(shader.IsShadowMap());
    EXPECT_EQ(shader.GetMode(), 1);
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ(Read(shader), (SShader{.lighting = 0, .skinning = 4, .instancing = 1}));
}

}  // namespace
