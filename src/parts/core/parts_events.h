// Parts events: the 31 event codes and their names, the argument records and
// the variables each exports to the program, and the subject that hands an
// event to its observers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace partsengine {

// The codes run from 0 without gaps because they index the name table and the mute flags directly.
// A new code needs its name at the same position in that table.
enum : int32_t {
    kEventMouseEnter = 0,
    kEventMouseMove = 1,
    kEventMouseLeave = 2,
    kEventMouseWheel = 3,
    kEventMouseClick = 4,
    kEventMouseDoubleClick = 5,
    kEventMouseOnCursor = 6,
    kEventDragBegin = 7,
    kEventDraging = 8,
    kEventDragged = 9,
    kEventDragEnd = 10,
    kEventDropEnter = 11,
    kEventDropOn = 12,
    kEventDropped = 13,
    kEventDropLeave = 14,
    kEventKeyTrigger = 15,
    kEventKeyDown = 16,
    kEventKeyPress = 17,
    kEventKeyUp = 18,
    kEventFocus = 19,
    kEventLostFocus = 20,
    kEventScroll = 21,
    kEventChanged = 22,
    kEventChangedFlg = 23,
    kEventCreated = 24,
    kEventSelected = 25,
    kEventFixed = 26,
    kEventSwipeBegin = 27,
    kEventSwiping = 28,
    kEventSwipeEnd = 29,
    kEventClosing = 30,
    // Sizes both arrays and bounds the range checks, so it has to stay one above the last code.
    kEventCodeCount = 31,
};

// The name of an event code; "不明なイベント" outside 0-30.
std::string GetEventName(int32_t code);

// A typed value an event exports: 1 int, 2 float, 3 bool, 4 string.
struct CGUIMessageVariable {
    // The factories fill the fields by position, so the field order below must not change without
    // them. Fields the type does not use are zero or empty, which lets the defaulted comparison
    // work on whole values.
    static CGUIMessageVariable Int(int32_t v) { return {1, v, 0, false, {}}; }
    static CGUIMessageVariable Float(float v) { return {2, 0, v, false, {}}; }
    static CGUIMessageVariable Bool(bool v) { return {3, 0, 0, v, {}}; }
    static CGUIMessageVariable String(std::string v) { return {4, 0, 0, false, std::move(v)}; }
    // Compares the type as well as the values: Int(1) and Bool(true) differ.
    bool operator==(const CGUIMessageVariable&) const = default;

    // Tells which one of the four value fields below is meaningful.
    int32_t type = 1;
    int32_t intValue = 0;
    float floatValue = 0;
    bool boolValue = false;
    std::string stringValue;
};

// What an observer gets of an event. Each event code belongs to one record type in this header, so
// the code tells an observer which type it may cast to.
class IEventArgs {
public:
    virtual ~IEventArgs() = default;
    virtual std::vector<CGUIMessageVariable> GetVariables() const = 0;
    // Also selects the mute flag in CEventSubject, so it must return the same code for the
    // record's whole life.
    virtual int32_t GetEventCode() const = 0;
};

class CGUIComponent;

// Marks an object that raises events; the pointer names it to observers.
class IEventSender {
public:
    virtual ~IEventSender() = default;
    // The part this sender is, for the message list; none for the others.
    virtual const CGUIComponent* GetSenderComponent() const { return nullptr; }
};

// The subject does not own its observers, so one has to be removed before it is destroyed.
class IEventObserver {
public:
    virtual ~IEventObserver() = default;
    // sender is null when neither Notify nor the subject names one. args is often a local of the
    // raising method, so the pointer must not be kept after the call.
    virtual void OnEvent(IEventSender* sender, IEventArgs* args) = 0;
};

// Holds the observer list, the mutes and the once-only state of Created for one source of events.
// Observers may add, remove or raise events from within OnEvent, and may even destroy the subject.
class CEventSubject {
public:
    explicit CEventSubject(IEventSender* defaultSender = nullptr) : defaultSender_(defaultSender) {}
    virtual ~CEventSubject();
    // A copy would take over the chain of running notifications, whose records belong to calls on
    // the original.
    CEventSubject(const CEventSubject&) = delete;
    CEventSubject& operator=(const CEventSubject&) = delete;

    void AddObserver(IEventObserver* observer);
    void RemoveObserver(IEventObserver* observer);
    void SetDefaultSender(IEventSender* sender) { defaultSender_ = sender; }
    // Codes outside the enum are ignored here and read as not muted.
    void SetMute(int32_t code, bool mute);
    bool IsMuted(int32_t code) const;
    // A sender given to Notify takes precedence over the default; the result may be null.
    IEventSender* GetSender(IEventSender* sender) const
    {
        return sender != nullptr ? sender : defaultSender_;
    }
    bool IsCreatedSent() const { return createdSent_; }
    // A view restored from saved data marks its Created as delivered.
    void SetCreatedSent(bool sent) { createdSent_ = sent; }
    // Counts the current list, which can differ from the copy a running notification works
    // through.
    size_t GetObserverCount() const { return observers_.size(); }

    // Observers see the list as it was when the notification began, less those
    // removed since; a subject destroyed by an observer ends the notification.
    void Notify(IEventArgs& args, IEventSender* sender = nullptr);

private:
    // One delivery under way. It lives on the stack of its Notify call, so the subject may point
    // to it only until that call returns.
    struct SNotification {
        // A copy of the list from the start of the delivery; entries removed since then are null.
        std::vector<IEventObserver*> observers;
        // The delivery during which this one was raised; null for the outermost.
        SNotification* outer = nullptr;
        // Set by the subject's destructor. It sits here rather than in the subject because it is
        // read after the subject is gone.
        bool subjectGone = false;
    };

    // In order of adding, which is the order of delivery; free of nulls and duplicates.
    std::vector<IEventObserver*> observers_;
    IEventSender* defaultSender_ = nullptr;
    // Once set, further Created events are dropped until SetCreatedSent(false).
    bool createdSent_ = false;
    bool mutes_[kEventCodeCount] = {};
    // The innermost delivery under way, null when idle. Notify puts the outer one back as it
    // finishes.
    SNotification* notifications_ = nullptr;
};

// The smallest power of two not below n; 0 below 1. Above 2^30 the result is
// the 32-bit pattern with only the top bit set.
int32_t NextPowerOfTwo(int32_t n);

// The code is a template argument, so each event gets a type of its own even where the fields are
// the same, and a handler cannot mix up two events by type.
template <int32_t Code>
struct SNoFieldEventArgs : IEventArgs {
    std::vector<CGUIMessageVariable> GetVariables() const override { return {}; }
    int32_t GetEventCode() const override { return Code; }
};

template <int32_t Code>
struct SPointEventArgs : IEventArgs {
    SPointEventArgs(int32_t x_, int32_t y_) : x(x_), y(y_) {}
    // The order of the list is the record's contract with its receivers, as the variables carry no
    // names.
    std::vector<CGUIMessageVariable> GetVariables() const override
    {
        return {CGUIMessageVariable::Int(x), CGUIMessageVariable::Int(y)};
    }
    int32_t GetEventCode() const override { return Code; }
    int32_t x;
    int32_t y;
};

// button uses the codes 1 left, 2 right and 4 middle, and is exported after the position.
template <int32_t Code>
struct SClickEventArgs : IEventArgs {
    SClickEventArgs(int32_t x_, int32_t y_, int32_t button_) : x(x_), y(y_), button(button_) {}
    std::vector<CGUIMessageVariable> GetVariables() const override
    {
        return {CGUIMessageVariable::Int(x), CGUIMessageVariable::Int(y), CGUIMessageVariable::Int(button)};
    }
    int32_t GetEventCode() const override { return Code; }
    int32_t x;
    int32_t y;
    int32_t button;
};

// One int: a button, a key code, a part's number or a control's value.
template <int32_t Code>
struct SValueEventArgs : IEventArgs {
    // Explicit, so that a bare int does not silently turn into an event.
    explicit SValueEventArgs(int32_t value_) : value(value_) {}
    std::vector<CGUIMessageVariable> GetVariables() const override
    {
        return {CGUIMessageVariable::Int(value)};
    }
    int32_t GetEventCode() const override { return Code; }
    int32_t value;
};

// A part's number and a position.
template <int32_t Code>
struct SNumberPointEventArgs : IEventArgs {
    // The number is that of the other part in a drag: the dragged one for DropOn and Dropped, the
    // receiving one for Dragged.
    SNumberPointEventArgs(int32_t number_, int32_t x_, int32_t y_) : number(number_), x(x_), y(y_) {}
    std::vector<CGUIMessageVariable> GetVariables() const override
    {
        return {CGUIMessageVariable::Int(number), CGUIMessageVariable::Int(x), CGUIMessageVariable::Int(y)};
    }
    int32_t GetEventCode() const override { return Code; }
    int32_t number;
    int32_t x;
    int32_t y;
};

using SMouseEnterEventArgs = SPointEventArgs<kEventMouseEnter>;
using SMouseMoveEventArgs = SPointEventArgs<kEventMouseMove>;
using SMouseLeaveEventArgs = SPointEventArgs<kEventMouseLeave>;
using SMouseClickEventArgs = SClickEventArgs<kEventMouseClick>;
using SMouseDoubleClickEventArgs = SClickEventArgs<kEventMouseDoubleClick>;
using SDragBeginEventArgs = SValueEventArgs<kEventDragBegin>;
using SDraggedEventArgs = SNumberPointEventArgs<kEventDragged>;
using SDropEnterEventArgs = SValueEventArgs<kEventDropEnter>;
using SDropOnEventArgs = SNumberPointEventArgs<kEventDropOn>;
using SDroppedEventArgs = SNumberPointEventArgs<kEventDropped>;
using SDropLeaveEventArgs = SValueEventArgs<kEventDropLeave>;
using SKeyTriggerEventArgs = SValueEventArgs<kEventKeyTrigger>;
using SKeyDownEventArgs = SValueEventArgs<kEventKeyDown>;
using SKeyPressEventArgs = SValueEventArgs<kEventKeyPress>;
using SKeyUpEventArgs = SValueEventArgs<kEventKeyUp>;
using SFocusEventArgs = SNoFieldEventArgs<kEventFocus>;
using SLostFocusEventArgs = SNoFieldEventArgs<kEventLostFocus>;
using SChangedEventArgs = SNoFieldEventArgs<kEventChanged>;
using SCreatedEventArgs = SNoFieldEventArgs<kEventCreated>;
using SSelectedEventArgs = SValueEventArgs<kEventSelected>;
using SFixedEventArgs = SNoFieldEventArgs<kEventFixed>;
using SSwipeBeginEventArgs = SNoFieldEventArgs<kEventSwipeBegin>;
using SSwipeEndEventArgs = SNoFieldEventArgs<kEventSwipeEnd>;
using SClosingEventArgs = SNoFieldEventArgs<kEventClosing>;

// Forward and backward notches are kept apart rather than netted into one signed value.
struct SMouseWheelEventArgs : IEventArgs {
    SMouseWheelEventArgs(int32_t forward_, int32_t backward_) : forward(forward_), backward(backward_) {}
    std::vector<CGUIMessageVariable> GetVariables() const override;
    int32_t GetEventCode() const override { return kEventMouseWheel; }
    int32_t forward;
    int32_t backward;
};

struct SMouseOnCursorEventArgs : IEventArgs {
    SMouseOnCursorEventArgs(int32_t x_, int32_t y_, int32_t time_) : x(x_), y(y_), time(time_) {}
    std::vector<CGUIMessageVariable> GetVariables() const override;
    int32_t GetEventCode() const override { return kEventMouseOnCursor; }
    int32_t x;
    int32_t y;
    // Milliseconds since the cursor entered the part, as CPartsController counts them; 0 in the
    // event that follows MouseEnter.
    int32_t time;
};

// Carries the start of the drag along with the current point, so a receiver can work out the total
// offset without keeping state: from 10, 10 to 25, 5 is 15, -5.
struct SDragingEventArgs : IEventArgs {
    SDragingEventArgs(int32_t startX_, int32_t startY_, int32_t x_, int32_t y_, int32_t button_,
                      bool cancelling_, bool cursorLost_)
        : startX(startX_),
          startY(startY_),
          x(x_),
          y(y_),
          button(button_),
          cancelling(cancelling_),
          cursorLost(cursorLost_)
    {
    }
    std::vector<CGUIMessageVariable> GetVariables() const override;
    int32_t GetEventCode() const override { return kEventDraging; }
    int32_t startX;
    int32_t startY;
    int32_t x;
    int32_t y;
    int32_t button;
    // This flag and cursorLost are not among the exported variables.
    bool cancelling;
    bool cursorLost;
};

// Exports button and cancelled; cursorLost can be read only from the record.
struct SDragEndEventArgs : IEventArgs {
    SDragEndEventArgs(int32_t button_, bool cancelled_, bool cursorLost_)
        : button(button_), cancelled(cancelled_), cursorLost(cursorLost_)
    {
    }
    std::vector<CGUIMessageVariable> GetVariables() const override;
    int32_t GetEventCode() const override { return kEventDragEnd; }
    int32_t button;
    bool cancelled;
    bool cursorLost;
};

struct SScrollEventArgs : IEventArgs {
    SScrollEventArgs(int32_t first_, int32_t second_) : first(first_), second(second_) {}
    std::vector<CGUIMessageVariable> GetVariables() const override;
    int32_t GetEventCode() const override { return kEventScroll; }
    int32_t first;
    int32_t second;
};

// Has the new state as its variable, unlike SChangedEventArgs, which exports nothing.
struct SChangedFlgEventArgs : IEventArgs {
    explicit SChangedFlgEventArgs(bool checked_) : checked(checked_) {}
    std::vector<CGUIMessageVariable> GetVariables() const override;
    int32_t GetEventCode() const override { return kEventChangedFlg; }
    bool checked;
};

// Covers both phases of a swipe. Up to the release x and y are the pointer's position; in the
// inertia phase they are the release point plus the distance covered since, and can lie far from
// the cursor.
struct SSwipingEventArgs : IEventArgs {
    SSwipingEventArgs(int32_t startX_, int32_t startY_, int32_t x_, int32_t y_, bool inertia_)
        : startX(startX_), startY(startY_), x(x_), y(y_), inertia(inertia_)
    {
    }
    std::vector<CGUIMessageVariable> GetVariables() const override;
    int32_t GetEventCode() const override { return kEventSwiping; }
    int32_t startX;
    int32_t startY;
    int32_t x;
    int32_t y;
    // False while the pointer drives the swipe, true for steps of the decay after release;
    // exported last.
    bool inertia;
};

}  // namespace partsengine
