/*
 * Hands events to observers in the order they were added, and keeps that sound when observers are
 * removed or the subject is destroyed meanwhile. Each running Notify has a record on its own
 * stack, linked through outer to the one it is nested in; RemoveObserver and the destructor walk
 * that chain to update deliveries under way. The chain has no locking and relies on calls nesting
 * on one thread.
 */
#include "parts/core/parts_events.h"

#include <algorithm>

#include "base/sjis_literal.h"

namespace partsengine {

namespace {

// Indexed by event code, so the order must match the enum. A missing entry would leave a null
// pointer, from which GetEventName cannot build a string.
const char* const kEventNames[kEventCodeCount] = {
    "MouseEnter",    "MouseMove", "MouseLeave", "MouseWheel", "MouseClick", "MouseDoubleClick",
    "MouseOnCursor", "DragBegin", "Draging",    "Dragged",    "DragEnd",    "DropEnter",
    "DropOn",        "Dropped",   "DropLeave",  "KeyTrigger", "KeyDown",    "KeyPress",
    "KeyUp",         "Focus",     "LostFocus",  "Scroll",     "Changed",    "ChangedFlg",
    "Created",       "Selected",  "Fixed",      "SwipeBegin", "Swiping",    "SwipeEnd",
    "Closing"};

using V = CGUIMessageVariable;

}  // namespace

std::string GetEventName(int32_t code)
{
    if (code < 0 || code >= kEventCodeCount) {
        return "不明なイベント"_sj;
    }
    return kEventNames[code];
}

// Marks every nested delivery, not just the innermost, so that none of them touches the subject as
// it unwinds.
CEventSubject::~CEventSubject()
{
    for (SNotification* n = notifications_; n != nullptr; n = n->outer) {
        n->subjectGone = true;
    }
}

// Null and repeated observers are ignored. One added during a notification first hears the next
// one, as the running one works on a copy.
void CEventSubject::AddObserver(IEventObserver* observer)
{
    if (observer != nullptr &&
        std::find(observers_.begin(), observers_.end(), observer) == observers_.end()) {
        observers_.push_back(observer);
    }
}

void CEventSubject::RemoveObserver(IEventObserver* observer)
{
    observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
    // A notification under way must not reach it any more: it may be gone
    // before the notification comes to it.
    for (SNotification* n = notifications_; n != nullptr; n = n->outer) {
        // Nulling the slot instead of erasing it keeps the indices of the running loops valid.
        std::replace(n->observers.begin(), n->observers.end(), observer,
                     static_cast<IEventObserver*>(nullptr));
    }
}

void CEventSubject::SetMute(int32_t code, bool mute)
{
    if (code >= 0 && code < kEventCodeCount) {
        mutes_[code] = mute;
    }
}

bool CEventSubject::IsMuted(int32_t code) const
{
    return code >= 0 && code < kEventCodeCount && mutes_[code];
}

void CEventSubject::Notify(IEventArgs& args, IEventSender* sender)
{
    const int32_t code = args.GetEventCode();
    // Tested before the Created bookkeeping, so a muted Created does not count as sent and can
    // still go out after unmuting.
    if (IsMuted(code)) {
        return;
    }
    if (code == kEventCreated) {
        if (createdSent_) {
            return;
        }
        // Set before delivery, so an observer that raises Created again from its handler is
        // stopped too.
        createdSent_ = true;
    }
    IEventSender* const from = GetSender(sender);
    SNotification notification;
    notification.observers = observers_;
    notification.outer = notifications_;
    notifications_ = &notification;
    // By index into the notification's own list: observers removed meanwhile
    // read as null there, and nothing of the subject is touched once it is gone.
    for (size_t i = 0; i < notification.observers.size() && !notification.subjectGone; ++i) {
        if (IEventObserver* observer = notification.observers[i]) {
            observer->OnEvent(from, &args);
        }
    }
    if (!notification.subjectGone) {
        notifications_ = notification.outer;
    }
}

int32_t NextPowerOfTwo(int32_t n)
{
    if (n < 1) {
        return 0;
    }
    uint32_t p = 1;
    // For n = 5, p runs 1, 2, 4, 8. The top-bit test ends the loop where another shift would give
    // 0 and never finish.
    while (p < static_cast<uint32_t>(n) && p != 0x80000000u) {
        p <<= 1;
    }
    return static_cast<int32_t>(p);
}

std::vector<CGUIMessageVariable> SMouseWheelEventArgs::GetVariables() const
{
    return {V::Int(forward), V::Int(backward)};
}

std::vector<CGUIMessageVariable> SMouseOnCursorEventArgs::GetVariables() const
{
    return {V::Int(x), V::Int(y), V::Int(time)};
}

// cancelling and cursorLost are left out; only observers reading the record itself see them.
std::vector<CGUIMessageVariable> SDragingEventArgs::GetVariables() const
{
    return {V::Int(startX), V::Int(startY), V::Int(x), V::Int(y), V::Int(button)};
}

std::vector<CGUIMessageVariable> SDragEndEventArgs::GetVariables() const
{
    return {V::Int(button), V::Bool(cancelled)};
}

std::vector<CGUIMessageVariable> SScrollEventArgs::GetVariables() const
{
    return {V::Int(first), V::Int(second)};
}

std::vector<CGUIMessageVariable> SChangedFlgEventArgs::GetVariables() const
{
    return {V::Bool(checked)};
}

std::vector<CGUIMessageVariable> SSwipingEventArgs::GetVariables() const
{
    return {V::Int(startX), V::Int(startY), V::Int(x), V::Int(y), V::Bool(inertia)};
}

}  // namespace partsengine
