#pragma once

#include <cstdint>
#include <ctime>

namespace testsupport {

// The processor time the calling thread has used, in milliseconds. Tests that bound how much work a
// call does read this rather than a wall clock: a busy machine stretches the wall time of a call,
// not the work it does.
inline std::uint64_t ThreadCpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000u +
           static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
}

}  // namespace testsupport
