// Reverbs: the dry sound mixed with wet paths made of other filters (combs,
// all-passes, delays) read from sub-nodes, behind a pre-delay.
#pragma once

#include <vector>

#include "sound/filter_process.h"

namespace tamber {

class CReverbProcess : public common::SuicideRefCounter<IFilterProcess> {
public:
    CReverbProcess(FilterChain reverb, FilterChain earlyReflection, float wetRatio, int preDelay);

    void Process(std::vector<float>&, int) override {}
    void ProcessStereo(std::vector<float>& left, std::vector<float>& right, int maxFrames) override;
    int GetTailLength(int sourceFrames) override;
    bool IsStereoOnly() override { return true; }

private:
    FilterChain m_reverb;
    FilterChain m_earlyReflection;
    float m_wetRatio;
    int m_preDelay;
};

// The reverb without its early-reflection path.
class CReverbNoERProcess : public common::SuicideRefCounter<IFilterProcess> {
public:
    CReverbNoERProcess(FilterChain reverb, float wetRatio, int preDelay);

    void Process(std::vector<float>&, int) override {}
    void ProcessStereo(std::vector<float>& left, std::vector<float>& right, int maxFrames) override;
    int GetTailLength(int sourceFrames) override;
    bool IsStereoOnly() override { return true; }

private:
    FilterChain m_reverb;
    float m_wetRatio;
    int m_preDelay;
};

}  // namespace tamber
