/*
 * Filters samples in place with a second-order recurrence over the last two inputs and outputs.
 * Each derived constructor only computes coefficients from a frequency and a width, and
 * SetCoefficients scales them; the shared Run and ProcessStereo do the filtering. The state of
 * each channel is kept between calls, so a sound may be fed in consecutive blocks. Mono sound uses
 * the left state.
 */
#include "sound/biquad_filter_process.h"

#include <cmath>

namespace tamber {

namespace {

constexpr float kTwoPi = 6.2831855f;
// ln 2 / 2: turns a width in octaves into the sinh argument.
constexpr float kHalfLn2 = 0.3465736f;

float AngularFrequency(float freq, std::uint32_t rate)
{
    return kTwoPi * freq / static_cast<float>(rate);
}

}  // namespace

void CBiquadFilterProcess::SetCoefficients(float a0, float a1, float a2, float b0, float b1, float b2)
{
    // Dividing by a0 makes the output term's own factor 1, so the sample loops need no division.
    // a0 must not be zero.
    m_coefficients.a1 = a1 / a0;
    m_coefficients.a2 = a2 / a0;
    m_coefficients.b0 = b0 / a0;
    m_coefficients.b1 = b1 / a0;
    m_coefficients.b2 = b2 / a0;
}

void CBiquadFilterProcess::Run(std::vector<float>& samples, SState& state) const
{
    const SBiquadCoefficients c = m_coefficients;
    float x1 = state.x1;
    float x2 = state.x2;
    float y1 = state.y1;
    float y2 = state.y2;
    for (float& sample : samples) {
        const float x = sample;
        const float y = c.b0 * x + c.b1 * x1 + c.b2 * x2 - c.a1 * y1 - c.a2 * y2;
        // The older value is moved before the newer one is replaced; in the other order x2 and y2
        // would merely repeat the current sample.
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        sample = y;
    }
    state = {x1, x2, y1, y2};
}

void CBiquadFilterProcess::Process(std::vector<float>& samples, int)
{
    Run(samples, m_left);
}

void CBiquadFilterProcess::ProcessStereo(std::vector<float>& left, std::vector<float>& right, int)
{
    // The joint loop below indexes both channels with one counter, so channels of unequal length
    // are run one after the other, with the same arithmetic.
    if (left.size() != right.size()) {
        Run(left, m_left);
        Run(right, m_right);
        return;
    }
    // Both channels in one loop: each is a chain of dependent steps, and two
    // independent chains keep the processor busy while one waits.
    const SBiquadCoefficients c = m_coefficients;
    SState l = m_left;
    SState r = m_right;
    float* pl = left.data();
    float* pr = right.data();
    for (std::size_t i = 0, n = left.size(); i < n; ++i) {
        const float xl = pl[i];
        const float xr = pr[i];
        const float yl = c.b0 * xl + c.b1 * l.x1 + c.b2 * l.x2 - c.a1 * l.y1 - c.a2 * l.y2;
        const float yr = c.b0 * xr + c.b1 * r.x1 + c.b2 * r.x2 - c.a1 * r.y1 - c.a2 * r.y2;
        // The braces build a new state from the old l before assigning it, so l.x1 and l.y1 here
        // are still the previous sample's values.
        l = {xl, l.x1, yl, l.y1};
        r = {xr, r.x1, yr, r.y1};
        pl[i] = yl;
        pr[i] = yr;
    }
    m_left = l;
    m_right = r;
}

CLowPassFilterProcess::CLowPassFilterProcess(float freq, float qFactor, std::uint32_t rate)
{
    const float w0 = AngularFrequency(freq, rate);
    const float s = std::sin(w0);
    const float co = std::cos(w0);
    const float alpha = s / (2.0f * qFactor);
    // At a quarter of the rate with qFactor 0.5, co is 0 and alpha is 1, so a0 is 2 and b0, b1, b2
    // become 0.25, 0.5, 0.25. They add up to 1, which passes a constant signal unchanged.
    SetCoefficients(1.0f + alpha, -2.0f * co, 1.0f - alpha, (1.0f - co) / 2.0f, 1.0f - co,
                    (1.0f - co) / 2.0f);
}

CHighPassFilterProcess::CHighPassFilterProcess(float freq, float qFactor, std::uint32_t rate)
{
    const float w0 = AngularFrequency(freq, rate);
    const float s = std::sin(w0);
    const float co = std::cos(w0);
    const float alpha = s / (2.0f * qFactor);
    // The same example gives 0.25, -0.5, 0.25, which add up to 0, so a constant signal is removed.
    SetCoefficients(1.0f + alpha, -2.0f * co, 1.0f - alpha, (1.0f + co) / 2.0f, -(1.0f + co),
                    (1.0f + co) / 2.0f);
}

CBandPassFilterProcess::CBandPassFilterProcess(float freq, float bandwidth, std::uint32_t rate)
{
    const float w0 = AngularFrequency(freq, rate);
    const float s = std::sin(w0);
    const float co = std::cos(w0);
    // Dividing by s needs a freq above 0 and below half the rate, where the sine is not zero.
    const float alpha = s * std::sinh(kHalfLn2 * bandwidth * w0 / s);
    SetCoefficients(1.0f + alpha, -2.0f * co, 1.0f - alpha, alpha, 0.0f, -alpha);
}

CEqualizerProcess::CEqualizerProcess(float freq, float bandwidth, float ratio, std::uint32_t rate)
{
    const float w0 = AngularFrequency(freq, rate);
    const float s = std::sin(w0);
    const float co = std::cos(w0);
    const float alpha = s * std::sinh(kHalfLn2 * bandwidth * w0 / s);
    const float a = std::sqrt(ratio);
    // At the centre the gain is (alpha * a) / (alpha / a) = a * a, hence the square root above:
    // ratio 4 gives a = 2. With ratio 1 both halves are equal and the sound passes unchanged.
    SetCoefficients(1.0f + alpha / a, -2.0f * co, 1.0f - alpha / a, 1.0f + alpha * a, -2.0f * co,
                    1.0f - alpha * a);
}

}  // namespace tamber
