/*
 * Checks the low-level parts object, whose slots 0 to 3 each hold one sprite, and the sprites that
 * can stand in them. Tests fill slots through ShowCG or GetStateSprite and then ask which slot is
 * shown, what it measures and what it saves. Save blocks are written by hand in the order the
 * loader reads them, and an analyser with nothing left over proves that each field had the right
 * width. EveryKind supplies one sprite per kind to the round-trip, definition and golden tests.
 * The sprites find their pictures only because the fixture adds them before each test.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/file_image.h"
#include "base/sjis_literal.h"
#include "data/ex_reader_factory.h"
#include "parts/core/gui_component.h"
#include "parts/core/gui_model.h"
#include "parts/core/gui_parts_view.h"
#include "parts/core/gui_scene.h"
#include "parts/sprites/cg_detection_sprite.h"
#include "parts/sprites/cg_sprite.h"
#include "parts/sprites/gauge_sprite.h"
#include "parts/sprites/ll_parts.h"
#include "parts/sprites/loop_cg_sprite.h"
#include "parts/sprites/numeral_sprite.h"
#include "parts/sprites/rectangle_detection_sprite.h"
#include "sprite_fixture.h"
#include "sprite_records.h"

namespace spritetest {
namespace {

using namespace partsengine;

using LLHolder = common::CInterfacePtr<CLLParts>;

LLHolder NewLLParts()
{
    return LLHolder(new CLLParts(7, nullptr));
}

// A CG block of the given version: an empty name, mode 0, a zero area.
void WriteEmptyCG(fileimage::CFileImageMaker& out, int version)
{
    out.WriteInt(kSpriteKindCG);
    out.WriteString("");
    // The mode is an int up to version 38 and a single byte from 39. Writing the wrong width would
    // shift every field after it.
    if (version < 39) {
        out.WriteInt(0);
    } else {
        out.WriteChar(0);
    }
    for (int i = 0; i < 4; ++i) {
        out.WriteInt(0);
    }
}

class CLLPartsTest : public CSpriteTest {
protected:
    void SetUp() override
    {
        CSpriteTest::SetUp();
        AddPicture("pic", cgtest::SolidSurface(6, 4, kRed));
        // The names n0 to n11 answer patterns such as "n%d". Tests rely on the sizes: 6 is the
        // width of a slot showing "pic", and four glyphs of 5 make a numeral 20 wide.
        for (int i = 0; i < 12; ++i) {
            AddPicture("n" + std::to_string(i), cgtest::SolidSurface(5, 7, kRed));
        }
        StartGlobal();
    }

    // Asking for the CG kind makes the slot hold a CG sprite, which is what makes the cast valid.
    // A failed ASSERT leaves only this helper, not the calling test, and needs a void return type.
    static void ShowCG(CLLParts& parts, int slot)
    {
        SpritePtr sprite = parts.GetStateSprite(kSpriteKindCG, slot);
        ASSERT_TRUE(static_cast<CCGSprite*>(sprite.Get())->SetCG("pic", 0));
    }
};

// Without fallback a state answers itself even when its slot is empty. With it, state 3 tries slot
// 2 and then slot 1, and state 0 goes to slot 1. In the table only slot 1 has a picture, so {true,
// 3, 1} passes over both 3 and 2.
TEST_F(CLLPartsTest, TheShownStateFallsBackOnlyWhenAsked)
{
    LLHolder parts = NewLLParts();
    ShowCG(*parts.Get(), 1);
    struct Case {
        bool fallback;
        int state;
        int shown;
    };
    const Case cases[] = {
        {false, 3, 3}, {false, 2, 2}, {false, 0, 0}, {true, 3, 1}, {true, 2, 1}, {true, 1, 1}, {true, 0, 1},
    };
    for (const Case& c : cases) {
        parts->SetStateFallback(c.fallback);
        EXPECT_EQ(parts->GetShownState(c.state), c.shown) << c.fallback << " " << c.state;
    }
    // The same questions now get other answers: with a picture in slot 2 state 3 stops there, and
    // state 0 no longer needs slot 1.
    ShowCG(*parts.Get(), 2);
    ShowCG(*parts.Get(), 0);
    parts->SetStateFallback(true);
    EXPECT_EQ(parts->GetShownState(3), 2) << "key-down falls back to on-cursor first";
    EXPECT_EQ(parts->GetShownState(0), 0) << "slot 0 with a picture shows itself";
    EXPECT_EQ(parts->GetStateSpriteWidth(1), 6);
    EXPECT_EQ(parts->GetStateSpriteWidth(3), 0) << "a slot without an engine sprite has no size";
}

// GetSprite fills an empty slot with a CG sprite, while GetStateSprite and EnsureSprite replace
// the sprite when the kind differs.
TEST_F(CLLPartsTest, SlotsHoldTheAskedKindAndUnknownKindsAreCG)
{
    LLHolder parts = NewLLParts();
    for (int slot = 0; slot < kStateSlotCount; ++slot) {
        EXPECT_EQ(parts->GetSprite(slot)->Kind(), kSpriteKindCG) << slot;
    }
    const int kinds[] = {kSpriteKindLoopCG,
                         kSpriteKindHGauge,
                         kSpriteKindVGauge,
                         kSpriteKindNumeral,
                         kSpriteKindRectangleDetection,
                         kSpriteKindCGDetection};
    for (int kind : kinds) {
        EXPECT_EQ(parts->GetStateSprite(kind, 2)->Kind(), kind);
    }
    // Holding a reference keeps the old sprite alive, so a replacement could not land on the same
    // address and pass the comparison by accident.
    SpritePtr held = parts->GetSprite(2);
    parts->EnsureSprite(kSpriteKindCGDetection, 2);
    EXPECT_EQ(parts->GetSprite(2).Get(), held.Get()) << "the same kind is kept";
    parts->EnsureSprite(99, 1);
    EXPECT_EQ(parts->GetSprite(1)->Kind(), kSpriteKindCG);
    parts->EnsureSprite(kSpriteKindConstruction, 1);
    EXPECT_EQ(parts->GetSprite(1)->Kind(), kSpriteKindCG) << "a kind no one makes here";
}

// The block is a fallback byte, the count and then that many slots. A count of 0 is a valid load
// that reads no slots, and a count of 5 fails.
TEST_F(CLLPartsTest, TheSlotCountIsAnIntBeforeVersion39AndAtMostFour)
{
    struct Case {
        int version;
        int count;
        bool result;
    };
    const Case cases[] = {{38, 4, true}, {39, 4, true},  {45, 2, true},
                          {45, 0, true}, {45, 5, false}, {38, 260, true}};
    for (const Case& c : cases) {
        fileimage::CFileImageMaker block;
        block.WriteChar(1);
        if (c.version < 39) {
            block.WriteInt(c.count);
        } else {
            // From version 39 the count is one byte, so the 260 case can exist only in the older
            // layout.
            block.WriteChar(static_cast<int8_t>(c.count));
        }
        // Version 38 counts only the low byte: 260 is 4.
        const int slots = std::min(c.count & 0xFF, 4);
        for (int i = 0; i < slots; ++i) {
            WriteEmptyCG(block, c.version);
        }
        LLHolder parts = NewLLParts();
        // The numeral in slot 3 is a marker. A count of 4 must replace it with a CG, and a count
        // of 2 or 0 must leave it alone.
        parts->EnsureSprite(kSpriteKindNumeral, 3);
        fileimage::CFileImageAnalyser in(block.bytes);
        EXPECT_EQ(parts->Load(c.version, in), c.result) << c.version << " " << c.count;
        if (c.result) {
            // Nothing may be left over: reading the count or a mode at the wrong width for the
            // version would end at another place.
            EXPECT_EQ(in.GetRemaining(), 0u) << c.version << " " << c.count;
            EXPECT_TRUE(parts->GetStateFallback());
            EXPECT_EQ(parts->GetSprite(3)->Kind(), slots > 3 ? kSpriteKindCG : kSpriteKindNumeral)
                << "slots at and above the count keep their sprites";
        }
    }
}

// The block announces one slot of the text kind and goes on in the layout of a CG block. The kind
// alone has to stop the load, since a text sprite is not among those made here.
TEST_F(CLLPartsTest, KindsOfSpritesNotMadeHereFailTheLoad)
{
    fileimage::CFileImageMaker block;
    block.WriteChar(0);
    block.WriteChar(1);
    block.WriteInt(kSpriteKindText);
    block.WriteString("");
    block.WriteChar(0);
    for (int i = 0; i < 4; ++i) {
        block.WriteInt(0);
    }
    LLHolder parts = NewLLParts();
    fileimage::CFileImageAnalyser in(block.bytes);
    EXPECT_FALSE(parts->Load(45, in));
    // Five bytes hold the fallback flag, the count and three of the kind's four bytes.
    fileimage::CFileImageAnalyser cut(block.bytes.data(), 5);
    EXPECT_FALSE(NewLLParts()->Load(45, cut)) << "a kind cut short";
}

// The second argument of LoadEX is the data version. It decides whether the kind is read as a
// number, as in the version 3 tree, or as a quoted name, as in the version 4 tree.
TEST_F(CLLPartsTest, DefinitionKindsByNumberUpToVersion3AndByNameFrom4)
{
    const CEXTree old("*\t通常状態\r\n*\t*\tパーツタイプ = 11\r\n"_sj);
    LLHolder parts = NewLLParts();
    // A numeral is put in slot 1 beforehand, so the CG found afterwards must come from the load
    // and not from an empty slot being filled on request.
    parts->EnsureSprite(kSpriteKindNumeral, 1);
    ASSERT_TRUE(parts->LoadEX(0, 3, old.Tree()));
    EXPECT_EQ(parts->GetSprite(1)->Kind(), kSpriteKindCG) << "11 + 6";
    EXPECT_EQ(parts->GetSprite(2)->Kind(), kSpriteKindCG) << "0 is no sprite kind";

    // The top-level key sets the state fallback, while the kind and the sprite's own keys sit
    // together one level deeper, under the state's name. The value 12 shows that the new sprite is
    // given that same table to read.
    const CEXTree named(
        "*\tクリップ許可 = 1\r\n*\t通常状態\r\n*\t*\tパーツタイプ = \"数字パーツ\"\r\n*\t*\t数値 = 12\r\n"_sj);
    ASSERT_TRUE(parts->LoadEX(0, 4, named.Tree()));
    ASSERT_EQ(parts->GetSprite(1)->Kind(), kSpriteKindNumeral);
    EXPECT_EQ(static_cast<CNumeralSprite*>(parts->GetSprite(1).Get())->GetValue(), 12);
    EXPECT_TRUE(parts->GetStateFallback());
}

// An unknown display type skips only the fields that say where the glyphs come from. The display
// type stays 0 and the name stays "n%d" although the tree names "other", but the value and the
// digit count are still taken.
TEST_F(CLLPartsTest, ANumeralsUnknownDisplayTypeKeepsItsSourceAndTakesTheRest)
{
    CNumeralSprite numeral;
    numeral.SetCG("n%d");
    const CEXTree tree("*\t表示タイプ = 3\r\n*\tＣＧ名 = \"other\"\r\n*\t数値 = 31\r\n*\t桁数 = 4\r\n"_sj);
    ASSERT_TRUE(numeral.LoadEX(0, tree.Tree(), false));
    EXPECT_EQ(numeral.GetDisplayType(), 0);
    EXPECT_EQ(numeral.GetCGName(), "n%d");
    EXPECT_EQ(numeral.GetValue(), 31);
    EXPECT_EQ(numeral.GetDigitCount(), 4);
    EXPECT_FALSE(numeral.GetZeroPadding()) << "a missing key turns padding off";
    // The value 31 has two digits, yet the width follows the digit count of 4: 4 times 5 is 20,
    // with or without padding.
    EXPECT_EQ(numeral.Width(), 20) << "four glyphs of 5";
}

// A slot's empty CG sprite is made only when someone asks for the slot: the frame, saving and dumping pass
// an empty slot by and write what the empty CG sprite would, and a sprite made late starts with the
// suspension the slots were last given.
TEST_F(CLLPartsTest, EmptySlotsAreMadeOnlyWhenAskedFor)
{
    LLHolder parts = NewLLParts();
    // This second object is the control. All its slots are really made, so equal dumps show that
    // an empty slot is written just like an empty CG sprite.
    LLHolder asked = NewLLParts();
    for (int slot = 0; slot < kStateSlotCount; ++slot) {
        asked->GetSprite(slot);
    }
    CGUIModel model;
    SPartsDrawState state;
    // None of the calls from here to the dumps may make a sprite. The PeekSprite loop after them
    // checks this for all of them at once, so it has to stay ahead of the first GetSprite on this
    // object.
    parts->PlaceStates(model, state, 0, 0);
    parts->QueueStateSprites();
    EXPECT_EQ(parts->GetStateSpriteWidth(2), 0);
    EXPECT_EQ(parts->GetShownState(3), 3);

    fileimage::CFileImageMaker saved;
    ASSERT_TRUE(parts->Save(saved));
    fileimage::CFileImageMaker expected;
    // The expected bytes are fallback off, the slot count and one empty CG block per slot, in the
    // layout of the current save version.
    expected.WriteChar(0);
    expected.WriteChar(kStateSlotCount);
    for (int slot = 0; slot < kStateSlotCount; ++slot) {
        WriteEmptyCG(expected, kPartsSaveVersion);
    }
    EXPECT_EQ(saved.bytes, expected.bytes);
    std::string dump;
    std::string askedDump;
    ASSERT_TRUE(parts->Dump("", dump));
    ASSERT_TRUE(asked->Dump("", askedDump));
    EXPECT_EQ(dump, askedDump);
    for (int slot = 0; slot < kStateSlotCount; ++slot) {
        // PeekSprite only looks. GetSprite would create the very sprite whose absence is being
        // checked.
        EXPECT_EQ(parts->PeekSprite(slot), nullptr) << slot;
    }

    // The lambda creates the slot when it is called, so the moment of each call decides which
    // suspension the new sprite starts with.
    auto suspended = [&](int slot) {
        return static_cast<CCGSprite*>(parts->GetSprite(slot).Get())->Surface().IsTextureSuspended();
    };
    parts->SuspendTextures();
    // Slot 2 is made here, after the suspension, and must be born suspended.
    EXPECT_TRUE(suspended(2));
    EXPECT_FALSE(suspended(0)) << "slot 0 is never suspended";
    parts->ResumeTextures();
    // Slot 3 is first made after the resume and starts awake, while slot 2 already existed and had
    // to be resumed itself.
    EXPECT_FALSE(suspended(3));
    EXPECT_FALSE(suspended(2));
    EXPECT_NE(parts->PeekSprite(2), nullptr);
    // Slot 1 was never asked for, so suspending and resuming must not have made it either.
    EXPECT_EQ(parts->PeekSprite(1), nullptr);
}

TEST_F(CLLPartsTest, PartsViewsMakeThisObjectAndItsLoadsFollowTheComponentsSuspension)
{
    // The factory is process-wide, so the earlier one is kept and put back as soon as the object
    // is made. That happens before the first ASSERT, which could otherwise leave the test with the
    // factory still changed.
    const LLPartsFactory before = GetLLPartsFactory();
    InstallLLPartsFactory();
    auto component = std::make_shared<CGUIComponent>(5, nullptr, nullptr, nullptr);
    LLPartsPtr made = MakeLLParts(*component);
    SetLLPartsFactory(before);
    // The view's interface does not tell who made the object. Only a cast that succeeds shows that
    // the installed factory did.
    auto* parts = dynamic_cast<CLLParts*>(made.Get());
    ASSERT_NE(parts, nullptr);
    EXPECT_EQ(parts->GetPartsNumber(), 5);

    fileimage::CFileImageMaker block;
    block.WriteChar(0);
    block.WriteChar(2);
    // The picture goes into slot 1 because slot 0 is never suspended and would prove nothing.
    WriteEmptyCG(block, 45);
    block.WriteInt(kSpriteKindCG);
    block.WriteString("pic");
    block.WriteChar(0);
    for (int i = 0; i < 4; ++i) {
        block.WriteInt(0);
    }
    // The flag is set after the object was made and before the load, so the object has to ask its
    // component while loading instead of remembering an earlier answer.
    component->Model().textureSuspend = true;
    fileimage::CFileImageAnalyser in(block.bytes);
    ASSERT_TRUE(parts->Load(45, in));
    auto* cg = static_cast<CCGSprite*>(parts->GetSprite(1).Get());
    EXPECT_TRUE(cg->Surface().IsTextureSuspended());
    EXPECT_EQ(cg->Surface().GetEngineSprite()->textureSuspended, 1);
}

// A save being loaded can name parents in a loop before anything checks its links.
TEST_F(CLLPartsTest, ALoadFollowsTheSuspensionOfParentsThatLoop)
{
    const LLPartsFactory before = GetLLPartsFactory();
    InstallLLPartsFactory();
    // Component 20 names 21 as its parent and 21 names 20. The round without suspension is the
    // harder one: no suspended parent ends the search early, so the walk up the parents has to
    // stop by itself.
    for (const bool suspended : {false, true}) {
        // A new scene for each round keeps the links, flags and sprites of the first from reaching
        // the second.
        CGUIScene scene;
        const auto a = scene.GetComponent(20);
        const auto b = scene.GetComponent(21);
        ASSERT_TRUE(a && b && a->GetPartsView() != nullptr);
        a->Model().parentNumber = 21;
        b->Model().parentNumber = 20;
        // Only the parent carries the flag. The sprite loaded into component 20 must take the
        // suspension over from component 21.
        b->Model().textureSuspend = suspended;
        auto* parts = dynamic_cast<CLLParts*>(a->GetPartsView()->GetLLParts().Get());
        ASSERT_NE(parts, nullptr);
        fileimage::CFileImageMaker block;
        block.WriteChar(0);
        block.WriteChar(2);
        WriteEmptyCG(block, 45);
        WriteEmptyCG(block, 45);
        fileimage::CFileImageAnalyser in(block.bytes);
        ASSERT_TRUE(parts->Load(45, in));
        auto* cg = static_cast<CCGSprite*>(parts->GetSprite(1).Get());
        EXPECT_EQ(cg->Surface().IsTextureSuspended(), suspended);
    }
    SetLLPartsFactory(before);
}

TEST_F(CLLPartsTest, SoundCuesFollowTheirNames)
{
    LLHolder parts = NewLLParts();
    // The second argument is the state slot: 3 feeds the key-down cue and 2 the on-cursor cue.
    parts->SetSoundName("click", 3);
    ISound* cue = parts->GetKeyDownCue();
    ASSERT_NE(cue, nullptr);
    parts->SetSoundName("click", 3);
    EXPECT_EQ(parts->GetKeyDownCue(), cue) << "an unchanged name keeps the cue";
    parts->SetSoundName("over", 2);
    EXPECT_NE(parts->GetOnCursorCue(), nullptr);
    // An empty name takes the cue away, so callers of the getter must expect null.
    parts->SetSoundName("", 3);
    EXPECT_EQ(parts->GetKeyDownCue(), nullptr);
    // No result is checked here; the call only has to return while the key-down state has no cue.
    parts->PlaySound();
    parts->SetSoundName("normal", 1);
    EXPECT_EQ(parts->GetSoundName(1), "normal");
}

TEST_F(CLLPartsTest, OnlyTheShownSlotIsVisibleAndHitAreasFollowTheSize)
{
    LLHolder parts = NewLLParts();
    ShowCG(*parts.Get(), 1);
    ShowCG(*parts.Get(), 2);
    auto area = parts->GetStateSprite(kSpriteKindRectangleDetection, 3);
    // Slots 1 and 2 both have pictures, so the current state alone decides that slot 2 is used and
    // slot 1 is switched off.
    parts->SetCurrentState(2);
    CGUIModel model;
    model.mipmap = true;
    // The last two arguments are the size handed down by the layout. The new hit area starts at 0
    // by 0 and so ends up 4 by 3.
    parts->PlaceStates(model, StateAt(0, 0), 4, 3);
    auto one = static_cast<CCGSprite*>(parts->GetSprite(1).Get());
    auto two = static_cast<CCGSprite*>(parts->GetSprite(2).Get());
    EXPECT_EQ(one->Surface().GetEngineSprite()->use, 0);
    EXPECT_EQ(two->Surface().GetEngineSprite()->use, 1);
    EXPECT_EQ(two->Surface().GetEngineSprite()->mipMap, 1);
    EXPECT_FALSE(two->IsDirty()) << "cleared after the draw";
    EXPECT_EQ(area->Width(), 4) << "a new hit area grows by what the layout hands down";
    EXPECT_EQ(area->Height(), 3);
}

// Every kind made here, set to values other than its defaults.
std::vector<std::pair<const char*, SpritePtr>> EveryKind()
{
    // GoldenDumpLines matches its expected texts to this list by position, so a kind added or
    // moved here has to be added or moved there too.
    std::vector<std::pair<const char*, SpritePtr>> out;
    auto cg = common::CInterfacePtr<CCGSprite>(new CCGSprite);
    cg->SetCG("pic", 1);
    cg->SetSurfaceArea(1, 2, 3, 4);
    // Detach gives up the typed holder's reference for the SpritePtr to take over, so the sprite
    // outlives the local holder.
    out.emplace_back("cg", SpritePtr(cg.Detach()));
    auto loop = common::CInterfacePtr<CLoopCGSprite>(new CLoopCGSprite);
    // The sequence starts at 2, has 3 pictures and shows each for 120 milliseconds, so it uses n2,
    // n3 and n4.
    loop->SetSequence("n%d", 2, 3, 120);
    // The negative height is there to show that the sign survives saving and dumping.
    loop->SetSurfaceArea(0, 1, 2, -3);
    out.emplace_back("loop", SpritePtr(loop.Detach()));
    auto h = common::CInterfacePtr<CHGaugeSprite>(new CHGaugeSprite);
    h->SetCG("pic");
    // The numerator comes first: this is 30 of 80, although the dump writes the denominator before
    // it.
    h->SetFraction(30, 80);
    h->SetReverse(true);
    h->SetSurfaceArea(1, 1, 4, 2);
    out.emplace_back("hgauge", SpritePtr(h.Detach()));
    auto v = common::CInterfacePtr<CVGaugeSprite>(new CVGaugeSprite);
    v->SetCG("pic");
    v->SetFraction(0.5f, 2);
    out.emplace_back("vgauge", SpritePtr(v.Detach()));
    auto numeral = common::CInterfacePtr<CNumeralSprite>(new CNumeralSprite);
    // Three widths are given, and the dump lists twelve with the missing ones as 0.
    numeral->SetCGStrip("n0", {5, 4, 3});
    numeral->SetValue(-4321);
    numeral->SetCommaDisplay(true);
    numeral->SetCharSpace(2);
    numeral->SetDigitCount(6);
    numeral->SetZeroPadding(false);
    numeral->SetSurfaceArea(0, 0, 9, 0);
    out.emplace_back("numeral", SpritePtr(numeral.Detach()));
    auto rect = common::CInterfacePtr<CRectangleDetectionSprite>(new CRectangleDetectionSprite);
    // The corners run upper left, upper right, lower left, lower right, not round the edge. The
    // fractions .5 and .25 are exact in a float, so their six printed decimals are exact too.
    const SPoint2 corners[4] = {{1.5f, 2}, {40, 0}, {0, 30}, {41, 31.25f}};
    rect->SetQuadrilateral(corners);
    rect->SetSurfaceArea(3, 4, 5, 6);
    out.emplace_back("rectangle", SpritePtr(rect.Detach()));
    auto area = common::CInterfacePtr<CCGDetectionSprite>(new CCGDetectionSprite);
    area->SetCG("pic");
    area->SetSurfaceArea(-1, 0, 2, 0);
    out.emplace_back("cg area", SpritePtr(area.Detach()));
    return out;
}

// Comparing bytes as well as dumps catches a field that is loaded but written back differently.
// Each block is then cut at several lengths, and no shortened one may load.
TEST_F(CLLPartsTest, EveryKindSavesLoadsAndSavesTheSameBytes)
{
    for (const auto& [name, sprite] : EveryKind()) {
        const std::vector<uint8_t> bytes = SaveOf(*sprite.Get());
        LLHolder owner = NewLLParts();
        SpritePtr back = MakeSprite(sprite->Kind(), *owner.Get());
        fileimage::CFileImageAnalyser in(bytes);
        ASSERT_TRUE(back->Load(kPartsSaveVersion, in, false)) << name;
        EXPECT_EQ(in.GetRemaining(), 0u) << name;
        EXPECT_EQ(SaveOf(*back.Get()), bytes) << name;
        EXPECT_EQ(DumpOf(*back.Get()), DumpOf(*sprite.Get())) << name;
        // The step is a seventh of the block and at least 1: a block of 40 bytes is cut at 0, 5,
        // 10 and so on up to 35. The full length is never reached, as it would load.
        for (size_t cut = 0; cut < bytes.size(); cut += std::max<size_t>(1, bytes.size() / 7)) {
            fileimage::CFileImageAnalyser shortened(bytes.data(), cut);
            SpritePtr partial = MakeSprite(sprite->Kind(), *owner.Get());
            EXPECT_FALSE(partial->Load(kPartsSaveVersion, shortened, false)) << name << " cut at " << cut;
        }
    }
}

TEST_F(CLLPartsTest, EveryKindsDumpReadsBackAsDefinitionData)
{
    for (const auto& [name, sprite] : EveryKind()) {
        // The prefix puts every line one level deep, which is the shape of the trees written by
        // hand in the other LoadEX tests.
        const CEXTree tree(DumpOf(*sprite.Get(), "*\t"));
        LLHolder owner = NewLLParts();
        SpritePtr back = MakeSprite(sprite->Kind(), *owner.Get());
        ASSERT_TRUE(back->LoadEX(0, tree.Tree(), false)) << name;
        EXPECT_EQ(DumpOf(*back.Get()), DumpOf(*sprite.Get())) << name;
    }
}

// Round trips cannot notice a change made alike in the writer and the reader. These fixed texts
// can, and they pin key names, order, spacing and number format.
TEST_F(CLLPartsTest, GoldenDumpLines)
{
    const auto kinds = EveryKind();
    // Neighbouring pieces join into one literal, and the suffix on any of them applies to the
    // whole, so only a comma outside the quotes ends an entry.
    const std::vector<std::string> expected = {
        "ＣＧ名 = \"pic\"\r\n変形 = 1\r\nサーフェイスエリア = [1, 2, 3, 4]\r\n"_sj,
        "ＣＧ名 = \"n%d\"\r\n開始番号 = 2\r\n枚数 = 3\r\n表示ミリ秒 = 120\r\nサーフェイスエリア = [0, 1, 2, -3]\r\n"_sj,
        "ＣＧ名 = \"pic\"\r\n分母 = 80.000000\r\n分子 = 30.000000\r\n反転 = 1\r\nサーフェイスエリア = [1, 1, 4, 2]\r\n"_sj,
        "ＣＧ名 = \"pic\"\r\n分母 = 2.000000\r\n分子 = 0.500000\r\n反転 = 0\r\nサーフェイスエリア = [0, 0, 0, 0]\r\n"_sj,
        "ＣＧ名 = \"n0\"\r\n表示タイプ = 1\r\n幅リスト = [5, 4, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, ]\r\n数値 = "_sj
        "-4321\r\n"
        "コンマ表示 = 1\r\n字間隔 = 2\r\nフォントタイプ = 0\r\nフォントサイズ = 16\r\nフォント色 = [255, "_sj
        "255, 255]\r\n"
        "フォント太さ = 0.000000\r\nフォント縁取り = 0.000000\r\nフォント縁取り色 = [0, 0, 0]\r\n全角 = "_sj
        "0\r\n桁数 = 6\r\n"_sj
        "ゼロパディング = 0\r\nサーフェイスエリア = [0, 0, 9, 0]\r\n"_sj,
        "矩形モード = 0\r\n左上 = [1.500000, 2.000000]\r\n右上 = [40.000000, 0.000000]\r\n左下 = [0.000000, "_sj
        "30.000000]\r\n"
        "右下 = [41.000000, 31.250000]\r\nサーフェイスエリア = [3, 4, 5, 6]\r\n"_sj,
        "ＣＧ名 = \"pic\"\r\nサーフェイスエリア = [-1, 0, 2, 0]\r\n"_sj,
    };
    // This has to stop the test, because the loop below indexes both lists with the same counter.
    ASSERT_EQ(kinds.size(), expected.size());
    for (size_t i = 0; i < kinds.size(); ++i) {
        EXPECT_EQ(DumpOf(*kinds[i].second.Get()), expected[i]) << kinds[i].first;
    }
    CCGSprite quoted;
    EXPECT_EQ(DumpOf(quoted, "*\t"),
              "*\tＣＧ名 = \"\"\r\n*\t変形 = 0\r\n*\tサーフェイスエリア = [0, 0, 0, 0]\r\n"_sj);
}

// Slots 1, 2 and 3 get three different kinds and slot 0 stays empty, so the trip covers made and
// unmade slots together.
TEST_F(CLLPartsTest, TheLowLevelPartsRoundTrip)
{
    LLHolder parts = NewLLParts();
    parts->SetStateFallback(true);
    ShowCG(*parts.Get(), 1);
    auto numeral = static_cast<CNumeralSprite*>(parts->GetStateSprite(kSpriteKindNumeral, 2).Get());
    numeral->SetCG("n%d");
    numeral->SetValue(905);
    auto gauge = static_cast<CHGaugeSprite*>(parts->GetStateSprite(kSpriteKindHGauge, 3).Get());
    ASSERT_TRUE(gauge->SetCG("pic"));
    gauge->SetFraction(1, 4);

    fileimage::CFileImageMaker saved;
    ASSERT_TRUE(parts->Save(saved));
    LLHolder back = NewLLParts();
    fileimage::CFileImageAnalyser in(saved.bytes);
    ASSERT_TRUE(back->Load(kPartsSaveVersion, in));
    EXPECT_EQ(in.GetRemaining(), 0u);
    fileimage::CFileImageMaker again;
    ASSERT_TRUE(back->Save(again));
    EXPECT_EQ(again.bytes, saved.bytes);

    std::string dump;
    ASSERT_TRUE(parts->Dump("", dump));
    // Cutting at the first picture name leaves only the head of the dump: the fallback line, then
    // the normal state, which is slot 1 and not slot 0.
    EXPECT_EQ(dump.substr(0, dump.find("ＣＧ名"_sj)),
              "クリップ許可 = 1\r\n通常状態\r\n*\tパーツタイプ = \"ＣＧパーツ\"\r\n*\t"_sj);
    EXPECT_NE(dump.find("オンカーソル状態\r\n*\tパーツタイプ = \"数字パーツ\"\r\n*\tＣＧ名 = \"n%d\"\r\n"_sj),
              std::string::npos);
    EXPECT_NE(dump.find("キーダウン状態\r\n*\tパーツタイプ = \"横ゲージパーツ\"\r\n"_sj), std::string::npos);

    std::string nested;
    // The indented dump is the one to be read back. The object made from it is dumped without a
    // prefix, so that the two texts can be compared directly.
    ASSERT_TRUE(parts->Dump("*\t", nested));
    const CEXTree tree(nested);
    LLHolder fromEX = NewLLParts();
    // Version 4 is needed here because the dump writes the kinds by name.
    ASSERT_TRUE(fromEX->LoadEX(0, 4, tree.Tree()));
    std::string reread;
    ASSERT_TRUE(fromEX->Dump("", reread));
    EXPECT_EQ(reread, dump);
}

}  // namespace
}  // namespace spritetest
