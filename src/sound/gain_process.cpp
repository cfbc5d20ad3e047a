/*
 * Multiplies the samples in place by a fixed factor; stereo repeats the same pass for each
 * channel.
 */
#include "sound/gain_process.h"

namespace tamber {

void CGainProcess::Process(std::vector<float>& samples, int)
{
    for (float& sample : samples) {
        sample *= m_factor;
    }
}

void CGainProcess::ProcessStereo(std::vector<float>& left, std::vector<float>& right, int maxFrames)
{
    Process(left, maxFrames);
    Process(right, maxFrames);
}

}  // namespace tamber
