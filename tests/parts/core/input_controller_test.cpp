/*
 * Checks how a layer's input controller turns the cursor, buttons, keys and wheel into events for
 * the layer and for the parts under the cursor. A fake input holds the raw state and a fake link
 * hands out the controllers of plain rectangles standing in for parts. One message list observes
 * the layer and the parts, so tests see the events in the order a program reads them. Every step
 * changes the fake input and then runs one frame, and nothing is sent between frames. The link has
 * to be set before the layer is built, because the layer attaches its auxiliary part through it at
 * once.
 */
#include "parts/core/input_controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "base/file_image.h"
#include "base/sjis_literal.h"
#include "data/ex_reader_factory.h"
#include "data/main_ex_file.h"
#include "fake_parts_input.h"
#include "parts/core/draw_transform.h"
#include "parts/core/gui_component.h"
#include "parts/core/gui_message_list.h"

namespace partsengine {
namespace {

using testing::CFakePartsInput;
using V = CGUIMessageVariable;

// A part shown as a rectangle in window pixels; it owns its controller as a
// parts view does.
class CRectView : public IPartsControllerView {
public:
    CRectView(int32_t number, int32_t x, int32_t y, int32_t w, int32_t h)
        : component(number, nullptr, nullptr, nullptr),
          x0(x),
          y0(y),
          width(w),
          height(h),
          controller(std::make_shared<CPartsController>(this))
    {
    }
    // The controller is shared and can outlive this view, for instance while a frame is still
    // working with it, so it must let go of its pointer to the view.
    ~CRectView() override { controller->DetachView(); }
    // Only remembers the state asked for, so a test can compare it with the look it expects.
    void SetState(int32_t state) override { look = state; }
    void PlayOnCursorSound() override { ++onCursorSounds; }
    void PlayClickSound() override { ++clickSounds; }
    CGUIComponent* GetComponent() override { return &component; }
    // As the parts view does: the part's limit and proxy, then the picture.
    bool HitTest(int32_t x, int32_t y, int32_t) override
    {
        // The left and top edges belong to the part, the right and bottom ones do not: with x0 100
        // and width 50, x 149 is a hit and 150 is not. The state is ignored, as every state has
        // the same rectangle.
        return component.PassesHitLimits(x, y) && x >= x0 && y >= y0 && x - x0 < width && y - y0 < height;
    }
    bool IsClickNumberOn() override { return clickNumber; }

    CGUIComponent component;
    int32_t x0, y0, width, height;
    std::shared_ptr<CPartsController> controller;
    int32_t look = 0;
    int onCursorSounds = 0;
    int clickSounds = 0;
    bool clickNumber = true;
};

class CRectLink : public IPartsControllerLink {
public:
    // The auxiliary view starts without any size and covers nothing until SetHitArea gives it one.
    std::shared_ptr<CPartsController> AttachAuxiliary(CGUIComponent& part) override
    {
        aux = std::make_unique<CRectView>(part.GetNumber(), 0, 0, 0, 0);
        // Keeps a click on empty space from being reported as a clicked part number.
        aux->clickNumber = false;
        return aux->controller;
    }
    void SetHitArea(CGUIComponent&, int32_t width, int32_t height) override
    {
        aux->width = width;
        aux->height = height;
    }
    void CollectControllers(CGUIComponent& part, ControllerList& a, ControllerList&) override
    {
        // Finds the view by the address of its component. A view that has been removed yields no
        // controller, which is how a part disappears from the layer's sight.
        for (const auto& view : views) {
            if (&view->component == &part) {
                a.push_back(view->controller);
            }
        }
    }
    std::unique_ptr<CRectView> aux;
    std::vector<std::unique_ptr<CRectView>> views;
};

constexpr int32_t kAuxNumber = 1000010000;

// One layer over a 640 x 480 screen with parts added bottom first; the
// program's view of its events is one message list observing the layer and
// every part.
class InputControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetPartsScreenSize(640, 480);
        SetPartsDisplayScale(1.0f);
        // Must come before the layer is made, whose constructor asks the link for the auxiliary
        // controller used just below.
        SetPartsControllerLink(&link_);
        auxPart_ = std::make_shared<CGUIComponent>(kAuxNumber, nullptr, nullptr, nullptr);
        layer_ = std::make_unique<CGUIInputController>(auxPart_);
        layer_->Subject().AddObserver(&messages_);
        link_.aux->controller->Subject().AddObserver(&messages_);
        // The cursor starts outside the screen, so no part is under it until a test moves it.
        input_.x = input_.y = -1;
        layer_->Start();
    }
    void TearDown() override
    {
        // The layer goes first, while the link it was attached through is still set.
        layer_.reset();
        SetPartsControllerLink(nullptr);
        SetPartsScreenSize(0, 0);
        SetPartsDisplayScale(1.0f);
    }

    CRectView& AddPart(int32_t number, int32_t x, int32_t y, int32_t w, int32_t h)
    {
        // Parts are held by pointer, so the reference returned stays good when more are added. It
        // ends when a test clears the views.
        link_.views.push_back(std::make_unique<CRectView>(number, x, y, w, h));
        CRectView& view = *link_.views.back();
        view.controller->Subject().AddObserver(&messages_);
        // Parts take clicks unless a test turns this off.
        view.component.Model().clickAllowed = true;
        return view;
    }

    void Frame(int32_t ms = 16)
    {
        // Sized once before any address is taken, since growing the vector would move the keys the
        // pointers refer to.
        std::vector<SPartsSortKey> keys(link_.views.size());
        std::vector<SPartsSortKey*> pointers;
        for (size_t i = 0; i < keys.size(); ++i) {
            keys[i].part = &link_.views[i]->component;
            pointers.push_back(&keys[i]);
        }
        // The keys go in the order the parts were added, which is bottom first, so the part added
        // last lies on top.
        layer_->Update(ms, pointers);
        // Messages held back during the update join the queue behind the others here; without this
        // call tests would miss them.
        messages_.MovePending();
    }
    void MoveTo(int32_t x, int32_t y, int32_t ms = 16)
    {
        input_.x = x;
        input_.y = y;
        Frame(ms);
    }
    // Changes the held buttons and runs a frame at once, so each press or release is seen in a
    // frame of its own.
    void Press(int32_t button) { input_.keys.insert(button), Frame(); }
    void Release(int32_t button) { input_.keys.erase(button), Frame(); }

    // The messages read and removed, as "number:code" with the given codes only.
    std::vector<std::pair<int32_t, int32_t>> Take(std::vector<int32_t> codes)
    {
        std::vector<std::pair<int32_t, int32_t>> out;
        // Filters but clears everything, so messages with other codes are lost too. A test that
        // needs them has to use Find before Take.
        for (const CGUIMessage& m : messages_.Queue()) {
            if (std::find(codes.begin(), codes.end(), m.code) != codes.end()) {
                out.emplace_back(m.number, m.code);
            }
        }
        messages_.Clear();
        return out;
    }
    // Gives the first match without removing it. The pointer leads into the queue and is good only
    // until the queue changes.
    const CGUIMessage* Find(int32_t number, int32_t code) const
    {
        for (const CGUIMessage& m : messages_.Queue()) {
            if (m.number == number && m.code == code) {
                return &m;
            }
        }
        return nullptr;
    }

    CFakePartsInput input_;
    CRectLink link_;
    std::shared_ptr<CGUIComponent> auxPart_;
    std::unique_ptr<CGUIInputController> layer_;
    CGUIMessageList messages_;
};

using Messages = std::vector<std::pair<int32_t, int32_t>>;

TEST_F(InputControllerTest, ClickOnAPartFocusesItAndQueuesBothClicks)
{
    CRectView& part = AddPart(5, 100, 100, 50, 50);
    MoveTo(120, 120);
    // Drops the hover events of the move, so the following checks see just the press.
    messages_.Clear();
    Press(1);
    EXPECT_EQ(Take({kEventFocus, kEventLostFocus}), (Messages{{5, kEventFocus}}));
    EXPECT_EQ(part.look, kLookKeyDown);
    Release(1);
    const CGUIMessage* layerClick = Find(0, kEventMouseClick);
    ASSERT_NE(layerClick, nullptr);
    // A click of the layer itself belongs to no part: its number is 0 and valueA is -1. Its
    // variables are x, y and the button.
    EXPECT_EQ(layerClick->valueA, -1);
    EXPECT_EQ(layerClick->variables, (std::vector<V>{V::Int(120), V::Int(120), V::Int(1)}));
    // The layer's events come before the part's. DragBegin is asked for as well, to show that a
    // press without movement starts no drag.
    EXPECT_EQ(Take({kEventMouseClick, kEventKeyUp, kEventDragBegin}),
              (Messages{{0, kEventKeyUp}, {0, kEventMouseClick}, {5, kEventMouseClick}, {5, kEventKeyUp}}));
    EXPECT_EQ(layer_->GetClickedNumber(), 5);
    EXPECT_EQ(part.clickSounds, 1);
    // Played once on entering, although the cursor stayed on the part for several frames.
    EXPECT_EQ(part.onCursorSounds, 1);
    // The clicked number lasts for the frame of the release only; the next frame sets it back to
    // 0.
    Frame();
    EXPECT_EQ(layer_->GetClickedNumber(), 0);

    // A press on empty space gives the focus to the auxiliary part.
    MoveTo(10, 10);
    messages_.Clear();
    Press(1);
    EXPECT_EQ(Take({kEventFocus, kEventLostFocus}),
              (Messages{{5, kEventLostFocus}, {kAuxNumber, kEventFocus}}));
    Release(1);
    // The auxiliary part takes the focus but its click number is off, so the click leaves 0 here.
    EXPECT_EQ(layer_->GetClickedNumber(), 0);
}

// A part limited to a rectangle is under the cursor only inside it.
TEST_F(InputControllerTest, ButtonsReleasedInOneFrameClickTheLayerLeftRightMiddle)
{
    MoveTo(300, 200);
    // Left, right and middle go down in one frame and come up in one frame, so the order of the
    // clicks is the controller's own and not that of the input.
    input_.keys = {1, 2, 4};
    Frame();
    messages_.Clear();
    input_.keys.clear();
    Frame();
    std::vector<int32_t> buttons;
    for (const CGUIMessage& m : messages_.Queue()) {
        if (m.number == 0 && m.code == kEventMouseClick) {
            ASSERT_EQ(m.variables.size(), 3u);
            EXPECT_EQ(m.variables[0], V::Int(300));
            buttons.push_back(m.variables[2].intValue);
        }
    }
    EXPECT_EQ(buttons, (std::vector<int32_t>{1, 2, 4}));
}

TEST_F(InputControllerTest, AHitLimitKeepsThePartFromTheCursorOutsideIt)
{
    CRectView& part = AddPart(5, 100, 100, 50, 50);
    // The limit covers the left 20 pixels of a part 50 wide. At x 130 the cursor is over the part
    // but outside the limit, so the auxiliary part is entered; at 110 the part is.
    part.component.SetHitLimit(common::CRect(100, 100, 20, 50));
    MoveTo(130, 120);
    EXPECT_EQ(Take({kEventMouseEnter}), (Messages{{kAuxNumber, kEventMouseEnter}}));
    MoveTo(110, 120);
    EXPECT_EQ(Take({kEventMouseEnter}), (Messages{{5, kEventMouseEnter}}));
}

// Whatever order the parts are visited in, the program reads A's leave
// before B's enter; B's on-cursor and move of that frame come before it too.
TEST_F(InputControllerTest, MovingFromOnePartToAnotherLeavesBeforeItEnters)
{
    // Parts are visited in stacking order, so both orders are tried: once the part being left lies
    // below the other and once above.
    for (bool aAbove : {false, true}) {
        link_.views.clear();
        if (aAbove) {
            AddPart(2, 200, 0, 100, 100);
            AddPart(1, 0, 0, 100, 100);
        } else {
            AddPart(1, 0, 0, 100, 100);
            AddPart(2, 200, 0, 100, 100);
        }
        MoveTo(50, 50);
        messages_.Clear();
        MoveTo(250, 50);
        const Messages seen =
            Take({kEventMouseEnter, kEventMouseLeave, kEventMouseOnCursor, kEventMouseMove});
        // A missing message gives the end position, which is never less than another, so the
        // comparisons below also fail when the message was not sent.
        const auto at = [&](std::pair<int32_t, int32_t> m) { return std::find(seen.begin(), seen.end(), m); };
        ASSERT_NE(at({1, kEventMouseLeave}), seen.end()) << aAbove;
        ASSERT_FALSE(seen.empty());
        // The enter being last puts the leave, whose presence was checked above, before it.
        EXPECT_EQ(seen.back(), (std::pair<int32_t, int32_t>{2, kEventMouseEnter})) << aAbove;
        EXPECT_LT(at({2, kEventMouseOnCursor}), at({2, kEventMouseEnter}));
        EXPECT_LT(at({2, kEventMouseMove}), at({2, kEventMouseEnter}));
        MoveTo(50, 50);
    }
}

TEST_F(InputControllerTest, MovingExactlyTheSwipeStartWidthStartsADrag)
{
    EXPECT_EQ(layer_->GetSwipeStartWidth(), 10);
    // One pixel short of the start width and exactly on it.
    for (int32_t distance : {9, 10}) {
        CRectView& part = AddPart(7, 0, 0, 300, 300);
        part.component.Model().drag = true;
        part.component.SetPos(50, 60);
        MoveTo(100, 100);
        Press(1);
        messages_.Clear();
        // The distance is the sum of both axes: moving by 6 and -4 counts as 10 and starts the
        // drag, while 5 and -4 counts as 9 and does not. The straight distance would stay below 10
        // in both cases.
        MoveTo(100 + distance - 4, 100 - 4);
        const bool dragged = distance == 10;
        EXPECT_EQ(Take({kEventDragBegin, kEventDraging}),
                  (dragged ? Messages{{7, kEventDragBegin}, {7, kEventDraging}} : Messages{}));
        // A drag that starts moves the part by the whole way since the press, from (50, 60) to
        // (56, 56), without losing the first 10 pixels.
        EXPECT_FLOAT_EQ(part.component.GetPosX(), dragged ? 50 + 6 : 50);
        EXPECT_FLOAT_EQ(part.component.GetPosY(), dragged ? 60 - 4 : 60);
        Release(1);
        EXPECT_EQ(Take({kEventDragEnd}), (dragged ? Messages{{7, kEventDragEnd}} : Messages{}));
        link_.views.clear();
        // A frame without parts lets the layer drop the removed one before the next distance is
        // tried.
        Frame();
    }
}

TEST_F(InputControllerTest, RightPressDuringALeftDragCancelsItAndBlocksParts)
{
    CRectView& part = AddPart(7, 0, 0, 300, 300);
    part.component.Model().drag = true;
    part.component.SetPos(50, 60);
    CRectView& other = AddPart(8, 400, 0, 100, 100);
    MoveTo(100, 100);
    Press(1);
    MoveTo(130, 100);
    EXPECT_FLOAT_EQ(part.component.GetPosX(), 80);
    messages_.Clear();
    Press(2);
    // Cancelling puts the part back where it stood at the press, from 80 to 50.
    EXPECT_FLOAT_EQ(part.component.GetPosX(), 50);
    const CGUIMessage* end = Find(7, kEventDragEnd);
    ASSERT_NE(end, nullptr);
    // The button that was dragging, then a flag that is true because the drag was cancelled.
    EXPECT_EQ(end->variables, (std::vector<V>{V::Int(1), V::Bool(true)}));
    const CGUIMessage* back = Find(7, kEventDraging);
    ASSERT_NE(back, nullptr);
    // The way back is reported as one more drag message, with the position of the press, (100,
    // 100), instead of the current cursor.
    EXPECT_EQ(back->variables,
              (std::vector<V>{V::Int(100), V::Int(100), V::Int(100), V::Int(100), V::Int(1)}));
    // Until every button is up no part hears the mouse; the layer still does.
    messages_.Clear();
    MoveTo(450, 50);
    // The right button is still down, so the block goes on: the layer gets its click and part 8
    // below the cursor gets nothing.
    Release(1);
    const Messages blocked = Take({kEventMouseEnter, kEventMouseMove, kEventMouseClick});
    EXPECT_EQ(std::count(blocked.begin(), blocked.end(), std::pair<int32_t, int32_t>{0, kEventMouseMove}), 1);
    EXPECT_EQ(std::count(blocked.begin(), blocked.end(), std::pair<int32_t, int32_t>{0, kEventMouseClick}),
              1);
    EXPECT_EQ(std::count(blocked.begin(), blocked.end(), std::pair<int32_t, int32_t>{8, kEventMouseEnter}),
              0);
    EXPECT_EQ(other.onCursorSounds, 0);
    // The last button comes up, and part 8 is entered in that same frame without a further move of
    // the cursor.
    Release(2);
    EXPECT_EQ(Take({kEventMouseEnter, kEventMouseClick}),
              (Messages{{0, kEventMouseClick}, {8, kEventMouseEnter}}));
}

TEST_F(InputControllerTest, ATransparentPartPassesThePressBelowButIsHovered)
{
    CRectView& below = AddPart(1, 0, 0, 200, 200);
    CRectView& glass = AddPart(2, 0, 0, 200, 200);
    glass.component.Model().onCursorTransparent = true;
    // The upper part is hovered but takes no clicks, so the press and the focus go to the part
    // below it.
    glass.component.Model().clickAllowed = false;
    MoveTo(50, 50);
    // Both parts are entered, the upper one first.
    EXPECT_EQ(Take({kEventMouseEnter}), (Messages{{2, kEventMouseEnter}, {1, kEventMouseEnter}}));
    Press(1);
    Release(1);
    EXPECT_EQ(Take({kEventFocus, kEventMouseClick}),
              (Messages{{1, kEventFocus}, {0, kEventMouseClick}, {1, kEventMouseClick}}));
    EXPECT_TRUE(below.controller->IsFocused());

    // An opaque part hides what lies below it from the hover.
    glass.component.Model().onCursorTransparent = false;
    // The cursor has not moved; a change of the model alone makes the lower part be left in the
    // next frame.
    Frame();
    EXPECT_EQ(Take({kEventMouseLeave}), (Messages{{1, kEventMouseLeave}}));
}

// What the program reads of a drop, in order: the target's DropEnter (held
// to the frame's end), DropOn, then at the release Dropped, the dragged
// part's Dragged, the target's DropLeave and MouseLeave, the DragEnd.
TEST_F(InputControllerTest, DropOrder)
{
    AddPart(3, 0, 0, 100, 100);
    AddPart(9, 200, 0, 100, 100);
    MoveTo(50, 50);
    Press(1);
    messages_.Clear();
    MoveTo(250, 50);
    // A further move of one pixel puts a frame between reaching the target and the release, so
    // DropOn is read after the held DropEnter.
    MoveTo(251, 50);
    Release(1);
    const std::vector<int32_t> codes = {kEventDropEnter, kEventDropOn,    kEventDropped,   kEventDragged,
                                        kEventDragEnd,   kEventDropLeave, kEventMouseLeave};
    EXPECT_EQ(Take(codes), (Messages{{3, kEventMouseLeave},
                                     {9, kEventDropEnter},
                                     {9, kEventDropOn},
                                     {9, kEventDropped},
                                     {3, kEventDragged},
                                     {9, kEventDropLeave},
                                     {9, kEventMouseLeave},
                                     {3, kEventDragEnd}}));
}

TEST_F(InputControllerTest, WheelGoesToTheTopmostWheelPartElseTheFocusedOne)
{
    CRectView& focused = AddPart(1, 0, 0, 100, 100);
    CRectView& wheel = AddPart(2, 200, 0, 100, 100);
    // Covers the wheel part completely but does not take the wheel itself, so it must be passed
    // over.
    CRectView& plain = AddPart(3, 200, 0, 100, 100);
    wheel.component.Model().wheelEnabled = true;
    MoveTo(50, 50);
    // Gives part 1 the focus, which decides who gets the wheel where no wheel part is under the
    // cursor.
    Press(1);
    Release(1);
    messages_.Clear();
    struct Case {
        int32_t x;
        int32_t expected;
    };
    // At 250 the wheel part lies under the cursor. At 150 there is no part at all, so the focused
    // part 1 gets the message.
    for (const Case c : {Case{250, 2}, Case{150, 1}}) {
        input_.forward = 2;
        MoveTo(c.x, 50);
        // The layer reports the wheel first, whichever part gets it.
        EXPECT_EQ(Take({kEventMouseWheel}),
                  (Messages{{0, kEventMouseWheel}, {c.expected, kEventMouseWheel}}));
    }
    (void)focused;
    (void)plain;
}

TEST_F(InputControllerTest, SwipesByModeAndTheirInertiaEnding)
{
    struct Case {
        uint8_t mode;
        int32_t dx, dy;
        bool swipes;
    };
    // Mode 2 swipes on a vertical move and not on a horizontal one, mode 3 on a horizontal one,
    // mode 1 on a diagonal one, and mode 4 not on a vertical one.
    for (const Case c : {Case{2, 0, 30, true}, Case{2, 30, 0, false}, Case{3, 30, 0, true},
                         Case{4, 0, 30, false}, Case{1, 20, 20, true}}) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        CRectView& part = AddPart(6, 0, 0, 400, 400);
        part.component.Model().swipe = c.mode;
        MoveTo(100, 100);
        Press(1);
        // Moves in three frames, as a finger would: 30 pixels are reached by way of 10 and 20.
        for (int i = 1; i <= 3; ++i) {
            MoveTo(100 + c.dx * i / 3, 100 + c.dy * i / 3);
        }
        EXPECT_EQ(part.controller->IsSwiping(), c.swipes);
        Release(1);
        int frames = 0;
        // A swipe runs on after the release until its inertia is used up. The limit of 1000 frames
        // turns one that never ends into a failure instead of a hang.
        while (part.controller->IsSwiping() && frames < 1000) {
            Frame();
            ++frames;
        }
        EXPECT_LT(frames, 1000);
        const Messages swipes = Take({kEventSwipeBegin, kEventSwipeEnd});
        // Read only after the swipe has run out, because the end message does not come with the
        // release.
        EXPECT_EQ(swipes, (c.swipes ? Messages{{6, kEventSwipeBegin}, {6, kEventSwipeEnd}} : Messages{}));
        link_.views.clear();
        Frame();
    }
}

TEST_F(InputControllerTest, FocusLostReleasesHeldKeys)
{
    AddPart(1, 0, 0, 100, 100);
    AddPart(2, 200, 0, 100, 100);
    MoveTo(50, 50);
    Press(1);
    Release(1);
    // The key goes down while part 1 has the focus and is never released in this test.
    input_.keys.insert('A');
    Frame();
    messages_.Clear();
    MoveTo(250, 50);
    Press(1);
    // The focus moves to part 2 with the key still down, so the old part gets a KeyUp for it and
    // is not left with a key held for good.
    const CGUIMessage* up = Find(1, kEventKeyUp);
    ASSERT_NE(up, nullptr);
    EXPECT_EQ(up->variables, std::vector<V>{V::Int('A')});
}

TEST_F(InputControllerTest, StartWithAButtonHeldStoppedInputAndHalvedPositions)
{
    AddPart(1, 0, 0, 100, 100);
    MoveTo(50, 50);
    layer_->Stop();
    // The button goes down while input is stopped, so the layer is started again with it already
    // held.
    input_.keys.insert(1);
    messages_.Clear();
    Frame();
    EXPECT_TRUE(messages_.Queue().empty());
    layer_->Start();
    MoveTo(60, 50);
    Release(1);
    // The release still reaches the layer; the part never saw a press.
    EXPECT_EQ(Take({kEventMouseClick, kEventFocus, kEventDragBegin}), (Messages{{0, kEventMouseClick}}));

    // Cursor positions are divided by the display scale: (90, 60) in the window reaches the
    // program as (45, 30).
    SetPartsDisplayScale(2.0f);
    MoveTo(90, 60);
    const CGUIMessage* move = Find(0, kEventMouseMove);
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(move->variables, (std::vector<V>{V::Int(45), V::Int(30)}));
}

// A part that goes away while it is held is dropped from the holders without
// events; one destroyed by an observer during the update stays valid to its end.
TEST_F(InputControllerTest, PartsRemovedWhileHeld)
{
    AddPart(1, 0, 0, 100, 100);
    MoveTo(50, 50);
    Press(1);
    // Moves 30 pixels, past the start width of 10, so the part is lost in the middle of a drag and
    // not just of a press.
    MoveTo(80, 50);
    link_.views.clear();
    messages_.Clear();
    MoveTo(90, 50);
    Release(1);
    EXPECT_EQ(Take({kEventDragEnd, kEventDraging}), Messages{});

    class CRemover : public IEventObserver {
    public:
        // Destroys every view from inside a notification of the update. The controllers the layer
        // has collected are shared pointers, and so last until the update is done with them.
        void OnEvent(IEventSender*, IEventArgs* args) override
        {
            if (args->GetEventCode() == kEventMouseEnter) {
                link->views.clear();
            }
        }
        CRectLink* link;
    } remover;
    remover.link = &link_;
    // Registered after the message list, on the part's own subject, so the first move onto the
    // part sets it off.
    AddPart(2, 0, 0, 100, 100).controller->Subject().AddObserver(&remover);
    MoveTo(60, 60);
    EXPECT_TRUE(link_.views.empty());
}

TEST(InputControllerSave, RoundTripsAndRefusesShortStreams)
{
    // Saving needs no auxiliary part, so the layer is built without one here.
    CGUIInputController written(nullptr);
    written.Start();
    fileimage::CFileImageMaker maker;
    written.Save(maker);
    // Fixes the size of the block, as other data follows it in a scene's save and a change would
    // shift everything behind it.
    ASSERT_EQ(maker.bytes.size(), 10u);

    CGUIInputController read(nullptr);
    fileimage::CFileImageAnalyser analyser(maker.bytes);
    EXPECT_TRUE(read.Load(analyser));
    // The started flag is part of the saved state; this layer was never started by a call of its
    // own.
    EXPECT_TRUE(read.IsStarted());

    // Tries every length from nothing to one byte short, so a cut inside any field has to be
    // refused.
    for (size_t size = 0; size < maker.bytes.size(); ++size) {
        fileimage::CFileImageAnalyser shortStream(maker.bytes.data(), size);
        EXPECT_FALSE(read.Load(shortStream)) << size;
    }
}

}  // namespace
}  // namespace partsengine

namespace partsengine {
namespace {

// "Ｅ＿スワイプ開始幅" of the main definitions, read again at every reset; a
// missing or non-positive value is 10.
TEST(InputControllerSwipeWidth, ReadFromTheMainDefinitions)
{
    struct Case {
        const char* text;
        int32_t width;
    };
    for (const Case c : {Case{"", 10}, Case{"Ｅ＿スワイプ開始幅 = 3\n"_sj, 3},
                         Case{"Ｅ＿スワイプ開始幅 = 0\n"_sj, 10}, Case{"Ｅ＿スワイプ開始幅 = -4\n"_sj, 10}}) {
        // Each case gets new main definitions, so a width read for one case cannot carry over into
        // the next.
        ASSERT_TRUE(MainEXFile::Create());
        const std::string text = c.text;
        if (!text.empty()) {
            auto reader =
                exfile::CreateReaderFromText(reinterpret_cast<const uint8_t*>(text.data()), text.size());
            ASSERT_TRUE(reader);
            MainEXFile::GetReaderList()->AddReaderLast(reader.Get());
        }
        // Built after the reader has been added, because the width is already expected to be there
        // without any frame or further call.
        CGUIInputController layer(nullptr);
        EXPECT_EQ(layer.GetSwipeStartWidth(), c.width) << c.width;
        // Comes after the last use of the layer in this case and leaves nothing for the tests that
        // follow.
        MainEXFile::Release();
    }
}

}  // namespace
}  // namespace partsengine
