// Echoes at several fixed distances per channel.
#pragma once

#include <vector>

#include "sound/filter_process.h"
#include "sound/ring_buffer.h"

namespace tamber {

class CMultiTapDelayProcess : public common::SuicideRefCounter<IFilterProcess> {
public:
    // The taps are frames back; a tap of 0 adds the current sample again.
    CMultiTapDelayProcess(const std::vector<int>& leftTaps, const std::vector<int>& rightTaps,
                          float inputRatio, float delaySignalRatio);

    void Process(std::vector<float>&, int) override {}
    void ProcessStereo(std::vector<float>& left, std::vector<float>& right, int maxFrames) override;
    int GetTailLength(int sourceFrames) override;
    bool IsStereoOnly() override { return true; }

private:
    void Run(std::vector<float>& samples, int maxFrames, const std::vector<int>& taps,
             SRingBuffer& ring) const;

    std::vector<int> m_rightTaps;
    std::vector<int> m_leftTaps;
    float m_inputRatio;
    float m_delaySignalRatio;
    SRingBuffer m_leftRing;
    SRingBuffer m_rightRing;
};

}  // namespace tamber
