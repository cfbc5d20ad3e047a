// Parallel combs per channel, each fed the same input, their outputs summed.
#pragma once

#include <vector>

#include "sound/filter_process.h"

namespace tamber {

class CMultiCombFilterProcess : public common::SuicideRefCounter<IFilterProcess> {
public:
    CMultiCombFilterProcess(const std::vector<int>& leftTaps, const std::vector<int>& rightTaps,
                            float inputRatio, float feedbackRatio);

    // Does nothing, because the taps belong to a left or a right channel; callers learn from
    // IsStereoOnly to use ProcessStereo.
    void Process(std::vector<float>&, int) override {}
    void ProcessStereo(std::vector<float>& left, std::vector<float>& right, int maxFrames) override;
    int GetTailLength(int sourceFrames) override;
    bool IsStereoOnly() override { return true; }

private:
    static void Run(std::vector<float>& samples, int maxFrames, const FilterChain& combs);

    // Combs in the order of the taps; an empty chain makes its channel silent.
    FilterChain m_leftCombs;
    FilterChain m_rightCombs;
};

}  // namespace tamber
