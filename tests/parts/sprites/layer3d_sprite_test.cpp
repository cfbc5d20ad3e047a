// The 3-D layer sprite and the plug-in manager against a 3-D engine of the
// test's own that binds through the manager as the real one does.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/file_image.h"
#include "base/sjis_literal.h"
#include "layer3d_test_engine.h"
#include "parts/core/gui_component.h"
#include "parts/core/gui_engine.h"
#include "parts/core/gui_engine_component.h"
#include "parts/core/gui_parts_view.h"
#include "parts/sprites/d3d_plugin_manager.h"
#include "parts/sprites/layer3d_sprite.h"
#include "parts/sprites/ll_parts.h"
#include "platform/message_box.h"
#include "sprite_fixture.h"

namespace spritetest {
namespace {

using namespace partsengine;
using Strings = std::vector<std::string>;
using LayerHolder = common::CInterfacePtr<C3DLayerSprite>;

// Shows up as the second number in the recorded calls, as in "bind 0 5".
constexpr int32_t kLayerPart = 5;

// Gives each test a parts engine whose part 5 is already a 3-D layer, but no 3-D engine: a test
// that needs one makes a CFakeLayerEngine, which records the calls made to it and can be told to
// refuse them.
class Layer3DTest : public CSpriteTest {
protected:
    void SetUp() override
    {
        CSpriteTest::SetUp();
        InstallLLPartsFactory();
        SetGUIEngine(std::make_unique<CGUIEngine>());
        part = GetGUIEngine()->MainScene().GetComponent(kLayerPart);
        part->SetType(kSpriteKind3DLayer, 1);
        // Message boxes are answered at once and their texts kept, so a test can count them. The
        // responder holds this fixture's address, so TearDown has to take it out.
        platform::SetMessageBoxResponder([this](const platform::MessageBoxRequest& request) {
            boxes.push_back(request.text);
            return platform::kMessageBoxOk;
        });
    }
    void TearDown() override
    {
        platform::SetMessageBoxResponder({});
        // The test's own hold on the part is dropped before the engine that made it goes.
        part.reset();
        SetGUIEngine(nullptr);
        SetGUIEngineInterface(nullptr);
        SetLLPartsFactory(nullptr);
        CSpriteTest::TearDown();
    }

    // Looks the sprite up afresh, and checks its kind because the cast does not. Share is used
    // since the view already holds the sprite; a newly made object goes to the holder's
    // constructor instead.
    LayerHolder Layer() const
    {
        SpritePtr sprite = part->GetPartsView()->GetSprite(1);
        EXPECT_EQ(sprite->Kind(), kSpriteKind3DLayer);
        return LayerHolder::Share(static_cast<C3DLayerSprite*>(sprite.Get()));
    }

    std::shared_ptr<CGUIComponent> part;
    Strings boxes;
};

// A plug-in is created, then bound to the part, and on the way out unbound before it is released.
// The recorded calls at the end pin this order for both plug-ins.
TEST_F(Layer3DTest, APluginIsMadeBoundToItsPartAndReleasedWithIt)
{
    CFakeLayerEngine<CCountingPlugin> engine;
    LayerHolder layer = Layer();
    // -1 stands for no plug-in, since 0 is a valid number: the first one made gets it.
    EXPECT_EQ(layer->GetPluginNumber(), -1);
    EXPECT_EQ(layer->GetPartsNumber(), kLayerPart);
    ASSERT_TRUE(layer->CreatePlugin());
    EXPECT_EQ(layer->GetPluginNumber(), 0);
    EXPECT_TRUE(layer->HasSprite());
    EXPECT_EQ(layer->GetDrawPlugin(), engine.plugins[0].Get());
    // One pixel of colour only: the plug-in, not the surface, shows.
    EXPECT_EQ(layer->Surface().GetEngineSprite()->GetWidth(), 1);
    EXPECT_FALSE(layer->Surface().HasAlphaMap());

    // Made again: the old one goes first.
    ASSERT_TRUE(layer->CreatePlugin());
    EXPECT_EQ(layer->GetPluginNumber(), 1);
    EXPECT_EQ(engine.plugins.count(0), 0u);
    ASSERT_TRUE(layer->ReleasePlugin());
    EXPECT_EQ(layer->GetPluginNumber(), -1);
    EXPECT_FALSE(layer->HasSprite());
    EXPECT_TRUE(engine.plugins.empty());
    EXPECT_EQ(engine.calls, (Strings{"create", "bind 0 5", "unbind 0", "release 0", "create", "bind 1 5",
                                     "unbind 1", "release 1"}));
}

// Creation can fail at either of two steps, and both must leave the part as it was before: number
// -1, no sprite, no plug-in left in the engine.
TEST_F(Layer3DTest, AFailedCreateLeavesThePartEmptyAndReleasesWhatWasMade)
{
    struct Case {
        const char* name;
        bool create, bind;
        Strings calls;
    };
    const Case cases[] = {
        {"no plug-in", false, true, {"create"}},
        // The plug-in made for the part goes back, so its number is free again.
        {"binding refused", true, false, {"create", "bind 0 5", "release 0"}},
    };
    // Each turn makes a new fake engine but uses the same layer sprite, so the second case also
    // shows that the first failure left nothing behind. A refused binding is followed by a release
    // without an unbind, as nothing was bound.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFakeLayerEngine<CCountingPlugin> engine;
        engine.createWorks = c.create;
        engine.bindWorks = c.bind;
        LayerHolder layer = Layer();
        EXPECT_FALSE(layer->CreatePlugin());
        EXPECT_EQ(layer->GetPluginNumber(), -1);
        EXPECT_FALSE(layer->HasSprite());
        EXPECT_TRUE(engine.plugins.empty());
        EXPECT_EQ(engine.calls, c.calls);
    }
}

TEST_F(Layer3DTest, WithoutA3DEngineCreateFails)
{
    // No fake engine is made here, so the plug-in interface has nothing to create with. Releasing
    // still succeeds at the end, because a layer without a plug-in has nothing to give back.
    EXPECT_EQ(lumboengine::GetLayerPlugins().CreatePlugin(), -1);
    LayerHolder layer = Layer();
    EXPECT_FALSE(layer->CreatePlugin());
    EXPECT_FALSE(layer->HasSprite());
    EXPECT_TRUE(layer->ReleasePlugin());
}

TEST_F(Layer3DTest, ARefusedUnbindKeepsTheNumberAndThePlugin)
{
    CFakeLayerEngine<CCountingPlugin> engine;
    LayerHolder layer = Layer();
    ASSERT_TRUE(layer->CreatePlugin());
    // The release stops at the refused unbind and keeps the number, so it can be tried again. Once
    // unbinding works, the same call succeeds.
    engine.unbindWorks = false;
    EXPECT_FALSE(layer->ReleasePlugin());
    EXPECT_EQ(layer->GetPluginNumber(), 0);
    EXPECT_TRUE(layer->HasSprite());
    EXPECT_NE(layer->GetDrawPlugin(), nullptr);
    engine.unbindWorks = true;
    EXPECT_TRUE(layer->ReleasePlugin());
}

TEST_F(Layer3DTest, ItHasNoSizeIsNeverHitAndDumpsNothing)
{
    CFakeLayerEngine<CCountingPlugin> engine;
    LayerHolder layer = Layer();
    ASSERT_TRUE(layer->CreatePlugin());
    const SPartsDrawState state = StateAt(0, 0);
    layer->Place(state);
    EXPECT_EQ(layer->Width(), 0);
    EXPECT_EQ(layer->Height(), 0);
    // The one-pixel surface is placed at (0, 0), so x 0 is where a hit would show if its size
    // counted.
    for (int32_t x : {0, 1, 50}) {
        EXPECT_FALSE(layer->HitTest(x, 0, state, false));
        EXPECT_FALSE(layer->HitTest(x, 0, state, true));
    }
    std::string dump;
    EXPECT_TRUE(layer->Dump("", dump));
    EXPECT_TRUE(dump.empty());
    // Without a size it is still drawn: its one engine sprite is handed over.
    EngineSpriteList sprites;
    layer->CollectSprites(sprites);
    ASSERT_EQ(sprites.size(), 1u);
    EXPECT_EQ(sprites[0], layer->Surface().GetEngineSprite());
}

TEST_F(Layer3DTest, TheSaveBlockCarriesTheSceneAndAZeroByteReleases)
{
    CFakeLayerEngine<CCountingPlugin> engine;
    LayerHolder layer = Layer();
    fileimage::CFileImageMaker empty;
    ASSERT_TRUE(layer->Save(empty));
    // A layer without a plug-in saves a single 0 byte.
    EXPECT_EQ(empty.bytes, (std::vector<uint8_t>{0}));

    ASSERT_TRUE(layer->CreatePlugin());
    fileimage::CFileImageMaker bound;
    ASSERT_TRUE(layer->Save(bound));
    // A 1 for the plug-in, then the scene as four bytes, lowest first: 0x03E8 is 1000, the number
    // found again in loadedScenes after loading.
    EXPECT_EQ(bound.bytes, (std::vector<uint8_t>{1, 0xE8, 0x03, 0, 0}));

    fileimage::CFileImageAnalyser zero(empty.bytes);
    ASSERT_TRUE(layer->Load(45, zero, false));
    EXPECT_EQ(layer->GetPluginNumber(), -1);
    EXPECT_FALSE(layer->HasSprite());
    EXPECT_TRUE(engine.plugins.empty());

    fileimage::CFileImageAnalyser one(bound.bytes);
    ASSERT_TRUE(layer->Load(45, one, false));
    // Loading makes a new plug-in by itself and gives it the scene. It is number 1, as number 0
    // was released by the zero byte.
    EXPECT_EQ(layer->GetPluginNumber(), 1);
    EXPECT_EQ(engine.loadedScenes[1], 1000);
    EXPECT_TRUE(layer->IsDirty());

    // Nothing to read, and a scene cut short.
    fileimage::CFileImageAnalyser none(nullptr, 0);
    EXPECT_FALSE(layer->Load(45, none, false));
    // Three bytes hold the 1 and only two of the scene's four.
    fileimage::CFileImageAnalyser cut(bound.bytes.data(), 3);
    EXPECT_FALSE(layer->Load(45, cut, false));
}

TEST_F(Layer3DTest, TheManagerBindsOnlyThe3DLayerOfAPartThatExists)
{
    CFakeLayerEngine<CCountingPlugin> engine;
    CDrawD3DPluginManager& manager = GetDrawD3DPluginManager();
    // The answer stays 1 whatever is added or released: these calls do not count holders, so they
    // do not decide how long the manager lives.
    EXPECT_EQ(manager.AddRef(), 1);
    EXPECT_EQ(manager.Release(), 1);
    EXPECT_EQ(manager.Release(), 1);
    // The component supplier's answer for the manager's interface ID.
    IInterface* supplied = GetGUIEngineInterface();
    EXPECT_EQ(supplied, static_cast<IInterface*>(&manager));

    LayerHolder layer = Layer();
    ASSERT_TRUE(layer->CreatePlugin());
    // The home names the scene, and a plug-in is bound by home and part number together.
    const uint64_t home = manager.GetCurrentHome();
    EXPECT_EQ(home, GetGUIEngine()->MainScene().GetLayerHome());
    auto other = common::CInterfacePtr<CCountingPlugin>(new CCountingPlugin);
    auto cg = GetGUIEngine()->MainScene().GetComponent(8);
    cg->SetType(kSpriteKindCG, 1);
    // A part of another kind is not an error: Bind and Unbind answer true and leave its sprite
    // alone. A part that does not exist answers false, and asking does not create it.
    EXPECT_TRUE(manager.Bind(home, 8, other.Get()));
    EXPECT_EQ(cg->GetPartsView()->GetSprite(1)->Kind(), kSpriteKindCG);
    EXPECT_TRUE(manager.Unbind(home, 8));
    EXPECT_FALSE(manager.Bind(home, 77, other.Get()));
    EXPECT_FALSE(manager.Unbind(home, 77));
    EXPECT_FALSE(GetGUIEngine()->MainScene().HasComponent(77));

    // Binding over a bound part replaces its plug-in without an unbind. Remove searches by
    // plug-in, so it no longer finds number 0, while removing the new one clears the layer.
    EXPECT_TRUE(manager.Bind(home, kLayerPart, other.Get()));
    EXPECT_EQ(layer->GetDrawPlugin(), other.Get());
    EXPECT_FALSE(manager.Remove(engine.plugins[0].Get())) << "no part holds it any more";
    EXPECT_EQ(layer->GetDrawPlugin(), other.Get());
    EXPECT_TRUE(manager.Remove(other.Get()));
    EXPECT_EQ(layer->GetDrawPlugin(), nullptr);

    // Everything the test holds of the parts is let go before the engine. From then on the manager
    // answers false to each call instead of reaching for a scene.
    layer.Reset();
    part.reset();
    cg.reset();
    SetGUIEngine(nullptr);
    EXPECT_FALSE(manager.Bind(home, kLayerPart, other.Get()));
    EXPECT_FALSE(manager.Unbind(home, kLayerPart));
    EXPECT_FALSE(manager.Remove(other.Get()));
    EXPECT_EQ(manager.GetCurrentHome(), 0u) << "no home without a parts engine";
    EXPECT_EQ(GetGUIEngineInterface(), nullptr);
}

// ClearDirty builds the plug-in each time it is called, but a failure is told only once in a row.
// A build that works, or another plug-in, makes the next failure be told again: 1 box after five
// failures, 2 after a good build between, 3 after the change.
TEST_F(Layer3DTest, AFailingBuildIsShownOnceUntilThePluginBuildsOrChanges)
{
    CFakeLayerEngine<CCountingPlugin> engine;
    LayerHolder layer = Layer();
    ASSERT_TRUE(layer->CreatePlugin());
    CCountingPlugin& first = *engine.plugins[0].Get();
    first.buildAnswer = false;
    for (int frame = 0; frame < 5; ++frame) {
        layer->ClearDirty();
    }
    EXPECT_EQ(first.builds, 5);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Direct3Dプラグインのビルドに失敗しました"_sj);

    first.buildAnswer = true;
    layer->ClearDirty();
    first.buildAnswer = false;
    layer->ClearDirty();
    layer->ClearDirty();
    EXPECT_EQ(boxes.size(), 2u);

    // Another plug-in is another failure to tell.
    auto second = common::CInterfacePtr<CCountingPlugin>(new CCountingPlugin);
    second->buildAnswer = false;
    ASSERT_TRUE(GetDrawD3DPluginManager().Bind(engine.homes[0], kLayerPart, second.Get()));
    layer->ClearDirty();
    layer->ClearDirty();
    EXPECT_EQ(boxes.size(), 3u);
    // A failed build clears the mark too.
    EXPECT_FALSE(layer->IsDirty());
}

// The 3-D engine unbinds through the manager, which looks at the part's
// normal state while the old sprite is still going.
TEST_F(Layer3DTest, APartThatStopsBeingA3DLayerReleasesItsPlugin)
{
    CFakeLayerEngine<CCountingPlugin> engine;
    // The layer is held only for this statement, so the test itself does not keep the old sprite
    // alive when the type changes.
    ASSERT_TRUE(Layer()->CreatePlugin());
    part->SetType(kSpriteKindCG, 1);
    EXPECT_EQ(part->GetPartsView()->GetSprite(1)->Kind(), kSpriteKindCG);
    EXPECT_EQ(engine.calls, (Strings{"create", "bind 0 5", "unbind 0", "release 0"}));
    EXPECT_TRUE(engine.plugins.empty());
}

TEST_F(Layer3DTest, TheFactoryMakesKind27WithItsPartsNumber)
{
    // Made directly, without a component or an engine. The sprite takes the number 31 from its
    // owner, not the 2 it is stored under, and each place keeps a sprite of its own kind.
    auto ll = common::CInterfacePtr<CLLParts>(new CLLParts(31, nullptr));
    ll->EnsureSprite(kSpriteKind3DLayer, 2);
    SpritePtr sprite = ll->GetSprite(2);
    ASSERT_EQ(sprite->Kind(), kSpriteKind3DLayer);
    EXPECT_EQ(static_cast<C3DLayerSprite*>(sprite.Get())->GetPartsNumber(), 31);
    ll->EnsureSprite(kSpriteKindMovie, 3);
    EXPECT_EQ(ll->GetSprite(3)->Kind(), kSpriteKindMovie);
}

}  // namespace
}  // namespace spritetest
