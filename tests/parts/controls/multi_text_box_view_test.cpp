// The multi-line text box in a parts engine: its images and the two scroll
// bars it sizes from the content, the caret on lines and at line ends, the
// wheel, scrolling to the caret, typed text, loads, and each member's sprites
// collected once.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>

#include "base/file_image.h"
#include "base/sjis_literal.h"
#include "controls_fixture.h"
#include "parts/controls/multi_text_box_view.h"
#include "parts/controls/scrollbar_model.h"
#include "parts/controls/text_box_view.h"
#include "parts/core/fake_parts_input.h"
#include "platform/clipboard.h"
#include "typed_text_input.h"

namespace partsengine {
namespace {

// Installs the fixture's engine as the global one, so that the box, its focus and its scroll bars
// run as parts of a scene.
class MultiTextBoxView : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        StartTextSurfaces();
        // The engine is moved out of the fixture's member. From here on tests reach it through
        // GetGUIEngine, as Box does.
        SetGUIEngine(std::move(engine));
    }
    void TearDown() override
    {
        // The engine and its components are taken down before the base fixture releases what it
        // set up.
        SetGUIEngine(nullptr);
        ControlsTest::TearDown();
    }
    CGUIComponent& Box() { return *GetGUIEngine()->MainScene().GetComponent(20); }
    // A box with the font pack at 16: X 6, Y 8, Z 4 wide, cells 16 high.
    CGUIMultiTextBoxView& View()
    {
        Box().SetType(kControlMultiTextBox, 1);
        auto& view = *static_cast<CGUIMultiTextBoxView*>(Box().GetView());
        view.Model().SetTextProperty(PackFont());
        return view;
    }
    void Focus(CGUIMultiTextBoxView& view)
    {
        view.SetFocus(true);
        Box().SendFocus();
    }
    void Send(CGUIMultiTextBoxView& view, IEventArgs& args, size_t member = 0)
    {
        // The index selects a member part: 0 is the background, 2 the caret, 3 and 4 the scroll
        // bars. The shared pointer keeps the member alive while it handles its own event.
        std::shared_ptr<CGUIComponent> sender = Member(view, member);
        sender->OnEvent(sender.get(), &args);
    }
    // Sends one whole key stroke in the order trigger, down, press, up. Sending a down event alone
    // instead leaves the key held.
    void Tap(CGUIMultiTextBoxView& view, int32_t key)
    {
        SKeyTriggerEventArgs trigger(key);
        SKeyDownEventArgs down(key);
        SKeyPressEventArgs press(key);
        SKeyUpEventArgs up(key);
        Send(view, trigger);
        Send(view, down);
        Send(view, press);
        Send(view, up);
    }
    void Frame() { ControlsTest::Frame(Box()); }

    CTypedInput input;
};

TEST_F(MultiTextBoxView, ContentSize)
{
    CGUIMultiTextBoxView& view = View();
    view.Model().characterSpacing = 2;
    view.Model().lineSpacing = 3;
    struct SCase {
        std::string text;
        int32_t width;
        int32_t height;
    };
    // A line is the sum of its characters plus spacing between them, and the widest line counts: X
    // and Y give 6 + 2 + 8 = 16. An empty line subtracts a spacing it never had, hence -2 for two
    // bare breaks. Heights add 3 between lines: three lines give 3 x 16 + 2 x 3 = 54. Entirely
    // empty text is a case of its own with 0 by 0.
    const SCase cases[] = {{"", 0, 0}, {"X", 6, 16}, {"XY\nZ", 16, 35}, {"Z\n", 4, 35}, {"\n\n", -2, 54}};
    for (const SCase& c : cases) {
        // Starting at -1 shows that both results are written, even when they are 0.
        int32_t w = -1, h = -1;
        view.MeasureContent(c.text, w, h);
        EXPECT_EQ(w, c.width) << c.text;
        EXPECT_EQ(h, c.height) << c.text;
    }
}

TEST_F(MultiTextBoxView, RebuildSizesTheBarsFromTheContent)
{
    CGUIMultiTextBoxView& view = View();
    view.Model().width = 200;
    view.Model().height = 100;
    view.Model().text = "XY\nZ\nX";
    Frame();
    CGUIScrollbarModel* vertical = view.VerticalBar();
    CGUIScrollbarModel* horizontal = view.HorizontalBar();
    ASSERT_NE(vertical, nullptr);
    ASSERT_NE(horizontal, nullptr);
    // Each bar stops 16 short of the box, leaving the corner where the two would meet.
    EXPECT_EQ(vertical->length, 100 - 16);
    EXPECT_EQ(vertical->width, 16);
    EXPECT_EQ(vertical->prevSize, 16);
    EXPECT_EQ(vertical->nextSize, 16);
    // Three lines of 16 make 48, and the widest line, XY, makes the horizontal total 6 + 8 = 14.
    // The visible part is the box less 3 on both sides and the 16 of the other bar.
    EXPECT_EQ(vertical->total, 48);
    EXPECT_EQ(vertical->visible, 100 - 3 - 3 - 16);
    EXPECT_EQ(horizontal->length, 200 - 16);
    EXPECT_EQ(horizontal->width, 16);
    EXPECT_EQ(horizontal->total, 14);
    EXPECT_EQ(horizontal->visible, 200 - 3 - 3 - 16);

    CConstructionSprite* background = SlotConstruction(*Member(view, 0), 1);
    CConstructionSprite* caret = SlotConstruction(*Member(view, 2), 1);
    ASSERT_NE(background, nullptr);
    ASSERT_NE(caret, nullptr);
    EXPECT_EQ(background->GetStep(0).command, 0);
    EXPECT_EQ(background->Width(), 200);
    EXPECT_EQ(caret->GetStep(1).command, 6);
    EXPECT_EQ(caret->Height(), 16);

    // Hidden bars take no room.
    view.Model().verticalBarShown = false;
    view.Model().horizontalBarShown = false;
    // The flags were written directly, so the rebuild has to be requested. The bar pointers are
    // used again below, so the bars must survive it.
    view.Model().changed = true;
    Frame();
    EXPECT_FALSE(Member(view, 3)->Model().shown);
    EXPECT_FALSE(Member(view, 4)->Model().shown);
    EXPECT_EQ(vertical->visible, 100 - 6);
    EXPECT_EQ(horizontal->visible, 200 - 6);
}

TEST_F(MultiTextBoxView, ReturnInAnEmptyBoxPutsTheCaretOnTheSecondLine)
{
    for (int32_t spacing : {0, 2}) {
        CGUIMultiTextBoxView& view = View();
        // The previous pass left a line break in the model, so the text is cleared before the next
        // one.
        view.Model().SetText("");
        view.Model().characterSpacing = spacing;
        view.Model().lineSpacing = 1;
        Frame();
        Focus(view);
        Frame();
        Tap(view, kKeyReturn);
        Frame();
        EXPECT_EQ(view.Model().text, "\n");
        const CGUIMultiTextBoxView::SCaret caret = view.PlaceCaret();
        // The caret stands at the end of an empty line, whose width is minus one spacing, so x is
        // 3 - 0 = 3 or 3 - 2 = 1. Its y is the inner margin 3 plus one cell of 16 and one line
        // spacing of 1.
        EXPECT_EQ(caret.x, 3 - spacing);
        EXPECT_EQ(caret.y, 3 + 17);
        EXPECT_EQ(static_cast<int32_t>(Member(view, 2)->Model().posY), 3 + 17);
    }
}

TEST_F(MultiTextBoxView, WheelScrollsThreeCellsPerNotch)
{
    CGUIMultiTextBoxView& view = View();
    view.Model().height = 100;
    std::string lines;
    for (int i = 0; i < 20; ++i) {
        // Each piece ends in a break, so there are 21 lines and 336 pixels of content, with 100 -
        // 22 = 78 of them visible.
        lines += "X\n";
    }
    view.Model().SetText(lines);
    Frame();
    CGUIScrollbarModel* vertical = view.VerticalBar();
    ASSERT_NE(vertical, nullptr);
    // The second argument counts notches towards the end of the text, the first notches back. One
    // notch is 3 x 16 = 48.
    SMouseWheelEventArgs towards(0, 1);
    Send(view, towards);
    EXPECT_EQ(vertical->position, 48);
    // 100 notches would be 4800, so the bar has to stop at 336 - 78 = 258.
    SMouseWheelEventArgs far(0, 100);
    Send(view, far);
    EXPECT_EQ(vertical->position, vertical->total - vertical->visible);
    SMouseWheelEventArgs away(200, 0);
    Send(view, away);
    EXPECT_EQ(vertical->position, 0);
    Frame();
    // The bar moves at once, and the frame before this check carries its position into the model.
    EXPECT_EQ(view.Model().verticalScrollPos, 0);
}

TEST_F(MultiTextBoxView, EndOfALongLineScrollsRightUntilTheCaretShows)
{
    CGUIMultiTextBoxView& view = View();
    view.Model().width = 60;
    view.Model().height = 60;
    Frame();
    Focus(view);
    input.typed = std::string(20, 'X');
    Frame();
    Frame();
    CGUIScrollbarModel* horizontal = view.HorizontalBar();
    ASSERT_NE(horizontal, nullptr);
    EXPECT_EQ(horizontal->total, 120);
    // Going home first sets the position to 0, so the scrolling checked afterwards is the work of
    // the End key.
    Tap(view, kKeyHome);
    Frame();
    EXPECT_EQ(horizontal->position, 0);
    Tap(view, kKeyEnd);
    Frame();
    EXPECT_GT(horizontal->position, 0);
    EXPECT_TRUE(view.PlaceCaret().visible);
}

TEST_F(MultiTextBoxView, ReadOnlyKeepsTypingOutButCopiesAndLosingFocusSaysNothing)
{
    CGUIMultiTextBoxView& view = View();
    view.Model().readOnly = true;
    view.Model().SetText("XY");
    CEventLog log;
    Box().Subject().AddObserver(&log);
    Frame();
    Focus(view);
    EXPECT_TRUE(input.imeOpen);
    // Read-only text does not leave the typed characters waiting: the queue is emptied and the
    // characters are dropped, as checked after the frame.
    input.typed = "Z";
    Tap(view, kKeyReturn);
    Tap(view, kKeyBack);
    Frame();
    EXPECT_EQ(view.Model().text, "XY");
    EXPECT_EQ(input.typed, "");
    // Cleared first, so an XY left from earlier cannot pass for a copy.
    platform::SetClipboardText("");
    // Only the down event is sent, so Control stays held and the next two taps act as select all
    // and copy.
    SKeyDownEventArgs ctrl(kKeyControl);
    Send(view, ctrl);
    Tap(view, kKeyA);
    Tap(view, kKeyC);
    EXPECT_EQ(platform::GetClipboardText(), "XY");
    log.Clear();
    view.SetFocus(false);
    Box().SendLostFocus();
    EXPECT_EQ(log.Count(kEventFixed), 0);
    EXPECT_EQ(log.Count(kEventChanged), 0);
    EXPECT_FALSE(input.imeOpen);
    EXPECT_FALSE(input.capturing);
}

TEST_F(MultiTextBoxView, ClicksOnTheBarsDoNotMoveTheCaret)
{
    CGUIMultiTextBoxView& view = View();
    view.Model().SetText("XYZ");
    Frame();
    Focus(view);
    // The caret is moved away from 0 first, because a click at the input position (0, 0) would put
    // it there.
    Tap(view, kKeyEnd);
    ASSERT_EQ(view.Edit().Caret(), 3);
    input.x = 0;
    input.y = 0;
    SKeyTriggerEventArgs click(kKeyLeftButton);
    Send(view, click, 3);
    Send(view, click, 4);
    EXPECT_EQ(view.Edit().Caret(), 3);
    // The same click on the background does move the caret, which proves that the bars' clicks
    // were ignored because of their member and not their position.
    Send(view, click, 0);
    EXPECT_EQ(view.Edit().Caret(), 0);
}

TEST_F(MultiTextBoxView, EachMembersSpritesAreCollectedOnce)
{
    CGUIMultiTextBoxView& view = View();
    view.Model().SetText("XY");
    Frame();
    LLPartsList list;
    view.CollectSprites(list, true);
    std::set<ILLParts*> distinct;
    // A set drops repeated pointers, so equal sizes mean that no sprite was collected twice.
    for (ILLParts* parts : list) {
        distinct.insert(parts);
    }
    EXPECT_EQ(distinct.size(), list.size());
    EXPECT_GT(list.size(), 3u);
}

TEST_F(MultiTextBoxView, LoadGivesTheBarsTheirPositionsWithoutCreated)
{
    CGUIMultiTextBoxView& view = View();
    std::string lines;
    for (int i = 0; i < 30; ++i) {
        lines += "XYZ\n";
    }
    view.Model().SetText(lines);
    Frame();
    // Written after the frame and saved before the next one, because a frame would copy the bars'
    // own positions over these values.
    view.Model().verticalScrollPos = 40;
    view.Model().horizontalScrollPos = 9999;
    fileimage::CFileImageMaker maker;
    ASSERT_TRUE(view.Save(maker));

    CEventLog log;
    Box().Subject().AddObserver(&log);
    fileimage::CFileImageAnalyser in(maker.bytes.data(), maker.bytes.size());
    // The view is loaded in place, with the observer already attached, so events raised during
    // loading would be counted too.
    ASSERT_TRUE(view.Load(kPartsSaveVersion, in));
    // Checked before any frame: loading itself has to rebuild the bars, since 40 is valid only
    // once the range is known from the 31 lines.
    EXPECT_EQ(view.VerticalBar()->position, 40);
    // The horizontal bar clamps to its range.
    EXPECT_EQ(view.HorizontalBar()->position, 0);
    EXPECT_EQ(view.Edit().Caret(), 0);
    Frame();
    EXPECT_EQ(log.Count(kEventCreated), 0);
    EXPECT_EQ(log.Count(kEventChanged), 0);
}

TEST_F(MultiTextBoxView, AClickPlacesTheCaretOnItsLineAndTheCompositionWindowStaysInTheTextArea)
{
    CGUIMultiTextBoxView& view = View();
    Box().SetPos(100, 50);
    view.Model().height = 100;
    std::string lines = "XY\nZ";
    for (int i = 0; i < 30; ++i) {
        lines += "\nX";
    }
    view.Model().SetText(lines);
    Frame();
    Focus(view);
    Frame();
    // A quarter cell below the first line's boundary is the second line.
    input.x = 100 + 3 + 7;
    // The line changes a quarter cell late, at 16 + 4 = 20, so 21 is on the second line. An x of 7
    // lies past the 4 wide Z, which gives the line's end, index 4.
    input.y = 50 + 3 + 21;
    Tap(view, kKeyLeftButton);
    EXPECT_EQ(view.Edit().Caret(), 4);
    // At 20 the first line is still hit. X ends at 6 and Y at 14, so x 7 is nearest to the gap
    // between them, index 1.
    input.y = 50 + 3 + 20;
    Tap(view, kKeyLeftButton);
    EXPECT_EQ(view.Edit().Caret(), 1);
    Frame();
    Frame();
    // The caret after X stands at the box's 100 plus the margin 3 plus 6, and the composition
    // window is placed at that point.
    EXPECT_EQ(input.pointX, 100 + 3 + 6);
    EXPECT_EQ(input.pointY, 50 + 3);
    EXPECT_EQ(input.fontHeight, 16);

    // Scrolled away from the caret: above, the clipped caret stays at the text
    // area's top; to the left, the window waits at the box's edge.
    SMouseWheelEventArgs towards(0, 2);
    Send(view, towards);
    Frame();
    Frame();
    // Two notches of 48 make 96, which moves the caret's line above the text area.
    EXPECT_EQ(view.VerticalBar()->position, 96);
    EXPECT_EQ(input.pointY, 50 + 3);
    EXPECT_FALSE(Member(view, 2)->Model().shown);
    view.Model().SetText(std::string(40, 'X'));
    Frame();
    // The new text put the caret at 0, so scrolling by 50 would place it at 100 + 3 - 50 = 53,
    // left of the box. The composition window is held at 100 instead.
    view.HorizontalBar()->SetScrollPos(50);
    Frame();
    Frame();
    EXPECT_EQ(view.Edit().Caret(), 0);
    EXPECT_EQ(input.pointX, 100);
}

}  // namespace
}  // namespace partsengine
