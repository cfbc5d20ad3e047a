// The combo box: items, selection and forms in the model; the box, button and drop-down list the view
// builds; clicks, the wheel, Enter, Escape and the arrows; the box text set before "Selected" leaves the
// control; loads mirrored into the list; the whole road through the layer's input.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/file_image.h"
#include "base/sjis_literal.h"
#include "control_test_support.h"
#include "controls_fixture.h"
#include "parts/controls/button_view.h"
#include "parts/controls/combo_box_view.h"
#include "parts/controls/list_box_view.h"
#include "parts/controls/text_box_view.h"
#include "parts/core/fake_parts_input.h"
#include "parts/core/gui_controller_stack.h"
#include "parts/sprites/text_sprite.h"

namespace partsengine {
namespace {

using Step = CConstructionProcess;

// ---------------------------------------------------------------- model

TEST(ComboBox, Defaults)
{
    const CGUIComboBoxModel model;
    EXPECT_EQ(model.width, 200);
    EXPECT_EQ(model.height, 16);
    EXPECT_EQ(model.marginX, 8);
    EXPECT_EQ(model.marginY, 2);
    EXPECT_EQ(model.listRowHeight, 16);
    EXPECT_EQ(model.listSize, 150);
    EXPECT_EQ(model.selectedIndex, -1);
    // The box and its list have separate fonts that start out equal.
    for (const auto* font : {&model.font, &model.listFont}) {
        EXPECT_EQ(*font, textsurface::CTextSurfaceProperty(0, 16, 0, 0, 0, 0, 0, 0, 0, 0));
        EXPECT_EQ(font->GetColour(3), 255);
    }
    // A new model counts as changed, so the first frame has something to build.
    EXPECT_TRUE(model.changed);
}

// One row of the item table: the starting items and selection, one action, and the items and
// selection expected after it. The name is printed when a row fails.
struct SItemCase {
    const char* name;
    std::vector<std::string> items;
    int32_t selected;
    std::function<void(CGUIComboBoxModel&)> act;
    std::vector<std::string> itemsAfter;
    int32_t selectedAfter;
};

TEST(ComboBox, ItemOperations)
{
    // Erasing an item moves the selection to the one before it, wherever the selection was:
    // erasing 3 with 4 selected gives 2, and erasing 0 gives -1, nothing selected. Indexes outside
    // the list are ignored by erase and set, but clamped by select and insert.
    const std::vector<SItemCase> cases = {
        {"erasing item 3 of five selects item 2",
         {"a", "b", "c", "d", "e"},
         4,
         [](auto& m) { m.EraseItem(3); },
         {"a", "b", "c", "e"},
         2},
        {"erasing item 0 selects nothing", {"a", "b"}, 1, [](auto& m) { m.EraseItem(0); }, {"b"}, -1},
        {"erase outside is ignored", {"a"}, 0, [](auto& m) { m.EraseItem(3); }, {"a"}, 0},
        {"select past the end selects the last",
         {"a", "b", "c"},
         -1,
         [](auto& m) { m.SetSelectedIndex(10); },
         {"a", "b", "c"},
         2},
        {"select below 0 is -1",
         {"a", "b", "c"},
         1,
         [](auto& m) { m.SetSelectedIndex(-5); },
         {"a", "b", "c"},
         -1},
        {"insert clamps its index",
         {"a"},
         -1,
         [](auto& m) {
             // With one item present, 7 is clamped to the end and gives a, z.
             m.InsertItem(7, "z");
             // -2 is clamped to the front, which makes the list y, a, z.
             m.InsertItem(-2, "y");
         },
         {"y", "a", "z"},
         -1},
        {"set outside is ignored", {"a"}, -1, [](auto& m) { m.SetItem(1, "x"); }, {"a"}, -1},
    };
    for (const SItemCase& c : cases) {
        CGUIComboBoxModel model;
        // The fields are written directly, so the action starts from exactly this state and does
        // not depend on the other setters.
        model.items = c.items;
        model.selectedIndex = c.selected;
        c.act(model);
        EXPECT_EQ(model.items, c.itemsAfter) << c.name;
        EXPECT_EQ(model.selectedIndex, c.selectedAfter) << c.name;
    }
    CGUIComboBoxModel model;
    model.changed = false;
    model.SetText("");
    model.SetCGName("");
    model.SetListTextProperty(model.listFont);
    // -3 is clamped to -1, which is already the selection, so even this call leaves the mark
    // clear.
    model.SetSelectedIndex(-3);
    EXPECT_FALSE(model.changed);
    model.InsertItem(0, "a");
    EXPECT_TRUE(model.changed);
    // Reading past the last item gives an empty string.
    EXPECT_EQ(model.GetItem(1), "");
}

// A model with its fields away from the defaults, shared by the save, definition data and view
// load tests. It assigns fields directly and leaves the change mark as the constructor set it.
CGUIComboBoxModel FilledModel()
{
    CGUIComboBoxModel model;
    model.width = 180;
    model.height = 20;
    model.marginX = 4;
    model.marginY = 3;
    model.cgName = "box";
    // The second byte of this character in Shift JIS is the code of a backslash, and an escaped
    // quote follows it. Escaping that works byte by byte would damage the text.
    model.text = "表\"示"_sj;
    model.font = textsurface::CTextSurfaceProperty(1, 14, 10, 20, 30, 1.0f, 2.0f, 40, 50, 60);
    model.characterSpacing = 2;
    model.listRowHeight = 18;
    model.listSize = 90;
    model.listMarginX = 6;
    model.listMarginY = 1;
    model.listScrollPos = 3;
    model.listFont = textsurface::CTextSurfaceProperty(2, 12, 70, 80, 90, 0.5f, 0.0f, 1, 2, 3);
    // The items cover a line break, a character whose second byte is a backslash, and a lead byte
    // with nothing after it.
    model.items = {"one", "two\nlines", "表"_sj, "ab\x81"};
    model.selectedIndex = 2;
    model.listCharacterSpacing = -1;
    return model;
}

TEST(ComboBox, SaveBlockReadsBackWithItsColours)
{
    const CGUIComboBoxModel model = FilledModel();
    fileimage::CFileImageMaker maker;
    model.Save(maker);
    fileimage::CFileImageAnalyser in(maker.bytes);
    CGUIComboBoxModel back;
    // Clears the constructor's mark, so that the check below shows the load setting it.
    back.changed = false;
    ASSERT_TRUE(back.Load(in));
    // The reader must stop exactly at the end of the block, because other data can follow it in a
    // save.
    EXPECT_EQ(in.GetRemaining(), 0u);
    EXPECT_TRUE(back.changed);
    EXPECT_EQ(back.font, model.font) << "stored blue first, read back red first";
    EXPECT_EQ(back.listFont, model.listFont);
    EXPECT_EQ(back.items, model.items);
    EXPECT_EQ(controltest::DumpOf(back), controltest::DumpOf(model));

    // Every shorter prefix of the block has to be refused, down to the empty one.
    for (size_t cut = 0; cut < maker.bytes.size(); ++cut) {
        std::vector<uint8_t> part(maker.bytes.begin(),
                                  maker.bytes.begin() + static_cast<std::ptrdiff_t>(cut));
        fileimage::CFileImageAnalyser short_(part);
        CGUIComboBoxModel loaded;
        EXPECT_FALSE(loaded.Load(short_)) << "cut at " << cut;
        // The width is the first field and takes four bytes. From a cut of 4 on it has been read,
        // and it stays in the model although the load as a whole fails.
        if (cut >= 4) {
            EXPECT_EQ(loaded.width, 180) << "cut at " << cut;
        }
    }
}

TEST(ComboBox, LoadRefusesNegativeCountsAndGrowsWhileReading)
{
    for (int32_t count : {-1, INT32_MIN, INT32_MAX}) {
        CGUIComboBoxModel model;
        // The item list must be empty for the tail of the block to have a fixed length.
        model.items.clear();
        fileimage::CFileImageMaker maker;
        model.Save(maker);
        // Without items the last 12 bytes are the item count, the selection and the list's
        // character spacing. They give way to the count under test and a single string.
        maker.bytes.resize(maker.bytes.size() - 12);
        maker.WriteInt(count);
        maker.WriteString("only");
        fileimage::CFileImageAnalyser in(maker.bytes);
        CGUIComboBoxModel loaded;
        EXPECT_FALSE(loaded.Load(in)) << count;
        // A negative count reads no item. INT32_MAX reads the one string that is there and then
        // fails, so the list has to grow item by item: reserving space for the whole count up
        // front would ask for far too much memory.
        EXPECT_EQ(loaded.items.size(), count > 0 ? 1u : 0u) << count;
    }
}

TEST(ComboBox, DumpLines)
{
    CGUIComboBoxModel model;
    model.text = "ab\x81";
    // The order of the lines is part of the check. There is no line for the list's contents,
    // because an empty item list is left out of the dump.
    const std::vector<std::string> lines = {
        "サイズ = [200, 16]"_sj,
        "マージン = [8, 2]"_sj,
        "ＣＧ名 = \"\""_sj,
        "テキスト = \""_sj + std::string("ab\x81") + "\"",
        "フォントタイプ = 0"_sj,
        "フォントサイズ = 16"_sj,
        "フォント色 = [0, 0, 0]"_sj,
        "フォント太さ = 0.000000"_sj,
        "フォント縁取り = 0.000000"_sj,
        "フォント縁取り色 = [0, 0, 0]"_sj,
        "文字間隔 = 0"_sj,
        "リストボックスサイズ = 150"_sj,
        "リストボックス行の高さ = 16"_sj,
        "リストボックスマージン = [8, 2]"_sj,
        "リストボックススクロール位置 = 0"_sj,
        "リストボックスフォントタイプ = 0"_sj,
        "リストボックスフォントサイズ = 16"_sj,
        "リストボックスフォント色 = [0, 0, 0]"_sj,
        "リストボックスフォント太さ = 0.000000"_sj,
        "リストボックスフォント縁取り = 0.000000"_sj,
        "リストボックスフォント縁取り色 = [0, 0, 0]"_sj,
        "リストボックス選択インデックス = -1"_sj,
        "リストボックス文字間隔 = 0"_sj,
    };
    std::string expected;
    for (const std::string& line : lines) {
        expected += line + "\r\n";
    }
    EXPECT_EQ(controltest::DumpOf(model), expected) << "a lead byte at the end is a character of its own";
    model.items = {"a\"\nb", "\\"};
    const std::string withItems = controltest::DumpOf(model);
    // The items come last, so everything after the earlier text is their line. Each item is
    // followed by a comma and a space, the final one too, and quotes, line breaks and backslashes
    // are escaped.
    EXPECT_EQ(withItems.substr(expected.size()),
              "リストボックスリスト内容 = [\"a\\\"\\nb\", \"\\\\\", ]\r\n"_sj);
}

TEST(ComboBox, DefinitionDataReadsTheDumpAndZerosWhatIsMissing)
{
    CGUIComboBoxModel model = FilledModel();
    // Takes out the item that ends in a lone lead byte before the dump goes through the definition
    // data parser.
    model.items.pop_back();
    const controltest::CEXText text(controltest::DumpOf(model));
    ASSERT_TRUE(text.Parsed());
    CGUIComboBoxModel fromText;
    fromText.changed = false;
    ASSERT_TRUE(fromText.LoadEX(text.Tree()));
    EXPECT_TRUE(fromText.changed);
    EXPECT_EQ(fromText.text, model.text);
    EXPECT_EQ(fromText.items, model.items);
    EXPECT_EQ(controltest::DumpOf(fromText), controltest::DumpOf(model));

    // Only the text is given, so the other fields checked below must become 0 instead of keeping
    // 200, 16 or 150. The selection becomes 0 as well, not -1.
    const controltest::CEXText bare("テキスト = \"t\""_sj);
    CGUIComboBoxModel empty;
    empty.LoadEX(bare.Tree());
    EXPECT_EQ(empty.width, 0);
    EXPECT_EQ(empty.height, 0);
    EXPECT_EQ(empty.listSize, 0);
    EXPECT_EQ(empty.listRowHeight, 0);
    EXPECT_EQ(empty.selectedIndex, 0);
    EXPECT_EQ(empty.listFont.GetSize(), 0);
    EXPECT_EQ(empty.text, "t");
}

// ---------------------------------------------------------------- view

class ComboBoxView : public ControlsTest {
protected:
    // Makes the box and attaches the fixture's event log to its part. Boxes made by the same test
    // share that one log.
    CGUIComboBoxView& Make(int32_t number = 5)
    {
        CGUIComboBoxView& view = MakeControl<CGUIComboBoxView>(number, kControlComboBox);
        // The log is attached after the control is made, so it holds only what the part raises
        // from here on.
        Part(number).Subject().AddObserver(&log);
        return view;
    }
    // The model and the list member each hold their own items, so both get the same ones. With
    // only one filled, a row picked in the list would not match an item of the model.
    static void Fill(CGUIComboBoxView& view, int count)
    {
        for (int i = 0; i < count; ++i) {
            view.Model().InsertItem(i, "item" + std::to_string(i));
            view.List()->Model().InsertItem(i, "item" + std::to_string(i));
        }
    }
    // Hands an event straight to a member, with the member as its own sender. The temporary event
    // lives until the call returns, so the caller can build it in place.
    static void Send(CGUIComboBoxView& view, CGUIComponent& member, IEventArgs&& args)
    {
        member.OnEvent(&member, &args);
        (void)view;
    }
    // Gives the indexes carried by the Selected events in the order they were raised. The log
    // keeps codes and variables side by side, one entry for each event.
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

    CEventLog log;
};

TEST_F(ComboBoxView, MembersOfANewBox)
{
    CGUIComboBoxView& box = Make();
    EXPECT_EQ(box.GetViewType(), kControlComboBox);
    EXPECT_FALSE(box.IsListShown()) << "hidden when made";
    Frame(Part(5));
    EXPECT_EQ(box.GetWidth(1), 200);
    EXPECT_EQ(box.GetHeight(1), 16);
    // Member numbers are fixed: 0 is the background and 3 is the list.
    EXPECT_EQ(Member(box, 0), box.GetBackground());
    EXPECT_EQ(Member(box, 3), box.GetListMember());

    CConstructionSprite* background = SlotConstruction(*box.GetBackground(), 1);
    ASSERT_NE(background, nullptr);
    ASSERT_EQ(background->GetStepCount(), 2);
    // The background leaves room for a square button as high as the box: 200 - 16 = 184.
    EXPECT_EQ(background->GetStep(0), Step::CreateSurface(184, 16));
    EXPECT_EQ(background->GetStep(1), Step::FillWithAlpha(184, 16, 255, 255, 255, 255));
    EXPECT_TRUE(box.GetBackground()->Model().clickAllowed);

    CTextSprite* text = MemberTextSprite(*box.GetTextMember());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetDecoration().property.GetSize(), 12) << "16 - 2 x 2 - 0";
    // The text area is the background's 184 less one margin of 8, which gives 176.
    EXPECT_EQ(text->GetSurfaceArea(), (common::CRect{0, 0, 176, 12}));
    EXPECT_EQ(box.GetTextMember()->Model().posX, 8.0f);
    EXPECT_EQ(box.GetTextMember()->Model().posY, 2.0f);
    EXPECT_TRUE(box.GetTextMember()->Model().onCursorTransparent);

    // The type has to be right before the cast on the next line, which checks nothing itself.
    ASSERT_EQ(box.GetButton()->GetView()->GetViewType(), kControlButton);
    const auto& button = static_cast<CGUIButtonView*>(box.GetButton()->GetView())->Model();
    EXPECT_EQ(button.width, 16);
    EXPECT_EQ(button.height, 16);
    // The button is an ordinary one whose generated faces are swapped for arrow drawings, index 0
    // to 2 for normal, on-cursor and down.
    EXPECT_EQ(button.plainCGs[0]->GetDrawing(), &CGUIPlainCG::DrawDownArrowNormal);
    EXPECT_EQ(button.plainCGs[1]->GetDrawing(), &CGUIPlainCG::DrawDownArrowOn);
    EXPECT_EQ(button.plainCGs[2]->GetDrawing(), &CGUIPlainCG::DrawDownArrowDown);
    EXPECT_EQ(button.plainCGs[0]->GetColor(), (SPlainColor{200, 200, 200}));
    // The button starts where the background ends.
    EXPECT_EQ(box.GetButton()->Model().posX, 184.0f);

    ASSERT_NE(box.List(), nullptr);
    // The list spans the full width of the box, button included, and takes its height from
    // listSize.
    EXPECT_EQ(box.List()->Model().width, 200);
    EXPECT_EQ(box.List()->Model().height, 150);
    EXPECT_EQ(box.GetListMember()->Model().posY, 16.0f) << "below the box";
    EXPECT_EQ(box.GetListMember()->Model().originMode, 1);
    // Created is raised once, after the observer was attached.
    EXPECT_EQ(log.Count(kEventCreated), 1);

    // The list's look follows the model, a row height below 1 as 1; a negative size is not copied.
    box.Model().listRowHeight = 0;
    box.Model().listSize = -1;
    box.Model().listMarginX = 3;
    // Writing the fields directly does not mark the model, so the mark is set by hand to make the
    // frame copy them.
    box.Model().changed = true;
    Frame(Part(5));
    EXPECT_EQ(box.List()->Model().rowHeight, 1);
    // The height keeps the 150 of the earlier build because -1 is skipped.
    EXPECT_EQ(box.List()->Model().height, 150);
    EXPECT_EQ(box.List()->Model().marginX, 3);
}

TEST_F(ComboBoxView, ABackgroundCGAndTheListAboveTheBoxNearTheBottom)
{
    archive->Add("box", cgtest::SolidQNT(50, 16, {1, 2, 3, 255}));
    StartCGManager();
    CGUIComboBoxView& box = Make();
    box.Model().SetCGName("box");
    Part(5).SetPos(10, 700);
    Frame(Part(5));
    Frame(Part(5));
    CConstructionSprite* background = SlotConstruction(*box.GetBackground(), 1);
    // With a CG the picture is the only step; the white fill of the plain background is gone.
    ASSERT_EQ(background->GetStepCount(), 1);
    EXPECT_EQ(background->GetStep(0), Step::CreateCGSurface("box"));
    EXPECT_EQ(box.GetListMember()->Model().originMode, 7) << "700 + 16 + 150 is past the screen's 720";
    // In mode 7 the list is placed by its lower edge, so y 0 makes it end where the box begins.
    EXPECT_EQ(box.GetListMember()->Model().posY, 0.0f);
}

TEST_F(ComboBoxView, ClicksOpenAndCloseTheListAndSelectTheCurrentItem)
{
    CGUIComboBoxView& box = Make();
    Frame(Part(5));
    Send(box, *box.GetBackground(), SMouseClickEventArgs(5, 5, 1));
    EXPECT_FALSE(box.IsListShown()) << "no items: the list stays closed";
    EXPECT_EQ(Selections(), std::vector<int32_t>{});

    Fill(box, 3);
    // Selecting through the view raises Selected and copies the item's text into the box, without
    // the list being open.
    box.SetSelectedIndex(1);
    EXPECT_EQ(Selections(), std::vector<int32_t>{1});
    EXPECT_EQ(box.Model().text, "item1");
    // The button and the background both work as the switch: this click opens the list and the
    // next one, on the background, closes it.
    Send(box, *box.GetButton(), SMouseClickEventArgs(5, 5, 1));
    EXPECT_TRUE(box.IsListShown());
    EXPECT_EQ(Selections(), (std::vector<int32_t>{1, 1})) << "opening selects the current item";
    Send(box, *box.GetBackground(), SMouseClickEventArgs(5, 5, 1));
    EXPECT_FALSE(box.IsListShown());

    // Focus leaving the box closes it.
    Send(box, *box.GetBackground(), SMouseClickEventArgs(5, 5, 1));
    ASSERT_TRUE(box.IsListShown());
    // The list is checked after a frame has followed the loss of focus.
    box.OnLostFocus();
    Frame(Part(5));
    EXPECT_FALSE(box.IsListShown());
}

// Every selection that reaches the program has already put the item's text into the box.
TEST_F(ComboBoxView, TheBoxTextIsSetBeforeSelectedLeaves)
{
    CGUIComboBoxView& box = Make();
    Fill(box, 4);
    Frame(Part(5));
    // Reads the model while the event is being delivered, so a text or selection written after the
    // event would be caught with its old value.
    struct STexts : IEventObserver {
        void OnEvent(IEventSender*, IEventArgs* args) override
        {
            if (args->GetEventCode() == kEventSelected) {
                seen.push_back(view->Model().text + "@" + std::to_string(view->Model().selectedIndex));
            }
        }
        CGUIComboBoxView* view = nullptr;
        std::vector<std::string> seen;
    } program;
    program.view = &box;
    Part(5).Subject().AddObserver(&program);
    // Three ways to the same event: a row picked in the list, a wheel step from 2 to 3, and row
    // 99, which is clamped to the last row. The last one raises Selected again although 3 is
    // already selected.
    box.List()->SelectRow(2);
    Send(box, *box.GetBackground(), SMouseWheelEventArgs(0, 1));
    box.List()->SelectRow(99);
    EXPECT_EQ(program.seen, (std::vector<std::string>{"item2@2", "item3@3", "item3@3"}));
    // The observer is a local and the part is not, so it is taken off before it goes out of scope.
    Part(5).Subject().RemoveObserver(&program);
}

TEST_F(ComboBoxView, WheelEnterEscapeAndArrows)
{
    CGUIComboBoxView& box = Make();
    Fill(box, 5);
    box.SetSelectedIndex(0);
    Frame(Part(5));
    // Drops the Selected event raised by the call to SetSelectedIndex, so the checks count only
    // what the wheel causes.
    log.Clear();

    // The wheel while closed: a step towards the player selects the next item, one away stays at 0.
    Send(box, *box.GetBackground(), SMouseWheelEventArgs(0, 1));
    EXPECT_EQ(box.Model().selectedIndex, 1);
    // The first number is the steps away from the player and the second the steps towards them.
    // From 1, three steps away stop at 0, and from 0, nine steps back stop at 4.
    Send(box, *box.GetBackground(), SMouseWheelEventArgs(3, 0));
    EXPECT_EQ(box.Model().selectedIndex, 0);
    Send(box, *box.GetBackground(), SMouseWheelEventArgs(0, 9));
    EXPECT_EQ(box.Model().selectedIndex, 4) << "the list's own clamp";
    EXPECT_EQ(Selections(), (std::vector<int32_t>{1, 0, 4}));
    // The wheel events also pass on to the part's observers; using them for the selection does not
    // swallow them.
    EXPECT_EQ(log.Count(kEventMouseWheel), 3);

    // Down while closed puts the cursor on the selection and opens; then it moves; Enter selects it.
    Send(box, *box.GetBackground(), SKeyPressEventArgs(kKeyDown));
    EXPECT_TRUE(box.IsListShown());
    // The Down that opens the list does not move the cursor as well: it stands on the selected row
    // 4. The two Ups then bring it to row 2.
    EXPECT_EQ(box.List()->GetHoverRow(), 4);
    Send(box, *box.GetBackground(), SKeyPressEventArgs(kKeyUp));
    Send(box, *box.GetBackground(), SKeyPressEventArgs(kKeyUp));
    EXPECT_EQ(box.List()->GetHoverRow(), 2);
    EXPECT_TRUE(box.List()->IsKeyboardMode());
    log.Clear();
    // Enter and Escape act on the key trigger event, while the arrows act on key press events.
    Send(box, *box.GetBackground(), SKeyTriggerEventArgs(kKeyReturn));
    EXPECT_FALSE(box.IsListShown());
    EXPECT_EQ(box.Model().selectedIndex, 2);
    EXPECT_EQ(box.Model().text, "item2");
    // Moving the cursor with the arrows raised nothing; only Enter selects, and only once.
    EXPECT_EQ(Selections(), std::vector<int32_t>{2});

    // Enter while closed does nothing; Escape closes.
    Send(box, *box.GetBackground(), SKeyTriggerEventArgs(kKeyReturn));
    EXPECT_EQ(Selections(), std::vector<int32_t>{2});
    Send(box, *box.GetBackground(), SKeyPressEventArgs(kKeyDown));
    ASSERT_TRUE(box.IsListShown());
    // 27 is the key code of Escape. It closes the list without touching the selection.
    Send(box, *box.GetBackground(), SKeyTriggerEventArgs(27));
    EXPECT_FALSE(box.IsListShown());
    EXPECT_EQ(box.Model().selectedIndex, 2);
}

TEST_F(ComboBoxView, TheListsInnerEventsStayInsideButSelectedLeaves)
{
    CGUIComboBoxView& box = Make();
    // Thirty rows of 16 are far more than the list's 150 pixels can show, which leaves room to
    // scroll to position 7.
    Fill(box, 30);
    Frame(Part(5));
    log.Clear();
    Send(box, *box.GetListMember(), SScrollEventArgs(1, 2));
    Send(box, *box.GetListMember(), SChangedEventArgs());
    // The list's Selected is passed on once and also fills the box's text, the same as a selection
    // made through the box.
    Send(box, *box.GetListMember(), SSelectedEventArgs(3));
    EXPECT_EQ(log.Count(kEventScroll), 0);
    EXPECT_EQ(log.Count(kEventChanged), 0);
    EXPECT_EQ(log.Count(kEventSelected), 1);
    EXPECT_EQ(box.Model().text, "item3");

    // The list's scroll position comes back into the model.
    box.List()->SetScrollPos(7);
    Frame(Part(5));
    Frame(Part(5));
    EXPECT_EQ(box.Model().listScrollPos, 7);
}

TEST_F(ComboBoxView, LoadsMirrorTheModelIntoTheList)
{
    CGUIComboBoxView& box = Make();
    CGUIComboBoxModel model = FilledModel();
    // This text matches none of the items. If mirroring the selection copied the item's text into
    // the box, the text would no longer be \"kept\".
    model.text = "kept";
    fileimage::CFileImageMaker maker;
    model.Save(maker);
    fileimage::CFileImageAnalyser in(maker.bytes);
    ASSERT_TRUE(box.Load(45, in));
    const CGUIListBoxModel& list = box.List()->Model();
    EXPECT_EQ(list.items, model.items);
    EXPECT_EQ(list.selectedIndex, 2);
    EXPECT_EQ(list.rowHeight, 18);
    EXPECT_EQ(list.height, 90);
    EXPECT_EQ(list.marginX, 6);
    EXPECT_EQ(list.font, model.listFont);
    EXPECT_EQ(list.characterSpacing, -1);
    EXPECT_EQ(box.Model().selectedIndex, 2);
    EXPECT_EQ(box.Model().text, "kept") << "the loaded text stays";
    Frame(Part(5));
    // A loaded box does not raise Created, while a newly made one does on its first frame.
    EXPECT_EQ(log.Count(kEventCreated), 0);

    // A broken block mirrors nothing.
    std::vector<uint8_t> cut(maker.bytes.begin(), maker.bytes.end() - 1);
    fileimage::CFileImageAnalyser shortIn(cut);
    CGUIComboBoxView& other = Make(6);
    EXPECT_FALSE(other.Load(45, shortIn));
    EXPECT_TRUE(other.List()->Model().items.empty());

    // Definition data: no selection key reads as 0, clamped when mirrored.
    CGUIComboBoxView& fromText = Make(7);
    const controltest::CEXText text("リストボックスリスト内容 = [\"p\", \"q\"]\nサイズ = [120, 20]"_sj);
    ASSERT_TRUE(fromText.LoadEX(45, 5, text.Tree()));
    EXPECT_EQ(fromText.Model().selectedIndex, 0);
    EXPECT_EQ(fromText.List()->Model().items, (std::vector<std::string>{"p", "q"}));
    // No row height is given, so the model reads 0 and the list gets the minimum of 1.
    EXPECT_EQ(fromText.List()->Model().rowHeight, 1);
    // Selection 0 points at \"p\", but a load does not fill in the text, so it stays empty as in
    // the data.
    EXPECT_EQ(fromText.Model().text, "");
    std::string out;
    ASSERT_TRUE(fromText.Dump("", out));
    // The view's dump is the model's alone; the list member adds no lines.
    EXPECT_EQ(out, controltest::DumpOf(fromText.Model()));
}

// The whole road: a click on the box through the layer's input opens the list, a click on its third row
// selects it, and the program hears Selected under the box's number with the text already in the box.
TEST_F(ComboBoxView, ClickOpenAndPickThroughTheLayersInput)
{
    testing::CFakePartsInput input;
    CGUIComboBoxView& box = Make();
    Fill(box, 6);
    // The box covers x 100 to 300 and y 100 to 116, and its button starts at x 284, so a click at
    // 150, 108 lands on the background.
    Part(5).SetPos(100, 100);
    auto frame = [&] { engine->Update(16, 16, true, 1.0f, 1.0f); };
    frame();
    engine->MainScene().Stack().GetActiveOrTop().GetInput()->Start();
    // The cursor gets a frame to settle on the target before the button goes down. Press and
    // release take a frame each, and one more frame follows before the result is checked.
    auto click = [&](int32_t x, int32_t y) {
        input.x = x;
        input.y = y;
        frame();
        input.keys.insert(1);
        frame();
        input.keys.erase(1);
        frame();
        frame();
    };
    click(150, 108);
    EXPECT_TRUE(box.IsListShown());
    engine->MainScene().Messages().Queue().clear();
    // Rows of 16 from y 116 (below the 16-pixel box).
    click(150, 116 + 2 * 16 + 4);
    EXPECT_FALSE(box.IsListShown());
    EXPECT_EQ(box.Model().selectedIndex, 2);
    EXPECT_EQ(box.Model().text, "item2");
    std::vector<int32_t> heard;
    for (const CGUIMessage& message : engine->MainScene().Messages().Queue()) {
        if (message.code == kEventSelected) {
            // The program must see the box's number, not that of the list member in which the
            // click landed.
            EXPECT_EQ(message.number, 5);
            heard.push_back(message.variables.at(0).intValue);
        }
    }
    EXPECT_EQ(heard, std::vector<int32_t>{2});

    // The keys go to the focused box: Down opens on the selection, moves, Enter picks; the wheel over
    // the closed box steps on.
    input.x = 150;
    input.y = 108;
    // Two clicks open and close the list again, which leaves the box focused and closed for the
    // key checks.
    click(150, 108);
    click(150, 108);
    ASSERT_FALSE(box.IsListShown());
    // The key is released for a frame after each press, so that the next tap counts as a new
    // press.
    auto tap = [&](int32_t key) {
        input.keys.insert(key);
        frame();
        input.keys.erase(key);
        frame();
    };
    tap(kKeyDown);
    EXPECT_TRUE(box.IsListShown());
    EXPECT_EQ(box.List()->GetHoverRow(), 2);
    tap(kKeyDown);
    EXPECT_EQ(box.List()->GetHoverRow(), 3);
    tap(kKeyReturn);
    EXPECT_FALSE(box.IsListShown());
    EXPECT_EQ(box.Model().text, "item3");
    input.backward = 1;
    frame();
    frame();
    // Two frames have run but only one step was taken. A second step would show \"item5\", which
    // exists.
    EXPECT_EQ(box.Model().text, "item4");
    tap(kKeyDown);
    ASSERT_TRUE(box.IsListShown());
    tap(27);
    EXPECT_FALSE(box.IsListShown());

    // Open again, then a click elsewhere takes the focus from the box and closes the list.
    click(150, 108);
    ASSERT_TRUE(box.IsListShown());
    // This point is outside both the box and the open list, which reaches down to y 266.
    click(900, 600);
    EXPECT_FALSE(box.IsListShown());
    // Closing by loss of focus selects nothing, so the text is still that of the wheel step.
    EXPECT_EQ(box.Model().text, "item4");
}

}  // namespace
}  // namespace partsengine
