/*
 * Mixes the dry sound with copies of it that went through sub-chains. CPitchProcess sends one copy
 * through the shift chain and then perhaps the clip chain; CPitchDualProcess sends two copies
 * through separate chains and weights each on its own. Both write the mix over the caller's
 * samples, and stereo is the mono path run once per channel.
 */
#include "sound/pitch_process.h"

#include <algorithm>

namespace tamber {

namespace {

void RunChain(const FilterChain& chain, std::vector<float>& samples, int maxFrames)
{
    for (const auto& filter : chain) {
        filter->Process(samples, maxFrames);
    }
}

// A sub-chain that lengthened its copy (a tail inside the caller's room)
// lengthens the mix, so its tail is heard rather than cut.
void GrowTo(std::vector<float>& samples, std::size_t frames)
{
    if (samples.size() < frames) {
        samples.resize(frames, 0.0f);
    }
}

// Reads silence past the end, so vectors of different lengths can be mixed with one index.
float At(const std::vector<float>& samples, std::size_t i)
{
    return i < samples.size() ? samples[i] : 0.0f;
}

}  // namespace

CPitchProcess::CPitchProcess(FilterChain pitchShift, FilterChain clip, float wetRatio, float clipRatio)
    : m_pitchShift(std::move(pitchShift)),
      m_clip(std::move(clip)),
      m_wetRatio(wetRatio),
      m_clipRatio(clipRatio)
{
}

int CPitchProcess::GetTailLength(int sourceFrames)
{
    return std::max(ChainTailLength(m_pitchShift, sourceFrames), ChainTailLength(m_clip, sourceFrames));
}

void CPitchProcess::Process(std::vector<float>& samples, int maxFrames)
{
    // The chains change their vector in place, so they get a copy; the original is still needed as
    // the dry part.
    std::vector<float> wet = samples;
    RunChain(m_pitchShift, wet, maxFrames);
    // The clip chain works on the output of the shift. A ratio of exactly 1 skips it even if it
    // holds filters.
    if (m_clipRatio != 1.0f) {
        RunChain(m_clip, wet, maxFrames);
    }
    GrowTo(samples, wet.size());
    // Dry and wet shares add up to 1: with a wet ratio of 0.25, a dry 400 and a wet 200 give 50 +
    // 300 = 350.
    const float dry = 1.0f - m_wetRatio;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = At(wet, i) * m_wetRatio + dry * samples[i];
    }
}

void CPitchProcess::ProcessStereo(std::vector<float>& left, std::vector<float>& right, int maxFrames)
{
    Process(left, maxFrames);
    Process(right, maxFrames);
}

CPitchDualProcess::CPitchDualProcess(FilterChain first, FilterChain second, float dryRatio, float firstRatio,
                                     float secondRatio)
    : m_first(std::move(first)),
      m_second(std::move(second)),
      m_dryRatio(dryRatio),
      m_firstRatio(firstRatio),
      m_secondRatio(secondRatio)
{
}

int CPitchDualProcess::GetTailLength(int sourceFrames)
{
    // The two chains run side by side, so the longer tail covers both.
    return std::max(ChainTailLength(m_first, sourceFrames), ChainTailLength(m_second, sourceFrames));
}

void CPitchDualProcess::Process(std::vector<float>& samples, int maxFrames)
{
    std::vector<float> first = samples;
    std::vector<float> second = samples;
    RunChain(m_first, first, maxFrames);
    RunChain(m_second, second, maxFrames);
    GrowTo(samples, std::max(first.size(), second.size()));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // The three ratios are independent and need not add up to 1: ratios of 1, 0.5 and 0.5 on
        // three samples of 100 give 200.
        samples[i] = At(first, i) * m_firstRatio + m_dryRatio * samples[i] + At(second, i) * m_secondRatio;
    }
}

void CPitchDualProcess::ProcessStereo(std::vector<float>& left, std::vector<float>& right, int maxFrames)
{
    Process(left, maxFrames);
    Process(right, maxFrames);
}

}  // namespace tamber
