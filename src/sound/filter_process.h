// Effect filters over float samples, and the chain built from an effect's
// definition node.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "base/interface.h"
#include "base/interface_ptr.h"
#include "sound/wave_format.h"

class IEXTreeReader;

namespace tamber {

// Samples are the source's integer values as floats, not normalised. A filter
// may lengthen a vector toward maxFrames, never beyond, and never shortens one.
class IFilterProcess : public IInterface {
public:
    virtual void Process(std::vector<float>& samples, int maxFrames) = 0;
    virtual void ProcessStereo(std::vector<float>& left, std::vector<float>& right, int maxFrames) = 0;
    // Frames the filter adds after `sourceFrames` frames of data.
    virtual int GetTailLength(int sourceFrames) = 0;
    virtual bool IsStereoOnly() = 0;

protected:
    ~IFilterProcess() = default;
};

using FilterPtr = common::CInterfacePtr<IFilterProcess>;
using FilterChain = std::vector<FilterPtr>;

// One filter from one node by its "種類"; empty for an unknown type or a node
// whose parameters would make the filter unsafe.
FilterPtr CreateFilterProcess(IEXTreeReader* node, IWaveFormat* format);

// One filter per child node of the effect's node, in order; nodes of unknown
// type are left out.
FilterChain BuildFilterChain(IEXTreeReader* node, IWaveFormat* format);

// Delays and tails beyond this are data faults (a negative time read as a
// huge unsigned one, a feedback near 1 over a long delay), not effects.
inline constexpr std::int64_t kMaxDelaySeconds = 60;
// Whatever the rate, so that one delay line stays within 64 MiB.
inline constexpr std::int64_t kMaxDelayFramesAnyRate = std::int64_t{1} << 24;
std::int64_t MaxDelayFrames(IWaveFormat* format);

// Frames of a time in milliseconds at the format's rate, truncated; nothing
// for a negative time or one longer than MaxDelayFrames.
std::optional<int> MillisecondsToFrames(std::int32_t milliseconds, IWaveFormat* format);

// The frames a feedback loop of gain g over `delay` frames needs to fall by
// 40 dB, in whole passes; `delay` itself for g <= 0, 0 for g >= 1.
std::int64_t FeedbackDecayLength(float gain, std::int64_t delay);

// The integer array `key` as frames; an absent array is empty, a bad entry
// makes nothing.
std::optional<std::vector<int>> ReadTapArray(IEXTreeReader* node, const char* key, IWaveFormat* format);

// The "ratio" of the first sub-node of `node`; 1.0 without node or sub-node.
float GetFirstEntryRatio(IEXTreeReader* node);

// 2^(bits - 1) - 1: the largest sample value of the format.
float FullScale(IWaveFormat* format);

// Makes room for `count` samples, keeping the ones held. A large buffer is
// fresh memory asked to be backed by huge pages: a whole sound faulted in page
// by page costs more than filtering it.
void ReserveSamples(std::vector<float>& samples, std::size_t count);

// Appends silence up to `extra` frames more, never past maxFrames.
void Lengthen(std::vector<float>& samples, std::int64_t extra, int maxFrames);

// Largest tail of the filters of a chain.
int ChainTailLength(const FilterChain& chain, int sourceFrames);

}  // namespace tamber
