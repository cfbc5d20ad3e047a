/*
 * Runs a CGUIEngine with recording sprites in place of real ones, then reads back either the
 * shared log of queue calls or the fields left on a sprite. Most tests put parts or messages into
 * the main and second scenes, run a frame and check draw order, inherited alpha, message hand-over
 * or what a reset leaves behind. The later tests bind drawer plug-ins through layer homes, the
 * 64-bit ids that decide in which scene or bind scope a parts number is looked up. Screen size,
 * projection, busy queries and the installed plug-in manager are set through free functions rather
 * than on the engine, so the tests set them first and undo most of them at the end.
 */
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

// The recording scope is declared before the engine, so it is already in place when SetUp makes
// the engine and still stands when the engine goes.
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
        // The engine is dropped while the screen size and the recording scope still hold; the size
        // goes back to zero after that.
        engine.reset();
        SetPartsScreenSize(0, 0);
    }
    CRecordingLLParts& LL(CGUIComponent& part)
    {
        // The cast is unchecked. It holds because the parts are made while the recording scope
        // stands; a part with another kind of low-level parts object would make it undefined
        // behaviour.
        return *static_cast<CRecordingLLParts*>(part.GetPartsView()->GetLLParts().Get());
    }
    // The flag decides how a sprite is logged: one with it set reads "queue shown", one without
    // reads plain "queue".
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
    // Log entries read part number, sprite number, call. A part queues its sprites 1 to 3, so part
    // 2 of the second scene takes entries 0 to 2 and entry 3 is the first one of part 1.
    EXPECT_EQ(PartsCalls()[3], "1:1:queue shown");
}

TEST_F(GUIEngineTest, AlphaZeroDropsOnlyThePartsOwnSpritesAndInputOffStillDraws)
{
    auto parent = engine->MainScene().GetComponent(1);
    parent->AddChild(2);
    Show(*parent);
    Show(*engine->MainScene().GetComponent(2));
    // Alpha 0 takes the parent's own three sprites out of the log, but the walk still goes down to
    // its child, whose sprites are queued as usual with a drawn alpha of 0.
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
        // Number 7 is put into the pending list before number 3 enters the queue, so finding 7 at
        // index 1 after the frame shows that pending messages go behind the queued ones whatever
        // the order of arrival.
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
    // This walk settles positions without queueing a sprite: GetScreenPos gives 40 below although
    // no full frame has run.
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
    // The lowest free number is handed out first, so once 1 is given back it is returned before 3.
    // Freeing 12345, which was not handed out, changes nothing.
    engine->FreeNumber(1);
    engine->FreeNumber(12345);
    EXPECT_EQ(engine->AllocateNumber(), 1);
    // Use marks a number as taken without allocating it. The range ends at 999999998, so 999999999
    // and 0 are ignored and IsUsed stays false for them.
    engine->FreeNumbers().Use(999999998);
    engine->FreeNumbers().Use(999999999);
    engine->FreeNumbers().Use(0);
    EXPECT_TRUE(engine->FreeNumbers().IsUsed(999999998));
    EXPECT_FALSE(engine->FreeNumbers().IsUsed(999999999));
    EXPECT_FALSE(engine->FreeNumbers().IsUsed(0));

    // A manager of three numbers starting from 1 gives 1, 2, 3 and then -1 once it is exhausted.
    common::CIDManager full(kFreeNumberFirst, 3);
    for (int32_t expected : {1, 2, 3, -1}) {
        EXPECT_EQ(full.Allocate(), expected);
    }
}

TEST_F(GUIEngineTest, BoundsCoverTheDrawnCornersAndMakeNoPart)
{
    // The values start at 9 so that the zeros below must have been written by the call. The OR of
    // the four is 0 just when each of them is 0.
    int32_t top = 9, bottom = 9, left = 9, right = 9;
    engine->GetPartBounds(5, top, bottom, left, right, 1);
    EXPECT_EQ(top | bottom | left | right, 0);
    // Asking for bounds has to look the part up without making it, unlike GetComponent, which
    // creates a missing part.
    EXPECT_FALSE(engine->MainScene().FindComponent(5));

    auto part = engine->MainScene().GetComponent(5);
    engine->GetPartBounds(5, top, bottom, left, right, 1);
    EXPECT_EQ(top | bottom | left | right, 0) << "never drawn";

    auto* sprite = LL(*part).Sprite(1);
    sprite->drawn = true;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The array holds x, y pairs. The x values 10.9, 3e10, NaN and 50 become 10, the int32
    // maximum, 0 and 50, so left is 0 and right is the maximum. The y values -5.5, 20, 7 and 30.2
    // are cut toward zero, giving top -5 and bottom 30.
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
    // A frame right after the reset must cope with a main scene that has no base layer; finishing
    // without a crash is the whole check.
    Frame();
}

// The query is installed as a plain function address, which can carry no state, so the test steers
// its answer through this global.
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
    // The query is registered outside the engine, so it is taken out by hand rather than left to
    // later tests.
    RemoveWorkerBusyQuery(&Busy);
}

// A drawer the 3-D engine would make; counted, never drawn here.
class CDrawer : public common::SuicideRefCounter<IDrawD3DPlugin> {
public:
    bool Build() override { return true; }
    bool Draw() override { return true; }
};

// A parts number names a part of the plug-in's home alone: the main scene,
// the second scene, or what a bind scope holds. A home whose scene is gone
// names no part.
TEST_F(GUIEngineTest, LayerPluginsBindOnlyToThe3DLayersOfTheirHome)
{
    auto first = common::CInterfacePtr<CDrawer>(new CDrawer);
    auto second = common::CInterfacePtr<CDrawer>(new CDrawer);
    CGUIScene& main = engine->MainScene();
    CGUIScene& other = engine->SecondScene();
    main.GetComponent(5)->SetType(kSpriteKind3DLayer, 1);
    main.GetComponent(6)->SetType(kSpriteKind3DLayer, 1);
    // Part 7 stays a plain CG part, and part 8 exists in the second scene alone; the table below
    // leans on both.
    main.GetComponent(7);
    other.GetComponent(5)->SetType(kSpriteKind3DLayer, 1);
    other.GetComponent(8)->SetType(kSpriteKind3DLayer, 1);
    const uint64_t inMain = main.GetLayerHome();
    const uint64_t inSecond = other.GetLayerHome();
    // The scene is a temporary that is destroyed at the end of this statement, which leaves an id
    // with no scene behind it.
    const uint64_t gone = engine->MakeScene()->GetLayerHome();
    EXPECT_EQ(engine->GetCurrentLayerHome(), inMain);
    EXPECT_NE(inMain, inSecond);
    auto drawerOf = [&](CGUIScene& scene, int32_t n) {
        return LL(*scene.GetComponent(n)).Sprite(1)->drawPlugin;
    };

    struct Case {
        uint64_t home;
        int32_t number;
        bool result;
    };
    // The result tells whether the home has a part of that number, not whether the part is a 3-D
    // layer: part 7 gives true although it is a CG part, while part 8 gives false in the main
    // scene and true in the second.
    for (const Case& c : {Case{inMain, 5, true}, Case{inMain, 7, true}, Case{inMain, 8, false},
                          Case{inMain, 99, false}, Case{inMain, 0, false}, Case{inSecond, 8, true},
                          Case{inSecond, 7, false}, Case{gone, 5, false}, Case{0, 5, false}}) {
        SCOPED_TRACE(std::to_string(c.home) + " " + std::to_string(c.number));
        EXPECT_EQ(engine->BindLayerPlugin(c.home, c.number, first.Get()), c.result);
        EXPECT_EQ(engine->UnbindLayerPlugin(c.home, c.number), c.result);
    }
    EXPECT_FALSE(main.HasComponent(99)) << "no part is made for a number without one";
    EXPECT_FALSE(main.HasComponent(8));
    EXPECT_FALSE(other.HasComponent(7));
    EXPECT_EQ(drawerOf(main, 7), nullptr) << "a CG part stays a CG part";
    EXPECT_EQ(main.GetComponent(7)->GetPartsType(1), kSpriteKindCG);

    // Part 5 of either scene holds its own scene's drawer.
    ASSERT_TRUE(engine->BindLayerPlugin(inMain, 5, first.Get()));
    ASSERT_TRUE(engine->BindLayerPlugin(inSecond, 5, second.Get()));
    EXPECT_EQ(drawerOf(main, 5), first.Get());
    EXPECT_EQ(drawerOf(other, 5), second.Get());
    EXPECT_TRUE(engine->UnbindLayerPlugin(inSecond, 5));
    EXPECT_EQ(drawerOf(other, 5), nullptr);
    EXPECT_EQ(drawerOf(main, 5), first.Get());

    // The drawer that goes is taken off every part holding it, in both scenes.
    ASSERT_TRUE(engine->BindLayerPlugin(inMain, 6, second.Get()));
    ASSERT_TRUE(engine->BindLayerPlugin(inSecond, 8, second.Get()));
    // Despite its name, the call is used here to take a drawer off its parts. It returns true when
    // some part held the drawer, so the repeat, which finds no holder, and the null drawer both
    // give false.
    EXPECT_TRUE(engine->DrawD3DPluginParts(second.Get()));
    EXPECT_EQ(drawerOf(main, 6), nullptr);
    EXPECT_EQ(drawerOf(other, 8), nullptr);
    EXPECT_EQ(drawerOf(main, 5), first.Get());
    EXPECT_FALSE(engine->DrawD3DPluginParts(second.Get()));
    EXPECT_FALSE(engine->DrawD3DPluginParts(nullptr));
    EXPECT_TRUE(engine->UnbindLayerPlugin(inMain, 5));
    EXPECT_EQ(drawerOf(main, 5), nullptr);
}

// While a scope stands, what it holds is the home of the plug-ins made then;
// the scenes keep their homes, and the scope's ends with it.
TEST_F(GUIEngineTest, ABindScopeIsTheHomeOfThePluginsMadeWithinIt)
{
    auto drawer = common::CInterfacePtr<CDrawer>(new CDrawer);
    const uint64_t inMain = engine->MainScene().GetLayerHome();
    engine->MainScene().GetComponent(5)->SetType(kSpriteKind3DLayer, 1);
    std::unique_ptr<CGUIScene> loading = engine->MakeScene();
    loading->GetComponent(5)->SetType(kSpriteKind3DLayer, 1);
    // This part belongs to no scene, so the scope opened on it below is what gives it a home.
    CGUIComponent alone(5, nullptr, &engine->Services(), nullptr);
    alone.SetType(kSpriteKind3DLayer, 1);
    // Kept outside the blocks so that the id can be tried again after its scope has ended.
    uint64_t inAlone = 0;
    {
        CLayerBindScope scene(*engine, *loading);
        EXPECT_EQ(engine->GetCurrentLayerHome(), loading->GetLayerHome());
        {
            CLayerBindScope part(*engine, alone);
            inAlone = engine->GetCurrentLayerHome();
            EXPECT_NE(inAlone, loading->GetLayerHome());
            EXPECT_NE(inAlone, inMain);
            // The home of a lone part answers to that part's own number, 5, and to no other.
            EXPECT_FALSE(engine->BindLayerPlugin(inAlone, 6, drawer.Get())) << "the lone part alone";
            ASSERT_TRUE(engine->BindLayerPlugin(inAlone, 5, drawer.Get()));
            EXPECT_EQ(LL(alone).Sprite(1)->drawPlugin, drawer.Get());
            // The outer scope's scene and the main scene are still reached.
            ASSERT_TRUE(engine->BindLayerPlugin(loading->GetLayerHome(), 5, drawer.Get()));
            EXPECT_EQ(LL(*loading->GetComponent(5)).Sprite(1)->drawPlugin, drawer.Get());
            EXPECT_EQ(LL(*engine->MainScene().GetComponent(5)).Sprite(1)->drawPlugin, nullptr);
            EXPECT_TRUE(engine->DrawD3DPluginParts(drawer.Get()));
            EXPECT_EQ(LL(alone).Sprite(1)->drawPlugin, nullptr);
            EXPECT_EQ(LL(*loading->GetComponent(5)).Sprite(1)->drawPlugin, nullptr);
        }
        EXPECT_EQ(engine->GetCurrentLayerHome(), loading->GetLayerHome());
    }
    EXPECT_EQ(engine->GetCurrentLayerHome(), inMain);
    // The scene object is still alive here, but with no scope standing over it the engine does not
    // reach it by its home. The main and second scenes need no scope.
    EXPECT_FALSE(engine->BindLayerPlugin(loading->GetLayerHome(), 5, drawer.Get())) << "a scene of none";
    EXPECT_FALSE(engine->BindLayerPlugin(inAlone, 5, drawer.Get()));
}

TEST_F(GUIEngineTest, ThePluginManagerIsTheInstalledOneWithAReference)
{
    EXPECT_FALSE(engine->GetDrawD3DPluginManager());
    auto manager = common::CInterfacePtr<CDrawer>(new CDrawer);
    SetGUIEngineInterface(manager.Get());
    {
        common::CInterfacePtr<IInterface> held = engine->GetDrawD3DPluginManager();
        EXPECT_EQ(held.Get(), static_cast<IInterface*>(manager.Get()));
        // The count of 3 is made up of `manager`, `held` and this AddRef, so installing the
        // pointer took no reference of its own.
        EXPECT_EQ(manager->AddRef(), 3);
        manager->Release();
    }
    // The installed pointer is not counted, so it must be cleared before `manager` goes out of
    // scope and the object is deleted.
    SetGUIEngineInterface(nullptr);
}

}  // namespace
}  // namespace partsengine
