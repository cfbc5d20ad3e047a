// The layout box, radio button box, message window and spin box functions
// over a real engine with the control views.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/sjis_literal.h"
#include "cgconv/picture_writers.h"
#include "flatpack/flat_description.h"
#include "graphics/surface_factory.h"
#include "images/decode_cg.h"
#include "images/graph.h"
#include "parts/animation/flat_manager.h"
#include "parts/animation/flat_sprite.h"
#include "parts/controls/check_box_view.h"
#include "parts/controls/control_flats.h"
#include "parts/controls/layout_box.h"
#include "parts/controls/message_window_view.h"
#include "parts/controls/spin_box_view.h"
#include "parts/controls/text_box_view.h"
#include "parts/core/gui_parts_view.h"
#include "parts/sprites/ll_parts.h"
#include "parts/sprites/text_sprite.h"
#include "partsengine_fixture.h"
#include "support/unique_name.h"

namespace partslibtest {
namespace {

// These numbers are what SetType takes and GetPartsType answers for a part's state. They have to
// agree with the engine's own type numbers, or the type checks below fail.
constexpr int kCheckBoxType = 1;
constexpr int kLayoutBoxType = 8;
constexpr int kRadioBoxType = 9;
constexpr int kMessageWindowType = 10;

// Real low-level parts, so that the message window's members hold real
// sprites.
class PartsEngineLayout : public PartsEngineTest {
protected:
    // The base SetUp comes first, so the real factory replaces whichever one the base left
    // installed. The fixtures derived from this one rely on both steps having run before they
    // create parts.
    void SetUp() override
    {
        PartsEngineTest::SetUp();
        partsengine::InstallLLPartsFactory();
    }
};

TEST_F(PartsEngineLayout, EveryControlIsMadeOutOfAnyPartWithItsDefaults)
{
    // In a row, get is the function called on part 5, type is what that call must turn the part
    // into, and expected is the default it answers.
    struct Row {
        int set;
        int get;
        int type;
        int expected;
    };
    // A button, set up first, starts again as the control of the function.
    for (const Row& row : std::vector<Row>{{477, 478, kLayoutBoxType, 1},
                                           {493, 495, kRadioBoxType, 0},
                                           {531, 532, kMessageWindowType, 23}}) {
        SCOPED_TRACE(row.get);
        // Part 5 is shared by the rows, so 211 has to turn it back into a button each time. The
        // ASSERT makes sure that the getter, and not the previous row, caused the new type.
        Run(211, Int(5), Int(80), Int(20));
        ASSERT_EQ(Engine().MainScene().FindComponent(5)->GetPartsType(1), kButtonType);
        EXPECT_EQ(RunInt(row.get, Int(5)), row.expected);
        EXPECT_EQ(Engine().MainScene().FindComponent(5)->GetPartsType(1), row.type);
    }
}

TEST_F(PartsEngineLayout, LayoutBoxValuesComeBackAsStored)
{
    // The type and the alignment keep their low byte.
    Run(477, Int(5), Int(300));
    // 300 is 256 + 44, so the low byte that is kept is 44.
    EXPECT_EQ(RunInt(478, Int(5)), 44);
    // Type 0 is set before the alignment because 485 may answer something other than the stored
    // value for types 1 and 2. With type 0 the answer is the stored low byte, here 0x103 cut to 3.
    Run(477, Int(5), Int(0));
    Run(484, Int(5), Int(0x103));
    EXPECT_EQ(RunInt(485, Int(5)), 3);
    Run(479, Int(5), Bool(true), Float(0.25f));
    EXPECT_TRUE(BoolOf(Run(480, Int(5))));
    EXPECT_FLOAT_EQ(FloatOf(Run(481, Int(5))), 0.25f);
    Run(482, Int(5), Bool(true));
    EXPECT_TRUE(BoolOf(Run(483, Int(5))));
    Run(486, Int(5), Int(1), Int(-2), Int(3), Int(4));
    EXPECT_EQ(RunInt(487, Int(5)), 1);
    EXPECT_EQ(RunInt(488, Int(5)), -2);
    EXPECT_EQ(RunInt(489, Int(5)), 3);
    EXPECT_EQ(RunInt(490, Int(5)), 4);
}

TEST_F(PartsEngineLayout, LayoutBoxSettersMarkTheChangeOnlyWhenAValueDiffers)
{
    Run(486, Int(5), Int(1), Int(2), Int(3), Int(4));
    Run(479, Int(5), Bool(true), Float(10.0f));
    auto* box = ViewOf<partsengine::CGUILayoutBoxView>(Engine(), 5);
    ASSERT_NE(box, nullptr);
    // The first calls have marked the model as changed, and no update runs here to take the mark
    // away. It is cleared by hand so that the repeated calls can be judged alone.
    box->Model().changed = false;
    Run(486, Int(5), Int(1), Int(2), Int(3), Int(4));
    Run(479, Int(5), Bool(true), Float(10.0f));
    // 257 is cut to its low byte, 1, before it is compared with the stored type. A comparison of
    // the full number would report a change here.
    Run(477, Int(5), Int(257));  // the stored 1
    EXPECT_FALSE(box->Model().changed);
    Run(479, Int(5), Bool(true), Float(11.0f));
    EXPECT_TRUE(box->Model().changed);
    box->Model().changed = false;
    // Only the last of the four numbers differs, which shows that one differing value is enough
    // and that the fourth takes part in the comparison.
    Run(486, Int(5), Int(1), Int(2), Int(3), Int(5));
    EXPECT_TRUE(box->Model().changed);
}

TEST_F(PartsEngineLayout, EffectiveAlignmentFollowsTheTypeAndTheWrap)
{
    struct Row {
        int type;
        bool wrap;
        int alignment;
        int expected;
    };
    // With type 1, wrapping turns 8 into 1, while without it 8 and 3 stay and 5 falls back to 1.
    // With type 2, 6 stays only without wrapping, and 2 falls back to 1. Type 0 leaves the
    // alignment alone even when wrapping is on.
    for (const Row& row : std::vector<Row>{{1, true, 8, 1},
                                           {1, false, 8, 8},
                                           {1, false, 5, 1},
                                           {1, false, 3, 3},
                                           {2, false, 2, 1},
                                           {2, true, 6, 1},
                                           {2, false, 6, 6},
                                           {0, true, 5, 5}}) {
        SCOPED_TRACE(::testing::Message() << row.type << " " << row.wrap << " " << row.alignment);
        // Type, wrap and alignment are all set again for each row, because part 5 keeps its values
        // from the row before.
        Run(477, Int(5), Int(row.type));
        Run(479, Int(5), Bool(row.wrap), Float(200.0f));
        Run(484, Int(5), Int(row.alignment));
        EXPECT_EQ(RunInt(485, Int(5)), row.expected);
    }
    // Number 0 answers the default alignment 1, though nothing was set up under it.
    EXPECT_EQ(RunInt(485, Int(0)), 1);
}

class PartsEngineRadioBox : public PartsEngineLayout {
protected:
    // Parts 11, 12 and 13 become check boxes before any test runs, since the radio box list
    // accepts no other kind of part. Each test chooses which of them to list.
    void SetUp() override
    {
        PartsEngineLayout::SetUp();
        for (int number : {11, 12, 13}) {
            Engine().MainScene().GetComponent(number)->SetType(kCheckBoxType, 1);
        }
    }
    // A part without a check box view also answers false, so a true answer proves both the kind of
    // control and its state.
    bool Checked(int number)
    {
        auto* box = ViewOf<partsengine::CGUICheckBoxView>(Engine(), number);
        return box != nullptr && box->Model().checked;
    }
};

TEST_F(PartsEngineRadioBox, TheListTakesCheckBoxesOnlyAndAnswersByIndex)
{
    Run(493, Int(5), Int(11));
    Run(493, Int(5), Int(12));
    Run(493, Int(5), Int(5));   // its own number
    Run(493, Int(5), Int(40));  // no part
    Run(211, Int(41), Int(10), Int(10));
    Run(493, Int(5), Int(41));  // a button
    // Five numbers were offered and two were accepted. The box's own number, the absent part 40
    // and the button 41 leave the count as it was.
    EXPECT_EQ(RunInt(495, Int(5)), 2);
    EXPECT_TRUE(BoolOf(Run(491, Int(5), Int(12))));
    EXPECT_FALSE(BoolOf(Run(491, Int(5), Int(41))));
    // A refused number has no side effect: the button is not turned into a check box, and asking
    // for 40 does not create a part.
    EXPECT_EQ(Engine().MainScene().FindComponent(41)->GetPartsType(1), kButtonType);
    EXPECT_FALSE(Engine().MainScene().FindComponent(40));
    EXPECT_EQ(RunInt(496, Int(5), Int(0)), 11);
    EXPECT_EQ(RunInt(496, Int(5), Int(1)), 12);
    // These are the index just below the list, the one just past its two entries, and a very large
    // one. Each answers 0 in place of a part number.
    for (int index : {-1, 2, 1 << 30}) {
        EXPECT_EQ(RunInt(496, Int(5), Int(index)), 0) << index;
    }
    // A listed number moves to the end.
    Run(493, Int(5), Int(11));
    EXPECT_EQ(RunInt(496, Int(5), Int(0)), 12);
    Run(494, Int(5), Int(12));
    Run(494, Int(5), Int(13));  // not listed: nothing
    EXPECT_EQ(RunInt(495, Int(5)), 1);
    // The list holds 11 and 13 at this point, so clearing has more than one entry to remove.
    Run(493, Int(5), Int(13));
    Run(492, Int(5));
    EXPECT_EQ(RunInt(495, Int(5)), 0);
    EXPECT_EQ(RunInt(496, Int(5), Int(0)), 0);
}

TEST_F(PartsEngineRadioBox, AListedBoxKeepsTheOthersUncheckedAndAClearedListLetsThemGo)
{
    Run(493, Int(5), Int(11));
    Run(493, Int(5), Int(12));
    // Both boxes are checked in turn without a call to the radio box. Checking 12 is enough to
    // uncheck 11, as both are listed.
    Run(237, Int(11), Bool(true));
    Run(237, Int(12), Bool(true));
    EXPECT_FALSE(Checked(11));
    EXPECT_TRUE(Checked(12));
    // A checked box joining while another is checked is unchecked.
    Run(237, Int(13), Bool(true));
    Run(493, Int(5), Int(13));
    EXPECT_FALSE(Checked(13));
    EXPECT_TRUE(Checked(12));
    // After the clearing the boxes no longer affect each other. Box 12 was checked before and must
    // stay so when 11 is checked too.
    Run(492, Int(5));
    Run(237, Int(11), Bool(true));
    EXPECT_TRUE(Checked(11));
    EXPECT_TRUE(Checked(12));
}

class PartsEngineMessageWindow : public PartsEngineLayout {
protected:
    // The result is null when the part is not a message window. The helper below uses it without a
    // test, so a window function must have run on that number first.
    partsengine::CGUIMessageWindowView* Window(int number)
    {
        return ViewOf<partsengine::CGUIMessageWindowView>(Engine(), number);
    }
    // The path goes from the window to its text member, to that member's view and to the sprite of
    // state 1. A missing view, a missing sprite or a sprite of another class gives null. The raw
    // pointer carries no ownership, and the tests fetch it again for each check.
    partsengine::CTextSprite* TextSprite(int number)
    {
        partsengine::CGUIPartsView* view = Window(number)->GetTextMember()->GetPartsView();
        partsengine::SpritePtr sprite = view != nullptr ? view->GetSprite(1) : partsengine::SpritePtr();
        return sprite ? dynamic_cast<partsengine::CTextSprite*>(sprite.Get()) : nullptr;
    }
    // This updates the one part directly. A new message is laid out into the text sprite during
    // such an update, which also takes the changed mark off the model.
    void Frame(int number)
    {
        partsengine::SPartsDrawState state;
        Engine().MainScene().FindComponent(number)->Update(16, 16, state, 0, 0);
    }
    // The remaining arguments are held constant, so two calls can differ only in text and message
    // number, the two things the tests vary.
    void SetMessage(int number, const std::string& text, int messageNumber)
    {
        Run(521, Int(number), String(text), Int(messageNumber), String(""), Int(0), Int(0));
    }
};

TEST_F(PartsEngineMessageWindow, ValuesComeBackAsStored)
{
    // The three values are stored without clamping: -1 and 300 come back as given, unlike the
    // colours of the font functions.
    Run(498, Int(5), Int(-1), Int(128), Int(300));
    EXPECT_EQ(RunInt(499, Int(5)), -1);
    EXPECT_EQ(RunInt(500, Int(5)), 128);
    EXPECT_EQ(RunInt(501, Int(5)), 300);
    Run(502, Int(5), String("窓"_sj));
    EXPECT_EQ(TextOf(Run(503, Int(5))), "窓"_sj);
    Run(504, Int(5), String("flat"));
    EXPECT_EQ(TextOf(Run(505, Int(5))), "flat");
    Run(506, Int(5), Int(-7));
    EXPECT_EQ(RunInt(507, Int(5)), -7);
    Run(511, Int(5), String("mark"), Int(2), Int(3), Int(4));
    // The slots and the string start with values that differ from the expected ones, so the checks
    // pass only if 512 writes through all four references.
    Slot(0) = Slot(1) = Slot(2) = -1;
    const int name = NewString("old");
    Run(512, Int(5), RefString(name), Ref(typecode::kRefInt, 0), Ref(typecode::kRefInt, 1),
        Ref(typecode::kRefInt, 2));
    EXPECT_EQ(TextOfPage(name), "mark");
    EXPECT_EQ(Slot(0), 2);
    EXPECT_EQ(Slot(1), 3);
    EXPECT_EQ(Slot(2), 4);
    Run(513, Int(5), String("markflat"));
    EXPECT_EQ(TextOf(Run(514, Int(5))), "markflat");
    Run(515, Int(5), Int(1), Int(-2), Int(3));
    EXPECT_EQ(RunInt(516, Int(5)), 1);
    EXPECT_EQ(RunInt(517, Int(5)), -2);
    EXPECT_EQ(RunInt(518, Int(5)), 3);
    Run(519, Int(5), Bool(true));
    EXPECT_TRUE(BoolOf(Run(520, Int(5))));
    Run(525, Int(5), Int(1), Int(2), Int(300), Int(400));
    Run(526, Int(5), Ref(typecode::kRefInt, 0), Ref(typecode::kRefInt, 1), Ref(typecode::kRefInt, 2),
        Ref(typecode::kRefInt, 3));
    EXPECT_EQ(std::vector<int>({Slot(0), Slot(1), Slot(2), Slot(3)}), std::vector<int>({1, 2, 300, 400}));
    // 0x109 keeps only its low byte, 9.
    Run(527, Int(5), Int(0x109));
    EXPECT_EQ(RunInt(528, Int(5)), 9);
    Run(531, Int(5), Int(40));
    EXPECT_EQ(RunInt(532, Int(5)), 40);
    Run(533, Int(5), Int(-1), Int(6));
    Run(534, Int(5), Ref(typecode::kRefInt, 0), Ref(typecode::kRefInt, 1));
    EXPECT_EQ(Slot(0), -1);
    EXPECT_EQ(Slot(1), 6);
}

TEST_F(PartsEngineMessageWindow, FontIsClampedOpaqueAndEachGivenReferenceIsWritten)
{
    // Each colour goes out of range at one end or both: -5 becomes 0, 128 stays, and 999 and 300
    // become 255. The two floats are stored as given.
    Run(529, Int(5), Int(2), Int(24), Int(-5), Int(128), Int(999), Float(1.5f), Int(1), Int(2), Int(300),
        Float(2.5f));
    std::vector<ryn3vm::ScriptArgument> frame;
    frame.push_back(Int(5));
    // The reference types must follow the order of the font values, where positions 5 and 9 are
    // floats and the others are ints. Resetting each slot to -1 keeps an old value from passing as
    // a new one.
    for (int i = 0; i < 10; ++i) {
        Slot(i) = -1;
        frame.push_back(Ref(i == 5 || i == 9 ? typecode::kRefFloat : typecode::kRefInt, i));
    }
    RunFrame(530, std::move(frame));
    // Slot 5 is missing from this list because it holds a float, which is read through SlotFloat
    // below.
    EXPECT_EQ(std::vector<int>({Slot(0), Slot(1), Slot(2), Slot(3), Slot(4), Slot(6), Slot(7), Slot(8)}),
              std::vector<int>({2, 24, 0, 128, 255, 1, 2, 255}));
    EXPECT_EQ(SlotFloat(5), 1.5f);
    EXPECT_EQ(SlotFloat(9), 2.5f);
    // Nine references and a plain int: the nine are written all the same.
    std::vector<ryn3vm::ScriptArgument> shortFrame;
    shortFrame.push_back(Int(5));
    for (int i = 0; i < 10; ++i) {
        Slot(i) = -1;
        shortFrame.push_back(i == 3 ? Int(0)
                                    : Ref(i == 5 || i == 9 ? typecode::kRefFloat : typecode::kRefInt, i));
    }
    // Position 3 was given as a plain 0, so slot 3 keeps its -1 while the positions after it are
    // still written. One unusable argument does not end the call.
    RunFrame(530, std::move(shortFrame));
    EXPECT_EQ(std::vector<int>({Slot(0), Slot(1), Slot(2), Slot(3), Slot(4), Slot(6), Slot(7), Slot(8)}),
              std::vector<int>({2, 24, 0, -1, 255, 1, 2, 255}));
    EXPECT_EQ(SlotFloat(9), 2.5f);
    // The spin box keeps the rule of all ten or nothing, and makes no part without them.
    for (int i = 0; i < 10; ++i) {
        Slot(i) = -1;
    }
    std::vector<ryn3vm::ScriptArgument> spinFrame;
    spinFrame.push_back(Int(77));
    for (int i = 0; i < 10; ++i) {
        spinFrame.push_back(i == 3 ? Int(0)
                                   : Ref(i == 5 || i == 9 ? typecode::kRefFloat : typecode::kRefInt, i));
    }
    // Number 77 has not been used before. The incomplete frame must therefore leave the slots at
    // -1 and also leave 77 without a part.
    RunFrame(537, std::move(spinFrame));
    EXPECT_EQ(Slot(0), -1);
    EXPECT_FALSE(Engine().MainScene().FindComponent(77));
}

TEST_F(PartsEngineMessageWindow, TheSameMessageAgainChangesNothing)
{
    SetMessage(5, "first", 3);
    EXPECT_FALSE(BoolOf(Run(524, Int(5)))) << "marked changed until the next update";
    // The update lays out the message, which is why the text and the cleared mark are checked only
    // after it.
    Frame(5);
    ASSERT_NE(TextSprite(5), nullptr);
    EXPECT_EQ(TextSprite(5)->GetText(), "first");
    EXPECT_FALSE(Window(5)->Model().changed);
    // Same text and same number: the mark stays off and the shown text is not started again.
    SetMessage(5, "first", 3);
    EXPECT_FALSE(Window(5)->Model().changed);
    EXPECT_EQ(TextSprite(5)->GetText(), "first");
    // Another number with the same text is a new message.
    SetMessage(5, "first", 4);
    EXPECT_TRUE(Window(5)->Model().changed);
    EXPECT_EQ(TextSprite(5)->GetText(), "");
    EXPECT_FALSE(BoolOf(Run(524, Int(5))));
    EXPECT_EQ(TextOf(Run(522, Int(5))), "first");
}

TEST_F(PartsEngineMessageWindow, ShowingAtOnceLaysOutTheMessageOfTheSameFrame)
{
    Run(531, Int(5), Int(50));
    SetMessage(5, "XYZ", 1);
    // No update runs between setting the message and this call. 523 has to do the layout itself
    // before it can complete the text, so the sprite holds XYZ and the changed mark is off when it
    // returns.
    Run(523, Int(5));
    ASSERT_NE(TextSprite(5), nullptr);
    EXPECT_EQ(TextSprite(5)->GetText(), "XYZ");
    EXPECT_FALSE(Window(5)->Model().changed);
    EXPECT_TRUE(TextSprite(5)->IsTextComplete());
    EXPECT_TRUE(BoolOf(Run(524, Int(5))));
}

TEST_F(PartsEngineMessageWindow, WithoutAFlatInTheFrameThereIsNothingToWaitFor)
{
    // For number 0 the wait counts as over, while the other two functions report false. None of
    // the three calls creates a part.
    EXPECT_TRUE(BoolOf(Run(508, Int(0))));
    EXPECT_FALSE(BoolOf(Run(509, Int(0))));
    EXPECT_FALSE(BoolOf(Run(510, Int(0))));
    EXPECT_FALSE(Engine().MainScene().FindComponent(0));
    // No flat manager here: the frame part's slot cannot become a flat.
    Run(506, Int(5), Int(1000));
    EXPECT_TRUE(BoolOf(Run(508, Int(5))));
    EXPECT_TRUE(BoolOf(Run(509, Int(5))));
    EXPECT_FALSE(BoolOf(Run(510, Int(5))));
}

using PartsEngineSpinBox = PartsEngineLayout;

TEST_F(PartsEngineSpinBox, ValuesComeBackAsStored)
{
    Run(535, Int(5), Int(120), Int(-4));
    auto* box = ViewOf<partsengine::CGUISpinBoxView>(Engine(), 5);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->Model().width, 120);
    // A negative height is stored as given, with no clamping to zero.
    EXPECT_EQ(box->Model().height, -4);
    Run(538, Int(5), Bool(true));
    EXPECT_TRUE(BoolOf(Run(539, Int(5))));
    Run(542, Int(5), Float(-2.5f));
    EXPECT_FLOAT_EQ(FloatOf(Run(543, Int(5))), -2.5f);
    Run(548, Int(5), Float(0.25f));
    EXPECT_FLOAT_EQ(FloatOf(Run(549, Int(5))), 0.25f);
    Run(550, Int(5), Int(3));
    EXPECT_EQ(RunInt(551, Int(5)), 3);
    // Each of these setters is followed by its three getters, so 552 is read through 553, 554 and
    // 555. The values show that nothing is clamped to a colour range.
    for (int set : {552, 556, 560, 564}) {
        Run(set, Int(5), Int(-1), Int(128), Int(300));
        EXPECT_EQ(RunInt(set + 1, Int(5)), -1) << set;
        EXPECT_EQ(RunInt(set + 2, Int(5)), 128) << set;
        EXPECT_EQ(RunInt(set + 3, Int(5)), 300) << set;
    }
    Run(568, Int(5), String("数"_sj));
    EXPECT_EQ(TextOf(Run(569, Int(5))), "数"_sj);
    Run(570, Int(5), Int(-2));
    EXPECT_EQ(RunInt(571, Int(5)), -2);
    // A button asked for its spin box value starts again as a spin box.
    Run(211, Int(6), Int(80), Int(20));
    EXPECT_FLOAT_EQ(FloatOf(Run(541, Int(6))), 0.0f);
    EXPECT_NE(ViewOf<partsengine::CGUISpinBoxView>(Engine(), 6), nullptr);
}

TEST_F(PartsEngineSpinBox, TheValueStaysBetweenTheBoundsAndIsShownWithItsDecimals)
{
    // The bounds are set before the value, because a value is clamped when it is given: 25 becomes
    // 10.
    Run(546, Int(5), Float(0.0f));
    Run(544, Int(5), Float(10.0f));
    Run(540, Int(5), Float(25.0f));
    EXPECT_FLOAT_EQ(FloatOf(Run(541, Int(5))), 10.0f);
    // The number of decimals is set before the value since the text is made when the value is set.
    // With 2 decimals, 1.5 is shown as 1.50.
    Run(550, Int(5), Int(2));
    Run(540, Int(5), Float(1.5f));
    EXPECT_FLOAT_EQ(FloatOf(Run(541, Int(5))), 1.5f);
    auto* box = ViewOf<partsengine::CGUISpinBoxView>(Engine(), 5);
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->GetTextBoxView(), nullptr);
    EXPECT_EQ(box->GetTextBoxView()->Model().text, "1.50");
    // A lower maximum lowers the value, without showing it.
    Run(540, Int(5), Float(8.0f));
    Run(544, Int(5), Float(6.0f));
    EXPECT_FLOAT_EQ(FloatOf(Run(545, Int(5))), 6.0f);
    EXPECT_FLOAT_EQ(FloatOf(Run(541, Int(5))), 6.0f);
    EXPECT_EQ(box->GetTextBoxView()->Model().text, "8.00");
    // A higher minimum raises it.
    Run(546, Int(5), Float(7.0f));
    EXPECT_FLOAT_EQ(FloatOf(Run(547, Int(5))), 7.0f);
    EXPECT_FLOAT_EQ(FloatOf(Run(541, Int(5))), 7.0f);
    // The minimum 7 is now above the 6 given as maximum, and the minimum decides: -100 ends at 7.
    // Setting a value also renews the text, so 7.00 replaces the old 8.00.
    Run(540, Int(5), Float(-100.0f));
    EXPECT_FLOAT_EQ(FloatOf(Run(541, Int(5))), 7.0f);
    EXPECT_EQ(box->GetTextBoxView()->Model().text, "7.00");
}

TEST_F(PartsEngineSpinBox, FontIsReadOnlyWithAllTenReferencesAndSelectAllTakesTheWholeText)
{
    Run(536, Int(5), Int(1), Int(20), Int(-5), Int(7), Int(999), Float(0.5f), Int(1), Int(2), Int(3),
        Float(1.0f));
    // Building the frame also resets the ten slots, so it has to be built anew for each call.
    // Without all references, only the last argument is a plain float, the smallest departure from
    // a complete frame.
    auto frame = [&](int number, bool allReferences) {
        std::vector<ryn3vm::ScriptArgument> arguments;
        arguments.push_back(Int(number));
        for (int i = 0; i < 10; ++i) {
            Slot(i) = -1;
            arguments.push_back(i == 9 && !allReferences
                                    ? Float(0)
                                    : Ref(i == 5 || i == 9 ? typecode::kRefFloat : typecode::kRefInt, i));
        }
        return arguments;
    };
    RunFrame(537, frame(5, true));
    EXPECT_EQ(std::vector<int>({Slot(0), Slot(1), Slot(2), Slot(3), Slot(4)}),
              std::vector<int>({1, 20, 0, 7, 255}));
    EXPECT_EQ(SlotFloat(9), 1.0f);
    // Nine good references are not enough here: even slot 0 stays at -1, and no part 77 appears.
    RunFrame(537, frame(77, false));
    EXPECT_EQ(Slot(0), -1);
    EXPECT_FALSE(Engine().MainScene().FindComponent(77));

    // The maximum is raised first so that 123 is not clamped. The value must be set before 572,
    // since the selection covers the text shown at that moment, which has no decimal places here.
    Run(544, Int(5), Float(1000.0f));
    Run(540, Int(5), Float(123.0f));
    Run(572, Int(5));
    auto* box = ViewOf<partsengine::CGUISpinBoxView>(Engine(), 5);
    ASSERT_NE(box->GetTextBoxView(), nullptr);
    EXPECT_EQ(box->GetTextBoxView()->Edit().SelectedText(), "123");
}

// One object is shown for 30 frames at 30 frames per second, so the flat lasts one second and its
// frames run from 0 to 29. The picture's file name must match the one SetUp writes.
const char kWindowFlat[] =
    "fps = 30\n"
    "view = [640, 480]\n"
    "partsSize = [320, 200]\n"
    "Pictures\n"
    "* frame\n"
    "** file = \"frame.png\"\n"
    "MainTimeLine\n"
    "* frame\n"
    "** object = \"frame\"\n"
    "** frames = 30\n";

// A message window whose frame is a flat of 30 frames, written by flatpack
// into a development folder and shown through the controls' flats.
class PartsEngineMessageWindowFlat : public PartsEngineLayout {
protected:
    // The surface factory, the graph and the decoder come first because the picture is made and
    // read through them. The picture must be on disk before the description that names it is
    // packed. The flat manager starts only after the base folder points to the folder holding the
    // finished flat.
    void SetUp() override
    {
        PartsEngineLayout::SetUp();
        surfacefactory::CreateSurfaceFactory();
        graph::CreateGraph();
        decodecg::CreateDecodeCG();
        host_ = std::filesystem::temp_directory_path() / testsupport::UniqueName("veyra_parts_window");
        std::filesystem::create_directories(host_ / "DebugData/01_First/Flat");
        WriteFile(host_ / "frame.png", OpaquePicture(16, 8));
        std::vector<uint8_t> flat;
        std::string error;
        ASSERT_TRUE(flatpack::WriteFlatFromDescription(kWindowFlat, host_.string(), flat, error)) << error;
        WriteFile(host_ / "DebugData/01_First/Flat/window.flat", flat);
        std::string base = host_.string();
        std::replace(base.begin(), base.end(), '/', '\\');
        // The previous base folder is kept for TearDown, because the setting is shared and would
        // otherwise carry over into later tests.
        oldBase_ = filesystem::GetBaseFolder();
        filesystem::SetBaseFolder(base);
        flats_.Init(nullptr, true, "code.qcf");
        partsengine::InstallFlatSprites(&flats_);
        partsengine::InstallControlFlats(&flats_);
    }

    void TearDown() override
    {
        // Parts go before the manager their sprites use.
        partsengine::SetGUIEngine(nullptr);
        // Both installed pointers lead to flats_, so they are taken back before Term ends the
        // manager. The base folder is restored before the temporary folder is deleted, and the
        // graphics modules are released in the reverse order of SetUp.
        partsengine::InstallControlFlats(nullptr);
        partsengine::InstallFlatSprites(nullptr);
        flats_.Term();
        filesystem::SetBaseFolder(oldBase_);
        // With an error code, remove_all does not throw for a file system error, so a folder that
        // cannot be deleted does not stop the releases that follow.
        std::error_code ignored;
        std::filesystem::remove_all(host_, ignored);
        decodecg::ReleaseDecodeCG();
        graph::ReleaseGraph();
        surfacefactory::ReleaseSurfaceFactory();
        PartsEngineLayout::TearDown();
    }

    // Each pixel takes four bytes, all set to 0xFF, which makes the picture white and fully
    // opaque. Rows are filled through their own addresses, so nothing depends on how far apart
    // they lie in memory.
    static std::vector<uint8_t> OpaquePicture(int width, int height)
    {
        surfacefactory::CSurfaceFactory factory;
        common::CInterfacePtr<ISurface> surface(factory.CreateSurface(width, height, 32));
        for (int y = 0; y < height; ++y) {
            std::fill_n(surface->GetPixelAddress(0, y), width * 4, uint8_t{0xFF});
        }
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(cgconv::EncodePNG(*surface.Get(), bytes));
        return bytes;
    }
    // Binary mode keeps the bytes unchanged on every platform. The stream closes when the function
    // returns, so the next step finds a complete file. The folder has to exist already.
    static void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // The same elapsed time is passed for both time arguments. With 0 the part is updated without
    // moving its flat forward.
    void Frame(int number, int elapsed)
    {
        partsengine::SPartsDrawState state;
        Engine().MainScene().FindComponent(number)->Update(elapsed, elapsed, state, 0, 0);
    }

    partsengine::CFlatManager flats_;
    std::filesystem::path host_;
    std::string oldBase_;
};

TEST_F(PartsEngineMessageWindowFlat, TheWaitFrameIsReachedAsTheFrameFlatPlays)
{
    // The name has no folder or extension, and it stands for window.flat in the development folder
    // that SetUp filled.
    Run(504, Int(5), String("window"));
    Run(506, Int(5), Int(10));
    // An update of no duration lets the window take up its flat before time is counted, so the
    // checks start at frame 0.
    Frame(5, 0);
    EXPECT_FALSE(BoolOf(Run(508, Int(5))));
    Frame(5, 200);
    EXPECT_FALSE(BoolOf(Run(508, Int(5)))) << "six frames at 30 per second";
    // 400 milliseconds in all make 12 frames at 30 per second, which is past the wait frame 10.
    // After the first 200 the flat stood at 6.
    Frame(5, 200);
    EXPECT_TRUE(BoolOf(Run(508, Int(5))));
    // 509 reports success and sends the flat back to its start, so the wait is open again. 510
    // then takes it to the end without an update, and the wait is over.
    EXPECT_TRUE(BoolOf(Run(509, Int(5))));
    EXPECT_FALSE(BoolOf(Run(508, Int(5)))) << "restarted";
    EXPECT_TRUE(BoolOf(Run(510, Int(5))));
    EXPECT_TRUE(BoolOf(Run(508, Int(5))));
    // The flat still stands at its end. A wait frame of 30 lies one past the last frame, so even a
    // finished flat does not reach it.
    Run(506, Int(5), Int(30));
    EXPECT_FALSE(BoolOf(Run(508, Int(5)))) << "the end frame is 29";
}

}  // namespace
}  // namespace partslibtest
