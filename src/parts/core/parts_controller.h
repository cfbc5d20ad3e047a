// A part's own input state: hover, press look, drags of each button, drop
// hover, swipe with its inertia, focus and the focused part's keys. The layer's
// input controller decides what happens to which part; the part controller
// keeps the state and raises the part's events.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "parts/core/key_state.h"
#include "parts/core/parts_events.h"

namespace partsengine {

class CGUIComponent;

// Looks a part controller sets on its view.
enum : int32_t {
    kLookNormal = 1,
    kLookOnCursor = 2,
    kLookKeyDown = 3,
};

// The view side of a part controller, answered by the parts view owning it.
class IPartsControllerView {
public:
    virtual ~IPartsControllerView() = default;
    virtual void SetState(int32_t look) = 0;
    virtual void PlayOnCursorSound() = 0;
    virtual void PlayClickSound() = 0;
    // The part the view shows; null for none.
    virtual CGUIComponent* GetComponent() = 0;
    virtual bool HitTest(int32_t x, int32_t y, int32_t state) = 0;
    // Whether a click on the part names it as the layer's clicked part.
    virtual bool IsClickNumberOn() = 0;
};

class CPartsController : public IEventSender {
public:
    explicit CPartsController(IPartsControllerView* view);
    ~CPartsController() override;
    CPartsController(const CPartsController&) = delete;
    CPartsController& operator=(const CPartsController&) = delete;

    // The view goes away before its controller (held elsewhere) may: from
    // then on the controller raises events but touches no view.
    void DetachView() { view_ = nullptr; }
    IPartsControllerView* GetView() const { return view_; }
    CGUIComponent* GetComponent() const;
    const CGUIComponent* GetSenderComponent() const override { return GetComponent(); }
    // The part's number, or its outermost owning control's.
    int32_t GetNumber() const;

    void Reset();
    void AdvanceTime(int32_t elapsed);

    void MouseOver();
    void MouseLeave();
    // Buttons are 1 left, 2 right, 4 middle.
    void Drag(int32_t startX, int32_t startY, int32_t x, int32_t y, int32_t button, bool cancelling,
              bool cursorLost);
    // DragEnd for the button; its drag-begun flag is cleared.
    void DragEnd(int32_t button, bool cancelled, bool cursorLost);
    void DragOver(int32_t x, int32_t y, CPartsController* dragged);
    void Drop(int32_t x, int32_t y, CPartsController* dragged);
    void DragLeave(CPartsController* dragged);
    void SwipeBegin();
    // True while the swipe goes on.
    bool Swipe(int32_t elapsed, int32_t startX, int32_t startY, int32_t x, int32_t y, bool held, bool moved);
    void EndSwipe();
    void SetFocus();
    void KillFocus();
    void ProcessKeys();
    void ReleaseHeldKeys();
    void KeyReleased(int32_t code);

    bool IsCursorOn() const { return cursorOn_; }
    bool IsFocused() const { return focused_; }
    bool IsSwiping() const { return swiping_; }
    bool IsInInertia() const { return inertiaTime_ >= 0; }
    bool IsClickedThisFrame() const { return clickedThisFrame_; }
    bool IsUnderDragOver() const { return underDragOver_; }
    bool IsDragBegun(int32_t button) const;
    void ClearDragBegun(int32_t button);
    bool IsKeyDownLook() const { return keyDownLook_; }
    int32_t GetOnCursorTime() const { return onCursorTime_; }
    // Focus flag alone, for the input controller's focus moves.
    void SetFocusedFlag(bool focused) { focused_ = focused; }
    CEventSubject& Subject() { return subject_; }
    CKey& Keys() { return key_; }

private:
    struct SSample {
        int32_t ms, x, y;
    };

    bool InertiaStep(int32_t elapsed, int32_t startX, int32_t startY);
    void SetLook(int32_t look);
    bool ClickAllowed() const;
    int32_t SwipeMode() const;
    bool* DragFlag(int32_t button);

    IPartsControllerView* view_;
    bool keyDownLook_ = false;
    bool clickedThisFrame_ = false;
    CKey key_;
    bool cursorOn_ = false;
    int32_t onCursorTime_ = 0;
    bool focused_ = false;
    int32_t lastX_ = 0;
    int32_t lastY_ = 0;
    bool swiping_ = false;
    int32_t releaseX_ = 0;
    int32_t releaseY_ = 0;
    std::deque<SSample> samples_;
    float velocityX_ = 0;
    float velocityY_ = 0;
    int32_t inertiaTime_ = -1;
    bool leftDragBegun_ = false;
    bool middleDragBegun_ = false;
    bool rightDragBegun_ = false;
    bool underDragOver_ = false;
    CEventSubject subject_;
    CPartsDoubleClickWorker doubleClick_;
};

// The distance a swipe released at unit speed has covered after t ms.
double SwipeInertiaDistance(int32_t t);

}  // namespace partsengine
