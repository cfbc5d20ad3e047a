// Parts sprites on a real OpenGL context: what the sprites put on their engine
// sprites, drawn by the sprite engine and read back, against the picture worked
// out by hand from the texels, the colours and the placement.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>

#include "graphics/graph_engine.h"
#include "graphics/sprite_engine.h"
#include "graphics/sprite_engine_fixture.h"
#include "parts/sprites/cg_sprite.h"
#include "parts/sprites/gauge_sprite.h"
#include "parts/sprites/loop_cg_sprite.h"
#include "parts/sprites/numeral_sprite.h"
#include "platform/gpu/offscreen_window.h"
#include "sprite_fixture.h"
#include "support/gpu_required.h"

namespace spritetest {
namespace {

using namespace partsengine;
using Rgb = std::array<int, 3>;
constexpr int kSize = 128;

// Four texels of 8 x 8 pixels each: red, green / blue, white.
Holder Quarters()
{
    std::vector<Colour> pixels;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const bool right = x >= 8, bottom = y >= 8;
            pixels.push_back(!bottom ? (right ? Colour{0, 255, 0, 255} : Colour{255, 0, 0, 255})
                                     : (right ? Colour{255, 255, 255, 255} : Colour{0, 0, 255, 255}));
        }
    }
    return Pixels(16, 16, pixels);
}

class GpuPartsSprites : public CSpriteTest {
protected:
    void SetUp() override
    {
        CSpriteTest::SetUp();
        SetPartsScreenSize(kSize, kSize);
        CreateDefaultProjection(kSize, kSize);
        AddPicture("quarters", Quarters());
        for (int g = 0; g < kNumeralGlyphCount; ++g) {
            AddPicture("g" + std::to_string(g),
                       cgtest::SolidSurface(4, 6, {static_cast<uint8_t>(g * 20), 100, 200, 255}));
        }
        StartGlobal();
        window_ = std::make_unique<platform::gpu::OffscreenWindow>(kSize, kSize);
        engine_ = new graphengined3d11::CGraphEngine(common::CSize(kSize, kSize), common::CSize(kSize, kSize),
                                                     window_->Handle(), 0, &option_, false,
                                                     graphengined3d11::DefaultEngineServices());
        VEYRA_NEED_GPU(engine_->Initialize());
        host_.engine = engine_;
        host_.width = kSize;
        host_.height = kSize;
        ASSERT_TRUE(sprites_.Init(&host_, &timer_, [](uint32_t) {}));
    }
    void TearDown() override
    {
        sprites_.End();
        if (engine_ != nullptr) {
            engine_->Release();
        }
        CSpriteTest::TearDown();
    }

    // Point sampling, so texel centres are exact.
    static SPartsDrawState Sharp(float x, float y)
    {
        SPartsDrawState state = StateAt(x, y);
        state.textureFiltering = 0;
        return state;
    }

    void Show(const CSprite& sprite)
    {
        EngineSpriteList list;
        sprite.CollectSprites(list);
        for (auto& engineSprite : list) {
            if (engineSprite && engineSprite->use != 0) {
                sprites_.AddSprite(engineSprite);
            }
        }
    }

    void Capture()
    {
        shot_ = MakeSurface(kSize, kSize, 0x55);
        ASSERT_TRUE(sprites_.CaptureScreen(shot_.Get()));
    }

    Rgb Pixel(int x, int y) const
    {
        const uint8_t* p = shot_->GetPixelAddress(x, y);
        return {p[0], p[1], p[2]};
    }

    static bool Near(const Rgb& a, const Rgb& b)
    {
        for (int i = 0; i < 3; ++i) {
            if (std::abs(a[i] - b[i]) > 1) {
                return false;
            }
        }
        return true;
    }

    std::unique_ptr<platform::gpu::OffscreenWindow> window_;
    enginetest::Option option_;
    graphengined3d11::CGraphEngine* engine_ = nullptr;
    FakeTimer timer_;
    FakeHost host_;
    vosket::CSpriteEngine sprites_;
    Holder shot_;
};

struct SProbe {
    int x, y;
    Rgb colour;
};

TEST_F(GpuPartsSprites, CGPartsLandWhereTheirStatePlacesThem)
{
    auto plain = common::CInterfacePtr<CCGSprite>(new CCGSprite);
    ASSERT_TRUE(plain->SetCG("quarters", 0));
    plain->Draw(Sharp(10, 10));
    Show(*plain.Get());

    auto centred = common::CInterfacePtr<CCGSprite>(new CCGSprite);
    ASSERT_TRUE(centred->SetCG("quarters", 1));
    SPartsDrawState middle = Sharp(64, 64);
    middle.originMode = 5;
    centred->Draw(middle);
    Show(*centred.Get());

    auto cut = common::CInterfacePtr<CCGSprite>(new CCGSprite);
    ASSERT_TRUE(cut->SetCG("quarters", 0));
    cut->SetSurfaceArea(8, 8, 8, 8);
    cut->Draw(Sharp(100, 100));
    Show(*cut.Get());
    Capture();

    const SProbe probes[] = {
        // Plain at (10, 10).
        {12, 12, {255, 0, 0}},
        {21, 12, {0, 255, 0}},
        {12, 21, {0, 0, 255}},
        {25, 25, {255, 255, 255}},
        {9, 12, {0, 0, 0}},
        {26, 12, {0, 0, 0}},
        // Mirrored left-right and centred on (64, 64).
        {58, 58, {0, 255, 0}},
        {69, 58, {255, 0, 0}},
        {58, 69, {255, 255, 255}},
        {69, 69, {0, 0, 255}},
        {55, 64, {0, 0, 0}},
        {72, 64, {0, 0, 0}},
        // Only the white quarter, at (100, 100).
        {100, 100, {255, 255, 255}},
        {107, 107, {255, 255, 255}},
        {108, 104, {0, 0, 0}},
        {104, 108, {0, 0, 0}},
    };
    for (const SProbe& p : probes) {
        EXPECT_EQ(Pixel(p.x, p.y), p.colour) << p.x << ", " << p.y;
    }
}

TEST_F(GpuPartsSprites, ColoursAlphaAndClipsReachThePixels)
{
    struct Case {
        const char* name;
        int multiply[3];
        int add[3];
        int alpha;
        // The red texel and the white texel after the state.
        Rgb red, white;
    };
    const Case cases[] = {
        {"multiply", {128, 255, 0}, {0, 0, 0}, 255, {128, 0, 0}, {128, 255, 0}},
        {"add", {255, 255, 255}, {0, 60, 20}, 255, {255, 60, 20}, {255, 255, 255}},
        {"subtract", {255, 255, 255}, {-100, 0, -300}, 255, {155, 0, 0}, {155, 255, 0}},
        {"alpha over black", {255, 255, 255}, {0, 0, 0}, 128, {128, 0, 0}, {128, 128, 128}},
    };
    for (const Case& c : cases) {
        sprites_.ClearSprites();
        auto cg = common::CInterfacePtr<CCGSprite>(new CCGSprite);
        ASSERT_TRUE(cg->SetCG("quarters", 0));
        SPartsDrawState state = Sharp(20, 20);
        std::copy(c.multiply, c.multiply + 3, state.multiply);
        std::copy(c.add, c.add + 3, state.add);
        state.alpha = c.alpha;
        state.clipOn = true;
        state.clip = {20, 20, 12, 12};
        cg->Draw(state);
        Show(*cg.Get());
        Capture();
        EXPECT_TRUE(Near(Pixel(23, 23), c.red)) << c.name;
        EXPECT_TRUE(Near(Pixel(30, 30), c.white)) << c.name;
        EXPECT_EQ(Pixel(33, 30), (Rgb{0, 0, 0})) << "clipped: " << c.name;
    }
}

TEST_F(GpuPartsSprites, GaugesAndNumeralsShowTheirCut)
{
    auto gauge = common::CInterfacePtr<CHGaugeSprite>(new CHGaugeSprite);
    ASSERT_TRUE(gauge->SetCG("quarters"));
    gauge->SetFraction(1, 4);
    gauge->SetReverse(true);
    gauge->Draw(Sharp(10, 10));
    Show(*gauge.Get());

    auto numeral = common::CInterfacePtr<CNumeralSprite>(new CNumeralSprite);
    numeral->SetCG("g%d");
    numeral->SetValue(-70);
    numeral->SetCharSpace(2);
    numeral->Draw(Sharp(40, 60));
    Show(*numeral.Get());
    Capture();

    const SProbe probes[] = {
        // The right quarter of the width, where it stands in the whole gauge.
        {22, 12, {0, 255, 0}},
        {25, 21, {255, 255, 255}},
        {21, 12, {0, 0, 0}},
        // "-", "7", "0": 4 wide each, 2 apart.
        {41, 62, {200, 100, 200}},
        {47, 62, {140, 100, 200}},
        {53, 62, {0, 100, 200}},
        {45, 62, {0, 0, 0}},
        {57, 62, {0, 0, 0}},
    };
    for (const SProbe& p : probes) {
        EXPECT_TRUE(Near(Pixel(p.x, p.y), p.colour)) << p.x << ", " << p.y;
    }
}

TEST_F(GpuPartsSprites, TurnedPartsKeepTheirInteriorAndBounds)
{
    auto cg = common::CInterfacePtr<CCGSprite>(new CCGSprite);
    ASSERT_TRUE(cg->SetCG("quarters", 0));
    SPartsDrawState state = Sharp(64, 64);
    SPartsDrawParameters turn;
    turn.rotationZ = 90;
    turn.scaleX = 2;
    turn.scaleY = 2;
    turn.originMode = 5;
    state.Combine(turn);
    cg->Draw(state);
    Show(*cg.Get());
    Capture();
    float corners[8];
    ASSERT_TRUE(cg->GetDrawnCorners(corners));
    float minX = corners[0], maxX = corners[0];
    for (int i = 0; i < 8; i += 2) {
        minX = std::min(minX, corners[i]);
        maxX = std::max(maxX, corners[i]);
    }
    EXPECT_NEAR(minX, 48, 0.01);
    EXPECT_NEAR(maxX, 80, 0.01);
    // A quarter turn clockwise: red at the top right, blue at the top left.
    EXPECT_EQ(Pixel(74, 54), (Rgb{255, 0, 0}));
    EXPECT_EQ(Pixel(54, 54), (Rgb{0, 0, 255}));
    EXPECT_EQ(Pixel(54, 74), (Rgb{255, 255, 255}));
    EXPECT_EQ(Pixel(74, 74), (Rgb{0, 255, 0}));
    EXPECT_EQ(Pixel(46, 64), (Rgb{0, 0, 0}));
    EXPECT_EQ(Pixel(82, 64), (Rgb{0, 0, 0}));
}

// Where a point of a part's picture lands on screen, by the parts camera.
std::array<int, 2> ScreenOf(const SPartsDrawState& state, float x, float y)
{
    const SPoint2 quad[4] = {{x, y}, {x, y}, {x, y}, {x, y}};
    SVertex4 out[4];
    ProjectQuad(state.transform.matrix, quad, state.transform.centreX, state.transform.centreY, out,
                state.GetProjection());
    return {static_cast<int>(out[0].x / out[0].w * kSize / 2),
            static_cast<int>(out[0].y / out[0].w * -kSize / 2)};
}

TEST_F(GpuPartsSprites, FlippedPerspectiveAndLoopedPartsShowTheTexelsTheCameraPutsThere)
{
    struct Case {
        const char* name;
        SPartsDrawParameters p;
    };
    SPartsDrawParameters flipped;
    flipped.x = 40;
    flipped.y = 30;
    flipped.scaleX = 3;
    flipped.scaleY = 3;
    flipped.flipX = 1;
    SPartsDrawParameters turned;
    turned.x = 64;
    turned.y = 64;
    turned.scaleX = 4;
    turned.scaleY = 4;
    turned.rotationY = 50;
    turned.rotationX = 20;
    turned.originMode = 5;
    const Case cases[] = {{"flipped", flipped}, {"perspective", turned}};
    for (const Case& c : cases) {
        sprites_.ClearSprites();
        auto cg = common::CInterfacePtr<CCGSprite>(new CCGSprite);
        ASSERT_TRUE(cg->SetCG("quarters", 0));
        SPartsDrawState state;
        state.textureFiltering = 0;
        state.Combine(c.p);
        cg->Draw(state);
        Show(*cg.Get());
        Capture();
        const float offsetX = static_cast<float>(OriginOffsetX(state.originMode, 16));
        const float offsetY = static_cast<float>(OriginOffsetY(state.originMode, 16));
        const SProbe quarters[] = {
            {4, 4, {255, 0, 0}}, {12, 4, {0, 255, 0}}, {4, 12, {0, 0, 255}}, {12, 12, {255, 255, 255}}};
        for (const SProbe& q : quarters) {
            const auto at =
                ScreenOf(state, static_cast<float>(q.x) + offsetX, static_cast<float>(q.y) + offsetY);
            EXPECT_EQ(Pixel(at[0], at[1]), q.colour) << c.name << " texel " << q.x << ", " << q.y;
        }
    }

    sprites_.ClearSprites();
    auto loop = common::CInterfacePtr<CLoopCGSprite>(new CLoopCGSprite);
    ASSERT_TRUE(loop->SetSequence("g%d", 5, 3, 10));
    loop->Tick(1);
    loop->Tick(10);
    loop->Draw(Sharp(90, 20));
    Show(*loop.Get());
    Capture();
    EXPECT_EQ(Pixel(91, 22), (Rgb{120, 100, 200})) << "frame 1 of the series: glyph 6";
}

}  // namespace
}  // namespace spritetest
