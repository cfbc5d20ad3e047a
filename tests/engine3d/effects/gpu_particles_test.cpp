// Billboards and particle quads on a real OpenGL target: read back and compared with the projected
// quad and the blend arithmetic worked out here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "effect_text.h"
#include "engine3d/effects/billboard.h"
#include "engine3d/effects/particle_billboard.h"
#include "engine3d/effects/particle_effect.h"
#include "engine3d/rendering/mesh_drawer.h"
#include "graphics/graph_engine.h"
#include "graphics/render_param.h"
#include "graphics/surface_factory.h"
#include "particle_fakes.h"
#include "support/gpu_engine_fixture.h"

namespace lumboengine {
namespace {

using namespace sjis::literals;

// Side in pixels of the window, the render target and the read-back surface. Clip space is 2 wide,
// so one pixel spans 2 / 64 = 0.03125, which InsideCentre relies on.
constexpr int kSize = 64;

// Channels run from 0 to 1 but may exceed 1 after an additive blend; Compare clamps them before
// scaling to bytes.
struct SRgb {
    float r, g, b;
};

// Seen through identity view and projection, so clip space is the world: a quad from -0.5 to 0.5
// covers pixels 16 to 48 each way. Pixels within 1.5 of its edge are not compared.
std::optional<bool> InsideCentre(int x, int y)
{
    // Samples at the pixel's centre: x = 16 gives 16.5 / 32 - 1 = -0.484, just inside the quad's
    // left edge. Rows count downwards while clip y points up, so y is mirrored on the next line.
    const float cx = (static_cast<float>(x) + 0.5f) / (kSize / 2.0f) - 1.0f;
    const float cy = 1.0f - (static_cast<float>(y) + 0.5f) / (kSize / 2.0f);
    const float margin = 1.5f / (kSize / 2.0f);
    // The larger of the two distances makes the tested shape a square. With the margin of
    // 0.046875, pixels 15, 16, 47 and 48 fall in the uncompared band, while 17 to 46 are inside.
    const float d = std::max(std::fabs(cx), std::fabs(cy));
    if (std::fabs(d - 0.5f) < margin) {
        return std::nullopt;
    }
    return d < 0.5f;
}

class GpuParticles : public ::testing::Test {
protected:
    // A fatal assertion here returns from SetUp alone, and TearDown still runs afterwards, so
    // members may be only partly set up by then. The surface factory is created first and released
    // last.
    void SetUp() override
    {
        surfacefactory::CreateSurfaceFactory();
        VEYRA_NEED_GPU(gpu_.Open(kSize, kSize));
        engine_ = gpu_.Engine();
        target_.Reset(engine_->CreateRenderTarget());
        ASSERT_TRUE(target_->Create(kSize, kSize, 1, 1, 0, 1));
        ASSERT_TRUE(render_.CreateMeshDrawer<CMeshDrawer>(static_cast<IGraphEngine*>(engine_)));
        render_.SetLightingSwitch(0);
        render_.SetPlanes(0.0f, 1.0f);
        render_.SetZMap(nullptr, kSize, kSize);
        render_.SetScreenSize(kSize, kSize);
        render_.SetTextureFilter(0);
    }
    // Whatever was created on the engine is given up before gpu_ closes it. The list is released
    // before the quads it was filled from.
    void TearDown() override
    {
        billboard_.reset();
        list_.Release();
        quads_.clear();
        render_.SetMeshDrawer(nullptr);
        target_.Reset();
        gpu_.Close();
        surfacefactory::ReleaseSurfaceFactory();
    }

    // Clears the target to the given 0xAARRGGBB colour and runs the draw callback between the
    // begin and end calls. A failed begin or clear returns at once, without the end calls.
    bool Frame(uint32_t clear, const std::function<bool()>& draw)
    {
        if (!engine_->BeginScene() || !target_->BeginRender() || !engine_->ClearTargetAndDepth(clear, 0)) {
            return false;
        }
        bool ok = draw();
        // Each end call stands left of the &&, so it runs even when the draw or an earlier end has
        // failed; the result is still false.
        ok = render_.EndMeshDraw() && ok;
        ok = target_->EndRender() && ok;
        return engine_->EndScene() && ok;
    }

    // Every compared pixel within 2 per channel of the reference.
    void Compare(const std::string& name, const std::function<std::optional<SRgb>(int, int)>& reference)
    {
        common::CInterfacePtr<surfacefactory::CSurface> surface(new surfacefactory::CSurface);
        ASSERT_TRUE(surface->Create(kSize, kSize, surfacefactory::SurfaceKind::ColourAndAlpha));
        // A failed assertion returns from Compare but not from the test that called it, so the
        // next blend kind is still tried.
        ASSERT_TRUE(target_->ReadBack(surface.Get()));
        int compared = 0;
        int wrong = 0;
        std::string first;
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                const std::optional<SRgb> want = reference(x, y);
                if (!want) {
                    continue;
                }
                ++compared;
                const uint8_t* got = surface->GetPixelAddress(x, y);
                const float channels[3] = {want->r, want->g, want->b};
                bool same = true;
                for (int c = 0; c < 3; ++c) {
                    // Clamping imitates the target's 8-bit range: an additive blue of 1.098 is
                    // expected as 255, not 280.
                    const long expected = std::lround(std::clamp(channels[c], 0.0f, 1.0f) * 255.0f);
                    same = same && std::abs(expected - got[c]) <= 2;
                }
                // The count rises for mismatched pixels, as the && stops before it for matching
                // ones, and the text is kept for the first mismatch. Its wanted values are not
                // clamped, so they can read above 255.
                if (!same && wrong++ == 0) {
                    first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") is " +
                            std::to_string(got[0]) + " " + std::to_string(got[1]) + " " +
                            std::to_string(got[2]) + ", want " + std::to_string(want->r * 255) + " " +
                            std::to_string(want->g * 255) + " " + std::to_string(want->b * 255);
                }
            }
        }
        // Guards against a reference that leaves out nearly everything and so passes unseen. With
        // InsideCentre the band takes 34 x 34 - 30 x 30 = 256 pixels, leaving 3840 of 4096
        // compared.
        EXPECT_GT(compared, kSize * kSize / 2) << name;
        EXPECT_EQ(wrong, 0) << name << ": first " << first;
    }

    testsupport::GpuEngine gpu_;
    // Borrowed from gpu_, which is declared first and therefore destroyed after the members below
    // it.
    graphengined3d11::CGraphEngine* engine_ = nullptr;
    common::CInterfacePtr<IRenderTexture> target_;
    CRenderParam render_;
    effecttest::CFakeParticleResources resources_;
    std::unique_ptr<CBillboard> billboard_ = std::make_unique<CBillboard>();
    // Held by pointer so that a quad's address stays the same when the vector grows, since the
    // list refers to the quads.
    std::vector<std::unique_ptr<CParticleBillboard>> quads_;
    CParticleQuadList list_;
};

const SRgb kBackground{0.0f, 0.25f, 1.0f};
// The same colour as kBackground in bytes: 0.25 * 255 = 63.75 rounds to 0x40. Change both
// together.
constexpr uint32_t kClear = 0xFF0040FFu;

TEST_F(GpuParticles, ABillboardBlendsItsPictureAtItsAlpha)
{
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    // A picture with alpha of (200, 100, 50), opaque; the billboard at alpha 0.5.
    resources_.colour = 0xFFC86432u;
    // The fake returns null for a path not listed, so this is the path under which the single
    // frame of "Fx" is found. Listing it in alphaFiles too gives the picture an alpha channel.
    resources_.files = {"Fx\\Fx.png"};
    resources_.alphaFiles = resources_.files;
    ASSERT_TRUE(billboard_->LoadFrames("Fx", 1, resources_));
    ASSERT_TRUE(billboard_->CreateTextures(engine_));
    ASSERT_TRUE(billboard_->CreateVertexBuffer(engine_));
    billboard_->position = {0.0f, 0.0f, 0.5f};
    // Order is top left, top right, bottom left, bottom right. These extents are the square
    // InsideCentre tests for.
    billboard_->corners = {{{-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}}};
    billboard_->alpha = 0.5f;
    billboard_->SetFrame(0.0f);
    ASSERT_TRUE(billboard_->BuildQuad({0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}));
    const SRgb picture{200.0f / 255.0f, 100.0f / 255.0f, 50.0f / 255.0f};
    for (const int kind : {0, 1}) {
        billboard_->blendKind = kind;
        ASSERT_TRUE(Frame(kClear, [&] { return billboard_->Draw(kPassTranslucent, render_, engine_); }));
        // Kind 0 mixes, kind 1 adds. For green, kind 0 gives 100 * 0.5 + 63.75 * 0.5 = 81.9, while
        // kind 1 keeps the whole background and gives 50 + 63.75 = 113.75.
        const float keep = kind == 0 ? 0.5f : 1.0f;
        Compare("billboard " + std::to_string(kind), [&](int x, int y) -> std::optional<SRgb> {
            const std::optional<bool> inside = InsideCentre(x, y);
            if (!inside) {
                return std::nullopt;
            }
            if (!*inside) {
                return kBackground;
            }
            return SRgb{picture.r * 0.5f + kBackground.r * keep, picture.g * 0.5f + kBackground.g * keep,
                        picture.b * 0.5f + kBackground.b * keep};
        });
    }
}

TEST_F(GpuParticles, QuadsOfEachBlendTypeMeetTheBackgroundByTheirFormula)
{
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    // A picture without alpha of (200, 100, 50); the particle (1, 0.5, 1) at alpha 0.5, so its vertex
    // colour is darkened by 127 / 256 and carries alpha 127.
    resources_.colour = 0xFFC86432u;
    resources_.files = {"Fx\\Spark.png"};
    effecttest::CEffectText text;
    // Emitters are numbered 0 to 4 in step with their blend types, so the loop below can use the
    // type as the emitter's index.
    for (int type = 0; type <= 4; ++type) {
        const std::string node = effecttest::CEffectText::Emitter(std::to_string(type));
        text.String(node + "テクスチャ"_sj, "Spark");
        text.Int(node + "ブレンドタイプ"_sj, type);
    }
    CParticleEffect effect("Fx");
    ASSERT_TRUE(effect.Read(text.Load()));
    // The expected vertex colour comes from the engine's own function, so this test checks how the
    // colour is drawn, not how it is computed. The arguments must match the setup's colour and
    // alpha below.
    const uint32_t vertex = ParticleVertexColour({1.0f, 0.5f, 1.0f, 1.0f}, 0.5f, false);
    const float va = static_cast<float>(vertex >> 24) / 255.0f;
    const SRgb source{static_cast<float>((vertex >> 16) & 0xff) / 255.0f * 200.0f / 255.0f,
                      static_cast<float>((vertex >> 8) & 0xff) / 255.0f * 100.0f / 255.0f,
                      static_cast<float>(vertex & 0xff) / 255.0f * 50.0f / 255.0f};
    for (int type = 0; type <= 4; ++type) {
        quads_.clear();
        list_.Clear();
        quads_.push_back(std::make_unique<CParticleBillboard>());
        CParticleBillboard& quad = *quads_.back();
        ASSERT_TRUE(quad.LoadPictures(effect, type, resources_));
        ASSERT_TRUE(quad.CreateTextures(engine_));
        SParticleQuadSetup setup;
        setup.transform = math3d::SMatrix44::Multiply(math3d::SMatrix44::Scaling(0.5f, 0.5f, 1.0f),
                                                      math3d::SMatrix44::Translation(0.0f, 0.0f, 0.5f));
        setup.normal = {0.0f, 0.0f, -1.0f};
        setup.colour = {1.0f, 0.5f, 1.0f, 1.0f};
        setup.alpha = 0.5f;
        // Update enters the quad in the list; sorting, preparing the buffer and filling it follow
        // in that order before the draw.
        quad.Update(setup, list_, 0.0f);
        list_.Sort();
        ASSERT_TRUE(list_.PrepareVertexBuffer(engine_));
        ASSERT_TRUE(list_.FillVertexBuffer());
        ASSERT_TRUE(Frame(kClear, [&] { return list_.Draw(render_, engine_); })) << type;
        // Source s is picture times vertex colour, d the background. Type 1 alone weighs s by the
        // vertex alpha. Types 3 and 4 share the last formula, which never passes 1: over the blue
        // background of 1 it gives s * 0 + 1 = 1.
        const auto blend = [&](float s, float d) {
            switch (type) {
                case 0:
                    return s;  // a picture without alpha replaces what lies behind
                case 1:
                    return s * va + d;
                case 2:
                    return d * s;
                default:
                    return s * (1.0f - d) + d;
            }
        };
        Compare("quad blend type " + std::to_string(type), [&](int x, int y) -> std::optional<SRgb> {
            const std::optional<bool> inside = InsideCentre(x, y);
            if (!inside) {
                return std::nullopt;
            }
            if (!*inside) {
                return kBackground;
            }
            return SRgb{blend(source.r, kBackground.r), blend(source.g, kBackground.g),
                        blend(source.b, kBackground.b)};
        });
    }
}

}  // namespace
}  // namespace lumboengine
