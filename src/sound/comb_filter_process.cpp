/*
 * Adds to each sample the output from m_delay frames earlier, scaled by the feedback ratio, and
 * works in place. Both entry points go through Run, which carries the last outputs over in a
 * history so that consecutive blocks join without a break. Mono calls share the left channel's
 * history.
 */
#include "sound/comb_filter_process.h"

#include <algorithm>

namespace tamber {

CCombFilterProcess::CCombFilterProcess(int delay, float inputRatio, float feedbackRatio)
    : m_delay(delay), m_inputRatio(inputRatio), m_feedbackRatio(feedbackRatio)
{
}

int CCombFilterProcess::GetTailLength(int)
{
    return static_cast<int>(FeedbackDecayLength(m_feedbackRatio, m_delay));
}

void CCombFilterProcess::Run(std::vector<float>& samples, int maxFrames, std::vector<float>& history) const
{
    const std::size_t m = samples.size();
    if (maxFrames > 0 && m < static_cast<std::size_t>(maxFrames)) {
        samples.resize(static_cast<std::size_t>(maxFrames), 0.0f);
    }
    const std::size_t d = static_cast<std::size_t>(m_delay);
    const std::size_t total = samples.size();
    // y[i - d] before this call comes from the history, whose last entry is y[-1].
    auto earlier = [&](std::size_t i) -> float {
        if (i >= d) {
            return samples[i - d];
        }
        // With a delay of 5 and 4 entries of history, frame 0 has back = 5 and gets 0, while frame
        // 1 has back = 4 and reads history[0].
        const std::size_t back = d - i;
        return back <= history.size() ? history[history.size() - back] : 0.0f;
    };
    for (std::size_t i = 0; i < m; ++i) {
        samples[i] = m_inputRatio * samples[i] + m_feedbackRatio * earlier(i);
    }
    for (std::size_t i = m; i < total; ++i) {
        samples[i] = m_feedbackRatio * earlier(i);
    }
    if (total >= d) {
        history.assign(samples.end() - static_cast<std::ptrdiff_t>(d), samples.end());
    } else {
        // A block shorter than the delay is appended and the oldest entries go: with delay 5,
        // history 4 and block 3, kept is 7, so 2 are erased and 5 remain.
        const std::size_t kept = history.size() + total;
        if (kept > d) {
            history.erase(history.begin(), history.begin() + static_cast<std::ptrdiff_t>(kept - d));
        }
        history.insert(history.end(), samples.begin(), samples.end());
    }
}

void CCombFilterProcess::Process(std::vector<float>& samples, int maxFrames)
{
    Run(samples, maxFrames, m_leftHistory);
}

void CCombFilterProcess::ProcessStereo(std::vector<float>& left, std::vector<float>& right, int maxFrames)
{
    Run(left, maxFrames, m_leftHistory);
    Run(right, maxFrames, m_rightHistory);
}

}  // namespace tamber
