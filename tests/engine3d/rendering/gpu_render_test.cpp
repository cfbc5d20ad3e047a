// What the 3-D renderer's draw instances put on a real OpenGL target, read back and compared with the
// shading arithmetic of the mesh shaders worked out here.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "cgconv/picture_writers.h"
#include "engine3d/rendering/mesh_drawer.h"
#include "engine3d/rendering/render_target.h"
#include "engine3d/rendering/renderer.h"
#include "engine3d/rendering/shadow_map.h"
#include "engine3d/rendering/sphere.h"
#include "graphics/graph_engine.h"
#include "graphics/software_surface.h"
#include "graphics/surface_factory.h"
#include "graphics/transition_type.h"
#include "support/gpu_engine_fixture.h"
#include "support/output_path.h"

namespace {

constexpr int kSize = 64;

struct SColour {
    float r, g, b;
};

class GpuRenderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        surfacefactory::CreateSurfaceFactory();
        VEYRA_NEED_GPU(gpu_.Open(kSize, kSize));
        engine_ = gpu_.Engine();
        target_.Reset(engine_->CreateRenderTarget());
        ASSERT_TRUE(target_->Create(kSize, kSize, 1, 1, 0, 1));
        ASSERT_TRUE(render_.CreateMeshDrawer<lumboengine::CMeshDrawer>(static_cast<IGraphEngine*>(engine_)));
        // Unlit, seen through identity view and projection: clip space is the world.
        render_.SetLightingSwitch(0);
        render_.SetPlanes(0.0f, 1.0f);
        render_.SetZMap(nullptr, kSize, kSize);
        render_.SetScreenSize(kSize, kSize);
    }
    void TearDown() override
    {
        render_.SetMeshDrawer(nullptr);
        sphere_.reset();
        target_.Reset();
        gpu_.Close();
        surfacefactory::ReleaseSurfaceFactory();
    }

    // Runs `draw` between the clear of the target and its end.
    bool Frame(uint32_t clear, const std::function<bool()>& draw)
    {
        if (!engine_->BeginScene() || !target_->BeginRender() || !engine_->ClearTargetAndDepth(clear, 0)) {
            return false;
        }
        bool ok = draw();
        ok = render_.EndMeshDraw() && ok;
        ok = target_->EndRender() && ok;
        return engine_->EndScene() && ok;
    }

    // RGBA bytes, rows top to bottom, of the fixture's target or another of its size.
    std::vector<uint8_t> Read(IRenderTexture* target = nullptr)
    {
        return testsupport::ReadTargetRgba(target != nullptr ? *target : *target_.Get(), kSize, kSize);
    }

    void WritePng(const std::string& name, const std::vector<uint8_t>& pixels)
    {
        const std::filesystem::path dir = testsupport::OutputPath("render_pixels");
        std::filesystem::create_directories(dir);
        surfacefactory::CSurface surface;
        surface.AddRef();
        if (!surface.Create(kSize, kSize, surfacefactory::SurfaceKind::ColourAndAlpha)) {
            return;
        }
        for (int y = 0; y < kSize; ++y) {
            std::memcpy(surface.GetPixelAddress(0, y), pixels.data() + y * kSize * 4, kSize * 4);
        }
        std::vector<uint8_t> bytes;
        if (cgconv::EncodePNG(surface, bytes)) {
            std::ofstream((dir / (name + ".png")).string(), std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()),
                       static_cast<std::streamsize>(bytes.size()));
        }
    }

    // Every pixel the reference gives a colour (none: an edge, not compared) within 2 per channel; a
    // difference writes the result and the reference as PNG pictures.
    void Compare(const std::string& name, const std::vector<uint8_t>& result,
                 const std::function<std::optional<SColour>(int, int)>& reference)
    {
        std::vector<uint8_t> expected(result.size(), 0);
        int wrong = 0;
        int compared = 0;
        std::string first;
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                const std::optional<SColour> want = reference(x, y);
                if (!want) {
                    continue;
                }
                ++compared;
                const float channels[3] = {want->r, want->g, want->b};
                const uint8_t* got = result.data() + (y * kSize + x) * 4;
                uint8_t* out = expected.data() + (y * kSize + x) * 4;
                out[3] = 255;
                bool same = true;
                for (int c = 0; c < 3; ++c) {
                    out[c] = static_cast<uint8_t>(std::lround(std::clamp(channels[c], 0.0f, 1.0f) * 255.0f));
                    same = same && std::abs(out[c] - got[c]) <= 2;
                }
                if (!same && wrong++ == 0) {
                    first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") is " +
                            std::to_string(got[0]) + " " + std::to_string(got[1]) + " " +
                            std::to_string(got[2]) + ", want " + std::to_string(out[0]) + " " +
                            std::to_string(out[1]) + " " + std::to_string(out[2]);
                }
            }
        }
        EXPECT_GT(compared, kSize * kSize / 2) << name;
        EXPECT_EQ(wrong, 0) << name << ": first " << first;
        if (wrong != 0) {
            WritePng(name + "_result", result);
            WritePng(name + "_reference", expected);
        }
    }

    // A quad over the whole target at depth 0.5 (or `depth` of its clip x and y, which must be affine),
    // white, facing -z, with texture coordinates 0 to `uvMax` from the top left.
    common::CInterfacePtr<IVertexBuffer> Quad(float uvMax,
                                              const std::function<float(float, float)>& depth = {})
    {
        common::CInterfacePtr<IVertexBuffer> quad(engine_->CreateVertexBuffer());
        const int codes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
        if (!quad->CreateDynamic(4, codes, 10, 0)) {
            return {};
        }
        auto* v = static_cast<viewtrans::SMeshVertex*>(quad->Lock());
        if (v == nullptr) {
            return {};
        }
        for (int i = 0; i < 4; ++i) {
            viewtrans::SMeshVertex& corner = v[i];
            std::memset(&corner, 0, sizeof corner);
            const bool right = (i & 1) != 0;
            const bool bottom = (i & 2) != 0;
            corner.x = right ? 1.0f : -1.0f;
            corner.y = bottom ? -1.0f : 1.0f;
            corner.z = depth ? depth(corner.x, corner.y) : 0.5f;
            corner.normal[2] = -1.0f;
            corner.colour1 = corner.colour2 = 0xFFFFFFFFu;
            corner.u = right ? uvMax : 0.0f;
            corner.v = bottom ? uvMax : 0.0f;
            corner.blendWeights[0] = 1.0f;
        }
        return quad->Unlock() ? quad : common::CInterfacePtr<IVertexBuffer>();
    }

    // A texture of `side` x `side` texels coloured by `colour` (RGBA bytes).
    common::CInterfacePtr<ITexture> Texture(int side,
                                            const std::function<std::array<uint8_t, 4>(int, int)>& colour)
    {
        common::CInterfacePtr<surfacefactory::CSurface> surface(new surfacefactory::CSurface);
        EXPECT_TRUE(surface->Create(side, side, surfacefactory::SurfaceKind::ColourAndAlpha));
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                const auto c = colour(x, y);
                std::memcpy(surface->GetPixelAddress(x, y), c.data(), 4);
            }
        }
        common::CInterfacePtr<ITexture> texture(engine_->CreateTexture());
        EXPECT_TRUE(texture->CreateFromSurface(surface.Get(), false));
        return texture;
    }

    // The box [low, high]: its 12 triangles, each in both windings so that none is culled, as 72 vertices.
    common::CInterfacePtr<IVertexBuffer> Box(const math3d::SVector3& low, const math3d::SVector3& high)
    {
        common::CInterfacePtr<IVertexBuffer> box(engine_->CreateVertexBuffer());
        const int codes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
        if (!box->CreateDynamic(72, codes, 10, 0)) {
            return {};
        }
        auto* v = static_cast<viewtrans::SMeshVertex*>(box->Lock());
        if (v == nullptr) {
            return {};
        }
        int n = 0;
        for (int axis = 0; axis < 3; ++axis) {
            for (int side = 0; side < 2; ++side) {
                const auto corner = [&](int a, int b) {
                    float p[3];
                    p[axis] = side == 0 ? (&low.x)[axis] : (&high.x)[axis];
                    p[(axis + 1) % 3] = a == 0 ? (&low.x)[(axis + 1) % 3] : (&high.x)[(axis + 1) % 3];
                    p[(axis + 2) % 3] = b == 0 ? (&low.x)[(axis + 2) % 3] : (&high.x)[(axis + 2) % 3];
                    viewtrans::SMeshVertex& out = v[n++];
                    std::memset(&out, 0, sizeof out);
                    out.x = p[0];
                    out.y = p[1];
                    out.z = p[2];
                    out.colour1 = out.colour2 = 0xFFFFFFFFu;
                    out.blendWeights[0] = 1.0f;
                };
                for (const auto& ab : {std::pair{0, 0},
                                       {1, 0},
                                       {0, 1},
                                       {1, 0},
                                       {1, 1},
                                       {0, 1},
                                       {0, 0},
                                       {0, 1},
                                       {1, 0},
                                       {1, 0},
                                       {0, 1},
                                       {1, 1}}) {
                    corner(ab.first, ab.second);
                }
            }
        }
        return box->Unlock() ? box : common::CInterfacePtr<IVertexBuffer>();
    }

    // A Z map of the given side: a floor 0.8 deep with a square raised to 0.3 before its middle.
    void DrawRaisedSquareZMap(lumboengine::CRenderTarget& zMap, int side)
    {
        common::CInterfacePtr<IVertexBuffer> floor = Quad(1.0f, [](float, float) { return 0.8f; });
        common::CInterfacePtr<IVertexBuffer> square = Box({-0.25f, -0.25f, 0.3f}, {0.25f, 0.25f, 0.5f});
        ASSERT_TRUE(floor && square);
        ASSERT_TRUE(zMap.Create(side, side, 2, 0, 1, engine_));
        lumboengine::CDrawParam draw;
        draw.SetLighting(false);
        draw.SetDepthOnly(true);
        ASSERT_TRUE(engine_->BeginScene() && zMap.Begin() && engine_->ClearTargetAndDepth(0, 0));
        ASSERT_TRUE(engine_->SetBlendMode(0) && engine_->SetDepthTest(true) && engine_->SetDepthWrite(true));
        ASSERT_TRUE(render_.DrawMesh(draw) && floor->Bind() && floor->DrawTriangleStrip() && square->Bind() &&
                    square->DrawTriangles(0, 24));
        ASSERT_TRUE(render_.EndMeshDraw() && zMap.End() && engine_->EndScene());
    }

    testsupport::GpuEngine gpu_;
    graphengined3d11::CGraphEngine* engine_ = nullptr;
    common::CInterfacePtr<IRenderTexture> target_;
    lumboengine::CRenderParam render_;
    std::unique_ptr<lumboengine::CSphere> sphere_ = std::make_unique<lumboengine::CSphere>();
};

// The ball: vertex red at half alpha times the draw's alpha 0.5, alpha-blended over the clear colour, within
// the silhouette of the 16-sided sphere and nowhere else.
TEST_F(GpuRenderTest, TheSphereBlendsRedOverWhatLiesBehindOnlyInTheTranslucentPass)
{
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    ASSERT_TRUE(sphere_->Create(engine_));
    const float radius = 0.5f;
    const float centreX = 0.25f;
    ASSERT_TRUE(sphere_->SetVolume({centreX, 0.0f, 0.5f, radius}));
    const SColour background{0.0f, 0.0f, 1.0f};
    const uint32_t clear = 0xFF0000FFu;
    const float a = 0.5f * 0.5f;
    // Seen along z the tessellated ball's outline lies between the radius times the cosine of half a slice
    // step (and of the ring spacing) and the radius itself.
    const float inner = radius * std::cos(3.1415927f / 15.0f) - 1.5f / (kSize / 2.0f);
    const float outer = radius + 1.5f / (kSize / 2.0f);
    const auto reference = [&](int x, int y) -> std::optional<SColour> {
        const float cx = (x + 0.5f) / (kSize / 2.0f) - 1.0f;
        const float cy = 1.0f - (y + 0.5f) / (kSize / 2.0f);
        const float d = std::hypot(cx - centreX, cy);
        if (d < inner) {
            return SColour{1.0f * a + background.r * (1 - a), background.g * (1 - a), background.b * (1 - a)};
        }
        if (d > outer) {
            return background;
        }
        return std::nullopt;
    };
    for (int pass = 0; pass <= 6; ++pass) {
        ASSERT_TRUE(Frame(clear, [&] { return sphere_->Draw(pass, render_, engine_); })) << pass;
        const std::vector<uint8_t> pixels = Read();
        if (pass == lumboengine::kPassTranslucent) {
            Compare("sphere", pixels, reference);
        } else {
            Compare("sphere_pass" + std::to_string(pass), pixels,
                    [&](int, int) -> std::optional<SColour> { return background; });
        }
    }
}

// A quad over the whole target with texture coordinates 0 to 2, drawn through the mesh drawer with point
// sampling: a wrapped texture shows twice across, a clamped one once with its last texels stretched.
TEST_F(GpuRenderTest, ATexturedQuadSamplesItsTextureWrappedOrClampedAsTheDrawSays)
{
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    constexpr int kTexels = 4;
    const auto texelColour = [](int tx, int ty) -> std::array<uint8_t, 4> {
        return {static_cast<uint8_t>(40 + tx * 60), static_cast<uint8_t>(40 + ty * 60),
                static_cast<uint8_t>((tx + ty) % 2 == 0 ? 230 : 20), 255};
    };
    common::CInterfacePtr<ITexture> texture = Texture(kTexels, texelColour);
    common::CInterfacePtr<IVertexBuffer> quad = Quad(2.0f);
    ASSERT_TRUE(quad);

    render_.SetTextureFilter(0);
    for (uint8_t clamp : {0, 1}) {
        lumboengine::CDrawParam draw;
        draw.SetLighting(false);
        draw.SetTexture(texture.Get());
        draw.SetTextureClamp(clamp);
        ASSERT_TRUE(Frame(0xFF000000u, [&] {
            return engine_->SetBlendMode(0) && engine_->SetDepthTest(false) &&
                   engine_->SetDepthWrite(false) && render_.DrawMesh(draw) && quad->Bind() &&
                   quad->DrawTriangleStrip();
        })) << static_cast<int>(clamp);
        const auto reference = [&](int x, int y) -> std::optional<SColour> {
            const float u = (x + 0.5f) / kSize * 2.0f * kTexels;
            const float w = (y + 0.5f) / kSize * 2.0f * kTexels;
            const float fu = u - std::floor(u);
            const float fw = w - std::floor(w);
            if (fu < 0.1f || fu > 0.9f || fw < 0.1f || fw > 0.9f) {
                return std::nullopt;
            }
            const auto texel = [&](float t) {
                const int i = static_cast<int>(std::floor(t));
                return clamp != 0 ? std::min(i, kTexels - 1) : i % kTexels;
            };
            const auto c = texelColour(texel(u), texel(w));
            return SColour{c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f};
        };
        Compare(clamp != 0 ? "quad_clamped" : "quad_wrapped", Read(), reference);
    }
}

// A translucent quad (draw alpha 0.4, or a texture of alpha 0.4) blended over blue: the add colour brightens
// its red, green and blue and leaves its alpha alone, so a model's add colour, whose alpha starts at 1, never
// makes the mesh opaque.
TEST_F(GpuRenderTest, TheAddColourBrightensATranslucentMeshWithoutMakingItOpaque)
{
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    common::CInterfacePtr<ITexture> glass = Texture(2, [](int, int) {
        return std::array<uint8_t, 4>{255, 255, 255, 102};
    });
    common::CInterfacePtr<IVertexBuffer> quad = Quad(1.0f);
    ASSERT_TRUE(quad);
    const SColour background{0.0f, 0.0f, 1.0f};
    const SColour colour{0.6f, 0.2f, 0.0f};
    const struct {
        const char* what;
        float add[4];
        bool textureAlpha;
    } cases[] = {
        {"instance_default", {0.0f, 0.0f, 0.0f, 1.0f}, false},
        {"none", {0.0f, 0.0f, 0.0f, 0.0f}, false},
        {"brightening", {0.2f, 0.3f, 0.0f, 1.0f}, false},
        {"texture_alpha", {0.2f, 0.3f, 0.0f, 1.0f}, true},
    };
    for (const auto& c : cases) {
        lumboengine::CDrawParam draw;
        draw.SetLighting(false);
        draw.SetColour(colour.r, colour.g, colour.b, 1.0f);
        draw.SetAddColour(c.add[0], c.add[1], c.add[2], c.add[3]);
        draw.SetAlpha(c.textureAlpha ? 1.0f : 0.4f);
        draw.SetTexture(c.textureAlpha ? glass.Get() : nullptr);
        ASSERT_TRUE(Frame(0xFF0000FFu, [&] {
            return engine_->SetBlendMode(1) && engine_->SetDepthTest(false) &&
                   engine_->SetDepthWrite(false) && render_.DrawMesh(draw) && quad->Bind() &&
                   quad->DrawTriangleStrip();
        })) << c.what;
        const float a = 0.4f;
        const auto over = [&](float source, float behind) { return source * a + behind * (1.0f - a); };
        const SColour want{over(colour.r + c.add[0], background.r), over(colour.g + c.add[1], background.g),
                           over(colour.b + c.add[2], background.b)};
        Compare(std::string("add_colour_") + c.what, Read(),
                [&](int, int) -> std::optional<SColour> { return want; });
    }
}

// Shadow maps hold the light's depth (0.5 for the quad) where a caster is; a texture with alpha cuts its
// texels below 192 out of the caster, one without alpha does not once the alpha test was ended.
TEST_F(GpuRenderTest, ShadowMapDrawsCutTexelsBelowTheAlphaReference)
{
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    constexpr int kTexels = 4;
    // Alpha 255, 191, 192 and 100 in the four columns.
    const uint8_t alphas[kTexels] = {255, 191, 192, 100};
    common::CInterfacePtr<ITexture> cutOut = Texture(kTexels, [&](int x, int) {
        return std::array<uint8_t, 4>{255, 255, 255, alphas[x]};
    });
    common::CInterfacePtr<ITexture> opaque = Texture(kTexels, [](int, int) {
        return std::array<uint8_t, 4>{255, 255, 255, 255};
    });
    common::CInterfacePtr<IVertexBuffer> quad = Quad(1.0f);
    ASSERT_TRUE(quad);
    auto* drawer = static_cast<lumboengine::CMeshDrawer*>(render_.GetMeshDrawer());
    const math3d::SMatrix44 identity = math3d::SMatrix44::Identity();
    const SColour white{1.0f, 1.0f, 1.0f};
    const SColour depth{0.5f, 0.5f, 0.5f};
    const struct {
        const char* what;
        ITexture* texture;
        bool alphaTest;
    } cases[] = {
        {"cut out", cutOut.Get(), true}, {"no texture", nullptr, false}, {"opaque", opaque.Get(), false}};
    for (const auto& c : cases) {
        lumboengine::CDrawParam draw;
        draw.SetTexture(c.texture);
        ASSERT_TRUE(Frame(0xFFFFFFFFu, [&] {
            return engine_->SetBlendMode(0) && engine_->SetDepthTest(true) && engine_->SetDepthWrite(true) &&
                   drawer->DrawShadow(draw, identity, identity, 0, identity.m, nullptr, nullptr) &&
                   quad->Bind() && quad->DrawTriangleStrip();
        })) << c.what;
        Compare(std::string("shadow_") + c.what, Read(), [&](int x, int) -> std::optional<SColour> {
            const float u = (x + 0.5f) / kSize * kTexels;
            if (u - std::floor(u) < 0.1f || u - std::floor(u) > 0.9f) {
                return std::nullopt;
            }
            return c.alphaTest && alphas[static_cast<int>(u)] < 192 ? white : depth;
        });
    }
}

// The blur of a varied picture, texel by texel, against the taps worked out here: along x into the first
// target (8 bits a channel), then along y; each tap sampled linearly at its offset, clamped at the edges.
TEST_F(GpuRenderTest, TheBlurBufferBlursEveryTexelByItsTaps)
{
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    const auto source = [](int x, int y) -> std::array<uint8_t, 4> {
        return {static_cast<uint8_t>(((x * 7) ^ (y * 13)) & 255), static_cast<uint8_t>(y * 4),
                static_cast<uint8_t>(x < 32 ? 20 : 230), 255};
    };
    common::CInterfacePtr<ITexture> texture = Texture(kSize, source);
    const float g1 = std::exp(-0.5f * 0.8f * 0.8f);
    const float g2 = std::exp(-0.5f * 1.6f * 1.6f);
    const struct {
        const char* name;
        int samples;
        bool filter1;
        bool filter2;
        // Offset in texels and weight of each tap.
        std::vector<std::pair<float, float>> taps;
    } cases[] = {
        {"blur_3w", 3, false, true, {{-1.5f, 2.0f}, {0.0f, 1.0f}, {1.5f, 2.0f}}},
        {"blur_5g", 5, true, false, {{-2.0f, g2}, {-1.0f, g1}, {0.0f, 1.0f}, {1.0f, g1}, {2.0f, g2}}},
    };
    for (const auto& c : cases) {
        lumboengine::CBlurBuffer blur;
        ASSERT_TRUE(blur.Create(1, kSize, kSize, c.samples, engine_, c.filter1, c.filter2)) << c.name;
        ASSERT_TRUE(engine_->BeginScene());
        ASSERT_TRUE(blur.Draw(engine_, texture.Get(), kSize, kSize)) << c.name;
        ASSERT_TRUE(engine_->EndScene());

        float total = 0.0f;
        for (const auto& tap : c.taps) {
            total += tap.second;
        }
        // One pass over rows of floats: texel i of the result from the line `line`.
        const auto pass = [&](const std::vector<float>& line) {
            std::vector<float> out(kSize);
            for (int i = 0; i < kSize; ++i) {
                float sum = 0.0f;
                for (const auto& tap : c.taps) {
                    const float t = static_cast<float>(i) + tap.first;
                    const int low = static_cast<int>(std::floor(t));
                    const float f = t - static_cast<float>(low);
                    const auto at = [&](int k) { return line[std::clamp(k, 0, kSize - 1)]; };
                    sum += tap.second * ((1.0f - f) * at(low) + f * at(low + 1));
                }
                out[i] = sum / total;
            }
            return out;
        };
        std::vector<std::array<float, 3>> expected(kSize * kSize);
        for (int channel = 0; channel < 3; ++channel) {
            std::vector<std::vector<float>> rows(kSize, std::vector<float>(kSize));
            for (int y = 0; y < kSize; ++y) {
                std::vector<float> line(kSize);
                for (int x = 0; x < kSize; ++x) {
                    line[x] = source(x, y)[channel];
                }
                rows[y] = pass(line);
                for (float& v : rows[y]) {
                    v = std::round(v);
                }
            }
            for (int x = 0; x < kSize; ++x) {
                std::vector<float> column(kSize);
                for (int y = 0; y < kSize; ++y) {
                    column[y] = rows[y][x];
                }
                const std::vector<float> blurred = pass(column);
                for (int y = 0; y < kSize; ++y) {
                    expected[y * kSize + x][channel] = blurred[y] / 255.0f;
                }
            }
        }
        Compare(c.name, Read(blur.GetTexture()), [&](int x, int y) -> std::optional<SColour> {
            if (x < 2 || y < 2 || x >= kSize - 2 || y >= kSize - 2) {
                return std::nullopt;
            }
            const auto& e = expected[y * kSize + x];
            return SColour{e[0], e[1], e[2]};
        });
    }
}

// The Z map holds view depth / far plane per pixel. Its half floats are read through the depth-of-field
// composite, which turns depth into grey by clamp(|depth - focus| / depth x factor) (the far plane given
// as 1): narrow windows of depth, one per band of the slanted plane, so 8 bits of grey resolve about
// 1/2000 of depth.
TEST_F(GpuRenderTest, TheZMapHoldsEachPixelsDepthOverTheFarPlane)
{
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    const auto depthAt = [](float x, float y) { return 0.5f + 0.2f * x + 0.05f * y; };
    common::CInterfacePtr<IVertexBuffer> plane = Quad(1.0f, depthAt);
    ASSERT_TRUE(plane);
    lumboengine::CRenderTarget zMap;
    ASSERT_TRUE(zMap.Create(kSize, kSize, 2, 0, 1, engine_));
    lumboengine::CDrawParam draw;
    draw.SetLighting(false);
    draw.SetDepthOnly(true);
    ASSERT_TRUE(engine_->BeginScene());
    ASSERT_TRUE(zMap.Begin());
    ASSERT_TRUE(engine_->ClearTargetAndDepth(0, 0));
    ASSERT_TRUE(engine_->SetBlendMode(0) && engine_->SetDepthTest(true) && engine_->SetDepthWrite(true));
    ASSERT_TRUE(render_.DrawMesh(draw) && plane->Bind() && plane->DrawTriangleStrip());
    ASSERT_TRUE(render_.EndMeshDraw());
    ASSERT_TRUE(zMap.End());
    ASSERT_TRUE(engine_->EndScene());

    common::CInterfacePtr<ITexture> black = Texture(1, [](int, int) {
        return std::array<uint8_t, 4>{0, 0, 0, 255};
    });
    common::CInterfacePtr<ITexture> white = Texture(1, [](int, int) {
        return std::array<uint8_t, 4>{255, 255, 255, 255};
    });
    lumboengine::CScreenQuad screen;
    ASSERT_TRUE(screen.Create(0.0f, 0.0f, engine_, kSize, kSize));
    constexpr float kFactor = 10.0f;
    constexpr float kHalfBand = 0.04f;
    const auto depthOfPixel = [&](int x, int y) {
        return depthAt((x + 0.5f) / (kSize / 2.0f) - 1.0f, 1.0f - (y + 0.5f) / (kSize / 2.0f));
    };
    std::vector<uint8_t> result(kSize * kSize * 4, 0);
    std::vector<float> expected(kSize * kSize, -1.0f);
    for (float centre = 0.25f; centre < 0.76f; centre += 2.0f * kHalfBand) {
        const float focus = centre - 0.5f / kFactor;
        // The composite's factor is value4² / (focus x value3) x width x 27.777777; here kFactor x centre,
        // so grey rises by about kFactor per unit of depth through the band.
        const float factor = kFactor * centre;
        const float value3 = kSize * 27.777777f / (focus * factor);
        ASSERT_TRUE(Frame(0xFF000000u, [&] {
            return engine_->SetBlendMode(0) && engine_->SetDepthTest(false) &&
                   engine_->SetDepthWrite(false) && black->Bind(0, 0, 0, 1) && white->Bind(1, 0, 0, 1) &&
                   zMap.GetTexture()->Bind(2, 0, 0, 1) &&
                   engine_->PrepareDepthOfField(1.0f, focus, value3, 1.0f, kSize, kSize) && screen.Draw() &&
                   engine_->EndShaders();
        }));
        const std::vector<uint8_t> pixels = Read();
        for (int i = 0; i < kSize * kSize; ++i) {
            const float depth = depthOfPixel(i % kSize, i / kSize);
            if (std::fabs(depth - centre) <= kHalfBand) {
                std::memcpy(result.data() + i * 4, pixels.data() + i * 4, 4);
                expected[i] = (depth - focus) / depth * factor;
            }
        }
    }
    Compare("z_map", result, [&](int x, int y) -> std::optional<SColour> {
        const float grey = expected[y * kSize + x];
        if (grey < 0.0f) {
            return std::nullopt;
        }
        return SColour{grey, grey, grey};
    });
}

// Whether a ray from `origin` along `direction` meets the axis-aligned box [low, high] ahead of it.
bool RayHitsBox(const math3d::SVector3& origin, const math3d::SVector3& direction,
                const math3d::SVector3& low, const math3d::SVector3& high)
{
    float near = 0.0f;
    float far = 1e30f;
    const float o[3] = {origin.x, origin.y, origin.z};
    const float d[3] = {direction.x, direction.y, direction.z};
    const float lo[3] = {low.x, low.y, low.z};
    const float hi[3] = {high.x, high.y, high.z};
    for (int axis = 0; axis < 3; ++axis) {
        if (d[axis] == 0.0f) {
            if (o[axis] < lo[axis] || o[axis] > hi[axis]) {
                return false;
            }
            continue;
        }
        float t0 = (lo[axis] - o[axis]) / d[axis];
        float t1 = (hi[axis] - o[axis]) / d[axis];
        if (t0 > t1) {
            std::swap(t0, t1);
        }
        near = std::max(near, t0);
        far = std::min(far, t1);
    }
    return near <= far;
}

// What the plane at `planeZ` facing the camera shows with the box [low, high] between it and the light
// shining along `direction`: white, halved where a ray from the pixel towards the light meets the box, and
// nothing compared where the answer changes within 2.5 pixels (the shadow's edge). Counts the shadowed.
std::function<std::optional<SColour>(int, int)> ShadowReference(const math3d::SVector3& low,
                                                                const math3d::SVector3& high, float planeZ,
                                                                const float direction[3], int& shadowed)
{
    math3d::SVector3 towardsLight{-direction[0], -direction[1], -direction[2]};
    towardsLight.Normalize();
    return [=, &shadowed](int x, int y) -> std::optional<SColour> {
        std::optional<bool> inShadow;
        for (float dx : {-2.5f, 0.0f, 2.5f}) {
            for (float dy : {-2.5f, 0.0f, 2.5f}) {
                const math3d::SVector3 point{(x + 0.5f + dx) / (kSize / 2.0f) - 1.0f,
                                             1.0f - (y + 0.5f + dy) / (kSize / 2.0f), planeZ};
                const bool hit = RayHitsBox(point, towardsLight, low, high);
                if (inShadow && *inShadow != hit) {
                    return std::nullopt;
                }
                inShadow = hit;
            }
        }
        shadowed += *inShadow ? 1 : 0;
        const float grey = *inShadow ? 0.5f : 1.0f;
        return SColour{grey, grey, grey};
    };
}

// A box between the light and a plane: the shadow map fitted, the box drawn into it from the light, and the
// plane drawn receiving shadows is darkened by the shadow strength exactly where a ray from the plane
// towards the light meets the box. However the map is fitted: round both; round the box alone, so the
// plane lies beyond the map's depth range; round a small sphere behind the box (the map as wide as the
// least radius asks), so the box lies nearer the light than the map's depth range.
TEST_F(GpuRenderTest, ABoxShadowsThePlaneWhereARayToTheLightMeetsIt)
{
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    const math3d::SVector3 low{-0.2f, -0.3f, 0.2f};
    const math3d::SVector3 high{0.25f, 0.2f, 0.5f};
    const float planeZ = 0.8f;
    common::CInterfacePtr<IVertexBuffer> box = Box(low, high);
    ASSERT_TRUE(box);
    common::CInterfacePtr<IVertexBuffer> plane = Quad(1.0f, [&](float, float) { return planeZ; });
    ASSERT_TRUE(plane);

    const struct {
        const char* name;
        std::vector<lumboengine::CSphereVolume> casters;
    } cases[] = {
        {"box_shadow", {{0.025f, -0.05f, 0.35f, 0.33f}, {0.0f, 0.0f, planeZ, 1.42f}}},
        {"box_shadow_box_fitted", {{0.025f, -0.05f, 0.35f, 0.33f}}},
        {"box_shadow_fitted_beyond", {{0.025f, -0.05f, 0.65f, 0.05f}}},
    };
    for (const auto& c : cases) {
        lumboengine::SShadowSettings settings;
        settings.direction[0] = 0.3f;
        settings.direction[1] = 0.2f;
        settings.direction[2] = 1.0f;
        settings.minRadius = 0.6f;
        lumboengine::CShadowMapSet shadows;
        ASSERT_TRUE(shadows.Update(true, 5, engine_)) << c.name;
        // Only the box is drawn into the map, whatever it is fitted to.
        shadows.Casters() = c.casters;
        lumboengine::SShadowFrame frame;
        frame.cameraForward = {0.0f, 0.0f, 1.0f};
        auto* drawer = static_cast<lumboengine::CMeshDrawer*>(render_.GetMeshDrawer());
        const math3d::SMatrix44 identity = math3d::SMatrix44::Identity();
        ASSERT_TRUE(engine_->BeginScene());
        ASSERT_TRUE(shadows.Render(frame, settings, drawer, [&](lumboengine::CShadowMapBuffer& buffer) {
            lumboengine::CDrawParam draw;
            return buffer.DrawMesh(draw, 0, identity.m, nullptr, nullptr) && box->Bind() &&
                   box->DrawTriangles(0, 24) && drawer->EndDraw();
        })) << c.name;
        ASSERT_TRUE(engine_->EndScene());

        lumboengine::CShadowMapBuffer& map = *shadows.GetBuffer(0);
        lumboengine::CRenderShadowParam shadowParam;
        shadowParam.SetMatrix(map.GetTextureMatrix());
        shadowParam.SetBias(settings.bias);
        render_.SetShadow(shadowParam);
        render_.SetShadowMapsReady(true);
        render_.SetShadowStrength(0.5f);
        lumboengine::CDrawParam draw;
        draw.SetLighting(false);
        draw.SetReceiveShadow(true);
        ASSERT_TRUE(Frame(0xFF000000u, [&] {
            return engine_->SetBlendMode(0) && engine_->SetDepthTest(true) && engine_->SetDepthWrite(true) &&
                   map.GetTarget().GetTexture()->Bind(5, 1, 0, 1) && render_.DrawMesh(draw) &&
                   plane->Bind() && plane->DrawTriangleStrip();
        })) << c.name;

        int shadowed = 0;
        const auto reference = ShadowReference(low, high, planeZ, settings.direction, shadowed);
        Compare(c.name, Read(), reference);
        EXPECT_GT(shadowed, 100) << c.name;
    }
}

// The post filter from a Z map of a floor 8 view units away with a square raised to 3 units before its
// middle: laid over a grey frame it darkens the floor round the square towards the post colour and leaves the
// rest of the frame as it was; in display mode 5 it shows white where nothing is occluded.
TEST_F(GpuRenderTest, ThePostFilterShadesTheFrameWhereSamplesLieNearer)
{
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    lumboengine::CRenderTarget zMap;
    DrawRaisedSquareZMap(zMap, kSize);
    ASSERT_FALSE(HasFatalFailure());

    // A 90-degree view with the far plane at 10; full strength, two turns of samples 0.5 to 2 units out (4
    // to 16 texels at the floor's depth), counting in full from any nearness on.
    lumboengine::SPostFilterValues values{kSize, kSize, 90.0f,
                                          0.1f,  10.0f, {1.0f, 2.0f, 0.5f, 2.0f, 0.0f, 0.0f}};
    lumboengine::CPostFilter post;
    ASSERT_TRUE(post.Update(0, 0, kSize, kSize, engine_));
    ASSERT_TRUE(engine_->BeginScene() && post.Run(engine_, values, zMap.GetTexture(), kSize, kSize) &&
                engine_->EndScene());

    const uint8_t grey = 0x80;
    const struct {
        const char* what;
        uint32_t colour;
        bool displayMode5;
    } cases[] = {{"black", 0x000000u, false}, {"red", 0xFF0000u, false}, {"display_mode_5", 0x000000u, true}};
    for (const auto& c : cases) {
        ASSERT_TRUE(
            engine_->BeginScene() && target_->BeginRender() && engine_->ClearTargetAndDepth(0xFF808080u, 0) &&
            post.Composite(engine_, c.colour, c.displayMode5) && target_->EndRender() && engine_->EndScene())
            << c.what;
        const std::vector<uint8_t> pixels = Read();
        const auto at = [&](int x, int y) { return pixels.data() + (y * kSize + x) * 4; };
        const uint8_t unshaded = c.displayMode5 ? 255 : grey;
        // Corners (more than 16 texels from the square) and the square itself: no sample lies nearer.
        for (const auto& [x, y] : {std::pair{2, 2}, {61, 2}, {2, 61}, {61, 61}, {32, 32}}) {
            for (int k = 0; k < 3; ++k) {
                EXPECT_NEAR(at(x, y)[k], unshaded, 2) << c.what << " at " << x << ", " << y;
            }
        }
        // The floor just outside each side of the square.
        for (const auto& [x, y] : {std::pair{21, 32}, {42, 32}, {32, 21}, {32, 42}}) {
            const uint8_t* p = at(x, y);
            EXPECT_LT(p[1], unshaded - 20) << c.what << " at " << x << ", " << y;
            if (c.colour == 0xFF0000u) {
                EXPECT_GT(p[0], grey + 20) << c.what << " at " << x << ", " << y;
            } else {
                EXPECT_NEAR(p[0], p[1], 2) << c.what << " at " << x << ", " << y;
            }
        }
    }
}

// A post filter over part of the view, the Z map of its size: the shade lies round the square where the
// square is, and nothing changes outside the filter's rectangle.
TEST_F(GpuRenderTest, ThePostFilterShadesItsOwnRectangleOfTheView)
{
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    constexpr int kOrigin = 16;
    constexpr int kSide = 32;
    lumboengine::CRenderTarget zMap;
    DrawRaisedSquareZMap(zMap, kSide);
    ASSERT_FALSE(HasFatalFailure());

    // Samples 1 to 4 units out: 2 to 8 texels of the small map at the floor's depth.
    lumboengine::SPostFilterValues values{kSide, kSide, 90.0f,
                                          0.1f,  10.0f, {1.0f, 2.0f, 1.0f, 4.0f, 0.0f, 0.0f}};
    lumboengine::CPostFilter post;
    ASSERT_TRUE(post.Update(kOrigin, kOrigin, kSide, kSide, engine_));
    ASSERT_TRUE(engine_->BeginScene() && post.Run(engine_, values, zMap.GetTexture(), kSide, kSide) &&
                engine_->EndScene());
    ASSERT_TRUE(engine_->BeginScene() && target_->BeginRender() &&
                engine_->ClearTargetAndDepth(0xFF808080u, 0) && post.Composite(engine_, 0x000000u, false) &&
                target_->EndRender() && engine_->EndScene());
    const std::vector<uint8_t> pixels = Read();
    const auto green = [&](int x, int y) { return pixels[(y * kSize + x) * 4 + 1]; };
    // The square covers frame pixels 28 to 35; the rectangle 16 to 47.
    for (const auto& [x, y] : {std::pair{4, 4}, {60, 32}, {32, 60}, {10, 40}, {32, 32}}) {
        EXPECT_NEAR(green(x, y), 0x80, 2) << x << ", " << y;
    }
    for (const auto& [x, y] : {std::pair{26, 32}, {37, 32}, {32, 26}, {32, 37}}) {
        EXPECT_LT(green(x, y), 0x80 - 20) << x << ", " << y;
    }
}

// A scene of one instance that covers the view with an unlit colour in the opaque pass.
class CColourScene final : public lumboengine::IRenderScene, public lumboengine::IDrawInstance {
public:
    CColourScene(common::CInterfacePtr<IVertexBuffer> quad, float r, float g, float b)
        : quad_(std::move(quad))
    {
        draw_.SetLighting(false);
        draw_.SetColour(r, g, b, 1.0f);
        settings_.viewport = {0, 0, kSize, kSize};
        settings_.renderLevel = 2;
        settings_.farPlane = 1.0f;
    }
    const lumboengine::SRenderSettings& GetRenderSettings() override { return settings_; }
    bool SetTextureLevel(int) override { return true; }
    bool UpdateViews(int, int) override { return true; }
    bool BuildViewCameras(const lumboengine::SRenderCamera&) override { return true; }
    bool EarlyBuildViews() override { return true; }
    bool BuildViews(const lumboengine::SRenderCamera&) override { return true; }
    void GatherShadowCasters(std::vector<lumboengine::CSphereVolume>&) override {}
    void GatherDrawList(lumboengine::SDrawList& list) override { list.singles.push_back(this); }
    void SetThreadedLoading(bool) override {}
    void GetCollisionLines(std::vector<lumboengine::SDebugLine>&) override {}

    bool Draw(int passType, lumboengine::CRenderParam& render, IGraphEngine*) override
    {
        return passType != lumboengine::kPassOpaque ||
               (render.DrawMesh(draw_) && quad_->Bind() && quad_->DrawTriangleStrip());
    }
    bool DrawShadow(lumboengine::CShadowMapBuffer&, IGraphEngine*) override { return true; }
    bool IsTranslucent() override { return false; }
    float GetDepth() override { return 0.0f; }
    uintptr_t GetBatchKey(int) override { return 0; }
    bool CastsShadow() override { return false; }
    const lumboengine::CSphereVolume& GetBoundingSphere() override { return sphere_; }

private:
    common::CInterfacePtr<IVertexBuffer> quad_;
    lumboengine::CDrawParam draw_;
    lumboengine::SRenderSettings settings_;
    lumboengine::CSphereVolume sphere_;
};

// The renderer draws the view off-screen and counts the first three bytes of every pixel: red, green and
// blue of the unlit quad, never the alpha.
TEST_F(GpuRenderTest, DrawToSurfaceCountsTheColourBytesOfTheFrame)
{
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    CColourScene scene(Quad(1.0f), 1.0f, 0.6f, 0.0f);
    lumboengine::CRenderer renderer;
    ASSERT_TRUE(renderer.Create(&scene, engine_));
    std::vector<int> histogram(256, 0);
    ASSERT_TRUE(renderer.DrawToSurface(histogram.data(), 0));
    renderer.Reset();
    const int pixels = kSize * kSize;
    EXPECT_EQ(histogram[255], pixels);
    EXPECT_EQ(histogram[153], pixels);
    EXPECT_EQ(histogram[0], pixels);
    EXPECT_EQ(std::accumulate(histogram.begin(), histogram.end(), 0), 3 * pixels);
}

// A draw instance made of two calls.
class CCallInstance final : public lumboengine::IDrawInstance {
public:
    std::function<bool(int, lumboengine::CRenderParam&)> draw;
    std::function<bool(lumboengine::CShadowMapBuffer&)> drawShadow;
    lumboengine::CSphereVolume sphere;

    bool Draw(int passType, lumboengine::CRenderParam& render, IGraphEngine*) override
    {
        return draw(passType, render);
    }
    bool DrawShadow(lumboengine::CShadowMapBuffer& buffer, IGraphEngine*) override
    {
        return drawShadow(buffer);
    }
    bool IsTranslucent() override { return false; }
    float GetDepth() override { return 0.0f; }
    uintptr_t GetBatchKey(int) override { return 0; }
    bool CastsShadow() override { return true; }
    const lumboengine::CSphereVolume& GetBoundingSphere() override { return sphere; }
};

class CInstancesScene final : public lumboengine::IRenderScene {
public:
    const lumboengine::SRenderSettings& GetRenderSettings() override { return settings; }
    bool SetTextureLevel(int) override { return true; }
    bool UpdateViews(int, int) override { return true; }
    bool BuildViewCameras(const lumboengine::SRenderCamera&) override { return true; }
    bool EarlyBuildViews() override { return true; }
    bool BuildViews(const lumboengine::SRenderCamera&) override { return true; }
    void GatherShadowCasters(std::vector<lumboengine::CSphereVolume>& casters) override
    {
        for (auto* instance : instances) {
            if (instance->CastsShadow()) {
                casters.push_back(instance->GetBoundingSphere());
            }
        }
    }
    void GatherDrawList(lumboengine::SDrawList& list) override
    {
        list.singles.insert(list.singles.end(), instances.begin(), instances.end());
    }
    void SetThreadedLoading(bool) override {}
    void GetCollisionLines(std::vector<lumboengine::SDebugLine>&) override {}

    lumboengine::SRenderSettings settings;
    std::vector<lumboengine::IDrawInstance*> instances;
};

// The same box and plane through the renderer: it fits the shadow map around both casters, draws the box
// into it, and the main pass samples it where the plane receives shadows.
TEST_F(GpuRenderTest, TheRendererShadowsThePlaneWhereARayToTheLightMeetsTheBox)
{
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    const math3d::SVector3 low{-0.4f, -0.2f, 0.25f};
    const math3d::SVector3 high{0.15f, 0.35f, 0.45f};
    const float planeZ = 0.75f;
    common::CInterfacePtr<IVertexBuffer> box = Box(low, high);
    common::CInterfacePtr<IVertexBuffer> plane = Quad(1.0f, [&](float, float) { return planeZ; });
    ASSERT_TRUE(box && plane);
    const math3d::SMatrix44 identity = math3d::SMatrix44::Identity();

    CCallInstance caster;
    caster.sphere = {-0.125f, 0.075f, 0.35f, 0.41f};
    caster.draw = [](int, lumboengine::CRenderParam&) { return true; };
    caster.drawShadow = [&](lumboengine::CShadowMapBuffer& buffer) {
        lumboengine::CDrawParam draw;
        return buffer.DrawMesh(draw, 0, identity.m, nullptr, nullptr) && box->Bind() &&
               box->DrawTriangles(0, 24);
    };
    CCallInstance receiver;
    receiver.sphere = {0.0f, 0.0f, planeZ, 1.42f};
    receiver.draw = [&](int passType, lumboengine::CRenderParam& render) {
        if (passType != lumboengine::kPassOpaque) {
            return true;
        }
        lumboengine::CDrawParam draw;
        draw.SetLighting(false);
        draw.SetReceiveShadow(true);
        return render.DrawMesh(draw) && plane->Bind() && plane->DrawTriangleStrip();
    };
    receiver.drawShadow = [](lumboengine::CShadowMapBuffer&) { return true; };

    CInstancesScene scene;
    scene.instances = {&caster, &receiver};
    lumboengine::SRenderSettings& settings = scene.settings;
    settings.viewport = {0, 0, kSize, kSize};
    settings.renderLevel = 2;
    settings.farPlane = 1.0f;
    settings.shadow.count = 1;
    settings.shadow.sizeLevel = 5;
    settings.shadow.direction[0] = -0.25f;
    settings.shadow.direction[1] = 0.3f;
    settings.shadow.direction[2] = 1.0f;
    settings.shadow.strength = 0.5f;
    lumboengine::CRenderer renderer;
    ASSERT_TRUE(renderer.Create(&scene, engine_));
    ASSERT_TRUE(renderer.BuildInstanceViews(0, 0));
    ASSERT_TRUE(renderer.AreShadowMapsReady());
    ASSERT_TRUE(Frame(0xFF000000u, [&] { return renderer.DrawView(); }));
    renderer.Reset();

    int shadowed = 0;
    Compare("renderer_shadow", Read(),
            ShadowReference(low, high, planeZ, settings.shadow.direction, shadowed));
    EXPECT_GT(shadowed, 100);
}

}  // namespace
