/*
 * Limits samples in place to the range from -m_threshold to m_threshold; with 0.8, 1.3 becomes
 * 0.8, -1.3 becomes -0.8 and 0.5 stays.
 */
#include "sound/clip_process.h"

namespace tamber {

void CClipProcess::Process(std::vector<float>& samples, int)
{
    const float t = m_threshold;
    for (float& sample : samples) {
        if (sample > t) {
            sample = t;
        } else if (sample < -t) {
            sample = -t;
        }
    }
}

void CClipProcess::ProcessStereo(std::vector<float>& left, std::vector<float>& right, int maxFrames)
{
    Process(left, maxFrames);
    Process(right, maxFrames);
}

}  // namespace tamber
