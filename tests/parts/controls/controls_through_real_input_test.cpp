// The controls as a player uses them with the mouse: host moves, presses and
// wheel turns go through the window's event translator, the layer's input
// controller and the controllers of the controls' inner parts, and the tests
// read what the controls and the program's message queue made of them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "controls_window_fixture.h"
#include "parts/controls/button_view.h"
#include "parts/controls/check_box_view.h"
#include "parts/controls/combo_box_view.h"
#include "parts/controls/form_view.h"
#include "parts/controls/list_box_view.h"
#include "parts/controls/multi_text_box_view.h"
#include "parts/controls/scrollbar_view.h"
#include "parts/controls/spin_box_view.h"
#include "parts/core/gui_message_list.h"
#include "parts/core/gui_parts_view.h"

namespace partsengine {
namespace {

struct SPoint {
    int32_t x = 0;
    int32_t y = 0;
};

class ControlsThroughRealInput : public ControlsInWindowTest {
protected:
    void SetUp() override
    {
        ControlsInWindowTest::SetUp();
        StartInput();
    }

    template <class View>
    View& Control(int32_t number, int32_t type, float x, float y)
    {
        CGUIComponent& part = ScenePart(number);
        part.SetType(type, 1);
        part.SetPos(x, y);
        return *static_cast<View*>(part.GetView());
    }
    // A point inside an inner part after the last frame: its left edge plus
    // `fx` of its width, its top plus `fy` of its height.
    static SPoint Inside(const CGUIComponent& member, float fx = 0.5f, float fy = 0.5f)
    {
        float x = 0, y = 0;
        member.GetScreenPos(x, y);
        const CGUIView* view = member.GetView();
        return {static_cast<int32_t>(x + fx * static_cast<float>(view->GetWidth(1))),
                static_cast<int32_t>(y + fy * static_cast<float>(view->GetHeight(1)))};
    }
    void MoveTo(SPoint p)
    {
        ASSERT_TRUE(platform::synthetic::Move(Host(), p.x, p.y));
        Frame();
        at_ = p;
    }
    void Press()
    {
        ASSERT_TRUE(platform::synthetic::Button(Host(), 1, true, at_.x, at_.y));
        Frame();
    }
    void Release()
    {
        ASSERT_TRUE(platform::synthetic::Button(Host(), 1, false, at_.x, at_.y));
        Frame();
    }
    void Click(SPoint p)
    {
        MoveTo(p);
        Press();
        Release();
    }
    void Drag(SPoint from, SPoint to)
    {
        MoveTo(from);
        Press();
        MoveTo({from.x + (to.x - from.x) / 2, from.y + (to.y - from.y) / 2});
        MoveTo(to);
        Release();
    }
    // Notches towards the player (the wheel turned down) are positive.
    void WheelDown(int notches)
    {
        ASSERT_TRUE(platform::synthetic::Wheel(Host(), -static_cast<float>(notches)));
        Frame();
    }
    CGUIMessageList& Messages() { return GetGUIEngine()->MainScene().Messages(); }
    std::vector<int32_t> CodesOf(int32_t number)
    {
        std::vector<int32_t> codes;
        for (const CGUIMessage& m : Messages().Queue()) {
            if (m.number == number) {
                codes.push_back(m.code);
            }
        }
        return codes;
    }
    static int Count(const std::vector<int32_t>& codes, int32_t code)
    {
        int n = 0;
        for (int32_t c : codes) {
            n += c == code ? 1 : 0;
        }
        return n;
    }
    static CGUIScrollbarView& BarOf(const std::shared_ptr<CGUIComponent>& member)
    {
        return *static_cast<CGUIScrollbarView*>(member->GetView());
    }

    SPoint at_;
};

TEST_F(ControlsThroughRealInput, AScrollBarDraggedJumpedAndStepped)
{
    auto& bar = Control<CGUIScrollbarView>(10, kControlVScrollbar, 40.0f, 40.0f);
    bar.Model().SetTotal(110);
    bar.Model().SetVisible(10);
    Frame();
    Frame();
    ASSERT_EQ(bar.Model().position, 0);
    ASSERT_GT(bar.GetBarLength(), 0);
    // The track is 256 - 24 - 24 = 208 long; the free track below the bar is
    // 208 less its length.
    const int32_t free = 208 - bar.GetBarLength();

    // The thumb dragged half the free track down.
    const SPoint thumb = Inside(*bar.GetBar());
    Drag(thumb, {thumb.x, thumb.y + free / 2});
    EXPECT_NEAR(bar.Model().rate, 0.5f, 0.01f);
    EXPECT_NEAR(bar.Model().position, 50, 1);
    EXPECT_FALSE(bar.GetBar()->Model().stateLock) << "the release lets the thumb go";
    Frame();
    EXPECT_EQ(Count(CodesOf(10), kEventScroll), 2) << "the program hears a Scroll for each frame of the drag";

    // A press on the track centres the thumb under the cursor.
    float trackX = 0, trackY = 0;
    bar.GetBackground()->GetScreenPos(trackX, trackY);
    const SPoint track = {static_cast<int32_t>(trackX) + 12,
                          static_cast<int32_t>(trackY) + bar.GetBarLength() / 2 + free / 4};
    Click(track);
    EXPECT_NEAR(bar.Model().rate, 0.25f, 0.01f);
    EXPECT_EQ(bar.Model().position, 24);

    // An arrow steps by the click step at its press, again when held past
    // 500 ms and every 80 ms after that, on the frames' clock alone.
    bar.Model().SetClickStep(2);
    MoveTo(Inside(*bar.GetNextButton()));
    const int32_t before = bar.Model().position;
    Press();
    EXPECT_EQ(bar.Model().position, before + 2);
    std::vector<int32_t> steps;
    for (int frame = 1; frame <= 45; ++frame) {
        const int32_t last = bar.Model().position;
        Frame();
        if (bar.Model().position != last) {
            steps.push_back(frame * 16);
        }
    }
    Release();
    EXPECT_EQ(steps, (std::vector<int32_t>{512, 608, 704}))
        << "held 512 ms passes the first delay; each repeat after 96 ms passes the next 80";
    const int32_t held = bar.Model().position;
    EXPECT_EQ(held, before + 8);

    MoveTo(Inside(*bar.GetPrevButton()));
    Press();
    Release();
    EXPECT_EQ(bar.Model().position, held - 2);
}

TEST_F(ControlsThroughRealInput, AListBoxScrolledByItsBarAndByTheWheelWithoutTheFocus)
{
    auto& list = Control<CGUIListBoxView>(20, kControlListBox, 300.0f, 40.0f);
    for (int i = 0; i < 40; ++i) {
        list.Model().InsertItem(i, "row " + std::to_string(i));
    }
    auto& spin = Control<CGUISpinBoxView>(30, kControlSpinBox, 40.0f, 400.0f);
    Frame();
    Frame();
    CGUIScrollbarView* bar = list.ScrollBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_GT(bar->Model().GetRange(), 0);

    // The list's own bar dragged by its thumb scrolls the rows and selects none.
    const SPoint thumb = Inside(*bar->GetBar());
    Drag(thumb, {thumb.x, thumb.y + 40});
    EXPECT_GT(bar->Model().position, 0);
    EXPECT_EQ(list.Model().selectedIndex, -1);
    Frame();
    EXPECT_EQ(Count(CodesOf(20), kEventSelected), 0);

    // The spin box takes the focus with a click on its text; the wheel over
    // the list then scrolls the list, three rows a notch, and steps no value.
    Click(Inside(*spin.GetTextBox()));
    ASSERT_TRUE(ScenePart(30).GetView()->IsFocused());
    const float value = spin.Model().value;
    const int32_t top = bar->Model().position;
    MoveTo(Inside(*list.GetBackground(), 0.3f, 0.5f));
    WheelDown(1);
    Frame();
    EXPECT_EQ(bar->Model().position, top + 3);
    EXPECT_EQ(spin.Model().value, value) << "the focused spin box is not under the cursor";
    EXPECT_TRUE(ScenePart(30).GetView()->IsFocused()) << "the wheel moves no focus";

    // Over no part the wheel goes to the focused part, which takes it.
    MoveTo({700, 650});
    WheelDown(1);
    Frame();
    EXPECT_EQ(bar->Model().position, top + 3);
    EXPECT_NE(spin.Model().value, value);
}

TEST_F(ControlsThroughRealInput, AnOpenComboListScrollsByTheWheelAndByItsBar)
{
    auto& combo = Control<CGUIComboBoxView>(25, kControlComboBox, 40.0f, 40.0f);
    // As the program adds them: to the box and to its list.
    for (int i = 0; i < 30; ++i) {
        combo.Model().InsertItem(i, "item " + std::to_string(i));
        combo.List()->Model().InsertItem(i, "item " + std::to_string(i));
    }
    Frame();
    Frame();
    Click(Inside(*combo.GetButton()));
    Frame();
    ASSERT_TRUE(combo.IsListShown());
    auto& list = *static_cast<CGUIListBoxView*>(combo.GetListMember()->GetView());
    CGUIScrollbarView* bar = list.ScrollBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_GT(bar->Model().GetRange(), 0);

    MoveTo(Inside(*list.GetBackground(), 0.3f, 0.5f));
    WheelDown(2);
    Frame();
    EXPECT_EQ(bar->Model().position, 6);
    EXPECT_TRUE(combo.IsListShown());

    const SPoint thumb = Inside(*bar->GetBar());
    Drag(thumb, {thumb.x, thumb.y + 30});
    EXPECT_GT(bar->Model().position, 6);
    EXPECT_TRUE(combo.IsListShown()) << "dragging its bar keeps the list open";
}

// The program's hover effects: a control's MouseEnter, MouseOnCursor and
// MouseLeave arrive under its own number, once per visit however many of its
// inner parts the cursor crosses.
TEST_F(ControlsThroughRealInput, HoverReachesTheProgramUnderTheControlsNumber)
{
    struct SCase {
        const char* name;
        int32_t type;
    };
    const SCase cases[] = {
        {"button", kControlButton},
        {"panel", kControlPanel},
        {"message window", kControlMessageWindow},
        {"list box", kControlListBox},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CGUIComponent& part = ScenePart(40);
        part.SetType(c.type, 1);
        part.SetPos(40.0f, 40.0f);
        Frame();
        Frame();
        Messages().Clear();
        // In, across the control and out again.
        MoveTo({45, 45});
        MoveTo({70, 55});
        MoveTo({700, 650});
        Frame();
        const std::vector<int32_t> codes = CodesOf(40);
        EXPECT_EQ(Count(codes, kEventMouseEnter), 1);
        EXPECT_GE(Count(codes, kEventMouseOnCursor), 2);
        EXPECT_EQ(Count(codes, kEventMouseLeave), 1);
        ASSERT_FALSE(codes.empty());
        EXPECT_EQ(codes.back(), kEventMouseLeave);
        EXPECT_EQ(Count(CodesOf(0), kEventMouseEnter), 0) << "no hover is the layer's";
        EXPECT_EQ(Count(CodesOf(1), kEventMouseEnter), 0) << "no inner part speaks for itself";
        part.SetType(-1, 1);
        Frame();
    }
}

TEST_F(ControlsThroughRealInput, TheLabelLightsACheckBoxAndAFormsEdgeLightsUnderTheCursor)
{
    auto& check = Control<CGUICheckBoxView>(41, kControlCheckBox, 40.0f, 200.0f);
    check.Model().SetText("label");
    check.Model().SetTextProperty(PackFont());
    auto& form = Control<CGUIFormView>(60, kControlForm, 400.0f, 100.0f);
    form.Model().SetResizeAllowed(true);
    Frame();
    Frame();

    MoveTo(Inside(*check.GetTextMember()));
    Frame();
    EXPECT_EQ(check.GetBoxMember()->GetPartsView()->GetState(), 2);

    const std::shared_ptr<CGUIComponent>& edge = form.GetInner(CGUIFormView::kRightGrip);
    ASSERT_TRUE(edge->Model().shown);
    EXPECT_FALSE(form.GetInner(CGUIFormView::kVerticalHighlight)->Model().shown);
    MoveTo(Inside(*edge));
    Frame();
    EXPECT_TRUE(form.GetInner(CGUIFormView::kVerticalHighlight)->Model().shown);
    MoveTo({700, 650});
    Frame();
    EXPECT_FALSE(form.GetInner(CGUIFormView::kVerticalHighlight)->Model().shown);
}

TEST_F(ControlsThroughRealInput, APressOnAMultiLineBoxsBarIsNoTextClick)
{
    auto& box = Control<CGUIMultiTextBoxView>(50, kControlMultiTextBox, 40.0f, 40.0f);
    box.Model().SetTextProperty(PackFont());
    std::string text;
    for (int i = 0; i < 60; ++i) {
        text += "line " + std::to_string(i) + "\n";
    }
    box.Model().SetText(text);
    Frame();
    Frame();
    CGUIScrollbarModel* vertical = box.VerticalBar();
    ASSERT_NE(vertical, nullptr);
    ASSERT_GT(vertical->GetRange(), 0);

    // A click in the text puts the caret at the start of the first line.
    Click({44, 46});
    ASSERT_TRUE(ScenePart(50).GetView()->IsFocused());
    const int32_t caret = box.Edit().Caret();
    ASSERT_FALSE(box.Edit().HasSelection());

    // The bar's thumb dragged down scrolls the text and leaves the caret.
    auto* barView = static_cast<CGUIScrollbarView*>(nullptr);
    box.ForEachMember([&](CGUIComponent& member) {
        if (member.GetView() != nullptr && member.GetView()->GetViewType() == kControlVScrollbar) {
            barView = static_cast<CGUIScrollbarView*>(member.GetView());
        }
    });
    ASSERT_NE(barView, nullptr);
    const SPoint thumb = Inside(*barView->GetBar());
    Drag(thumb, {thumb.x, thumb.y + 60});
    EXPECT_GT(vertical->position, 0);
    EXPECT_EQ(box.Edit().Caret(), caret);
    EXPECT_FALSE(box.Edit().HasSelection()) << "a drag on the bar selects no text";
}

}  // namespace
}  // namespace partsengine
