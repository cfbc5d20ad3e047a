// The list box and combo box functions over a real engine with the control
// views; the combo box's rows are checked in the box and in its list member.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parts/controls/combo_box_view.h"
#include "parts/controls/gui_control_view.h"
#include "parts/controls/list_box_view.h"
#include "parts/controls/scrollbar_view.h"
#include "parts/core/gui_message_list.h"
#include "parts/core/parts_events.h"
#include "parts/sprites/ll_parts.h"
#include "partsengine_fixture.h"

namespace partslibtest {
namespace {

// Real low-level parts: the lists measure their rows' text on update.
class PartsEngineLists : public PartsEngineTest {
protected:
    // The base SetUp has to run first, because the factory saved here is the one it leaves behind.
    // TearDown needs it after the real factory has been in use.
    void SetUp() override
    {
        PartsEngineTest::SetUp();
        recording_ = partsengine::GetLLPartsFactory();
        partsengine::InstallLLPartsFactory();
    }
    // The base cleans up while the real factory is still installed, and the saved one goes back
    // last. Without that step, the real factory would stay in place for tests that follow.
    void TearDown() override
    {
        PartsEngineTest::TearDown();
        partsengine::SetLLPartsFactory(recording_);
    }

    // Null means that there is no such part or that its view is another control. Looking a part up
    // does not create it, so a list function must have run on the number first.
    partsengine::CGUIListBoxView* List(int number)
    {
        const auto part = Engine().MainScene().FindComponent(number);
        return part ? dynamic_cast<partsengine::CGUIListBoxView*>(part->GetView()) : nullptr;
    }
    partsengine::CGUIComboBoxView* Combo(int number)
    {
        const auto part = Engine().MainScene().FindComponent(number);
        return part ? dynamic_cast<partsengine::CGUIComboBoxView*>(part->GetView()) : nullptr;
    }
    // The selections the program heard under that number, in order.
    std::vector<int> Selected(int number)
    {
        // The queue is read without being emptied, so a second call sees the same messages. Tests
        // that count selections clear it beforehand. The first variable of the message is the
        // selected index.
        std::vector<int> heard;
        for (const partsengine::CGUIMessage& message : Engine().MainScene().Messages().Queue()) {
            if (message.number == number && message.code == partsengine::kEventSelected) {
                heard.push_back(message.variables.at(0).intValue);
            }
        }
        return heard;
    }
    // The caller gives the number of rows because an index outside the list answers an empty text
    // and not an error. Reading too far would therefore add empty rows to the result.
    std::vector<std::string> Rows(int count, int function, int number)
    {
        std::vector<std::string> rows;
        for (int i = 0; i < count; ++i) {
            rows.push_back(TextOf(Run(function, Int(number), Int(i))));
        }
        return rows;
    }
    // The first colour lies one step outside the range at each end, 256 and -1, with 128 as a
    // value that must stay. The second has 300 as its last part. Read back, they are 255, 0, 128
    // and 255.
    void SetFont(int function, int number)
    {
        Run(function, Int(number), Int(2), Int(24), Int(256), Int(-1), Int(128), Float(1.5f), Int(1), Int(2),
            Int(300), Float(2.5f));
    }
    // The font read back through its ten references: type, size and the colour.
    std::vector<int> Font(int function, int number)
    {
        std::vector<ryn3vm::ScriptArgument> frame;
        frame.push_back(Int(number));
        // Positions 5 and 9 are the floats of the font. Slots start at -7, a value the font cannot
        // hold after SetFont, so an unwritten reference shows up in the result.
        for (int i = 0; i < 10; ++i) {
            Slot(i) = -7;
            frame.push_back(Ref(i == 5 || i == 9 ? typecode::kRefFloat : typecode::kRefInt, i));
        }
        RunFrame(function, std::move(frame));
        return {Slot(0), Slot(1), Slot(2), Slot(3), Slot(4), Slot(8)};
    }

    partsengine::LLPartsFactory recording_ = nullptr;
};

TEST_F(PartsEngineLists, ListBoxSizesRefuseNegativesAndRowHeightsStayAboveZero)
{
    Run(377, Int(5), Int(300), Int(120));
    ASSERT_NE(List(5), nullptr);
    List(5)->Model().changed = false;
    // One negative side refuses the whole call: the 100 given with it is not stored either. The
    // last pair equals the stored size. The changed mark must therefore stay off through all
    // three.
    for (const auto& [width, height] : std::vector<std::pair<int, int>>{{-1, 100}, {100, -1}, {300, 120}}) {
        Run(377, Int(5), Int(width), Int(height));
    }
    EXPECT_EQ(List(5)->Model().width, 300);
    EXPECT_EQ(List(5)->Model().height, 120);
    EXPECT_FALSE(List(5)->Model().changed);
    // Unlike the size, a row height that is too small is not refused but raised to 1.
    for (const auto& [given, kept] : std::vector<std::pair<int, int>>{{0, 1}, {-3, 1}, {20, 20}}) {
        Run(378, Int(5), Int(given));
        EXPECT_EQ(RunInt(379, Int(5)), kept) << given;
    }
    Run(380, Int(5), Int(-2), Int(9));
    EXPECT_EQ(RunInt(381, Int(5)), -2);
    EXPECT_EQ(RunInt(382, Int(5)), 9);
    Run(383, Int(5), String("list"));
    EXPECT_EQ(TextOf(Run(384, Int(5))), "list");
    Run(400, Int(5), Int(3));
    EXPECT_EQ(RunInt(401, Int(5)), 3);
    SetFont(396, 5);
    EXPECT_EQ(Font(397, 5), (std::vector<int>{2, 24, 255, 0, 128, 255}));
}

TEST_F(PartsEngineLists, ListBoxRowsAreClampedIgnoredOrEmptyOutsideTheList)
{
    Run(387, Int(5), String("A"));
    Run(387, Int(5), String("B"));
    Run(388, Int(5), Int(99), String("C"));  // appended
    // An index past the end appends and a negative one inserts at the front, so the rows are now
    // Z, A, B, C.
    Run(388, Int(5), Int(-3), String("Z"));  // first
    // Replacing is stricter than inserting: index 4 is just past the four rows and is ignored, not
    // clamped.
    Run(389, Int(5), Int(4), String("ignored"));
    Run(389, Int(5), Int(1), String("a"));
    ASSERT_EQ(RunInt(390, Int(5)), 4);
    EXPECT_EQ(Rows(4, 391, 5), (std::vector<std::string>{"Z", "a", "B", "C"}));
    EXPECT_EQ(TextOf(Run(391, Int(5), Int(5))), "");
    EXPECT_EQ(TextOf(Run(391, Int(5), Int(-1))), "");
    // Row 2 is selected and index 9 erases nothing. Erasing row 2 then moves the selection to 1,
    // the row before it.
    Run(398, Int(5), Int(2));
    Run(392, Int(5), Int(9));
    EXPECT_EQ(RunInt(390, Int(5)), 4);
    Run(392, Int(5), Int(2));
    EXPECT_EQ(Rows(3, 391, 5), (std::vector<std::string>{"Z", "a", "C"}));
    EXPECT_EQ(RunInt(399, Int(5)), 1) << "the row before the erased one";
    Run(398, Int(5), Int(2));
    // The selection stays at 2 although no rows are left, so a stored selection may point outside
    // the list.
    Run(393, Int(5));
    EXPECT_EQ(RunInt(390, Int(5)), 0);
    EXPECT_EQ(RunInt(399, Int(5)), 2) << "clearing keeps the selection";
}

TEST_F(PartsEngineLists, ListBoxSelectionIsClampedTheHoverRowNotAndSelectedIsSentEveryTime)
{
    for (const char* row : {"A", "B", "C"}) {
        Run(387, Int(5), String(row));
    }
    // Messages from setting up the rows are dropped, so only those of the calls below are counted.
    Engine().MainScene().Messages().Queue().clear();
    // With three rows, 10 is clamped to 2 for the selection, but the hover row keeps the 10. There
    // is no row 10, so its text is empty.
    Run(398, Int(5), Int(10));
    EXPECT_EQ(RunInt(399, Int(5)), 2);
    EXPECT_EQ(RunInt(394, Int(5)), 10);
    EXPECT_EQ(TextOf(Run(395, Int(5))), "");
    Run(398, Int(5), Int(10));
    // A negative index becomes -1, which stands for no selection, and not the first row.
    Run(398, Int(5), Int(-4));
    EXPECT_EQ(RunInt(399, Int(5)), -1);
    Run(398, Int(5), Int(1));
    EXPECT_EQ(TextOf(Run(395, Int(5))), "B");
    // The messages carry the clamped indexes, and the repeated 10 gives a second 2 though the
    // selection did not change.
    EXPECT_EQ(Selected(5), (std::vector<int>{2, 2, -1, 1}));
    EXPECT_EQ(RunInt(394, Int(0)), -1);
}

TEST_F(PartsEngineLists, ListBoxScrollMovesItsBar)
{
    for (int i = 0; i < 30; ++i) {
        Run(387, Int(5), String("row" + std::to_string(i)));
    }
    // An update runs after the rows are added and before the scroll is set. The bar is then
    // checked without another update, so 385 must move it directly.
    Run(12, Int(16), Int(16), Bool(false), Float(1), Float(1));
    Run(385, Int(5), Int(4));
    EXPECT_EQ(RunInt(386, Int(5)), 4);
    ASSERT_NE(List(5)->ScrollBar(), nullptr);
    EXPECT_EQ(List(5)->ScrollBar()->Model().position, 4);
}

TEST_F(PartsEngineLists, ComboBoxRowsChangeTheBoxAndItsListTogether)
{
    Run(423, Int(5), String("A"));
    Run(424, Int(5), Int(0), String("B"));
    ASSERT_NE(Combo(5), nullptr);
    ASSERT_NE(Combo(5)->List(), nullptr);
    // The box's model and its list member each hold the rows. Comparing both after an insert at
    // the front shows that neither content nor order drifts apart.
    EXPECT_EQ(Combo(5)->Model().items, (std::vector<std::string>{"B", "A"}));
    EXPECT_EQ(Combo(5)->List()->Model().items, (std::vector<std::string>{"B", "A"}));
    EXPECT_EQ(TextOf(Run(427, Int(5), Int(1))), "A");
    EXPECT_EQ(TextOf(Run(427, Int(5), Int(2))), "");
    Run(425, Int(5), Int(1), String("a"));
    Run(425, Int(5), Int(2), String("ignored"));
    EXPECT_EQ(Combo(5)->List()->Model().items, (std::vector<std::string>{"B", "a"}));

    // Erasing the selected row 1 moves the selection to 0. Erasing row 0 after that leaves -1,
    // with both copies of the rows empty.
    Run(432, Int(5), Int(1));
    Run(428, Int(5), Int(1));
    EXPECT_EQ(RunInt(426, Int(5)), 1);
    EXPECT_EQ(RunInt(433, Int(5)), 0);
    EXPECT_EQ(Combo(5)->List()->Model().items, (std::vector<std::string>{"B"}));
    Run(428, Int(5), Int(0));
    EXPECT_EQ(RunInt(426, Int(5)), 0);
    EXPECT_EQ(RunInt(433, Int(5)), -1);
    EXPECT_TRUE(Combo(5)->List()->Model().items.empty());

    for (const char* row : {"x", "y", "z"}) {
        Run(423, Int(5), String(row));
    }
    Run(432, Int(5), Int(2));
    Run(429, Int(5));
    EXPECT_EQ(RunInt(426, Int(5)), 0);
    EXPECT_TRUE(Combo(5)->List()->Model().items.empty());
    EXPECT_EQ(RunInt(433, Int(5)), 2) << "clearing keeps the selection";
}

TEST_F(PartsEngineLists, ComboBoxSelectionIsClampedAndSentEveryTime)
{
    for (const char* row : {"x", "y", "z"}) {
        Run(423, Int(5), String(row));
    }
    Engine().MainScene().Messages().Queue().clear();
    Run(432, Int(5), Int(7));
    EXPECT_EQ(RunInt(433, Int(5)), 2);
    // The clamped index reaches the list member too, so the open list marks the same row as the
    // box.
    EXPECT_EQ(Combo(5)->List()->Model().selectedIndex, 2);
    Run(432, Int(5), Int(7));
    EXPECT_EQ(Selected(5), (std::vector<int>{2, 2}));
    EXPECT_FALSE(BoolOf(Run(436, Int(5)))) << "a new combo box's list is closed";
}

TEST_F(PartsEngineLists, ComboBoxListSettingsAreStoredAndTheScrollAlwaysReachesTheList)
{
    Run(414, Int(5), Int(80));
    // A negative height is refused and 80 stays, while a row height of -3 is raised to 1. The two
    // settings treat bad values differently.
    Run(414, Int(5), Int(-10));
    EXPECT_EQ(RunInt(416, Int(5)), 80);
    Run(415, Int(5), Int(-3));
    EXPECT_EQ(RunInt(417, Int(5)), 1);
    Run(418, Int(5), Int(4), Int(-5));
    EXPECT_EQ(RunInt(419, Int(5)), 4);
    EXPECT_EQ(RunInt(420, Int(5)), -5);
    Run(403, Int(5), Int(6), Int(7));
    EXPECT_EQ(RunInt(404, Int(5)), 6);
    EXPECT_EQ(RunInt(405, Int(5)), 7);
    Run(406, Int(5), String("combo"));
    EXPECT_EQ(TextOf(Run(407, Int(5))), "combo");
    Run(408, Int(5), String("shown"));
    EXPECT_EQ(TextOf(Run(409, Int(5))), "shown");
    Run(412, Int(5), Int(2));
    EXPECT_EQ(RunInt(413, Int(5)), 2);
    Run(434, Int(5), Int(3));
    EXPECT_EQ(RunInt(435, Int(5)), 3);
    SetFont(410, 5);
    EXPECT_EQ(Font(411, 5), (std::vector<int>{2, 24, 255, 0, 128, 255}));
    // The box's font was just set and this one was not, so its first colour must still match the
    // model's list font.
    EXPECT_EQ(Font(431, 5)[2], Combo(5)->Model().listFont.GetColour(0)) << "the list font is its own";
    SetFont(430, 5);
    EXPECT_EQ(Font(431, 5), (std::vector<int>{2, 24, 255, 0, 128, 255}));

    Run(402, Int(5), Int(200), Int(20));
    // With 30 rows and five visible at a time, position 5 is well inside the range that can be
    // scrolled.
    Run(415, Int(5), Int(16));  // five rows of the 80 shown
    for (int i = 0; i < 30; ++i) {
        Run(423, Int(5), String("row" + std::to_string(i)));
    }
    Run(12, Int(16), Int(16), Bool(false), Float(1), Float(1));
    Run(421, Int(5), Int(5));
    EXPECT_EQ(RunInt(422, Int(5)), 5);
    partsengine::CGUIScrollbarView* bar = Combo(5)->List()->ScrollBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->Model().position, 5);
    bar->Model().SetScrollPos(0);  // the player scrolled the open list
    // The box still stores 5, so this call gives it no new value. It must be passed on all the
    // same, or the bar would stay at 0.
    Run(421, Int(5), Int(5));
    EXPECT_EQ(bar->Model().position, 5);
}

}  // namespace
}  // namespace partslibtest
