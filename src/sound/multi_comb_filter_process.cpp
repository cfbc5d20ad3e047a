/*
 * Feeds the input of a channel to all combs of that channel and adds up their outputs, so the
 * combs work side by side rather than in series. The constructor makes one comb per tap with the
 * same two ratios, and ProcessStereo sends each channel through Run with its own set.
 */
#include "sound/multi_comb_filter_process.h"

#include <algorithm>

#include "sound/comb_filter_process.h"

namespace tamber {

CMultiCombFilterProcess::CMultiCombFilterProcess(const std::vector<int>& leftTaps,
                                                 const std::vector<int>& rightTaps, float inputRatio,
                                                 float feedbackRatio)
{
    for (const int tap : leftTaps) {
        m_leftCombs.emplace_back(new CCombFilterProcess(tap, inputRatio, feedbackRatio));
    }
    for (const int tap : rightTaps) {
        m_rightCombs.emplace_back(new CCombFilterProcess(tap, inputRatio, feedbackRatio));
    }
}

int CMultiCombFilterProcess::GetTailLength(int sourceFrames)
{
    return std::max(ChainTailLength(m_leftCombs, sourceFrames), ChainTailLength(m_rightCombs, sourceFrames));
}

void CMultiCombFilterProcess::Run(std::vector<float>& samples, int maxFrames, const FilterChain& combs)
{
    // Upper bound for the length a comb may leave, as filters grow a vector no further than
    // maxFrames; a negative maxFrames counts as 0 before the unsigned cast.
    const std::size_t room =
        std::max<std::size_t>(samples.size(), static_cast<std::size_t>(std::max(maxFrames, 0)));
    // Without taps there is no comb output, so the channel turns into silence over the whole room
    // instead of passing the input through.
    if (combs.empty()) {
        samples.assign(room, 0.0f);
        return;
    }
    std::vector<float> sum(room, 0.0f);
    for (std::size_t c = 0; c + 1 < combs.size(); ++c) {
        std::vector<float> copy = samples;
        combs[c]->Process(copy, maxFrames);
        const std::size_t n = std::min(copy.size(), sum.size());
        for (std::size_t i = 0; i < n; ++i) {
            sum[i] += copy[i];
        }
    }
    // The last comb works in samples itself, which saves a copy. It must run after the others,
    // since they copy the unprocessed input.
    combs.back()->Process(samples, maxFrames);
    const std::size_t n = std::min(samples.size(), sum.size());
    for (std::size_t i = 0; i < n; ++i) {
        samples[i] += sum[i];
    }
}

void CMultiCombFilterProcess::ProcessStereo(std::vector<float>& left, std::vector<float>& right,
                                            int maxFrames)
{
    Run(left, maxFrames, m_leftCombs);
    Run(right, maxFrames, m_rightCombs);
}

}  // namespace tamber
