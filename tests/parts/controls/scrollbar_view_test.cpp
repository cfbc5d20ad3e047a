// The scroll bar's view: members built from the model (generated images where no picture is named),
// placed by the origin mode, Scroll once per change on a shown frame and never after a load, presses and
// drags on the bar and track, button repeats, and the size links.
#include "parts/controls/scrollbar_view.h"

#include <gtest/gtest.h>

#include "base/file_image.h"
#include "parts/controls/button_view.h"
#include "parts/controls/controls_fixture.h"
#include "parts/core/fake_parts_input.h"

namespace partsengine {
namespace {

using Step = CConstructionProcess;

// The tests change the model, run a frame so that the members are rebuilt and placed, and then
// inspect those members. Player actions are imitated in two parts: the mouse position is put into
// input, and Raise then sends the button event to a member.
class ScrollbarView : public ControlsTest {
protected:
    CGUIScrollbarView& Make(int32_t number = 5, int32_t type = kControlVScrollbar)
    {
        return MakeControl<CGUIScrollbarView>(number, type);
    }

    // The looks are numbered 0 normal, 1 on, 2 down and 3 disabled. The cast is unchecked, so the
    // component passed in must hold a button view.
    static SPlainColor ButtonColour(const CGUIComponent& button, int look)
    {
        const auto* view = static_cast<const CGUIButtonView*>(button.GetView());
        return view->Model().plainCGs[look]->GetColor();
    }

    // An event of a member as the player's input raises it: on the controller
    // of its plain part (for an arrow button, the button's own inner part).
    void Raise(const std::shared_ptr<CGUIComponent>& member, IEventArgs& args)
    {
        // Bar and track are plain parts and receive the event themselves. An arrow button is a
        // control of its own, and its events start at its inner member 0, so notifying the outer
        // part would not follow the player's path.
        std::shared_ptr<CGUIComponent> plain = member;
        if (auto* control = dynamic_cast<CGUIControlView*>(member->GetView())) {
            plain = Member(*control, 0);
        }
        // A failed assertion here leaves only this helper; the calling test goes on.
        ASSERT_NE(plain->GetPartsView(), nullptr);
        plain->GetPartsView()->GetController()->Subject().Notify(args);
    }

    // The mouse events carry just the button number, so a test has to set the position here before
    // it calls Raise.
    testing::CFakePartsInput input;
};

// With default values the track is 256 - 24 - 24 = 208 long. The bar's share of it is raised to a
// minimum of 16, so that it can still be grabbed.
TEST_F(ScrollbarView, DefaultBarOfGeneratedImages)
{
    CGUIScrollbarView& bar = Make();
    EXPECT_EQ(bar.GetViewType(), kControlVScrollbar);
    Frame(Part(5));
    EXPECT_EQ(bar.GetBarLength(), 16) << "track 208 / 100 x 1 = 2, raised to the minimum";
    EXPECT_EQ(bar.GetWidth(1), 24);
    EXPECT_EQ(bar.GetHeight(1), 256);

    // Track: a pixel-only surface of the track's size filled grey.
    CConstructionSprite* track = SlotConstruction(*bar.GetBackground(), 1);
    ASSERT_NE(track, nullptr);
    ASSERT_EQ(track->GetStepCount(), 2);
    EXPECT_EQ(track->GetStep(0), Step::CreatePixelOnlySurface(24, 208));
    EXPECT_EQ(track->GetStep(1), Step::BlendFill(24, 208, 200, 200, 200));
    EXPECT_TRUE(bar.GetBackground()->Model().clickAllowed);

    // Bar: the three bevels in 150 grey over 24 x 16.
    for (int32_t slot = 1; slot <= 3; ++slot) {
        CConstructionSprite* thumb = SlotConstruction(*bar.GetBar(), slot);
        ASSERT_NE(thumb, nullptr) << slot;
        EXPECT_EQ(thumb->GetStep(0), Step::CreatePixelOnlySurface(24, 16)) << slot;
        EXPECT_EQ(thumb->GetStepCount(), 8) << slot;
    }
    // Slot 1 runs from 10 above the base grey of 150 to 10 below it, while slot 3 starts at 150
    // and ends 20 below, which makes it darker.
    EXPECT_EQ(SlotConstruction(*bar.GetBar(), 1)->GetStep(1),
              Step::Gradation(24, 16, 160, 160, 160, 140, 140, 140));
    EXPECT_EQ(SlotConstruction(*bar.GetBar(), 3)->GetStep(1),
              Step::Gradation(24, 16, 150, 150, 150, 130, 130, 130));

    // Buttons are buttons drawing up and down arrows in 200 grey; the up arrow's tip is row 0.
    for (const auto& button : {bar.GetPrevButton(), bar.GetNextButton()}) {
        ASSERT_EQ(button->GetView()->GetViewType(), kControlButton);
        EXPECT_EQ(ButtonColour(*button, 0), (SPlainColor{200, 200, 200}));
        const auto& model = static_cast<CGUIButtonView*>(button->GetView())->Model();
        EXPECT_EQ(model.width, 24);
        EXPECT_EQ(model.height, 24);
        EXPECT_TRUE(model.enabled);
    }
    const auto* prev = static_cast<CGUIButtonView*>(bar.GetPrevButton()->GetView());
    EXPECT_EQ(prev->Model().plainCGs[0]->GetDrawing(), &CGUIPlainCG::DrawUpArrowNormal);
    EXPECT_EQ(prev->Model().plainCGs[3]->GetDrawing(), &CGUIPlainCG::DrawUpArrowDisabled);
    const auto* next = static_cast<CGUIButtonView*>(bar.GetNextButton()->GetView());
    EXPECT_EQ(next->Model().plainCGs[2]->GetDrawing(), &CGUIPlainCG::DrawDownArrowDown);

    // Places: previous at the origin, next at the far end, bar and track after the previous button.
    EXPECT_EQ(bar.GetPrevButton()->Model().posY, 0.0f);
    // The far end is the length less the next button: 256 - 24 = 232.
    EXPECT_EQ(bar.GetNextButton()->Model().posY, 232.0f);
    EXPECT_EQ(bar.GetBar()->Model().posY, 24.0f);
    EXPECT_EQ(bar.GetBackground()->Model().posY, 24.0f);
    EXPECT_EQ(bar.GetBackground()->Model().posX, 0.0f);
}

// The same model values are used with length along x and width along y, so each size and place of
// the vertical bar appears with its two numbers exchanged. The arrow drawings and the button names
// change with the direction too.
TEST_F(ScrollbarView, HorizontalBarSwapsTheAxes)
{
    CGUIScrollbarView& bar = Make(6, kControlHScrollbar);
    EXPECT_FALSE(bar.IsVertical());
    EXPECT_EQ(bar.GetViewType(), kControlHScrollbar);
    Frame(Part(6));
    EXPECT_EQ(bar.GetWidth(1), 256);
    EXPECT_EQ(bar.GetHeight(1), 24);
    EXPECT_EQ(SlotConstruction(*bar.GetBackground(), 1)->GetStep(0), Step::CreatePixelOnlySurface(208, 24));
    EXPECT_EQ(SlotConstruction(*bar.GetBar(), 1)->GetStep(0), Step::CreatePixelOnlySurface(16, 24));
    EXPECT_EQ(bar.GetNextButton()->Model().posX, 232.0f);
    EXPECT_EQ(bar.GetNextButton()->Model().posY, 0.0f);
    const auto* prev = static_cast<CGUIButtonView*>(bar.GetPrevButton()->GetView());
    EXPECT_EQ(prev->Model().plainCGs[1]->GetDrawing(), &CGUIPlainCG::DrawLeftArrowOn);
    EXPECT_EQ(bar.Model().GetPrevButtonCGName(), "");
    bar.Model().cgName = "s";
    EXPECT_EQ(bar.Model().GetNextButtonCGName(), "s／右ボタン"_sj);
}

// 10 - 10 leaves a range of 0: the bar gets length 0 and is hidden, and both buttons are disabled.
TEST_F(ScrollbarView, NothingToScroll)
{
    CGUIScrollbarView& bar = Make();
    bar.Model().SetTotal(10);
    bar.Model().SetVisible(10);
    Frame(Part(5));
    EXPECT_EQ(bar.GetBarLength(), 0);
    EXPECT_FALSE(bar.GetBar()->Model().shown);
    EXPECT_FALSE(static_cast<CGUIButtonView*>(bar.GetPrevButton()->GetView())->Model().enabled);
    EXPECT_FALSE(static_cast<CGUIButtonView*>(bar.GetNextButton()->GetView())->Model().enabled);

    // 150 lies well inside the track, which runs from 24 to 232, so only the empty range can be
    // the reason that the press is ignored.
    input.y = 150;
    SKeyTriggerEventArgs press(1);
    Raise(bar.GetBackground(), press);
    EXPECT_EQ(bar.Model().position, 0);
    EXPECT_FALSE(bar.GetBar()->Model().stateLock) << "a press on the track does nothing";
}

// This origin mode centres the control, so a bar of 24 x 256 starts at -12, -128. With a previous
// size of 0 that button is hidden and the track moves up to the start, while the next button keeps
// its distance of 232.
TEST_F(ScrollbarView, OriginModeAndHiddenButton)
{
    CGUIScrollbarView& bar = Make();
    Part(5).Model().originMode = 5;
    bar.Model().SetPrevSize(0);
    Frame(Part(5));
    EXPECT_FALSE(bar.GetPrevButton()->Model().shown);
    EXPECT_EQ(bar.GetBackground()->Model().posX, -12.0f);
    EXPECT_EQ(bar.GetBackground()->Model().posY, -128.0f) << "the track starts at the along offset";
    EXPECT_EQ(bar.GetNextButton()->Model().posY, -128.0f + 232.0f);
    EXPECT_EQ(bar.GetPrevButton()->Model().posX, -12.0f);
}

TEST_F(ScrollbarView, OneScrollPerChangeOnTheNextShownFrame)
{
    CGUIScrollbarView& bar = Make();
    CEventLog log;
    // Attached before the first frame so that the Created event is in the log as well; the count
    // at the end relies on it.
    Part(5).Subject().AddObserver(&log);
    Frame(Part(5));
    EXPECT_EQ(log.Count(kEventScroll), 0);

    bar.Model().SetScrollPos(50);
    EXPECT_EQ(log.Count(kEventScroll), 0) << "setters send nothing";
    // The change made above must not be lost by this hidden frame: it stays pending and is sent
    // with the next shown one.
    SPartsDrawState hidden;
    hidden.visible = false;
    Part(5).Update(16, 16, hidden, 0, 0);
    EXPECT_EQ(log.Count(kEventScroll), 0) << "not while hidden";
    // The second frame shows that a change already reported is not sent again.
    Frame(Part(5));
    Frame(Part(5));
    ASSERT_EQ(log.Count(kEventScroll), 1);
    for (size_t i = 0; i < log.codes.size(); ++i) {
        if (log.codes[i] == kEventScroll) {
            // The event carries the position and the largest possible position, 100 - 1 = 99.
            EXPECT_EQ(log.variables[i], (std::vector<CGUIMessageVariable>{CGUIMessageVariable::Int(50),
                                                                          CGUIMessageVariable::Int(99)}));
        }
    }

    // The same whole position with another rate is a change too.
    bar.Model().SetScrollRate(bar.Model().rate + 0.001f);
    EXPECT_EQ(bar.Model().position, 50);
    Frame(Part(5));
    EXPECT_EQ(log.Count(kEventScroll), 2);

    // A restored bar reports nothing for its loaded position.
    fileimage::CFileImageMaker maker;
    CGUIScrollbarModel saved = bar.Model();
    // Position and rate are both written directly to the copy, so the live bar stays at 50 and the
    // load really brings a different position.
    saved.position = 70;
    saved.rate = 70.0f / 99.0f;
    saved.Save(maker);
    fileimage::CFileImageAnalyser in(maker.bytes.data(), maker.bytes.size());
    ASSERT_TRUE(bar.Load(45, in));
    Frame(Part(5));
    EXPECT_EQ(bar.Model().position, 70);
    EXPECT_EQ(log.Count(kEventScroll), 2);
    // The load does not announce the bar as created a second time either.
    EXPECT_EQ(log.Count(kEventCreated), 1);
}

TEST_F(ScrollbarView, TrackJumpBarDragAndButtonRepeats)
{
    CGUIScrollbarView& bar = Make();
    Frame(Part(5));
    // Free track 256 - 16 - 48 = 192 from y 24; a press at 128 centres the bar there: rate 0.5.
    input.y = 128;
    SKeyTriggerEventArgs trigger(1);
    // Half the bar is 8, so its start goes to 128 - 8 = 120, which is 96 into the free track: 96 /
    // 192 = 0.5. The position is 0.5 x 99 = 49.5, cut to 49.
    Raise(bar.GetBackground(), trigger);
    EXPECT_NEAR(bar.Model().rate, 0.5f, 1e-5f);
    EXPECT_EQ(bar.Model().position, 49);
    EXPECT_TRUE(bar.GetBar()->Model().stateLock);
    EXPECT_EQ(bar.GetBar()->GetPartsView()->GetState(), 3);

    // 176 - 8 - 24 = 144, and 144 / 192 = 0.75, so the position is 74.25 cut to 74. The drag
    // depends on the press above having locked the bar first.
    input.y = 176;
    SKeyDownEventArgs held(1);
    Raise(bar.GetBackground(), held);
    EXPECT_NEAR(bar.Model().rate, 0.75f, 1e-5f) << "a press that began on the track drags";
    EXPECT_EQ(bar.Model().position, 74);
    // Far past the end of the track, where the rate stops at 1. The event now comes from the bar
    // instead of the track and continues the same drag.
    input.y = 1000;
    Raise(bar.GetBar(), held);
    EXPECT_FLOAT_EQ(bar.Model().rate, 1.0f);
    EXPECT_EQ(bar.Model().position, 99);

    SKeyUpEventArgs up(1);
    Raise(bar.GetBar(), up);
    EXPECT_FALSE(bar.GetBar()->Model().stateLock);

    // Other buttons than the left one do nothing.
    input.y = 30;
    SKeyTriggerEventArgs right(2);
    Raise(bar.GetBackground(), right);
    EXPECT_EQ(bar.Model().position, 99);

    // Button repeats by the click step, kept in the range however large the step.
    bar.Model().SetClickStep(10);
    SKeyPressEventArgs press(1);
    Raise(bar.GetPrevButton(), press);
    EXPECT_EQ(bar.Model().position, 89);
    Raise(bar.GetNextButton(), press);
    // The first repeat brings 89 back to 99, and this one would reach 109 and is held at the end.
    Raise(bar.GetNextButton(), press);
    EXPECT_EQ(bar.Model().position, 99);
    // 99 + INT32_MAX does not fit in int, so a plain sum would wrap to a negative number and throw
    // the bar back to the start.
    bar.Model().SetClickStep(INT32_MAX);
    Raise(bar.GetNextButton(), press);
    EXPECT_EQ(bar.Model().position, 99);
    // A negative step turns the direction round, so the next button moves back and stops at 0.
    bar.Model().SetClickStep(INT32_MIN);
    Raise(bar.GetNextButton(), press);
    EXPECT_EQ(bar.Model().position, 0);
}

TEST_F(ScrollbarView, BarLengthFromPicturesAndUnclampedValues)
{
    CGUIScrollbarView& bar = Make();
    bar.Model().flatName = "f";
    // A flat's size is looked up under the composed bar name with the look added. For a vertical
    // bar its height, 77, is the length along the track.
    flats.sizes["f／バー／通常"_sj] = {24, 77};
    bar.Model().SetTotal(1000);
    EXPECT_EQ(bar.ComputeBarLength(), 77) << "the flat's length, whatever the amounts";

    struct Case {
        int32_t length, prev, next, total, visible, bar;
    };
    // Usually the length is track x visible / total, as in 208 x 50 / 100 = 104, and at least 16
    // while there is something to scroll. In the third row the track is held at INT32_MAX, which
    // rounds to 2147483648 as a float, and half of that is 1073741824. The last row has a range of
    // 0 and so no bar at all.
    const Case cases[] = {
        {256, 24, 24, 0, -5, 16},  // zero total: the minimum, not an infinite quotient
        {256, 24, 24, 100, 50, 104},
        {INT32_MAX, INT32_MIN, INT32_MIN, 2, 1, 1073741824},
        {INT32_MIN, INT32_MAX, INT32_MAX, 2, 1, 16},
        {256, 24, 24, INT32_MAX, INT32_MIN, 16},
        {256, 24, 24, 1, 1, 0},
    };
    // The flat name has to go first, because a flat's length would win over the amounts in every
    // case.
    bar.Model().flatName = "";
    for (const Case& c : cases) {
        bar.Model().length = c.length;
        bar.Model().prevSize = c.prev;
        bar.Model().nextSize = c.next;
        bar.Model().total = c.total;
        bar.Model().visible = c.visible;
        EXPECT_EQ(bar.ComputeBarLength(), c.bar) << c.length << " " << c.total << " " << c.visible;
        // The fields were written past the setters, which raise this flag; without it the frame
        // would have no reason to rebuild the members.
        bar.Model().changed = true;
        Frame(Part(5));  // builds and places without overflowing
    }
}

// A linked total is read again on each frame from the length of the other part, replacing the
// bar's own value. At total 500 position 90 fits; at 50 the range is 50 - 1 = 49 and the position
// is cut to it.
TEST_F(ScrollbarView, SizeLinksFollowTheLinkedPart)
{
    CGUIScrollbarView& bar = Make();
    auto& linked = MakeControl<CGUIScrollbarView>(7, kControlVScrollbar);
    linked.Model().SetLength(500);
    bar.Model().totalLink = 7;
    bar.Model().SetScrollPos(90);
    Frame(Part(5));
    EXPECT_EQ(bar.Model().total, 500);
    EXPECT_EQ(bar.Model().position, 90);
    linked.Model().SetLength(50);
    Frame(Part(5));
    EXPECT_EQ(bar.Model().total, 50);
    EXPECT_EQ(bar.Model().position, 49) << "re-clamped on the next frame";
    // The second argument is the value used when there is no link or no part with that number;
    // part 7 exists and gives its current length instead.
    EXPECT_EQ(bar.GetPartsLength(0, 3), 3);
    EXPECT_EQ(bar.GetPartsLength(123456, 4), 4);
    EXPECT_EQ(bar.GetPartsLength(7, 4), 50);
}

}  // namespace
}  // namespace partsengine
