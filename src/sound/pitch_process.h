// Mixers of the dry sound with copies run through sub-chains: a pitch-shifted
// voice (optionally clipped), or two differently treated voices.
#pragma once

#include <vector>

#include "sound/filter_process.h"

namespace tamber {

class CPitchProcess : public common::SuicideRefCounter<IFilterProcess> {
public:
    CPitchProcess(FilterChain pitchShift, FilterChain clip, float wetRatio, float clipRatio);

    void Process(std::vector<float>& samples, int maxFrames) override;
    void ProcessStereo(std::vector<float>& left, std::vector<float>& right, int maxFrames) override;
    int GetTailLength(int sourceFrames) override;
    bool IsStereoOnly() override { return false; }

private:
    FilterChain m_pitchShift;
    FilterChain m_clip;
    float m_wetRatio;
    // The clip chain runs only when its first clip is not at full scale.
    float m_clipRatio;
};

class CPitchDualProcess : public common::SuicideRefCounter<IFilterProcess> {
public:
    CPitchDualProcess(FilterChain first, FilterChain second, float dryRatio, float firstRatio,
                      float secondRatio);

    void Process(std::vector<float>& samples, int maxFrames) override;
    void ProcessStereo(std::vector<float>& left, std::vector<float>& right, int maxFrames) override;
    int GetTailLength(int sourceFrames) override;
    bool IsStereoOnly() override { return false; }

private:
    FilterChain m_first;
    FilterChain m_second;
    float m_dryRatio;
    float m_firstRatio;
    float m_secondRatio;
};

}  // namespace tamber
