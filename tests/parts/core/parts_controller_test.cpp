/*
 * Drives CPartsController one call at a time, in place of its owner, and checks the events it
 * sends and what it asks of its view. Each part under test joins a controller to a recording view
 * and an event log, and several tests clear the log between steps so that a comparison covers one
 * step. Hover and key handling read the cursor and buttons from the fake input, after AdvanceTime
 * has supplied the elapsed time. Drags and swipes get their positions as arguments, and a swipe
 * its milliseconds too.
 */
#include "parts/core/parts_controller.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "fake_parts_input.h"
#include "parts/core/draw_transform.h"
#include "parts/core/gui_component.h"

namespace partsengine {
namespace {

using testing::CFakePartsInput;
using V = CGUIMessageVariable;

struct SEvent {
    IEventSender* sender;
    int32_t code;
    std::vector<V> variables;
};

class CEventLog : public IEventObserver {
public:
    void OnEvent(IEventSender* sender, IEventArgs* args) override
    {
        // The variables are stored by value, so a test can compare them after the event is gone.
        events.push_back({sender, args->GetEventCode(), args->GetVariables()});
    }
    std::vector<int32_t> Codes() const
    {
        std::vector<int32_t> codes;
        for (const SEvent& e : events) {
            codes.push_back(e.code);
        }
        return codes;
    }
    std::vector<SEvent> events;
};

// Records what the controller asks of its view, and answers yes to hit tests and click numbers so
// that no result depends on geometry or sound settings.
class CRecordingView : public IPartsControllerView {
public:
    explicit CRecordingView(int32_t number) : component(number, nullptr, nullptr, nullptr) {}
    void SetState(int32_t look) override { looks.push_back(look); }
    void PlayOnCursorSound() override { ++onCursorSounds; }
    void PlayClickSound() override { ++clickSounds; }
    CGUIComponent* GetComponent() override { return &component; }
    bool HitTest(int32_t, int32_t, int32_t) override { return true; }
    bool IsClickNumberOn() override { return true; }

    CGUIComponent component;
    std::vector<int32_t> looks;
    int onCursorSounds = 0;
    int clickSounds = 0;
};

// The controller is given the view's address and the subject the log's, so a part must stay where
// it was built. The view is declared first so that it is complete when the controller receives it.
struct SPart {
    explicit SPart(int32_t number) : view(number), controller(&view)
    {
        controller.Subject().AddObserver(&log);
    }
    CRecordingView view;
    CPartsController controller;
    CEventLog log;
};

TEST(PartsControllerTest, HoverEntersOnceThenCountsTime)
{
    CFakePartsInput input;
    SPart part(5);
    input.x = 10;
    input.y = 20;
    // Time that passes before the cursor enters is not counted: the first on-cursor event carries
    // 0 and the next one 16. The cursor stays put in the second frame, so no further move event is
    // expected.
    part.controller.AdvanceTime(16);
    part.controller.MouseOver();
    EXPECT_EQ(part.log.Codes(),
              (std::vector<int32_t>{kEventMouseEnter, kEventMouseOnCursor, kEventMouseMove}));
    EXPECT_EQ(part.log.events[1].variables, (std::vector<V>{V::Int(10), V::Int(20), V::Int(0)}));
    part.log.events.clear();
    part.controller.AdvanceTime(16);
    part.controller.MouseOver();
    ASSERT_EQ(part.log.Codes(), std::vector<int32_t>{kEventMouseOnCursor});
    EXPECT_EQ(part.log.events[0].variables[2], V::Int(16));
    EXPECT_EQ(part.view.onCursorSounds, 1);
    EXPECT_EQ(part.view.looks.back(), kLookOnCursor);

    part.log.events.clear();
    part.controller.MouseLeave();
    EXPECT_EQ(part.log.Codes(), std::vector<int32_t>{kEventMouseLeave});
    part.controller.MouseLeave();
    EXPECT_EQ(part.log.events.size(), 1u);
    EXPECT_EQ(part.view.looks.back(), kLookNormal);

    // Weeks of hovering saturate the time instead of wrapping below zero.
    part.controller.MouseOver();
    part.controller.AdvanceTime(std::numeric_limits<int32_t>::max());
    part.controller.AdvanceTime(std::numeric_limits<int32_t>::max());
    EXPECT_EQ(part.controller.GetOnCursorTime(), std::numeric_limits<int32_t>::max());
}

TEST(PartsControllerTest, LeftClickOnAFocusedHoveredPart)
{
    CFakePartsInput input;
    SetPartsDisplayScale(2.0f);
    SPart part(7);
    part.view.component.Model().clickAllowed = true;
    input.x = 40;
    input.y = 60;
    part.controller.MouseOver();
    part.log.events.clear();

    input.keys = {1};
    part.controller.AdvanceTime(16);
    part.controller.ProcessKeys();
    EXPECT_EQ(part.log.Codes(), (std::vector<int32_t>{kEventKeyTrigger, kEventKeyDown, kEventKeyPress}));
    EXPECT_EQ(part.view.looks.back(), kLookKeyDown);
    EXPECT_TRUE(part.controller.IsKeyDownLook());

    // Each pass releases the button and presses it again 100 ms later. The second release
    // therefore follows the first by 200 ms, inside the double-click window, and adds a double
    // click between the click and the key up.
    for (int click = 0; click < 2; ++click) {
        part.log.events.clear();
        input.keys.clear();
        part.controller.AdvanceTime(100);
        part.controller.ProcessKeys();
        if (click == 0) {
            EXPECT_EQ(part.log.Codes(), (std::vector<int32_t>{kEventMouseClick, kEventKeyUp}));
            // Event positions in game pixels.
            EXPECT_EQ(part.log.events[0].variables, (std::vector<V>{V::Int(20), V::Int(30), V::Int(1)}));
        } else {
            // The part's double click carries the position as reported.
            ASSERT_EQ(part.log.Codes(),
                      (std::vector<int32_t>{kEventMouseClick, kEventMouseDoubleClick, kEventKeyUp}));
            EXPECT_EQ(part.log.events[1].variables, (std::vector<V>{V::Int(40), V::Int(60), V::Int(1)}));
        }
        EXPECT_TRUE(part.controller.IsClickedThisFrame());
        input.keys = {1};
        part.controller.AdvanceTime(100);
        part.controller.ProcessKeys();
    }
    // One sound for each click; the double click adds none of its own.
    EXPECT_EQ(part.view.clickSounds, 2);
    SetPartsDisplayScale(1.0f);

    // Without "click allowed" the release is only a KeyUp.
    part.view.component.Model().clickAllowed = false;
    // The press that ended the last pass is still held, so clearing the keys produces the release
    // checked here.
    part.log.events.clear();
    input.keys.clear();
    part.controller.ProcessKeys();
    EXPECT_EQ(part.log.Codes(), std::vector<int32_t>{kEventKeyUp});
}

TEST(PartsControllerTest, DropOrderAndTheDraggedPartsNumber)
{
    CFakePartsInput input;
    SPart dragged(3), target(9);
    input.x = 5;
    // Between these two calls just the drag position changes, from 5 to 6. The input's cursor
    // stays where it is, so a single mouse move is expected.
    target.controller.DragOver(5, 6, &dragged.controller);
    target.controller.DragOver(6, 6, &dragged.controller);
    target.controller.MouseLeave();  // ignored while dragged over
    target.controller.Drop(6, 6, &dragged.controller);
    target.controller.DragLeave(&dragged.controller);
    // Had the early MouseLeave counted, its event would stand before the drop. It comes last
    // instead, after the drop leave, once DragLeave has ended the drag.
    EXPECT_EQ(target.log.Codes(),
              (std::vector<int32_t>{kEventDropEnter, kEventMouseEnter, kEventMouseOnCursor, kEventMouseMove,
                                    kEventDropOn, kEventMouseOnCursor, kEventDropped, kEventDropLeave,
                                    kEventMouseLeave}));
    EXPECT_EQ(target.log.events[0].variables, std::vector<V>{V::Int(3)});
    // A drop informs both sides: the dragged part sends an event of its own, with the target's
    // number 9 and the drop position.
    ASSERT_EQ(dragged.log.Codes(), std::vector<int32_t>{kEventDragged});
    EXPECT_EQ(dragged.log.events[0].variables, (std::vector<V>{V::Int(9), V::Int(6), V::Int(6)}));
    EXPECT_EQ(dragged.log.events[0].sender, &dragged.controller);
}

TEST(PartsControllerTest, SwipeModesSamplesAndInertia)
{
    CFakePartsInput input;
    {
        SPart refusing(1);
        refusing.view.component.Model().swipe = 4;
        // Mode 4 turns down this drag of 10 in x, returning false and sending nothing.
        EXPECT_FALSE(refusing.controller.Swipe(16, 0, 0, 10, 0, true, true));
        EXPECT_TRUE(refusing.log.events.empty());
    }
    // A steady drag of 2 px per ms released: inertia runs and then stops.
    SPart part(1);
    part.view.component.Model().swipe = 2;
    for (int i = 1; i <= 8; ++i) {
        EXPECT_TRUE(part.controller.Swipe(10, 0, 0, 0, 20 * i, true, true));
    }
    // The release frame also moves 20 px in 10 ms, so the speed stays at 2 px per ms.
    EXPECT_TRUE(part.controller.Swipe(10, 0, 0, 0, 180, false, true));
    EXPECT_TRUE(part.controller.IsInInertia());
    int steps = 0;
    int32_t lastY = 0;
    // The zero coordinates passed here do not pull the part back: during inertia the position
    // follows from the release. The step cap keeps a swipe that never stops from hanging the test.
    while (part.controller.Swipe(16, 0, 0, 0, 0, false, false) && steps < 10000) {
        lastY = part.log.events.back().variables[3].intValue;
        ++steps;
    }
    EXPECT_GT(steps, 10);
    EXPECT_LT(steps, 10000);
    // 2 px/ms over the distance function, which tends to 333.331: short of
    // 666 px past the release, stopping once a step moves less than a pixel.
    EXPECT_GT(lastY, 180 + 600);
    EXPECT_LT(lastY, 180 + 666);
    part.controller.EndSwipe();
    EXPECT_EQ(part.log.events.front().code, kEventSwipeBegin);
    EXPECT_EQ(part.log.events.back().code, kEventSwipeEnd);
    EXPECT_FALSE(part.controller.IsSwiping());
}

// Frames of 0 ms have no speed: they are skipped, never divided by; a release
// speed beyond int32 saturates instead of converting out of range.
TEST(PartsControllerTest, SwipeSpeedsOfZeroLengthFramesAndHugeMoves)
{
    CFakePartsInput input;
    struct Case {
        std::vector<std::pair<int32_t, int32_t>> samples;  // ms, y
        int32_t expectedFirstY;                            // position after a 1000 ms inertia step
    };
    const int32_t kMax = std::numeric_limits<int32_t>::max();
    // In the second case the last pair moves 20 px in 10 ms, or 2 px per ms, and the distance
    // function is near 316 after 1000 ms: 120 + 632 = 752. In the third the move alone is
    // 4000000000, past int32 before any distance is worked out.
    const std::vector<Case> cases = {
        {{{0, 0}, {0, 100}, {0, 200}}, 200},              // no usable pair: no movement
        {{{10, 0}, {0, 100}, {10, 120}}, 120 + 2 * 316},  // only the last pair counts
        {{{1, -2000000000}, {1, 2000000000}}, kMax},      // saturates
    };
    for (size_t c = 0; c < cases.size(); ++c) {
        SPart part(1);
        part.view.component.Model().swipe = 1;
        const auto& samples = cases[c].samples;
        for (size_t i = 0; i < samples.size(); ++i) {
            // The last sample doubles as the release, so inertia starts from the position it
            // carries.
            part.controller.Swipe(samples[i].first, 0, 0, 0, samples[i].second, i + 1 < samples.size(), true);
        }
        part.controller.Swipe(1000, 0, 0, 0, 0, false, false);
        const int32_t y = part.log.events.back().variables[3].intValue;
        if (c == 1) {
            // This case depends on how the distance function rounds, hence the tolerance; the
            // other two have exact results.
            EXPECT_NEAR(y, cases[c].expectedFirstY, 2);
        } else {
            EXPECT_EQ(y, cases[c].expectedFirstY) << c;
        }
        EXPECT_TRUE(part.log.events.back().variables[4].boolValue);
    }
}

TEST(PartsControllerTest, DragFlagsFocusAndADetachedView)
{
    CFakePartsInput input;
    auto part = std::make_unique<SPart>(4);
    part->controller.Drag(1, 2, 3, 4, 4, false, false);
    part->controller.Drag(1, 2, 5, 6, 4, true, true);
    EXPECT_EQ(part->log.Codes(), (std::vector<int32_t>{kEventDragBegin, kEventDraging, kEventDraging}));
    EXPECT_TRUE(part->controller.IsDragBegun(4));
    EXPECT_FALSE(part->controller.IsDragBegun(1));
    part->controller.SetFocus();
    part->controller.SetFocus();
    part->controller.KillFocus();
    // Three drag events plus one each for gaining and losing focus: the repeated SetFocus sends
    // nothing.
    EXPECT_EQ(part->log.events.size(), 5u);

    // The view went first: events still flow, nothing reaches the view.
    part->controller.DetachView();
    part->controller.MouseOver();
    part->controller.MouseLeave();
    EXPECT_EQ(part->log.events.back().code, kEventMouseLeave);
    // The part was built with number 4, but the controller knows it through its view and reports 0
    // without one.
    EXPECT_EQ(part->controller.GetNumber(), 0);
}

}  // namespace
}  // namespace partsengine
