// Schroeder all-pass: flat magnitude, smeared phase; the diffusing stage of
// reverbs.
#pragma once

#include <vector>

#include "sound/filter_process.h"
#include "sound/ring_buffer.h"

namespace tamber {

class CAllPassFilterProcess : public common::SuicideRefCounter<IFilterProcess> {
public:
    // The audible delay is the ring size, the power of two not below `delay`;
    // the tail is reckoned from `delay` itself.
    CAllPassFilterProcess(int delay, float gain);

    void Process(std::vector<float>& samples, int maxFrames) override;
    void ProcessStereo(std::vector<float>& left, std::vector<float>& right, int maxFrames) override;
    int GetTailLength(int sourceFrames) override;
    bool IsStereoOnly() override { return false; }

private:
    void Run(std::vector<float>& samples, int maxFrames, SRingBuffer& input, SRingBuffer& output);

    int m_delay;
    float m_gain;
    SRingBuffer m_leftInput;
    SRingBuffer m_leftOutput;
    SRingBuffer m_rightInput;
    SRingBuffer m_rightOutput;
};

}  // namespace tamber
