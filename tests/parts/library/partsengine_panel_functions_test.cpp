// The panel, form, form group and user component functions over a real engine
// with the control views.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/sjis_literal.h"
#include "parts/controls/form_group_view.h"
#include "parts/controls/form_view.h"
#include "parts/controls/panel_view.h"
#include "parts/controls/scrollbar_view.h"
#include "parts/sprites/ll_parts.h"
#include "partsengine_fixture.h"

namespace partslibtest {
namespace {

// Drives the panel, form, form group and user component functions by number, nearly always on part
// 5, and checks the results through the getters or directly on the view's model. A function of one
// control turns the part into that control if it is something else, so the tests need no separate
// step to make one. The helpers that return a model depend on this: a function of the control must
// have run before the view is asked for. Values are given as a script would give them, including
// negative and oversized ones, to show which are stored as they are and which are held to a range.
constexpr int kPanelType = 12;
constexpr int kFormGroupType = 14;
constexpr int kUserComponentType = 15;

// Real low-level parts: the form's inner parts hold real sprites.
class PartsEnginePanel : public PartsEngineTest {
protected:
    // The base fixture is set up first; the factory follows before a test makes its first part.
    void SetUp() override
    {
        PartsEngineTest::SetUp();
        partsengine::InstallLLPartsFactory();
    }
};

TEST_F(PartsEnginePanel, EveryControlIsMadeOutOfAnyPartWithItsDefaults)
{
    struct Row {
        int get;
        int type;
        int expected;
    };
    for (const Row& row : std::vector<Row>{{575, kPanelType, 220}, {624, kFormGroupType, 0}}) {
        SCOPED_TRACE(row.get);
        // The part is made a button again in every round, so each getter has to convert a control
        // of a different type.
        Run(211, Int(5), Int(80), Int(20));
        ASSERT_EQ(Engine().MainScene().FindComponent(5)->GetPartsType(1), kButtonType);
        // A getter alone is enough to convert the part, and it then answers with the new control's
        // default: 220 for the panel colour, 0 lists for the group.
        EXPECT_EQ(RunInt(row.get, Int(5)), row.expected);
        EXPECT_EQ(Engine().MainScene().FindComponent(5)->GetPartsType(1), row.type);
    }
    Run(211, Int(5), Int(80), Int(20));
    EXPECT_EQ(TextOf(Run(634, Int(5))), "");
    EXPECT_EQ(Engine().MainScene().FindComponent(5)->GetPartsType(1), kUserComponentType);
}

TEST_F(PartsEnginePanel, PanelColourAndBandsComeBackAsStored)
{
    // The four colour values are stored without a limit, so -1 and 300 come back unchanged.
    Run(574, Int(5), Int(-1), Int(2), Int(300), Int(4));
    EXPECT_EQ(RunInt(575, Int(5)), -1);
    EXPECT_EQ(RunInt(576, Int(5)), 2);
    EXPECT_EQ(RunInt(577, Int(5)), 300);
    EXPECT_EQ(RunInt(578, Int(5)), 4);
    struct Row {
        int given;
        int kept;
    };
    for (const Row& row : std::vector<Row>{{-3, 0}, {0, 0}, {1, 1}, {64, 64}}) {
        for (int edge = 0; edge < 4; ++edge) {
            // Setters 579 to 582 and getters 583 to 586 run in the same order of edges: for edge
            // 2, 581 sets and 585 reads. A negative width is kept as 0.
            Run(579 + edge, Int(5), Int(row.given));
            EXPECT_EQ(RunInt(583 + edge, Int(5)), row.kept) << edge << " " << row.given;
        }
    }
}

TEST_F(PartsEnginePanel, PanelSettersMarkTheChangeOnlyWhenAValueDiffers)
{
    Run(573, Int(5), Int(30), Int(40));
    Run(574, Int(5), Int(1), Int(2), Int(3), Int(4));
    Run(579, Int(5), Int(8));
    auto* panel = ViewOf<partsengine::CGUIPanelView>(Engine(), 5);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->Model().width, 30);
    EXPECT_EQ(panel->Model().height, 40);
    // The first calls marked the model as changed, so the mark is cleared before the same values
    // are given again.
    panel->Model().SetChanged(false);
    Run(573, Int(5), Int(30), Int(40));
    Run(574, Int(5), Int(1), Int(2), Int(3), Int(4));
    Run(579, Int(5), Int(8));
    // The comparison is made with the value as it would be stored: -3 becomes 0, which the edge
    // already has, so nothing changes.
    Run(580, Int(5), Int(-3));  // the stored 0
    EXPECT_FALSE(panel->Model().IsChanged());
    // This edge still has 0, so 2 is a real difference and sets the mark.
    Run(582, Int(5), Int(2));
    EXPECT_TRUE(panel->Model().IsChanged());
}

class PartsEngineForm : public PartsEnginePanel {
protected:
    // The view is used without a check for null, so a form function must have turned the part into
    // a form before this is called.
    partsengine::CGUIFormModel& Form(int number)
    {
        return ViewOf<partsengine::CGUIFormView>(Engine(), number)->Model();
    }
    std::pair<int, int> Size(int number) { return {Form(number).width, Form(number).height}; }
};

TEST_F(PartsEngineForm, SizeBoundsAndFolding)
{
    // 590 and 593 keep their bounds within 50 x 24 .. 2000 x 2000.
    Run(590, Int(5), Int(10), Int(10));
    EXPECT_EQ(RunInt(591, Int(5)), 50);
    EXPECT_EQ(RunInt(592, Int(5)), 24);
    // A size below the minimum is raised to it, here from 10 x 10 to 50 x 24.
    Run(589, Int(5), Int(10), Int(10));
    EXPECT_EQ(Size(5), std::make_pair(50, 24));
    Run(593, Int(5), Int(3000), Int(3000));
    EXPECT_EQ(RunInt(594, Int(5)), 2000);
    EXPECT_EQ(RunInt(595, Int(5)), 2000);
    Run(593, Int(5), Int(400), Int(300));
    // Width and height are limited one by one: 500 is cut to the maximum width of 400, while 100
    // lies below the maximum height of 300 and stays.
    Run(590, Int(5), Int(500), Int(100));
    EXPECT_EQ(RunInt(591, Int(5)), 400) << "a minimum above the maximum takes the maximum";
    EXPECT_EQ(RunInt(592, Int(5)), 100);
    Run(589, Int(5), Int(1000), Int(1000));
    EXPECT_EQ(Size(5), std::make_pair(400, 300));
    // Folding keeps the height to come back to.
    Run(612, Int(5), Bool(true));
    EXPECT_TRUE(BoolOf(Run(613, Int(5))));
    Run(612, Int(5), Bool(false));
    EXPECT_FALSE(BoolOf(Run(613, Int(5))));
    // The height from before folding, 300, is back.
    EXPECT_EQ(Size(5).second, 300);
}

TEST_F(PartsEngineForm, ValuesComeBackAsStored)
{
    Run(587, Int(5));
    EXPECT_EQ(Form(5).closeStep, 1);
    // Cleared after 587, so the check below covers 588 and 596 only.
    Form(5).SetChanged(false);
    Run(588, Int(5));
    EXPECT_EQ(Form(5).closeStep, 0);
    Run(596, Int(5), Bool(true));
    EXPECT_TRUE(BoolOf(Run(597, Int(5))));
    EXPECT_FALSE(Form(5).IsChanged()) << "neither the close step nor the resize flag is a change of the look";
    Run(598, Int(5), Int(-6));
    EXPECT_EQ(RunInt(599, Int(5)), -6);
    Run(600, Int(5), String("icon"));
    EXPECT_EQ(TextOf(Run(601, Int(5))), "icon");
    Run(602, Int(5), String("題名"_sj));
    EXPECT_EQ(TextOf(Run(603, Int(5))), "題名"_sj);
    // Two groups of the same layout: the setter is followed by its three getters, so 604 goes with
    // 605 to 607 and 608 with 609 to 611. The values aren't limited.
    for (int set : {604, 608}) {
        Run(set, Int(5), Int(-1), Int(128), Int(300));
        EXPECT_EQ(RunInt(set + 1, Int(5)), -1) << set;
        EXPECT_EQ(RunInt(set + 2, Int(5)), 128) << set;
        EXPECT_EQ(RunInt(set + 3, Int(5)), 300) << set;
    }
    Run(614, Int(5), Bool(false));
    EXPECT_FALSE(BoolOf(Run(615, Int(5))));
    EXPECT_TRUE(Form(5).IsChanged());
}

TEST_F(PartsEngineForm, TheFormsOwnScrollBarsScrollWithinTheirRange)
{
    // Each bar has four functions in a row: set the position, read it, read the total, read the
    // part in view. The first bar starts at 616, the second at 620.
    for (const int set : {616, 620}) {
        SCOPED_TRACE(set);
        EXPECT_EQ(RunInt(set + 2, Int(5)), 100) << "the bar's own total";
        EXPECT_EQ(RunInt(set + 3, Int(5)), 1);
        Run(set, Int(5), Int(40));
        EXPECT_EQ(RunInt(set + 1, Int(5)), 40);
        Run(set, Int(5), Int(500));
        // The last position is the total less the part in view, 100 - 1 = 99.
        EXPECT_EQ(RunInt(set + 1, Int(5)), 99);
        Run(set, Int(5), Int(-3));
        EXPECT_EQ(RunInt(set + 1, Int(5)), 0);
    }
    auto* form = ViewOf<partsengine::CGUIFormView>(Engine(), 5);
    EXPECT_EQ(form->GetInner(partsengine::CGUIFormView::kVerticalScrollbar)->GetPartsType(1), 2);
    EXPECT_EQ(form->GetInner(partsengine::CGUIFormView::kHorizontalScrollbar)->GetPartsType(1), 3);
    // A linked part's length is the total in use.
    Run(211, Int(30), Int(70), Int(640));
    // The link is a part number. The vertical bar takes part 30's height, 640, in place of its own
    // total of 100.
    form->GetVerticalScrollbar()->Model().totalLink = 30;
    EXPECT_EQ(RunInt(618, Int(5)), 640);
}

class PartsEngineFormGroup : public PartsEnginePanel {
protected:
    // Calls 624 first, which turns part 5 into a form group if it isn't one yet, so the model can
    // be used at once. On an existing group the call changes nothing.
    partsengine::CGUIFormGroupModel& Group()
    {
        Run(624, Int(5));
        return ViewOf<partsengine::CGUIFormGroupView>(Engine(), 5)->Model();
    }
    // The group's table lists as columns of numbers.
    std::vector<std::vector<std::vector<int>>> Tables()
    {
        std::vector<std::vector<std::vector<int>>> tables;
        for (const auto& list : Group().tables) {
            tables.push_back(list.columns);
        }
        return tables;
    }
    void Move(int list, int column, int form) { Run(632, Int(5), Int(list), Int(column), Int(form)); }
};

TEST_F(PartsEngineFormGroup, ListsAreReadByIndexAndOutOfRangeGivesNothing)
{
    // The lists are written straight into the model, so reading is tested apart from the functions
    // that change lists. Form 22 is at list 0, column 0, index 1.
    Group().tables.resize(2);
    Group().tables[0].columns = {{21, 22}, {23}};
    Group().tables[1].columns = {{24}};
    EXPECT_EQ(RunInt(624, Int(5)), 2);
    EXPECT_EQ(RunInt(626, Int(5), Int(0)), 2);
    EXPECT_EQ(RunInt(627, Int(5), Int(0), Int(0)), 2);
    EXPECT_EQ(RunInt(628, Int(5), Int(0), Int(0), Int(1)), 22);
    EXPECT_EQ(RunInt(628, Int(5), Int(1), Int(0), Int(0)), 24);
    // Each row has one index out of range, either -1 or equal to the count, and the other two
    // valid.
    for (const auto& [list, column, index] : std::vector<std::tuple<int, int, int>>{
             {2, 0, 0}, {-1, 0, 0}, {0, 2, 0}, {0, -1, 0}, {0, 0, 2}, {0, 0, -1}}) {
        EXPECT_EQ(RunInt(628, Int(5), Int(list), Int(column), Int(index)), 0)
            << list << " " << column << " " << index;
    }
    EXPECT_EQ(RunInt(626, Int(5), Int(2)), 0);
    EXPECT_EQ(RunInt(627, Int(5), Int(1), Int(1)), 0);

    // 630 keeps one flag of each opposite pair; 625 reads them back.
    Run(630, Int(5), Int(1), Bool(true), Bool(true), Bool(true), Bool(false));
    auto readSnap = [&](int list) {
        for (int i = 0; i < 4; ++i) {
            // The flags start at 7, so a 0 afterwards was written by the call and isn't left over.
            Slot(i) = 7;
        }
        Run(625, Int(5), Int(list), Ref(typecode::kRefBool, 0), Ref(typecode::kRefBool, 1),
            Ref(typecode::kRefBool, 2), Ref(typecode::kRefBool, 3));
        return std::vector<int>{Slot(0), Slot(1), Slot(2), Slot(3)};
    };
    // Of the first pair, both true, only the second is kept; the second pair, true and false, is
    // stored as given. The result is 0, 1, 1, 0.
    EXPECT_EQ(readSnap(1), std::vector<int>({0, 1, 1, 0}));
    EXPECT_EQ(readSnap(0), std::vector<int>({0, 0, 0, 0}));
    EXPECT_EQ(readSnap(2), std::vector<int>({0, 0, 0, 0})) << "a list equal to the count";
    // List 2 doesn't exist, so neither call may add one; the count stays at 2.
    Run(630, Int(5), Int(2), Bool(true), Bool(true), Bool(true), Bool(true));
    Run(631, Int(5), Int(2));
    EXPECT_EQ(RunInt(624, Int(5)), 2);
    Run(631, Int(5), Int(1));
    // 631 adds an empty column to the list: list 1 had one and now has two.
    EXPECT_EQ(RunInt(626, Int(5), Int(1)), 2);
    Run(629, Int(5));
    EXPECT_EQ(RunInt(624, Int(5)), 0);
}

TEST_F(PartsEngineFormGroup, MovingAFormTakesItOutOfItsOldPlaceFirst)
{
    using Layout = std::vector<std::vector<std::vector<int>>>;
    // The starting layout has two lists: the first with the columns 21, 22 and 23, the second with
    // the single column 24.
    Group().tables.resize(2);
    Group().tables[0].columns = {{21, 22}, {23}};
    Group().tables[1].columns = {{24}};
    // Not in any list: only appended.
    Move(1, 0, 30);
    EXPECT_EQ(Tables(), (Layout{{{21, 22}, {23}}, {{24, 30}}}));
    // A column out of range: only taken out; its emptied column goes.
    Move(0, 5, 23);
    EXPECT_EQ(Tables(), (Layout{{{21, 22}}, {{24, 30}}}));
    // Form 24 leaves list 1, where 30 keeps the column alive, and goes to the end of column 0 in
    // list 0.
    Move(0, 0, 24);
    EXPECT_EQ(Tables(), (Layout{{{21, 22, 24}}, {{30}}}));
    // A list out of range changes nothing, not even the old place.
    Move(2, 0, 21);
    Move(-1, 0, 21);
    EXPECT_EQ(Tables(), (Layout{{{21, 22, 24}}, {{30}}}));
}

// Taking the form out can remove the list the program named, or move it down
// to the index of another: the index is looked up afterwards, and past the end
// the form is only taken out.
TEST_F(PartsEngineFormGroup, AListRemovedByTheMoveIsNeverIndexedPastTheEnd)
{
    using Layout = std::vector<std::vector<std::vector<int>>>;
    Group().tables.resize(2);
    Group().tables[0].columns = {{21}};
    Group().tables[1].columns = {{22}};
    Move(1, 0, 21);
    // List 0 held only form 21, so it goes and the other list moves to index 0. Index 1 is now
    // past the end, and 21 isn't put back anywhere.
    EXPECT_EQ(Tables(), (Layout{{{22}}}));
    Group().tables.resize(3);
    Group().tables[0].columns = {{21}};
    Group().tables[1].columns = {{22}};
    Group().tables[2].columns = {{23}};
    Move(1, 0, 21);
    // Here index 1 still exists after list 0 has gone, but it is now the list that was at index 2,
    // so 21 joins 23 and not 22.
    EXPECT_EQ(Tables(), (Layout{{{22}}, {{23, 21}}}));
    // A form held twice in its list goes from every column.
    Group().tables.resize(1);
    Group().tables[0].columns = {{21, 22}, {21}, {24}};
    Move(0, 1, 21);
    // Taking 21 out leaves 22 in the first column, empties the second and removes it. Column 1 is
    // then the one with 24, and 21 is added there.
    EXPECT_EQ(Tables(), (Layout{{{22}, {24, 21}}}));
    // Moving the only form of the only list onto itself leaves no list.
    Group().tables[0].columns = {{21}};
    Move(0, 0, 21);
    EXPECT_EQ(RunInt(624, Int(5)), 0);
}

TEST_F(PartsEnginePanel, UserComponentNameAndData)
{
    Run(633, Int(5), String("ゲージ"_sj));
    EXPECT_EQ(TextOf(Run(634, Int(5))), "ゲージ"_sj);
    // A key that was never set gives an empty string.
    EXPECT_EQ(TextOf(Run(636, Int(5), String("key"))), "");
    Run(635, Int(5), String("key"), String("one"));
    Run(635, Int(5), String("other"), String("two"));
    // Setting a key again replaces its value and leaves the other key alone.
    Run(635, Int(5), String("key"), String("three"));
    EXPECT_EQ(TextOf(Run(636, Int(5), String("key"))), "three");
    EXPECT_EQ(TextOf(Run(636, Int(5), String("other"))), "two");
    // Number 0 has no part, so the answer is empty even though part 5 has this key.
    EXPECT_EQ(TextOf(Run(636, Int(0), String("key"))), "");
}

}  // namespace
}  // namespace partslibtest
