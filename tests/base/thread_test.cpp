/*
 * Plays the thread wrappers against real threads: the re-entrant section, the auto-reset event,
 * the joining thread handle and the wait for a process. Routines are often lambdas that capture
 * the test's locals by reference, so a handle or an event has to hold the test back until the
 * thread has finished with them. Short timeouts show that something stays blocked; the 30-second
 * ones turn a hang into a failure.
 */
#include "base/thread.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

using thread::CCriticalLock;
using thread::CCriticalSection;
using thread::CEvent;
using thread::CThread;

TEST(CriticalSectionTest, OwnerMayReenterWhileOthersWaitForTheLastUnlock)
{
    CCriticalSection section;
    std::atomic<bool> entered{false};
    section.Lock();
    section.Lock();

    CThread other;
    ASSERT_TRUE(other.Start([&] {
        section.Lock();
        entered = true;
        section.Unlock();
        return 0u;
    }));
    // The owner holds two levels, so this unlock leaves one and the other thread must still be
    // blocked when the 20 ms run out.
    section.Unlock();
    EXPECT_FALSE(other.Wait(20));
    EXPECT_FALSE(entered);

    section.Unlock();
    other.Join();
    EXPECT_TRUE(entered);
}

TEST(CriticalSectionTest, EarlyUnlockOfAScopedLockFreesTheSection)
{
    CCriticalSection section;
    CCriticalLock lock(section);
    // lock stays in scope to the end of the test, so this early unlock is what lets the other
    // thread in.
    lock.Unlock();

    CThread other;
    ASSERT_TRUE(other.Start([&] {
        CCriticalLock inner(section);
        return 0u;
    }));
    EXPECT_TRUE(other.Wait(30000));
}

TEST(EventTest, SignalIsConsumedByOneWait)
{
    CEvent event;
    ASSERT_TRUE(event.Create());
    EXPECT_FALSE(event.Wait(0));
    event.Set();
    // The first wait takes the signal with it, so the poll after it finds the event unsignalled
    // again.
    EXPECT_TRUE(event.Wait(0));
    EXPECT_FALSE(event.Wait(0));

    event.Set();
    event.Reset();
    EXPECT_FALSE(event.Wait(0));
}

TEST(EventTest, RecreatingDropsAPendingSignal)
{
    CEvent event;
    ASSERT_TRUE(event.Create());
    event.Set();
    // A second Create gives a fresh, unsignalled event, so create it before any thread may signal
    // it.
    ASSERT_TRUE(event.Create());
    EXPECT_FALSE(event.Wait(0));
}

TEST(EventTest, ClosedEventNeverSignals)
{
    CEvent event;
    event.Set();
    EXPECT_FALSE(event.Wait(0));
    ASSERT_TRUE(event.Create());
    event.Close();
    EXPECT_FALSE(event.IsCreated());
    event.Set();
    EXPECT_FALSE(event.Wait(10));
}

TEST(EventTest, WaitWakesWhenAnotherThreadSignals)
{
    CEvent event;
    ASSERT_TRUE(event.Create());
    // Declared after event, so it is destroyed, and its thread joined, before the event goes away.
    CThread signaller;
    ASSERT_TRUE(signaller.Start([&] {
        thread::Sleep(10);
        event.Set();
        return 0u;
    }));
    EXPECT_TRUE(event.Wait());
}

TEST(EventTest, WaitAnyTakesTheFirstSignalledInListOrderOnly)
{
    CEvent first;
    CEvent second;
    ASSERT_TRUE(first.Create());
    ASSERT_TRUE(second.Create());
    first.Set();
    second.Set();

    // With both signalled the lower index wins and loses its signal; second keeps its own for the
    // next call, and the third call times out with -1.
    EXPECT_EQ(CEvent::WaitAny({&first, &second}, 0), 0);
    EXPECT_EQ(CEvent::WaitAny({&first, &second}, 0), 1);
    EXPECT_EQ(CEvent::WaitAny({&first, &second}, 10), -1);
}

TEST(EventTest, WaitAnyIgnoresMissingEventsAndWakesOnALaterSignal)
{
    CEvent closed;
    CEvent live;
    ASSERT_TRUE(live.Create());
    CThread signaller;
    ASSERT_TRUE(signaller.Start([&] {
        thread::Sleep(10);
        live.Set();
        return 0u;
    }));
    // The null and the closed event are passed over but keep their places, so live is still index
    // 2.
    EXPECT_EQ(CEvent::WaitAny({nullptr, &closed, &live}), 2);
    EXPECT_FALSE(live.Wait(0));
}

unsigned StoreArgument(void* argument)
{
    *static_cast<int*>(argument) = 42;
    return 7;
}

TEST(ThreadTest, RunsTheRoutineWithItsArgument)
{
    int value = 0;
    {
        CThread worker;
        ASSERT_TRUE(worker.Start(StoreArgument, &value));
    }
    EXPECT_EQ(value, 42);
    CThread none;
    EXPECT_FALSE(none.Start(nullptr, &value));
    EXPECT_FALSE(none.IsStarted());
}

TEST(ThreadTest, DestructionWaitsForTheThreadToReturn)
{
    std::atomic<bool> returned{false};
    CEvent release;
    ASSERT_TRUE(release.Create());
    {
        CThread worker;
        // Held until the test has seen it run; the sleep after only gives a
        // handle that did not wait the time to be caught.
        ASSERT_TRUE(worker.Start([&] {
            release.Wait();
            thread::Sleep(30);
            returned = true;
            return 0u;
        }));
        EXPECT_TRUE(worker.IsRunning());
        release.Set();
    }
    EXPECT_TRUE(returned);
}

TEST(ThreadTest, StartingAgainJoinsThePreviousThreadFirst)
{
    std::atomic<int> finished{0};
    CThread worker;
    ASSERT_TRUE(worker.Start([&] {
        thread::Sleep(20);
        finished = 1;
        return 0u;
    }));
    ASSERT_TRUE(worker.Start([&] {
        // Stores 2 if the first routine had already stored 1; a second Start that did not join
        // could find 0 here and store -1.
        finished = finished == 1 ? 2 : -1;
        return 0u;
    }));
    worker.Join();
    EXPECT_EQ(finished, 2);
    EXPECT_FALSE(worker.IsRunning());
}

TEST(ThreadTest, HandleDestroyedOnItsOwnThreadLetsTheThreadFinish)
{
    auto* worker = new CThread;
    CEvent done;
    ASSERT_TRUE(done.Create());
    ASSERT_TRUE(worker->Start([&] {
        // A thread cannot join itself, so waiting on its own handle answers false and the delete
        // lets it run on. Nothing may touch worker after that; done belongs to the test.
        EXPECT_TRUE(worker->IsCurrentThread());
        EXPECT_FALSE(worker->Wait(0));
        delete worker;
        done.Set();
        return 0u;
    }));
    EXPECT_TRUE(done.Wait(30000));
}

TEST(ProcessWaitTest, ProcessThatCannotBeWatchedCountsAsEnded)
{
    int pumped = 0;
    EXPECT_TRUE(WaitForProcessExit(0, [&] { ++pumped; }));
    EXPECT_TRUE(WaitForProcessExit(0xFFFFFFFFu, [&] { ++pumped; }));
    EXPECT_EQ(pumped, 0);
}

}  // namespace
