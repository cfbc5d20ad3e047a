// How instances and views hand work to the engine's job thread.
#pragma once

#include <utility>

#include "base/worker_thread.h"

namespace lumboengine {

// A counted job (count 1) that runs the callable.
template <class F>
IWorkerThread* MakeSceneJob(F function)
{
    return new thread::CWorkerThread<F>(std::move(function));
}

// Queues the job, adopting its reference, and starts the job thread when it
// does not run; without a thread that can run, the job runs at once.
inline void PushSceneJob(thread::CWorkerQueueThread* jobs, IWorkerThread* job)
{
    if (jobs != nullptr && (jobs->IsRunning() || jobs->Start())) {
        jobs->Push(job);
        return;
    }
    job->Run();
    job->Release();
}

// Returns once no job is queued or running.
inline void WaitForSceneJobs(thread::CWorkerQueueThread* jobs)
{
    if (jobs != nullptr) {
        jobs->WaitIdle();
    }
}

}  // namespace lumboengine
