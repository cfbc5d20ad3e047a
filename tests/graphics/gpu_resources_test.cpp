/*
 * Checks the engine's GPU resources (textures and their cache, render targets, shaders, vertex
 * buffers, viewports) through the fixture's device, which records the calls it gets and keeps
 * image contents for inspection. A typical test creates objects through engine_, clears the log,
 * acts, then compares the log or the pixels with expected values, so the place of Log().clear()
 * decides which device calls are counted. Tests that need different device limits change the
 * factory script first and then call MakeEngine. Many tests also check the refusals: a call that
 * fails must leave the earlier state as it was or must not reach the device.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine_fixture.h"
#include "graphics/graph_engine.h"
#include "graphics/software_surface.h"
#include "graphics/surface_factory.h"

namespace {

using enginetest::EngineTest;
using graphengined3d11::CTexture;

// Uses EXPECT_TRUE because a fatal ASSERT can only stand in a function that returns void. After a
// failed Create the surface is still handed back and the test goes on.
common::CInterfacePtr<ISurface> MakeSurface(
    int width, int height, surfacefactory::SurfaceKind kind = surfacefactory::SurfaceKind::ColourAndAlpha)
{
    auto* surface = new surfacefactory::CSurface();
    EXPECT_TRUE(surface->Create(width, height, kind));
    return common::CInterfacePtr<ISurface>(surface);
}

// The cast is unchecked, so pass only textures made by the engine, whose concrete type is
// CTexture.
platform::gpu::Handle HandleOf(ITexture* texture)
{
    return static_cast<CTexture*>(texture)->GetHandle();
}

TEST(MipLevelCountTest, ChainGoesOnWhileBothSidesAreEven)
{
    struct Case {
        int width, height, levels;
    };
    // Halving stops as soon as one side is odd, not when both reach 1. 6x4 gives 3x2 and ends
    // there with 2 levels; 640x480 halves five times down to 20x15, which makes 6; 3x4 cannot be
    // halved at all and keeps 1.
    const Case cases[] = {{1, 1, 1},     {2, 2, 2},   {6, 4, 2}, {256, 256, 9},
                          {640, 480, 6}, {256, 2, 2}, {3, 4, 1}, {4, 1, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(CTexture::MipLevelCount(c.width, c.height), c.levels) << c.width << "x" << c.height;
    }
}

TEST_F(EngineTest, MipLevelsAreTheTwoByTwoBoxFilterOfTheLevelAbove)
{
    common::CInterfacePtr<ISurface> surface = MakeSurface(4, 2);
    const uint8_t rows[2][16] = {{0, 10, 255, 1, 4, 20, 255, 2, 100, 0, 0, 0, 200, 0, 0, 3},
                                 {1, 30, 255, 3, 8, 41, 254, 0, 50, 0, 0, 0, 51, 0, 0, 0}};
    // Each row is copied to its own address, so the test does not depend on the surface's pitch
    // being exactly 16 bytes.
    std::memcpy(surface->GetPixelAddress(0, 0), rows[0], 16);
    std::memcpy(surface->GetPixelAddress(0, 1), rows[1], 16);
    common::CInterfacePtr<ITexture> texture(engine_->CreateTexture());
    ASSERT_TRUE(texture->CreateFromSurface(surface.Get(), true));
    const auto* image = Device().ImageOf(HandleOf(texture.Get()));
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->levels, 2);
    // (0+4+1+8)>>2, (10+20+30+41)>>2, (255+255+255+254)>>2, (1+2+3+0)>>2; then (100+200+50+51)>>2, 0, 0,
    // 3>>2.
    const std::vector<uint8_t> expected = {3, 25, 254, 1, 100, 0, 0, 0};
    // The sums are truncated, not rounded. The third channel adds up to 1019, and 1019 / 4 is
    // 254.75, so a rounding filter would give 255 and fail here.
    EXPECT_EQ(image->pixels[1], expected);
    EXPECT_EQ(texture->GetWidth(), 4);
    EXPECT_TRUE(texture->HasPixels());
}

TEST_F(EngineTest, MipLevelColouringPaintsEachLevelAndLeavesPlainTexturesAlone)
{
    common::CInterfacePtr<ISurface> surface = MakeSurface(8, 8);
    common::CInterfacePtr<ITexture> mipped(engine_->CreateTexture());
    common::CInterfacePtr<ITexture> plain(engine_->CreateTexture());
    ASSERT_TRUE(mipped->CreateFromSurface(surface.Get(), true));
    ASSERT_TRUE(plain->CreateFromSurface(surface.Get(), false));
    // Colouring is switched on only after both textures exist, so the call has to repaint levels
    // already uploaded, not just affect later textures.
    engine_->SetMipLevelColouring(true);
    const auto* image = Device().ImageOf(HandleOf(mipped.Get()));
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->levels, 4);
    const uint8_t colours[4][3] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {0, 255, 255}};
    // Sides of 8, 4, 2 and 1 make the four levels. Only the first three bytes of each level's
    // first pixel are compared, which leaves alpha open.
    for (int level = 0; level < 4; ++level) {
        EXPECT_EQ(std::memcmp(image->pixels[level].data(), colours[level], 3), 0) << level;
    }
    const auto* flat = Device().ImageOf(HandleOf(plain.Get()));
    ASSERT_NE(flat, nullptr);
    // The colour of level 0 has 255 in its third byte, so a 0 there shows that the texture without
    // mip levels was not painted.
    EXPECT_EQ(flat->pixels[0][2], 0);
    // A surface with neither flag cannot be copied for colouring.
    auto* bare = new surfacefactory::CSurface();
    common::CInterfacePtr<ISurface> empty(bare);
    ASSERT_TRUE(bare->Create(2, 2, surfacefactory::SurfaceKind::AlphaOnly));
    common::CInterfacePtr<ITexture> alphaOnly(engine_->CreateTexture());
    EXPECT_TRUE(alphaOnly->CreateFromSurface(empty.Get(), false));
}

TEST_F(EngineTest, TexturesAboveTheLargestSideFailBeforeTheDevice)
{
    // The limit goes into the script before MakeEngine, so that the engine under test is built on
    // a device that has it.
    factory_->script->maxTextureSize = 64;
    MakeEngine(0);
    common::CInterfacePtr<ISurface> wide = MakeSurface(65, 1);
    common::CInterfacePtr<ITexture> texture(engine_->CreateTexture());
    Log().clear();
    EXPECT_FALSE(texture->CreateFromSurface(wide.Get(), false));
    EXPECT_FALSE(texture->CreateFromSurface(nullptr, false));
    common::CInterfacePtr<IRenderTexture> target(engine_->CreateRenderTarget());
    // A side of 0 and a side of 65 lie just outside the accepted range of 1 to 64, one at each
    // end.
    EXPECT_FALSE(target->Create(0, 16, 1, 1, 0, 1));
    EXPECT_FALSE(target->Create(16, 65, 1, 1, 0, 1));
    EXPECT_EQ(Count("CreateTexture"), 0);
    EXPECT_EQ(Count("CreateRenderTarget"), 0);
}

TEST_F(EngineTest, TextureCacheSharesUpgradesAndSweeps)
{
    common::CInterfacePtr<ISurface> surface = MakeSurface(4, 4);
    // The cache returns raw pointers that each carry a reference for the caller, so every
    // successful request in this test is matched by a Release. A missing one would keep the entry
    // alive through the last sweep.
    ITexture* plain = engine_->GetCachedTexture(surface.Get(), false);
    ASSERT_NE(plain, nullptr);
    ITexture* again = engine_->GetCachedTexture(surface.Get(), false);
    EXPECT_EQ(plain, again);
    again->Release();
    const int uploads = Count("CreateTexture");
    // Asking for mip levels upgrades the cached object in place: the pointer stays the same and
    // one more upload is made, so holders of the plain texture see the upgraded one.
    ITexture* mipped = engine_->GetCachedTexture(surface.Get(), true);
    EXPECT_EQ(mipped, plain);
    EXPECT_EQ(Count("CreateTexture"), uploads + 1);
    mipped->Release();
    // The upgrade is not undone. A later request without mip levels is served by the mipped
    // texture and costs no upload.
    ITexture* lower = engine_->GetCachedTexture(surface.Get(), false);
    EXPECT_EQ(lower, plain);
    EXPECT_EQ(Count("CreateTexture"), uploads + 1);
    lower->Release();

    // Released by its last user, it survives until the sweep; taken again before it, it stays.
    plain->Release();
    EXPECT_EQ(engine_->TextureCache().Size(), 1u);
    ITexture* back = engine_->GetCachedTexture(surface.Get(), false);
    engine_->Sweep();
    EXPECT_EQ(engine_->TextureCache().Size(), 1u);
    // With the last user gone again, this sweep finds nobody holding the texture and drops the
    // entry, unlike the sweep before it.
    back->Release();
    engine_->Sweep();
    EXPECT_EQ(engine_->TextureCache().Size(), 0u);
    EXPECT_EQ(engine_->GetCachedTexture(nullptr, false), nullptr);
}

TEST_F(EngineTest, PowerTableRowsFollowThePowerCurve)
{
    // The surface factory has to exist before the power texture is built, and it is released at
    // the end of the test.
    ASSERT_TRUE(surfacefactory::CreateSurfaceFactory());
    ASSERT_TRUE(engine_->BuildPowerTexture());
    const auto* image = Device().ImageOf(HandleOf(engine_->PowerTexture()));
    ASSERT_NE(image, nullptr);
    // Rows are 256 texels wide with four bytes each, so at(8, 128) reads byte (8 * 256 + 128) * 4
    // = 8704, the first channel of that texel.
    const auto at = [&](int row, int column) {
        return image->pixels[0][(static_cast<size_t>(row) * 256 + column) * 4];
    };
    // Row 0 holds 255 even at column 0, as raising to the power of zero would give. Down column
    // 128 the value falls to 127 at row 8 and to 0 at row 255, so higher rows mean a steeper
    // curve.
    EXPECT_EQ(at(0, 0), 255);
    EXPECT_EQ(at(0, 200), 255);
    EXPECT_EQ(at(8, 128), 127);
    EXPECT_EQ(at(255, 128), 0);
    EXPECT_EQ(image->pixels[0][3], 0);
    surfacefactory::ReleaseSurfaceFactory();
}

TEST_F(EngineTest, RenderTargetsRefuseUnknownFormatsAndUnpairedRendering)
{
    common::CInterfacePtr<IRenderTexture> target(engine_->CreateRenderTarget());
    Log().clear();
    // The fourth argument selects the format. 0 and 5 are refused before the device is asked,
    // while 1 is accepted further down with the other arguments alike.
    EXPECT_FALSE(target->Create(16, 16, 1, 0, 0, 1));
    EXPECT_FALSE(target->Create(16, 16, 1, 5, 0, 1));
    EXPECT_EQ(Count("CreateRenderTarget"), 0);
    EXPECT_FALSE(target->EndRender());
    ASSERT_TRUE(target->Create(16, 8, 1, 1, 0, 1));
    EXPECT_EQ(
        Device().ImageOf(static_cast<graphengined3d11::CRenderTarget*>(target.Get())->GetHandle())->samples,
        1);
    ASSERT_TRUE(target->BeginRender());
    const platform::gpu::Handle bound = Device().GetRenderTarget();
    // A second BeginRender without an EndRender is refused and leaves the bound target alone, so
    // the one EndRender below is still enough to unbind it.
    EXPECT_FALSE(target->BeginRender());
    EXPECT_EQ(Device().GetRenderTarget(), bound);
    // BeginRender also sets the viewport to the target's own size, here 16 wide.
    EXPECT_EQ(Device().GetViewport().width, 16.0f);
    ASSERT_TRUE(target->EndRender());
    EXPECT_EQ(Device().GetRenderTarget(), 0u);
    EXPECT_FALSE(target->EndRender());
}

TEST_F(EngineTest, RenderTargetMultisamplingFallsBackToWhatTheDeviceHas)
{
    factory_->script->sampleCounts = {2};
    MakeEngine(0);
    common::CInterfacePtr<IRenderTexture> target(engine_->CreateRenderTarget());
    // The request passes 3 for multisampling while the scripted device offers only 2 samples, so
    // the target is created with 2 instead of failing.
    ASSERT_TRUE(target->Create(8, 8, 1, 1, 3, 1));
    auto* real = static_cast<graphengined3d11::CRenderTarget*>(target.Get());
    EXPECT_EQ(real->GetSamples(), 2);
    // Kept for re-creation after a loss.
    Device().ForceLoss();
    // Release comes before restore, as after a real device loss. The same target object must come
    // back with its sample count, so callers can keep their pointers.
    ASSERT_TRUE(engine_->ReleaseDeviceObjects());
    ASSERT_TRUE(engine_->RestoreDeviceObjects());
    EXPECT_EQ(real->GetSamples(), 2);
    EXPECT_TRUE(target->IsCreated());
}

TEST_F(EngineTest, ReadBackNeedsTheSameSizeAndFourBytePixels)
{
    common::CInterfacePtr<IRenderTexture> target(engine_->CreateRenderTarget());
    ASSERT_TRUE(target->Create(4, 4, 1, 1, 0, 1));
    common::CInterfacePtr<ISurface> other = MakeSurface(4, 3);
    // The 0x55 pattern fills all three rows, so a refused ReadBack that had already written
    // something would show in the first byte.
    std::memset(other->GetPixelAddress(0, 0), 0x55, static_cast<size_t>(other->GetPitch()) * 3);
    EXPECT_FALSE(target->ReadBack(other.Get()));
    EXPECT_EQ(other->GetPixelAddress(0, 0)[0], 0x55);
    common::CInterfacePtr<ISurface> same = MakeSurface(4, 4);
    ASSERT_TRUE(target->BeginRender());
    // The clear colour is packed as alpha, red, green, blue, while the surface stores red first
    // and alpha last. 0x80FF0000 therefore reads back as 255 in byte 0 and 128 in byte 3.
    ASSERT_TRUE(engine_->Clear(0x80FF0000u));
    ASSERT_TRUE(target->EndRender());
    ASSERT_TRUE(target->ReadBack(same.Get()));
    EXPECT_EQ(same->GetPixelAddress(3, 3)[0], 255);
    EXPECT_EQ(same->GetPixelAddress(3, 3)[3], 128);
    // Eight-byte pixels would overrun the surface's rows.
    common::CInterfacePtr<IRenderTexture> wide(engine_->CreateRenderTarget());
    ASSERT_TRUE(wide->Create(4, 4, 1, 2, 0, 1));
    EXPECT_FALSE(wide->ReadBack(same.Get()));
}

TEST_F(EngineTest, VertexShaderWithAnUnknownCodeHasNoLayoutAndCannotBind)
{
    common::CInterfacePtr<graphengined3d11::CVertexShader> shader(engine_->MakeVertexShader());
    // Restoring a shader that has no code yet counts as success, since there is nothing to
    // re-create.
    EXPECT_TRUE(shader->Restore());
    Log().clear();
    // Code 12 is unknown, so the shader object is made but no input layout follows, and without a
    // layout Bind refuses. Setting known codes afterwards makes the same object usable again.
    EXPECT_FALSE(shader->SetCode("code", {0, 4, 12}));
    EXPECT_EQ(Count("CreateVertexShader"), 1);
    EXPECT_EQ(Count("CreateInputLayout"), 0);
    EXPECT_FALSE(shader->Bind());
    EXPECT_TRUE(shader->SetCode("code", {0, 4, 6}));
    EXPECT_TRUE(shader->Bind());
}

TEST_F(EngineTest, VertexBufferStrideFollowsTheCodesAndUnknownCodesFail)
{
    common::CInterfacePtr<IVertexBuffer> buffer(engine_->CreateVertexBuffer());
    const int integer[] = {11};
    Log().clear();
    ASSERT_TRUE(buffer->CreateDynamic(2, integer, 1, 0));
    // Code 11 takes 16 bytes, so two vertices need a buffer of 32.
    EXPECT_EQ(Count("CreateBuffer vertex 32 dynamic"), 1);
    const int unknown[] = {0, 12};
    // The failed call is made on a buffer that was already created. It does not fall back to the
    // old contents: the buffer ends up not created, and drawing and binding both refuse.
    EXPECT_FALSE(buffer->CreateDynamic(2, unknown, 2, 0));
    EXPECT_FALSE(buffer->IsCreated());
    EXPECT_FALSE(buffer->DrawTriangleStrip());
    EXPECT_FALSE(buffer->Bind());
}

TEST_F(EngineTest, DrawsSetTheirTopologyOnceAndCountTriangles)
{
    common::CInterfacePtr<IVertexBuffer> buffer(engine_->CreateVertexBuffer());
    const int codes[] = {0, 4, 6};
    ASSERT_TRUE(buffer->CreateDynamic(6, codes, 3, 0));
    ASSERT_TRUE(buffer->Bind());
    Log().clear();
    ASSERT_TRUE(buffer->DrawTriangles(0, 2));
    ASSERT_TRUE(buffer->DrawTriangles(3, 1));
    ASSERT_TRUE(buffer->DrawTriangleStrip());
    // Two triangles from vertex 0 become a draw of 6 vertices, and one triangle from vertex 3 a
    // draw of 3 starting at 3. The topology is sent only when it changes, so the second list draw
    // sends none. The strip uses all 6 vertices of the buffer.
    const std::vector<std::string> expected = {"SetTopology 1", "Draw 6 0", "Draw 3 3", "SetTopology 2",
                                               "Draw 6 0"};
    EXPECT_EQ(Log(), expected);
}

TEST_F(EngineTest, ViewportAppliesOnceAndRestoresWhatWasThere)
{
    common::CInterfacePtr<IViewport> viewport(engine_->CreateViewport());
    viewport->Set(10, 20, 640, 480, 0.0f, 1.0f);
    EXPECT_EQ(viewport->GetX(), 10);
    EXPECT_EQ(viewport->GetY(), 20);
    EXPECT_EQ(viewport->GetWidth(), 640);
    EXPECT_EQ(viewport->GetHeight(), 480);
    EXPECT_EQ(viewport->GetMinDepth(), 0.0f);
    EXPECT_EQ(viewport->GetMaxDepth(), 1.0f);
    const platform::gpu::Viewport before = Device().GetViewport();
    // Restore without an earlier Apply succeeds and changes nothing.
    EXPECT_TRUE(viewport->Restore());
    EXPECT_EQ(Device().GetViewport(), before);
    ASSERT_TRUE(viewport->Apply());
    // A second Apply is refused, so the viewport saved by the first one stays the one that Restore
    // brings back.
    EXPECT_FALSE(viewport->Apply());
    EXPECT_EQ(Device().GetViewport().x, 10.0f);
    EXPECT_TRUE(viewport->Restore());
    EXPECT_EQ(Device().GetViewport(), before);
}

TEST_F(EngineTest, RenderToSurfaceClearsATargetOfTheSurfaceSizeAndPresentsNothing)
{
    common::CInterfacePtr<ISurface> surface = MakeSurface(1, 1);
    // Filling with 0x55 first means the zeros checked below can only come from the engine writing
    // the surface.
    std::memset(surface->GetPixelAddress(0, 0), 0x55, 4);
    Log().clear();
    ASSERT_TRUE(engine_->RenderToSurface(surface.Get()));
    EXPECT_EQ(Count("CreateRenderTarget 1x1"), 1);
    EXPECT_EQ(Count("Present"), 0);
    const uint8_t black[4] = {0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(surface->GetPixelAddress(0, 0), black, 4), 0);
}

}  // namespace
