/*
 * Turns the calls made for one part into events on subject_, with state flags deciding which are
 * due: enter, drag-begin and focus events go out only while their flag is unset. AdvanceTime
 * belongs before ProcessKeys in a frame, because it clears the clickedThisFrame_ that a release
 * sets. Stored positions are window pixels; UnscalePosition is applied as an event is built here.
 * A swipe has two phases told apart by inertiaTime_: samples are gathered while it is negative,
 * and from 0 on a decay curve drives it. Members are used after Notify returns, so the controller
 * must stay alive through each call.
 */
#include "parts/core/parts_controller.h"

#include <cmath>

#include "parts/core/gui_component.h"
#include "parts/core/projection.h"

namespace partsengine {

namespace {

// Only the samples of the newest five frames speak for the release speed.
constexpr size_t kHeldSamples = 5;

bool ReadCursor(int32_t& x, int32_t& y)
{
    IPartsInput* input = ConnectPartsInput();
    return input != nullptr && input->GetCursorPos(x, y);
}

// Pixel sums borrow the millisecond helper for its saturation, so a long fling stops at the int32
// limit instead of wrapping.
int32_t AddSaturated(int32_t a, int32_t b)
{
    return AddMilliseconds(a, b);
}

}  // namespace

// Closed form of the sum 0.997^0 + ... + 0.997^t, the speed falling by 0.3 percent each
// millisecond. t = 0 gives about 1, t = 230 about 167, and the value nears 333.331 as t grows, so
// a release at 2 pixels per ms travels about 666 pixels at most.
double SwipeInertiaDistance(int32_t t)
{
    return (std::pow(0.997, static_cast<double>(t) + 1.0) - 1.0) * -333.331;
}

// doubleClick_ keeps a reference to subject_, so subject_ has to stay declared before it in the
// class.
CPartsController::CPartsController(IPartsControllerView* view)
    : view_(view), subject_(this), doubleClick_(subject_)
{
}

CPartsController::~CPartsController() = default;

CGUIComponent* CPartsController::GetComponent() const
{
    return view_ != nullptr ? view_->GetComponent() : nullptr;
}

// Climbs the owner chain to its top, so a part inside a control reports the control's number; 0
// without a part.
int32_t CPartsController::GetNumber() const
{
    CGUIComponent* part = GetComponent();
    if (part == nullptr) {
        return 0;
    }
    while (part->GetOwner() != nullptr) {
        part = part->GetOwner();
    }
    return part->GetNumber();
}

bool CPartsController::ClickAllowed() const
{
    const CGUIComponent* part = GetComponent();
    return part != nullptr && part->Model().clickAllowed;
}

int32_t CPartsController::SwipeMode() const
{
    const CGUIComponent* part = GetComponent();
    return part != nullptr ? part->Model().swipe : 0;
}

void CPartsController::SetLook(int32_t look)
{
    if (view_ != nullptr) {
        view_->SetState(look);
    }
}

// Null for a code other than 1, 2 or 4, which makes Drag and ClearDragBegun ignore it.
bool* CPartsController::DragFlag(int32_t button)
{
    switch (button) {
        case 1:
            return &leftDragBegun_;
        case 2:
            return &rightDragBegun_;
        case 4:
            return &middleDragBegun_;
        default:
            return nullptr;
    }
}

bool CPartsController::IsDragBegun(int32_t button) const
{
    switch (button) {
        case 1:
            return leftDragBegun_;
        case 2:
            return rightDragBegun_;
        case 4:
            return middleDragBegun_;
        default:
            return false;
    }
}

void CPartsController::ClearDragBegun(int32_t button)
{
    if (bool* flag = DragFlag(button)) {
        *flag = false;
    }
}

// Drops the state without raising leave, drag-end or focus events and without setting a look on
// the view.
void CPartsController::Reset()
{
    keyDownLook_ = false;
    clickedThisFrame_ = false;
    key_.ClearPreviousStates();
    cursorOn_ = false;
    onCursorTime_ = 0;
    focused_ = false;
    lastX_ = lastY_ = 0;
    swiping_ = false;
    releaseX_ = releaseY_ = 0;
    samples_.clear();
    velocityX_ = velocityY_ = 0;
    inertiaTime_ = -1;
    leftDragBegun_ = middleDragBegun_ = rightDragBegun_ = false;
    underDragOver_ = false;
}

void CPartsController::AdvanceTime(int32_t elapsed)
{
    onCursorTime_ = AddMilliseconds(onCursorTime_, elapsed);
    clickedThisFrame_ = false;
    key_.AdvanceRepeatTime(elapsed);
    doubleClick_.Advance(elapsed);
}

void CPartsController::MouseOver()
{
    int32_t x = 0, y = 0;
    if (ReadCursor(x, y)) {
        const int32_t ux = UnscalePosition(x), uy = UnscalePosition(y);
        if (!cursorOn_) {
            SMouseEnterEventArgs enter(ux, uy);
            subject_.Notify(enter);
            if (view_ != nullptr) {
                view_->PlayOnCursorSound();
            }
            // The time runs on in AdvanceTime whether or not the cursor is here, so entering
            // restarts it and the first MouseOnCursor carries 0.
            onCursorTime_ = 0;
        }
        // keyDownLook_ outlives a leave, so returning with the button still held shows the pressed
        // look again.
        SetLook(keyDownLook_ ? kLookKeyDown : kLookOnCursor);
        SMouseOnCursorEventArgs onCursor(ux, uy, onCursorTime_);
        subject_.Notify(onCursor);
        // Compared in window pixels: at a display scale of 2, going from 100 to 101 raises
        // MouseMove though both read as game pixel 50.
        if (x != lastX_ || y != lastY_) {
            SMouseMoveEventArgs move(ux, uy);
            subject_.Notify(move);
        }
        lastX_ = x;
        lastY_ = y;
    }
    cursorOn_ = true;
}

void CPartsController::MouseLeave()
{
    // While a dragged part hovers here the leave is held back; DragLeave clears the flag and then
    // calls this itself.
    if (underDragOver_) {
        return;
    }
    if (cursorOn_) {
        int32_t x = 0, y = 0;
        if (!ReadCursor(x, y)) {
            x = y = 0;
        }
        SMouseLeaveEventArgs leave(UnscalePosition(x), UnscalePosition(y));
        subject_.Notify(leave);
    }
    SetLook(kLookNormal);
    cursorOn_ = false;
}

void CPartsController::Drag(int32_t startX, int32_t startY, int32_t x, int32_t y, int32_t button,
                            bool cancelling, bool cursorLost)
{
    bool* begun = DragFlag(button);
    if (begun == nullptr) {
        return;
    }
    // The first call for a button raises DragBegin and then goes on to a Draging as well, so a
    // drag has at least one Draging.
    if (!*begun) {
        SDragBeginEventArgs args(button);
        subject_.Notify(args);
    }
    SDragingEventArgs args(UnscalePosition(startX), UnscalePosition(startY), UnscalePosition(x),
                           UnscalePosition(y), button, cancelling, cursorLost);
    subject_.Notify(args);
    *begun = true;
}

void CPartsController::DragEnd(int32_t button, bool cancelled, bool cursorLost)
{
    SDragEndEventArgs args(button, cancelled, cursorLost);
    subject_.Notify(args);
    ClearDragBegun(button);
}

// The first call raises DropEnter and later ones DropOn. The flag is set even with a null dragged
// part, for which no event goes out.
void CPartsController::DragOver(int32_t x, int32_t y, CPartsController* dragged)
{
    if (dragged != nullptr) {
        if (underDragOver_) {
            SDropOnEventArgs args(dragged->GetNumber(), UnscalePosition(x), UnscalePosition(y));
            subject_.Notify(args);
        } else {
            SDropEnterEventArgs args(dragged->GetNumber());
            subject_.Notify(args);
        }
    }
    underDragOver_ = true;
    MouseOver();
}

// Both sides hear of it: this part gets Dropped with the dragged part's number, the dragged part
// gets Dragged with this one's. The hover flag stays set until DragLeave.
void CPartsController::Drop(int32_t x, int32_t y, CPartsController* dragged)
{
    if (!underDragOver_ || dragged == nullptr) {
        return;
    }
    const int32_t ux = UnscalePosition(x), uy = UnscalePosition(y);
    SDroppedEventArgs dropped(dragged->GetNumber(), ux, uy);
    subject_.Notify(dropped);
    SDraggedEventArgs draggedArgs(GetNumber(), ux, uy);
    dragged->subject_.Notify(draggedArgs);
}

void CPartsController::DragLeave(CPartsController* dragged)
{
    if (underDragOver_ && dragged != nullptr) {
        SDropLeaveEventArgs args(dragged->GetNumber());
        subject_.Notify(args);
    }
    const bool was = underDragOver_;
    // Cleared before MouseLeave, which would otherwise return at once and leave the cursor marked
    // as on.
    underDragOver_ = false;
    if (was) {
        MouseLeave();
    }
}

void CPartsController::SwipeBegin()
{
    SSwipeBeginEventArgs args;
    subject_.Notify(args);
    samples_.clear();
    swiping_ = true;
}

bool CPartsController::Swipe(int32_t elapsed, int32_t startX, int32_t startY, int32_t x, int32_t y, bool held,
                             bool moved)
{
    const int32_t mode = SwipeMode();
    // Refused modes return before anything is raised or stored.
    if (mode == 0 || mode == 4) {
        return false;
    }
    if (!swiping_) {
        SwipeBegin();
    }
    // Once released, the curve alone drives the swipe: held, moved and the current position no
    // longer count.
    if (inertiaTime_ >= 0) {
        return InertiaStep(elapsed, startX, startY);
    }
    if (moved) {
        SSwipingEventArgs args(UnscalePosition(startX), UnscalePosition(startY), UnscalePosition(x),
                               UnscalePosition(y), false);
        subject_.Notify(args);
    }
    // Each sample's ms is the time since the sample before it. The release sample is added without
    // trimming, so up to six samples give five intervals.
    samples_.push_back({elapsed, x, y});
    if (held) {
        if (samples_.size() > kHeldSamples) {
            samples_.pop_front();
        }
        return true;
    }
    inertiaTime_ = 0;
    releaseX_ = x;
    releaseY_ = y;
    velocityX_ = velocityY_ = 0;
    // Starts below zero so that even an interval without movement is taken. With fewer than two
    // samples the velocity stays 0 and the first inertia step ends the swipe.
    float best = -1;
    for (size_t i = 1; i < samples_.size(); ++i) {
        const SSample& a = samples_[i - 1];
        const SSample& b = samples_[i];
        // A frame of no time has no speed; dividing by it gives infinity or NaN.
        if (b.ms == 0) {
            continue;
        }
        // Pixels per millisecond: x going from 100 to 132 in 16 ms gives 2. Subtracting as double
        // keeps distant positions from overflowing.
        const float vx = static_cast<float>(static_cast<double>(b.x) - a.x) / static_cast<float>(b.ms);
        const float vy = static_cast<float>(static_cast<double>(b.y) - a.y) / static_cast<float>(b.ms);
        const float speed = vx * vx + vy * vy;
        // The fastest interval wins, and on a tie the newest. Squared speeds order the same way,
        // so no root is needed.
        if (speed >= best) {
            best = speed;
            velocityX_ = vx;
            velocityY_ = vy;
        }
    }
    return true;
}

// Places the point at release plus velocity times curve distance, worked out from the release each
// time so that rounding does not add up. Returns false once the whole-pixel offset no longer
// changes on either axis.
bool CPartsController::InertiaStep(int32_t elapsed, int32_t startX, int32_t startY)
{
    const int32_t t0 = inertiaTime_;
    const double d0 = SwipeInertiaDistance(t0);
    inertiaTime_ = AddMilliseconds(t0, elapsed);
    const double d1 = SwipeInertiaDistance(inertiaTime_);
    const int32_t dx1 = SaturateToInt(static_cast<double>(velocityX_) * d1);
    const int32_t dy1 = SaturateToInt(static_cast<double>(velocityY_) * d1);
    const int32_t dx0 = SaturateToInt(static_cast<double>(velocityX_) * d0);
    const int32_t dy0 = SaturateToInt(static_cast<double>(velocityY_) * d0);
    SSwipingEventArgs args(UnscalePosition(startX), UnscalePosition(startY),
                           UnscalePosition(AddSaturated(releaseX_, dx1)),
                           UnscalePosition(AddSaturated(releaseY_, dy1)), true);
    subject_.Notify(args);
    return dx1 != dx0 || dy1 != dy0;
}

// Raises SwipeEnd once per swipe and returns inertiaTime_ to -1; without that the next swipe would
// begin in its inertia phase.
void CPartsController::EndSwipe()
{
    if (!swiping_) {
        return;
    }
    SSwipeEndEventArgs args;
    subject_.Notify(args);
    samples_.clear();
    releaseX_ = releaseY_ = 0;
    inertiaTime_ = -1;
    swiping_ = false;
}

// The flag changes after the event, so an observer asking IsFocused during it still reads false.
void CPartsController::SetFocus()
{
    if (!focused_) {
        SFocusEventArgs args;
        subject_.Notify(args);
        focused_ = true;
    }
}

void CPartsController::KillFocus()
{
    if (focused_) {
        SLostFocusEventArgs args;
        subject_.Notify(args);
        focused_ = false;
    }
}

// Raises all triggers first, then held keys, repeats and releases. A key event goes out whatever
// the focus flag says; the caller picks the part.
void CPartsController::ProcessKeys()
{
    std::vector<int32_t> pressed, released, down, repeat;
    key_.Poll(pressed, released, down, repeat);
    for (int32_t code : pressed) {
        if (code == 1 && cursorOn_ && ClickAllowed()) {
            SetLook(kLookKeyDown);
            keyDownLook_ = true;
        }
        SKeyTriggerEventArgs args(code);
        subject_.Notify(args);
    }
    for (int32_t code : down) {
        SKeyDownEventArgs args(code);
        subject_.Notify(args);
    }
    for (int32_t code : repeat) {
        // Repeats of the mouse buttons count only over the part; other keys repeat wherever the
        // cursor is.
        if ((code == 1 || code == 2 || code == 4) && !cursorOn_) {
            continue;
        }
        SKeyPressEventArgs args(code);
        subject_.Notify(args);
    }
    for (int32_t code : released) {
        KeyReleased(code);
    }
}

// Uses the same path as a real release, so a left button held over the part can still end in a
// click.
void CPartsController::ReleaseHeldKeys()
{
    std::vector<int32_t> released;
    key_.ReleaseHeld(released);
    for (int32_t code : released) {
        KeyReleased(code);
    }
}

// KeyUp comes last, after any MouseClick. With clicks disallowed it is the only event raised.
void CPartsController::KeyReleased(int32_t code)
{
    int32_t x = 0, y = 0;
    const bool read = ReadCursor(x, y);
    if (!ClickAllowed()) {
        SKeyUpEventArgs up(code);
        subject_.Notify(up);
        return;
    }
    if (code == 1) {
        keyDownLook_ = false;
        if (!cursorOn_) {
            SetLook(kLookNormal);
        } else if (read) {
            SMouseClickEventArgs click(UnscalePosition(x), UnscalePosition(y), 1);
            subject_.Notify(click);
            SetLook(kLookOnCursor);
            // Checked again after the notification, since an observer may have called DetachView.
            if (view_ != nullptr) {
                view_->PlayClickSound();
            }
            clickedThisFrame_ = true;
            // The part's double click carries the position as reported.
            doubleClick_.OnClick(x, y);
        }
    } else if ((code == 2 || code == 4) && cursorOn_ && read) {
        SMouseClickEventArgs click(UnscalePosition(x), UnscalePosition(y), code);
        subject_.Notify(click);
    }
    SKeyUpEventArgs up(code);
    subject_.Notify(up);
}

}  // namespace partsengine
