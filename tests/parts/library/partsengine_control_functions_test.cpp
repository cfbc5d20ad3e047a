// The button and text box functions over a real engine with the control views.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/sjis_literal.h"
#include "parts/controls/button_view.h"
#include "parts/controls/check_box_view.h"
#include "parts/controls/text_box_view.h"
#include "parts/core/gui_message_list.h"
#include "parts/core/parts_events.h"
#include "partsengine_fixture.h"

namespace partslibtest {
namespace {

using PartsEngineControls = PartsEngineTest;

// The type number GetPartsType(1) gives for a text box; kButtonType in the fixture header is the
// button's.
constexpr int kTextBoxType = 4;

TEST_F(PartsEngineControls, ATypedFunctionMakesItsControlOutOfAnyPart)
{
    // No part 5 exists yet, so the text setter makes both the part and its text box.
    Run(350, Int(5), String("abc"));
    ASSERT_TRUE(Engine().MainScene().FindComponent(5));
    EXPECT_EQ(Engine().MainScene().FindComponent(5)->GetPartsType(1), kTextBoxType);
    // A text box asked whether it is an enabled button becomes a new one.
    EXPECT_TRUE(BoolOf(Run(213, Int(5))));
    EXPECT_EQ(Engine().MainScene().FindComponent(5)->GetPartsType(1), kButtonType);
    EXPECT_EQ(TextOf(Run(351, Int(5))), "") << "and back to a new text box";
    // Number 0 is the exception: the call answers false and makes no part.
    EXPECT_FALSE(BoolOf(Run(213, Int(0))));
    EXPECT_FALSE(Engine().MainScene().FindComponent(0));
}

// Each setter here is read back by the function numbers that follow it: 214 stores three values
// for 215 to 217, the others one value for the next number.
TEST_F(PartsEngineControls, ButtonValuesComeBackAsStored)
{
    Run(214, Int(5), Int(-4), Int(300), Int(7));
    EXPECT_EQ(RunInt(215, Int(5)), -4) << "colours are not clamped";
    EXPECT_EQ(RunInt(216, Int(5)), 300);
    EXPECT_EQ(RunInt(217, Int(5)), 7);
    Run(224, Int(5), String("押す"_sj));
    EXPECT_EQ(TextOf(Run(225, Int(5))), "押す"_sj);
    Run(220, Int(5), String("btn"));
    EXPECT_EQ(TextOf(Run(221, Int(5))), "btn");
    Run(228, Int(5), Int(-3));
    EXPECT_EQ(RunInt(229, Int(5)), -3);
    Run(230, Int(5), Int(9));
    EXPECT_EQ(RunInt(231, Int(5)), 9);
    // The text position keeps the low byte.
    for (const auto& [given, kept] : std::vector<std::pair<int, int>>{{256, 0}, {-1, 255}, {261, 5}}) {
        // Only the last eight bits survive: 256 is 0x100 and gives 0, -1 ends in 0xFF and gives
        // 255, and 261 is 256 + 5 and gives 5.
        Run(226, Int(5), Int(given));
        EXPECT_EQ(RunInt(227, Int(5)), kept) << given;
    }
}

TEST_F(PartsEngineControls, ARepeatedButtonSetterLeavesTheChangedFlagClear)
{
    Run(211, Int(5), Int(80), Int(20));
    auto* button =
        dynamic_cast<partsengine::CGUIButtonView*>(Engine().MainScene().FindComponent(5)->GetView());
    // The cast gives null for any other view class, so this also proves that function 211 made a
    // button.
    ASSERT_NE(button, nullptr);
    // Cleared by hand so that only the calls below can raise it again.
    button->Model().SetChanged(false);
    Run(211, Int(5), Int(80), Int(20));
    Run(224, Int(5), String(""));
    EXPECT_FALSE(button->Model().IsChanged());
    // A difference in one of the two values, 20 to 21, is enough to raise the flag.
    Run(211, Int(5), Int(80), Int(21));
    EXPECT_TRUE(button->Model().IsChanged());
}

TEST_F(PartsEngineControls, FontsAreClampedOpaqueAndReadOnlyWithAllTenReferences)
{
    // 218 is the button's font setter and 346 the text box's; each has its getter at the next
    // number, and both pairs must behave alike.
    for (const int set : {218, 346}) {
        SCOPED_TRACE(set);
        const int get = set + 1;
        // The ten values after the part number come back in slots 0 to 9 in this order. The colour
        // values are clamped to 0..255 and do not wrap: -5 gives 0, 999 and 300 give 255.
        Run(set, Int(5), Int(2), Int(24), Int(-5), Int(128), Int(999), Float(1.5f), Int(1), Int(2), Int(300),
            Float(2.5f));
        // A plain int in place of one reference makes a call with fewer references.
        auto frame = [&](int number, bool allReferences) {
            std::vector<ryn3vm::ScriptArgument> arguments;
            arguments.push_back(Int(number));
            for (int i = 0; i < 10; ++i) {
                // No expected font value is -1, so a slot that still holds it was not written.
                Slot(i) = -1;
                // Slots 5 and 9 take the two floats and need float references. Replacing slot 2
                // leaves nine references out of ten.
                arguments.push_back(i == 2 && !allReferences
                                        ? Int(0)
                                        : Ref(i == 5 || i == 9 ? typecode::kRefFloat : typecode::kRefInt, i));
            }
            return arguments;
        };
        RunFrame(get, frame(5, true));
        EXPECT_EQ(Slot(0), 2);
        EXPECT_EQ(Slot(1), 24);
        EXPECT_EQ(Slot(2), 0);
        EXPECT_EQ(Slot(3), 128);
        EXPECT_EQ(Slot(4), 255);
        // 1.5 and 2.5 have exact binary forms, so comparing floats for equality is sound here.
        EXPECT_EQ(SlotFloat(5), 1.5f);
        EXPECT_EQ(Slot(8), 255);
        EXPECT_EQ(SlotFloat(9), 2.5f);
        // With nine references the getter writes no slot and does not even make part 77, although
        // a typed call normally makes its part.
        RunFrame(get, frame(77, false));
        EXPECT_EQ(Slot(0), -1);
        EXPECT_FALSE(Engine().MainScene().FindComponent(77));
    }
}

TEST_F(PartsEngineControls, TextBoxTextIsCutByShiftJISCharacters)
{
    // Five characters of two bytes each, so a maximum of 3 keeps the first 6 of the 10 bytes.
    const std::string twoByte = "あいうえお"_sj;
    // 0x82 opens a two-byte Shift-JIS character, but here no second byte follows.
    const std::string loneLead = std::string("ab") + '\x82';
    struct Row {
        int maximum;
        std::string text;
        std::string kept;
    };
    const std::vector<Row> rows = {
        {3, twoByte, twoByte.substr(0, 6)},
        {0, twoByte, ""},
        {-2, twoByte, ""},
        {5, twoByte, twoByte},
        {5, "0123456789", "01234"},
        // A lead byte that ends the text is one character; nothing past it is read.
        {3, loneLead, loneLead},
        {2, loneLead, "ab"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.maximum);
        // Part 5 is reused by every row. Without raising the maximum first, the text would be cut
        // by the previous row's maximum: after the row with 0, nothing of the next text would
        // remain. The cut under test comes from lowering the maximum afterwards.
        Run(352, Int(5), Int(2000));
        Run(350, Int(5), String(row.text));
        Run(352, Int(5), Int(row.maximum));
        EXPECT_EQ(TextOf(Run(351, Int(5))), row.kept);
        // The maximum is stored as given: -2 cuts like 0 but still reads back as -2.
        EXPECT_EQ(RunInt(353, Int(5)), row.maximum);
        // With the maximum set first, the text setter cuts the same way.
        Run(350, Int(6), String(""));
        Run(352, Int(6), Int(row.maximum));
        Run(350, Int(6), String(row.text));
        EXPECT_EQ(TextOf(Run(351, Int(6))), row.kept);
    }
}

TEST_F(PartsEngineControls, TheSameMaximumLeavesTheTextAndTheChangedFlag)
{
    Run(350, Int(5), String("abcdef"));
    auto* box = dynamic_cast<partsengine::CGUITextBoxView*>(Engine().MainScene().FindComponent(5)->GetView());
    ASSERT_NE(box, nullptr);
    box->Model().changed = false;
    // No maximum was set on this box, so the test relies on a new text box starting at 2000. If
    // that default changes, this number must follow it.
    Run(352, Int(5), Int(2000));
    EXPECT_FALSE(box->Model().changed);
    EXPECT_EQ(box->Model().text, "abcdef");
}

TEST_F(PartsEngineControls, TextBoxColoursAndFlags)
{
    const int setters[] = {354, 358, 362, 366};
    // Each setter takes three colour values, and the three numbers after it read them one by one,
    // as 355 to 357 do for 354. The third value is the setter's own number, so a getter that reads
    // another colour's value is caught.
    for (const int set : setters) {
        SCOPED_TRACE(set);
        Run(set, Int(5), Int(-1), Int(256), Int(set));
        EXPECT_EQ(RunInt(set + 1, Int(5)), -1);
        EXPECT_EQ(RunInt(set + 2, Int(5)), 256);
        EXPECT_EQ(RunInt(set + 3, Int(5)), set);
    }
    Run(348, Int(5), Bool(true));
    EXPECT_TRUE(BoolOf(Run(349, Int(5))));
    Run(370, Int(5), String("frame"));
    EXPECT_EQ(TextOf(Run(371, Int(5))), "frame");
    Run(372, Int(5), Int(4));
    EXPECT_EQ(RunInt(373, Int(5)), 4);
    Run(374, Int(5), Bool(false));
    EXPECT_FALSE(BoolOf(Run(375, Int(5))));
    Run(376, Int(5));
    EXPECT_EQ(TextOf(Run(351, Int(5))), "") << "selecting all changes no text";
}

TEST_F(PartsEngineControls, ACheckIsRefusedWhileDisabledAndAChangeIsHeard)
{
    Run(235, Int(7), Bool(false));
    // Function 235 sets whether the check box is enabled, 237 its check and 238 reads the check.
    // While disabled, the check stays false.
    Run(237, Int(7), Bool(true));
    EXPECT_FALSE(BoolOf(Run(238, Int(7))));
    Run(235, Int(7), Bool(true));
    // Messages from the calls above must not enter the count below.
    Engine().MainScene().Messages().Queue().clear();
    // The first call changes the state and sends one message; the second finds the state already
    // true.
    Run(237, Int(7), Bool(true));
    Run(237, Int(7), Bool(true));
    EXPECT_TRUE(BoolOf(Run(238, Int(7))));
    int changes = 0;
    for (const partsengine::CGUIMessage& message : Engine().MainScene().Messages().Queue()) {
        changes += message.number == 7 && message.code == partsengine::kEventChangedFlg ? 1 : 0;
    }
    EXPECT_EQ(changes, 1) << "an equal state sends nothing";
    // -1 comes back as its low byte, 255, where a clamp would give 0.
    Run(259, Int(7), Int(-1));
    EXPECT_EQ(RunInt(260, Int(7)), 255);
    Run(232, Int(7), Int(30), Int(12));
    EXPECT_EQ(RunInt(233, Int(7)), 30) << "the size without a picture";
    EXPECT_EQ(RunInt(234, Int(7)), 12);
    // Every name has its setter at an odd number and its getter at the next. The text carries the
    // setter's number, so a getter that reads an earlier name is caught.
    for (const int set : {245, 247, 249, 251, 253, 255, 257}) {
        Run(set, Int(7), String("n" + std::to_string(set)));
        EXPECT_EQ(TextOf(Run(set + 1, Int(7))), "n" + std::to_string(set));
    }
}

}  // namespace
}  // namespace partslibtest
