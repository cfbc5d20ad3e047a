// Plain resampling: faster and higher, or slower and lower.
#pragma once

#include <vector>

#include "sound/filter_process.h"

namespace tamber {

class CSpeedProcess : public common::SuicideRefCounter<IFilterProcess> {
public:
    // `lengthFactor` is 1 / the speed ratio; needs a finite factor above 0.
    explicit CSpeedProcess(float lengthFactor) : m_lengthFactor(lengthFactor) {}

    void Process(std::vector<float>& samples, int maxFrames) override;
    void ProcessStereo(std::vector<float>& left, std::vector<float>& right, int maxFrames) override;
    int GetTailLength(int sourceFrames) override;
    bool IsStereoOnly() override { return false; }

private:
    float m_lengthFactor;
};

}  // namespace tamber
