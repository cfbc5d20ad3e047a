/*
 * Blends dry stereo sound with wet copies that went through sub-chains and come in after a
 * pre-delay. ProcessStereo lengthens both channels by the tail, copies them, runs the chains on
 * the copies and lets Mix write the blend over the originals. CReverbProcess has two wet paths fed
 * with the same input, CReverbNoERProcess has one.
 */
#include "sound/reverb_process.h"

#include <algorithm>
#include <climits>

namespace tamber {

namespace {

int TailPlusDelay(std::int64_t tail, int preDelay)
{
    // Added in 64 bits and capped, as a long tail plus the pre-delay could overflow an int.
    return static_cast<int>(std::min<std::int64_t>(tail + preDelay, INT_MAX));
}

void RunStereoChain(const FilterChain& chain, std::vector<float>& left, std::vector<float>& right,
                    int maxFrames)
{
    // Filters work in place, one after another, so each gets the output of the one before.
    for (const auto& filter : chain) {
        filter->ProcessStereo(left, right, maxFrames);
    }
}

// out[i] = dry x out[i] + r x (sum of the wet paths at i - d); the first d
// frames of a call carry no wet signal, and wet frames past the end are dropped.
void Mix(std::vector<float>& out, const std::vector<const std::vector<float>*>& wets, float wetRatio,
         int preDelay)
{
    // A negative pre-delay counts as 0. One longer than the sound is cut to its length, which
    // leaves just the scaled dry signal.
    const std::size_t d = std::min(static_cast<std::size_t>(std::max(preDelay, 0)), out.size());
    const float dry = 1.0f - wetRatio;
    for (std::size_t i = 0; i < d; ++i) {
        out[i] *= dry;
    }
    for (std::size_t i = d; i < out.size(); ++i) {
        float wet = 0.0f;
        for (const auto* path : wets) {
            // With d = 100, output frame 250 takes wet frame 150; a path that has already ended
            // adds nothing.
            if (i - d < path->size()) {
                wet += (*path)[i - d];
            }
        }
        // Paths are summed, not averaged: a wet ratio of 0.25, a dry 400 and wet values of 100 and
        // 60 give 300 + 40 = 340.
        out[i] = dry * out[i] + wetRatio * wet;
    }
}

}  // namespace

CReverbProcess::CReverbProcess(FilterChain reverb, FilterChain earlyReflection, float wetRatio, int preDelay)
    : m_reverb(std::move(reverb)),
      m_earlyReflection(std::move(earlyReflection)),
      m_wetRatio(wetRatio),
      m_preDelay(preDelay)
{
}

int CReverbProcess::GetTailLength(int sourceFrames)
{
    const int tail =
        std::max(ChainTailLength(m_reverb, sourceFrames), ChainTailLength(m_earlyReflection, sourceFrames));
    return TailPlusDelay(tail, m_preDelay);
}

void CReverbProcess::ProcessStereo(std::vector<float>& left, std::vector<float>& right, int maxFrames)
{
    // Taken from the left length before anything grows, and used for both channels so that equal
    // lengths stay equal.
    const int tail = GetTailLength(static_cast<int>(left.size()));
    Lengthen(left, tail, maxFrames);
    Lengthen(right, tail, maxFrames);
    // Copied after the lengthening, so the chains can ring out into the added silence. Each path
    // gets its own pair because they run side by side, not in series.
    std::vector<float> wetALeft = left;
    std::vector<float> wetARight = right;
    std::vector<float> wetBLeft = left;
    std::vector<float> wetBRight = right;
    RunStereoChain(m_reverb, wetALeft, wetARight, maxFrames);
    RunStereoChain(m_earlyReflection, wetBLeft, wetBRight, maxFrames);
    Mix(left, {&wetALeft, &wetBLeft}, m_wetRatio, m_preDelay);
    Mix(right, {&wetARight, &wetBRight}, m_wetRatio, m_preDelay);
}

CReverbNoERProcess::CReverbNoERProcess(FilterChain reverb, float wetRatio, int preDelay)
    : m_reverb(std::move(reverb)), m_wetRatio(wetRatio), m_preDelay(preDelay)
{
}

int CReverbNoERProcess::GetTailLength(int sourceFrames)
{
    return TailPlusDelay(ChainTailLength(m_reverb, sourceFrames), m_preDelay);
}

void CReverbNoERProcess::ProcessStereo(std::vector<float>& left, std::vector<float>& right, int maxFrames)
{
    const int tail = GetTailLength(static_cast<int>(left.size()));
    Lengthen(left, tail, maxFrames);
    Lengthen(right, tail, maxFrames);
    // The originals stay unprocessed until Mix, which needs them as the dry part.
    std::vector<float> wetLeft = left;
    std::vector<float> wetRight = right;
    RunStereoChain(m_reverb, wetLeft, wetRight, maxFrames);
    Mix(left, {&wetLeft}, m_wetRatio, m_preDelay);
    Mix(right, {&wetRight}, m_wetRatio, m_preDelay);
}

}  // namespace tamber
