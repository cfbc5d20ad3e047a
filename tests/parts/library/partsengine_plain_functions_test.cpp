// The plain parts functions over real low-level parts: CGs from a memory
// archive the test fills, text from a font pack, through the dispatcher.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/sjis_literal.h"
#include "graphics/graph_engine.h"
#include "graphics/sprite_engine.h"
#include "graphics/sprite_engine_component.h"
#include "graphics/sprite_engine_fixture.h"
#include "parts/core/gui_parts_view.h"
#include "parts/sprites/cg_sprite.h"
#include "parts/sprites/gauge_sprite.h"
#include "parts/sprites/ll_parts.h"
#include "parts/sprites/loop_cg_sprite.h"
#include "parts/sprites/numeral_sprite.h"
#include "parts/sprites/rectangle_detection_sprite.h"
#include "parts/sprites/text_fixture.h"
#include "partsengine_fixture.h"
#include "support/gpu_engine_fixture.h"

namespace partslibtest {
namespace {

// Values that KindOf is expected to return for a slot. A slot no function has addressed yet also
// reads as kCG, so that value alone does not prove a CG was ever set there.
constexpr int kCG = 17;
constexpr int kLoopCG = 18;
constexpr int kText = 19;
constexpr int kHGauge = 20;
constexpr int kVGauge = 21;
constexpr int kNumeral = 22;
constexpr int kRectHit = 23;
constexpr int kCGHit = 25;

// The CG manager, the text surfaces and the pictures of the sprite tests,
// started beside the library's fixture.
class CPictures : public spritetest::CTextPartsTest {
public:
    // Called by hand because this fixture is a member of another fixture, so googletest does not
    // drive its SetUp and TearDown. Each Start needs one matching Stop.
    void Start()
    {
        SetUp();
        AddPicture("red", cgtest::SolidSurface(4, 2, {255, 0, 0, 255}));
        AddPicture("green", cgtest::SolidSurface(6, 3, {0, 255, 0, 255}));
        // Frame n is 2 + n pixels wide, so a width tells which frame is shown: frame2 is 4 wide.
        // The d glyphs all have width 3, so a number of k digits is 3 * k wide. Both series end at
        // 11, which makes frame12 a missing picture.
        for (int n = 0; n < 12; ++n) {
            AddPicture("frame" + std::to_string(n), cgtest::SolidSurface(2 + n, 5, {0, 0, 255, 255}));
            AddPicture("d" + std::to_string(n), cgtest::SolidSurface(3, 7, {9, 9, 9, 255}));
        }
        AddPicture("wide", cgtest::SolidSurface(40, 20, {0, 0, 255, 255}));
        AddPicture("bar", cgtest::SolidSurface(40, 20, {0, 255, 0, 255}));
        // Wide enough for twelve glyphs of widths 1 to 12, which add up to 78.
        AddPicture("strip", cgtest::SolidSurface(100, 8, {1, 2, 3, 255}));
        // The name that the format "100%%frame%02d" yields for 7, with a single percent sign.
        AddPicture("100%frame07", cgtest::SolidSurface(1, 1, {0, 0, 0, 255}));
        StartGlobal();
    }
    void Stop() { TearDown(); }
    // Empty, and needed only because googletest declares TestBody pure virtual: without it
    // CPictures could not be a member object.
    void TestBody() override {}
    using CGManagerTest::LogTexts;
};

// Runs script functions by number against real sprites and looks at the result from two sides:
// through the matching reader function and directly in the sprite object of a slot.
class PlainPartsFunctions : public PartsEngineTest {
protected:
    void SetUp() override
    {
        // The pictures start before the library fixture and stop after it, so CG and text services
        // are there for the whole life of the parts.
        pictures_.Start();
        PartsEngineTest::SetUp();
        // The factory in force after the base SetUp is kept here before the real one replaces it.
        // Reading it any earlier would miss what the base fixture installs.
        recording_ = partsengine::GetLLPartsFactory();
        partsengine::InstallLLPartsFactory();
    }
    void TearDown() override
    {
        PartsEngineTest::TearDown();
        // Puts the saved factory back so the next test does not inherit the real one.
        partsengine::SetLLPartsFactory(recording_);
        pictures_.Stop();
    }

    // Gives a borrowed pointer, or null when no part has that number. KindOf and SpriteIn
    // dereference it unchecked, so they need a part that already exists.
    partsengine::CGUIComponent* Find(int number) { return Engine().MainScene().FindComponent(number).get(); }
    int KindOf(int number, int slot) { return Find(number)->GetPartsType(slot); }
    // The cast is not checked: Sprite must match the kind the slot has at this moment. The pointer
    // does not own the sprite, so fetch it again once a call may have turned the slot into another
    // kind.
    template <class Sprite>
    Sprite* SpriteIn(int number, int slot)
    {
        partsengine::SpritePtr sprite = Find(number)->GetPartsView()->GetSprite(slot);
        return static_cast<Sprite*>(sprite.Get());
    }
    // Matches any part of any line logged so far. Lines from earlier calls in the same test count
    // too, so an expected text should hold a name that has not failed before.
    bool Logged(const std::string& text)
    {
        for (const std::string& line : pictures_.LogTexts()) {
            if (line.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    // Calls a surface area getter and returns its four outputs. Script slots 0-3 are overwritten
    // with -99 first, so a getter that writes nothing returns four times -99 and cannot be
    // mistaken for one that wrote zeros.
    std::vector<int> Area(int function, int number, int slot)
    {
        for (int i = 0; i < 4; ++i) {
            Slot(i) = -99;
        }
        Run(function, Int(number), Ref(typecode::kRefInt, 0), Ref(typecode::kRefInt, 1),
            Ref(typecode::kRefInt, 2), Ref(typecode::kRefInt, 3), Int(slot));
        return {Slot(0), Slot(1), Slot(2), Slot(3)};
    }
    // The ten references of a font record in slots 0-9.
    std::vector<ryn3vm::ScriptArgument> FontRefs()
    {
        // References 5 and 9 are floats, for the weight and the edge weight; the others are ints.
        // Each slot starts at -7 so that an untouched one can be recognised.
        std::vector<ryn3vm::ScriptArgument> refs;
        for (int i = 0; i < 10; ++i) {
            Slot(i) = -7;
            refs.push_back(Ref(i == 5 || i == 9 ? typecode::kRefFloat : typecode::kRefInt, i));
        }
        return refs;
    }
    // Builds an argument list of integers only, in the order of the script call: part number,
    // values, slot.
    std::vector<ryn3vm::ScriptArgument> Frame(std::initializer_list<int> ints)
    {
        std::vector<ryn3vm::ScriptArgument> frame;
        for (int value : ints) {
            frame.push_back(Int(value));
        }
        return frame;
    }

    CPictures pictures_;
    // The factory to restore in TearDown; null until SetUp has run.
    partsengine::LLPartsFactory recording_ = nullptr;
};

// A slot outside 0-3 names no sprite: every kind's setter and getter answers
// its default, no part is made and an existing part keeps its type.
TEST_F(PlainPartsFunctions, ASlotOutsideTheFourAnswersTheDefaultAndChangesNothing)
{
    Run(211, Int(5), Int(80), Int(24));  // a button
    ASSERT_EQ(RunInt(75, Int(5), Int(1)), 0);
    const std::size_t parts = PartCount();
    // One below the range, one above it, and a value so large that using it as an index would
    // reach far outside any array.
    for (int slot : {-1, 4, 1 << 30}) {
        SCOPED_TRACE(slot);
        // Part 5 exists as a button and part 6 does not exist, so the same calls show both that
        // nothing is converted and that nothing is created.
        for (int number : {5, 6}) {
            EXPECT_FALSE(BoolOf(Run(637, Int(number), String("red"), Int(0), Int(slot))));
            EXPECT_FALSE(BoolOf(Run(650, Int(number), String("x"), Int(slot))));
            EXPECT_EQ(TextOf(Run(639, Int(number), Int(slot))), "");
            EXPECT_FLOAT_EQ(FloatOf(Run(688, Int(number), Int(slot))), 0.0f);
            EXPECT_EQ(RunInt(712, Int(number), Int(slot)), 0);
            EXPECT_FALSE(BoolOf(Run(668, Int(number), Int(slot))));
            EXPECT_FALSE(BoolOf(Run(725, Int(number), Int(10), Int(10), Int(slot))));
            // The getter leaves its references alone, so the -99 marks survive.
            EXPECT_EQ(Area(642, number, slot), (std::vector<int>{-99, -99, -99, -99}));
        }
    }
    EXPECT_EQ(PartCount(), parts);
    EXPECT_EQ(RunInt(75, Int(5), Int(1)), 0) << "the button stays a button";
    EXPECT_EQ(Find(6), nullptr);
}

// Step 1 and 2 of every function: a control becomes a plain part, the slot
// becomes the function's kind even for a reading function, and the other
// slots keep theirs.
TEST_F(PlainPartsFunctions, TheSlotTakesTheFunctionsKindAndAControlBecomesAPlainPart)
{
    Run(211, Int(5), Int(80), Int(24));
    EXPECT_TRUE(BoolOf(Run(637, Int(5), String("red"), Int(0), Int(1))));
    // 16 is the view type of a plain part; the button from function 211 has been converted by the
    // first plain call.
    EXPECT_EQ(Find(5)->GetView()->GetViewType(), 16);
    EXPECT_EQ(KindOf(5, 1), kCG);
    EXPECT_EQ(TextOf(Run(639, Int(5), Int(1))), "red");

    // 688 on a CG slot: a gauge with the gauge's own defaults, the CG gone.
    const float numerator = FloatOf(Run(688, Int(5), Int(1)));
    EXPECT_EQ(KindOf(5, 1), kHGauge);
    // The value 688 returned must come from the new gauge sprite itself, not from anything left
    // over from the CG.
    EXPECT_EQ(numerator, SpriteIn<partsengine::CHGaugeSprite>(5, 1)->GetNumerator());
    // 686 reads the same gauge kind, so the slot is not converted again; the name is empty because
    // the CG's "red" was not carried over.
    EXPECT_EQ(TextOf(Run(686, Int(5), Int(1))), "");
    EXPECT_EQ(TextOf(Run(639, Int(5), Int(1))), "") << "back to an empty CG sprite";
    EXPECT_EQ(KindOf(5, 1), kCG);

    const struct {
        int function;
        int kind;
    } readers[] = {{646, kLoopCG}, {651, kText}, {695, kVGauge}, {704, kNumeral}, {731, kCGHit}, {639, kCG}};
    // All readers run on one slot of one part, so each one has to replace the kind left by the
    // reader before it. The last, 639, brings the slot back to a CG.
    for (const auto& reader : readers) {
        Run(reader.function, Int(7), Int(2));
        EXPECT_EQ(KindOf(7, 2), reader.kind) << reader.function;
    }
    // Tested outside the table because this reader takes four references between the part number
    // and the slot.
    Run(729, Int(7), Ref(typecode::kRefInt, 0), Ref(typecode::kRefInt, 1), Ref(typecode::kRefInt, 2),
        Ref(typecode::kRefInt, 3), Int(3));
    EXPECT_EQ(KindOf(7, 3), kRectHit);
    // Slots 0 and 1 of part 7 were never addressed and still report the starting kind.
    EXPECT_EQ(KindOf(7, 0), kCG);
    EXPECT_EQ(KindOf(7, 1), kCG);
}

TEST_F(PlainPartsFunctions, CGNamesLoadOnceFailWithTheirLineAndEmptyReleases)
{
    ASSERT_TRUE(BoolOf(Run(637, Int(3), String("red"), Int(1), Int(1))));
    auto* cg = SpriteIn<partsengine::CCGSprite>(3, 1);
    EXPECT_EQ(RunInt(640, Int(3), Int(1)), 1);
    EXPECT_EQ(Find(3)->GetPartsView()->GetWidth(1), 4);
    // Kept to compare by address later: the same surface object means no reload, and a width alone
    // could not show that.
    const ISurface* loaded = cg->Surface().GetSurface().Get();

    // The same name and mode: nothing loaded again.
    EXPECT_TRUE(BoolOf(Run(637, Int(3), String("red"), Int(1), Int(1))));
    EXPECT_EQ(cg->Surface().GetSurface().Get(), loaded);

    // An unknown name: false, the line, the old picture kept.
    EXPECT_FALSE(BoolOf(Run(637, Int(3), String("nothing"), Int(0), Int(1))));
    EXPECT_TRUE(Logged("ＣＧファイルが存在しませんでした。【nothing】"_sj));
    EXPECT_EQ(TextOf(Run(639, Int(3), Int(1))), "red");
    EXPECT_EQ(cg->Surface().GetSurface().Get(), loaded);

    // 638 takes mode 0 and loads again.
    EXPECT_TRUE(BoolOf(Run(638, Int(3), String("red"), Int(1))));
    // 638 has no mode argument, so the mode 1 stored by the first call drops to 0 although the
    // name is still "red".
    EXPECT_EQ(RunInt(640, Int(3), Int(1)), 0);
    EXPECT_TRUE(BoolOf(Run(638, Int(3), String("green"), Int(1))));
    EXPECT_EQ(Find(3)->GetPartsView()->GetWidth(1), 6);

    // The mode keeps its low byte: 257 is mode 1.
    EXPECT_TRUE(BoolOf(Run(637, Int(3), String("red"), Int(257), Int(1))));
    EXPECT_EQ(RunInt(640, Int(3), Int(1)), 1);

    // An empty name is a success, not a missing file: it answers true and drops the picture. The
    // cg pointer stays usable because the slot keeps its kind and its sprite object.
    EXPECT_TRUE(BoolOf(Run(637, Int(3), String(""), Int(0), Int(1))));
    EXPECT_EQ(TextOf(Run(639, Int(3), Int(1))), "");
    EXPECT_FALSE(cg->HasSprite());
}

// 641 and 654 refuse a negative value but answer true; the loop CG, gauges,
// numeral and both hit areas store what they are given.
TEST_F(PlainPartsFunctions, SurfaceAreasAreReadBackAndOnlyCGAndTextRefuseNegatives)
{
    const struct {
        int set;
        int get;
        bool refusesNegative;
    } kinds[] = {{641, 642, true},  {644, 645, false}, {654, 655, true},  {692, 693, false},
                 {701, 702, false}, {719, 720, false}, {728, 729, false}, {732, 733, false}};
    // Every pair works on slot 2 of part 8. As the kinds differ, the slot is converted along the
    // way and no area can pass by being left over from the pair before.
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.set);
        RunFrame(kind.set, Frame({8, 1, 2, 30, 40, 2}));
        EXPECT_EQ(Area(kind.get, 8, 2), (std::vector<int>{1, 2, 30, 40}));
        // Only the third value is negative, yet a refusing setter must drop all four. For 641 the
        // area stays 1, 2, 30, 40 and does not become a mix such as 5, 6, 30, 40.
        const ryn3vm::ScriptValue result = RunFrame(kind.set, Frame({8, 5, 6, -1, 7, 2}));
        if (kind.set == 641) {
            EXPECT_TRUE(BoolOf(result));
        }
        EXPECT_EQ(Area(kind.get, 8, 2),
                  kind.refusesNegative ? (std::vector<int>{1, 2, 30, 40}) : (std::vector<int>{5, 6, -1, 7}));
    }
}

TEST_F(PlainPartsFunctions, LoopCGsAreNamedByAFormatWithExactlyOneIntegerConversion)
{
    // The numbers after the format are the first frame number, the frame count and the time value
    // that 649 reads back; here the series is frame2, frame3 and frame4.
    EXPECT_TRUE(BoolOf(Run(643, Int(4), String("frame%d"), Int(2), Int(3), Int(50), Int(1))));
    EXPECT_EQ(TextOf(Run(646, Int(4), Int(1))), "frame%d");
    EXPECT_EQ(RunInt(647, Int(4), Int(1)), 2);
    EXPECT_EQ(RunInt(648, Int(4), Int(1)), 3);
    EXPECT_EQ(RunInt(649, Int(4), Int(1)), 50);
    auto* loop = SpriteIn<partsengine::CLoopCGSprite>(4, 1);
    EXPECT_EQ(loop->GetFrameCount(), 3);
    EXPECT_EQ(loop->Width(), 4) << "frame2 first";

    // Names that are no numbered series fail as a missing CG, keeping the
    // series; "%%" is a plain percent sign and flags and widths are allowed.
    const char* kNotNumbered[] = {"frame%s", "frame%d%d", "frame", "frame%*d", "frame%f", "frame%n", "%p"};
    // Formatting these with one integer would read an argument of the wrong type, read one that
    // was never passed, write through a pointer (%n), or give every frame the same name. They must
    // be rejected before any formatting happens.
    for (const char* name : kNotNumbered) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(BoolOf(Run(643, Int(4), String(name), Int(0), Int(2), Int(50), Int(1))));
        EXPECT_TRUE(Logged("ＣＧファイルが存在しませんでした。【"_sj + std::string(name) + "】"_sj));
        EXPECT_EQ(TextOf(Run(646, Int(4), Int(1))), "frame%d");
    }
    // With first number 7 this becomes "100%frame07". The escaped percent sign must not be counted
    // as a second conversion.
    EXPECT_TRUE(BoolOf(Run(643, Int(4), String("100%%frame%02d"), Int(7), Int(1), Int(10), Int(1))));
    EXPECT_EQ(loop->GetFrameCount(), 1);

    // A frame that cannot be loaded ends the series with false; the frames
    // before it stay.
    EXPECT_FALSE(BoolOf(Run(643, Int(4), String("frame%d"), Int(10), Int(4), Int(50), Int(1))));
    // Four frames were asked for from 10 on: frame10 and frame11 load, frame12 does not exist, so
    // two remain.
    EXPECT_EQ(loop->GetFrameCount(), 2);
}

TEST_F(PlainPartsFunctions, TextIsSetAppendedAndLosesItsFirstLine)
{
    EXPECT_TRUE(BoolOf(Run(650, Int(2), String("AB"), Int(1))));
    EXPECT_TRUE(BoolOf(Run(652, Int(2), String("\nA"), Int(1))));
    EXPECT_EQ(TextOf(Run(651, Int(2), Int(1))), "AB\nA");
    // The first line goes together with its break, so "AB\nA" becomes "A".
    EXPECT_TRUE(BoolOf(Run(653, Int(2), Int(1))));
    EXPECT_EQ(TextOf(Run(651, Int(2), Int(1))), "A");
    // Without a line break the text stays, and the answer is still true.
    EXPECT_TRUE(BoolOf(Run(653, Int(2), Int(1))));
    EXPECT_EQ(TextOf(Run(651, Int(2), Int(1))), "A");

    // A text shown one character at a time: revealed only after 667.
    Run(661, Int(2), Int(100), Int(1));
    EXPECT_EQ(RunInt(662, Int(2), Int(1)), 100);
    EXPECT_TRUE(BoolOf(Run(650, Int(2), String("ABAB"), Int(1))));
    // No engine frame has run since the text was set, so with an interval of 100 it cannot be
    // fully shown yet.
    EXPECT_FALSE(BoolOf(Run(668, Int(2), Int(1))));
    Run(667, Int(2), Int(1));
    EXPECT_TRUE(BoolOf(Run(668, Int(2), Int(1))));

    // Only the low byte is kept: 0x104 is read back as 4.
    Run(663, Int(2), Int(0x104), Int(1));
    EXPECT_EQ(RunInt(664, Int(2), Int(1)), 4);
    Run(659, Int(2), Bool(true), Int(1));
    EXPECT_TRUE(BoolOf(Run(660, Int(2), Int(1))));
    Run(665, Int(2), Bool(true), Int(1));
    EXPECT_TRUE(BoolOf(Run(666, Int(2), Int(1))));
    EXPECT_TRUE(BoolOf(Run(677, Int(2), Int(3), Int(1))));
    // Negative spacing is stored as given, unlike the font colours, which are clamped.
    EXPECT_TRUE(BoolOf(Run(678, Int(2), Int(-2), Int(1))));
    EXPECT_EQ(RunInt(679, Int(2), Int(1)), 3);
    EXPECT_EQ(RunInt(680, Int(2), Int(1)), -2);
    Run(683, Int(2), Int(6), Int(1));
    EXPECT_EQ(RunInt(684, Int(2), Int(1)), 6);
    EXPECT_EQ(TextOf(Run(651, Int(2), Int(1))), "ABAB") << "no setter touched the text";
}

TEST_F(PlainPartsFunctions, HighlightsAreReplacedAddedAndCleared)
{
    Run(650, Int(2), String("ABABAB"), Int(1));
    auto* text = SpriteIn<partsengine::CTextSprite>(2, 1);
    // The arguments are start, count, three colour values and the slot. 657 adds to the list, so
    // two calls leave two entries.
    Run(657, Int(2), Int(0), Int(2), Int(1), Int(2), Int(3), Int(1));
    Run(657, Int(2), Int(3), Int(1), Int(4), Int(5), Int(6), Int(1));
    ASSERT_EQ(text->GetHighlights().size(), 2u);
    // 656 drops both entries and leaves just its own.
    Run(656, Int(2), Int(2), Int(3), Int(7), Int(8), Int(9), Int(1));
    ASSERT_EQ(text->GetHighlights().size(), 1u);
    const partsengine::CTextHighlightModel& only = text->GetHighlights()[0];
    EXPECT_EQ(only.start, 2);
    EXPECT_EQ(only.count, 3);
    // The end is inclusive: start 2 and count 3 cover characters 2, 3 and 4.
    EXPECT_EQ(only.end, 4);
    EXPECT_EQ(only.red, 7);
    EXPECT_EQ(only.blue, 9);
    Run(658, Int(2), Int(1));
    EXPECT_TRUE(text->GetHighlights().empty());
}

// The ten values of a font: colours clamped, read back through ten
// references; a reader short of one reference touches neither the refs nor
// the slot.
TEST_F(PlainPartsFunctions, FontsAreClampedReadBackAndNeedAllTenReferences)
{
    // Setters and getters pair up by index, and each pair gets its own part, 20 to 22, so no font
    // can leak from one pair into the next.
    const int kSetters[] = {669, 681, 707};
    const int kGetters[] = {670, 682, 708};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(kSetters[i]);
        const int number = 20 + i;
        // After the part number come type, size, three colours, weight, three edge colours, edge
        // weight and slot. Clamping to 0-255 turns 300 into 255, -4 into 0 and 999 into 255, while
        // the type 256 passes unchanged.
        Run(kSetters[i], Int(number), Int(256), Int(24), Int(300), Int(-4), Int(128), Float(1.5f), Int(1),
            Int(2), Int(999), Float(0.5f), Int(1));
        std::vector<ryn3vm::ScriptArgument> frame;
        frame.push_back(Int(number));
        for (ryn3vm::ScriptArgument& ref : FontRefs()) {
            frame.push_back(std::move(ref));
        }
        frame.push_back(Int(1));
        RunFrame(kGetters[i], std::move(frame));
        // Slots 5 and 9 are missing from this list because they hold floats and are compared
        // separately.
        EXPECT_EQ((std::vector<int>{Slot(0), Slot(1), Slot(2), Slot(3), Slot(4), Slot(6), Slot(7), Slot(8)}),
                  (std::vector<int>{256, 24, 255, 0, 128, 1, 2, 255}));
        EXPECT_FLOAT_EQ(SlotFloat(5), 1.5f);
        EXPECT_FLOAT_EQ(SlotFloat(9), 0.5f);

        // The weight's reference missing: nothing written, the slot untouched.
        std::vector<ryn3vm::ScriptArgument> shortFrame;
        shortFrame.push_back(Int(number));
        std::vector<ryn3vm::ScriptArgument> refs = FontRefs();
        // A plain float in place of a reference: the argument count stays right, but there is
        // nowhere to write the weight.
        refs[5] = Float(0);
        for (ryn3vm::ScriptArgument& ref : refs) {
            shortFrame.push_back(std::move(ref));
        }
        shortFrame.push_back(Int(2));
        RunFrame(kGetters[i], std::move(shortFrame));
        // Slot 0 comes before the missing reference, so its -7 shows that all ten are checked
        // before the first is written.
        EXPECT_EQ(Slot(0), -7);
        EXPECT_EQ(KindOf(number, 2), kCG);
    }
    EXPECT_EQ(RunInt(722, Int(22), Int(1)), 2) << "a numeral's font makes it text";

    // Each single setter changes its value only.
    Run(671, Int(20), Int(257), Int(1));
    Run(672, Int(20), Int(32), Int(1));
    Run(673, Int(20), Int(-1), Int(2), Int(3), Int(1));
    Run(674, Int(20), Float(2.0f), Int(1));
    Run(675, Int(20), Int(4), Int(500), Int(6), Int(1));
    EXPECT_TRUE(BoolOf(Run(676, Int(20), Float(3.0f), Int(1))));
    const textsurface::CTextSurfaceProperty& font =
        SpriteIn<partsengine::CTextSprite>(20, 1)->GetDecoration().property;
    EXPECT_EQ(font.GetFontType(), 257);
    EXPECT_EQ(font.GetSize(), 32);
    // The colour -1 is clamped to 0, and the 500 given as an edge colour below to 255, just as in
    // the setters that take all ten values.
    EXPECT_EQ((std::vector<int>{font.GetColour(0), font.GetColour(1), font.GetColour(2)}),
              (std::vector<int>{0, 2, 3}));
    EXPECT_EQ((std::vector<int>{font.GetEdgeColour(0), font.GetEdgeColour(1), font.GetEdgeColour(2)}),
              (std::vector<int>{4, 255, 6}));
    EXPECT_FLOAT_EQ(font.GetWeight(), 2.0f);
    EXPECT_FLOAT_EQ(font.GetEdgeWeight(), 3.0f);
}

TEST_F(PlainPartsFunctions, GaugesTakeTheDenominatorFirst)
{
    // The two gauge kinds offer the same seven functions in the same order, so each is reached as
    // an offset from the kind's first function.
    for (const int base : {685, 694}) {
        SCOPED_TRACE(base);
        const int number = base;
        EXPECT_TRUE(BoolOf(Run(base, Int(number), String("red"), Int(1))));
        EXPECT_EQ(TextOf(Run(base + 1, Int(number), Int(1))), "red");
        // A missing picture answers false and the earlier name stays.
        EXPECT_FALSE(BoolOf(Run(base, Int(number), String("nothing"), Int(1))));
        EXPECT_EQ(TextOf(Run(base + 1, Int(number), Int(1))), "red");
        // The denominator is the first number: 200 and 50 mean 50 out of 200, and base + 3 reads
        // the numerator 50. Swapped arguments would fail both reads below.
        EXPECT_TRUE(BoolOf(Run(base + 2, Int(number), Float(200.0f), Float(50.0f), Int(1))));
        EXPECT_FLOAT_EQ(FloatOf(Run(base + 3, Int(number), Int(1))), 50.0f);
        EXPECT_FLOAT_EQ(FloatOf(Run(base + 4, Int(number), Int(1))), 200.0f);
        Run(base + 5, Int(number), Bool(true), Int(1));
        EXPECT_TRUE(BoolOf(Run(base + 6, Int(number), Int(1))));
        EXPECT_EQ(KindOf(number, 1), base == 685 ? kHGauge : kVGauge);
    }
}

TEST_F(PlainPartsFunctions, NumeralsKeepTwelveWidthsAndBoundTheirTypeAndDigits)
{
    std::vector<ryn3vm::ScriptArgument> read;
    read.push_back(Int(9));
    for (int i = 0; i < 12; ++i) {
        Slot(i) = -1;
        read.push_back(Ref(typecode::kRefInt, i));
    }
    read.push_back(Int(1));
    RunFrame(706, std::move(read));
    // The slots started at -1, so a zero proves that the getter wrote all twelve widths of a new
    // numeral.
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(Slot(i), 0) << i;
    }

    std::vector<ryn3vm::ScriptArgument> set;
    set.push_back(Int(9));
    set.push_back(String("strip"));
    for (int i = 0; i < 12; ++i) {
        // Glyph i is i + 1 wide: digit 1 has width 2, digit 2 width 3, and the minus sign at index
        // 10 width 11. The number -12 therefore measures 11 + 2 + 3 = 16.
        set.push_back(Int(i + 1));
    }
    set.push_back(Int(1));
    EXPECT_TRUE(BoolOf(RunFrame(705, std::move(set))));
    // Setting a strip with widths through 705 also switches the display type to 1.
    EXPECT_EQ(RunInt(722, Int(9), Int(1)), 1);
    EXPECT_EQ(SpriteIn<partsengine::CNumeralSprite>(9, 1)->GetWidths(),
              (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    EXPECT_TRUE(BoolOf(Run(711, Int(9), Int(-12), Int(1))));
    EXPECT_EQ(RunInt(712, Int(9), Int(1)), -12);
    // Glyphs minus, 1, 2 cut from the strip by their widths.
    EXPECT_EQ(SpriteIn<partsengine::CNumeralSprite>(9, 1)->GetLayoutWidth(), 11 + 2 + 3);

    EXPECT_TRUE(BoolOf(Run(717, Int(9), Int(-5), Int(1))));
    // A negative digit count is stored as 0 and the call still answers true.
    EXPECT_EQ(RunInt(718, Int(9), Int(1)), 0);
    EXPECT_TRUE(BoolOf(Run(717, Int(9), Int(4), Int(1))));
    EXPECT_EQ(RunInt(718, Int(9), Int(1)), 4);
    // Types just above and just below the valid 0-2 are ignored, so the type 1 set by 705 stays.
    for (int type : {3, -1}) {
        Run(721, Int(9), Int(type), Int(1));
        EXPECT_EQ(RunInt(722, Int(9), Int(1)), 1) << type;
    }
    EXPECT_TRUE(BoolOf(Run(713, Int(9), Bool(true), Int(1))));
    EXPECT_TRUE(BoolOf(Run(714, Int(9), Int(1))));
    EXPECT_TRUE(BoolOf(Run(715, Int(9), Int(2), Int(1))));
    EXPECT_EQ(RunInt(716, Int(9), Int(1)), 2);
    Run(709, Int(9), Bool(true), Int(1));
    EXPECT_TRUE(BoolOf(Run(710, Int(9), Int(1))));
    Run(723, Int(9), Bool(false), Int(1));
    EXPECT_FALSE(BoolOf(Run(724, Int(9), Int(1))));
}

// Display type 0 names one CG per glyph by formatting the name: only a name
// with one integer conversion is formatted, any other shows no glyph.
TEST_F(PlainPartsFunctions, NumeralGlyphCGsAreNamedOnlyByANumberedName)
{
    EXPECT_TRUE(BoolOf(Run(703, Int(9), String("d%d"), Int(1))));
    Run(711, Int(9), Int(305), Int(1));
    auto* numeral = SpriteIn<partsengine::CNumeralSprite>(9, 1);
    // 305 needs the pictures d3, d0 and d5, three glyphs of width 3, which gives the width 9
    // checked next.
    ASSERT_EQ(numeral->GetGlyphSurfaces().size(), 3u);
    EXPECT_EQ(numeral->GetLayoutWidth(), 9);

    for (const char* name : {"d%s", "d%d%d", "d%x%s"}) {
        SCOPED_TRACE(name);
        // The call answers true and the name is stored even though it cannot be formatted; the
        // failure shows only in the log and in a layout width of 0.
        EXPECT_TRUE(BoolOf(Run(703, Int(9), String(name), Int(1))));
        EXPECT_EQ(TextOf(Run(704, Int(9), Int(1))), name);
        EXPECT_EQ(numeral->GetLayoutWidth(), 0);
        EXPECT_TRUE(Logged("ＣＧファイルが存在しませんでした。【"_sj + std::string(name) + "】"_sj));
    }
    // Back to a numbered name through 721 after another type.
    Run(703, Int(9), String("d%d"), Int(1));
    // Leaving type 0 and coming back must build the glyphs again from the stored name, and 305 is
    // again 9 wide.
    Run(721, Int(9), Int(2), Int(1));
    Run(721, Int(9), Int(0), Int(1));
    EXPECT_EQ(numeral->GetLayoutWidth(), 9);
}

TEST_F(PlainPartsFunctions, HitAreasTakeARectangleOrFourCorners)
{
    EXPECT_TRUE(BoolOf(Run(725, Int(11), Int(100), Int(50), Int(1))));
    std::vector<ryn3vm::ScriptArgument> read;
    read.push_back(Int(11));
    for (int i = 0; i < 8; ++i) {
        read.push_back(Ref(typecode::kRefInt, i));
    }
    read.push_back(Int(1));
    // RunFrame takes its arguments by move, so the second read needs a reference list of its own.
    std::vector<ryn3vm::ScriptArgument> again;
    again.push_back(Int(11));
    for (int i = 0; i < 8; ++i) {
        again.push_back(Ref(typecode::kRefInt, i));
    }
    again.push_back(Int(1));
    RunFrame(727, std::move(read));
    // The corners come as top left, top right, bottom left, bottom right, not in order around the
    // edge: the last pair of a 100 by 50 area is 100, 50.
    EXPECT_EQ((std::vector<int>{Slot(0), Slot(1), Slot(2), Slot(3), Slot(4), Slot(5), Slot(6), Slot(7)}),
              (std::vector<int>{0, 0, 100, 0, 0, 50, 100, 50}));
    auto* hit = SpriteIn<partsengine::CRectangleDetectionSprite>(11, 1);
    EXPECT_TRUE(hit->IsRectangleMode());

    RunFrame(726, Frame({11, 1, 2, 3, 4, 5, 6, 7, 8, 1}));
    EXPECT_FALSE(hit->IsRectangleMode());
    RunFrame(727, std::move(again));
    EXPECT_EQ((std::vector<int>{Slot(0), Slot(1), Slot(2), Slot(3), Slot(4), Slot(5), Slot(6), Slot(7)}),
              (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));

    // Four free corners outlast a frame; a rectangle follows the part.
    Run(12, Int(16), Int(16), Bool(true), Float(1.0f), Float(1.0f));
    // The engine frame just run must not recompute the corners from a width and height, or the
    // free shape would be lost.
    EXPECT_FALSE(hit->IsRectangleMode());
    EXPECT_EQ(hit->GetCorners()[3].x, 7.0f);
    EXPECT_EQ(hit->GetCorners()[3].y, 8.0f);
    Run(725, Int(11), Int(30), Int(20), Int(1));
    Run(12, Int(16), Int(16), Bool(true), Float(1.0f), Float(1.0f));
    // 725 returns the sprite to rectangle mode, and after a frame corner 3 is the far corner of
    // the 30 by 20 area.
    EXPECT_EQ(hit->GetCorners()[3].x, 30.0f);
    EXPECT_EQ(hit->GetCorners()[3].y, 20.0f);

    EXPECT_TRUE(BoolOf(Run(730, Int(12), String("green"), Int(1))));
    EXPECT_EQ(TextOf(Run(731, Int(12), Int(1))), "green");
    EXPECT_FALSE(BoolOf(Run(730, Int(12), String("nothing"), Int(1))));
    EXPECT_EQ(TextOf(Run(731, Int(12), Int(1))), "green");
}

// One frame of the engine on a real OpenGL context after the program's calls.
class GpuPlainPartsFunctions : public PlainPartsFunctions {
protected:
    static constexpr int kWidth = 1280;
    static constexpr int kHeight = 720;

    void SetUp() override
    {
        PlainPartsFunctions::SetUp();
        VEYRA_NEED_GPU(gpu_.Open(kWidth, kHeight));
        ASSERT_TRUE(gpu_.StartSharedSprites());
    }
    void TearDown() override
    {
        // The parts and their sprites go before the sprite engine.
        partsengine::SetGUIEngine(std::make_unique<partsengine::CGUIEngine>());
        // The empty engine set just before releases the old one with its sprites; closing the GPU
        // first would leave them to be destroyed without their context.
        gpu_.Close();
        PlainPartsFunctions::TearDown();
    }

    // Takes one picture of the scene. Function 12 has to run first so that the parts pass their
    // state to the sprites; then the sprite engine updates and the screen is captured. The caller
    // gets a surface of its own, independent of later frames.
    common::CInterfacePtr<ISurface> Shoot()
    {
        Run(12, Int(16), Int(16), Bool(true), Float(1.0f), Float(1.0f));
        vosket::CSpriteEngine& sprites = *vosket::GetSpriteEngine();
        EXPECT_TRUE(sprites.Update());
        common::CInterfacePtr<ISurface> shot(
            surfacefactory::GetSurfaceFactory()->CreateSurface(kWidth, kHeight, 32));
        EXPECT_TRUE(sprites.CaptureScreen(shot.Get()));
        return shot;
    }
    // Returns the first three bytes of a pixel in red, green, blue order and leaves out alpha, so
    // captures compare directly with the colours of the pictures.
    static std::vector<int> At(ISurface* shot, int x, int y)
    {
        const uint8_t* p = shot->GetPixelAddress(x, y);
        return {p[0], p[1], p[2]};
    }

    testsupport::GpuEngine gpu_;
};

TEST_F(GpuPlainPartsFunctions, AFrameShowsTheCGTheGaugesFractionAndTheText)
{
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    ASSERT_TRUE(BoolOf(Run(637, Int(30), String("wide"), Int(0), Int(1))));
    Run(78, Int(30), Float(100.0f), Float(100.0f));
    ASSERT_TRUE(BoolOf(Run(685, Int(31), String("bar"), Int(1))));
    // 100 of 200 shows half of the 40 pixel wide bar, which is x 100 to 119 at its position.
    Run(687, Int(31), Float(200.0f), Float(100.0f), Int(1));
    Run(78, Int(31), Float(100.0f), Float(200.0f));
    // White text with no edge, so every ink pixel is exactly 255, 255, 255 and can be counted.
    Run(669, Int(32), Int(256), Int(16), Int(255), Int(255), Int(255), Float(0.0f), Int(0), Int(0), Int(0),
        Float(0.0f), Int(1));
    ASSERT_TRUE(BoolOf(Run(650, Int(32), String("A"), Int(1))));
    Run(78, Int(32), Float(300.0f), Float(100.0f));

    common::CInterfacePtr<ISurface> shot = Shoot();
    // The far corner is covered by no part and serves as the background colour, so the test does
    // not depend on a fixed clear colour.
    const std::vector<int> clear = At(shot.Get(), 1279, 719);
    EXPECT_EQ(At(shot.Get(), 100, 100), (std::vector<int>{0, 0, 255}));
    // The last pixel of the 40 by 20 picture placed at 100, 100; x 140 in the next check is the
    // first one beyond it.
    EXPECT_EQ(At(shot.Get(), 139, 119), (std::vector<int>{0, 0, 255}));
    EXPECT_EQ(At(shot.Get(), 140, 110), clear);
    // Half of the gauge: 100 of 200.
    EXPECT_EQ(At(shot.Get(), 119, 210), (std::vector<int>{0, 255, 0}));
    EXPECT_EQ(At(shot.Get(), 121, 210), clear);
    // The pack's "A" is solid white ink, somewhere in the text's box.
    int white = 0;
    for (int y = 100; y < 140; ++y) {
        for (int x = 300; x < 340; ++x) {
            white += At(shot.Get(), x, y) == std::vector<int>{255, 255, 255} ? 1 : 0;
        }
    }
    // At size 16 the glyph fills a cell of 8 by 16, which makes 128 white pixels. More or fewer
    // would mean scaling, blending or clipping.
    EXPECT_EQ(white, 8 * 16);

    // The slot turned into another kind shows that kind: the CG is gone.
    Run(711, Int(30), Int(5), Int(1));
    shot = Shoot();
    // This point lay inside the blue picture before 711 turned the slot into a numeral. No glyph
    // picture was named for it, so the background shows through.
    EXPECT_EQ(At(shot.Get(), 120, 110), clear);
}

}  // namespace
}  // namespace partslibtest
