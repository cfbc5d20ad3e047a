// Processor time of a benchmark case: the best of a few runs, so a busy
// moment of the machine does not decide a figure.
#pragma once

#include <algorithm>
#include <ctime>

namespace bench {

inline double ProcessMilliseconds()
{
    return static_cast<double>(std::clock()) * 1e3 / CLOCKS_PER_SEC;
}

// The shortest of the runs, in milliseconds.
template <typename F>
double BestOf(int runs, F&& run)
{
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        const double start = ProcessMilliseconds();
        run();
        best = std::min(best, ProcessMilliseconds() - start);
    }
    return best;
}

}  // namespace bench
