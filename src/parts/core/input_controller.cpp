/*
 * Turns the polled input of one frame into events. Update rebuilds the list of controllers that
 * take part, reports keys, wheel, moves and clicks to the layer's own subject, cancels gestures
 * that another button interrupts, advances a swipe and then dispatches to the parts. The holders
 * left_, middle_, right_, dropTarget_ and swipe_ carry a gesture from frame to frame and point at
 * aux_ instead of null when idle. Update does nothing until Start has run or Load has restored a
 * started state.
 */
#include "parts/core/input_controller.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <utility>

#include "base/file_image.h"
#include "base/sjis_literal.h"
#include "data/main_ex_file.h"
#include "parts/core/draw_transform.h"
#include "parts/core/gui_component.h"

namespace partsengine {

namespace {

IPartsControllerLink* g_link = nullptr;

constexpr auto& kSwipeStartWidthKey = "Ｅ＿スワイプ開始幅"_sj;
constexpr int32_t kDefaultSwipeStartWidth = 10;
// Buttons by their index here: left, middle, right.
constexpr int32_t kButtonCodes[3] = {1, 4, 2};
// Layer events the program does not read from the layer.
constexpr int32_t kLayerMutes[] = {
    kEventMouseEnter, kEventMouseLeave, kEventMouseOnCursor, kEventDragBegin, kEventDraging,  kEventDragEnd,
    kEventDropEnter,  kEventDropOn,     kEventDropped,       kEventDropLeave, kEventFocus,    kEventLostFocus,
    kEventScroll,     kEventChanged,    kEventChangedFlg,    kEventCreated,   kEventSelected, kEventFixed,
    kEventSwipeBegin, kEventSwiping,    kEventSwipeEnd};

// Sum of both axis distances, in 64 bits so that far apart points can't overflow. From (0, 0) to
// (6, 4) it gives 10, which already reaches the default swipe width although the straight line is
// about 7.2.
int64_t Distance(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    return std::llabs(static_cast<int64_t>(x1) - x0) + std::llabs(static_cast<int64_t>(y1) - y0);
}

// a - b, saturated: presses and cursors may lie anywhere in int32.
int32_t Difference(int32_t a, int32_t b)
{
    return static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(a) - b,
                                                    std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

}  // namespace

void SetPartsControllerLink(IPartsControllerLink* link)
{
    g_link = link;
}

IPartsControllerLink* GetPartsControllerLink()
{
    return g_link;
}

CGUIInputController::CGUIInputController(std::shared_ptr<CGUIComponent> auxiliaryPart)
    : auxiliaryPart_(std::move(auxiliaryPart)), doubleClick_(subject_)
{
    for (int32_t code : kLayerMutes) {
        subject_.SetMute(code, true);
    }
    // aux_ is still null here, so Reset leaves the holders null; AttachAuxiliaryPart must follow
    // to point them at a real controller.
    Reset();
    AttachAuxiliaryPart();
}

CGUIInputController::~CGUIInputController() = default;

void CGUIInputController::AttachAuxiliaryPart()
{
    if (auxiliaryPart_ != nullptr && g_link != nullptr) {
        aux_ = g_link->AttachAuxiliary(*auxiliaryPart_);
    }
    if (aux_ == nullptr) {
        // No part to show: a controller of its own still stands for none.
        aux_ = std::make_shared<CPartsController>(nullptr);
    }
    if (auxiliaryPart_ != nullptr) {
        auxiliaryPart_->Model().z = 0;
        // With clicks allowed, FindTopHit can return aux_ itself, so a press that meets no other
        // part still finds a holder.
        auxiliaryPart_->Model().clickAllowed = true;
        RefreshHitArea();
        auxiliaryPart_->Update(0, 0, SPartsDrawState(), 0, 0);
    }
    ClearHolders();
}

void CGUIInputController::RefreshHitArea()
{
    if (auxiliaryPart_ == nullptr || g_link == nullptr) {
        return;
    }
    // Goes to display pixels and back through UnscalePosition, the conversion the layer's
    // positions also get: a width of 1280 at scale 1.5 becomes 1920 and then 1280 again.
    const float scale = GetPartsDisplayScale();
    const float width = static_cast<float>(GetPartsScreenWidth()) * scale;
    const float height = static_cast<float>(GetPartsScreenHeight()) * scale;
    g_link->SetHitArea(*auxiliaryPart_, UnscalePosition(SaturateToInt(width)),
                       UnscalePosition(SaturateToInt(height)));
}

void CGUIInputController::ClearHolders()
{
    left_ = middle_ = right_ = dropTarget_ = swipe_ = aux_;
}

void CGUIInputController::ReadSwipeStartWidth()
{
    int32_t width = kDefaultSwipeStartWidth;
    const common::CInterfacePtr<IEXReaderList> readers = MainEXFile::GetReaderList();
    // The cast gives null both for a missing reader list and for one that is no tree reader; the
    // default then stays.
    if (auto* tree = dynamic_cast<IEXTreeReader*>(readers.Get())) {
        width = tree->GetInt(kSwipeStartWidthKey, kDefaultSwipeStartWidth);
    }
    // A width of 0 would let a press pass the threshold without any movement, because a distance
    // of 0 is already >= 0.
    swipeStartWidth_ = width < 1 ? kDefaultSwipeStartWidth : width;
}

// Returns to the stopped state silently: unlike Stop it raises no key-up events and does not reset
// the controllers in the holders. previousDown_ and cursorWasAvailable_ keep their values.
void CGUIInputController::Reset()
{
    started_ = false;
    ClearHolders();
    clickedNumber_ = 0;
    cursorNumber_ = 0;
    lastX_ = lastY_ = 0;
    leftPressX_ = leftPressY_ = middlePressX_ = middlePressY_ = rightPressX_ = rightPressY_ = 0;
    swipeOriginX_ = swipeOriginY_ = 0;
    block_ = false;
    thresholdPassed_ = false;
    doubleClick_.Reset();
    ReadSwipeStartWidth();
}

void CGUIInputController::Start()
{
    ClearHolders();
    lastX_ = lastY_ = 0;
    leftPressX_ = leftPressY_ = middlePressX_ = middlePressY_ = rightPressX_ = rightPressY_ = 0;
    swipeOriginX_ = swipeOriginY_ = 0;
    savedPosX_ = savedPosY_ = 0;
    block_ = false;
    thresholdPassed_ = false;
    doubleClick_.Reset();
    IPartsInput* input = ConnectPartsInput();
    const bool active = input != nullptr && input->IsWindowActive();
    for (int i = 0; i < 3; ++i) {
        // Taking the current state as the previous one keeps a button that is already held from
        // counting as pressed in the first update.
        previousDown_[i] = active && input->IsKeyDown(kButtonCodes[i]);
    }
    started_ = true;
}

void CGUIInputController::Stop()
{
    std::vector<int32_t> held;
    // Keys still down get their key-up event now, since Update polls no more once input is
    // stopped. ReleaseHeld also forgets them, so a later poll does not report the same release
    // again.
    key_.ReleaseHeld(held);
    for (int32_t code : held) {
        SKeyUpEventArgs up(code);
        subject_.Notify(up);
    }
    for (bool& down : previousDown_) {
        down = false;
    }
    // Must come before ClearHolders, which drops these references. Several holders may share one
    // controller, which is then reset more than once.
    for (const auto& holder : {left_, middle_, right_, dropTarget_, swipe_}) {
        holder->Reset();
    }
    ClearHolders();
    lastX_ = lastY_ = 0;
    leftPressX_ = leftPressY_ = middlePressX_ = middlePressY_ = rightPressX_ = rightPressY_ = 0;
    swipeOriginX_ = swipeOriginY_ = 0;
    savedPosX_ = savedPosY_ = 0;
    block_ = false;
    thresholdPassed_ = false;
    doubleClick_.Reset();
    started_ = false;
}

void CGUIInputController::EndSwipe()
{
    if (swipe_ != aux_) {
        swipe_->EndSwipe();
        swipe_ = aux_;
    }
}

// Builds the list from bottom to top, so walks that start at its back meet the topmost controller
// first. Controllers that a view puts above every part are gathered apart and appended last: parts
// P and Q with controllers p and q, where P also has a raised r, give aux_, p, q, r.
void CGUIInputController::BuildInputList(const std::vector<SPartsSortKey*>& keys)
{
    inputList_.clear();
    inputSet_.clear();
    inputList_.push_back(aux_);
    if (g_link != nullptr) {
        ControllerList above;
        for (const SPartsSortKey* key : keys) {
            if (key != nullptr && key->part != nullptr && key->part->Model().enabled) {
                g_link->CollectControllers(*key->part, inputList_, above);
            }
        }
        inputList_.insert(inputList_.end(), above.begin(), above.end());
    }
    for (const auto& c : inputList_) {
        // The raw pointers stay valid because inputList_ owns the same controllers; both must be
        // rebuilt together.
        inputSet_.insert(c.get());
    }
}

bool CGUIInputController::InList(const std::shared_ptr<CPartsController>& c) const
{
    return inputSet_.count(c.get()) != 0;
}

// A key that has just gone down comes back from Poll in three lists, so it raises trigger, down
// and press events in the same frame, in that order. Releases of other keys follow last.
void CGUIInputController::LayerKeys()
{
    std::vector<int32_t> pressed, released, down, repeat;
    key_.Poll(pressed, released, down, repeat);
    for (int32_t code : pressed) {
        SKeyTriggerEventArgs args(code);
        subject_.Notify(args);
    }
    for (int32_t code : down) {
        SKeyDownEventArgs args(code);
        subject_.Notify(args);
    }
    for (int32_t code : repeat) {
        SKeyPressEventArgs args(code);
        subject_.Notify(args);
    }
    for (int32_t code : released) {
        SKeyUpEventArgs args(code);
        subject_.Notify(args);
    }
}

void CGUIInputController::Update(int32_t elapsed, const std::vector<SPartsSortKey*>& keys)
{
    if (!started_) {
        return;
    }
    // Repeated each frame so that a changed screen size or display scale takes effect at once.
    RefreshHitArea();
    BuildInputList(keys);
    // A controller whose part was removed or disabled is no longer in the list. Its gesture is
    // dropped here without an end event, before any code below can call it through a holder.
    for (auto* holder : {&left_, &middle_, &right_, &dropTarget_, &swipe_}) {
        if (*holder != aux_ && !InList(*holder)) {
            *holder = aux_;
        }
    }
    for (const auto& c : inputList_) {
        c->AdvanceTime(elapsed);
    }
    doubleClick_.Advance(elapsed);
    key_.AdvanceRepeatTime(elapsed);
    LayerKeys();
    // Cleared after LayerKeys, so key handlers still see the number of the previous update.
    clickedNumber_ = 0;

    IPartsInput* input = ConnectPartsInput();
    int32_t x = lastX_, y = lastY_;
    const bool available = input != nullptr && input->GetCursorPos(x, y);
    // Whatever a failed call left in x and y is discarded; moved is therefore false while there is
    // no cursor.
    if (!available) {
        x = lastX_;
        y = lastY_;
    }
    const bool moved = x != lastX_ || y != lastY_;

    SButtons buttons;
    // An inactive window counts as all buttons up. A left button held while the window loses
    // activity thus shows up as released in the next update.
    const bool active = input != nullptr && input->IsWindowActive();
    for (int i = 0; i < 3; ++i) {
        buttons.down[i] = active && input->IsKeyDown(kButtonCodes[i]);
        buttons.pressed[i] = buttons.down[i] && !previousDown_[i];
        buttons.released[i] = !buttons.down[i] && previousDown_[i];
        previousDown_[i] = buttons.down[i];
    }

    int32_t forward = 0, backward = 0;
    if (input != nullptr && input->GetWheel(forward, backward) && (forward != 0 || backward != 0)) {
        SMouseWheelEventArgs wheel(forward, backward);
        subject_.Notify(wheel);
    } else if (input == nullptr) {
        forward = backward = 0;
    }

    // The layer's events carry unscaled positions, while the dispatch to parts below works with x
    // and y as they were read.
    const int32_t ux = UnscalePosition(x), uy = UnscalePosition(y);
    if (available) {
        if (moved) {
            SMouseMoveEventArgs move(ux, uy);
            subject_.Notify(move);
        }
        // Releases of one frame reach the layer left, right, middle.
        for (const int i : {0, 2, 1}) {
            if (buttons.released[i]) {
                SMouseClickEventArgs click(ux, uy, kButtonCodes[i]);
                subject_.Notify(click);
                if (i == 0) {
                    doubleClick_.OnClick(ux, uy);
                }
            }
        }
    }

    std::shared_ptr<CPartsController> focusedBefore = aux_;
    for (const auto& c : inputList_) {
        if (c->IsFocused()) {
            focusedBefore = c;
            break;
        }
    }
    std::shared_ptr<CPartsController> focused = focusedBefore;

    // Pressing another button cancels the gesture already held: a right press during a left drag
    // cancels the drag, and the block this sets keeps the right press from starting one of its
    // own.
    if (buttons.pressed[1] || buttons.pressed[2]) {
        if (left_ != aux_) {
            CancelLeft(false);
        }
    }
    if ((buttons.pressed[0] || buttons.pressed[2]) && middle_ != aux_) {
        CancelOther(middle_, 4, middlePressX_, middlePressY_, false);
    }
    if ((buttons.pressed[0] || buttons.pressed[1]) && right_ != aux_) {
        CancelOther(right_, 2, rightPressX_, rightPressY_, false);
    }
    // Without a cursor position a release can't be resolved to a drop, so the gesture is cancelled
    // instead of completed.
    if (!available) {
        if (buttons.released[0] && left_ != aux_) {
            CancelLeft(true);
        }
        if (buttons.released[1] && middle_ != aux_) {
            CancelOther(middle_, 4, middlePressX_, middlePressY_, true);
        }
        if (buttons.released[2] && right_ != aux_) {
            CancelOther(right_, 2, rightPressX_, rightPressY_, true);
        }
    }
    // The block ends only when every button is up. Checking after the cancels means that a block
    // set by the release of the last button is lifted in the same frame.
    if (!buttons.AnyDown()) {
        block_ = false;
    }

    // The swipe goes first because its result decides whether Dispatch runs at all. A running
    // swipe also takes the focus, so wheel and keys below go to it.
    if (SwipeStep(elapsed, x, y, buttons.down[0], moved)) {
        if (!swipe_->IsFocused()) {
            focused->KillFocus();
            swipe_->SetFocus();
        }
        focused = swipe_;
    }

    // While a swipe follows the cursor, the parts get no other dispatch. In inertia dispatch
    // resumes, which lets a new press reach EndSwipe and stop the motion.
    if (!block_ && (swipe_ == aux_ || !swipe_->IsSwiping() || swipe_->IsInInertia())) {
        if (available) {
            focused = Dispatch(x, y, focused, buttons, moved);
        } else {
            dropTarget_->DragLeave(left_.get());
            if (left_ == focused) {
                left_->MouseLeave();
            }
        }
    }
    WheelDispatch(x, y, forward, backward, focused);
    focused->ProcessKeys();
    // The controller that lost the focus lets go of its keys, as ProcessKeys now runs on another
    // one.
    if (focusedBefore != focused) {
        focusedBefore->ReleaseHeldKeys();
    }
    // The position is stored only if the cursor was there in the previous update too. After a gap,
    // a cursor that returns at (50, 50) with (10, 10) stored counts as moved in that update and
    // again in the next, which then stores (50, 50).
    if (available && cursorWasAvailable_) {
        lastX_ = x;
        lastY_ = y;
    }
    cursorWasAvailable_ = available;

    const std::shared_ptr<CPartsController> under = FindTopHit(x, y);
    cursorNumber_ = under && under != aux_ ? under->GetNumber() : 0;

    // The search starts at the bottom, so of several clicked controllers the lowest counts. If its
    // view has click numbers off, the result stays 0 even when a higher one was clicked as well.
    std::shared_ptr<CPartsController> clicked = aux_;
    for (const auto& c : inputList_) {
        if (c->IsClickedThisFrame()) {
            clicked = c;
            break;
        }
    }
    if (IPartsControllerView* view = clicked->GetView(); view != nullptr && view->IsClickNumberOn()) {
        clickedNumber_ = clicked->GetNumber();
    }
}

// A fully transparent or invisible part can't be hit. Callers may rely on a non-null component
// after true.
bool CGUIInputController::IsHittable(const std::shared_ptr<CPartsController>& c, int32_t x, int32_t y) const
{
    IPartsControllerView* view = c->GetView();
    const CGUIComponent* part = c->GetComponent();
    if (view == nullptr || part == nullptr) {
        return false;
    }
    const SPartsDrawState& state = part->GetDrawState();
    return state.visible && state.alpha > 0 && view->HitTest(x, y, 1);
}

// Goes from the top down and calls onHit until a controller stops the cursor; everything below
// that one is a miss even if the point lies on it. With aux_, A, B, C all under the point, C
// letting the cursor through and B not, C and B are hits, A and aux_ misses. The excluded
// controller gets no call and does not block. Either action may be empty.
void CGUIInputController::Walk(int32_t x, int32_t y, const Action& onHit, const Action& onMiss,
                               const CPartsController* excluded)
{
    bool blocked = false;
    for (size_t i = inputList_.size(); i-- > 0;) {
        // A copy, so the controller stays alive while its handlers run.
        const std::shared_ptr<CPartsController> c = inputList_[i];
        if (c.get() == excluded) {
            continue;
        }
        if (!blocked && IsHittable(c, x, y)) {
            if (onHit) {
                onHit(c);
            }
            const CGUIComponent* part = c->GetComponent();
            // A part still moving in inertia stops the cursor even if it is set to let it through,
            // so a press can catch it.
            const bool passes = part != nullptr && part->Model().onCursorTransparent && !c->IsInInertia();
            if (!passes) {
                blocked = true;
            }
        } else if (onMiss) {
            onMiss(c);
        }
    }
}

std::shared_ptr<CPartsController> CGUIInputController::FindTopHit(int32_t x, int32_t y)
{
    for (size_t i = inputList_.size(); i-- > 0;) {
        const std::shared_ptr<CPartsController>& c = inputList_[i];
        if (!IsHittable(c, x, y)) {
            continue;
        }
        const CGUIModel& model = c->GetComponent()->Model();
        // Passes over a part only if it lets the cursor through, allows no clicks and is not in
        // inertia. Walk ignores clickAllowed, so the two can disagree about where the cursor
        // stops.
        if (model.clickAllowed || c->IsInInertia() || !model.onCursorTransparent) {
            return c;
        }
    }
    return nullptr;
}

// Handles presses and releases, then arms a swipe, then drags, then hover, and returns the
// controller that holds the focus afterwards. The order matters: drags rely on the holders and
// press points set above them.
std::shared_ptr<CPartsController> CGUIInputController::Dispatch(int32_t x, int32_t y,
                                                                std::shared_ptr<CPartsController> focused,
                                                                const SButtons& buttons, bool moved)
{
    std::shared_ptr<CPartsController> result = focused;
    // The up handlers run in each frame without a press while the button is up, not just at the
    // moment of release. In a frame with a press they are skipped and the holders are overwritten
    // instead.
    if (!buttons.AnyPressed()) {
        if (!buttons.down[0]) {
            LeftUp(x, y);
            thresholdPassed_ = false;
        }
        if (!buttons.down[1]) {
            ButtonUp(middle_, 4, middlePressX_, middlePressY_);
        }
        if (!buttons.down[2]) {
            ButtonUp(right_, 2, rightPressX_, rightPressY_);
        }
    } else {
        left_ = middle_ = right_ = result = aux_;
        if (std::shared_ptr<CPartsController> hit = FindTopHit(x, y)) {
            // Of buttons pressed in the same frame only one gets the part: left before middle,
            // middle before right.
            if (buttons.pressed[0]) {
                left_ = hit;
                if (CGUIComponent* part = hit->GetComponent()) {
                    // Kept as the base for dragging and as the place CancelLeft puts the part back
                    // to.
                    savedPosX_ = part->GetPosX();
                    savedPosY_ = part->GetPosY();
                }
                leftPressX_ = x;
                leftPressY_ = y;
            } else if (buttons.pressed[1]) {
                middle_ = hit;
                middlePressX_ = x;
                middlePressY_ = y;
            } else {
                right_ = hit;
                rightPressX_ = x;
                rightPressY_ = y;
            }
            result = hit;
        }
        EndSwipe();
        // A press that hits nothing moves the focus to aux_, as result was set to it above.
        if (focused != result) {
            focused->KillFocus();
            result->SetFocus();
        }
    }

    if (!buttons.pressed[0]) {
        // Once the button is up, a swipe that was armed but never began is dropped; one that is
        // running stays held so its inertia can play out.
        if (!buttons.down[0] && !swipe_->IsSwiping()) {
            swipe_ = aux_;
        }
    } else {
        std::shared_ptr<CPartsController> found;
        Walk(
            x, y,
            [&](const std::shared_ptr<CPartsController>& c) {
                const CGUIComponent* part = c->GetComponent();
                if (part != nullptr && part->Model().swipe != 0) {
                    // Each hit overwrites the one before and the walk goes downwards, so the
                    // lowest swipeable part reached wins.
                    found = c;
                }
            },
            nullptr, nullptr);
        if (found != nullptr && found != swipe_) {
            EndSwipe();
            // If that part has mode 4, nothing is armed and SwipeStep returns at once. Mode 4 can
            // take over only in the walk of SwipeStep, after a part of another mode has armed the
            // swipe.
            if (found->GetComponent()->Model().swipe != 4) {
                swipe_ = found;
                swipeOriginX_ = x;
                swipeOriginY_ = y;
            }
        }
    }

    const int32_t dx = Difference(x, leftPressX_);
    const int32_t dy = Difference(y, leftPressY_);
    // Latched until the button is released or the drag cancelled, so moving back towards the press
    // point does not interrupt a drag.
    if (!thresholdPassed_ && buttons.down[0]) {
        thresholdPassed_ = Distance(leftPressX_, leftPressY_, x, y) >= swipeStartWidth_;
    }

    if (left_ != aux_ && left_ == result && moved && thresholdPassed_) {
        if (CGUIComponent* part = left_->GetComponent(); part != nullptr && part->Model().drag) {
            // The whole offset since the press is added to the saved position, so no error builds
            // up over frames: pressed at x = 100 with the part at 40, a cursor at 130 puts it at
            // 70.
            part->SetPos(savedPosX_ + static_cast<float>(dx), savedPosY_ + static_cast<float>(dy));
        }
        const std::shared_ptr<CPartsController> dragged = left_;
        dragged->Drag(leftPressX_, leftPressY_, x, y, 1, false, false);
        dropTarget_ = aux_;
        // Every controller hit is told of the drag, but dropTarget_ ends as the lowest of them.
        // The dragged one is excluded, or it would block what lies beneath the cursor.
        Walk(
            x, y,
            [&](const std::shared_ptr<CPartsController>& c) {
                c->DragOver(x, y, dragged.get());
                dropTarget_ = c;
            },
            [&](const std::shared_ptr<CPartsController>& c) { c->DragLeave(dragged.get()); }, dragged.get());
    }
    // Middle and right drags are reported from the first move, without the threshold that left
    // drags wait for.
    if (middle_ != aux_ && moved) {
        middle_->Drag(middlePressX_, middlePressY_, x, y, 4, false, false);
    }
    if (right_ != aux_ && moved) {
        right_->Drag(rightPressX_, rightPressY_, x, y, 2, false, false);
    }
    // With no controller excluded and both actions given, each one in the list gets exactly one of
    // the two calls.
    Walk(
        x, y, [](const std::shared_ptr<CPartsController>& c) { c->MouseOver(); },
        [](const std::shared_ptr<CPartsController>& c) { c->MouseLeave(); }, nullptr);
    return result;
}

void CGUIInputController::LeftUp(int32_t x, int32_t y)
{
    const std::shared_ptr<CPartsController> left = left_;
    const std::shared_ptr<CPartsController> target = dropTarget_;
    // The drop comes before the leave, so the target still counts as dragged over when it receives
    // it. The drag's own end follows after all controllers have been left.
    target->Drop(x, y, left.get());
    target->DragLeave(left.get());
    if (left != aux_) {
        // Works on a copy, so a handler that leads to a rebuilt inputList_ does not disturb the
        // loop.
        const ControllerList list = inputList_;
        for (size_t i = list.size(); i-- > 0;) {
            list[i]->DragLeave(left.get());
        }
    }
    if (left->IsDragBegun(1)) {
        left->DragEnd(1, false, false);
    }
    left_ = dropTarget_ = aux_;
}

void CGUIInputController::ButtonUp(std::shared_ptr<CPartsController>& holder, int32_t button, int32_t& pressX,
                                   int32_t& pressY)
{
    // holder refers to a member that is about to be overwritten; the copy keeps the controller for
    // the calls.
    const std::shared_ptr<CPartsController> held = holder;
    if (held->IsDragBegun(button)) {
        held->DragEnd(button, false, false);
    }
    holder = aux_;
    pressX = pressY = 0;
}

void CGUIInputController::CancelLeft(bool cursorLost)
{
    const std::shared_ptr<CPartsController> left = left_;
    if (CGUIComponent* part = left->GetComponent(); part != nullptr && part->Model().drag) {
        part->SetPos(savedPosX_, savedPosY_);
    }
    // The press point serves as both ends, so the last drag reported has no offset, matching the
    // position just restored.
    left->Drag(leftPressX_, leftPressY_, leftPressX_, leftPressY_, 1, true, cursorLost);
    left->DragEnd(1, true, cursorLost);
    dropTarget_->DragLeave(left.get());
    left_ = dropTarget_ = aux_;
    leftPressX_ = leftPressY_ = 0;
    savedPosX_ = savedPosY_ = 0;
    // Stops Dispatch until all buttons are up, so the remaining buttons can't begin a new gesture
    // from the middle of this one.
    block_ = true;
    thresholdPassed_ = false;
}

// Like CancelLeft but without restoring a position, as only left drags move a part.
void CGUIInputController::CancelOther(std::shared_ptr<CPartsController>& holder, int32_t button,
                                      int32_t& pressX, int32_t& pressY, bool cursorLost)
{
    const std::shared_ptr<CPartsController> held = holder;
    held->Drag(pressX, pressY, pressX, pressY, button, true, cursorLost);
    held->DragEnd(button, true, cursorLost);
    holder = aux_;
    pressX = pressY = 0;
    block_ = true;
}

// Returns true while a swipe runs. An armed part first waits for the cursor to travel far enough;
// then the direction decides who really swipes.
bool CGUIInputController::SwipeStep(int32_t elapsed, int32_t x, int32_t y, bool leftDown, bool moved)
{
    if (swipe_ == aux_) {
        return false;
    }
    if (!swipe_->IsSwiping()) {
        if (Distance(swipeOriginX_, swipeOriginY_, x, y) < swipeStartWidth_) {
            return false;
        }
        const int64_t dx = std::llabs(static_cast<int64_t>(x) - swipeOriginX_);
        const int64_t dy = std::llabs(static_cast<int64_t>(y) - swipeOriginY_);
        // A tie counts as vertical: from the origin, 6 across and 6 down can start mode 2 but not
        // mode 3.
        const bool vertical = dy >= dx;
        // The armed part only opened the way. The choice is made anew at the current position, and
        // if no mode fits the direction, swiping is over until the next press.
        swipe_ = aux_;
        Walk(
            x, y,
            [&](const std::shared_ptr<CPartsController>& c) {
                const CGUIComponent* part = c->GetComponent();
                const int32_t mode = part != nullptr ? part->Model().swipe : 0;
                if (mode == 1 || mode == 4 || (mode == 2 && vertical) || (mode == 3 && !vertical)) {
                    swipe_ = c;
                }
            },
            nullptr, nullptr);
        if (swipe_ == aux_) {
            return false;
        }
    }
    const std::shared_ptr<CPartsController> swiping = swipe_;
    if (!swiping->Swipe(elapsed, leftPressX_, leftPressY_, x, y, leftDown, moved)) {
        swiping->EndSwipe();
        swipe_ = aux_;
        return false;
    }
    // Update gives the swipe its focus after this returns, so this normally runs at the start of a
    // swipe. Dispatch is held back from then on and can't end the hover itself. The walk uses a
    // point far outside, where each controller not hit gets MouseLeave.
    if (!swiping->IsFocused() && swiping->IsSwiping() && !swiping->IsInInertia()) {
        constexpr int32_t kNowhere = std::numeric_limits<int32_t>::min();
        Walk(
            kNowhere, kNowhere, nullptr, [](const std::shared_ptr<CPartsController>& c) { c->MouseLeave(); },
            swiping.get());
    }
    return true;
}

// The topmost part under the cursor that accepts the wheel gets it, even when a part that does not
// accept it lies above. Without one, the focused controller does.
void CGUIInputController::WheelDispatch(int32_t x, int32_t y, int32_t forward, int32_t backward,
                                        const std::shared_ptr<CPartsController>& focused)
{
    if (forward == 0 && backward == 0) {
        return;
    }
    SMouseWheelEventArgs wheel(forward, backward);
    for (size_t i = inputList_.size(); i-- > 0;) {
        const std::shared_ptr<CPartsController> c = inputList_[i];
        CGUIComponent* part = c->GetComponent();
        if (part != nullptr && part->AcceptsWheel() && IsHittable(c, x, y)) {
            c->Subject().Notify(wheel);
            return;
        }
    }
    focused->Subject().Notify(wheel);
}

// Only these four values are stored, in the order Load reads them; holders and running gestures
// are not.
void CGUIInputController::Save(fileimage::CFileImageMaker& maker) const
{
    maker.WriteBool(started_);
    maker.WriteBool(cursorWasAvailable_);
    maker.WriteInt(lastX_);
    maker.WriteInt(lastY_);
}

bool CGUIInputController::Load(fileimage::CFileImageAnalyser& analyser)
{
    Reset();
    // Reading stops at the first failure, so the fields after it keep what they had.
    return analyser.ReadBool(started_) && analyser.ReadBool(cursorWasAvailable_) &&
           analyser.ReadInt(lastX_) && analyser.ReadInt(lastY_);
}

}  // namespace partsengine
