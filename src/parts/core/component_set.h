// The inner parts of one GUI control: made and owned by the control's view,
// they report to the set, which keeps one hover for the whole control and
// passes their other events on as the control's own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "parts/core/gui_view.h"
#include "parts/core/input_controller.h"
#include "parts/core/parts_events.h"

namespace partsengine {

class CGUIComponent;
class CPartsRegistry;
class CPartsServices;
struct SPartsDrawState;

class CComponentSet : public IEventObserver, public IEventSender {
public:
    CComponentSet(CPartsServices* services, CPartsRegistry* registry, CGUIComponent* control);
    ~CComponentSet() override;
    CComponentSet(const CComponentSet&) = delete;
    CComponentSet& operator=(const CComponentSet&) = delete;

    std::shared_ptr<CGUIComponent> CreateMember();
    // A component that is no member is ignored.
    void RemoveMember(const std::shared_ptr<CGUIComponent>& member);
    bool IsAnyFocused() const;
    void ClearFocus();
    void SetFocusTo(const std::shared_ptr<CGUIComponent>& member);
    void Update(int32_t elapsed, int32_t spedUpElapsed, const SPartsDrawState& state, int32_t dx, int32_t dy);
    bool HitTest(int32_t x, int32_t y, int32_t state) const;
    // Each member's own controllers to list A, those it puts above every part
    // to list B, through the layers' controller link.
    void CollectControllers(ControllerList& a, ControllerList& b) const;
    // Each member view's collection with the same flag.
    void CollectSprites(LLPartsList& out, bool objects) const;
    // The members' state sprites keep or let go of their textures with the
    // control.
    void ShowSprites() const;
    void HideSprites() const;
    void ForEachMember(const std::function<void(const std::shared_ptr<CGUIComponent>&)>& visit) const;
    // Every frame: one MouseEnter when the first member has the cursor, a
    // MouseOnCursor with the time on all members, one MouseLeave when none has.
    void UpdateMouseOnCursor();

    void OnEvent(IEventSender* sender, IEventArgs* args) override;
    // The set's own hover events are the control's.
    const CGUIComponent* GetSenderComponent() const override { return control_; }
    CEventSubject& Subject() { return subject_; }
    int32_t GetOnCursorTime() const { return onCursorTime_; }

private:
    // The member the sender's part is or lies in, -1 for none.
    int Index(const IEventSender* sender) const;

    CEventSubject subject_;
    std::vector<std::shared_ptr<CGUIComponent>> members_;
    int32_t onCursorTime_ = -1;
    std::vector<int32_t> memberTimes_;
    CPartsServices* services_;
    CPartsRegistry* registry_;
    CGUIComponent* control_;
};

}  // namespace partsengine
