#include "sound/time_stretch_process.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "sound/pitch_shift_process.h"

namespace tamber {

int LengtheningTail(int sourceFrames, float factor)
{
    if (!(factor >= 1.0f) || sourceFrames <= 0) {
        return 0;
    }
    const float product = static_cast<float>(sourceFrames) * factor;
    const double longest = static_cast<double>(INT_MAX);
    const double frames = product < longest ? std::trunc(static_cast<double>(product)) : longest;
    const double tail = frames - static_cast<double>(sourceFrames);
    return tail > 0.0 ? static_cast<int>(tail) : 0;
}

int CTimeStretchProcess::GetTailLength(int sourceFrames)
{
    return LengtheningTail(sourceFrames, m_ratio);
}

void CTimeStretchProcess::Process(std::vector<float>& samples, int maxFrames)
{
    std::vector<float> source;
    Stretch(samples, maxFrames, source);
}

void CTimeStretchProcess::ProcessStereo(std::vector<float>& left, std::vector<float>& right, int maxFrames)
{
    // The scratch vector hands the first channel's storage to the second.
    std::vector<float> source;
    Stretch(left, maxFrames, source);
    Stretch(right, maxFrames, source);
}

void CTimeStretchProcess::Stretch(std::vector<float>& samples, int maxFrames,
                                  std::vector<float>& source) const
{
    if (m_ratio == 1.0f) {
        return;
    }
    // The input moves to `source` without a copy and the output is made in
    // the storage `source` held: for a second channel that is the first one's
    // input, already sized for the tail, so a stereo sound takes one fresh
    // output buffer, not two (a whole sound is large, and fresh pages cost).
    source.clear();
    source.swap(samples);
    const std::int64_t room =
        std::max<std::int64_t>(std::int64_t{maxFrames} - static_cast<std::int64_t>(source.size()), 0);
    const std::int64_t added =
        std::min<std::int64_t>(LengtheningTail(static_cast<int>(source.size()), m_ratio), room);
    const std::size_t length = source.size() + static_cast<std::size_t>(added);
    ReserveSamples(samples, length);
    samples.assign(length, 0.0f);
    const std::int64_t hop = m_window - m_fade;
    const std::int64_t windows = static_cast<std::int64_t>(samples.size()) / hop + 1;
    const float readStep = 1.0f / m_ratio;
    const std::vector<float> weights = WindowWeights(m_window, m_fade);
    for (std::int64_t n = 0; n < windows; ++n) {
        const std::int64_t outputStart = n * hop - m_fade;
        const float from = static_cast<float>(outputStart) * readStep;
        // A source position beyond any vector adds nothing.
        if (!(from > -4.0e18f && from < 4.0e18f)) {
            continue;
        }
        OverlapAddWeighted(samples, source, static_cast<std::int64_t>(from), outputStart, weights, 1.0f);
    }
}

namespace {

// Frames pushed or dropped at a time: the buffers stay near this plus a
// window, whatever the sound's length.
constexpr std::int64_t kStreamBlock = 1 << 14;

}  // namespace

void CTimeStretchProcess::StretchStream(int planes, int maxFrames, const FramePull& pull,
                                        const FramePush& push) const
{
    const auto count = static_cast<std::size_t>(std::clamp(planes, 1, 2));
    std::vector<float> source[2];
    std::vector<float> output[2];
    // source[c] holds frames [sourceBase, sourceFrames); output[c] starts at
    // frame outputBase, and frames past its end are silence.
    std::int64_t sourceBase = 0;
    std::int64_t sourceFrames = 0;
    std::int64_t outputBase = 0;
    bool ended = false;
    const auto pullPiece = [&]() {
        const std::size_t n = ended ? 0 : pull(source);
        ended = n == 0;
        sourceFrames += static_cast<std::int64_t>(n);
    };
    // The output length of Stretch for `frames` frames read; it never falls
    // as more are read, so before the end it bounds the length from below.
    const auto lengthFor = [&](std::int64_t frames) {
        const std::int64_t room = std::max<std::int64_t>(std::int64_t{maxFrames} - frames, 0);
        return frames + std::min<std::int64_t>(LengtheningTail(static_cast<int>(frames), m_ratio), room);
    };
    const auto flush = [&](std::int64_t upTo) {
        while (outputBase < upTo) {
            const std::int64_t n = std::min(upTo - outputBase, kStreamBlock);
            const std::int64_t kept = std::clamp<std::int64_t>(std::int64_t{maxFrames} - outputBase, 0, n);
            for (std::size_t c = 0; c < count; ++c) {
                if (static_cast<std::int64_t>(output[c].size()) < n) {
                    output[c].resize(static_cast<std::size_t>(n), 0.0f);
                }
            }
            if (kept > 0) {
                push(output, static_cast<std::size_t>(kept));
            }
            for (std::size_t c = 0; c < count; ++c) {
                output[c].erase(output[c].begin(), output[c].begin() + n);
            }
            outputBase += n;
        }
    };
    if (m_ratio == 1.0f) {
        for (std::size_t n = pull(source); n > 0; n = pull(source)) {
            sourceFrames += static_cast<std::int64_t>(n);
            const std::int64_t kept =
                std::clamp<std::int64_t>(std::int64_t{maxFrames} - sourceBase, 0, sourceFrames - sourceBase);
            if (kept > 0) {
                push(source, static_cast<std::size_t>(kept));
            }
            for (std::size_t c = 0; c < count; ++c) {
                source[c].clear();
            }
            sourceBase = sourceFrames;
        }
        return;
    }
    const std::int64_t window = m_window;
    const std::int64_t hop = m_window - m_fade;
    const float readStep = 1.0f / m_ratio;
    const std::vector<float> weights = WindowWeights(m_window, m_fade);
    for (std::int64_t n = 0;; ++n) {
        // Window n is laid when n * hop <= the output length.
        while (!ended && lengthFor(sourceFrames) < n * hop) {
            pullPiece();
        }
        if (ended && n * hop > lengthFor(sourceFrames)) {
            break;
        }
        const std::int64_t outputStart = n * hop - m_fade;
        const float position = static_cast<float>(outputStart) * readStep;
        if (!(position > -4.0e18f && position < 4.0e18f)) {
            continue;
        }
        const std::int64_t from = static_cast<std::int64_t>(position);
        while (!ended && sourceFrames < from + window) {
            pullPiece();
        }
        // Frames no later window reads: the read position never goes back.
        const std::int64_t unread = std::min(from - sourceBase, static_cast<std::int64_t>(source[0].size()));
        if (unread >= kStreamBlock) {
            for (std::size_t c = 0; c < count; ++c) {
                source[c].erase(source[c].begin(), source[c].begin() + unread);
            }
            sourceBase += unread;
        }
        // Before the end the length is not known; frames past it that a
        // window reaches are never pushed, so they may take its samples.
        const std::int64_t length = ended ? lengthFor(sourceFrames) : INT64_MAX - window;
        const std::int64_t first = std::max({std::int64_t{0}, -outputStart, -from});
        const std::int64_t last = std::min({window, length - outputStart, sourceFrames - from});
        if (first < last) {
            for (std::size_t c = 0; c < count; ++c) {
                const auto needed = static_cast<std::size_t>(outputStart + last - outputBase);
                if (output[c].size() < needed) {
                    output[c].resize(needed, 0.0f);
                }
                AddWeighted(output[c].data() + (outputStart + first - outputBase),
                            source[c].data() + (from + first - sourceBase), weights.data() + first,
                            static_cast<std::size_t>(last - first));
            }
        }
        // Frames before the next window are final once within the length.
        const std::int64_t settled = std::min(outputStart + hop, lengthFor(sourceFrames));
        if (settled - outputBase >= kStreamBlock) {
            flush(settled);
        }
    }
    flush(lengthFor(sourceFrames));
}

}  // namespace tamber
