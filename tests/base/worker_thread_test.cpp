/*
 * Checks a job queue served by one worker thread: the order of jobs, stopping and restarting,
 * clearing, cancelling, waiting for idle and who holds the references. Jobs write what they did
 * into a shared journal. A gated job parks the worker inside Run, so a test can wait for started,
 * act on the queue while the worker is known to be busy, and then open the gate. Pushing hands the
 * creator's reference to the queue, so the tests do not release pushed jobs.
 */
#include "base/worker_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using thread::CEvent;
using thread::CThread;
using thread::CWorkerQueueThread;

// What the jobs of one test did, in the order they did it.
struct SJournal {
    // Guards the three vectors, which are written on the worker's thread. destroyed is atomic, so
    // a test can read it without the lock.
    std::mutex mutex;
    std::vector<int> ran;
    std::vector<std::thread::id> runThreads;
    std::vector<std::thread::id> destroyThreads;
    std::atomic<int> destroyed{0};

    std::vector<int> Ran()
    {
        std::lock_guard lock(mutex);
        return ran;
    }
};

// A job that logs its id; given a gate, it first signals started and waits for the gate.
class CRecordingJob : public common::SuicideRefCounter<IWorkerThread> {
public:
    CRecordingJob(SJournal& journal, int id, CEvent* started = nullptr, CEvent* gate = nullptr)
        : m_journal(journal), m_id(id), m_started(started), m_gate(gate)
    {
    }
    // Runs on whichever thread drops the last reference, and logs that thread. The entry goes in
    // before the count rises, so whoever sees the count finds the entry too.
    ~CRecordingJob() override
    {
        {
            std::lock_guard lock(m_journal.mutex);
            m_journal.destroyThreads.push_back(std::this_thread::get_id());
        }
        ++m_journal.destroyed;
    }

    void Run() override
    {
        // started is set before the wait and the id is logged after it, so a job held at the gate
        // counts as running but is not yet in Ran().
        if (m_started != nullptr) {
            m_started->Set();
        }
        if (m_gate != nullptr) {
            m_gate->Wait();
        }
        std::lock_guard lock(m_journal.mutex);
        m_journal.ran.push_back(m_id);
        m_journal.runThreads.push_back(std::this_thread::get_id());
    }

private:
    SJournal& m_journal;
    int m_id;
    CEvent* m_started;
    CEvent* m_gate;
};

class WorkerQueueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(started.Create());
        ASSERT_TRUE(gate.Create());
    }

    CRecordingJob* Job(int id) { return new CRecordingJob(journal, id); }
    CRecordingJob* GatedJob(int id) { return new CRecordingJob(journal, id, &started, &gate); }

    // Opens the gate from another thread after a short delay, for calls that
    // block until the gated job has finished.
    void OpenGateSoon()
    {
        ASSERT_TRUE(opener.Start([this] {
            thread::Sleep(20);
            gate.Set();
            return 0u;
        }));
    }

    // Jobs and the opener's thread refer to the members here. opener comes last so that it is
    // destroyed, and joined, first; the queues are locals of the test bodies and are gone before
    // that.
    SJournal journal;
    CEvent started;
    CEvent gate;
    CThread opener;
};

TEST_F(WorkerQueueTest, RunsJobsInPushOrderOnOneWorkerThread)
{
    CWorkerQueueThread queue;
    ASSERT_TRUE(queue.Start());
    EXPECT_TRUE(queue.IsRunning());
    queue.Push(Job(1));
    // The null in the range is skipped: four jobs run, not five.
    queue.PushRange({Job(2), nullptr, Job(3)});
    queue.Push(Job(4));
    queue.WaitIdle();

    EXPECT_EQ(journal.Ran(), (std::vector<int>{1, 2, 3, 4}));
    ASSERT_EQ(journal.runThreads.size(), 4u);
    EXPECT_NE(journal.runThreads[0], std::this_thread::get_id());
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(journal.runThreads[i], journal.runThreads[0]);
        EXPECT_EQ(journal.destroyThreads[i], journal.runThreads[0]) << "the queue held the last reference";
    }
}

TEST_F(WorkerQueueTest, StopLetsTheRunningJobFinishAndKeepsTheRestQueued)
{
    CWorkerQueueThread queue;
    ASSERT_TRUE(queue.Start());
    queue.Push(GatedJob(1));
    queue.Push(Job(2));
    queue.Push(Job(3));
    // From here on job 1 is known to be running, with 2 and 3 still queued. Without this wait Stop
    // could come before the worker had taken job 1.
    ASSERT_TRUE(started.Wait(30000));

    CThread stopper;
    ASSERT_TRUE(stopper.Start([&] {
        queue.Stop();
        return 0u;
    }));
    // Stop must block on the running job; the margin lets it signal the worker first.
    EXPECT_FALSE(stopper.Wait(50));
    gate.Set();
    stopper.Join();

    EXPECT_FALSE(queue.IsRunning());
    EXPECT_EQ(journal.Ran(), (std::vector<int>{1}));
    EXPECT_EQ(journal.destroyed, 1);
    // Jobs 2 and 3 are still queued, but a stopped queue has no worker to run them, so waiting for
    // them would hang; WaitIdle returns instead.
    queue.WaitIdle();

    // A restart picks up what Stop left in the queue, in the old order.
    ASSERT_TRUE(queue.Start());
    queue.WaitIdle();
    EXPECT_EQ(journal.Ran(), (std::vector<int>{1, 2, 3}));
}

TEST_F(WorkerQueueTest, DestroyingAStoppedQueueReleasesQueuedJobsWithoutRunningThem)
{
    {
        CWorkerQueueThread queue;
        queue.Push(Job(1));
        queue.Push(Job(2));
        EXPECT_FALSE(queue.IsRunning());
    }
    EXPECT_TRUE(journal.Ran().empty());
    EXPECT_EQ(journal.destroyed, 2);
}

TEST_F(WorkerQueueTest, ClearQueueDropsQueuedJobsAndLeavesTheRunningOneWhilePendingTellsBoth)
{
    CWorkerQueueThread queue;
    EXPECT_FALSE(queue.IsWorkPending());
    ASSERT_TRUE(queue.Start());
    queue.Push(GatedJob(1));
    queue.Push(Job(2));
    queue.Push(Job(3));
    ASSERT_TRUE(started.Wait(30000));
    EXPECT_TRUE(queue.IsWorkPending());

    queue.ClearQueue();
    // ClearQueue has released jobs 2 and 3 by the time it returns, while the worker is still held
    // in job 1.
    EXPECT_EQ(journal.destroyed, 2);
    EXPECT_TRUE(queue.IsWorkPending()) << "the running job is still pending";
    gate.Set();
    queue.WaitIdle();
    EXPECT_FALSE(queue.IsWorkPending());
    EXPECT_EQ(journal.Ran(), (std::vector<int>{1}));
}

TEST_F(WorkerQueueTest, CancelTakesAQueuedJobOutWithoutRunningIt)
{
    CWorkerQueueThread queue;
    ASSERT_TRUE(queue.Start());
    queue.Push(GatedJob(1));
    // Kept to name the job to Cancel. The queue holds its one reference, so the pointer is dead
    // once Cancel has taken the job out.
    CRecordingJob* second = Job(2);
    queue.Push(second);
    queue.Push(Job(3));
    ASSERT_TRUE(started.Wait(30000));

    queue.Cancel(second);
    EXPECT_EQ(journal.destroyed, 1);
    gate.Set();
    queue.WaitIdle();
    EXPECT_EQ(journal.Ran(), (std::vector<int>{1, 3}));
}

TEST_F(WorkerQueueTest, CancelOfTheRunningJobReturnsAfterItsRunReturned)
{
    CWorkerQueueThread queue;
    ASSERT_TRUE(queue.Start());
    CRecordingJob* running = GatedJob(1);
    queue.Push(running);
    ASSERT_TRUE(started.Wait(30000));

    OpenGateSoon();
    queue.Cancel(running);
    // Read without WaitIdle: Cancel itself returns only after the job's Run has logged its id.
    EXPECT_EQ(journal.Ran(), (std::vector<int>{1}));
}

TEST_F(WorkerQueueTest, CancelOfAJobTheQueueNeverHeldReturnsAtOnce)
{
    CWorkerQueueThread queue;
    ASSERT_TRUE(queue.Start());
    queue.Push(GatedJob(1));
    ASSERT_TRUE(started.Wait(30000));

    CRecordingJob* stranger = Job(9);
    queue.Cancel(stranger);
    queue.Cancel(nullptr);
    EXPECT_TRUE(journal.Ran().empty()) << "returned while job 1 still blocked";
    // The queue never took this job over, so its reference is still the test's to release.
    stranger->Release();
    gate.Set();
}

TEST_F(WorkerQueueTest, JobCancellingItselfDoesNotWaitForItself)
{
    CWorkerQueueThread queue;
    ASSERT_TRUE(queue.Start());
    std::atomic<bool> finished{false};
    // Declared apart from the assignment so that the lambda can capture it by reference; it is
    // assigned before the push, so the job reads its own address. Cancel and WaitIdle called from
    // inside the job return rather than wait for that same job.
    IWorkerThread* self = nullptr;
    self = new thread::CWorkerThread([&] {
        queue.Cancel(self);
        queue.WaitIdle();
        finished = true;
    });
    queue.Push(self);
    queue.WaitIdle();
    EXPECT_TRUE(finished);
}

TEST_F(WorkerQueueTest, WaitIdleReturnsAtOnceWhenNothingCanRun)
{
    CWorkerQueueThread idle;
    ASSERT_TRUE(idle.Start());
    idle.WaitIdle();

    CWorkerQueueThread neverStarted;
    neverStarted.Push(Job(1));
    neverStarted.WaitIdle();
    EXPECT_TRUE(journal.Ran().empty());
}

TEST_F(WorkerQueueTest, StartingARunningQueueReplacesItsWorker)
{
    CWorkerQueueThread queue;
    ASSERT_TRUE(queue.Start());
    queue.Push(Job(1));
    queue.WaitIdle();
    // The queue is idle at this point, so no job is under way when the worker is exchanged; job 2
    // then runs after the second Start.
    ASSERT_TRUE(queue.Start());
    EXPECT_TRUE(queue.IsRunning());
    queue.Push(Job(2));
    queue.WaitIdle();
    EXPECT_EQ(journal.Ran(), (std::vector<int>{1, 2}));
}

// A counted target whose member function a locked job calls.
class CTarget : public common::SuicideRefCounter<IInterface> {
public:
    bool Load()
    {
        ++loads;
        return true;
    }
    int32_t Count()
    {
        // Release returns the count that is left, so the pair reads it without changing it: with
        // two holders it goes to 3 and back to 2.
        AddRef();
        return Release();
    }
    std::atomic<int> loads{0};
};

TEST_F(WorkerQueueTest, LockedJobKeepsItsTargetAliveUntilTheJobIsGone)
{
    common::CInterfacePtr<CTarget> target(new CTarget);
    CWorkerQueueThread queue;
    ASSERT_TRUE(queue.Start());
    // Holds the worker so that the locked job is still queued when the count is read.
    queue.Push(GatedJob(0));
    ASSERT_TRUE(started.Wait(30000));

    queue.Push(new thread::CLockedWorkerThread<CTarget>(target.Get(), &CTarget::Load));
    // One reference is the test's pointer, the other the queued job's. After the job has run and
    // gone the count is back to 1.
    EXPECT_EQ(target->Count(), 2);
    gate.Set();
    queue.WaitIdle();
    EXPECT_EQ(target->loads, 1);
    EXPECT_EQ(target->Count(), 1);
}

}  // namespace
