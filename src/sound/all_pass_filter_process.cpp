/*
 * Runs samples in place through an all-pass recurrence, y = oldIn - g * x + g * oldOut, with one
 * ring of past inputs and one of past outputs per channel. The rings keep their contents between
 * calls, so successive blocks join without a break; mono sound uses the left pair.
 */
#include "sound/all_pass_filter_process.h"

namespace tamber {

CAllPassFilterProcess::CAllPassFilterProcess(int delay, float gain)
    : m_delay(delay),
      m_gain(gain),
      m_leftInput(static_cast<std::uint32_t>(delay)),
      m_leftOutput(static_cast<std::uint32_t>(delay)),
      m_rightInput(static_cast<std::uint32_t>(delay)),
      m_rightOutput(static_cast<std::uint32_t>(delay))
{
}

int CAllPassFilterProcess::GetTailLength(int)
{
    return static_cast<int>(FeedbackDecayLength(m_gain, m_delay));
}

void CAllPassFilterProcess::Run(std::vector<float>& samples, int maxFrames, SRingBuffer& input,
                                SRingBuffer& output)
{
    Lengthen(samples, GetTailLength(0), maxFrames);
    const float g = m_gain;
    for (float& sample : samples) {
        const float x = sample;
        // These are references to the slots about to be overwritten, so y must be computed before
        // either is assigned. With g = 0.5 and zeroed rings, an input of 1 gives -0.5 now and 1 +
        // 0.5 * -0.5 = 0.75 one ring length later.
        float& oldIn = input.samples[input.writeIndex & input.mask];
        float& oldOut = output.samples[output.writeIndex & output.mask];
        const float y = oldIn - g * x + g * oldOut;
        oldIn = x;
        ++input.writeIndex;
        oldOut = y;
        ++output.writeIndex;
        sample = y;
    }
}

void CAllPassFilterProcess::Process(std::vector<float>& samples, int maxFrames)
{
    Run(samples, maxFrames, m_leftInput, m_leftOutput);
}

void CAllPassFilterProcess::ProcessStereo(std::vector<float>& left, std::vector<float>& right, int maxFrames)
{
    Run(left, maxFrames, m_leftInput, m_leftOutput);
    Run(right, maxFrames, m_rightInput, m_rightOutput);
}

}  // namespace tamber
