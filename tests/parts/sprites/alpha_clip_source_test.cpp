// A part named as another's alpha clipper lends that part the engine sprite
// of the state it shows, once the sprites are installed.
#include <gtest/gtest.h>

#include <memory>

#include "parts/core/gui_component.h"
#include "parts/core/gui_engine.h"
#include "parts/core/gui_engine_component.h"
#include "parts/core/gui_parts_view.h"
#include "parts/sprites/cg_sprite.h"
#include "parts/sprites/ll_parts.h"
#include "sprite_fixture.h"

namespace spritetest {
namespace {

using namespace partsengine;

// Runs two parts through the GUI engine's frame and compares the engine sprites that come out.
// SetUp registers one picture and installs the sprite factory and a fresh engine; the test gives
// both parts that picture, links them by part number in the model, and calls Update before reading
// the result.
class AlphaClipSourceTest : public CSpriteTest {
protected:
    void SetUp() override
    {
        CSpriteTest::SetUp();
        AddPicture("a", cgtest::SolidSurface(8, 8, {255, 0, 0, 255}));
        StartGlobal();
        InstallLLPartsFactory();
        SetGUIEngine(std::make_unique<CGUIEngine>());
    }
    void TearDown() override
    {
        // The engine goes first, while the factory is still installed; the rest clears
        // process-wide hooks so that no later test sees them.
        SetGUIEngine(nullptr);
        SetGUIEngineInterface(nullptr);
        SetClipSourceQuery(nullptr);
        SetLLPartsFactory(nullptr);
        CSpriteTest::TearDown();
    }

    static std::shared_ptr<vosket::CSprite> EngineSprite(CGUIComponent& part, int32_t slot)
    {
        EngineSpriteList list;
        part.GetPartsView()->GetSprite(slot)->CollectSprites(list);
        return list.empty() ? nullptr : list[0];
    }
    static void ShowCG(CGUIComponent& part, int32_t slot, const char* name)
    {
        SpritePtr sprite = part.GetPartsView()->GetStateSprite(kSpriteKindCG, slot);
        // The cast relies on kSpriteKindCG having been asked for. A failed ASSERT leaves only this
        // helper, not the calling test.
        ASSERT_TRUE(static_cast<CCGSprite*>(sprite.Get())->SetCG(name, 0));
    }
};

TEST_F(AlphaClipSourceTest, TheClipperLendsTheSpriteItShows)
{
    CGUIScene& scene = GetGUIEngine()->MainScene();
    auto clipper = scene.GetComponent(1);
    auto clipped = scene.GetComponent(2);
    ShowCG(*clipper, 1, "a");
    ShowCG(*clipped, 1, "a");
    clipped->Model().alphaClipper = 1;
    GetGUIEngine()->Update(16, 16, true, 1.0f, 1.0f);
    ASSERT_NE(EngineSprite(*clipper, 1), nullptr);
    EXPECT_EQ(EngineSprite(*clipped, 1)->alphaClipper, EngineSprite(*clipper, 1));

    // A clipper that is no plain part lends nothing.
    clipped->Model().alphaClipper = 3;
    // Part 3 is given no CG, so this frame must also replace the sprite lent in the previous one
    // with null.
    scene.GetComponent(3);
    GetGUIEngine()->Update(16, 16, true, 1.0f, 1.0f);
    EXPECT_EQ(EngineSprite(*clipped, 1)->alphaClipper, nullptr);
}

}  // namespace
}  // namespace spritetest
