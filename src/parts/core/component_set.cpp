/*
 * Holds the parts a control is built from and makes them act as one: calls are handed to each
 * member, and member events are sent on through the set's own subject. Hovering is the exception.
 * OnEvent only records how long the cursor has been on each member, and UpdateMouseOnCursor,
 * called afterwards, turns those times into one enter, hover and leave for the whole control.
 * members_ and memberTimes_ run in parallel by index, so both must grow and shrink together.
 */
#include "parts/core/component_set.h"

#include "parts/core/gui_component.h"
#include "parts/core/key_state.h"

namespace partsengine {

CComponentSet::CComponentSet(CPartsServices* services, CPartsRegistry* registry, CGUIComponent* control)
    : subject_(this), services_(services), registry_(registry), control_(control)
{
}

CComponentSet::~CComponentSet()
{
    // Members are shared and may outlive the set, so each must forget this observer before it is
    // gone.
    for (const auto& member : members_) {
        member->Subject().RemoveObserver(this);
    }
}

std::shared_ptr<CGUIComponent> CComponentSet::CreateMember()
{
    auto member = std::make_shared<CGUIComponent>(1, registry_, services_, control_);
    members_.push_back(member);
    member->Subject().AddObserver(this);
    // -1 means the cursor is not on the member; 0 already means it is.
    memberTimes_.push_back(-1);
    return member;
}

void CComponentSet::RemoveMember(const std::shared_ptr<CGUIComponent>& member)
{
    for (size_t i = 0; i < members_.size(); ++i) {
        if (members_[i] == member) {
            memberTimes_.erase(memberTimes_.begin() + static_cast<std::ptrdiff_t>(i));
            // Must come before the erase below: the argument may refer to the very element of
            // members_ that is removed.
            member->Subject().RemoveObserver(this);
            members_.erase(members_.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}

bool CComponentSet::IsAnyFocused() const
{
    for (const auto& member : members_) {
        if (CGUIView* view = member->GetView(); view != nullptr && view->IsFocused()) {
            return true;
        }
    }
    return false;
}

void CComponentSet::ClearFocus()
{
    // Works on a copy, as the other loops that call into members do: a handler may create or
    // remove members meanwhile, which would invalidate the iterators. The copy also keeps a
    // removed member alive until the loop ends.
    const auto members = members_;
    for (const auto& member : members) {
        if (CGUIView* view = member->GetView()) {
            view->SetFocus(false);
        }
    }
}

// Each member is told either way, so the former holder loses the focus in the same pass. A null
// pointer or a part outside the set leaves no member focused.
void CComponentSet::SetFocusTo(const std::shared_ptr<CGUIComponent>& focused)
{
    const auto members = members_;
    for (const auto& member : members) {
        if (CGUIView* view = member->GetView()) {
            view->SetFocus(member == focused);
        }
    }
}

void CComponentSet::Update(int32_t elapsed, int32_t spedUpElapsed, const SPartsDrawState& state, int32_t dx,
                           int32_t dy)
{
    const auto members = members_;
    for (const auto& member : members) {
        member->Update(elapsed, spedUpElapsed, state, dx, dy);
    }
}

bool CComponentSet::HitTest(int32_t x, int32_t y, int32_t state) const
{
    for (const auto& member : members_) {
        if (CGUIView* view = member->GetView(); view != nullptr && view->HitTest(x, y, state)) {
            return true;
        }
    }
    return false;
}

void CComponentSet::CollectControllers(ControllerList& a, ControllerList& b) const
{
    IPartsControllerLink* link = GetPartsControllerLink();
    if (link == nullptr) {
        return;
    }
    const auto members = members_;
    for (const auto& member : members) {
        link->CollectControllers(*member, a, b);
    }
}

void CComponentSet::CollectSprites(LLPartsList& out, bool objects) const
{
    const auto members = members_;
    for (const auto& member : members) {
        if (CGUIView* view = member->GetView()) {
            view->CollectSprites(out, objects);
        }
    }
}

void CComponentSet::ShowSprites() const
{
    const auto members = members_;
    for (const auto& member : members) {
        if (CGUIView* view = member->GetView()) {
            view->ShowStateSprites();
        }
    }
}

void CComponentSet::HideSprites() const
{
    const auto members = members_;
    for (const auto& member : members) {
        if (CGUIView* view = member->GetView()) {
            view->HideStateSprites();
        }
    }
}

void CComponentSet::ForEachMember(
    const std::function<void(const std::shared_ptr<CGUIComponent>&)>& visit) const
{
    const auto members = members_;
    for (const auto& member : members) {
        visit(member);
    }
}

// Finds which member an event came from, as an index into both vectors. -1 without a control or
// for a sender that is no member; callers must test it before indexing.
int CComponentSet::Index(const IEventSender* sender) const
{
    const CGUIComponent* member = control_ != nullptr ? SenderMemberOf(sender, *control_) : nullptr;
    for (size_t i = 0; member != nullptr && i < members_.size(); ++i) {
        if (members_[i].get() == member) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void CComponentSet::OnEvent(IEventSender* sender, IEventArgs* args)
{
    if (args == nullptr) {
        return;
    }
    switch (args->GetEventCode()) {
        // A member's focus is the control's: the layer's focus tracking finds
        // the control part through its view and sends it the control's focus.
        case kEventMouseEnter:
        case kEventFocus:
        case kEventLostFocus:
        case kEventCreated:
            return;
        case kEventMouseLeave:
            // Banks the member's time so that moving between members does not restart the hover.
            // With 300 ms on the first member and then 50 on the second, 300 goes into
            // onCursorTime_ and the next update reports 350.
            if (const int i = Index(sender); i >= 0) {
                int32_t& time = memberTimes_[static_cast<size_t>(i)];
                // Only a hover under way keeps the time spent on its members.
                if (time > 0 && onCursorTime_ >= 0) {
                    onCursorTime_ = AddMilliseconds(onCursorTime_, time);
                }
                time = -1;
            }
            return;
        case kEventMouseOnCursor:
            if (const int i = Index(sender); i >= 0) {
                // Replaces the former value instead of adding to it, since UpdateMouseOnCursor
                // does the summing.
                memberTimes_[static_cast<size_t>(i)] = static_cast<SMouseOnCursorEventArgs*>(args)->time;
            }
            return;
        default:
            // Passed on with the original sender, so an observer can still tell which member it
            // was.
            subject_.Notify(*args, sender);
            return;
    }
}

void CComponentSet::UpdateMouseOnCursor()
{
    bool on = false;
    int32_t sum = 0;
    for (int32_t time : memberTimes_) {
        // A time of 0 counts as hovering although it adds nothing to the sum.
        on = on || time != -1;
        if (time > 0) {
            sum = AddMilliseconds(sum, time);
        }
    }
    int32_t x = 0, y = 0;
    if (IPartsInput* input = ConnectPartsInput(); input == nullptr || !input->GetCursorPos(x, y)) {
        x = y = 0;
    }
    if (on) {
        // -1 marks that no hover is under way, so enter is sent once per hover and comes before
        // the first hover event.
        if (onCursorTime_ == -1) {
            onCursorTime_ = 0;
            SMouseEnterEventArgs enter(x, y);
            subject_.Notify(enter);
        }
        // The sum is reported but not stored in onCursorTime_. The members still hold these times,
        // so storing it would count them again at the next update.
        SMouseOnCursorEventArgs onCursor(x, y, AddMilliseconds(onCursorTime_, sum));
        subject_.Notify(onCursor);
    } else if (onCursorTime_ != -1) {
        // Drops the banked time as well: the next hover starts from 0 with a new enter.
        onCursorTime_ = -1;
        SMouseLeaveEventArgs leave(x, y);
        subject_.Notify(leave);
    }
}

}  // namespace partsengine
