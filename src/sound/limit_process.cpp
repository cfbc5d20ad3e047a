#include "sound/limit_process.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tamber {

namespace {

// min(g x s, 1), where a gain that went bad (an infinite sample) starts over at 1.
float Recover(float gain, float step)
{
    const float next = gain * step;
    return next < 1.0f ? next : 1.0f;
}

}  // namespace

float CLimitProcess::ReleaseStep(float gain) const
{
    // No return time: the gain is back at 1 on the next sample.
    if (m_returnFrames <= 0) {
        return std::numeric_limits<float>::infinity();
    }
    const float exponent = static_cast<float>(1.0 / static_cast<double>(m_returnFrames));
    return 1.0f / std::pow(gain, exponent);
}

void CLimitProcess::Process(std::vector<float>& samples, int)
{
    const float t = m_threshold;
    // Nothing fits under a threshold of 0 or below; the gain formula would
    // divide by it.
    if (!(t > 0.0f)) {
        std::fill(samples.begin(), samples.end(), 0.0f);
        return;
    }
    float g = 1.0f;
    float s = 1.0f;
    for (float& sample : samples) {
        const float x = sample;
        g = Recover(g, s);
        const float y = x * g;
        if (y > t || y < -t) {
            g = y > t ? t / x : -(t / x);
            s = ReleaseStep(g);
            sample = x * g;
        } else {
            sample = y;
        }
    }
}

void CLimitProcess::ProcessStereo(std::vector<float>& left, std::vector<float>& right, int)
{
    const float t = m_threshold;
    if (!(t > 0.0f)) {
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        return;
    }
    const std::size_t frames = std::min(left.size(), right.size());
    float g = 1.0f;
    float s = 1.0f;
    for (std::size_t i = 0; i < frames; ++i) {
        const float xl = left[i];
        const float xr = right[i];
        g = Recover(g, s);
        const float yl = xl * g;
        const float yr = xr * g;
        const bool leftDecides = std::fabs(yl) > std::fabs(yr);
        const float y = leftDecides ? yl : yr;
        const float x = leftDecides ? xl : xr;
        if (y > t || y < -t) {
            g = t / std::fabs(x);
            s = ReleaseStep(g);
            left[i] = xl * g;
            right[i] = xr * g;
        } else {
            left[i] = yl;
            right[i] = yr;
        }
    }
    // Frames only one channel has (never so from sound data) are held to the threshold.
    for (std::size_t i = frames; i < left.size(); ++i) {
        left[i] = std::clamp(left[i], -t, t);
    }
    for (std::size_t i = frames; i < right.size(); ++i) {
        right[i] = std::clamp(right[i], -t, t);
    }
}

}  // namespace tamber
