/*
 * Exercises the subject that hands event arguments to registered observers, and the argument types
 * themselves. A recorder logs the sender and code of each call and can run a hook from inside it,
 * so a test can change the observer list in the middle of a notification. The later tests compare
 * event names, codes and exported variables with tables, then wire a subject to a message list and
 * read back the queued records and their text dump. Mutes, the created flag and the observer list
 * are state of the subject, so the subject tests build fresh ones.
 */
#include "parts/core/parts_events.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "base/sjis_literal.h"
#include "parts/core/gui_message_list.h"

namespace partsengine {
namespace {

using V = CGUIMessageVariable;

// The sender is kept only to be compared by address, and may be null when a subject has no
// default.
struct SRecord {
    IEventSender* sender;
    int32_t code;
};

class CRecorder : public IEventObserver {
public:
    void OnEvent(IEventSender* sender, IEventArgs* args) override
    {
        seen.push_back({sender, args->GetEventCode()});
        // The record is stored before the hook runs because the hook may destroy this recorder; no
        // member is touched once it returns.
        if (onEvent) {
            onEvent();
        }
    }
    std::vector<SRecord> seen;
    std::function<void()> onEvent;
};

// Adds nothing to the interface: two instances differ by address alone, which is all the sender
// test needs.
struct SSender : IEventSender {};

TEST(EventSubjectTest, MutesReachNobodyAddedBeforeOrAfter)
{
    CEventSubject subject;
    CRecorder before, after;
    subject.AddObserver(&before);
    // The mute falls between the two registrations, so one that bound only earlier or only later
    // observers would show as a second record in one of them.
    subject.SetMute(kEventMouseMove, true);
    subject.AddObserver(&after);
    SMouseMoveEventArgs move(1, 2);
    SMouseClickEventArgs click(1, 2, 1);
    subject.Notify(move);
    subject.Notify(click);
    EXPECT_EQ(before.seen.size(), 1u);
    EXPECT_EQ(after.seen.size(), 1u);
    // Unmuting replays nothing: the count goes from 1 to 2 through the new move alone.
    subject.SetMute(kEventMouseMove, false);
    subject.Notify(move);
    EXPECT_EQ(before.seen.size(), 2u);
    EXPECT_EQ(after.seen.back().code, kEventMouseMove);
}

TEST(EventSubjectTest, CreatedOnceOtherCodesEveryTime)
{
    CEventSubject subject;
    CRecorder r;
    subject.AddObserver(&r);
    subject.AddObserver(&r);  // once only
    SCreatedEventArgs created;
    SFocusEventArgs focus;
    for (int i = 0; i < 3; ++i) {
        subject.Notify(created);
        subject.Notify(focus);
    }
    // Three rounds give one created record and three focus records. Had the second AddObserver
    // counted, there would be eight.
    ASSERT_EQ(r.seen.size(), 4u);
    EXPECT_EQ(r.seen[0].code, kEventCreated);
    EXPECT_EQ(r.seen[1].code, kEventFocus);
    EXPECT_EQ(r.seen[3].code, kEventFocus);
    EXPECT_TRUE(subject.IsCreatedSent());
}

TEST(EventSubjectTest, DefaultSenderUnlessOneIsGiven)
{
    SSender owner, member;
    CEventSubject subject(&owner);
    CEventSubject anonymous;
    // One recorder watches both subjects, so the index of a record follows the order of the three
    // Notify calls.
    CRecorder r;
    subject.AddObserver(&r);
    anonymous.AddObserver(&r);
    SKeyUpEventArgs up(13);
    subject.Notify(up);
    subject.Notify(up, &member);
    anonymous.Notify(up);
    ASSERT_EQ(r.seen.size(), 3u);
    EXPECT_EQ(r.seen[0].sender, &owner);
    EXPECT_EQ(r.seen[1].sender, &member);
    EXPECT_EQ(r.seen[2].sender, nullptr);
}

// Observers that change the list while they are being notified: the
// notification goes on over what was there at its start, never reaching one
// removed since (which may be freed) and stopping once the subject is gone.
TEST(EventSubjectTest, ObserversChangingTheListDuringANotification)
{
    SMouseClickEventArgs click(0, 0, 1);
    {
        CEventSubject subject;
        auto first = std::make_unique<CRecorder>();
        auto second = std::make_unique<CRecorder>();
        CRecorder third, added;
        // Both registrations are withdrawn before either recorder is freed, since the subject was
        // given bare addresses and would otherwise keep dangling ones.
        first->onEvent = [&] {
            subject.RemoveObserver(first.get());
            subject.RemoveObserver(second.get());
            subject.AddObserver(&added);
            second.reset();
            // Last: this closure goes with its recorder.
            std::unique_ptr<CRecorder> self = std::move(first);
            // The pointer was moved to a stack local because the captures are destroyed together
            // with the recorder's std::function.
            self.reset();
        };
        subject.AddObserver(first.get());
        subject.AddObserver(second.get());
        subject.AddObserver(&third);
        subject.Notify(click);
        // The third recorder was listed at the start and is still reached; the added one joined
        // too late for this pass. The second pass then reaches exactly these two, giving 2 and 1.
        EXPECT_EQ(third.seen.size(), 1u);
        EXPECT_TRUE(added.seen.empty());
        subject.Notify(click);
        EXPECT_EQ(third.seen.size(), 2u);
        EXPECT_EQ(added.seen.size(), 1u);
    }
    {
        auto subject = std::make_unique<CEventSubject>();
        auto later = std::make_unique<CRecorder>();
        CRecorder destroyer;
        // The sender's owner goes away, taking the observers it held with it.
        destroyer.onEvent = [&] {
            subject.reset();
            // Notify is still on the stack here, and the next recorder in line is freed without
            // being removed, so the loop must end instead of going on to it.
            later.reset();
        };
        subject->AddObserver(&destroyer);
        subject->AddObserver(later.get());
        subject->Notify(click);
        EXPECT_EQ(destroyer.seen.size(), 1u);
        EXPECT_EQ(subject, nullptr);
    }
    {
        // A nested notification from inside a handler keeps both lists apart.
        CEventSubject subject;
        CRecorder outer, inner;
        // Without this guard the handler would notify itself without end.
        bool nested = false;
        outer.onEvent = [&] {
            if (!nested) {
                nested = true;
                subject.RemoveObserver(&inner);
                subject.Notify(click);
            }
        };
        subject.AddObserver(&outer);
        subject.AddObserver(&inner);
        subject.Notify(click);
        // The outer recorder is called once by each pass. The inner one is removed before the
        // nested pass starts, and the first pass must skip it on resuming, so it records nothing.
        EXPECT_EQ(outer.seen.size(), 2u);
        EXPECT_TRUE(inner.seen.empty());
    }
}

TEST(EventArgsTest, NamesAndExportedVariables)
{
    EXPECT_EQ(GetEventName(0), "MouseEnter");
    EXPECT_EQ(GetEventName(8), "Draging");
    EXPECT_EQ(GetEventName(30), "Closing");
    // 31 and -1 give the same fallback text, so the lookup has to bound the code at both ends.
    EXPECT_EQ(GetEventName(31), "不明なイベント"_sj);
    EXPECT_EQ(GetEventName(-1), "不明なイベント"_sj);

    struct Case {
        // The unique_ptr makes a case move-only, which is why the table is filled by push_back: an
        // initializer list would have to copy its elements.
        std::unique_ptr<IEventArgs> args;
        int32_t code;
        std::vector<V> variables;
    };
    std::vector<Case> cases;
    cases.push_back({std::make_unique<SDragEndEventArgs>(4, true, true), 10, {V::Int(4), V::Bool(true)}});
    cases.push_back({std::make_unique<SSwipingEventArgs>(1, 2, 3, 4, true),
                     28,
                     {V::Int(1), V::Int(2), V::Int(3), V::Int(4), V::Bool(true)}});
    // Seven values go in and five come out: the two trailing flags are not exported, unlike the
    // flag of the swiping event above.
    cases.push_back({std::make_unique<SDragingEventArgs>(1, 2, 3, 4, 2, true, true),
                     8,
                     {V::Int(1), V::Int(2), V::Int(3), V::Int(4), V::Int(2)}});
    cases.push_back(
        {std::make_unique<SMouseOnCursorEventArgs>(5, 6, 700), 6, {V::Int(5), V::Int(6), V::Int(700)}});
    cases.push_back({std::make_unique<SDroppedEventArgs>(12, 3, 4), 13, {V::Int(12), V::Int(3), V::Int(4)}});
    cases.push_back({std::make_unique<SMouseWheelEventArgs>(2, 0), 3, {V::Int(2), V::Int(0)}});
    cases.push_back({std::make_unique<SChangedFlgEventArgs>(true), 23, {V::Bool(true)}});
    cases.push_back({std::make_unique<SFocusEventArgs>(), 19, {}});
    for (const Case& c : cases) {
        EXPECT_EQ(c.args->GetEventCode(), c.code);
        EXPECT_EQ(c.args->GetVariables(), c.variables) << c.code;
    }
    EXPECT_EQ(CGUIMessageVariable().type, 1);
}

TEST(EventArgsTest, NextPowerOfTwo)
{
    struct Case {
        int32_t n;
        int32_t expected;
    };
    // A power of two maps to itself, 1025 goes up to 2048, and zero or less gives 0. Past 1 << 30
    // the answer would be 2 to the 31st, which int32_t can hold only as the bit pattern of
    // INT32_MIN.
    for (const Case& c :
         {Case{-5, 0}, Case{0, 0}, Case{1, 1}, Case{3, 4}, Case{1024, 1024}, Case{1025, 2048},
          Case{1 << 30, 1 << 30}, Case{(1 << 30) + 1, INT32_MIN}, Case{INT32_MAX, INT32_MIN}}) {
        EXPECT_EQ(NextPowerOfTwo(c.n), c.expected) << c.n;
    }
}

// A layer's subject has no default sender: the program reads its click as
// number 0 with values -1 and the click's variables.
TEST(EventArgsTest, LayerEventsReachTheMessageListWithoutSender)
{
    CEventSubject layer;
    CGUIMessageList list;
    layer.AddObserver(&list);
    SMouseClickEventArgs click(3, 4, 1);
    SFocusEventArgs focus;
    layer.Notify(click);
    layer.Notify(focus);
    ASSERT_EQ(list.Queue().size(), 2u);
    const CGUIMessage& m = list.Queue()[0];
    EXPECT_EQ(m.number, 0);
    EXPECT_EQ(m.valueA, -1);
    EXPECT_EQ(m.valueB, -1);
    EXPECT_EQ(m.code, kEventMouseClick);
    EXPECT_EQ(m.variables, (std::vector<V>{V::Int(3), V::Int(4), V::Int(1)}));
    // The number is padded on the left, each record ends in CRLF, and an event without variables
    // still prints its brackets.
    EXPECT_EQ(list.Dump(false), "         0 : MouseClick(3, 4, 1)\r\n         0 : Focus()\r\n");
}

}  // namespace
}  // namespace partsengine
