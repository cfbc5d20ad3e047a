// The multi-line text box functions over a real engine with the control views.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/sjis_literal.h"
#include "parts/controls/gui_control_view.h"
#include "parts/controls/multi_text_box_view.h"
#include "parts/controls/scrollbar_view.h"
#include "parts/core/component_set.h"
#include "parts/sprites/ll_parts.h"
#include "partsengine_fixture.h"

namespace partslibtest {
namespace {

// Drives the multi-line text box functions by number and checks them through their getters and
// through the view's model behind them. A test names a part number, and the first typed call on it
// makes the box, so no set-up call is needed. Box reaches the view for state such as the changed
// flag, and BarShown looks through the box's members for a scroll bar. The tests cover cutting of
// text, unchanged values, scroll bars that follow on an update, and the font call with its ten
// references.
class PartsEngineMultiTextBox : public PartsEngineTest {
protected:
    partsengine::CGUIMultiTextBoxView* Box(int number)
    {
        const auto part = Engine().MainScene().FindComponent(number);
        // Null both for a missing part and for a part whose view is of another class. The pointer
        // does not keep the view alive, so it holds only as long as the scene keeps the part as a
        // box.
        return part ? dynamic_cast<partsengine::CGUIMultiTextBoxView*>(part->GetView()) : nullptr;
    }

    // Whether the box's scroll bar member of that direction is shown.
    bool BarShown(int number, int type)
    {
        bool shown = false;
        int found = 0;
        // The box must already exist, as the pointer is used unchecked.
        Box(number)->GetMemberSet()->ForEachMember([&](const std::shared_ptr<partsengine::CGUIComponent>& m) {
            if (m->GetView() != nullptr && m->GetView()->GetViewType() == type) {
                shown = m->Model().shown;
                ++found;
            }
        });
        // Exactly one member of the type is expected; with none the answer would be a plain false.
        // EXPECT is used because a gtest ASSERT cannot stand in a function that returns a value.
        EXPECT_EQ(found, 1);
        return shown;
    }
};

TEST_F(PartsEngineMultiTextBox, ATypedFunctionMakesTheBoxOutOfAnyPart)
{
    // Gives part 5 a use before the text box call, so that call has to convert an existing part.
    Run(224, Int(5), String("button"));
    Run(442, Int(5), String("line 1\nline 2"));
    ASSERT_NE(Box(5), nullptr);
    EXPECT_EQ(Engine().MainScene().FindComponent(5)->GetPartsType(1), partsengine::kControlMultiTextBox);
    EXPECT_EQ(TextOf(Run(443, Int(5))), "line 1\nline 2");
    EXPECT_EQ(RunInt(445, Int(5)), 2000) << "a new box's maximum";
}

TEST_F(PartsEngineMultiTextBox, TextIsCutByShiftJISCharacters)
{
    // Four characters of two bytes each. A maximum of 2 therefore keeps 4 bytes, and a cut counted
    // in bytes would keep only one character.
    const std::string four = "あいうえ"_sj;
    const std::string loneLead = std::string("ab") + '\x82';
    struct Row {
        int maximum;
        std::string text;
        std::string kept;
    };
    // A negative maximum keeps no text but is itself read back as given, -1.
    const std::vector<Row> rows = {
        {2, four, four.substr(0, 4)},
        {-1, four, ""},
        {0, four, ""},
        {4, four, four},
        {3, "a\nbc", "a\nb"},  // a line feed is one character
        // A lead byte that ends the text is one character; nothing past it is read.
        {3, loneLead, loneLead},
        {2, loneLead, "ab"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.maximum);
        // Lifts the previous row's maximum first, so that the new text goes in whole and the cut
        // comes from lowering the maximum afterwards.
        Run(444, Int(5), Int(2000));
        Run(442, Int(5), String(row.text));
        Run(444, Int(5), Int(row.maximum));
        EXPECT_EQ(TextOf(Run(443, Int(5))), row.kept);
        EXPECT_EQ(RunInt(445, Int(5)), row.maximum);
        // With the maximum set first, the text setter cuts the same way.
        Run(442, Int(6), String(""));
        // Part 6 takes the other order. Its text is emptied first, so what is read back can only
        // come from the setter two lines down.
        Run(444, Int(6), Int(row.maximum));
        Run(442, Int(6), String(row.text));
        EXPECT_EQ(TextOf(Run(443, Int(6))), row.kept);
    }
    // The same maximum again leaves the text and the changed flag.
    Run(444, Int(5), Int(2000));
    Run(442, Int(5), String("abcdef"));
    // The calls before may have set the flag, so it is cleared to show what the repeated call
    // alone does.
    Box(5)->Model().changed = false;
    Run(444, Int(5), Int(2000));
    EXPECT_FALSE(Box(5)->Model().changed);
}

// Every plain setter and its getters, then the same values again, which
// leave the changed flag clear.
TEST_F(PartsEngineMultiTextBox, PlainValuesComeBackAsGivenAndOnlyADifferenceIsAChange)
{
    struct Setter {
        int number;
        std::vector<int> values;
        // Getter numbers, one per value read back.
        std::vector<int> getters;
    };
    // Values within a row differ from one another, so a getter that answers a neighbour's value is
    // caught.
    const std::vector<Setter> setters = {
        {446, {-1, 256, 7}, {447, 448, 449}},  // colours are stored unclamped
        {450, {1, 2, 3}, {451, 452, 453}},
        {454, {4, 5, 6}, {455, 456, 457}},
        {458, {7, 8, 9}, {459, 460, 461}},
        {468, {-3}, {469}},
        {470, {12}, {471}},
        {472, {1, 2, 3, 4}, {473, 474, 475, 476}},
    };
    for (const Setter& s : setters) {
        SCOPED_TRACE(s.number);
        // Builds a new frame on each call, since the frame is moved away when it runs.
        auto call = [&] {
            std::vector<ryn3vm::ScriptArgument> frame;
            frame.push_back(Int(5));
            for (int v : s.values) {
                frame.push_back(Int(v));
            }
            RunFrame(s.number, std::move(frame));
        };
        call();
        for (std::size_t i = 0; i < s.getters.size(); ++i) {
            EXPECT_EQ(RunInt(s.getters[i], Int(5)), s.values[i]);
        }
        // Cleared after the first call, which may count as a change; the second call passes equal
        // values and must leave it clear.
        Box(5)->Model().changed = false;
        call();
        EXPECT_FALSE(Box(5)->Model().changed);
    }
    Run(437, Int(5), Int(300), Int(120));
    EXPECT_EQ(Box(5)->Model().width, 300);
    EXPECT_EQ(Box(5)->Model().height, 120);
    Run(440, Int(5), Bool(true));
    EXPECT_TRUE(BoolOf(Run(441, Int(5))));
    // The name is also the stem of the members' names: "memo" gives the vertical bar "memo" plus
    // its own suffix.
    Run(466, Int(5), String("memo"));
    EXPECT_EQ(TextOf(Run(467, Int(5))), "memo");
    EXPECT_EQ(Box(5)->Model().verticalBarCGName, "memo／縦スクロール"_sj) << "the members' names follow";
}

// Drawn with the real sprites, whose text the box measures.
TEST_F(PartsEngineMultiTextBox, AHiddenScrollBarIsHiddenOnTheNextUpdate)
{
    const partsengine::LLPartsFactory recording = partsengine::GetLLPartsFactory();
    partsengine::InstallLLPartsFactory();
    Run(437, Int(5), Int(200), Int(100));
    // An update before the first look, so that the bar is seen in its normal shown state.
    Run(12, Int(16), Int(16), Bool(false), Float(1), Float(1));
    EXPECT_TRUE(BarShown(5, partsengine::kControlVScrollbar));
    Run(462, Int(5), Bool(false));
    // The getter answers the new setting at once, while the bar member follows only on the next
    // update. The horizontal setting must stay as it was.
    EXPECT_FALSE(BoolOf(Run(464, Int(5))));
    EXPECT_TRUE(BoolOf(Run(465, Int(5))));
    EXPECT_TRUE(BarShown(5, partsengine::kControlVScrollbar)) << "not before the update";
    Run(12, Int(16), Int(16), Bool(false), Float(1), Float(1));
    EXPECT_FALSE(BarShown(5, partsengine::kControlVScrollbar));
    EXPECT_TRUE(BarShown(5, partsengine::kControlHScrollbar));
    // Both settings change between two updates, and a single update applies both.
    Run(463, Int(5), Bool(false));
    Run(462, Int(5), Bool(true));
    Run(12, Int(16), Int(16), Bool(false), Float(1), Float(1));
    EXPECT_TRUE(BarShown(5, partsengine::kControlVScrollbar));
    EXPECT_FALSE(BarShown(5, partsengine::kControlHScrollbar));
    partsengine::SetGUIEngine(nullptr);
    partsengine::SetLLPartsFactory(recording);
}

TEST_F(PartsEngineMultiTextBox, TheFontIsClampedOpaqueAndReadOnlyWithAllTenReferences)
{
    // The first colour -5, 128, 999 is kept as 0, 128, 255, and the last part of the second
    // colour, 300, as 255. The two floats come back unchanged.
    Run(438, Int(5), Int(2), Int(24), Int(-5), Int(128), Int(999), Float(1.5f), Int(1), Int(2), Int(300),
        Float(2.5f));
    // Building a frame also resets the ten slots to -1, so an unwritten slot shows. Places 5 and 9
    // are the floats. Without all references, place 2 is a plain int instead.
    auto frame = [&](int number, bool allReferences) {
        std::vector<ryn3vm::ScriptArgument> arguments;
        arguments.push_back(Int(number));
        for (int i = 0; i < 10; ++i) {
            Slot(i) = -1;
            arguments.push_back(i == 2 && !allReferences
                                    ? Int(0)
                                    : Ref(i == 5 || i == 9 ? typecode::kRefFloat : typecode::kRefInt, i));
        }
        return arguments;
    };
    RunFrame(439, frame(5, true));
    EXPECT_EQ(Slot(0), 2);
    EXPECT_EQ(Slot(1), 24);
    EXPECT_EQ(Slot(2), 0);
    EXPECT_EQ(Slot(4), 255);
    EXPECT_EQ(SlotFloat(5), 1.5f);
    EXPECT_EQ(Slot(8), 255);
    EXPECT_EQ(SlotFloat(9), 2.5f);
    // One wrong argument stops the whole call: slot 0 stays -1 although its own reference is
    // right, and part 77 is not even made.
    RunFrame(439, frame(77, false));
    EXPECT_EQ(Slot(0), -1);
    EXPECT_FALSE(Engine().MainScene().FindComponent(77));
}

}  // namespace
}  // namespace partslibtest
