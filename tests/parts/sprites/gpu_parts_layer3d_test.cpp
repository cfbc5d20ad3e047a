// 3-D layer and alpha-clipped parts on a real OpenGL context: a plug-in of
// the test's own, drawing a rectangle through the graph engine, takes its
// part's place between two CG parts; a part clipped by another's alpha shows
// only where the clipper's alpha is.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "gpu_scene_fixture.h"
#include "layer3d_test_engine.h"
#include "parts/core/gui_component.h"
#include "parts/core/gui_engine.h"
#include "parts/core/gui_engine_component.h"
#include "parts/core/gui_parts_view.h"
#include "parts/sprites/cg_sprite.h"
#include "parts/sprites/layer3d_sprite.h"
#include "parts/sprites/ll_parts.h"
#include "sprite_fixture.h"

namespace spritetest {
namespace {

using namespace partsengine;
// Draws parts into a 128 by 128 GPU scene, captures it and compares single pixels with the colours
// expected there. The fixture supplies solid and half-clear pictures, and Show is called in
// drawing order, so later sprites cover earlier ones. One test puts a plug-in's green rectangle
// between two CG parts; the other hands one part's engine sprite to another through its draw
// state. Each probe sits where a wrong order, position or clip would change the colour.
constexpr int kLayerScreenSize = 128;

// Fills the view rectangle [left, right) x [top, bottom) in one colour.
class CFillPlugin final : public common::SuicideRefCounter<IDrawD3DPlugin> {
public:
    // Memory layout of one vertex as it is copied into the buffer: 16 bytes of position, 4 of
    // colour and 8 of texture coordinates, 28 in all. Reordering or padding the fields would break
    // the raw copy in Build.
    struct SVertex {
        float x, y, z, rhw;
        uint32_t colour;
        float u, v;
    };
    static_assert(sizeof(SVertex) == 28);

    CFillPlugin(IGraphEngine* engine, float left, float top, float right, float bottom, Rgb colour)
        : engine_(engine), left_(left), top_(top), right_(right), bottom_(bottom)
    {
        // COLOR0 is read as the bytes red, green, blue, alpha.
        rgba_ = static_cast<uint32_t>(colour[0]) | static_cast<uint32_t>(colour[1]) << 8 |
                static_cast<uint32_t>(colour[2]) << 16 | 0xFF000000u;
    }

    bool Build() override
    {
        // Counted before the early return, so a repeated call shows up in the test even when the
        // buffer already exists.
        ++builds;
        if (buffer_) {
            return true;
        }
        static constexpr int kCodes[] = {0, 4, 6};
        buffer_ = common::CInterfacePtr<IVertexBuffer>(engine_->CreateVertexBuffer());
        if (!buffer_ || !buffer_->CreateDynamic(6, kCodes, 3, 0)) {
            return false;
        }
        auto* v = static_cast<SVertex*>(buffer_->Lock());
        if (v == nullptr) {
            return false;
        }
        // Two triangles that share the diagonal from top right to bottom left. Every corner has
        // the same depth and an rhw of 1, so the coordinates are used as pixel positions without
        // perspective.
        const SVertex corners[6] = {
            {left_, top_, 0.5f, 1, rgba_, 0, 0},     {right_, top_, 0.5f, 1, rgba_, 0, 0},
            {left_, bottom_, 0.5f, 1, rgba_, 0, 0},  {right_, top_, 0.5f, 1, rgba_, 0, 0},
            {right_, bottom_, 0.5f, 1, rgba_, 0, 0}, {left_, bottom_, 0.5f, 1, rgba_, 0, 0}};
        std::memcpy(static_cast<void*>(v), corners, sizeof(corners));
        return buffer_->Unlock();
    }
    bool Draw() override
    {
        ++draws;
        // With depth testing and writing off, only the order of drawing decides what covers what,
        // which is what the layer test measures.
        engine_->SetDepthTest(false);
        engine_->SetDepthWrite(false);
        engine_->SetRasterizerMode(0);
        // The chain stops at the first failure, so nothing is drawn without a buffer, a shader and
        // a successful bind. Two triangles use up the six vertices made in Build.
        return buffer_ && engine_->SetTransformedShader(false, true, false, false, true, 0xFFFFFFFFu) &&
               buffer_->Bind() && buffer_->DrawTriangles(0, 2);
    }

    int builds = 0;
    int draws = 0;

private:
    IGraphEngine* engine_;
    float left_, top_, right_, bottom_;
    uint32_t rgba_ = 0;
    common::CInterfacePtr<IVertexBuffer> buffer_;
};

class GpuPartsScene : public CSpriteTest {
protected:
    void SetUp() override
    {
        CSpriteTest::SetUp();
        SetPartsScreenSize(kLayerScreenSize, kLayerScreenSize);
        CreateDefaultProjection(kLayerScreenSize, kLayerScreenSize);
        AddPicture("red", cgtest::SolidSurface(40, 40, {255, 0, 0, 255}));
        AddPicture("blue", cgtest::SolidSurface(40, 40, {0, 0, 255, 255}));
        // Opaque on its left half, clear on its right.
        std::vector<Colour> halves;
        // Columns 0 to 15 get alpha 255 and columns 16 to 31 alpha 0. The colour is the same in
        // both halves, so only alpha can make a difference when clipping.
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                halves.push_back(x < 16 ? Colour{9, 9, 9, 255} : Colour{9, 9, 9, 0});
            }
        }
        AddPicture("halves", Pixels(32, 32, halves));
        StartGlobal();
        VEYRA_NEED_GPU(scene_.Open(kLayerScreenSize, kLayerScreenSize));
    }
    void TearDown() override
    {
        // The part and the GUI engine are let go before the scene closes, so that graphics objects
        // they still hold are released while the graphics engine exists.
        part_.reset();
        SetGUIEngine(nullptr);
        SetGUIEngineInterface(nullptr);
        SetLLPartsFactory(nullptr);
        scene_.Close();
        CSpriteTest::TearDown();
    }

    static common::CInterfacePtr<CCGSprite> CG(const char* name)
    {
        auto cg = common::CInterfacePtr<CCGSprite>(new CCGSprite);
        // EXPECT is used because an ASSERT cannot stand in a function that returns a value.
        EXPECT_TRUE(cg->SetCG(name, 0));
        return cg;
    }

    CGpuScene scene_;
    std::shared_ptr<CGUIComponent> part_;
};

using GpuPartsLayer3D = GpuPartsScene;
using GpuPartsAlphaClip = GpuPartsScene;

CFillPlugin* MakeGreenFill(void* engine)
{
    // The void pointer must be the IGraphEngine that the test passes to the fake engine, or the
    // cast is invalid. The rectangle covers pixels 30 to 69 both ways, overlapping red (10 to 49)
    // and blue (60 to 99).
    return new CFillPlugin(static_cast<IGraphEngine*>(engine), 30, 30, 70, 70, {0, 255, 0});
}

TEST_F(GpuPartsLayer3D, ThePluginDrawsBetweenTheCGPartsInOrder)
{
    InstallLLPartsFactory();
    SetGUIEngine(std::make_unique<CGUIEngine>());
    part_ = GetGUIEngine()->MainScene().GetComponent(5);
    part_->SetType(kSpriteKind3DLayer, 1);
    auto* layer = static_cast<C3DLayerSprite*>(part_->GetPartsView()->GetSprite(1).Get());
    // Set up before CreatePlugin, since the plug-in the layer creates is then looked up in this
    // object's list.
    CFakeLayerEngine<CFillPlugin> engine(&MakeGreenFill, scene_.Engine());
    ASSERT_TRUE(layer->CreatePlugin());
    CFillPlugin& plugin = *engine.plugins[0].Get();

    auto below = CG("red");
    below->Place(CGpuScene::Sharp(10, 10));
    scene_.Show(*below.Get());
    // The plug-in draws at its own coordinates, so placing the layer at (100, 100) must not move
    // the green rectangle; the probe at that point expects black.
    layer->Place(CGpuScene::Sharp(100, 100));
    layer->ClearDirty();
    // Checked before Show, so the single build has to come from the steps above and not from
    // drawing.
    EXPECT_EQ(plugin.builds, 1);
    scene_.Show(*layer);
    auto above = CG("blue");
    above->Place(CGpuScene::Sharp(60, 60));
    scene_.Show(*above.Get());
    ASSERT_TRUE(scene_.Capture());
    EXPECT_EQ(plugin.draws, 1);

    const struct {
        int x, y;
        Rgb colour;
    } probes[] = {
        {15, 15, {255, 0, 0}},  // the red part alone
        {35, 35, {0, 255, 0}},  // the plug-in over the red part
        {65, 65, {0, 0, 255}},  // the blue part over the plug-in
        {45, 62, {0, 255, 0}},  // the plug-in alone
        {90, 90, {0, 0, 255}},  // the blue part alone
        {100, 100, {0, 0, 0}},  // the layer's own pixel never shows
        {120, 5, {0, 0, 0}},
    };
    for (const auto& p : probes) {
        EXPECT_EQ(scene_.Pixel(p.x, p.y), p.colour) << p.x << ", " << p.y;
    }
}

TEST_F(GpuPartsAlphaClip, AClippedPartShowsOnlyWhereTheClipperIsOpaque)
{
    auto clipper = CG("halves");
    clipper->Place(CGpuScene::Sharp(20, 20));
    auto clipped = CG("red");
    SPartsDrawState state = CGpuScene::Sharp(10, 10);
    EngineSpriteList source;
    clipper->CollectSprites(source);
    // The clipper itself is never shown; it takes part only through this sprite, which must be set
    // before Place passes the state on.
    state.alphaClipSource = source[0];
    clipped->Place(state);
    scene_.Show(*clipped.Get());
    ASSERT_TRUE(scene_.Capture());

    // The clipper's opaque half covers x 20 to 35 and y 20 to 51, the red part 10 to 49 both ways.
    // Red may therefore appear only at x 20 to 35 and y 20 to 49: (35, 40) is in its last column
    // and (25, 49) in its last row, while (45, 25) falls in the clear half.
    const struct {
        int x, y;
        Rgb colour;
    } probes[] = {
        {21, 21, {255, 0, 0}},                       // inside the clipper's opaque half
        {35, 40, {255, 0, 0}}, {37, 40, {0, 0, 0}},  // its clear half
        {45, 25, {0, 0, 0}},   {15, 15, {0, 0, 0}},  // the red part outside the clipper
        {25, 15, {0, 0, 0}},   {25, 49, {255, 0, 0}},
    };
    for (const auto& p : probes) {
        EXPECT_EQ(scene_.Pixel(p.x, p.y), p.colour) << p.x << ", " << p.y;
    }
}

}  // namespace
}  // namespace spritetest
