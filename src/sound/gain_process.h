// Scales every sample by one factor.
#pragma once

#include <vector>

#include "sound/filter_process.h"

namespace tamber {

// Carries no state from one call to the next and leaves the vector's length alone, so the tail is
// 0 and maxFrames has no effect on the result.
class CGainProcess : public common::SuicideRefCounter<IFilterProcess> {
public:
    explicit CGainProcess(float factor) : m_factor(factor) {}

    void Process(std::vector<float>& samples, int maxFrames) override;
    void ProcessStereo(std::vector<float>& left, std::vector<float>& right, int maxFrames) override;
    int GetTailLength(int) override { return 0; }
    bool IsStereoOnly() override { return false; }

private:
    float m_factor;
};

}  // namespace tamber
