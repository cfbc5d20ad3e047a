// Peak limiter: instant attack, geometric release back to unity gain.
#pragma once

#include <vector>

#include "sound/filter_process.h"

namespace tamber {

class CLimitProcess : public common::SuicideRefCounter<IFilterProcess> {
public:
    // `returnFrames` is how long the gain takes to climb back to 1.
    CLimitProcess(float threshold, int returnFrames) : m_threshold(threshold), m_returnFrames(returnFrames) {}

    void Process(std::vector<float>& samples, int maxFrames) override;
    // One gain for both channels, so the stereo image does not wander.
    void ProcessStereo(std::vector<float>& left, std::vector<float>& right, int maxFrames) override;
    int GetTailLength(int) override { return 0; }
    bool IsStereoOnly() override { return false; }

private:
    float ReleaseStep(float gain) const;

    float m_threshold;
    int m_returnFrames;
};

}  // namespace tamber
