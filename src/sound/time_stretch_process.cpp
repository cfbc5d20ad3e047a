#include "sound/time_stretch_process.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "sound/pitch_shift_process.h"

namespace tamber {

int LengtheningTail(int sourceFrames, float factor)
{
    if (!(factor >= 1.0f) || sourceFrames <= 0) {
        return 0;
    }
    const float product = static_cast<float>(sourceFrames) * factor;
    const double longest = static_cast<double>(INT_MAX);
    const double frames = product < longest ? std::trunc(static_cast<double>(product)) : longest;
    const double tail = frames - static_cast<double>(sourceFrames);
    return tail > 0.0 ? static_cast<int>(tail) : 0;
}

int CTimeStretchProcess::GetTailLength(int sourceFrames)
{
    return LengtheningTail(sourceFrames, m_ratio);
}

void CTimeStretchProcess::Process(std::vector<float>& samples, int maxFrames)
{
    std::vector<float> source;
    Stretch(samples, maxFrames, source);
}

void CTimeStretchProcess::ProcessStereo(std::vector<float>& left, std::vector<float>& right, int maxFrames)
{
    // The scratch vector hands the first channel's storage to the second.
    std::vector<float> source;
    Stretch(left, maxFrames, source);
    Stretch(right, maxFrames, source);
}

void CTimeStretchProcess::Stretch(std::vector<float>& samples, int maxFrames,
                                  std::vector<float>& source) const
{
    if (m_ratio == 1.0f) {
        return;
    }
    // The input moves to `source` without a copy and the output is made in
    // the storage `source` held: for a second channel that is the first one's
    // input, already sized for the tail, so a stereo sound takes one fresh
    // output buffer, not two (a whole sound is large, and fresh pages cost).
    source.clear();
    source.swap(samples);
    const std::int64_t room =
        std::max<std::int64_t>(std::int64_t{maxFrames} - static_cast<std::int64_t>(source.size()), 0);
    const std::int64_t added =
        std::min<std::int64_t>(LengtheningTail(static_cast<int>(source.size()), m_ratio), room);
    const std::size_t length = source.size() + static_cast<std::size_t>(added);
    ReserveSamples(samples, length);
    samples.assign(length, 0.0f);
    const std::int64_t hop = m_window - m_fade;
    const std::int64_t windows = static_cast<std::int64_t>(samples.size()) / hop + 1;
    const float readStep = 1.0f / m_ratio;
    const std::vector<float> weights = WindowWeights(m_window, m_fade);
    for (std::int64_t n = 0; n < windows; ++n) {
        const std::int64_t outputStart = n * hop - m_fade;
        const float from = static_cast<float>(outputStart) * readStep;
        // A source position beyond any vector adds nothing.
        if (!(from > -4.0e18f && from < 4.0e18f)) {
            continue;
        }
        OverlapAddWeighted(samples, source, static_cast<std::int64_t>(from), outputStart, weights, 1.0f);
    }
}

}  // namespace tamber
