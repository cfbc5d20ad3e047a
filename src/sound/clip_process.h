// Hard clipping at a fraction of full scale.
#pragma once

#include <vector>

#include "sound/filter_process.h"

namespace tamber {

// Keeps nothing between calls, so mono and stereo calls can be mixed, and clipping adds no tail.
class CClipProcess : public common::SuicideRefCounter<IFilterProcess> {
public:
    explicit CClipProcess(float threshold) : m_threshold(threshold) {}

    void Process(std::vector<float>& samples, int maxFrames) override;
    void ProcessStereo(std::vector<float>& left, std::vector<float>& right, int maxFrames) override;
    int GetTailLength(int) override { return 0; }
    bool IsStereoOnly() override { return false; }

private:
    // Used as both the upper limit t and the lower limit -t, so it has to be zero or more.
    float m_threshold;
};

}  // namespace tamber
