// A drawing surface capturing the screen on a real OpenGL context: the frame
// the parts engine's frame put into the process-wide sprite engine, taken as a
// colour-only picture of the parts screen's size, without the capturing sprite
// itself.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "graphics/graph_engine.h"
#include "graphics/sprite_engine.h"
#include "graphics/sprite_engine_component.h"
#include "graphics/sprite_engine_fixture.h"
#include "parts/core/gui_component.h"
#include "parts/core/gui_engine.h"
#include "parts/core/gui_engine_component.h"
#include "parts/core/gui_parts_view.h"
#include "parts/library/partsengine_library.h"
#include "parts/sprites/cg_sprite.h"
#include "parts/sprites/ll_parts.h"
#include "sprite_fixture.h"
#include "support/gpu_engine_fixture.h"
#include "support/script_arguments.h"

namespace spritetest {
namespace {

using partsengine::CSpriteSurface;

class GpuPartsSpritesCapture : public CSpriteTest {
protected:
    void SetUp() override
    {
        CSpriteTest::SetUp();
        AddPicture("red", cgtest::SolidSurface(20, 20, kRed));
        StartGlobal();
        VEYRA_NEED_GPU(gpu_.Open(kScreenWidth, kScreenHeight));
        ASSERT_TRUE(gpu_.StartSharedSprites());
        partsengine::InstallLLPartsFactory();
        partsengine::SetGUIEngine(std::make_unique<partsengine::CGUIEngine>());
    }

    void TearDown() override
    {
        partsengine::SetGUIEngine(nullptr);
        partsengine::SetGUIEngineInterface(nullptr);
        partsengine::SetLLPartsFactory(nullptr);
        gpu_.Close();
        CSpriteTest::TearDown();
    }

    static partsengine::SPartsDrawState Sharp(float x, float y)
    {
        partsengine::SPartsDrawState state = StateAt(x, y);
        state.textureFiltering = 0;
        return state;
    }

    // "PartsEngine" function 12, the program's frame.
    static void EngineFrame()
    {
        std::vector<ryn3vm::ScriptArgument> frame;
        frame.push_back(scriptargs::Int(16));
        frame.push_back(scriptargs::Int(16));
        frame.push_back(scriptargs::Bool(true));
        frame.push_back(scriptargs::Float(1.0f));
        frame.push_back(scriptargs::Float(1.0f));
        ryn3vm::ScriptValue result;
        ASSERT_EQ(partsengine::PartsEngineDispatch(&result, 12, &frame), &result);
    }

    testsupport::GpuEngine gpu_;
};

TEST_F(GpuPartsSpritesCapture, TheCaptureHoldsTheFrameButNotItself)
{
    partsengine::CGUIComponent& red = *partsengine::GetGUIEngine()->MainScene().GetComponent(1);
    red.SetPos(10, 10);
    red.Model().textureFiltering = 0;
    auto cg = red.GetPartsView()->GetSlotSprite<partsengine::CCGSprite>(partsengine::kSpriteKindCG, 1);
    ASSERT_TRUE(cg && cg->SetCG("red", 0));
    EngineFrame();

    CSpriteSurface capture;
    ASSERT_TRUE(capture.CaptureScreen());
    EXPECT_TRUE(capture.IsShown());
    ISurface* shot = capture.GetSurface().Get();
    ASSERT_EQ(shot->GetWidth(), kScreenWidth);
    ASSERT_EQ(shot->GetHeight(), kScreenHeight);
    EXPECT_EQ(shot->GetAlphaAddress(0, 0), nullptr) << "colour only";
    const auto rgb = [](ISurface* surface, int x, int y) {
        const Colour c = At(surface, x, y);
        return std::array<int, 3>{c[0], c[1], c[2]};
    };
    EXPECT_EQ(rgb(shot, 10, 10), (std::array<int, 3>{255, 0, 0}));
    EXPECT_EQ(rgb(shot, 29, 29), (std::array<int, 3>{255, 0, 0}));
    const std::array<int, 3> background = rgb(shot, 150, 80);
    EXPECT_NE(background, (std::array<int, 3>{255, 0, 0}));

    // The next frame shows the capture at (100, 0) beside the red square; the
    // capture taken then must not hold the capture itself. It joins the
    // frame after the parts, as the sprite of a part drawn last would.
    EngineFrame();
    capture.Place(Sharp(100, 0));
    ASSERT_TRUE(capture.QueueSprites());
    ASSERT_TRUE(capture.CaptureScreen());
    shot = capture.GetSurface().Get();
    EXPECT_EQ(rgb(shot, 15, 15), (std::array<int, 3>{255, 0, 0}));
    EXPECT_EQ(rgb(shot, 115, 15), background);
}

}  // namespace
}  // namespace spritetest
