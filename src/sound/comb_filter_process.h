// Feedback comb: the resonating stage of reverbs and the echo.
#pragma once

#include <vector>

#include "sound/filter_process.h"

namespace tamber {

class CCombFilterProcess : public common::SuicideRefCounter<IFilterProcess> {
public:
    CCombFilterProcess(int delay, float inputRatio, float feedbackRatio);

    // Always fills the vector up to maxFrames: the feedback rings on into
    // whatever room the caller gives.
    void Process(std::vector<float>& samples, int maxFrames) override;
    void ProcessStereo(std::vector<float>& left, std::vector<float>& right, int maxFrames) override;
    int GetTailLength(int sourceFrames) override;
    bool IsStereoOnly() override { return false; }

private:
    void Run(std::vector<float>& samples, int maxFrames, std::vector<float>& history) const;

    int m_delay;
    float m_inputRatio;
    float m_feedbackRatio;
    // The last outputs of the previous call, at most m_delay of them.
    std::vector<float> m_leftHistory;
    std::vector<float> m_rightHistory;
};

}  // namespace tamber
