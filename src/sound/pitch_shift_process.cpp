#include "sound/pitch_shift_process.h"

#include <cmath>

namespace tamber {

void OverlapAddWindow(std::vector<float>& output, const std::vector<float>& input, std::int64_t sourceStart,
                      std::int64_t outputStart, int window, int fade, float readRate)
{
    const auto inputSize = static_cast<std::int64_t>(input.size());
    const auto outputSize = static_cast<std::int64_t>(output.size());
    const float fadeFrames = static_cast<float>(fade);
    for (int i = 0; i < window; ++i) {
        const std::int64_t to = outputStart + i;
        if (to < 0) {
            continue;
        }
        if (to >= outputSize) {
            break;
        }
        const float offset = static_cast<float>(i) * readRate;
        // Past any vector either way; also keeps the conversion defined.
        if (!(offset > -4.0e9f && offset < 4.0e9f)) {
            continue;
        }
        const std::int64_t from = sourceStart + static_cast<std::int64_t>(offset);
        if (from < 0 || from >= inputSize) {
            continue;
        }
        float weight = 1.0f;
        if (i < fade) {
            weight = std::sqrt(static_cast<float>(i) / fadeFrames);
        } else if (i >= window - fade) {
            weight = std::sqrt(1.0f - static_cast<float>(i - (window - fade)) / fadeFrames);
        }
        output[static_cast<std::size_t>(to)] += input[static_cast<std::size_t>(from)] * weight;
    }
}

void CPitchShiftProcess::Process(std::vector<float>& samples, int)
{
    if (m_readRate == 1.0f) {
        return;
    }
    const std::vector<float> copy = samples;
    samples.assign(copy.size(), 0.0f);
    const std::int64_t hop = m_window - m_fade;
    const std::int64_t windows = static_cast<std::int64_t>(copy.size()) / hop + 1;
    for (std::int64_t n = 0; n < windows; ++n) {
        const std::int64_t start = n * hop - m_fade;
        OverlapAddWindow(samples, copy, start, start, m_window, m_fade, m_readRate);
    }
}

void CPitchShiftProcess::ProcessStereo(std::vector<float>& left, std::vector<float>& right, int maxFrames)
{
    Process(left, maxFrames);
    Process(right, maxFrames);
}

}  // namespace tamber
