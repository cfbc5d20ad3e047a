/*
 * Adds earlier input samples, found at fixed distances in a ring buffer, to the scaled current
 * one. Each channel has its own taps and ring, and the ring and its write index outlast a call, so
 * a later call on the same object still hears the end of the previous input.
 */
#include "sound/multi_tap_delay_process.h"

#include <algorithm>

namespace tamber {

namespace {

// Sized by the largest tap rather than the last, so taps given out of order
// still read their own distance.
int LargestTap(const std::vector<int>& taps)
{
    int largest = 0;
    for (const int tap : taps) {
        largest = std::max(largest, tap);
    }
    return largest;
}

std::uint32_t RingLength(const std::vector<int>& taps)
{
    // One more than the largest tap, because the current sample is stored before the taps are
    // read: a tap of 3 needs the current slot and three older ones, 4 in all.
    return taps.empty() ? 1u : static_cast<std::uint32_t>(LargestTap(taps)) + 1u;
}

}  // namespace

CMultiTapDelayProcess::CMultiTapDelayProcess(const std::vector<int>& leftTaps,
                                             const std::vector<int>& rightTaps, float inputRatio,
                                             float delaySignalRatio)
    : m_rightTaps(rightTaps),
      m_leftTaps(leftTaps),
      m_inputRatio(inputRatio),
      m_delaySignalRatio(delaySignalRatio),
      m_leftRing(RingLength(leftTaps)),
      m_rightRing(RingLength(rightTaps))
{
}

int CMultiTapDelayProcess::GetTailLength(int)
{
    return std::max(LargestTap(m_leftTaps), LargestTap(m_rightTaps));
}

void CMultiTapDelayProcess::Run(std::vector<float>& samples, int maxFrames, const std::vector<int>& taps,
                                SRingBuffer& ring) const
{
    // Both channels ask for the longer side's tail, so equal lengths stay equal: largest taps of
    // 100 and 250 request 250 more frames on each.
    Lengthen(samples, std::max(LargestTap(m_leftTaps), LargestTap(m_rightTaps)), maxFrames);
    const std::uint32_t mask = ring.mask;
    float* line = ring.samples.data();
    std::uint32_t index = ring.writeIndex;
    for (float& sample : samples) {
        const float x = sample;
        // The index runs downward, so older samples lie above it and a tap is added to reach them.
        // Stepping below 0 wraps as unsigned, and the mask brings it back into the ring.
        index = (index - 1u) & mask;
        line[index] = x;
        float y = m_inputRatio * x;
        for (const int tap : taps) {
            y += line[(index + static_cast<std::uint32_t>(tap)) & mask] * m_delaySignalRatio;
        }
        sample = y;
    }
    ring.writeIndex = index;
}

void CMultiTapDelayProcess::ProcessStereo(std::vector<float>& left, std::vector<float>& right, int maxFrames)
{
    Run(left, maxFrames, m_leftTaps, m_leftRing);
    Run(right, maxFrames, m_rightTaps, m_rightRing);
}

}  // namespace tamber
