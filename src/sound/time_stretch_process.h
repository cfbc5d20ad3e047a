// Duration change at the same pitch: windows read at normal speed, laid out
// `ratio` times farther apart than they read.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "sound/filter_process.h"

namespace tamber {

class CTimeStretchProcess : public common::SuicideRefCounter<IFilterProcess> {
public:
    // Needs a finite ratio above 0 and 0 < fade < window.
    CTimeStretchProcess(float ratio, int window, int fade) : m_ratio(ratio), m_window(window), m_fade(fade) {}

    void Process(std::vector<float>& samples, int maxFrames) override;
    void ProcessStereo(std::vector<float>& left, std::vector<float>& right, int maxFrames) override;
    int GetTailLength(int sourceFrames) override;
    bool IsStereoOnly() override { return false; }

    // The same stretch as Process over every plane of one read, in small
    // buffers used again and again: the source is pulled piece by piece and
    // finished frames are pushed as they come, never more than maxFrames.
    // A whole sound is long, and vectors its size cost more to touch than to
    // fill. `pull` appends the next frames to each of `planes` planes (one or
    // two) and answers how many, 0 at the end; `push` takes the first `count`
    // frames of each plane.
    using FramePull = std::function<std::size_t(std::vector<float>* planes)>;
    using FramePush = std::function<void(const std::vector<float>* planes, std::size_t count)>;
    void StretchStream(int planes, int maxFrames, const FramePull& pull, const FramePush& push) const;

private:
    // `source` takes the input; its storage is used again by the next channel.
    void Stretch(std::vector<float>& samples, int maxFrames, std::vector<float>& source) const;

    float m_ratio;
    int m_window;
    int m_fade;
};

// Frames added when `sourceFrames` become `factor` times as long; 0 for a
// factor below 1, never past the int range.
int LengtheningTail(int sourceFrames, float factor);

}  // namespace tamber
