/*
 * Checks the filters that change the duration, speed or pitch of a sound, and the nodes that must
 * not make a filter at all. Most tests describe a filter as a Node, build it with Make and run
 * Process on a copy of the input, since it rewrites and may resize the vector; its second argument
 * is the room, the most frames the result may take. Results are compared with hand-worked numbers,
 * with Windows, a plain model of the overlapping windows, or with a second path through the same
 * filter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "base/sjis_literal.h"
#include "filter_test_util.h"
#include "sound/filter_process.h"
#include "sound/sound_data.h"
#include "sound/sound_data_filtered.h"
#include "sound/time_stretch_process.h"
#include "sound_writers.h"

using filtertest::AmplitudeAt;
using filtertest::Make;
using filtertest::Node;
using filtertest::Sine;
using namespace tamber;

namespace {

// Gain of frame i in a window of w frames with fades of f. Fade-in and fade-out are square roots,
// so where two windows cross the squares of their gains add up to 1. With w 256 and f 64, frame 16
// has sqrt(0.25) = 0.5 and the frame it meets, 208 of the window before, sqrt(0.75) = 0.866.
double Weight(int i, int w, int f)
{
    if (i < f) {
        return std::sqrt(static_cast<double>(i) / f);
    }
    if (i >= w - f) {
        return std::sqrt(1.0 - static_cast<double>(i - (w - f)) / f);
    }
    return 1.0;
}

// The window layout written out in double: windows `hop` apart from -f, each
// reading from `source(start)` at `rate` frames per frame.
template <typename SourceOf>
std::vector<double> Windows(const std::vector<float>& input, std::size_t length, int w, int f, double rate,
                            SourceOf source)
{
    std::vector<double> out(length, 0.0);
    const long long hop = w - f;
    // The first window starts at -f, so its fade-in falls before the output and frame 0 has full
    // gain. Because of that shift one window more than length / hop is needed to reach the end.
    const long long count = static_cast<long long>(length) / hop + 1;
    for (long long n = 0; n < count; ++n) {
        const long long start = n * hop - f;
        const long long from = source(start);
        for (int i = 0; i < w; ++i) {
            const long long to = start + i;
            // The read position is truncated, not interpolated: at rate 0.5, i = 3 reads one frame
            // past the window's source.
            const long long j = from + static_cast<long long>(std::trunc(i * rate));
            // Frames outside the output are dropped, and frames outside the input count as
            // silence.
            if (to < 0 || to >= static_cast<long long>(length) || j < 0 ||
                j >= static_cast<long long>(input.size())) {
                continue;
            }
            out[static_cast<std::size_t>(to)] += input[static_cast<std::size_t>(j)] * Weight(i, w, f);
        }
    }
    return out;
}

// The size check comes first so that expected[i] stays in range. A failed ASSERT leaves only this
// helper; the calling test goes on.
void ExpectNear(const std::vector<float>& actual, const std::vector<double>& expected, double tolerance)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        ASSERT_NEAR(actual[i], expected[i], tolerance) << i;
    }
}

TEST(PitchShift, DefaultsKeepTheLengthAndHalveTheFrequency)
{
    Node node("ピッチシフト"_sj);
    auto filter = Make(node);
    const auto input = Sine(1000.0, 44100.0, 10000, 10000.0);
    auto samples = input;
    filter->Process(samples, 20000);
    ASSERT_EQ(samples.size(), 10000u);
    // The defaults are a window of 2048, a fade of 1024 and half-rate reading from the window's
    // own start, so the pitch falls an octave while the length stays 10000 despite room for 20000.
    ExpectNear(samples, Windows(input, 10000, 2048, 1024, 0.5, [](long long start) { return start; }), 0.05);
    // Ten windows: the last reaches the final frames.
    double end = 0.0;
    // The ninth window covers frames 7168 to 9215, so from 9300 on only the tenth can give sound.
    for (std::size_t i = 9300; i < 10000; ++i) {
        end += std::fabs(samples[i]);
    }
    EXPECT_GT(end, 1000.0);
    EXPECT_GT(AmplitudeAt(samples, 500.0, 44100.0, 1000), 3.0 * AmplitudeAt(samples, 1000.0, 44100.0, 1000));
}

TEST(PitchShift, UnityRatesLeaveTheSamples)
{
    const std::vector<Node> nodes = {Node("ピッチシフト"_sj).Float("stretch", 1.0f),
                                     Node("タイムストレッチ"_sj).Float("ratio", 1.0f),
                                     Node("スピード"_sj).Float("ratio", 1.0f)};
    for (auto node : nodes) {
        auto filter = Make(node);
        const auto input = Sine(300.0, 44100.0, 3000, 5000.0);
        auto samples = input;
        filter->Process(samples, 9000);
        // Equality is exact, so the windows must not run at all: at rate 1 two crossing windows
        // read the same frame, and their gains add up to more than 1 (0.5 + 0.866 a quarter into
        // the fade).
        EXPECT_EQ(samples, input) << node.strings["種類"_sj];
    }
}

TEST(TimeStretch, DoublesTheDurationWithinTheRoom)
{
    Node node = Node("タイムストレッチ"_sj).Float("ratio", 2.0f).Int("windowWidth", 256).Int("fadeWidth", 64);
    auto filter = Make(node);
    // The tail is what the filter adds: 1000 frames become 2000.
    EXPECT_EQ(filter->GetTailLength(1000), 1000);
    const auto input = Sine(1000.0, 44100.0, 1000, 10000.0);
    for (const int room : {2000, 1500}) {
        auto samples = input;
        filter->Process(samples, room);
        ASSERT_EQ(samples.size(), static_cast<std::size_t>(room));
        ExpectNear(samples,
                   Windows(input, static_cast<std::size_t>(room), 256, 64, 1.0,
                           [](long long start) {
                               // A window is read at normal speed, which keeps the pitch, but from
                               // half its output position: the one at 128 reads from 64, the one
                               // at -64 from -32.
                               return static_cast<long long>(static_cast<float>(start) * (1.0f / 2.0f));
                           }),
                   0.05);
    }
    // Shortening keeps the length; the rest stays silent.
    Node half = Node("タイムストレッチ"_sj).Float("ratio", 0.5f).Int("windowWidth", 256).Int("fadeWidth", 64);
    auto shorter = Make(half);
    auto samples = input;
    shorter->Process(samples, 5000);
    ASSERT_EQ(samples.size(), 1000u);
    // Windows start at -64, 128, 320 and 512 and read from twice that. The one at 320 ends at
    // output frame 575, and the one at 512 would read from 1024, past the 1000 input frames, so
    // nothing sounds after 575.
    for (std::size_t i = 700; i < 1000; ++i) {
        ASSERT_EQ(samples[i], 0.0f) << i;
    }
}

// The channels pass storage to each other inside the filter; each must still
// come out as it would alone, whatever room its vector had reserved.
TEST(TimeStretch, StereoChannelsStretchAsTheyWouldAlone)
{
    Node node = Node("タイムストレッチ"_sj).Float("ratio", 2.0f).Int("windowWidth", 256).Int("fadeWidth", 64);
    auto filter = Make(node);
    const auto leftInput = Sine(1000.0, 44100.0, 1000, 10000.0);
    const auto rightInput = Sine(300.0, 44100.0, 1000, 7000.0);
    auto leftAlone = leftInput;
    auto rightAlone = rightInput;
    // One filter object serves the mono and the stereo runs, so no call may leave anything behind
    // that changes the next.
    filter->Process(leftAlone, 2000);
    filter->Process(rightAlone, 2000);
    // 1000 reserves no more than the input already holds, while 4000 has space for the 2000
    // stretched frames without a reallocation.
    for (const std::size_t leftRoom : {1000u, 4000u}) {
        auto left = leftInput;
        auto right = rightInput;
        left.reserve(leftRoom);
        filter->ProcessStereo(left, right, 2000);
        EXPECT_EQ(left, leftAlone) << leftRoom;
        EXPECT_EQ(right, rightAlone) << leftRoom;
    }
}

// The whole-sound read streams a lone time stretch through small buffers; it
// must give the bytes the filter gives over whole vectors, for every format,
// a sound longer than those buffers, and a read with less room than the tail.
TEST(TimeStretch, StreamedReadMatchesTheWholeVectors)
{
    constexpr std::size_t kFrames = 40001;
    for (const int channels : {1, 2}) {
        for (const int bits : {8, 16}) {
            const bool wide = bits == 16;
            // 8-bit samples keep their own scale in the planes, -120 to 120, and are offset by 128
            // only in the bytes.
            const double peak = wide ? 30000.0 : 120.0;
            std::vector<std::uint8_t> data;
            std::vector<std::vector<float>> planes(static_cast<std::size_t>(channels));
            for (std::size_t i = 0; i < kFrames; ++i) {
                for (int c = 0; c < channels; ++c) {
                    // The value is cut to an integer before it goes to both the plane and the
                    // bytes, so both paths start from equal samples. Each channel has its own
                    // frequency, so swapped channels would show.
                    const auto value =
                        static_cast<int>(peak * std::sin(0.013 * (c + 1) * static_cast<double>(i)));
                    planes[static_cast<std::size_t>(c)].push_back(static_cast<float>(value));
                    if (wide) {
                        data.push_back(static_cast<std::uint8_t>(value & 0xFF));
                        data.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
                    } else {
                        data.push_back(static_cast<std::uint8_t>(value + 128));
                    }
                }
            }
            const auto file = soundtest::WaveFile(static_cast<std::uint16_t>(channels), 44100,
                                                  static_cast<std::uint16_t>(bits), data);
            const std::size_t frameBytes = static_cast<std::size_t>(channels * bits / 8);
            // Ratios that lengthen, shorten and keep; a fade over half the
            // window lays three windows over some frames.
            for (const auto& [ratio, window, fade] :
                 {std::tuple{2.0f, 2048, 1024}, std::tuple{0.7f, 256, 64}, std::tuple{1.3f, 256, 200},
                  std::tuple{1.0f, 256, 64}}) {
                // Room 0 stands for the full filtered size. The other, 41000 frames, cuts off
                // ratios 2.0 (about 80000 frames) and 1.3 (about 52000), but is more than 0.7 and
                // 1.0 fill, as those keep 40001.
                for (const std::size_t room : {std::size_t{0}, kFrames + 999}) {
                    const std::string label = std::to_string(channels) + "ch " + std::to_string(bits) +
                                              " bits ratio " + std::to_string(ratio) + " room " +
                                              std::to_string(room);
                    CWaveFormat format;
                    auto source = CreateSoundDataFromMemory(file.data(), file.size(), &format);
                    ASSERT_TRUE(source);
                    FilterChain chain;
                    chain.emplace_back(new CTimeStretchProcess(ratio, window, fade));
                    CSoundDataFiltered filtered(source, &format, std::move(chain));
                    const std::size_t asked = room == 0 ? filtered.GetSize() : room * frameBytes;
                    std::vector<std::uint8_t> streamed(asked);
                    std::uint32_t n = 0;
                    ASSERT_TRUE(filtered.Read(streamed.data(), static_cast<std::uint32_t>(asked), &n))
                        << label;
                    // A read with more room than sound returns fewer bytes than asked.
                    streamed.resize(n);

                    CTimeStretchProcess whole(ratio, window, fade);
                    auto vectors = planes;
                    const auto maxFrames = static_cast<int>(asked / frameBytes);
                    if (channels == 2) {
                        whole.ProcessStereo(vectors[0], vectors[1], maxFrames);
                    } else {
                        whole.Process(vectors[0], maxFrames);
                    }
                    std::vector<std::uint8_t> expected;
                    const std::size_t length = std::min<std::size_t>(vectors[0].size(), maxFrames);
                    for (std::size_t i = 0; i < length; ++i) {
                        for (int c = 0; c < channels; ++c) {
                            const float v = vectors[static_cast<std::size_t>(c)][i];
                            const float low = wide ? -32768.0f : -128.0f;
                            const float high = wide ? 32767.0f : 127.0f;
                            // Clamped, then cut toward zero. Clamping matters because crossing
                            // windows can add up past the peak: 120 * (0.5 + 0.866) is about 164,
                            // over the 127 of 8 bits. The negated test also sends NaN to the low
                            // end.
                            const int value = !(v > low)  ? static_cast<int>(low)
                                              : v >= high ? static_cast<int>(high)
                                                          : static_cast<int>(v);
                            if (wide) {
                                expected.push_back(static_cast<std::uint8_t>(value & 0xFF));
                                expected.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
                            } else {
                                expected.push_back(static_cast<std::uint8_t>(value + 128));
                            }
                        }
                    }
                    // Keeps two empty or very short results from passing as equal.
                    ASSERT_GT(expected.size(), kFrames * frameBytes / 2) << label;
                    EXPECT_TRUE(streamed == expected)
                        << label << ": " << streamed.size() << " bytes against " << expected.size();
                }
            }
        }
    }
}

TEST(Speed, ResamplesWithoutInterpolation)
{
    std::vector<float> input(1000);
    for (std::size_t i = 0; i < input.size(); ++i) {
        // Each sample holds its own index, so an output value names the frame it was read from.
        input[i] = static_cast<float>(i);
    }
    Node fast = Node("スピード"_sj).Float("ratio", 2.0f);
    auto filter = Make(fast);
    auto samples = input;
    filter->Process(samples, 1000);
    ASSERT_EQ(samples.size(), 1000u);
    for (std::size_t i = 0; i < 1000; ++i) {
        // Output frame i reads frame 2 * i, which runs past the input at 500; the length stays and
        // the rest is silent.
        ASSERT_EQ(samples[i], i < 500 ? static_cast<float>(2 * i) : 0.0f) << i;
    }
    // Half speed wants 2000 frames; with room for 1500 it writes 1500 and stops.
    Node slow = Node("スピード"_sj).Float("ratio", 0.5f);
    auto slower = Make(slow);
    EXPECT_EQ(slower->GetTailLength(1000), 1000);
    for (const int room : {2000, 1500, 1000}) {
        auto s = input;
        slower->Process(s, room);
        ASSERT_EQ(s.size(), static_cast<std::size_t>(room));
        for (std::size_t i = 0; i < s.size(); ++i) {
            ASSERT_EQ(s[i], static_cast<float>(i / 2)) << i;
        }
    }
}

TEST(PitchMixers, PitchMixesItsShiftedCopyAndRunsTheClipOnlyBelowFullScale)
{
    struct Case {
        std::string name;
        std::vector<float> clipRatios;  // the "clip" node's sub-nodes; none: no node
        bool clipped;
    };
    // The first clip decides for the whole node: at 1.0 nothing is clipped, even though a second
    // clip of 0.001 follows.
    const std::vector<Case> cases = {{"no clip node", {}, false},
                                     {"full-scale first clip", {1.0f, 0.001f}, false},
                                     {"lower first clip", {0.001f}, true}};
    for (const auto& c : cases) {
        Node node = Node("ピッチ"_sj).Float("ratio", 0.5f);
        node.Child("pitchShift", Node().Child(Node("ゲイン"_sj).Float("ratio", 3.0f)));
        if (!c.clipRatios.empty()) {
            Node clip;
            for (const float ratio : c.clipRatios) {
                clip.Child(Node("クリップ"_sj).Float("ratio", ratio));
            }
            node.Child("clip", std::move(clip));
        }
        auto filter = Make(node);
        std::vector<float> samples = {1000.0f, -2000.0f};
        filter->Process(samples, 2);
        const float limit = 32767.0f * 0.001f;
        // The output is half the dry signal plus half the copy, which the gain has tripled: 500 +
        // 1500 = 2000. The clip acts on the copy alone, cutting 3000 to about 32.77 before the mix
        // and leaving the dry 500 as it is.
        const std::vector<float> expected =
            c.clipped ? std::vector<float>{0.5f * limit + 500.0f, -0.5f * limit - 1000.0f}
                      : std::vector<float>{2000.0f, -4000.0f};
        EXPECT_EQ(samples, expected) << c.name;
    }
}

TEST(PitchMixers, DualWithOnlyTheDryPathChangesNothing)
{
    Node node = Node("ピッチデュアル"_sj).Float("ratio", 1.0f);
    node.Child("pitch1", Node().Child(Node("ゲイン"_sj).Float("ratio", 5.0f)));
    // Neither ratio1 nor ratio2 is set, so the two copies add nothing, whatever their chains do.
    node.Child("pitch2", Node().Child(Node("ピッチシフト"_sj)));
    auto filter = Make(node);
    const auto input = Sine(440.0, 44100.0, 4000, 3000.0);
    auto samples = input;
    filter->Process(samples, 4000);
    EXPECT_EQ(samples, input);

    Node mix = Node("ピッチデュアル"_sj).Float("ratio", 0.5f).Float("ratio1", 0.25f).Float("ratio2", 2.0f);
    mix.Child("pitch1", Node().Child(Node("ゲイン"_sj).Float("ratio", 2.0f)));
    auto mixer = Make(mix);
    std::vector<float> two = {100.0f, -8.0f};
    mixer->Process(two, 2);
    // Three paths add up: dry 100 * 0.5 = 50, first copy 100 * 2 * 0.25 = 50, second copy 100 *
    // 2.0 = 200. Without a "pitch2" node the second copy is mixed in unchanged.
    EXPECT_EQ(two, (std::vector<float>{300.0f, -24.0f}));
}

TEST(PitchMixers, ASubChainThatLengthensItsCopyLengthensTheMix)
{
    Node pitch = Node("ピッチ"_sj).Float("ratio", 1.0f);
    pitch.Child("pitchShift", Node().Child(Node("スピード"_sj).Float("ratio", 0.5f)));
    Node dual = Node("ピッチデュアル"_sj).Float("ratio1", 1.0f);
    dual.Child("pitch1", Node().Child(Node("スピード"_sj).Float("ratio", 0.5f)));
    dual.Child("pitch2", Node().Child(Node("ゲイン"_sj)));
    // Both nodes give full weight to the copy slowed to half speed and none to the dry signal, so
    // they must agree. Three frames would become six; the room of 5 drops the last.
    for (Node* node : {&pitch, &dual}) {
        auto filter = Make(*node);
        EXPECT_EQ(filter->GetTailLength(100), 100);
        std::vector<float> samples = {10.0f, 20.0f, 30.0f};
        filter->Process(samples, 5);
        EXPECT_EQ(samples, (std::vector<float>{10.0f, 10.0f, 20.0f, 20.0f, 30.0f}));
    }
}

// Malformed nodes from the definition data: each makes no filter.
TEST(MalformedFilterNodes, MakeNoFilter)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<std::pair<std::string, Node>> nodes;
    // NaN fails every ordered comparison and +inf passes a plain test for being positive, so
    // neither is caught by checking for ratio <= 0.
    for (const float ratio : {0.0f, -0.0f, -1.0f, nan, inf, -inf}) {
        nodes.emplace_back("speed ratio " + std::to_string(ratio), Node("スピード"_sj).Float("ratio", ratio));
        nodes.emplace_back("stretch ratio " + std::to_string(ratio),
                           Node("タイムストレッチ"_sj).Float("ratio", ratio));
        nodes.emplace_back("pitch stretch " + std::to_string(ratio),
                           Node("ピッチシフト"_sj).Float("stretch", ratio));
    }
    for (const auto& type : {std::string("タイムストレッチ"_sj), std::string("ピッチシフト"_sj)}) {
        // Windows lie w - f apart, so an equal fade gives a step of 0 and a longer one a negative
        // step. -5/-10 has a positive step of 5, so the widths need checks of their own.
        for (const auto& [w, f] : {std::pair{1024, 1024}, {1024, 0}, {100, 200}, {2048, -1}, {-5, -10}}) {
            nodes.emplace_back(type + " " + std::to_string(w) + "/" + std::to_string(f),
                               Node(type).Float("ratio", 2.0f).Int("windowWidth", w).Int("fadeWidth", f));
        }
    }
    // -1 and 60001 lie just outside the accepted 0 to 60000 ms; the extremes would overflow 32
    // bits when scaled to frames.
    for (const int ms : {-1, -100000, 60001, INT32_MIN, INT32_MAX}) {
        const auto t = std::to_string(ms);
        nodes.emplace_back("all-pass " + t,
                           Node("オールパスフィルタ"_sj).Int("delayTime", ms).Float("a", 0.5f));
        nodes.emplace_back("comb " + t, Node("コムフィルタ"_sj).Int("delayTime", ms));
        // One bad tap after a good one is enough to refuse the node.
        nodes.emplace_back("multi-comb " + t, Node("マルチコムフィルタ"_sj).Array("tapL", {10, ms}));
        nodes.emplace_back("multi-tap " + t, Node("マルチタップディレイ"_sj).Array("tapR", {ms}));
        nodes.emplace_back("reverb " + t, Node("リバーブ"_sj).Int("preDelay", ms));
        nodes.emplace_back("light reverb " + t, Node("リバーブ（軽量）"_sj).Int("preDelay", ms));
        nodes.emplace_back("limit " + t, Node("リミット"_sj).Int("returnTime", ms));
    }
    // Within 60 seconds of delay, but hundreds of passes to decay.
    nodes.emplace_back("all-pass decay",
                       Node("オールパスフィルタ"_sj).Int("delayTime", 60000).Float("a", 0.99f));
    nodes.emplace_back("comb decay",
                       Node("コムフィルタ"_sj).Int("delayTime", 60000).Float("feedbackRatio", 0.99f));
    nodes.emplace_back("multi-comb decay",
                       Node("マルチコムフィルタ"_sj).Array("tapR", {60000}).Float("feedbackRatio", 0.99f));
    for (auto& [name, node] : nodes) {
        EXPECT_FALSE(Make(node)) << name;
    }
    // The same delays within bounds do make filters.
    Node comb = Node("コムフィルタ"_sj).Int("delayTime", 60000).Float("feedbackRatio", 0.0001f);
    EXPECT_TRUE(Make(comb));
    Node tap = Node("マルチタップディレイ"_sj).Array("tapR", {60000});
    EXPECT_TRUE(Make(tap));
}

TEST(FilterChainOwner, MonoSoundIsWidenedForAPairOnlyFilter)
{
    Node effect;
    // A tap at delay 0 on the left only: left becomes the sample plus itself, right stays as it
    // was, so 1, 2, 3, 4 gives the pairs 2 1, 4 2, 6 3, 8 4.
    effect.Child(Node("マルチタップディレイ"_sj).Array("tapL", {0}).Float("delaySignalRatio", 1.0f));
    CWaveFormat format;
    const std::vector<std::int16_t> pcm = {1, 2, 3, 4};
    const auto bytes = soundtest::WaveFile(1, 44100, 16, soundtest::Bytes(pcm));
    auto source = CreateSoundDataFromMemory(bytes.data(), bytes.size(), &format);
    ASSERT_TRUE(source);
    CSoundDataFiltered filtered(source, &format, BuildFilterChain(&effect, &format));
    EXPECT_TRUE(filtered.IsWidened());
    // Four mono frames widened to two 16-bit channels take 16 bytes, twice the source data.
    std::uint8_t out[16];
    std::uint32_t n = 0;
    ASSERT_TRUE(filtered.Read(out, 16, &n));
    ASSERT_EQ(n, 16u);
    EXPECT_EQ(soundtest::Samples({out, out + 16}), (std::vector<std::int16_t>{2, 1, 4, 2, 6, 3, 8, 4}));
}

}  // namespace
