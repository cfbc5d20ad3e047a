// Every reachable key of both shader sets compiled, linked and drawn on a real
// context, each against the C++ formula of its key and its paired blend.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

#include "engine_fixture.h"
#include "graphics/graph_engine.h"
#include "graphics/software_surface.h"
#include "sprite_shader_reference.h"
#include "support/gpu_engine_fixture.h"

namespace {

using graphengined3d11::CSpriteShader;
using graphengined3d11::CTransformedSpriteShader;
using graphengined3d11::SSpriteShaderParam;

constexpr int kPictureSide = 4;
constexpr uint8_t kTexel[4] = {200, 100, 40, 96};
constexpr uint8_t kClipperAlpha = 0x99;
// The same colour as kBackgroundBytes, packed as alpha, red, green, blue for Clear. The bytes are
// in the order of the surface's pixels, so the two constants must be changed together.
constexpr uint32_t kBackground = 0xFF3CB4FAu;
constexpr uint8_t kBackgroundBytes[4] = {0x3C, 0xB4, 0xFA, 0xFF};

// The layout has to agree with the codes {1, 6, 7} passed to CreateImmutable: three floats of
// position, two of texture coordinates and two more that carry w, 28 bytes in all.
struct SpriteVertex {
    float x, y, z;
    float u, v;
    float w, unused;
};

// Matches the codes {0, 4, 6}: a position of four floats, a colour of four bytes and two texture
// coordinates, again 28 bytes.
struct TransformedVertex {
    float x, y, z, w;
    uint8_t rgba[4];
    float u, v;
};

common::CInterfacePtr<ISurface> FilledSurface(const uint8_t rgba[4])
{
    auto* surface = new surfacefactory::CSurface();
    EXPECT_TRUE(surface->Create(kPictureSide, kPictureSide, surfacefactory::SurfaceKind::ColourAndAlpha));
    for (int y = 0; y < kPictureSide; ++y) {
        for (int x = 0; x < kPictureSide; ++x) {
            std::copy(rgba, rgba + 4, surface->GetPixelAddress(x, y));
        }
    }
    return common::CInterfacePtr<ISurface>(surface);
}

// The parameters that give the key, with colours that make every operation
// visible; the clip and clipper rectangles cover the whole target.
SSpriteShaderParam ParamForKey(int key)
{
    SSpriteShaderParam param;
    // The low two bits are the blend type and the higher bits each switch one feature. Key 37 is
    // 32 + 4 + 1, which gives blend type 1 and a multiply colour of 0x80C08040.
    param.blendType = key & 3;
    param.multiplyColour =
        ((key & 4) != 0 ? 0x80000000u : 0xFF000000u) | ((key & 32) != 0 ? 0xC08040u : 0xFFFFFFu);
    param.textureAlpha = (key & 8) != 0;
    param.addColour = (key & 16) != 0 ? 0x00302010u : 0;
    // No bit of the key stands for subtract, so it is derived from the key's remainder to let both
    // values occur over the run.
    param.subtract = key % 3 == 0;
    param.alphaClipper = (key & 64) != 0;
    param.yuv = (key & 128) != 0;
    // With the clipper on, the clip rectangle is switched on only if bit 2 is set as well: key 322
    // (256 + 64 + 2) has it, key 320 does not.
    param.clipRect = (key & 256) != 0 && ((key & 64) == 0 || (key & 2) != 0);
    const float whole[4] = {0, 0, kPictureSide, kPictureSide};
    std::copy(whole, whole + 4, param.clipperRect);
    std::copy(whole, whole + 4, param.clipRectangle);
    param.clipperSize[0] = kPictureSide;
    param.clipperSize[1] = kPictureSide;
    return param;
}

// Holds a small target, a picture and a clipper, each filled with one colour, so that any pixel
// can stand for the whole result. Tests draw through Render, which leaves the pixels in result_
// for ExpectPixel or a direct look.
class GpuSpriteShaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VEYRA_NEED_GPU(gpu_.Open(kPictureSide, kPictureSide));
        engine_ = gpu_.Engine();
        picture_ = FilledSurface(kTexel);
        const uint8_t clipper[4] = {0, 0, 0, kClipperAlpha};
        clipperPicture_ = FilledSurface(clipper);
        texture_.Reset(engine_->CreateTexture());
        ASSERT_TRUE(texture_->CreateFromSurface(picture_.Get(), false));
        clipper_.Reset(engine_->CreateTexture());
        ASSERT_TRUE(clipper_->CreateFromSurface(clipperPicture_.Get(), false));
        target_.Reset(engine_->CreateRenderTarget());
        ASSERT_TRUE(target_->Create(kPictureSide, kPictureSide, 1, 1, 0, 1));
        result_ = FilledSurface(kBackgroundBytes);
    }
    void TearDown() override
    {
        // The GPU objects are let go before Close. Members are destroyed only after TearDown, so
        // without these resets they would be released when the context is already closed.
        texture_.Reset();
        clipper_.Reset();
        target_.Reset();
        gpu_.Close();
    }

    // Clears, lets the callback set the shaders and draw, and reads the target back.
    template <class Draw>
    void Render(Draw draw)
    {
        ASSERT_TRUE(engine_->BeginScene());
        ASSERT_TRUE(target_->BeginRender());
        ASSERT_TRUE(engine_->Clear(kBackground));
        // A failed ASSERT inside the callback returns from the callback alone. EndRender and
        // EndScene still run, so the begin and end calls stay paired.
        draw();
        ASSERT_TRUE(target_->EndRender());
        ASSERT_TRUE(engine_->EndScene());
        ASSERT_TRUE(target_->ReadBack(result_.Get()));
    }

    void ExpectPixel(const std::array<int, 4>& expected, const std::string& what)
    {
        // One pixel is enough because texture and vertex colours are uniform. The tolerance of 1
        // leaves room for rounding to eight bits.
        const uint8_t* pixel = result_->GetPixelAddress(1, 2);
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(pixel[c], expected[c], 1) << what << " channel " << c;
        }
    }

    testsupport::GpuEngine gpu_;
    // Borrowed from gpu_ in SetUp and not released here.
    graphengined3d11::CGraphEngine* engine_ = nullptr;
    common::CInterfacePtr<ISurface> picture_;
    common::CInterfacePtr<ISurface> clipperPicture_;
    common::CInterfacePtr<ISurface> result_;
    common::CInterfacePtr<ITexture> texture_;
    common::CInterfacePtr<ITexture> clipper_;
    common::CInterfacePtr<IRenderTexture> target_;
};

TEST_F(GpuSpriteShaderTest, EveryReachableSpriteKeyDrawsItsFormula)
{
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    // Clip space over the whole target; w of 1 for the perspective shader too.
    const SpriteVertex vertices[4] = {{-1, 1, 0.5f, 0, 0, 1, 0},
                                      {1, 1, 0.5f, 1, 0, 1, 0},
                                      {-1, -1, 0.5f, 0, 1, 1, 0},
                                      {1, -1, 0.5f, 1, 1, 1, 0}};
    common::CInterfacePtr<IVertexBuffer> quad(engine_->CreateVertexBuffer());
    const int codes[] = {1, 6, 7};
    ASSERT_TRUE(quad->CreateImmutable(4, codes, 3, vertices));
    for (int key = 0; key < CSpriteShader::kPixelKeyCount; ++key) {
        if (!CSpriteShader::IsReachableKey(key)) {
            continue;
        }
        const SSpriteShaderParam p = ParamForKey(key);
        // Checks that ParamForKey and the shader's own key packing agree. Otherwise the draw could
        // use another shader than the one whose formula is compared.
        ASSERT_EQ(CSpriteShader::PixelShaderKey(p), key);
        Render([&] {
            ASSERT_TRUE(engine_->SetSpriteShader(
                0, (key & 2) != 0, p.blendType, p.textureAlpha, p.multiplyColour, p.addColour, p.subtract,
                p.yuv, p.alphaClipper, p.clipperRect, p.clipperSize, 0, p.clipRect, p.clipRectangle, 0, 0))
                << key;
            ASSERT_TRUE(texture_->Bind(0, 0, 0, 1));
            // The clipper is bound to slot 1 for every key, including those that do not use it, so
            // the setup stays the same throughout the loop.
            ASSERT_TRUE(clipper_->Bind(1, 0, 0, 1));
            ASSERT_TRUE(quad->Bind());
            ASSERT_TRUE(quad->DrawTriangleStrip()) << key;
        });
        const uint8_t clipperBytes[4] = {0, 0, 0, kClipperAlpha};
        // The expected value follows the same two steps as the draw: the key's formula shades the
        // texel with the constants made from p, then the blend state of p combines the result with
        // the background.
        const spriteref::Colour shaded =
            spriteref::SpritePixel(key, CSpriteShader::PixelConstants(p), spriteref::FromBytes(kTexel),
                                   spriteref::FromBytes(clipperBytes)[3]);
        ExpectPixel(
            spriteref::Blend(CSpriteShader::BlendState(p), shaded, spriteref::FromBytes(kBackgroundBytes)),
            "key " + std::to_string(key));
        // Stops at the first key that fails, so a shared mistake does not repeat its message for
        // all the remaining keys.
        if (HasFailure()) {
            return;
        }
    }
}

// Clip rectangles hold pixel centres from left and top up to, not including,
// right and bottom; the clipper is sampled from its own origin and size.
TEST_F(GpuSpriteShaderTest, ClipAreaAndClipperSelectThePixels)
{
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    const SpriteVertex vertices[4] = {{-1, 1, 0.5f, 0, 0, 1, 0},
                                      {1, 1, 0.5f, 1, 0, 1, 0},
                                      {-1, -1, 0.5f, 0, 1, 1, 0},
                                      {1, -1, 0.5f, 1, 1, 1, 0}};
    common::CInterfacePtr<IVertexBuffer> quad(engine_->CreateVertexBuffer());
    const int codes[] = {1, 6, 7};
    ASSERT_TRUE(quad->CreateImmutable(4, codes, 3, vertices));
    struct Case {
        const char* name;
        bool clipper;
        std::array<float, 4> clipperRect;
        bool clip;
        std::array<float, 4> clipRect;
        // Alpha of the clipper's texels, by column.
        std::array<uint8_t, kPictureSide> clipperColumns;
        // Drawn pixels, one row of x marks per row.
        const char* drawn[kPictureSide];
    };
    // In the first case the column centres are 0.5, 1.5, 2.5 and 3.5: the left edge 1.5 lets
    // column 1 in and the right edge 2.5 keeps column 2 out. In the second, columns 0 to 2 of the
    // clipper meet columns 1 to 3 of the clip rectangle, leaving 1 and 2. In the third, the
    // clipper starts at x = 1, so its only opaque texel column, 0, lands on pixel column 1.
    const Case cases[] = {
        {"edges through pixel centres",
         false,
         {},
         true,
         {1.5f, 0.5f, 2.5f, 3.5f},
         {},
         {".x..", ".x..", ".x..", "...."}},
        {"clipper and clip rectangle intersect",
         true,
         {0, 0, 3, 4},
         true,
         {1, 1, 4, 4},
         {255, 255, 255, 255},
         {"....", ".xx.", ".xx.", ".xx."}},
        {"clipper sampled from its origin",
         true,
         {1, 0, 5, 4},
         false,
         {},
         {255, 0, 0, 0},
         {".x..", ".x..", ".x..", ".x.."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        common::CInterfacePtr<ISurface> clipperPicture = FilledSurface(kTexel);
        for (int y = 0; y < kPictureSide; ++y) {
            for (int x = 0; x < kPictureSide; ++x) {
                // Only alpha is replaced, since the clipper acts through its alpha: 255 lets the
                // picture through and 0 leaves the background.
                clipperPicture->GetPixelAddress(x, y)[3] = c.clipperColumns[x];
            }
        }
        common::CInterfacePtr<ITexture> clipper(engine_->CreateTexture());
        ASSERT_TRUE(clipper->CreateFromSurface(clipperPicture.Get(), false));
        const float size[2] = {kPictureSide, kPictureSide};
        Render([&] {
            // A white multiply colour, no added colour and texture alpha switched off let the
            // picture's colour through unchanged, so a drawn pixel can be compared with kTexel
            // directly.
            ASSERT_TRUE(engine_->SetSpriteShader(0, false, 0, false, 0xFFFFFFFFu, 0, false, false, c.clipper,
                                                 c.clipperRect.data(), size, 0, c.clip, c.clipRect.data(), 0,
                                                 0));
            ASSERT_TRUE(texture_->Bind(0, 0, 0, 1));
            ASSERT_TRUE(clipper->Bind(1, 0, 0, 1));
            ASSERT_TRUE(quad->Bind());
            ASSERT_TRUE(quad->DrawTriangleStrip());
        });
        for (int y = 0; y < kPictureSide; ++y) {
            for (int x = 0; x < kPictureSide; ++x) {
                const uint8_t* pixel = result_->GetPixelAddress(x, y);
                const uint8_t* expected = c.drawn[y][x] == 'x' ? kTexel : kBackgroundBytes;
                // Alpha is left out of the comparison; the three colour channels are enough to
                // tell picture from background.
                for (int channel = 0; channel < 3; ++channel) {
                    EXPECT_NEAR(pixel[channel], expected[channel], 1) << x << "," << y;
                }
            }
        }
    }
}

TEST_F(GpuSpriteShaderTest, EveryTransformedKeyDrawsItsFormula)
{
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    const uint8_t vertexColour[4] = {128, 64, 255, 160};
    // Positions here are in target pixels, from 0 to kPictureSide with y going down, not in clip
    // space as for the sprite shader. The colours are filled in by the loop below.
    TransformedVertex vertices[4] = {{0, 0, 0.5f, 1, {}, 0, 0},
                                     {kPictureSide, 0, 0.5f, 1, {}, 1, 0},
                                     {0, kPictureSide, 0.5f, 1, {}, 0, 1},
                                     {kPictureSide, kPictureSide, 0.5f, 1, {}, 1, 1}};
    for (TransformedVertex& v : vertices) {
        std::copy(vertexColour, vertexColour + 4, v.rgba);
    }
    common::CInterfacePtr<IVertexBuffer> quad(engine_->CreateVertexBuffer());
    const int codes[] = {0, 4, 6};
    ASSERT_TRUE(quad->CreateImmutable(4, codes, 3, vertices));
    // Unlike the sprite keys, these need no reachability check: every number below the count is
    // drawn.
    for (int key = 0; key < CTransformedSpriteShader::kPixelKeyCount; ++key) {
        // Bit 1 of the key stands for a multiply colour other than white, so the colour itself has
        // to follow the bit. The other four bits are passed as flags, highest first: key 21 (16 +
        // 4 + 1) sets the first and third flags and uses 0x20C08040.
        const uint32_t colour = (key & 1) != 0 ? 0x20C08040u : 0xFFFFFFFFu;
        Render([&] {
            ASSERT_TRUE(engine_->SetTransformedShader((key & 16) != 0, (key & 8) != 0, (key & 4) != 0,
                                                      (key & 2) != 0, false, colour))
                << key;
            ASSERT_TRUE(texture_->Bind(0, 0, 0, 1));
            ASSERT_TRUE(quad->Bind());
            ASSERT_TRUE(quad->DrawTriangleStrip()) << key;
        });
        float mul[4];
        CTransformedSpriteShader::PixelConstants(colour, mul);
        const spriteref::Colour shaded = spriteref::TransformedPixel(key, mul, spriteref::FromBytes(kTexel),
                                                                     spriteref::FromBytes(vertexColour));
        // Bit 4 also decides the blending, so the reference takes state 1 when it is set and state
        // 0 otherwise.
        ExpectPixel(spriteref::Blend((key & 4) != 0 ? 1 : 0, shaded, spriteref::FromBytes(kBackgroundBytes)),
                    "key " + std::to_string(key));
        if (HasFailure()) {
            return;
        }
    }
}

}  // namespace
