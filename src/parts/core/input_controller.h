// A layer's input: once per frame it reads the cursor, the buttons, the wheel
// and the keys, decides which part is hovered, pressed, dragged, dropped on,
// swiped and focused, and raises the layer's events and, through the parts'
// own controllers, the parts' events, in a fixed order.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

#include "parts/core/key_state.h"
#include "parts/core/parts_controller.h"
#include "parts/core/parts_events.h"

namespace fileimage {
class CFileImageMaker;
class CFileImageAnalyser;
}  // namespace fileimage

namespace partsengine {

class CGUIComponent;
struct SPartsSortKey;

using ControllerList = std::vector<std::shared_ptr<CPartsController>>;

// How a layer reaches the part controllers that its parts' views own.
class IPartsControllerLink {
public:
    virtual ~IPartsControllerLink() = default;
    // The auxiliary part shown by a parts view that reports no clicked
    // number; that view's controller.
    virtual std::shared_ptr<CPartsController> AttachAuxiliary(CGUIComponent& part) = 0;
    // A rectangle hit area of the given size in the auxiliary view's slot 1.
    virtual void SetHitArea(CGUIComponent& part, int32_t width, int32_t height) = 0;
    // The controllers of the part's view and of the parts it contains: its own
    // to list A, those the view puts above every part to list B.
    virtual void CollectControllers(CGUIComponent& part, ControllerList& a, ControllerList& b) = 0;
};

// Installed by the parts views; without it a layer has only its auxiliary part.
void SetPartsControllerLink(IPartsControllerLink* link);
IPartsControllerLink* GetPartsControllerLink();

class CGUIInputController : public IEventSender {
public:
    // The auxiliary part stands for "no part" in every holder.
    explicit CGUIInputController(std::shared_ptr<CGUIComponent> auxiliaryPart);
    ~CGUIInputController() override;
    CGUIInputController(const CGUIInputController&) = delete;
    CGUIInputController& operator=(const CGUIInputController&) = delete;

    void Reset();
    // A button held while input starts gives no release click.
    void Start();
    void Stop();
    bool IsStarted() const { return started_; }
    // The layer's parts in drawing order, bottom first; nothing while stopped.
    void Update(int32_t elapsed, const std::vector<SPartsSortKey*>& keys);
    // Ends a running swipe from outside.
    void EndSwipe();

    // The part clicked in the last update, 0 when none.
    int32_t GetClickedNumber() const { return clickedNumber_; }
    // The part under the cursor at the last update (a control for its inner
    // parts), 0 when none.
    int32_t GetCursorNumber() const { return cursorNumber_; }
    int32_t GetSwipeStartWidth() const { return swipeStartWidth_; }
    // The layer's events: moves, wheel, clicks, double clicks, Dragged, keys
    // and Closing; without sender.
    CEventSubject& Subject() { return subject_; }
    const std::shared_ptr<CPartsController>& GetAuxiliaryController() const { return aux_; }

    void Save(fileimage::CFileImageMaker& maker) const;
    // Resets first; false when the stream ends early.
    bool Load(fileimage::CFileImageAnalyser& analyser);

private:
    using Action = std::function<void(const std::shared_ptr<CPartsController>&)>;
    struct SButtons {
        bool down[3] = {};     // left, middle, right
        bool pressed[3] = {};  //
        bool released[3] = {};
        bool AnyPressed() const { return pressed[0] || pressed[1] || pressed[2]; }
        bool AnyDown() const { return down[0] || down[1] || down[2]; }
    };

    void AttachAuxiliaryPart();
    void RefreshHitArea();
    void ClearHolders();
    void BuildInputList(const std::vector<SPartsSortKey*>& keys);
    bool InList(const std::shared_ptr<CPartsController>& c) const;
    void LayerKeys();
    bool IsHittable(const std::shared_ptr<CPartsController>& c, int32_t x, int32_t y) const;
    void Walk(int32_t x, int32_t y, const Action& onHit, const Action& onMiss,
              const CPartsController* excluded);
    std::shared_ptr<CPartsController> FindTopHit(int32_t x, int32_t y);
    std::shared_ptr<CPartsController> Dispatch(int32_t x, int32_t y,
                                               std::shared_ptr<CPartsController> focused,
                                               const SButtons& buttons, bool moved);
    void LeftUp(int32_t x, int32_t y);
    void ButtonUp(std::shared_ptr<CPartsController>& holder, int32_t button, int32_t& pressX,
                  int32_t& pressY);
    void CancelLeft(bool cursorLost);
    void CancelOther(std::shared_ptr<CPartsController>& holder, int32_t button, int32_t& pressX,
                     int32_t& pressY, bool cursorLost);
    bool SwipeStep(int32_t elapsed, int32_t x, int32_t y, bool leftDown, bool moved);
    void WheelDispatch(int32_t x, int32_t y, int32_t forward, int32_t backward,
                       const std::shared_ptr<CPartsController>& focused);
    void ReadSwipeStartWidth();

    std::shared_ptr<CGUIComponent> auxiliaryPart_;
    std::shared_ptr<CPartsController> aux_;
    int32_t clickedNumber_ = 0;
    int32_t cursorNumber_ = 0;
    int32_t lastX_ = 0, lastY_ = 0;
    int32_t leftPressX_ = 0, leftPressY_ = 0;
    int32_t middlePressX_ = 0, middlePressY_ = 0;
    int32_t rightPressX_ = 0, rightPressY_ = 0;
    int32_t swipeOriginX_ = 0, swipeOriginY_ = 0;
    bool previousDown_[3] = {};
    bool cursorWasAvailable_ = false;
    bool thresholdPassed_ = false;
    CKey key_;
    std::shared_ptr<CPartsController> left_;
    float savedPosX_ = 0, savedPosY_ = 0;
    bool block_ = false;
    std::shared_ptr<CPartsController> middle_, right_, dropTarget_, swipe_;
    int32_t swipeStartWidth_ = 10;
    bool started_ = false;
    CEventSubject subject_;
    CPartsDoubleClickWorker doubleClick_;
    ControllerList inputList_;
    std::unordered_set<const CPartsController*> inputSet_;
};

}  // namespace partsengine
