// The list box: its rows, selection and forms in the model; the members the view builds (with a row
// height below 1 laid out as 1), the scroll to the selection, the keyboard cursor, the wheel, clicks and
// the hover row through the layer's input, and loads that keep Created and the bar's own range.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "base/file_image.h"
#include "base/sjis_literal.h"
#include "control_test_support.h"
#include "controls_fixture.h"
#include "parts/controls/combo_box_view.h"
#include "parts/controls/layout_box.h"
#include "parts/controls/list_box_view.h"
#include "parts/controls/scrollbar_view.h"
#include "parts/controls/text_box_view.h"
#include "parts/core/fake_parts_input.h"
#include "parts/core/gui_controller_stack.h"
#include "parts/sprites/text_sprite.h"

namespace partsengine {
namespace {

using Step = CConstructionProcess;

// ---------------------------------------------------------------- model

struct SRowCase {
    // Printed when a case fails, since all the cases share one loop and the line number alone
    // would not tell them apart.
    const char* name;
    // The rows and the selection are put straight into the model's fields, so the starting state
    // owes nothing to the setters under test.
    std::vector<std::string> rows;
    int32_t selected;
    // The calls under test. It takes the model by reference, so a case can run several calls in a
    // row.
    std::function<void(CGUIListBoxModel&)> act;
    std::vector<std::string> rowsAfter;
    int32_t selectedAfter;
};

// Runs table cases, each on a new model, and compares the rows and the selection afterwards. Two
// rules are easy to miss. An insert leaves the selected index as it is, so with row 1 of a, b
// selected and z put in front, index 1 now means a. An erase sets the selection to the erased
// index less one, whatever was selected before: erasing 0 gives -1 and erasing 3 gives 2.
TEST(ListBox, RowOperations)
{
    const std::vector<SRowCase> cases = {
        {"insert past the end appends",
         {"a", "b"},
         -1,
         [](auto& m) { m.InsertItem(99, "c"); },
         {"a", "b", "c"},
         -1},
        {"insert before the start goes first",
         {"a", "b"},
         1,
         [](auto& m) { m.InsertItem(-3, "z"); },
         {"z", "a", "b"},
         1},
        {"set outside is ignored",
         {"a"},
         0,
         [](auto& m) {
             // Index 1 equals the row count here, so it is already outside: SetItem does not
             // append, while InsertItem does.
             m.SetItem(1, "x");
             m.SetItem(-1, "x");
         },
         {"a"},
         0},
        {"set replaces", {"a", "b"}, 0, [](auto& m) { m.SetItem(1, "x"); }, {"a", "x"}, 0},
        {"erasing row 0 with row 3 selected selects nothing",
         {"a", "b", "c", "d"},
         3,
         [](auto& m) { m.EraseItem(0); },
         {"b", "c", "d"},
         -1},
        {"erasing row 3 of five selects row 2",
         {"a", "b", "c", "d", "e"},
         0,
         [](auto& m) { m.EraseItem(3); },
         {"a", "b", "c", "e"},
         2},
        {"erase outside is ignored",
         {"a"},
         0,
         [](auto& m) {
             // An erase that hits no row must leave the selection alone too. Were the index less
             // one applied here, the two calls would move it off 0.
             m.EraseItem(1);
             m.EraseItem(-1);
         },
         {"a"},
         0},
        {"select past the end selects the last",
         {"a", "b", "c"},
         -1,
         [](auto& m) { m.SetSelectedIndex(10); },
         {"a", "b", "c"},
         2},
        {"select below 0 is -1",
         {"a", "b", "c"},
         1,
         [](auto& m) { m.SetSelectedIndex(-7); },
         {"a", "b", "c"},
         -1},
        {"select in an empty list is -1", {}, -1, [](auto& m) { m.SetSelectedIndex(0); }, {}, -1},
        {"a sequence: build, select, replace and erase",
         {},
         -1,
         [](auto& m) {
             // The rows go b; a, b; a, b, d (5 is past the end, so it appends); a, b, c, d.
             m.InsertItem(0, "b");
             m.InsertItem(0, "a");
             m.InsertItem(5, "d");
             m.InsertItem(2, "c");
             // Row 3 is d, which becomes D. Erasing row 1 then leaves a, c, D with the selection
             // at 0, and the insert gives a, x, c, D without moving it. The last call asks for 9
             // and gets 3, the last row.
             m.SetSelectedIndex(3);
             m.SetItem(3, "D");
             m.EraseItem(1);
             m.InsertItem(1, "x");
             m.SetSelectedIndex(9);
         },
         {"a", "x", "c", "D"},
         3},
    };
    for (const SRowCase& c : cases) {
        CGUIListBoxModel model;
        model.items = c.rows;
        model.selectedIndex = c.selected;
        c.act(model);
        EXPECT_EQ(model.items, c.rowsAfter) << c.name;
        EXPECT_EQ(model.selectedIndex, c.selectedAfter) << c.name;
    }
}

// A setter compares what it would store with what is there, after limiting it. That matters
// because changed asks for a rebuild, so a script that sets the same value each frame must not
// cause one.
TEST(ListBox, SettersMarkChangedOnlyOnADifference)
{
    CGUIListBoxModel model;
    model.items = {"a", "b"};
    model.selectedIndex = 1;
    model.cgName = "bg";
    // Cleared after the direct writes, so a true value later can only come from the calls below.
    model.changed = false;
    // 5 is limited to the last row, 1, which is selected already, so nothing differs.
    model.SetSelectedIndex(5);
    model.SetCGName("bg");
    model.SetTextProperty(model.font);
    // With two rows, index 2 is outside for the replace and for the erase, and an ignored call
    // leaves the flag alone.
    model.SetItem(2, "c");
    model.EraseItem(2);
    EXPECT_FALSE(model.changed);
    // Reading outside the rows gives an empty string on both sides, not an error.
    EXPECT_EQ(model.GetItem(2), "");
    EXPECT_EQ(model.GetItem(-1), "");
    textsurface::CTextSurfaceProperty font = model.font;
    // One differing field of the font is enough to count as a change.
    font.SetEdgeWeight(1.0f);
    model.SetTextProperty(font);
    EXPECT_TRUE(model.changed);
}

// A model whose number fields mostly hold distinct values, so that two swapped in a save, load or
// dump show up. The rows hold the awkward text: a quote, a line break, an empty row, and a
// Shift-JIS character whose second byte equals a backslash.
CGUIListBoxModel FilledListBoxModel()
{
    CGUIListBoxModel model;
    model.width = 321;
    model.rowHeight = 20;
    model.height = 99;
    model.marginX = 5;
    model.marginY = 3;
    model.cgName = "list\"bg";
    model.scrollPos = 4;
    model.font = textsurface::CTextSurfaceProperty(2, 18, 10, 20, 30, 1.5f, 2.0f, 40, 50, 60);
    model.items = {"一行目"_sj, "quote \" and\nbreak", "", "表"_sj};
    model.selectedIndex = 2;
    model.characterSpacing = -3;
    return model;
}

// Checks the stored order first by reading raw values, then reads the block back through Load. The
// raw look is needed because a Save and a Load that agreed on a wrong order would still pass the
// round trip.
TEST(ListBox, SaveBlockReadsBackAndDumpsTheSame)
{
    const CGUIListBoxModel model = FilledListBoxModel();
    fileimage::CFileImageMaker maker;
    model.Save(maker);
    // Colours are stored blue first.
    fileimage::CFileImageAnalyser peek(maker.bytes);
    int32_t skip = 0;
    std::string name;
    // Five integers come before the CG name; they are read only to get past them.
    for (int i = 0; i < 5; ++i) {
        peek.ReadInt(skip);
    }
    peek.ReadString(name);
    int32_t values[5] = {};
    // Five integers follow the name, and the last two are the start of the font colour. The colour
    // is 10, 20, 30 in red, green, blue, so 30 and then 20 show that blue leads.
    for (int32_t& v : values) {
        peek.ReadInt(v);
    }
    EXPECT_EQ(name, "list\"bg");
    EXPECT_EQ(values[3], 30) << "blue first";
    EXPECT_EQ(values[4], 20);

    fileimage::CFileImageAnalyser in(maker.bytes);
    CGUIListBoxModel back;
    // Cleared so that the flag seen after the load is the one Load sets.
    back.changed = false;
    ASSERT_TRUE(back.Load(in));
    // Load must use up exactly what Save wrote; left over bytes would shift whatever is stored
    // after the list.
    EXPECT_EQ(in.GetRemaining(), 0u);
    EXPECT_TRUE(back.changed);
    EXPECT_EQ(back.items, model.items);
    EXPECT_EQ(back.font, model.font);
    EXPECT_EQ(back.font.GetColour(3), 255);
    EXPECT_EQ(controltest::DumpOf(back), controltest::DumpOf(model));
}

// Cuts the block at each length short of the full one, so a read that does not check for the end
// shows up at its own offset. The fields read before the cut stay in the model, as a failed load
// does not roll back.
TEST(ListBox, ALoadCutAtEveryByteFailsKeepingWhatItRead)
{
    const CGUIListBoxModel model = FilledListBoxModel();
    fileimage::CFileImageMaker maker;
    model.Save(maker);
    for (size_t cut = 0; cut < maker.bytes.size(); ++cut) {
        std::vector<uint8_t> part(maker.bytes.begin(),
                                  maker.bytes.begin() + static_cast<std::ptrdiff_t>(cut));
        fileimage::CFileImageAnalyser in(part);
        CGUIListBoxModel loaded;
        EXPECT_FALSE(loaded.Load(in)) << "cut at " << cut;
        // The width is the first integer, so from four bytes on it is complete and must be there
        // even though the load fails.
        if (cut >= 4) {
            EXPECT_EQ(loaded.width, 321) << "cut at " << cut;
        }
    }
}

// Counts are claims of the data: a negative one fails, a huge one fails at the first missing row without
// making room for it first.
TEST(ListBox, LoadRefusesNegativeCountsAndGrowsWhileReading)
{
    // Builds a block with a row count of the test's choosing. An empty model's block ends in three
    // integers, the row count, the selection and the spacing, 12 bytes in all; they are cut off
    // and written again with the given count and rows.
    auto block = [](int32_t count, int rowsPresent) {
        fileimage::CFileImageMaker maker;
        CGUIListBoxModel model;
        model.items.clear();
        model.Save(maker);
        // Replace the trailing count (0), selection and spacing with the test's own.
        maker.bytes.resize(maker.bytes.size() - 12);
        // The count need not match the rows that follow. For INT32_MAX with one row, Load reads
        // that row, then takes each of the 8 zero bytes behind it as the end of an empty string,
        // and fails at the tenth: 1 + 8 = 9 rows kept.
        maker.WriteInt(count);
        for (int i = 0; i < rowsPresent; ++i) {
            maker.WriteString("r");
        }
        maker.WriteInt(0);
        maker.WriteInt(0);
        return maker.bytes;
    };
    struct SCase {
        int32_t count;
        int rows;
        bool loads;
        size_t rowsAfter;
    } cases[] = {// The trailing zeros read as eight empty rows before the data ends.
                 {-1, 0, false, 0},
                 {INT32_MIN, 0, false, 0},
                 {INT32_MAX, 1, false, 9},
                 {2, 2, true, 2}};
    for (const SCase& c : cases) {
        const std::vector<uint8_t> bytes = block(c.count, c.rows);
        fileimage::CFileImageAnalyser in(bytes);
        CGUIListBoxModel model;
        EXPECT_EQ(model.Load(in), c.loads) << c.count;
        EXPECT_EQ(model.items.size(), c.rowsAfter) << c.count;
    }
}

// Pins the dump text line by line: labels, order, number format and the CR LF endings. The
// definition loader reads the same text, so a changed label breaks more than this test.
TEST(ListBox, DumpLines)
{
    CGUIListBoxModel model;
    model.items = {"a\"b", "表"_sj};
    model.selectedIndex = 1;
    const std::string dump = controltest::DumpOf(model);
    // In the row list the quote is escaped, but the Shift-JIS byte that equals a backslash is not,
    // and a comma follows the last row as well.
    const std::vector<std::string> lines = {"サイズ = [200, 150]"_sj,
                                            "行の高さ = 16"_sj,
                                            "マージン = [8, 2]"_sj,
                                            "ＣＧ名 = \"\""_sj,
                                            "スクロール位置 = 0"_sj,
                                            "フォントタイプ = 0"_sj,
                                            "フォントサイズ = 16"_sj,
                                            "フォント色 = [255, 255, 255]"_sj,
                                            "フォント太さ = 0.000000"_sj,
                                            "フォント縁取り = 0.000000"_sj,
                                            "フォント縁取り色 = [0, 0, 0]"_sj,
                                            "選択インデックス = 1"_sj,
                                            "文字間隔 = 0"_sj,
                                            "リスト内容 = [\"a\\\"b\", \"表\", ]"_sj};
    std::string expected;
    for (const std::string& line : lines) {
        expected += line + "\r\n";
    }
    EXPECT_EQ(dump, expected);
    model.items.clear();
    // With no rows the whole line is left out, rather than written as an empty list.
    EXPECT_EQ(controltest::DumpOf(model).find("リスト内容"_sj), std::string::npos);
}

// Takes the dump through the parser and back into a model, then loads a text that has a single
// entry.
TEST(ListBox, DefinitionDataReadsTheDumpAndZerosWhatIsMissing)
{
    const CGUIListBoxModel model = FilledListBoxModel();
    const controltest::CEXText text(controltest::DumpOf(model));
    ASSERT_TRUE(text.Parsed());
    CGUIListBoxModel fromText;
    fromText.changed = false;
    ASSERT_TRUE(fromText.LoadEX(text.Tree()));
    // As with the binary load, the flag was cleared before and must be set by LoadEX.
    EXPECT_TRUE(fromText.changed);
    EXPECT_EQ(fromText.items, model.items);
    EXPECT_EQ(controltest::DumpOf(fromText), controltest::DumpOf(model));

    const controltest::CEXText empty("文字間隔 = 2"_sj);
    CGUIListBoxModel bare;
    // The missing entries become 0, not the defaults of a new model such as 200 by 150 with rows
    // of 16. A row height of 0 can therefore reach the view, and the selection is 0 although there
    // are no rows.
    bare.LoadEX(empty.Tree());
    EXPECT_EQ(bare.width, 0);
    EXPECT_EQ(bare.height, 0);
    EXPECT_EQ(bare.rowHeight, 0);
    EXPECT_EQ(bare.marginX, 0);
    EXPECT_EQ(bare.selectedIndex, 0);
    EXPECT_EQ(bare.font.GetSize(), 0);
    EXPECT_EQ(bare.font.GetColour(0), 0);
    EXPECT_EQ(bare.characterSpacing, 2);
    EXPECT_TRUE(bare.items.empty());
}

// ---------------------------------------------------------------- view

class ListBoxView : public ControlsTest {
protected:
    // Gives a part a new list box and lets the shared log observe the part, so that the events the
    // list sends can be counted. The part number can be chosen because one test needs two lists.
    CGUIListBoxView& Make(int32_t number = 5)
    {
        CGUIListBoxView& view = MakeControl<CGUIListBoxView>(number, kControlListBox);
        Part(number).Subject().AddObserver(&log);
        return view;
    }
    // Adds the rows to the model only. The view makes its row members when the part next runs a
    // frame.
    static void Fill(CGUIListBoxView& view, int count)
    {
        for (int i = 0; i < count; ++i) {
            view.Model().InsertItem(i, "row" + std::to_string(i));
        }
    }
    // The index counts from the first shown row, not from the first row of the list: scrolled to
    // 8, index 0 reads "row8".
    static std::string RowText(const CGUIListBoxView& view, size_t i)
    {
        auto* sprite = MemberTextSprite(*view.GetRowMembers()[i]);
        return sprite != nullptr ? sprite->GetText() : "<none>";
    }
    // The position the bar holds. The list model's scrollPos can differ from it until a frame has
    // run.
    static int32_t Position(CGUIListBoxView& view) { return view.ScrollBar()->Model().position; }
    // The row numbers of the Selected events in the order they were sent. The log keeps codes and
    // variables side by side, so one index serves both.
    std::vector<int32_t> Selections() const
    {
        std::vector<int32_t> out;
        for (size_t i = 0; i < log.codes.size(); ++i) {
            if (log.codes[i] == kEventSelected) {
                out.push_back(log.variables[i][0].intValue);
            }
        }
        return out;
    }

    // One log for the whole test: lists made on different parts add to the same counts.
    CEventLog log;
};

// Pins the members of a list with the default sizes, which other tests take their numbers from:
// 200 by 150, rows of 16 and a bar 16 wide, which leaves 184 for the rows.
TEST_F(ListBoxView, MembersOfADefaultList)
{
    CGUIListBoxView& list = Make();
    EXPECT_EQ(list.GetViewType(), kControlListBox);
    Fill(list, 3);
    Frame(Part(5));
    EXPECT_EQ(list.GetWidth(1), 200);
    EXPECT_EQ(list.GetHeight(1), 150);
    ASSERT_EQ(list.GetRowMembers().size(), 3u) << "150 / 16 = 9 rows fit, 3 exist";
    // The order of the members is fixed: the background comes first, the scroll bar is at 3 and
    // the rows follow from 4 on. As the rows come last, their number can change without moving the
    // others.
    EXPECT_EQ(Member(list, 0), list.GetBackground());
    EXPECT_EQ(Member(list, 3), list.GetScrollBarMember());
    EXPECT_EQ(Member(list, 4), list.GetRowMembers()[0]);

    CConstructionSprite* background = SlotConstruction(*list.GetBackground(), 1);
    ASSERT_NE(background, nullptr);
    ASSERT_EQ(background->GetStepCount(), 2);
    EXPECT_EQ(background->GetStep(0), Step::CreatePixelOnlySurface(184, 150));
    EXPECT_EQ(background->GetStep(1), Step::BlendFill(184, 150, 255, 255, 255));
    EXPECT_TRUE(list.GetBackground()->Model().clickAllowed);
    // The two highlights are built alike, one row high and as wide as the row column, and differ
    // only in the colour value.
    for (auto [member, green] :
         {std::pair{list.GetSelectionHighlight(), 100}, {list.GetHoverHighlight(), 200}}) {
        CConstructionSprite* sprite = SlotConstruction(*member, 1);
        ASSERT_NE(sprite, nullptr);
        ASSERT_EQ(sprite->GetStepCount(), 2);
        EXPECT_EQ(sprite->GetStep(0), Step::CreateSurface(184, 16));
        EXPECT_EQ(sprite->GetStep(1), Step::FillWithAlpha(184, 16, 255, green, green, 200));
    }
    const CGUIScrollbarModel& bar = list.ScrollBar()->Model();
    // The bar gets the smaller of the rows that fit, 9, and the rows that exist, 3.
    EXPECT_EQ(bar.visible, 3);
    EXPECT_EQ(bar.total, 3);
    EXPECT_EQ(bar.length, 150);
    EXPECT_EQ(bar.width, 16);
    EXPECT_EQ(bar.prevSize, 16);
    EXPECT_EQ(bar.nextSize, 16);
    EXPECT_EQ(list.GetScrollBarMember()->Model().posX, 184.0f);

    // Rows: the row font 16 + 16 - 2 x 2 - 16 = 12, the text area inside the margins, placed by them.
    for (size_t i = 0; i < 3; ++i) {
        auto* sprite = MemberTextSprite(*list.GetRowMembers()[i]);
        ASSERT_NE(sprite, nullptr);
        EXPECT_EQ(sprite->GetDecoration().property.GetSize(), 12);
        EXPECT_EQ(sprite->GetSurfaceArea(), (common::CRect{0, 0, 176, 12}));
        EXPECT_EQ(sprite->GetText(), "row" + std::to_string(i));
        EXPECT_EQ(list.GetRowMembers()[i]->Model().posX, 8.0f);
        // Row i starts at the margin of 2 plus i rows of 16, so row 2 is at 34.
        EXPECT_EQ(list.GetRowMembers()[i]->Model().posY, 2.0f + 16.0f * static_cast<float>(i));
        EXPECT_TRUE(list.GetRowMembers()[i]->Model().onCursorTransparent);
    }
    EXPECT_FALSE(list.GetSelectionHighlight()->Model().shown);
    EXPECT_FALSE(list.GetHoverHighlight()->Model().shown);
    EXPECT_EQ(log.Count(kEventCreated), 1);

    // Fewer rows: members go from the end.
    list.Model().EraseItem(2);
    // The higher index went first, so this one still means the same row.
    list.Model().EraseItem(1);
    Frame(Part(5));
    EXPECT_EQ(list.GetRowMembers().size(), 1u);
}

// Checks the size of the row font, worked out from the model's font size, the row height, the
// margin and the stroke. The expected value is given twice, as a formula and as a plain number, so
// a slip in one shows against the other.
TEST_F(ListBoxView, RowFontSizes)
{
    struct SCase {
        int32_t size;
        int32_t rowHeight;
        int32_t marginY;
        float weight;
        float edge;
        int32_t expected;
    } cases[] = {
        {16, 16, 2, 0, 0, 12},     // even size: row height less the margins
        {15, 16, 2, 0, 0, 11},     // odd: rounded up to even before it is taken off
        {16, 24, 2, 1.2f, 0, 16},  // the stroke of the heavier of weight and edge, both sides
        {16, 24, 2, 0, 3.0f, 14}, {2, 16, 2, 9.0f, 0, 8},  // a stroke no thicker than the size
        {16, 16, 50, 0, 0, -84},                           // margin y up to half the height: 150 / 2
    };
    for (const SCase& c : cases) {
        CGUIListBoxView& list = Make();
        Fill(list, 1);
        // Written straight into the fields, which is enough here because the list has not run its
        // first frame yet.
        list.Model().rowHeight = c.rowHeight;
        list.Model().marginY = c.marginY;
        list.Model().SetTextProperty(
            textsurface::CTextSurfaceProperty(0, c.size, 0, 0, 0, c.weight, c.edge, 0, 0, 0));
        Frame(Part(5));
        auto* sprite = MemberTextSprite(*list.GetRowMembers().at(0));
        ASSERT_NE(sprite, nullptr);
        // 75 is half the default height of 150, so the margin of 50 is used whole: 16 + 16 - 100 -
        // 16 = -84. The size is allowed to go below 0.
        const int32_t margin = std::min(c.marginY, 75);
        // Weight 1.2 rounds up to 2, so the third case gives 16 + 24 - 2 x (2 + 2) - 16 = 16.
        // Weight 9 with size 2 is held to 2, which gives 2 + 16 - 2 x (2 + 2) - 2 = 8.
        const int32_t stroke = std::max(std::min(static_cast<int32_t>(std::ceil(c.weight)), c.size),
                                        std::min(static_cast<int32_t>(std::ceil(c.edge)), c.size));
        EXPECT_EQ(sprite->GetDecoration().property.GetSize(),
                  c.size + c.rowHeight - 2 * (stroke + margin) - (c.size + (c.size & 1)))
            << c.size << " " << c.rowHeight;
        EXPECT_EQ(sprite->GetDecoration().property.GetSize(), c.expected);
        // The rounds share part 5, so it is moved off the list box type before the next Make gives
        // it a new one.
        Part(5).SetType(kPartsViewType, 1);
    }
}

// The rebuild works with at least 64 rows of pixels, the frame with the list's own height.
TEST_F(ListBoxView, AShortListBuildsFor64ButShowsWhatFits)
{
    // The height of 40 is below the 64 the rebuild works with. The members, the bar and the
    // background follow 64, so there are 4 row members although only 2 rows count as shown.
    CGUIListBoxView& list = Make();
    list.Model().height = 40;
    Fill(list, 6);
    Frame(Part(5));
    EXPECT_EQ(list.GetRowMembers().size(), 4u) << "64 / 16";
    EXPECT_EQ(list.ScrollBar()->Model().length, 64);
    EXPECT_EQ(list.ScrollBar()->Model().visible, 4);
    EXPECT_EQ(SlotConstruction(*list.GetBackground(), 1)->GetStep(0), Step::CreatePixelOnlySurface(184, 64));
    // Row 2 has a member but lies below the 2 shown rows, so its highlight stays hidden. Row 1 is
    // the last that fits, at 1 x 16.
    list.Model().SetSelectedIndex(2);
    Frame(Part(5));
    EXPECT_FALSE(list.GetSelectionHighlight()->Model().shown) << "min(40 / 16, 6) = 2 rows are shown";
    list.Model().SetSelectedIndex(1);
    Frame(Part(5));
    EXPECT_TRUE(list.GetSelectionHighlight()->Model().shown);
    EXPECT_EQ(list.GetSelectionHighlight()->Model().posY, 16.0f);
}

// A row height below 1 from a load or definition data is kept as stored and laid out as 1.
TEST_F(ListBoxView, ARowHeightBelowOneIsLaidOutAsOne)
{
    // The stored value has to survive for a later save, so the limit is applied in the layout and
    // not in the model. INT32_MIN is there because it cannot be negated.
    for (int32_t stored : {0, -5, INT32_MIN}) {
        CGUIListBoxView& list = Make();
        CGUIListBoxModel model;
        model.rowHeight = stored;
        model.height = 70;
        model.items = {"a", "b", "c"};
        model.selectedIndex = 1;
        fileimage::CFileImageMaker maker;
        model.Save(maker);
        fileimage::CFileImageAnalyser in(maker.bytes);
        // The value goes in through Load, the way real data would bring it.
        ASSERT_TRUE(list.Load(45, in));
        Frame(Part(5));
        Frame(Part(5));
        EXPECT_EQ(list.Model().rowHeight, stored);
        EXPECT_EQ(list.GetLayoutRowHeight(), 1);
        EXPECT_EQ(list.GetRowMembers().size(), 3u);
        // Row 1 with a layout height of 1 starts at pixel 1.
        EXPECT_EQ(list.GetSelectionHighlight()->Model().posY, 1.0f);
        EXPECT_EQ(SlotConstruction(*list.GetSelectionHighlight(), 1)->GetStep(0),
                  Step::CreateSurface(184, 1));
        // The cursor row and the wheel work from the number of shown rows, so they are run with
        // these heights as well; a division by the stored 0 would stop the test here.
        list.SetCursorRow(2);
        SMouseWheelEventArgs wheel(0, 1);
        list.OnEvent(list.GetBackground().get(), &wheel);
        Frame(Part(5));
        Part(5).SetType(kPartsViewType, 1);
    }
}

// Sizes a script or data stores unclamped build no surface they cannot have, and place members in 64
// bits.
TEST_F(ListBoxView, ExtremeSizesBuildNothingAndPlaceInside)
{
    // Uses the largest values first, where sums and products overflow 32 bits, then the smallest,
    // where sizes are negative. Both must get through a frame.
    CGUIListBoxView& list = Make();
    Fill(list, 2);
    list.Model().width = INT32_MAX;
    list.Model().height = INT32_MAX;
    list.Model().marginX = INT32_MAX;
    list.Model().rowHeight = INT32_MAX;
    list.Model().SetTextProperty(textsurface::CTextSurfaceProperty(0, INT32_MAX, 0, 0, 0, 3e38f, 0, 0, 0, 0));
    Part(5).Model().originMode = 9;
    Frame(Part(5));
    // No surface can be that large, so the background is left without a construction.
    EXPECT_EQ(SlotConstruction(*list.GetBackground(), 1), nullptr);
    list.Model().width = INT32_MIN;
    list.Model().height = INT32_MIN;
    list.Model().rowHeight = 1;
    // A direct write to a field does not set the flag, so the rebuild has to be asked for by hand.
    list.Model().changed = true;
    Frame(Part(5));
    EXPECT_EQ(list.GetRowMembers().size(), 2u) << "built for at least 64 rows of pixels";
    EXPECT_FALSE(list.GetSelectionHighlight()->Model().shown);
}

// A list taller than the largest surface makes members for the rows inside the first surface's worth of
// pixels only; its scroll bar still counts every row that fits.
TEST_F(ListBoxView, RowMembersStopAtTheLargestSurface)
{
    // Without the limit, a height of INT32_MAX would ask for a text member for each of the 300
    // rows, however far down they lie.
    CGUIListBoxView& list = Make();
    list.Model().height = INT32_MAX;
    list.Model().rowHeight = 64;
    list.Model().items.assign(300, "r");
    Frame(Part(5));
    EXPECT_EQ(list.GetRowMembers().size(), 256u) << "16384 / 64";
    // INT32_MAX / 64 is far above 300, so the bar counts all the rows as fitting.
    EXPECT_EQ(list.ScrollBar()->Model().visible, 300);
    // 16384 / 20000 is 0 in whole numbers, yet the first row starts inside the limit and keeps its
    // member.
    list.Model().rowHeight = 20000;
    list.Model().changed = true;
    Frame(Part(5));
    EXPECT_EQ(list.GetRowMembers().size(), 1u);
}

// Compares the two ways to move to a row. SelectRow sends Selected at once but leaves the
// scrolling to the next frame; SetCursorRow moves the bar within the call and turns keyboard mode
// on. The height of 80 shows 5 rows of 16, so with 20 rows the last position is 15.
TEST_F(ListBoxView, SelectRowScrollsOnTheNextFrameAndTheCursorRowAtOnce)
{
    CGUIListBoxView& list = Make();
    list.Model().height = 80;
    Fill(list, 20);
    Frame(Part(5));
    EXPECT_EQ(list.GetRowMembers().size(), 5u);

    list.SelectRow(12);
    EXPECT_EQ(Selections(), (std::vector<int32_t>{12}));
    EXPECT_EQ(Position(list), 0);
    EXPECT_EQ(list.GetHoverRow(), 12);
    Frame(Part(5));
    // Downwards the selection becomes the last shown row: 12 - 5 + 1 = 8.
    EXPECT_EQ(Position(list), 8);
    // After one more frame the bar's position has reached the model and the row texts.
    Frame(Part(5));
    EXPECT_EQ(list.Model().scrollPos, 8);
    EXPECT_EQ(RowText(list, 0), "row8");
    // Row 12 is the fifth shown row when row 8 is on top: (12 - 8) x 16 = 64.
    EXPECT_EQ(list.GetSelectionHighlight()->Model().posY, 64.0f);
    list.SelectRow(12);
    EXPECT_EQ(Selections(), (std::vector<int32_t>{12, 12})) << "sent on every call";
    // The selection and the event carry the limited row, 19, while the hover row does not.
    list.SelectRow(99);
    EXPECT_EQ(Selections(), (std::vector<int32_t>{12, 12, 19}));
    EXPECT_EQ(list.GetHoverRow(), 99) << "the hover row takes the row as given";
    list.SelectRow(3);
    Frame(Part(5));
    EXPECT_EQ(Position(list), 3) << "upwards the selection becomes the first row";

    // Rows 3 to 7 are shown, so 12 lies below them and the bar moves to 8 with no frame between.
    list.SetCursorRow(12);
    EXPECT_EQ(Position(list), 8) << "at once";
    EXPECT_TRUE(list.IsKeyboardMode());
    list.SetCursorRow(-4);
    EXPECT_EQ(list.GetHoverRow(), 0);
    EXPECT_EQ(Position(list), 0);
    // Unlike SelectRow, this limits the hover row too: 500 becomes 19, and 19 - 5 + 1 = 15.
    list.SetCursorRow(500);
    EXPECT_EQ(list.GetHoverRow(), 19);
    EXPECT_EQ(Position(list), 15);
    Frame(Part(5));
    EXPECT_TRUE(list.GetHoverHighlight()->Model().shown) << "keyboard mode shows the hover row";
    EXPECT_EQ(list.GetHoverHighlight()->Model().posY, 64.0f);

    list.Model().items.clear();
    // With no rows the cursor row is 0, not -1, so a caller cannot take the hover row for an
    // existing row without looking at the count.
    list.SetCursorRow(7);
    EXPECT_EQ(list.GetHoverRow(), 0);
}

// Follows a scroll position through the model and the bar, then the wheel over two of the members,
// and last the events of the bar itself.
TEST_F(ListBoxView, ScrollPosOfTheListAndTheWheel)
{
    CGUIListBoxView& list = Make();
    list.Model().height = 80;
    Fill(list, 20);
    Frame(Part(5));
    list.Model().changed = false;
    // 20 rows with 5 shown end at 15, so the bar stops there. The model holds 30 until the next
    // frame copies the bar's position back.
    list.SetScrollPos(30);
    EXPECT_EQ(Position(list), 15) << "the bar keeps its range";
    EXPECT_EQ(list.Model().scrollPos, 30) << "the model keeps the row as given";
    EXPECT_TRUE(list.Model().changed);
    Frame(Part(5));
    EXPECT_EQ(list.Model().scrollPos, 15);

    list.SetScrollPos(0);
    SMouseWheelEventArgs towards(0, 1);
    // One step towards the user moves three rows down, within the call. The wheel works the same
    // over a row as over the background.
    list.OnEvent(list.GetRowMembers()[0].get(), &towards);
    EXPECT_EQ(Position(list), 3);
    SMouseWheelEventArgs away(2, 0);
    // The way back from 3 stops at 0.
    list.OnEvent(list.GetBackground().get(), &away);
    EXPECT_EQ(Position(list), 0);
    EXPECT_EQ(log.Count(kEventMouseWheel), 2) << "the wheel passes on";

    // The bar member's own events stay inside.
    Frame(Part(5));
    // These come from the bar member, unlike the wheel events above, and the list must not repeat
    // them as its own.
    SScrollEventArgs scroll(1, 2);
    list.OnEvent(list.GetScrollBarMember().get(), &scroll);
    SChangedEventArgs changed;
    list.OnEvent(list.GetScrollBarMember().get(), &changed);
    EXPECT_EQ(log.Count(kEventScroll), 0);
    EXPECT_EQ(log.Count(kEventChanged), 0);
}

// Mode 5 puts the origin in the middle, so the members shift by half the list's 200 by 150: -100
// and -75. The bar lands at 184 - 100 = 84, the highlight of row 1 at 16 - 75 = -59, and the text
// of row 1 at 8 - 100 = -92 and 2 + 16 - 75 = -57.
TEST_F(ListBoxView, OriginModeMovesEveryMember)
{
    CGUIListBoxView& list = Make();
    Fill(list, 2);
    list.Model().SetSelectedIndex(1);
    Part(5).Model().originMode = 5;
    Frame(Part(5));
    EXPECT_EQ(list.GetBackground()->Model().posX, -100.0f);
    EXPECT_EQ(list.GetBackground()->Model().posY, -75.0f);
    EXPECT_EQ(list.GetScrollBarMember()->Model().posX, 84.0f);
    EXPECT_EQ(list.GetSelectionHighlight()->Model().posY, -59.0f);
    EXPECT_EQ(list.GetRowMembers()[1]->Model().posX, -92.0f);
    EXPECT_EQ(list.GetRowMembers()[1]->Model().posY, -57.0f);
}

// A CG that can be found replaces both steps of the plain background with one. A name that is not
// found brings the plain background back instead of leaving the list without one.
TEST_F(ListBoxView, ACGNamesTheBackground)
{
    archive->Add("listbg", cgtest::SolidQNT(60, 30, {1, 2, 3, 255}));
    StartCGManager();
    CGUIListBoxView& list = Make();
    list.Model().SetCGName("listbg");
    Frame(Part(5));
    CConstructionSprite* background = SlotConstruction(*list.GetBackground(), 1);
    ASSERT_NE(background, nullptr);
    ASSERT_EQ(background->GetStepCount(), 1);
    EXPECT_EQ(background->GetStep(0), Step::CreateCGSurface("listbg"));
    // The setter marks the model as changed, so the next frame rebuilds the background.
    list.Model().SetCGName("missing");
    Frame(Part(5));
    EXPECT_EQ(SlotConstruction(*list.GetBackground(), 1)->GetStep(0), Step::CreatePixelOnlySurface(184, 150));
}

// A loaded list counts as created, so it sends no Created event. The stored position of 150 passes
// through the bar's limits on its way in, and the result depends on the order in which the rebuild
// sets them.
TEST_F(ListBoxView, LoadsMarkCreatedAndGiveTheBarTheStoredPosition)
{
    CGUIListBoxView& list = Make();
    CGUIListBoxModel model = FilledListBoxModel();
    model.scrollPos = 150;
    model.items.assign(200, "r");
    model.selectedIndex = 120;
    model.height = 80;
    fileimage::CFileImageMaker maker;
    model.Save(maker);
    fileimage::CFileImageAnalyser in(maker.bytes);
    ASSERT_TRUE(list.Load(45, in));
    EXPECT_EQ(Position(list), 99) << "limited by the bar's own range until the rebuild";
    Frame(Part(5));
    EXPECT_EQ(log.Count(kEventCreated), 0);
    // The height of 80 shows 4 rows of 20, and 100 - 4 = 96. The total becomes 200 only after
    // that, too late to bring 150 back.
    EXPECT_EQ(Position(list), 96)
        << "the rebuild narrows the old range by the 4 shown rows before the total grows";
    EXPECT_EQ(list.ScrollBar()->Model().total, 200);
    Frame(Part(5));
    EXPECT_EQ(list.Model().scrollPos, 96);
    EXPECT_EQ(list.GetLayoutRowHeight(), 20);
    // The stored selection of 120 sends no event, and it does not scroll the list either: the
    // position stays 96, which shows rows 96 to 99.
    EXPECT_EQ(Selections(), std::vector<int32_t>{});

    // The definition load does the same.
    CGUIListBoxView& again = Make(6);
    const controltest::CEXText text(controltest::DumpOf(model));
    ASSERT_TRUE(again.LoadEX(45, 5, text.Tree()));
    Frame(Part(6));
    EXPECT_EQ(log.Count(kEventCreated), 0);
    EXPECT_EQ(again.Model().items.size(), 200u);
    std::string out;
    ASSERT_TRUE(again.Dump("", out));
    EXPECT_EQ(out, controltest::DumpOf(again.Model()));
}

// A layout box takes a list box and a combo box by their own sizes.
TEST_F(ListBoxView, ALayoutBoxArrangesListsByTheirSize)
{
    // The layout box stacks its children: the list starts at the padding of 4 and the combo box at
    // 4 + 90 = 94.
    auto& layout = MakeControl<CGUILayoutBoxView>(1, kControlLayoutBox);
    layout.Model().layoutType = 1;
    layout.Model().padding[0] = 4;
    for (int32_t number : {2, 3}) {
        Part(1).AddChild(number);
    }
    CGUIListBoxView& list = MakeControl<CGUIListBoxView>(2, kControlListBox);
    list.Model().height = 90;
    MakeControl<CGUIComboBoxView>(3, kControlComboBox);
    // Only the layout's own part is run; the positions of the children come from that.
    Frame(Part(1));
    EXPECT_EQ(Part(2).Model().posY, 4.0f);
    EXPECT_EQ(Part(3).Model().posY, 94.0f);
    // The list is 200 wide by default. The height of 110 leaves 16 for the combo box below 94.
    EXPECT_EQ(layout.GetWidth(1), 200);
    EXPECT_EQ(layout.GetHeight(1), 110);
}

// The whole road: the layer's input finds the list under the cursor, the hover row follows it, a
// click selects the row under it and the program hears Selected under the list's number.
TEST_F(ListBoxView, HoverAndClickThroughTheLayersInput)
{
    // Stands in for the mouse and the keys; the test moves the cursor and presses keys by changing
    // its fields between updates.
    testing::CFakePartsInput input;
    CGUIListBoxView& list = Make();
    list.Model().height = 80;
    Fill(list, 10);
    Part(5).SetPos(100, 100);
    // Updates the whole engine rather than one part, because the cursor and the clicks reach the
    // list through the layer's input.
    auto frame = [&] { engine->Update(16, 16, true, 1.0f, 1.0f); };
    frame();
    ASSERT_NE(engine->MainScene().Stack().GetActiveOrTop().GetInput(), nullptr);
    // Started only after the first update, once the check above has shown that the layer has an
    // input.
    engine->MainScene().Stack().GetActiveOrTop().GetInput()->Start();
    input.x = 150;
    // 37 pixels below the top of the list, and 37 / 16 = 2, so the cursor is over row 2.
    input.y = 100 + 2 * 16 + 5;
    frame();
    frame();
    EXPECT_TRUE(list.IsOnCursor());
    EXPECT_EQ(list.GetHoverRow(), 2);
    EXPECT_TRUE(list.GetHoverHighlight()->Model().shown);
    EXPECT_EQ(list.GetHoverHighlight()->Model().posY, 32.0f);

    // Drops what building and hovering have queued, so that what is heard below comes from the
    // click.
    engine->MainScene().Messages().Queue().clear();
    // A click takes two updates, one with the key down and one after it is released.
    input.keys.insert(1);
    frame();
    input.keys.erase(1);
    frame();
    frame();
    EXPECT_EQ(list.Model().selectedIndex, 2);
    std::vector<int32_t> heard;
    for (const CGUIMessage& message : engine->MainScene().Messages().Queue()) {
        if (message.code == kEventSelected) {
            EXPECT_EQ(message.number, 5);
            heard.push_back(message.variables.at(0).intValue);
        }
        EXPECT_NE(message.code, kEventScroll);
    }
    // Exactly one Selected per click, with the row as its value.
    EXPECT_EQ(heard, std::vector<int32_t>{2});

    // A click on the scroll bar's column selects nothing; the wheel scrolls by three rows and the bar's
    // Scroll stays inside.
    engine->MainScene().Messages().Queue().clear();
    // 190 pixels into the list is past the 184 of the row column, so the bar is under the cursor.
    // The list is already at 0, so a press near the bar's top end cannot scroll it further up.
    input.x = 100 + 190;
    input.y = 105;
    frame();
    input.keys.insert(1);
    frame();
    input.keys.erase(1);
    frame();
    EXPECT_EQ(list.Model().selectedIndex, 2);
    input.x = 150;
    input.y = 100 + 2 * 16 + 5;
    // One step of the wheel. Two updates follow and the position is 3, so the step is counted
    // once.
    input.backward = 1;
    frame();
    frame();
    EXPECT_EQ(Position(list), 3);
    EXPECT_EQ(list.GetHoverRow(), 5) << "row 2 of the window, 3 rows down";
    for (const CGUIMessage& message : engine->MainScene().Messages().Queue()) {
        EXPECT_NE(message.code, kEventSelected);
        EXPECT_NE(message.code, kEventScroll);
    }

    // Keyboard movement holds the hover row until the mouse moves over the list again.
    list.SetCursorRow(7);
    frame();
    EXPECT_EQ(list.GetHoverRow(), 7);
    // One row further down: 53 / 16 = 3, so the hover row is the bar's position plus 3.
    input.y += 16;
    frame();
    frame();
    EXPECT_FALSE(list.IsKeyboardMode());
    EXPECT_EQ(list.GetHoverRow(), list.ScrollBar()->Model().position + 3);

    // Away from the list: no hover row.
    input.x = 900;
    frame();
    frame();
    EXPECT_EQ(list.GetHoverRow(), -1);
    EXPECT_FALSE(list.GetHoverHighlight()->Model().shown);
}

}  // namespace
}  // namespace partsengine
