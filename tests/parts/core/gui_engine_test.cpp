#include "parts/core/gui_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "graphics/sprite.h"
#include "parts/core/gui_component.h"
#include "parts/core/gui_engine_component.h"
#include "parts/core/gui_parts_view.h"
#include "parts/core/projection.h"
#include "support/recording_parts_sprites.h"

namespace partsengine {
namespace {

using partstest::CRecordingLLParts;
using partstest::PartsCalls;

class GUIEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetPartsScreenSize(1280, 720);
        CreateDefaultProjection(1280, 720);
        engine = std::make_unique<CGUIEngine>();
    }
    void TearDown() override
    {
        engine.reset();
        SetPartsScreenSize(0, 0);
    }
    CRecordingLLParts& LL(CGUIComponent& part)
    {
        return *static_cast<CRecordingLLParts*>(part.GetPartsView()->GetLLParts().Get());
    }
    void Show(CGUIComponent& part) { LL(part).Sprite(1)->hasSprite = true; }
    void Frame() { engine->Update(16, 16, true, 1.0f, 1.0f); }

    partstest::CRecordingPartsScope sprites;
    std::unique_ptr<CGUIEngine> engine;
};

TEST_F(GUIEngineTest, TheSecondSceneIsDrawnBeforeTheMainScene)
{
    Show(*engine->MainScene().GetComponent(1));
    Show(*engine->SecondScene().GetComponent(2));
    Frame();
    ASSERT_GE(PartsCalls().size(), 2u);
    EXPECT_EQ(PartsCalls().front(), "2:1:queue shown");
    EXPECT_EQ(PartsCalls()[3], "1:1:queue shown");
}

TEST_F(GUIEngineTest, AlphaZeroDropsOnlyThePartsOwnSpritesAndInputOffStillDraws)
{
    auto parent = engine->MainScene().GetComponent(1);
    parent->AddChild(2);
    Show(*parent);
    Show(*engine->MainScene().GetComponent(2));
    parent->Model().alpha = 0;
    engine->MainScene().Stack().SetInputEnabled(false);
    Frame();
    EXPECT_EQ(PartsCalls(), (std::vector<std::string>{"2:1:queue shown", "2:2:queue", "2:3:queue"}));
    EXPECT_EQ(LL(*engine->MainScene().GetComponent(2)).Sprite(1)->drawnAlpha, 0)
        << "the inherited alpha acts through the draw state";
}

TEST_F(GUIEngineTest, HeldBackMessagesReachTheQueueLastInBothScenes)
{
    for (CGUIScene* scene : {&engine->MainScene(), &engine->SecondScene()}) {
        scene->Messages().Pending().push_back(CGUIMessage{});
        scene->Messages().Pending().back().number = 7;
        scene->Messages().Queue().push_back(CGUIMessage{});
        scene->Messages().Queue().back().number = 3;
    }
    Frame();
    for (CGUIScene* scene : {&engine->MainScene(), &engine->SecondScene()}) {
        ASSERT_EQ(scene->Messages().Queue().size(), 2u);
        EXPECT_EQ(scene->Messages().Queue()[1].number, 7);
        EXPECT_TRUE(scene->Messages().Pending().empty());
    }
}

TEST_F(GUIEngineTest, TheDrawStateWalkAloneDrawsNothing)
{
    auto part = engine->MainScene().GetComponent(1);
    Show(*part);
    part->SetPos(40, 0);
    engine->UpdateDrawStates(true, 1.0f, 1.0f);
    EXPECT_TRUE(PartsCalls().empty());
    float x = 0, y = 0;
    part->GetScreenPos(x, y);
    EXPECT_NEAR(x, 40, 1e-3);
}

TEST_F(GUIEngineTest, FreeNumbersRunFromOneAndNeverReachTheLayerNumbers)
{
    EXPECT_EQ(engine->AllocateNumber(), 1);
    EXPECT_EQ(engine->AllocateNumber(), 2);
    engine->FreeNumber(1);
    engine->FreeNumber(12345);
    EXPECT_EQ(engine->AllocateNumber(), 1);
    engine->FreeNumbers().Use(999999998);
    engine->FreeNumbers().Use(999999999);
    engine->FreeNumbers().Use(0);
    EXPECT_TRUE(engine->FreeNumbers().IsUsed(999999998));
    EXPECT_FALSE(engine->FreeNumbers().IsUsed(999999999));
    EXPECT_FALSE(engine->FreeNumbers().IsUsed(0));

    common::CIDManager full(kFreeNumberFirst, 3);
    for (int32_t expected : {1, 2, 3, -1}) {
        EXPECT_EQ(full.Allocate(), expected);
    }
}

TEST_F(GUIEngineTest, BoundsCoverTheDrawnCornersAndMakeNoPart)
{
    int32_t top = 9, bottom = 9, left = 9, right = 9;
    engine->GetPartBounds(5, top, bottom, left, right, 1);
    EXPECT_EQ(top | bottom | left | right, 0);
    EXPECT_FALSE(engine->MainScene().FindComponent(5));

    auto part = engine->MainScene().GetComponent(5);
    engine->GetPartBounds(5, top, bottom, left, right, 1);
    EXPECT_EQ(top | bottom | left | right, 0) << "never drawn";

    auto* sprite = LL(*part).Sprite(1);
    sprite->drawn = true;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float corners[8] = {10.9f, -5.5f, 3e10f, 20.0f, nan, 7.0f, 50.0f, 30.2f};
    std::copy(std::begin(corners), std::end(corners), sprite->corners);
    engine->GetPartBounds(5, top, bottom, left, right, 1);
    EXPECT_EQ(top, -5);
    EXPECT_EQ(bottom, 30);
    EXPECT_EQ(left, 0) << "NaN reads 0";
    EXPECT_EQ(right, std::numeric_limits<int32_t>::max()) << "saturated";
}

TEST_F(GUIEngineTest, AResetEmptiesTheMainSceneAndMakesANewSecondScene)
{
    engine->MainScene().GetComponent(1);
    engine->MainScene().Messages().Queue().push_back(CGUIMessage{});
    engine->SecondScene().GetComponent(2);
    engine->Finalize();
    EXPECT_FALSE(engine->MainScene().FindComponent(1));
    EXPECT_FALSE(engine->MainScene().Stack().HasBaseLayer());
    EXPECT_TRUE(engine->MainScene().Messages().Queue().empty());
    EXPECT_FALSE(engine->SecondScene().FindComponent(2));
    Frame();
}

bool g_busy = false;
bool Busy()
{
    return g_busy;
}

TEST_F(GUIEngineTest, BusyWhileAnInstalledWorkerHasWork)
{
    EXPECT_FALSE(engine->IsAnyWorkerBusy());
    AddWorkerBusyQuery(&Busy);
    g_busy = true;
    EXPECT_TRUE(engine->IsAnyWorkerBusy());
    g_busy = false;
    EXPECT_FALSE(engine->IsAnyWorkerBusy());
    RemoveWorkerBusyQuery(&Busy);
}

// A drawer the 3-D engine would make; counted, never drawn here.
class CDrawer : public common::SuicideRefCounter<IDrawD3DPlugin> {
public:
    bool Build() override { return true; }
    bool Draw() override { return true; }
};

TEST_F(GUIEngineTest, LayerPluginsBindOnlyToThe3DLayersOfTheMainScene)
{
    auto first = common::CInterfacePtr<CDrawer>(new CDrawer);
    auto second = common::CInterfacePtr<CDrawer>(new CDrawer);
    CGUIScene& main = engine->MainScene();
    main.GetComponent(5)->SetType(kSpriteKind3DLayer, 1);
    main.GetComponent(6)->SetType(kSpriteKind3DLayer, 1);
    main.GetComponent(7);
    engine->SecondScene().GetComponent(8)->SetType(kSpriteKind3DLayer, 1);
    auto drawerOf = [&](int32_t n) { return LL(*main.GetComponent(n)).Sprite(1)->drawPlugin; };

    struct Case {
        int32_t number;
        bool result;
        bool holds;
    };
    for (const Case& c : {Case{5, true, true}, Case{7, true, false}, Case{8, false, false},
                          Case{99, false, false}, Case{0, false, false}}) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(engine->BindLayerPlugin(c.number, first.Get()), c.result);
        EXPECT_EQ(engine->UnbindLayerPlugin(c.number), c.result);
    }
    EXPECT_FALSE(main.HasComponent(99)) << "no part is made for a number without one";
    EXPECT_FALSE(main.HasComponent(8));
    EXPECT_EQ(drawerOf(7), nullptr) << "a CG part stays a CG part";
    EXPECT_EQ(main.GetComponent(7)->GetPartsType(1), kSpriteKindCG);

    ASSERT_TRUE(engine->BindLayerPlugin(5, first.Get()));
    ASSERT_TRUE(engine->BindLayerPlugin(6, second.Get()));
    EXPECT_EQ(drawerOf(5), first.Get());
    // The drawer that goes is taken off the one part holding it.
    EXPECT_TRUE(engine->DrawD3DPluginParts(second.Get()));
    EXPECT_EQ(drawerOf(6), nullptr);
    EXPECT_EQ(drawerOf(5), first.Get());
    EXPECT_FALSE(engine->DrawD3DPluginParts(second.Get()));
    EXPECT_FALSE(engine->DrawD3DPluginParts(nullptr));
    EXPECT_TRUE(engine->UnbindLayerPlugin(5));
    EXPECT_EQ(drawerOf(5), nullptr);
}

TEST_F(GUIEngineTest, ThePluginManagerIsTheInstalledOneWithAReference)
{
    EXPECT_FALSE(engine->GetDrawD3DPluginManager());
    auto manager = common::CInterfacePtr<CDrawer>(new CDrawer);
    SetGUIEngineInterface(manager.Get());
    {
        common::CInterfacePtr<IInterface> held = engine->GetDrawD3DPluginManager();
        EXPECT_EQ(held.Get(), static_cast<IInterface*>(manager.Get()));
        EXPECT_EQ(manager->AddRef(), 3);
        manager->Release();
    }
    SetGUIEngineInterface(nullptr);
}

}  // namespace
}  // namespace partsengine
