// The mesh drawer: the sampler each texture is bound with, the stage each goes to, and the shadow-map draw's
// alpha test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine3d/rendering/mesh_drawer.h"
#include "graphics/engine_fixture.h"
#include "graphics/mesh_test_support.h"
#include "graphics/software_surface.h"

namespace {

using lumboengine::CDrawParam;
using lumboengine::CMeshDrawer;
using lumboengine::CRenderParam;

// A filter keeps its value while its own anisotropy fits the device's maximum: 4 needs 16, 3 needs
// 8 and 2 needs 4. Filter 4 on a maximum of 4 therefore comes down to 2, and on a maximum of 2 the
// filters 2, 3 and 4 fall to 1. Filters 0 and 1 pass through unchanged.
TEST(MeshDrawerFilterTest, AnisotropicFiltersAreLoweredToWhatTheDeviceHas)
{
    // Columns: maximum anisotropy 16, 8, 4, 2, then no anisotropic filtering at all.
    const struct {
        int filter;
        int lowered[5];
    } cases[] = {
        {0, {0, 0, 0, 0, 0}}, {1, {1, 1, 1, 1, 1}}, {2, {2, 2, 2, 1, 1}},
        {3, {3, 3, 2, 1, 1}}, {4, {4, 3, 2, 1, 1}},
    };
    // These run in the order of the first four columns; the fifth column has no maximum of its
    // own.
    const int maxima[4] = {16, 8, 4, 2};
    for (const auto& c : cases) {
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(lumboengine::LimitTextureFilter(c.filter, true, maxima[i]), c.lowered[i])
                << "filter " << c.filter << " maximum " << maxima[i];
        }
        // The flag must win over the number: with false, a maximum of 16 still brings filter 4
        // down to 1.
        EXPECT_EQ(lumboengine::LimitTextureFilter(c.filter, false, 16), c.lowered[4])
            << "filter " << c.filter;
    }
}

class MeshDrawerTest : public enginetest::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // The drawer is built on the engine, so the base fixture has to be set up first.
        drawer_ = std::make_unique<CMeshDrawer>(engine_);
    }
    void TearDown() override
    {
        // The drawer and the textures go before the base fixture is torn down, the reverse of the
        // order they were made in.
        drawer_.reset();
        textures_.clear();
        EngineTest::TearDown();
    }

    // A texture `side` texels wide, so that the device's record tells which one a stage holds.
    ITexture* Texture(int side, surfacefactory::SurfaceKind kind = surfacefactory::SurfaceKind::ColourOnly)
    {
        common::CInterfacePtr<surfacefactory::CSurface> surface(new surfacefactory::CSurface);
        // EXPECT is used here because gtest's ASSERT macros return without a value and so cannot
        // stand in a function that returns a pointer.
        EXPECT_TRUE(surface->Create(side, side, kind));
        common::CInterfacePtr<ITexture> texture(engine_->CreateTexture());
        EXPECT_TRUE(texture->CreateFromSurface(surface.Get(), false));
        // The list keeps holding the texture after the local holder ends, so the raw pointer given
        // to the caller stays good until TearDown.
        textures_.push_back(texture);
        return texture.Get();
    }
    // Gives 0 when the stage's texture has no recorded image; the tests make textures one texel
    // wide or more, so 0 cannot be mistaken for one of them.
    int BoundSide(int stage)
    {
        const auto* image = Device().ImageOf(Device().BoundTexture(stage));
        return image != nullptr ? image->width : 0;
    }
    const platform::gpu::SamplerDesc* Sampler(int stage)
    {
        return Device().Sampler(Device().BoundSampler(stage));
    }
    // The newest recorded source, whichever draw made it. A draw that reuses an existing shader
    // adds none, so this tells about a draw just when that draw had to make its shader.
    std::string LastPixelShader()
    {
        return factory_->script->shaderSources.empty() ? "" : factory_->script->shaderSources.back();
    }

    std::unique_ptr<CMeshDrawer> drawer_;
    std::vector<common::CInterfacePtr<ITexture>> textures_;
    // Both parameter objects last for one test, so whatever is set for one draw still holds for
    // the later draws of that test.
    CDrawParam draw_;
    CRenderParam render_;
};

// The widths are powers of two in stage order, so stage n must hold a texture 1 << n wide: the
// lapping texture at stage 3 is 8. The clamp flags alternate from 1, which makes the even stages
// clamp and the odd ones not.
TEST_F(MeshDrawerTest, EachTextureGoesToItsStageWithItsClampFlagAndTheSceneFilter)
{
    EXPECT_TRUE(drawer_->HighProfileAllowed());
    draw_.SetTexture(Texture(1));
    draw_.SetTextureClamp(1);
    draw_.SetSubTexture(Texture(2), 0);
    draw_.SetNormalTexture(Texture(4), 1);
    draw_.SetLappingTexture(Texture(8), 0);
    draw_.SetLappingNormalTexture(Texture(16), 1);
    const struct {
        int filter;
        platform::gpu::Filter kind;
        int anisotropy;
    } filters[] = {{0, platform::gpu::Filter::Point, 0},
                   {1, platform::gpu::Filter::Linear, 0},
                   {3, platform::gpu::Filter::Anisotropic, 8},
                   {4, platform::gpu::Filter::Anisotropic, 16}};
    for (const auto& f : filters) {
        // Nothing but the filter changes between rounds, so the textures and clamp flags must come
        // through each change of filter.
        render_.SetTextureFilter(f.filter);
        ASSERT_TRUE(drawer_->DrawMesh(draw_, render_)) << f.filter;
        for (int stage = 0; stage < 5; ++stage) {
            EXPECT_EQ(BoundSide(stage), 1 << stage) << "stage " << stage;
            const auto* sampler = Sampler(stage);
            ASSERT_NE(sampler, nullptr) << stage;
            EXPECT_EQ(sampler->filter, f.kind) << "filter " << f.filter << " stage " << stage;
            // A 0 in the table means that the anisotropy is not compared, as for point and linear
            // sampling.
            if (f.anisotropy != 0) {
                EXPECT_EQ(sampler->maxAnisotropy, f.anisotropy) << "filter " << f.filter;
            }
            EXPECT_EQ(sampler->clamp, stage % 2 == 0) << "stage " << stage;
        }
        ASSERT_TRUE(drawer_->EndDraw());
    }
}

TEST_F(MeshDrawerTest, TheSoftFogEdgeNeedsTheZMap)
{
    // One texel wide, against 32 for the Z map, so the two cannot be confused at stage 6.
    draw_.SetTexture(Texture(1));
    draw_.SetSoftFogEdge(1);
    render_.SetSoftFogSwitch(1);
    render_.SetSoftFogScale(1.0f);
    // The refused draw is not followed by EndDraw; the next DrawMesh must work straight after it.
    EXPECT_FALSE(drawer_->DrawMesh(draw_, render_)) << "no Z map";
    common::CInterfacePtr<IRenderTexture> zMap(engine_->CreateRenderTarget());
    ASSERT_TRUE(zMap->Create(32, 32, 1, 2, 0, 0));
    render_.SetZMap(zMap.Get(), 32, 32);
    ASSERT_TRUE(drawer_->DrawMesh(draw_, render_));
    EXPECT_EQ(BoundSide(6), 32);
    ASSERT_NE(Sampler(6), nullptr);
    EXPECT_EQ(Sampler(6)->filter, platform::gpu::Filter::Point);
    EXPECT_TRUE(Sampler(6)->clamp);
    ASSERT_TRUE(drawer_->EndDraw());
}

TEST_F(MeshDrawerTest, DrawsBelowRenderLevel2FailBeforeTheEngine)
{
    for (int level : {0, 1}) {
        drawer_->SetRenderSettings(level, 0);
        // An unchanged log length shows that the refusal comes before any engine call is logged,
        // not just that the draw fails.
        const size_t before = Log().size();
        EXPECT_FALSE(drawer_->DrawMesh(draw_, render_)) << level;
        EXPECT_EQ(Log().size(), before) << level;
    }
    // The same parameters succeed at level 3, so it was the level that stopped the draws above.
    drawer_->SetRenderSettings(3, 0);
    EXPECT_TRUE(drawer_->DrawMesh(draw_, render_));
    EXPECT_TRUE(drawer_->EndDraw());
}

// The alpha test is switched on by a texture with alpha and then stays on until EndDraw, even if
// the next texture has none. The shader sources are counted to see this, since a reused shader
// leaves no new source to look at.
TEST_F(MeshDrawerTest, ShadowMapsAlphaTestOnlyTexturesWithAlpha)
{
    const math3d::SMatrix44 identity = math3d::SMatrix44::Identity();
    const auto alphaTested = [this] {
        return LastPixelShader().find("#define ALPHATEST") != std::string::npos;
    };
    ASSERT_TRUE(drawer_->DrawShadow(draw_, identity, identity, 0, nullptr, nullptr, nullptr));
    EXPECT_FALSE(alphaTested()) << "no texture";
    draw_.SetTexture(Texture(8, surfacefactory::SurfaceKind::ColourAndAlpha));
    ASSERT_TRUE(drawer_->DrawShadow(draw_, identity, identity, 0, nullptr, nullptr, nullptr));
    EXPECT_TRUE(alphaTested());
    EXPECT_EQ(BoundSide(0), 8);
    EXPECT_EQ(Sampler(0)->filter, platform::gpu::Filter::Point);
    const size_t shaders = factory_->script->shaderSources.size();
    // Drawn without an EndDraw in between, so the alpha test of the draw before is still in force.
    draw_.SetTexture(Texture(4));
    ASSERT_TRUE(drawer_->DrawShadow(draw_, identity, identity, 0, nullptr, nullptr, nullptr));
    EXPECT_EQ(factory_->script->shaderSources.size(), shaders)
        << "a texture without alpha keeps the alpha test";
    ASSERT_TRUE(drawer_->EndDraw());
    // The shader without the test was made by the first draw of this test, so going back to it
    // adds no source.
    draw_.SetTexture(nullptr);
    ASSERT_TRUE(drawer_->DrawShadow(draw_, identity, identity, 0, nullptr, nullptr, nullptr));
    EXPECT_EQ(factory_->script->shaderSources.size(), shaders)
        << "after the end: the shader without the test";
    ASSERT_TRUE(drawer_->EndDraw());
}

TEST_F(MeshDrawerTest, AShadowDrawTakesThePartsSkinningWorldAndBonesUnlessInstanced)
{
    const math3d::SMatrix44 identity = math3d::SMatrix44::Identity();
    const math3d::SMatrix44 world = math3d::SMatrix44::Translation(1.0f, 2.0f, 3.0f);
    meshtest::SMatrixList bones;
    bones.matrices.assign(2, identity);
    meshtest::SIndexList used;
    // The order is reversed so that the index list differs from a plain 0, 1 count.
    used.indices = {1, 0};
    // The draw parameter takes the addresses of the two lists, as the getters below show, so both
    // must outlive the draw.
    ASSERT_TRUE(drawer_->DrawShadow(draw_, identity, identity, 3, world.m, &bones, &used));
    EXPECT_EQ(draw_.GetSkinning(), 3);
    EXPECT_EQ(draw_.GetMatrixList(), &bones);
    EXPECT_EQ(draw_.GetMatrixIndexList(), &used);
    // Element 13 is the y part of the translation, row 3 and column 1 of a matrix stored by rows,
    // hence 2.
    EXPECT_EQ(draw_.GetWorldMatrix()[13], 2.0f);
    ASSERT_FALSE(factory_->script->shaderSources.empty());
    // The vertex shader's source is recorded first, so it is found at the front, where the pixel
    // shader is looked for at the back.
    EXPECT_NE(factory_->script->shaderSources.front().find("#define SHADOW_SKINNING"), std::string::npos)
        << "the skinned shadow vertex shader";
    ASSERT_TRUE(drawer_->EndDraw());

    CDrawParam instanced;
    // One instance matrix is enough to make the draw an instanced one; the world matrix handed
    // over then has no effect, and element 13 stays 0 instead of becoming 2.
    instanced.AddInstanceMatrix(identity.m);
    ASSERT_TRUE(drawer_->DrawShadow(instanced, identity, identity, 0, world.m, nullptr, nullptr));
    EXPECT_EQ(instanced.GetWorldMatrix()[13], 0.0f) << "instanced draws keep their world matrix";
    ASSERT_TRUE(drawer_->EndDraw());
}

}  // namespace
