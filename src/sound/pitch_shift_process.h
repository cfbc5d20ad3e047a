// Granular pitch change: overlapping windows each read the source at another
// speed from their own position, so the length and timing stay.
#pragma once

#include <cstdint>
#include <vector>

#include "sound/filter_process.h"

namespace tamber {

// Adds `window` frames of `input`, read from `sourceStart` at `readRate` frames
// per frame, into `output` from `outputStart`, faded in and out over `fade`
// frames with square-root ramps (an equal-power crossfade between windows).
// Frames outside either vector are skipped. Needs 0 < fade < window.
void OverlapAddWindow(std::vector<float>& output, const std::vector<float>& input, std::int64_t sourceStart,
                      std::int64_t outputStart, int window, int fade, float readRate);

// The fade ramps of OverlapAddWindow, made once for many windows.
std::vector<float> WindowWeights(int window, int fade);
// to[i] += from[i] * weights[i] for i below count, over arrays that do not
// overlap; vectorised, with the same result as the plain loop.
void AddWeighted(float* to, const float* from, const float* weights, std::size_t count);
// OverlapAddWindow with the ramps of WindowWeights.
void OverlapAddWeighted(std::vector<float>& output, const std::vector<float>& input, std::int64_t sourceStart,
                        std::int64_t outputStart, const std::vector<float>& weights, float readRate);

class CPitchShiftProcess : public common::SuicideRefCounter<IFilterProcess> {
public:
    // Needs a finite rate above 0 and 0 < fade < window.
    CPitchShiftProcess(float readRate, int window, int fade)
        : m_readRate(readRate), m_window(window), m_fade(fade)
    {
    }

    void Process(std::vector<float>& samples, int maxFrames) override;
    void ProcessStereo(std::vector<float>& left, std::vector<float>& right, int maxFrames) override;
    int GetTailLength(int) override { return 0; }
    bool IsStereoOnly() override { return false; }

private:
    float m_readRate;
    int m_window;
    int m_fade;
};

}  // namespace tamber
