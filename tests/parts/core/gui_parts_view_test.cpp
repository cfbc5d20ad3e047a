/*
 * Checks how a part's view keeps one sprite for each of its state slots, which slot it shows, and
 * how the part's model reaches the low-level parts. Tests fetch parts by number from a controller
 * stack and read the outcome from recording sprites instead of a drawn picture. Operations on a
 * view act at once, while a model change such as a sound name is seen by the low-level parts only
 * after a stack update. The last tests cover a part that loses its view and one built from
 * definition text.
 */
#include "parts/core/gui_parts_view.h"

#include <gtest/gtest.h>

#include <memory>

#include "base/ex_reader.h"
#include "base/sjis_literal.h"
#include "data/ex_reader_factory.h"
#include "parts/core/gui_component.h"
#include "parts/core/gui_controller_stack.h"
#include "parts/core/projection.h"
#include "support/recording_parts_sprites.h"

namespace partsengine {
namespace {

using partstest::CRecordingLLParts;
using partstest::CRecordingSprite;

class GUIPartsViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Screen size and projection are shared by the whole process, so they are in place before
        // the stack exists, and the size is cleared again only after the stack is gone.
        SetPartsScreenSize(1280, 720);
        CreateDefaultProjection(1280, 720);
        stack = std::make_unique<CGUIControllerStack>();
        // The second argument is the new layer's root number, so the tests use part numbers other
        // than 10 and 11.
        stack->PushLayer(11, 10, -1);
    }
    void TearDown() override
    {
        stack.reset();
        SetPartsScreenSize(0, 0);
    }
    // Asking for a number not used before gives a new part, so tests need no step that creates
    // one.
    CGUIComponent& Part(int32_t n) { return *stack->GetComponent(n); }
    CGUIPartsView& View(int32_t n) { return *Part(n).GetPartsView(); }
    // The cast is unchecked. It relies on the sprites member being alive, which makes the views
    // work on recording low-level parts.
    CRecordingLLParts& LL(int32_t n) { return *static_cast<CRecordingLLParts*>(View(n).GetLLParts().Get()); }
    // The elapsed time is 16, the value a shown sprite has in its ticked field after one frame.
    void Frame() { stack->Update(16, 16, true, 1.0f, 1.0f); }

    // Declared before the stack so that it is destroyed after it, even if TearDown had not reset
    // the stack.
    partstest::CRecordingPartsScope sprites;
    std::unique_ptr<CGUIControllerStack> stack;
};

TEST_F(GUIPartsViewTest, AFreshPartIsACGPartInEverySlot)
{
    // 16 is the type of the view itself, while 17 below is the CG kind of the sprite in a slot.
    EXPECT_EQ(Part(1).GetView()->GetViewType(), 16);
    for (int32_t slot = 0; slot < 4; ++slot) {
        EXPECT_EQ(Part(1).GetPartsType(slot), 17) << slot;
    }
    EXPECT_EQ(View(1).GetState(), 1);
}

TEST_F(GUIPartsViewTest, TheFirstOperationOfAKindReplacesTheSlotsSprite)
{
    // Holding the old sprite keeps its address from being reused, so the pointer comparison below
    // cannot match by accident.
    SpritePtr cg = View(1).GetStateSprite(kSpriteKindCG, 1);
    Part(1).SetType(kSpriteKindText, 1);
    EXPECT_EQ(Part(1).GetPartsType(1), 19);
    EXPECT_EQ(Part(1).GetPartsType(2), 17);
    EXPECT_TRUE(Part(1).HasType(19, 1));
    // Slot 1 holds text by now, so asking for a CG sprite replaces it again instead of finding the
    // first one.
    SpritePtr back = View(1).GetStateSprite(kSpriteKindCG, 1);
    EXPECT_EQ(back->Kind(), 17);
    EXPECT_NE(back.Get(), cg.Get()) << "an old kind's sprite and its values are gone";
    // The same kind again keeps the sprite.
    EXPECT_EQ(View(1).GetStateSprite(kSpriteKindCG, 1).Get(), back.Get());
}

TEST_F(GUIPartsViewTest, SlotsOutsideZeroToThreeReadAsMissingAndChangeNothing)
{
    // The shown slot gets a width of 30, so an outside slot that was wrongly mapped to it would
    // read 30 instead of 0.
    LL(1).Sprite(1)->hasSprite = true;
    LL(1).Sprite(1)->width = 30;
    // The nearest values on either side of the valid range 0 to 3.
    for (int32_t slot : {-1, 4}) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(Part(1).GetPartsType(slot), -1);
        EXPECT_EQ(View(1).GetWidth(slot), 0);
        EXPECT_EQ(View(1).GetHeight(slot), 0);
        EXPECT_FALSE(View(1).GetStateSprite(kSpriteKindText, slot));
        EXPECT_FALSE(View(1).HitTest(1, 1, slot));
        View(1).EnsureSlotKind(kSpriteKindText, slot);
        Part(1).SetType(kSpriteKindText, slot);
        // A state outside the slots is ignored, not clamped: asking for 4 leaves state 1 and does
        // not select 3.
        View(1).SetState(slot);
        EXPECT_EQ(View(1).GetState(), 1);
    }
    for (int32_t slot = 0; slot < 4; ++slot) {
        EXPECT_EQ(Part(1).GetPartsType(slot), 17);
    }
    EXPECT_EQ(View(1).GetWidth(1), 30);
}

TEST_F(GUIPartsViewTest, ASlotSpriteComesAsItsKindAndNothingOutsideTheSlots)
{
    CSlotSprite<CRecordingSprite> text = View(1).GetSlotSprite<CRecordingSprite>(kSpriteKindText, 2);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->Kind(), kSpriteKindText);
    EXPECT_EQ(Part(1).GetPartsType(2), kSpriteKindText);
    EXPECT_EQ(text.Get(), LL(1).Sprite(2));
    // The holder keeps the sprite after a later operation replaced it.
    CSlotSprite<CRecordingSprite> gauge = View(1).GetSlotSprite<CRecordingSprite>(kSpriteKindHGauge, 2);
    EXPECT_EQ(text->Kind(), kSpriteKindText);
    EXPECT_EQ(gauge->Kind(), kSpriteKindHGauge);
    // The last value lies far past the slots, so a lookup without a range check would not just
    // touch a neighbour.
    for (int32_t slot : {-1, 4, 1 << 30}) {
        EXPECT_FALSE(View(1).GetSlotSprite<CRecordingSprite>(kSpriteKindNumeral, slot)) << slot;
    }
    // A sprite of the kind but of another class is not handed out as that class.
    struct COtherClass : CRecordingSprite {
        using CRecordingSprite::CRecordingSprite;
    };
    EXPECT_FALSE(View(1).GetSlotSprite<COtherClass>(kSpriteKindHGauge, 2));
    // The two replacements in slot 2 and the refused requests leave the other slots with their CG
    // sprites.
    for (int32_t slot : {0, 1, 3}) {
        EXPECT_EQ(Part(1).GetPartsType(slot), kSpriteKindCG) << slot;
    }
}

// A state without a picture falls back step by step, 3 to 2 to 1, and the restart depends on the
// state reached, not on the one asked for.
TEST_F(GUIPartsViewTest, StatesFallBackAndRestartOnlyOnAChange)
{
    CRecordingLLParts& ll = LL(1);
    ll.Sprite(1)->hasSprite = true;
    View(1).SetState(3);
    EXPECT_EQ(View(1).GetState(), 1) << "no key-down or on-cursor sprite: normal";
    EXPECT_EQ(ll.Sprite(1)->restarts, 0);
    // Now the request for 3 stops at 2, which differs from the shown 1, so that sprite restarts
    // once. The later request for 2 changes nothing and leaves the count at 1.
    ll.Sprite(2)->hasSprite = true;
    View(1).SetState(3);
    EXPECT_EQ(View(1).GetState(), 2);
    EXPECT_EQ(ll.Sprite(2)->restarts, 1);
    View(1).SetState(2);
    EXPECT_EQ(ll.Sprite(2)->restarts, 1);
}

TEST_F(GUIPartsViewTest, AStateLockHoldsTheStateAndShowsEveryStateAsAsked)
{
    // SetState reads the lock from the model at once, but the low-level parts lose their fallback
    // only with the next frame.
    Part(1).Model().stateLock = true;
    View(1).SetState(2);
    EXPECT_EQ(View(1).GetState(), 1);
    Frame();
    EXPECT_FALSE(LL(1).GetStateFallback());
    Part(1).Model().stateLock = false;
    Frame();
    EXPECT_TRUE(LL(1).GetStateFallback());
}

TEST_F(GUIPartsViewTest, APartThatTakesNoClicksShowsItsPlainParentsState)
{
    Part(1).AddChild(2);
    Part(1).Model().clickAllowed = true;
    // Both parts need a picture in slot 2, or state 2 would fall back to 1 and the copied state
    // could not be told from the default.
    LL(1).Sprite(2)->hasSprite = true;
    LL(2).Sprite(2)->hasSprite = true;
    View(1).SetState(2);
    Part(2).Model().clickAllowed = false;
    Frame();
    EXPECT_EQ(View(2).GetState(), 2);
    View(1).SetState(1);
    Frame();
    EXPECT_EQ(View(2).GetState(), 1);
    // Once the child takes clicks itself it keeps its own state, 1, although the parent goes to 2.
    Part(2).Model().clickAllowed = true;
    View(1).SetState(2);
    Frame();
    EXPECT_EQ(View(2).GetState(), 1);
}

TEST_F(GUIPartsViewTest, EachFrameTicksSetsSoundsAndShowsOnlyTheShownSlot)
{
    Part(1).Model().soundNames[2] = "over";
    Frame();
    CRecordingLLParts& ll = LL(1);
    EXPECT_EQ(ll.GetSoundName(2), "over");
    EXPECT_EQ(ll.Sprite(1)->ticked, 16);
    EXPECT_EQ(ll.Sprite(0)->ticked, 0) << "slot 0 is kept but never drawn";
    EXPECT_TRUE(ll.Sprite(1)->drawnVisible);
    EXPECT_FALSE(ll.Sprite(2)->drawnVisible);
    // The second frame passes the same name again, and the change count must stay at 1.
    Frame();
    EXPECT_EQ(ll.soundChanges, 1) << "an unchanged name keeps its cue";
}

TEST_F(GUIPartsViewTest, HitsGoToTheShownSlotsSprite)
{
    CRecordingLLParts& ll = LL(1);
    ll.Sprite(1)->hasSprite = true;
    // A 10 by 10 picture: (5, 5) lies inside it and (15, 5) is past its right edge.
    ll.Sprite(1)->width = ll.Sprite(1)->height = 10;
    EXPECT_TRUE(Part(1).HitTest(5, 5, 3)) << "key-down falls back to the normal sprite";
    EXPECT_FALSE(Part(1).HitTest(15, 5, 1));
}

TEST_F(GUIPartsViewTest, ANegativeTypeLeavesThePartWithoutAView)
{
    // The slot number does not limit this: a negative type takes the whole view away, so type
    // queries give -1 and hits fail.
    Part(1).SetType(-1, 1);
    EXPECT_EQ(Part(1).GetView(), nullptr);
    EXPECT_EQ(Part(1).GetPartsType(1), -1);
    EXPECT_FALSE(Part(1).HitTest(0, 0, 1));
    // After a frame the part has a parts view again, with CG in slot 1 as on a fresh part.
    Frame();
    ASSERT_NE(Part(1).GetPartsView(), nullptr);
    EXPECT_EQ(Part(1).GetPartsType(1), 17);
}

TEST_F(GUIPartsViewTest, APartBuiltFromDefinitionTakesItsTypeByNameOrOldNumber)
{
    struct Case {
        int32_t exVersion;
        std::string typeLine;
        bool loads;
    };
    // Version 4 definitions name the type and version 3 ones give a number, where 10 loads and 11
    // does not. A known name of another kind fails just like an unknown one.
    const Case cases[] = {
        {4, "* *\tパーツタイプ = \"低レベルパーツ\"\r\n"_sj, true},
        {3, "* *\tパーツタイプ = 10\r\n"_sj, true},
        {4, "* *\tパーツタイプ = \"ＣＧパーツ\"\r\n"_sj, false},
        {4, "* *\tパーツタイプ = \"ないパーツ\"\r\n"_sj, false},
        {3, "* *\tパーツタイプ = 11\r\n"_sj, false},
    };
    for (const Case& c : cases) {
        const std::string text =
            "P\r\n* 表示 = 1\r\n* アルファクリッパー = \"p7\"\r\n* 種類別情報\r\n"_sj + c.typeLine;
        auto reader =
            exfile::CreateReaderFromText(reinterpret_cast<const uint8_t*>(text.data()), text.size());
        ASSERT_TRUE(reader);
        auto* root = dynamic_cast<IEXTreeReader*>(reader.Get());
        CGUIComponent& part = Part(5);
        // Read anew for each case, because part 5 is used throughout and each load adds one more
        // user to what the earlier cases left.
        const int32_t clipperUsers = stack->Registry().AlphaClippers().GetUserCount(7);
        // The resolver turns the clipper name p7 into number 7 and any other name into 0.
        EXPECT_EQ(part.LoadTypeInfo(45, c.exVersion, common::CEXTreeReader(root->FindEntry("P")),
                                    [](const std::string& name) { return name == "p7" ? 7 : 0; }),
                  c.loads)
            << c.typeLine;
        // The common entries come before the type in the text and are applied even when the type
        // is refused; only the view is then missing.
        EXPECT_TRUE(part.Model().shown);
        EXPECT_EQ(stack->Registry().AlphaClippers().GetUserCount(7), clipperUsers + 1);
        EXPECT_EQ(part.GetView() != nullptr, c.loads);
    }
}

}  // namespace
}  // namespace partsengine
