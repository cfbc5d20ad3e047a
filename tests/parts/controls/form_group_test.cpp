/*
 * Checks how a form group arranges its forms in table lists: a list is a row of columns from left
 * to right, a column a stack of form numbers from top to bottom. The group tests send events to a
 * form's part, which the group hears as its parent, then run Frame to turn lists and snap flags
 * into positions, widths and depths. Clearing the lists makes the next Frame start one per visible
 * form, which resets a case. The TableList tests need no parts and work on the lists alone.
 */
#include "parts/controls/form_group_view.h"

#include <gtest/gtest.h>

#include "base/file_image.h"
#include "base/sjis_literal.h"
#include "control_test_support.h"
#include "controls_fixture.h"

namespace partsengine {
namespace {

// A form as the group sees it: a size with a minimum width, the member it is
// dragged by and the edge area under the cursor, all set by the test.
class CFakeForm : public CGUIControlView, public IGroupedForm {
public:
    explicit CFakeForm(CGUIComponent& owner) : CGUIControlView(kControlForm, owner, false) {}
    int32_t GetSize(int32_t& w, int32_t& h, int32_t) const override
    {
        w = width;
        h = height;
        return 0;
    }
    bool IsFocused() const override { return focused; }
    bool Save(fileimage::CFileImageMaker&) const override { return true; }
    bool LoadEX(int32_t, int32_t, const common::CEXTreeReader&) override { return true; }
    bool Dump(const std::string&, std::string&) const override { return true; }
    int32_t GetMinimumWidth() const override { return minimumWidth; }
    // Only this form's own minimum is applied here; the minimum of another form in the column
    // arrives through the width the group passes in.
    void SetFormSize(int32_t w, int32_t h) override
    {
        width = std::max(w, minimumWidth);
        height = h;
    }
    int32_t GetDragPart() const override { return dragPart; }
    int32_t GetEdgeUnderCursor() const override { return edge; }

    int32_t width = 100;
    int32_t height = 50;
    int32_t minimumWidth = 0;
    bool focused = true;
    int32_t dragPart = kDragNone;
    int32_t edge = kEdgeNone;

protected:
    bool LoadModel(int32_t, fileimage::CFileImageAnalyser&) override { return true; }
};

// Registered for kControlForm while the fixture is up, which lets AddForm treat the part's view as
// a CFakeForm.
CGUIView* MakeFakeForm(CGUIComponent& owner)
{
    return new CFakeForm(owner);
}

class FormGroup : public ControlsTest {
protected:
    // The maker has to be in place before the first AddForm, and part 1 has to be the group, since
    // AddForm hangs its forms under that number.
    void SetUp() override
    {
        ControlsTest::SetUp();
        SetControlViewMaker(kControlForm, &MakeFakeForm);
        group = &MakeControl<CGUIFormGroupView>(1, kControlFormGroup);
    }
    // The registration outlives the fixture object; left in, later tests in the same program would
    // get fake forms.
    void TearDown() override
    {
        SetControlViewMaker(kControlForm, nullptr);
        ControlsTest::TearDown();
    }

    CFakeForm& AddForm(int32_t number)
    {
        Part(1).AddChild(number);
        return MakeControl<CFakeForm>(number, kControlForm);
    }

    // The event is raised on the form's part, not on the group, so a reaction also shows that it
    // travelled up to the parent.
    void Bubble(int32_t form, IEventArgs& args) { Part(form).OnEvent(nullptr, &args); }

    CGUIFormGroupView* group = nullptr;
};

using CTableList = CGUIFormGroupModel::CTableList;

TEST_F(FormGroup, EachVisibleFormGetsAListAndDepthAboveTheSubtreeBefore)
{
    AddForm(2);
    AddForm(3);
    AddForm(4);
    Part(2).AddChild(20);
    Part(20).Model().z = 7;
    Part(20).AddChild(21);
    Part(21).Model().z = 5;
    Frame(Part(1));
    ASSERT_EQ(group->Model().tables.size(), 3u);
    EXPECT_EQ(group->Model().tables[1].columns, (std::vector<std::vector<int32_t>>{{3}}));
    EXPECT_EQ(Part(2).Model().z, 1);
    // Each step adds 10 to the depths summed over the form before and its subtree: 1 + (7 + 5) +
    // 10 = 23. Form 3 has no children, so form 4 gets 23 + 10 = 33.
    EXPECT_EQ(Part(3).Model().z, 1 + 12 + 10);
    EXPECT_EQ(Part(4).Model().z, 23 + 10);

    // Focus brings the first form to the front at the next layout.
    SFocusEventArgs focus;
    Bubble(2, focus);
    EXPECT_EQ(Part(1).Model().children, (std::vector<int32_t>{3, 4, 2}));
    // The order is now 3, 4, 2, so the depths run 1, 11, 21; the children of form 2 raise nobody
    // now that it is last.
    Frame(Part(1));
    EXPECT_EQ(Part(3).Model().z, 1);
    EXPECT_EQ(Part(2).Model().z, 21);

    // A hidden form leaves its list; shown again it starts one of its own.
    Part(3).Model().shown = false;
    Frame(Part(1));
    EXPECT_FALSE(group->Model().Contains(3));
    EXPECT_EQ(group->Model().tables.size(), 2u);
}

TEST_F(FormGroup, ATitleBarDraggedNearAnEdgeSnapsItsListThere)
{
    auto& form = AddForm(2);
    Part(2).SetPos(300, 200);
    Frame(Part(1));
    form.dragPart = IGroupedForm::kDragTitleBar;
    // The group notes the list's snap flags here, all still off; the cancel below must come back
    // to them.
    SDragBeginEventArgs begin(1);
    Bubble(2, begin);
    struct SCase {
        int32_t x, y;
        float posX, posY;
    };
    // Screen 1280 x 720; the form is 100 x 50.
    const SCase cases[] = {{500, 10, 300, 0},      {500, 700, 300, 670}, {30, 300, 0, 200},
                           {1251, 300, 1180, 200}, {31, 31, 300, 200},   {5, 5, 0, 0}};
    // The cases share one drag, so (31, 31) after a right snap also shows that every move works
    // the flags out afresh. The far edges subtract the form's size: 720 - 50 = 670 and 1280 - 100
    // = 1180.
    for (const SCase& c : cases) {
        SDragingEventArgs draging(0, 0, c.x, c.y, 1, false, false);
        Bubble(2, draging);
        // Wipes the position left by the previous case, so that the result comes from the flags
        // and this layout alone.
        Part(2).SetPos(300, 200);
        Frame(Part(1));
        EXPECT_EQ(Part(2).GetPosX(), c.posX) << c.x << ", " << c.y;
        EXPECT_EQ(Part(2).GetPosY(), c.posY) << c.x << ", " << c.y;
    }
    // A cancelled drag gives the list back the flags it had when the drag began.
    SDragEndEventArgs cancel(1, true, false);
    Bubble(2, cancel);
    // The last case, (5, 5), had turned both flags on, so finding them off proves the restore.
    EXPECT_FALSE(group->Model().GetSnapTop(2));
    EXPECT_FALSE(group->Model().GetSnapLeft(2));

    // A drag that lost the cursor puts the form back where the drag last had it.
    SDragingEventArgs draging(0, 0, 500, 300, 1, false, false);
    // The position must be set before the move is sent, because the group remembers where the form
    // stands at that moment. The cursor at (500, 300) is clear of the edges.
    Part(2).SetPos(40, 50);
    Bubble(2, draging);
    Part(2).SetPos(400, 400);
    SDragEndEventArgs lost(1, false, true);
    Bubble(2, lost);
    EXPECT_EQ(Part(2).GetPosX(), 40.0f);
    EXPECT_EQ(Part(2).GetPosY(), 50.0f);

    // Without the focus the form's drags are not the group's business.
    form.focused = false;
    // At y = 5 a focused form would snap to the top.
    SDragingEventArgs top(0, 0, 500, 5, 1, false, false);
    Bubble(2, top);
    EXPECT_FALSE(group->Model().GetSnapTop(2));
}

TEST_F(FormGroup, AFormDroppedByItsGripOnAnEdgeAreaDocksThere)
{
    struct SCase {
        int32_t edge;
        std::vector<std::vector<int32_t>> columns;
    };
    // Form 3 is dropped on form 2: left and right give it a column of its own, top and bottom put
    // it in form 2's column.
    const SCase cases[] = {
        {IGroupedForm::kEdgeRight, {{2}, {3}}},
        {IGroupedForm::kEdgeLeft, {{3}, {2}}},
        {IGroupedForm::kEdgeTop, {{3, 2}}},
        {IGroupedForm::kEdgeBottom, {{2, 3}}},
    };
    auto& a = AddForm(2);
    auto& b = AddForm(3);
    Part(2).SetPos(100, 60);
    b.dragPart = IGroupedForm::kDragDockingGrip;
    for (const SCase& c : cases) {
        // Undoes the docking of the previous case: the layout finds both forms without a list and
        // gives each its own.
        group->Model().ClearTableLists();
        Frame(Part(1));
        ASSERT_EQ(group->Model().tables.size(), 2u);
        a.edge = c.edge;
        // The arguments are the part dropped on and the drop position; the edge comes from asking
        // that target form, here the fake's edge field.
        SDraggedEventArgs dropped(2, 500, 500);
        Bubble(3, dropped);
        ASSERT_EQ(group->Model().tables.size(), 1u) << c.edge;
        EXPECT_EQ(group->Model().tables[0].columns, c.columns) << c.edge;
    }
    // Side by side: A at the list's origin, B right of A's column at the same y.
    group->Model().ClearTableLists();
    Frame(Part(1));
    a.edge = IGroupedForm::kEdgeRight;
    SDraggedEventArgs dropped(2, 500, 500);
    Bubble(3, dropped);
    Frame(Part(1));
    EXPECT_EQ(Part(2).GetPosX(), 100.0f);
    // The list starts at x = 100 and form 2 is 100 wide, so the next column begins at 200.
    EXPECT_EQ(Part(3).GetPosX(), 200.0f);
    EXPECT_EQ(Part(3).GetPosY(), 60.0f);

    // Onto a part that is not a form: out of its list, to the drop position.
    Part(1).SetPos(10, 20);
    Part(1).AddChild(9);
    Frame(Part(1));
    SDraggedEventArgs onPlain(9, 300, 250);
    // A form's position is relative to the group, so the group's (10, 20) comes off the drop
    // position: 300 - 10 = 290 and 250 - 20 = 230.
    Bubble(3, onPlain);
    EXPECT_FALSE(group->Model().Contains(3));
    EXPECT_NEAR(Part(3).GetPosX(), 290.0f, 0.01f);
    EXPECT_NEAR(Part(3).GetPosY(), 230.0f, 0.01f);
    // Where no part is, or onto itself: nothing.
    const auto before = group->Model().tables.size();
    SDraggedEventArgs nowhere(555, 1, 1), onItself(3, 1, 1);
    Bubble(3, nowhere);
    Bubble(3, onItself);
    EXPECT_EQ(group->Model().tables.size(), before);
}

TEST_F(FormGroup, AColumnTakesTheWidestMinimumOfItsLaterForms)
{
    auto& first = AddForm(2);
    auto& second = AddForm(3);
    second.minimumWidth = 150;
    // The list is put in before the first Frame, so the layout finds both forms placed and starts
    // no lists for them.
    group->Model().tables.push_back(CTableList::MakeStacked(2, 3));
    Part(2).SetPos(0, 0);
    Frame(Part(1));
    // Form 2 has no minimum and began at 100, so its 150 can only come from form 3 below it.
    EXPECT_EQ(first.width, 150);
    EXPECT_EQ(second.width, 150);
    EXPECT_EQ(Part(3).GetPosY(), 50.0f);
    bool top = false, bottom = false, left = false, right = false;
    // Form 2 sits on top of form 3, so that edge is taken; nothing touches the other three.
    group->GetFreeEdges(3, top, bottom, left, right);
    EXPECT_FALSE(top);
    EXPECT_TRUE(bottom && left && right);
    // With the list held at the bottom of the screen the last form swaps its edges: the bottom is
    // fixed and the top becomes free.
    group->Model().tables[0].snapBottom = true;
    group->GetFreeEdges(3, top, bottom, left, right);
    EXPECT_TRUE(top);
    EXPECT_FALSE(bottom);
    // A number in no list counts as undocked, with all edges free.
    group->GetFreeEdges(77, top, bottom, left, right);
    EXPECT_TRUE(top && bottom && left && right);
    EXPECT_EQ(group->GetTableHeadForm(3).get(), &Part(2));
    EXPECT_EQ(group->GetColumnHeadForm(3).get(), &Part(2));
    EXPECT_EQ(group->GetTableHeadForm(77), nullptr);
}

TEST(TableList, OperationsAndPositions)
{
    // The first argument is the form already there, the second the newcomer. From {1} {2} the
    // calls give {1} {3, 2}, {1} {3, 2, 4}, {1} {5} {3, 2, 4} and {6} {1} {5} {3, 2, 4}; 99 is not
    // in the list, so 7 goes nowhere.
    CTableList list = CTableList::MakeSideBySide(1, 2);
    list.InsertAbove(2, 3);
    list.InsertBelow(2, 4);
    list.InsertRightOf(1, 5);
    list.InsertLeftOf(1, 6);
    list.InsertLeftOf(99, 7);
    EXPECT_EQ(list.columns, (std::vector<std::vector<int32_t>>{{6}, {1}, {5}, {3, 2, 4}}));
    const auto p = list.GetPosition(2);
    EXPECT_TRUE(p.formAbove);
    EXPECT_FALSE(p.lastInColumn);
    EXPECT_TRUE(p.columnLeft);
    EXPECT_TRUE(p.lastColumn);
    const auto none = list.GetPosition(99);
    EXPECT_FALSE(none.formAbove || none.lastInColumn || none.columnLeft || none.lastColumn);
    EXPECT_EQ(list.GetColumnHead(4), 3);
    // 0 stands for no form.
    EXPECT_EQ(list.GetColumnHead(99), 0);
    list.Remove(5);
    EXPECT_EQ(list.columns.size(), 3u) << "an emptied column goes";
    // Opposite edges cannot both hold: bottom wins over top and right over left.
    list.SetSnapFlags(true, true, true, true);
    EXPECT_FALSE(list.snapTop);
    EXPECT_TRUE(list.snapBottom);
    EXPECT_FALSE(list.snapLeft);
    EXPECT_TRUE(list.snapRight);
    list.AppendToColumn(-1, 8);
    // Three columns are left after the removal, so index 3 is one past the end and is ignored like
    // -1.
    list.AppendToColumn(3, 8);
    list.AppendToColumn(0, 8);
    EXPECT_EQ(list.columns[0], (std::vector<int32_t>{6, 8}));
}

TEST(TableList, DumpLinesAndDefinitionData)
{
    CTableList list;
    list.columns = {{1, 2}, {}};
    list.snapLeft = true;
    std::string out;
    CDumpText dump("", out);
    list.Dump(dump);
    // The dump leaves a comma after the last number, while the definition text below is written
    // without it. The four flags are top, bottom, left and right.
    EXPECT_EQ(out,
              "画面スナップ = [0, 0, 1, 0]\r\n縦リスト数 = 2\r\n縦リスト0\r\n*\tフォーム番号 = [1, 2, ]\r\n"_sj
              "縦リスト1\r\n*\tフォーム番号 = []\r\n"_sj);
    controltest::CEXText ex(
        "画面スナップ = [0, 0, 1, 0]\n縦リスト数 = 2\n縦リスト0\n*\tフォーム番号 = [1, 2]\n"_sj);
    ASSERT_TRUE(ex.Parsed());
    CTableList back;
    back.LoadEX(ex.Tree());
    // The text has no section for the second column; the count of 2 alone brings it back, empty.
    EXPECT_EQ(back.columns, list.columns);
    EXPECT_TRUE(back.snapLeft);
    EXPECT_FALSE(back.snapTop);

    controltest::CEXText partial("縦リスト数 = 2\n縦リスト0\n*\tフォーム番号 = [4]\n"_sj);
    // The same list is loaded again, so old numbers must be replaced, not added to.
    back.LoadEX(partial.Tree());
    EXPECT_EQ(back.columns, (std::vector<std::vector<int32_t>>{{4}, {}}));
    // Counts out of range give no columns at all, and the two from the load before go as well.
    for (const char* count : {"-1", "4097", "2147483647"}) {
        controltest::CEXText wild(std::string("縦リスト数 = "_sj) + count + "\n");
        back.LoadEX(wild.Tree());
        EXPECT_TRUE(back.columns.empty()) << count;
    }
}

TEST(TableList, CountsInSavedDataNeverSizeAnythingBeforeTheDataIsThere)
{
    CGUIFormGroupModel model;
    model.tables.push_back(CTableList::MakeSideBySide(3, 4));
    model.tables.push_back(CTableList::MakeStacked(5, 6));
    model.tables[1].snapRight = true;
    fileimage::CFileImageMaker maker;
    model.Save(maker);
    CGUIFormGroupModel back;
    fileimage::CFileImageAnalyser in(maker.bytes);
    ASSERT_TRUE(back.Load(45, in));
    EXPECT_EQ(controltest::DumpOf(back), controltest::DumpOf(model));
    // The first list's 24 bytes follow the count: from then on it is kept whole.
    controltest::ExpectEveryCutFails<CGUIFormGroupModel>(
        maker.bytes, 45,
        [](const CGUIFormGroupModel& cut) {
            return cut.tables.empty() ? -1 : static_cast<int32_t>(cut.tables.front().columns.size());
        },
        2, 28);

    struct SCase {
        int32_t tables, columns, numbers;
    };
    // Each block holds one list of one column of one number after the counts.
    const SCase cases[] = {{-1, 1, 1}, {INT32_MAX, 1, 1}, {1, -1, 1},       {1, INT32_MAX, 1},
                           {1, 1, -1}, {1, 1, INT32_MAX}, {INT32_MIN, 1, 1}};
    // One count is wrong in each case and the block ends after the single number, so Load has to
    // fail when the data runs out or the count is negative, without reserving room for INT32_MAX
    // entries.
    for (const SCase& c : cases) {
        fileimage::CFileImageMaker wild;
        wild.WriteInt(c.tables);
        for (int i = 0; i < 4; ++i) {
            wild.WriteBool(false);
        }
        wild.WriteInt(c.columns);
        wild.WriteInt(c.numbers);
        wild.WriteInt(7);
        CGUIFormGroupModel m;
        fileimage::CFileImageAnalyser wildIn(wild.bytes);
        EXPECT_FALSE(m.Load(45, wildIn)) << c.tables << " " << c.columns << " " << c.numbers;
        EXPECT_LE(m.tables.size(), 2u) << "the lists the data holds, no more";
    }
}

TEST(TableList, GroupQueriesByIndexAnswerZeroOutOfRange)
{
    CGUIFormGroupModel model;
    // Form 1 is in no list yet, so docking starts one with both forms; the next call finds it
    // there, giving {1, 2} {3}.
    model.DockBelow(1, 2);
    model.DockRightOf(1, 3);
    EXPECT_EQ(model.tables.size(), 1u);
    EXPECT_EQ(model.GetColumnCount(0), 2);
    EXPECT_EQ(model.GetFormCount(0, 0), 2);
    EXPECT_EQ(model.GetFormNumber(0, 0, 1), 2);
    EXPECT_EQ(model.GetFormNumber(0, 1, 0), 3);
    EXPECT_EQ(model.GetFormNumber(0, 2, 0), 0);
    EXPECT_EQ(model.GetFormNumber(1, 0, 0), 0);
    EXPECT_EQ(model.GetFormNumber(0, 0, -1), 0);
    EXPECT_EQ(model.GetColumnCount(-1), 0);
    // The flags belong to the whole list, so naming any of its forms sets them.
    model.SetSnapFlagsFor(3, true, false, true, false);
    // Each variable starts as the opposite of what is expected, so the query must write all four.
    bool t = false, b = true, l = false, r = true;
    model.GetSnapFlags(0, t, b, l, r);
    EXPECT_TRUE(t && l && !b && !r);
    // An index out of range also writes: t and l were true from the query before.
    model.GetSnapFlags(4, t, b, l, r);
    EXPECT_FALSE(t || b || l || r);
    EXPECT_EQ(model.GetTableHead(3), 1);
    model.RemoveForm(1);
    model.RemoveForm(2);
    model.RemoveForm(3);
    EXPECT_TRUE(model.tables.empty()) << "a list without columns goes";

    // A large count with no lists behind it must not create empty ones.
    controltest::CEXText wild("テーブルリスト数 = 100000\n"_sj);
    model.LoadEX(wild.Tree());
    EXPECT_TRUE(model.tables.empty());
}

}  // namespace
}  // namespace partsengine
