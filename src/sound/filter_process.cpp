/*
 * Turns a tree of filter settings into a chain of sample filters, next to the length and buffer
 * arithmetic that goes with them. BuildFilterChain walks the entries of a node and hands each
 * named one to CreateFilterProcess, which finds the type name in TypeTable and runs the maker
 * stored there. Makers with nested filters come back to BuildFilterChain through SubChain, so
 * inner chains are built before the filter that takes them. A maker refuses bad settings by
 * returning null, and the chain is then built without that filter. Makers use the format
 * unchecked, because both entry points turn a null one away first.
 */
#include "sound/filter_process.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <unordered_map>

#include "base/ex_reader.h"
#include "base/sjis_literal.h"
#include "platform/large_pages.h"
#include "sound/all_pass_filter_process.h"
#include "sound/biquad_filter_process.h"
#include "sound/clip_process.h"
#include "sound/comb_filter_process.h"
#include "sound/gain_process.h"
#include "sound/limit_process.h"
#include "sound/multi_comb_filter_process.h"
#include "sound/multi_tap_delay_process.h"
#include "sound/pitch_process.h"
#include "sound/pitch_shift_process.h"
#include "sound/reverb_process.h"
#include "sound/speed_process.h"
#include "sound/time_stretch_process.h"

namespace tamber {

// The longest delay or tail allowed, in frames: a time limit scaled by the rate, under a fixed
// ceiling for high rates. A missing format counts as rate 0, which leaves no room for a delay.
std::int64_t MaxDelayFrames(IWaveFormat* format)
{
    const std::int64_t rate = format != nullptr ? format->GetSamplesPerSec() : 0;
    return std::min(rate * kMaxDelaySeconds, kMaxDelayFramesAnyRate);
}

std::optional<int> MillisecondsToFrames(std::int32_t milliseconds, IWaveFormat* format)
{
    if (milliseconds < 0 || format == nullptr) {
        return std::nullopt;
    }
    // Multiplied in 64 bits before dividing, so long times do not overflow; fractions of a frame
    // are dropped. 20 ms at 44100 Hz gives 882 frames, and 1 ms at 22050 Hz gives 22. The limit is
    // checked before the result is narrowed to int.
    const std::int64_t frames = std::int64_t{milliseconds} * format->GetSamplesPerSec() / 1000;
    if (frames > MaxDelayFrames(format)) {
        return std::nullopt;
    }
    return static_cast<int>(frames);
}

// Frames until a signal fed back with this gain has lost at least 40 dB, counted in whole passes
// of the delay. A result of 0 stands for a gain with no measurable loss per pass, so callers
// cannot read it as a short tail.
std::int64_t FeedbackDecayLength(float gain, std::int64_t delay)
{
    // A gain that is not a number counts as no feedback: one pass.
    if (!(gain > 0.0f)) {
        return delay;
    }
    if (gain >= 1.0f) {
        return 0;
    }
    // Hundredths of a decibel lost per pass; finite for every gain in (0, 1).
    const float hundredths = 2000.0f * std::log10(gain) - 0.5f;
    const auto a = static_cast<std::int64_t>(hundredths);
    // A gain just below 1 also lands here: 0.9999 gives about -0.59, which the cast cuts to 0, and
    // the division below would then be by zero.
    if (a >= 0) {
        return 0;
    }
    // Rounds 4000 / -a up to whole passes. A gain of 0.5 gives a = -602, and -4601 / -602 is 7
    // passes, a loss of about 42 dB; with a delay of 4410 frames the tail is 30870. Even a tiny
    // gain yields one pass.
    return ((a - 3999) / a) * delay;
}

// One tap that is negative or too long fails the whole array, so that no filter runs with part of
// its taps. An array without elements is a valid result, an empty list, and differs from nullopt.
std::optional<std::vector<int>> ReadTapArray(IEXTreeReader* node, const char* key, IWaveFormat* format)
{
    std::vector<int> taps;
    const common::CEXArrayReader array(common::CEXTreeReader(node).GetArray(key));
    const std::int32_t size = array.GetSize();
    for (std::int32_t i = 0; i < size; ++i) {
        const auto frames = MillisecondsToFrames(array.GetInt(i, 0), format);
        if (!frames) {
            return std::nullopt;
        }
        taps.push_back(*frames);
    }
    return taps;
}

// Reads the ratio straight from the settings of the first entry, without building its filter. It
// falls back to 1.0 when there is no node, no first entry or no ratio in it.
float GetFirstEntryRatio(IEXTreeReader* node)
{
    const common::CEXTreeReader reader(node);
    const std::string first = reader.GetEmptyEntryName(0);
    if (node == nullptr || first.empty()) {
        return 1.0f;
    }
    return common::CEXTreeReader(reader.FindChildEntry(first.c_str())).GetFloat("ratio", 1.0f);
}

float FullScale(IWaveFormat* format)
{
    const std::uint32_t bits =
        format != nullptr ? std::min<std::uint32_t>(format->GetBitsPerSample(), 64) : 0;
    // The largest positive sample of a signed integer format, 32767 for 16 bits and 127 for 8.
    // Levels made from it are therefore in integer sample units and not in the range -1 to 1.
    return std::ldexp(1.0f, static_cast<int>(bits) - 1) - 1.0f;
}

// Makes room without changing the size or contents. The vector may move to a new block, so
// pointers and iterators into it are not to be kept across the call.
void ReserveSamples(std::vector<float>& samples, std::size_t count)
{
    if (samples.capacity() >= count) {
        return;
    }
    // A vector that grows again and again still doubles, as its own growth would.
    const std::size_t capacity = std::max(count, 2 * samples.size());
    std::vector<float> fresh;
    fresh.reserve(capacity);
    // The request comes while the new block is still unwritten, before the insert below touches
    // its pages. The insert stays within the reserved capacity, so the block the request was made
    // for is the one kept.
    platform::PreferLargePages(fresh.data(), capacity * sizeof(float));
    fresh.insert(fresh.end(), samples.begin(), samples.end());
    samples.swap(fresh);
}

// Appends silence, but never beyond maxFrames: with 900 samples, 200 extra and a maximum of 1000,
// 100 zeros are added. A vector already at or over the maximum, or an extra of zero or less, is
// left as it is; nothing is ever cut off.
void Lengthen(std::vector<float>& samples, std::int64_t extra, int maxFrames)
{
    const std::int64_t room = std::int64_t{maxFrames} - static_cast<std::int64_t>(samples.size());
    const std::int64_t add = std::min(extra, room);
    if (add > 0) {
        ReserveSamples(samples, samples.size() + static_cast<std::size_t>(add));
        samples.resize(samples.size() + static_cast<std::size_t>(add), 0.0f);
    }
}

int ChainTailLength(const FilterChain& chain, int sourceFrames)
{
    int tail = 0;
    for (const auto& filter : chain) {
        // The longest single tail counts, not the sum, and each filter is asked with the same
        // source length. An empty chain gives 0.
        tail = std::max(tail, filter->GetTailLength(sourceFrames));
    }
    return tail;
}

namespace {

using Maker = std::function<IFilterProcess*(const common::CEXTreeReader& node, IWaveFormat* format)>;

bool TailFits(std::int64_t tail, IWaveFormat* format)
{
    return tail <= MaxDelayFrames(format);
}

// The tail depends on delay and feedback together, so a delay that passed MillisecondsToFrames can
// still be refused here: at a feedback of 0.5 it counts seven times over.
IFilterProcess* MakeComb(int delay, float inputRatio, float feedbackRatio, IWaveFormat* format)
{
    if (!TailFits(FeedbackDecayLength(feedbackRatio, delay), format)) {
        return nullptr;
    }
    return new CCombFilterProcess(delay, inputRatio, feedbackRatio);
}

bool CombTapsFit(const std::vector<int>& taps, float feedbackRatio, IWaveFormat* format)
{
    // Each tap is tested alone, as the tails run side by side; one that does not fit refuses the
    // filter. An empty list passes.
    return std::all_of(taps.begin(), taps.end(),
                       [&](int tap) { return TailFits(FeedbackDecayLength(feedbackRatio, tap), format); });
}

// Windows need a fade and a hop of at least one frame: the window count
// divides by the hop and the ramps by the fade.
bool WindowsFit(int window, int fade)
{
    // The default widths 2048 and 1024 pass; equal widths are refused.
    return fade > 0 && window > fade;
}

bool PositiveFinite(float value)
{
    return std::isfinite(value) && value > 0.0f;
}

FilterChain SubChain(const common::CEXTreeReader& node, const char* key, IWaveFormat* format)
{
    // A null entry gives an empty chain, so an absent nested section does not by itself make the
    // outer filter fail.
    return BuildFilterChain(node.FindEntry(key), format);
}

const std::unordered_map<std::string, Maker>& TypeTable()
{
    // Built on the first call and kept from then on; the language makes that first initialisation
    // safe between threads. The keys are the type names as they stand in the settings, so changing
    // one stops existing settings from finding their maker.
    static const std::unordered_map<std::string, Maker> table = {
        {"ローパスフィルタ"_sj,
         [](const common::CEXTreeReader& node, IWaveFormat* format) -> IFilterProcess* {
             return new CLowPassFilterProcess(node.GetFloat("freq", 0.0f), node.GetFloat("qFactor", 0.0f),
                                              format->GetSamplesPerSec());
         }},
        {"ハイパスフィルタ"_sj,
         [](const common::CEXTreeReader& node, IWaveFormat* format) -> IFilterProcess* {
             return new CHighPassFilterProcess(node.GetFloat("freq", 0.0f), node.GetFloat("qFactor", 0.0f),
                                               format->GetSamplesPerSec());
         }},
        {"バンドパスフィルタ"_sj,
         [](const common::CEXTreeReader& node, IWaveFormat* format) -> IFilterProcess* {
             return new CBandPassFilterProcess(node.GetFloat("freq", 0.0f), node.GetFloat("bandwidth", 0.0f),
                                               format->GetSamplesPerSec());
         }},
        {"イコライザ"_sj,
         [](const common::CEXTreeReader& node, IWaveFormat* format) -> IFilterProcess* {
             return new CEqualizerProcess(node.GetFloat("freq", 0.0f), node.GetFloat("qFactor", 0.0f),
                                          node.GetFloat("ratio", 1.0f), format->GetSamplesPerSec());
         }},
        {"オールパスフィルタ"_sj,
         [](const common::CEXTreeReader& node, IWaveFormat* format) -> IFilterProcess* {
             const auto delay = MillisecondsToFrames(node.GetInt("delayTime", 0), format);
             const float gain = node.GetFloat("a", 0.0f);
             // The delay is tested first, because the decay length reads its value.
             if (!delay || !TailFits(FeedbackDecayLength(gain, *delay), format)) {
                 return nullptr;
             }
             return new CAllPassFilterProcess(*delay, gain);
         }},
        {"コムフィルタ"_sj,
         [](const common::CEXTreeReader& node, IWaveFormat* format) -> IFilterProcess* {
             const auto delay = MillisecondsToFrames(node.GetInt("delayTime", 0), format);
             if (!delay) {
                 return nullptr;
             }
             return MakeComb(*delay, node.GetFloat("inputRatio", 1.0f), node.GetFloat("feedbackRatio", 0.0f),
                             format);
         }},
        {"マルチコムフィルタ"_sj,
         [](const common::CEXTreeReader& node, IWaveFormat* format) -> IFilterProcess* {
             const auto left = ReadTapArray(node.Get(), "tapL", format);
             const auto right = ReadTapArray(node.Get(), "tapR", format);
             const float feedback = node.GetFloat("feedbackRatio", 0.0f);
             // Both sides have to be readable before their taps are dereferenced for the tail
             // test; the order of these conditions matters.
             if (!left || !right || !CombTapsFit(*left, feedback, format) ||
                 !CombTapsFit(*right, feedback, format)) {
                 return nullptr;
             }
             return new CMultiCombFilterProcess(*left, *right, node.GetFloat("inputRatio", 1.0f), feedback);
         }},
        {"マルチタップディレイ"_sj,
         [](const common::CEXTreeReader& node, IWaveFormat* format) -> IFilterProcess* {
             const auto left = ReadTapArray(node.Get(), "tapL", format);
             const auto right = ReadTapArray(node.Get(), "tapR", format);
             // Unlike the comb makers there is no decay test here; the limit on each tap in
             // ReadTapArray is the bound.
             if (!left || !right) {
                 return nullptr;
             }
             return new CMultiTapDelayProcess(*left, *right, node.GetFloat("inputRatio", 1.0f),
                                              node.GetFloat("delaySignalRatio", 0.0f));
         }},
        {"リバーブ"_sj,
         [](const common::CEXTreeReader& node, IWaveFormat* format) -> IFilterProcess* {
             // Checked before the nested chains are built, so a bad delay costs no further work.
             const auto preDelay = MillisecondsToFrames(node.GetInt("preDelay", 0), format);
             if (!preDelay) {
                 return nullptr;
             }
             return new CReverbProcess(SubChain(node, "reverb", format),
                                       SubChain(node, "earlyReflection", format),
                                       node.GetFloat("reverbSignalRatio", 0.0f), *preDelay);
         }},
        {"リバーブ（軽量）"_sj,
         [](const common::CEXTreeReader& node, IWaveFormat* format) -> IFilterProcess* {
             const auto preDelay = MillisecondsToFrames(node.GetInt("preDelay", 0), format);
             if (!preDelay) {
                 return nullptr;
             }
             return new CReverbNoERProcess(SubChain(node, "reverb", format),
                                           node.GetFloat("reverbSignalRatio", 0.0f), *preDelay);
         }},
        {"ゲイン"_sj,
         [](const common::CEXTreeReader& node, IWaveFormat*) -> IFilterProcess* {
             return new CGainProcess(node.GetFloat("ratio", 1.0f));
         }},
        {"リミット"_sj,
         [](const common::CEXTreeReader& node, IWaveFormat* format) -> IFilterProcess* {
             const auto returnFrames = MillisecondsToFrames(node.GetInt("returnTime", 0), format);
             if (!returnFrames) {
                 return nullptr;
             }
             // The threshold is scaled to the sample format: a ratio of 0.5 at 16 bits gives
             // 16383.5.
             return new CLimitProcess(FullScale(format) * node.GetFloat("ratio", 1.0f), *returnFrames);
         }},
        {"クリップ"_sj,
         [](const common::CEXTreeReader& node, IWaveFormat* format) -> IFilterProcess* {
             return new CClipProcess(FullScale(format) * node.GetFloat("ratio", 1.0f));
         }},
        {"ピッチシフト"_sj,
         [](const common::CEXTreeReader& node, IWaveFormat*) -> IFilterProcess* {
             const float stretch = node.GetFloat("stretch", 0.5f);
             const int window = node.GetInt("windowWidth", 2048);
             const int fade = node.GetInt("fadeWidth", 1024);
             // A stretch that is zero, negative, infinite or not a number is refused along with
             // unusable windows.
             if (!PositiveFinite(stretch) || !WindowsFit(window, fade)) {
                 return nullptr;
             }
             return new CPitchShiftProcess(stretch, window, fade);
         }},
        {"ピッチ"_sj,
         [](const common::CEXTreeReader& node, IWaveFormat* format) -> IFilterProcess* {
             // The ratio of the first clip entry is passed on beside the clip chain itself, so it
             // is read even if that entry's filter could not be built.
             return new CPitchProcess(SubChain(node, "pitchShift", format), SubChain(node, "clip", format),
                                      node.GetFloat("ratio", 0.5f),
                                      GetFirstEntryRatio(node.FindEntry("clip")));
         }},
        {"ピッチデュアル"_sj,
         [](const common::CEXTreeReader& node, IWaveFormat* format) -> IFilterProcess* {
             return new CPitchDualProcess(SubChain(node, "pitch1", format), SubChain(node, "pitch2", format),
                                          node.GetFloat("ratio", 0.0f), node.GetFloat("ratio1", 0.0f),
                                          node.GetFloat("ratio2", 0.0f));
         }},
        {"スピード"_sj,
         [](const common::CEXTreeReader& node, IWaveFormat*) -> IFilterProcess* {
             const float ratio = node.GetFloat("ratio", 1.0f);
             // The reciprocal is tested too, because a very small ratio such as 1e-40 is positive
             // and finite while 1 / ratio overflows to infinity.
             if (!PositiveFinite(ratio) || !PositiveFinite(1.0f / ratio)) {
                 return nullptr;
             }
             // The filter receives the reciprocal: a ratio of 2 becomes 0.5. The time stretch
             // below receives its ratio unchanged.
             return new CSpeedProcess(1.0f / ratio);
         }},
        {"タイムストレッチ"_sj,
         [](const common::CEXTreeReader& node, IWaveFormat*) -> IFilterProcess* {
             const float ratio = node.GetFloat("ratio", 1.0f);
             const int window = node.GetInt("windowWidth", 2048);
             const int fade = node.GetInt("fadeWidth", 1024);
             if (!PositiveFinite(ratio) || !PositiveFinite(1.0f / ratio) || !WindowsFit(window, fade)) {
                 return nullptr;
             }
             return new CTimeStretchProcess(ratio, window, fade);
         }},
    };
    return table;
}

}  // namespace

// An empty result covers a missing node or format, an unknown type and settings the maker refused;
// the caller cannot tell these apart.
FilterPtr CreateFilterProcess(IEXTreeReader* node, IWaveFormat* format)
{
    if (node == nullptr || format == nullptr) {
        return {};
    }
    const common::CEXTreeReader reader(node);
    const auto& table = TypeTable();
    const auto it = table.find(reader.GetString("種類"_sj, ""));
    if (it == table.end()) {
        return {};
    }
    return FilterPtr(it->second(reader, format));
}

// Keeps the order of the entries in the settings, which becomes the order of the chain. The chain
// can be shorter than the entry count, so positions in the two need not match.
FilterChain BuildFilterChain(IEXTreeReader* node, IWaveFormat* format)
{
    FilterChain chain;
    if (node == nullptr || format == nullptr) {
        return chain;
    }
    const common::CEXTreeReader reader(node);
    const std::int32_t count = node->GetEmptyEntryCount();
    // A negative count is raised to 0 first, since the cast would turn it into an enormous size.
    chain.reserve(static_cast<std::size_t>(std::max(count, 0)));
    for (std::int32_t i = 0; i < count; ++i) {
        const std::string name = reader.GetEmptyEntryName(i);
        if (name.empty()) {
            continue;
        }
        if (auto filter = CreateFilterProcess(reader.FindChildEntry(name.c_str()), format)) {
            chain.push_back(std::move(filter));
        }
    }
    return chain;
}

}  // namespace tamber
