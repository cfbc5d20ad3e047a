// Second-order sections: low-pass, high-pass, band-pass and peaking equalizer.
#pragma once

#include <cstdint>
#include <vector>

#include "sound/filter_process.h"

namespace tamber {

// Coefficients already scaled so that a0 is 1, which is why a0 has no field. With the zero
// defaults the output would be silence until SetCoefficients has run.
struct SBiquadCoefficients {
    float a1 = 0.0f;
    float a2 = 0.0f;
    float b0 = 0.0f;
    float b1 = 0.0f;
    float b2 = 0.0f;
};

class CBiquadFilterProcess : public common::SuicideRefCounter<IFilterProcess> {
public:
    void Process(std::vector<float>& samples, int maxFrames) override;
    void ProcessStereo(std::vector<float>& left, std::vector<float>& right, int maxFrames) override;
    // Zero means that no frames are added for the filter's ringing; Process keeps the length of
    // the samples it is given.
    int GetTailLength(int) override { return 0; }
    bool IsStereoOnly() override { return false; }

    const SBiquadCoefficients& GetCoefficients() const { return m_coefficients; }

protected:
    // Protected because a bare section has no useful coefficients; a derived constructor has to
    // call SetCoefficients.
    CBiquadFilterProcess() = default;
    // Every coefficient divided by a0.
    void SetCoefficients(float a0, float a1, float a2, float b0, float b1, float b2);

private:
    // The last two inputs (x1 the newer) and the last two outputs (y1 the newer) of one channel,
    // carried from block to block.
    struct SState {
        float x1 = 0.0f;
        float x2 = 0.0f;
        float y1 = 0.0f;
        float y2 = 0.0f;
    };
    void Run(std::vector<float>& samples, SState& state) const;

    SBiquadCoefficients m_coefficients;
    SState m_left;
    SState m_right;
};

class CLowPassFilterProcess : public CBiquadFilterProcess {
public:
    // qFactor is used as a divisor and must not be zero; a larger one gives a sharper peak near
    // freq.
    CLowPassFilterProcess(float freq, float qFactor, std::uint32_t rate);
};

class CHighPassFilterProcess : public CBiquadFilterProcess {
public:
    CHighPassFilterProcess(float freq, float qFactor, std::uint32_t rate);
};

// The width is in octaves.
class CBandPassFilterProcess : public CBiquadFilterProcess {
public:
    CBandPassFilterProcess(float freq, float bandwidth, std::uint32_t rate);
};

// The width is in octaves; `ratio` is the linear gain at the centre.
class CEqualizerProcess : public CBiquadFilterProcess {
public:
    CEqualizerProcess(float freq, float bandwidth, float ratio, std::uint32_t rate);
};

}  // namespace tamber
