/*
 * Checks key polling, auto-repeat, double-click timing and the text box helpers with scripted
 * input and hand-fed milliseconds, so nothing waits on a real clock. The key tests set the fields
 * of a fake input, run frames on a CKey and compare the code lists of each poll. The fake is never
 * passed along: constructing it is enough for the code under test to read it. Double clicks are
 * fed to a worker whose events reach a recording observer.
 */
#include "parts/core/key_state.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "fake_parts_input.h"
#include "parts/core/draw_transform.h"
#include "parts/core/parts_events.h"

namespace partsengine {
namespace {

using testing::CFakePartsInput;
using Codes = std::vector<int32_t>;

struct SFrame {
    Codes pressed, released, down, repeat;
};

// One frame as an owner runs it: the repeat time grows, then the poll.
SFrame Frame(CKey& key, int32_t ms)
{
    SFrame f;
    key.AdvanceRepeatTime(ms);
    key.Poll(f.pressed, f.released, f.down, f.repeat);
    return f;
}

TEST(KeyStateTest, HeldKeyTriggersOnceAndRepeatsOnlyAfterTheDelay)
{
    CFakePartsInput input;
    CKey key;
    input.keys = {'A'};
    int presses = 0;
    for (int i = 0; i < 10; ++i) {
        SFrame f = Frame(key, 16);
        EXPECT_EQ(f.pressed, i == 0 ? Codes{'A'} : Codes{}) << i;
        EXPECT_EQ(f.down, Codes{'A'});
        presses += static_cast<int>(f.repeat.size());
    }
    EXPECT_EQ(presses, 1);

    // Frames of exactly 500 ms: equalling the delay is not enough.
    CKey slow;
    input.keys = {'B'};
    std::vector<size_t> repeats;
    for (int i = 0; i < 4; ++i) {
        repeats.push_back(Frame(slow, 500).repeat.size());
    }
    // The press itself counts as a repeat. After it 500 ms is not past the delay but 1000 is, and
    // from then on a shorter interval applies, so the fourth frame repeats as well.
    EXPECT_EQ(repeats, (std::vector<size_t>{1, 0, 1, 1}));

    input.keys.clear();
    SFrame up = Frame(slow, 16);
    EXPECT_EQ(up.released, Codes{'B'});
    EXPECT_TRUE(up.down.empty());
}

TEST(KeyStateTest, ASecondKeyRestartsTheDelayForBoth)
{
    CFakePartsInput input;
    CKey key;
    input.keys = {13};
    Frame(key, 16);
    EXPECT_TRUE(Frame(key, 400).repeat.empty());
    input.keys = {13, 32};
    SFrame second = Frame(key, 16);
    EXPECT_EQ(second.pressed, Codes{32});
    EXPECT_EQ(second.repeat, Codes{32});
    // 416 ms after the first press, yet only 100 after the second: nothing.
    EXPECT_TRUE(Frame(key, 100).repeat.empty());
    // The second press set the time back to zero, so 100 + 401 = 501 passes the delay for both
    // keys. The interval that follows is exclusive too: 80 ms gives nothing, 81 does.
    EXPECT_EQ(Frame(key, 401).repeat, (Codes{13, 32}));
    EXPECT_TRUE(Frame(key, 80).repeat.empty());
    EXPECT_EQ(Frame(key, 1).repeat, (Codes{13, 32}));
}

TEST(KeyStateTest, UntrackedKeysInactiveWindowAndNoInput)
{
    CFakePartsInput input;
    CKey key;
    input.keys = {121, 135, 108, 120, 1};
    // Codes 108, 121 and 135 are down but go unreported; the others are expected in ascending
    // order.
    EXPECT_EQ(Frame(key, 16).pressed, (Codes{1, 120}));

    // Losing the window or the input releases the held keys. The frame run after each return
    // presses them again, so the next check has something to release.
    input.active = false;
    SFrame inactive = Frame(key, 16);
    EXPECT_EQ(inactive.released, (Codes{1, 120}));
    EXPECT_TRUE(inactive.down.empty());

    input.active = true;
    Frame(key, 16);
    input.connected = false;
    EXPECT_EQ(Frame(key, 16).released, (Codes{1, 120}));

    input.connected = true;
    Frame(key, 16);
    Codes held;
    key.ReleaseHeld(held);
    EXPECT_EQ(held, (Codes{1, 120}));
    // ReleaseHeld also forgets what it hands over, so keys that never went up are pressed anew in
    // the next poll.
    EXPECT_EQ(Frame(key, 16).pressed, (Codes{1, 120}));

    // A button taken as already down gives no press.
    CKey started;
    started.SetPreviousState(1, true);
    EXPECT_EQ(Frame(started, 16).pressed, Codes{120});
}

class CClickRecorder : public IEventObserver {
public:
    void OnEvent(IEventSender*, IEventArgs* args) override
    {
        auto* d = dynamic_cast<SMouseDoubleClickEventArgs*>(args);
        // The fatal assertion returns from this method, so an event of another type never reaches
        // the dereference below.
        ASSERT_NE(d, nullptr);
        doubles.push_back({d->x, d->y, d->button});
    }
    std::vector<Codes> doubles;
};

TEST(DoubleClickTest, ClicksWithin500MsDoubleAndThreeMakeOne)
{
    struct Case {
        std::vector<int32_t> gaps;  // ms before each click after the first
        size_t doubles;
    };
    // The 500 ms limit is inclusive. A double click uses up both of its clicks, so three quick
    // ones make one double and four make two. A click that comes too late starts a new pair, as in
    // 600 then 100.
    for (const Case& c : {Case{{500}, 1}, Case{{501}, 0}, Case{{0}, 1}, Case{{100, 100}, 1},
                          Case{{100, 100, 100}, 2}, Case{{600, 100}, 1}}) {
        CEventSubject subject;
        CClickRecorder r;
        subject.AddObserver(&r);
        CPartsDoubleClickWorker worker(subject);
        worker.Advance(16);
        worker.OnClick(7, 8);
        for (int32_t gap : c.gaps) {
            worker.Advance(gap);
            worker.OnClick(7, 8);
        }
        EXPECT_EQ(r.doubles.size(), c.doubles) << c.gaps.size();
        if (!r.doubles.empty()) {
            EXPECT_EQ(r.doubles[0], (Codes{7, 8, 1}));
        }
    }
}

// Hours of hovering or a huge elapsed value must not wrap a counter into
// the double-click window or below zero.
TEST(DoubleClickTest, CountersSaturateInsteadOfWrapping)
{
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    EXPECT_EQ(AddMilliseconds(kMax - 5, 16), kMax);
    EXPECT_EQ(AddMilliseconds(std::numeric_limits<int32_t>::min() + 5, -16),
              std::numeric_limits<int32_t>::min());
    EXPECT_EQ(AddMilliseconds(10, 6), 16);

    CEventSubject subject;
    CClickRecorder r;
    subject.AddObserver(&r);
    CPartsDoubleClickWorker worker(subject);
    worker.OnClick(0, 0);
    for (int i = 0; i < 3; ++i) {
        worker.Advance(kMax);
    }
    // Plain 32-bit addition would already have turned two of these steps into -2.
    EXPECT_EQ(worker.GetCounter(), kMax);
    worker.OnClick(0, 0);
    EXPECT_TRUE(r.doubles.empty());
    worker.Advance(-1);
    EXPECT_EQ(worker.GetCounter(), kNoPendingClick);

    CFakePartsInput input;
    CKey key;
    input.keys = {'A'};
    Frame(key, 16);
    key.AdvanceRepeatTime(kMax);
    key.AdvanceRepeatTime(kMax);
    EXPECT_EQ(key.GetRepeatTime(), kMax);
    EXPECT_EQ(Frame(key, 0).repeat, Codes{'A'});
}

TEST(KeyStateTest, TextBoxFunctionsDivideByTheDisplayScale)
{
    int32_t x = -1, y = -1;
    EXPECT_FALSE(GetCursorPosInView(x, y));
    EXPECT_EQ(GetInputText(), "");
    CFakePartsInput input;
    input.x = 201;
    input.y = -7;
    SetPartsDisplayScale(2.0f);
    EXPECT_TRUE(GetCursorPosInView(x, y));
    // The division drops the fraction toward zero: -7 / 2 gives -3, where rounding down would give
    // -4.
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, -3);
    // The scale outlives this test, so it has to go back to 1.
    SetPartsDisplayScale(1.0f);
    input.cursorAvailable = false;
    EXPECT_FALSE(GetCursorPosInView(x, y));
    input.text = "abc";
    EXPECT_EQ(GetInputText(), "abc");
    EnableInputMethod();
    EXPECT_TRUE(input.inputMethodOn);
}

}  // namespace
}  // namespace partsengine
