/*
 * Shifts pitch at constant length by adding overlapping windows of the source into a cleared
 * output, each read at m_readRate from its own start. Process computes the weights once and passes
 * them to OverlapAddWeighted for each window. That function hands a whole run to AddWeighted at
 * rate 1 and goes frame by frame at other rates.
 */
#include "sound/pitch_shift_process.h"

#include <algorithm>
#include <cmath>

namespace tamber {

void AddWeighted(float* __restrict to, const float* __restrict from, const float* __restrict weights,
                 std::size_t count)
{
    // Eight at a time: GCC vectorises a fixed inner loop at -O2, where a loop
    // of unknown length stays scalar. Each lane rounds its product and sum
    // alone, so the result is the scalar loop's.
    constexpr std::size_t kLanes = 8;
    std::size_t i = 0;
    for (; i + kLanes <= count; i += kLanes) {
        for (std::size_t j = i; j < i + kLanes; ++j) {
            to[j] += from[j] * weights[j];
        }
    }
    // The remaining frames, fewer than eight.
    for (; i < count; ++i) {
        to[i] += from[i] * weights[i];
    }
}

// For window 8 and fade 4 the weights are 0, 0.5, 0.71, 0.87, 1, 0.87, 0.71, 0.5. Where one
// window's falling ramp meets the next one's rising ramp, the squares of the two weights add up to
// 1.
std::vector<float> WindowWeights(int window, int fade)
{
    std::vector<float> weights(static_cast<std::size_t>(std::max(window, 0)), 1.0f);
    const float fadeFrames = static_cast<float>(fade);
    for (int i = 0; i < window; ++i) {
        if (i < fade) {
            weights[static_cast<std::size_t>(i)] = std::sqrt(static_cast<float>(i) / fadeFrames);
        } else if (i >= window - fade) {
            weights[static_cast<std::size_t>(i)] =
                std::sqrt(1.0f - static_cast<float>(i - (window - fade)) / fadeFrames);
        }
    }
    return weights;
}

void OverlapAddWeighted(std::vector<float>& output, const std::vector<float>& input, std::int64_t sourceStart,
                        std::int64_t outputStart, const std::vector<float>& weights, float readRate)
{
    const auto inputSize = static_cast<std::int64_t>(input.size());
    const auto outputSize = static_cast<std::int64_t>(output.size());
    const auto window = static_cast<std::int64_t>(weights.size());
    // At the normal rate the read offset is i itself (exact in single
    // precision below 2^24), so the frames in range form one run.
    if (readRate == 1.0f && window <= (std::int64_t{1} << 24)) {
        // Clips the window to both vectors at once. With both starts at -4, a window of 10 and
        // vectors of 100 frames, first is 4 and last is 10, so weights 4 to 9 go to output frames
        // 0 to 5.
        const std::int64_t first = std::max({std::int64_t{0}, -outputStart, -sourceStart});
        const std::int64_t last = std::min({window, outputSize - outputStart, inputSize - sourceStart});
        // A window wholly outside either vector gives last <= first; the test keeps the difference
        // from turning into a huge unsigned count.
        if (first < last) {
            AddWeighted(output.data() + (outputStart + first), input.data() + (sourceStart + first),
                        weights.data() + first, static_cast<std::size_t>(last - first));
        }
        return;
    }
    for (std::int64_t i = 0; i < window; ++i) {
        const std::int64_t to = outputStart + i;
        // The output position rises with i, so frames before the start are skipped one by one,
        // while the first one past the end finishes the loop.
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
        // The offset is truncated to a whole frame, without interpolation: at rate 1.5 the offsets
        // run 0, 1, 3, 4, 6.
        const std::int64_t from = sourceStart + static_cast<std::int64_t>(offset);
        if (from < 0 || from >= inputSize) {
            continue;
        }
        output[static_cast<std::size_t>(to)] +=
            input[static_cast<std::size_t>(from)] * weights[static_cast<std::size_t>(i)];
    }
}

void OverlapAddWindow(std::vector<float>& output, const std::vector<float>& input, std::int64_t sourceStart,
                      std::int64_t outputStart, int window, int fade, float readRate)
{
    OverlapAddWeighted(output, input, sourceStart, outputStart, WindowWeights(window, fade), readRate);
}

void CPitchShiftProcess::Process(std::vector<float>& samples, int)
{
    if (m_readRate == 1.0f) {
        return;
    }
    // The swap takes over the source without copying it; the output must start at zero because
    // windows are added to it.
    std::vector<float> copy;
    copy.swap(samples);
    samples.assign(copy.size(), 0.0f);
    // Above 0 only because fade < window; the next line divides by it. Window 1000 and fade 200
    // give a hop of 800, so 2000 frames take 2000 / 800 + 1 = 3 windows, starting at -200, 600 and
    // 1400.
    const std::int64_t hop = m_window - m_fade;
    const std::int64_t windows = static_cast<std::int64_t>(copy.size()) / hop + 1;
    const std::vector<float> weights = WindowWeights(m_window, m_fade);
    for (std::int64_t n = 0; n < windows; ++n) {
        // Starting one fade early puts the first window's rising ramp before frame 0, so the
        // output begins at full weight.
        const std::int64_t start = n * hop - m_fade;
        OverlapAddWeighted(samples, copy, start, start, weights, m_readRate);
    }
}

void CPitchShiftProcess::ProcessStereo(std::vector<float>& left, std::vector<float>& right, int maxFrames)
{
    Process(left, maxFrames);
    Process(right, maxFrames);
}

}  // namespace tamber
