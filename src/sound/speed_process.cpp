/*
 * Changes a sound's speed by lengthening the vector when the sound is slowed, then refilling it
 * from a copy read at a different step, so pitch moves together with length.
 */
#include "sound/speed_process.h"

#include <algorithm>
#include <cmath>

#include "sound/time_stretch_process.h"

namespace tamber {

int CSpeedProcess::GetTailLength(int sourceFrames)
{
    return LengtheningTail(sourceFrames, m_lengthFactor);
}

void CSpeedProcess::Process(std::vector<float>& samples, int maxFrames)
{
    const float q = m_lengthFactor;
    if (q == 1.0f) {
        return;
    }
    const std::vector<float> copy = samples;
    Lengthen(samples, GetTailLength(static_cast<int>(copy.size())), maxFrames);
    // With less room than the tail the slowed sound is cut at the vector's end.
    const float wanted = static_cast<float>(copy.size()) * q;
    const std::size_t n =
        wanted < static_cast<float>(samples.size()) ? static_cast<std::size_t>(wanted) : samples.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Takes the nearest earlier frame, without interpolation: at q = 2 output frame 7 reads
        // source 3, and at q = 0.5 it reads 14.
        const auto from = static_cast<std::size_t>(static_cast<float>(i) / q);
        samples[i] = from < copy.size() ? copy[from] : 0.0f;
    }
    // A shortened sound keeps its vector size: 100 frames at q = 0.5 leave 50 to 99 silent.
    std::fill(samples.begin() + static_cast<std::ptrdiff_t>(n), samples.end(), 0.0f);
}

void CSpeedProcess::ProcessStereo(std::vector<float>& left, std::vector<float>& right, int maxFrames)
{
    Process(left, maxFrames);
    Process(right, maxFrames);
}

}  // namespace tamber
