/*
 * Checks the biquad, all-pass, comb, multi-comb and multi-tap filters against their theoretical
 * responses. The biquads are fed sines, and the measured amplitude is compared with the gain
 * computed from the filter's own coefficients; the delay-based filters are mostly fed an impulse,
 * whose echoes have closed-form positions and heights. A last test runs these filters, a gain and
 * a reverb over noise, once whole and once in two blocks, to show that state carries over between
 * calls. Filters keep that state, so a test that needs a fresh start builds a new one with Make.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <vector>

#include "base/sjis_literal.h"
#include "filter_test_util.h"
#include "sound/biquad_filter_process.h"
#include "sound/filter_process.h"

using filtertest::AmplitudeAt;
using filtertest::Impulse;
using filtertest::Make;
using filtertest::Node;
using filtertest::Sine;
using namespace tamber;

namespace {

// |H(e^jw)| of the filter's own single-precision coefficients, in double.
double Response(const SBiquadCoefficients& c, double freq, double rate)
{
    const std::complex<double> z1 = std::polar(1.0, -2.0 * M_PI * freq / rate);
    const std::complex<double> z2 = z1 * z1;
    const std::complex<double> num = double{c.b0} + double{c.b1} * z1 + double{c.b2} * z2;
    // The leading 1 means the coefficients are already divided by a0. a1 and a2 carry the sign
    // they have in the denominator, so the matching recurrence subtracts them.
    const std::complex<double> den = 1.0 + double{c.a1} * z1 + double{c.a2} * z2;
    return std::abs(num / den);
}

// One row of the biquad table: a name for failure messages, the filter's description, and the gain
// it must have at 1000 Hz, which is the corner or centre frequency in each row.
struct BiquadCase {
    std::string name;
    Node node;
    // Expected gain at the corner or centre, and the tolerance on it.
    double centreGain;
    double centreTolerance;
};

std::vector<BiquadCase> BiquadCases()
{
    std::vector<BiquadCase> cases;
    // At the corner the gain equals the Q factor: -3.01 dB is 10^(-0.1505), about 0.7071. The
    // high-pass below has the same corner gain.
    cases.push_back({"low-pass", Node("ローパスフィルタ"_sj).Float("freq", 1000.0f).Float("qFactor", 0.7071f),
                     std::pow(10.0, -3.01 / 20.0), 0.005});
    cases.push_back({"high-pass",
                     Node("ハイパスフィルタ"_sj).Float("freq", 1000.0f).Float("qFactor", 0.7071f),
                     std::pow(10.0, -3.01 / 20.0), 0.005});
    cases.push_back({"band-pass",
                     Node("バンドパスフィルタ"_sj).Float("freq", 1000.0f).Float("bandwidth", 1.0f), 1.0,
                     0.005});
    // The ratio is a plain amplitude factor at the centre, not decibels, so 2.0 must double a 1000
    // Hz sine.
    cases.push_back({"equalizer x2",
                     Node("イコライザ"_sj).Float("freq", 1000.0f).Float("qFactor", 1.0f).Float("ratio", 2.0f),
                     2.0, 0.01});
    cases.push_back({"equalizer x1",
                     Node("イコライザ"_sj).Float("freq", 1000.0f).Float("qFactor", 1.0f).Float("ratio", 1.0f),
                     1.0, 1e-4});
    return cases;
}

TEST(BiquadFilters, SteadyStateSineAmplitudesFollowTheResponse)
{
    for (auto& c : BiquadCases()) {
        // 22050 Hz still carries the highest tone, since 10000 Hz lies below half of it, 11025 Hz.
        for (const std::uint32_t rate : {44100u, 22050u}) {
            for (const double freq : {100.0, 1000.0, 10000.0}) {
                auto filter = Make(c.node, rate);
                ASSERT_TRUE(filter) << c.name;
                // The cast is unchecked, so a row added to BiquadCases must build a
                // CBiquadFilterProcess.
                const auto& coefficients =
                    static_cast<CBiquadFilterProcess*>(filter.Get())->GetCoefficients();
                auto samples = Sine(freq, rate, rate, 1000.0);
                filter->Process(samples, static_cast<int>(samples.size()));
                // Half a second holds a whole number of periods of every test tone.
                const double measured = AmplitudeAt(samples, freq, rate, rate / 2) / 1000.0;
                const double expected = Response(coefficients, freq, rate);
                const std::string where =
                    c.name + " at " + std::to_string(freq) + " Hz, rate " + std::to_string(rate);
                // The tolerance has an absolute part for gains near zero and a relative part for
                // large ones: a gain of 2 may be off by 0.003.
                EXPECT_NEAR(measured, expected, 1e-3 + 1e-3 * expected) << where;
                // The check above only ties the output to the filter's own coefficients. This one
                // ties the coefficients to the requested design, so wrong coefficients applied
                // correctly still fail.
                if (freq == 1000.0) {
                    EXPECT_NEAR(measured, c.centreGain, c.centreTolerance) << where;
                }
            }
        }
    }
}

TEST(BiquadFilters, LowPassPassesLowAndStopsHighAndDependsOnTheRate)
{
    Node node = Node("ローパスフィルタ"_sj).Float("freq", 1000.0f).Float("qFactor", 0.7071f);
    auto at44 = Make(node, 44100);
    auto at22 = Make(node, 22050);
    const auto& c44 = static_cast<CBiquadFilterProcess*>(at44.Get())->GetCoefficients();
    const auto& c22 = static_cast<CBiquadFilterProcess*>(at22.Get())->GetCoefficients();
    // Coefficients follow from freq / rate, so the same node must give different ones at another
    // rate.
    EXPECT_NE(c44.b0, c22.b0);
    EXPECT_NEAR(Response(c44, 100.0, 44100.0), 1.0, 0.01);
    // Ten times the corner frequency takes a second-order low-pass down to about 1/100, hence the
    // bound of 0.02.
    EXPECT_LT(Response(c44, 10000.0, 44100.0), 0.02);
    // The high-pass mirrors it.
    Node high = Node("ハイパスフィルタ"_sj).Float("freq", 1000.0f).Float("qFactor", 0.7071f);
    auto hp = Make(high, 44100);
    const auto& ch = static_cast<CBiquadFilterProcess*>(hp.Get())->GetCoefficients();
    EXPECT_LT(Response(ch, 100.0, 44100.0), 0.02);
    EXPECT_NEAR(Response(ch, 10000.0, 44100.0), 1.0, 0.01);
}

TEST(BiquadFilters, StereoKeepsSeparateStateAndMonoUsesTheLeft)
{
    Node node = Node("ローパスフィルタ"_sj).Float("freq", 1000.0f).Float("qFactor", 0.7071f);
    auto stereo = Make(node);
    auto mono = Make(node);
    auto left = Sine(440.0, 44100.0, 500, 1000.0);
    std::vector<float> right(500, 0.0f);
    auto single = left;
    stereo->ProcessStereo(left, right, 500);
    mono->Process(single, 500);
    // Exact equality, because the left channel must go through the same arithmetic as a mono
    // block. The silent right channel would show any state leaking over from the left.
    EXPECT_EQ(left, single);
    EXPECT_EQ(right, std::vector<float>(500, 0.0f));
}

TEST(AllPassFilter, ImpulseResponseUsesTheRingSizeAsDelay)
{
    const float g = 0.5f;
    Node node = Node("オールパスフィルタ"_sj).Int("delayTime", 10).Float("a", g);
    auto filter = Make(node);
    auto samples = Impulse(2000);
    filter->Process(samples, 2000);
    ASSERT_EQ(samples.size(), 2000u);
    const double gd = g;
    // 10 ms is 441 frames, but the echoes come every 512, the next power of two. With g = 0.5 the
    // heights are -0.5, 0.75, 0.375 and 0.1875; the echo after those would fall at 2048, past the
    // block.
    for (std::size_t i = 0; i < samples.size(); ++i) {
        double expected = 0.0;
        if (i == 0) {
            expected = -gd;
        } else if (i == 512) {
            expected = 1.0 - gd * gd;
        } else if (i == 1024) {
            expected = gd * (1.0 - gd * gd);
        } else if (i == 1536) {
            expected = gd * gd * (1.0 - gd * gd);
        }
        ASSERT_NEAR(samples[i], expected, 1e-6) << i;
    }
    // The tail is reckoned from the delay in frames, 441, not the ring.
    EXPECT_EQ(filter->GetTailLength(10), 7 * 441);
    std::vector<float> shortBlock(10, 0.0f);
    filter->Process(shortBlock, 100000);
    // Only the length is checked, as the ring still holds echoes of the impulse above. The 10
    // samples grow by the full tail of 3087 to 3097.
    EXPECT_EQ(shortBlock.size(), 10u + 7 * 441);
}

TEST(AllPassFilter, ZeroDelayGetsOneSlot)
{
    const double g = 0.25;
    // A delay of 0 acts as a delay of one sample, so the echoes follow each other directly: -0.25,
    // 0.9375, 0.234375.
    Node node = Node("オールパスフィルタ"_sj).Int("delayTime", 0).Float("a", static_cast<float>(g));
    auto filter = Make(node);
    ASSERT_TRUE(filter);
    auto samples = Impulse(4);
    filter->Process(samples, 4);
    EXPECT_NEAR(samples[0], -g, 1e-7);
    EXPECT_NEAR(samples[1], 1.0 - g * g, 1e-7);
    EXPECT_NEAR(samples[2], g * (1.0 - g * g), 1e-7);
}

TEST(CombFilter, ImpulseEchoesDecayByTheFeedback)
{
    const double in = 0.5;
    const double fb = 0.6;
    Node node =
        Node("コムフィルタ"_sj).Int("delayTime", 10).Float("inputRatio", 0.5f).Float("feedbackRatio", 0.6f);
    auto filter = Make(node);
    auto samples = Impulse(1000);
    // The extra frame makes the fifth echo, at 2205, the last sample. The block starts with 1000
    // samples and must grow to 2206 to hold it.
    const int room = 5 * 441 + 1;
    filter->Process(samples, room);
    ASSERT_EQ(samples.size(), static_cast<std::size_t>(room));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Unlike the all-pass, the comb repeats at exactly 441 frames. The integer division counts
        // the echoes: frame 882 is echo 2, so 0.5 * 0.6^2 = 0.18.
        const double expected = i % 441 == 0 ? in * std::pow(fb, static_cast<double>(i / 441)) : 0.0;
        ASSERT_NEAR(samples[i], expected, 1e-6) << i;
    }
}

TEST(CombFilter, WithoutFeedbackScalesAndStillFillsTheRoom)
{
    Node node = Node("コムフィルタ"_sj).Int("delayTime", 10).Float("inputRatio", 0.5f);
    auto filter = Make(node);
    std::vector<float> samples = {100.0f, -200.0f, 300.0f};
    filter->Process(samples, 8);
    // There is no echo to play out, yet the block is padded with zeros up to the room of 8.
    EXPECT_EQ(samples, (std::vector<float>{50.0f, -100.0f, 150.0f, 0, 0, 0, 0, 0}));
}

TEST(MultiCombFilter, SumsParallelCombsAndSilencesAChannelWithoutTaps)
{
    Node node = Node("マルチコムフィルタ"_sj)
                    .Array("tapL", {10, 20})
                    .Float("inputRatio", 1.0f)
                    .Float("feedbackRatio", 0.5f);
    auto filter = Make(node);
    ASSERT_TRUE(filter->IsStereoOnly());
    auto left = Impulse(2000);
    auto right = Impulse(2000);
    auto mono = Impulse(2000);
    filter->Process(mono, 2000);
    // A mono call must leave the samples alone, and the filter's state too, or the stereo figures
    // below would be off.
    EXPECT_EQ(mono, Impulse(2000));
    filter->ProcessStereo(left, right, 2000);
    // The right channel has no taps, and its own impulse vanishes: this filter puts out the sum of
    // its combs without the dry sound.
    EXPECT_EQ(right, std::vector<float>(2000, 0.0f));
    EXPECT_FLOAT_EQ(left[0], 2.0f);
    EXPECT_FLOAT_EQ(left[441], 0.5f);
    // Frame 882 is the second echo of the 441-frame comb, 0.25, plus the first echo of the
    // 882-frame comb, 0.5.
    EXPECT_FLOAT_EQ(left[882], 0.25f + 0.5f);
    EXPECT_FLOAT_EQ(left[1323], 0.125f);
    EXPECT_FLOAT_EQ(left[1764], 0.0625f + 0.25f);
    EXPECT_EQ(filter->GetTailLength(0), 7 * 882);
}

TEST(MultiTapDelay, TapZeroDoublesAndTapsOutOfOrderKeepTheirDistance)
{
    Node doubling = Node("マルチタップディレイ"_sj).Array("tapL", {0}).Float("delaySignalRatio", 1.0f);
    auto filter = Make(doubling);
    std::vector<float> left = {1.0f, -2.0f, 3.0f};
    std::vector<float> right = left;
    filter->ProcessStereo(left, right, 3);
    EXPECT_EQ(left, (std::vector<float>{2.0f, -4.0f, 6.0f}));
    // Without taps a channel keeps its dry sound here, unlike in the multi-comb, which silences
    // it.
    EXPECT_EQ(right, (std::vector<float>{1.0f, -2.0f, 3.0f}));

    Node unordered = Node("マルチタップディレイ"_sj)
                         .Array("tapL", {20, 10})
                         .Array("tapR", {5})
                         .Float("delaySignalRatio", 0.5f);
    auto taps = Make(unordered);
    // The longest tap of either channel sets the tail, wherever it stands in the list. Both
    // channels grow by it, so they stay equally long: 100 + 882 = 982.
    EXPECT_EQ(taps->GetTailLength(0), 882);
    auto l = Impulse(100);
    auto r = Impulse(100);
    taps->ProcessStereo(l, r, 5000);
    ASSERT_EQ(l.size(), 982u);
    ASSERT_EQ(r.size(), 982u);
    for (std::size_t i = 0; i < l.size(); ++i) {
        const float expected = i == 0 ? 1.0f : (i == 441 || i == 882) ? 0.5f : 0.0f;
        ASSERT_EQ(l[i], expected) << i;
        // 5 ms is 220.5 frames and is cut down to 220.
        const float expectedRight = i == 0 ? 1.0f : i == 220 ? 0.5f : 0.0f;
        ASSERT_EQ(r[i], expectedRight) << i;
    }
}

// Noise from a fixed seed, so a failure repeats from run to run.
std::vector<float> Noise(std::size_t count, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-20000.0f, 20000.0f);
    std::vector<float> samples(count);
    for (float& s : samples) {
        s = value(random);
    }
    return samples;
}

TEST(LinearFilters, TwoBlocksEqualOneBlockOfTheirLength)
{
    std::vector<std::pair<std::string, Node>> nodes;
    nodes.emplace_back("low-pass",
                       Node("ローパスフィルタ"_sj).Float("freq", 1000.0f).Float("qFactor", 0.7071f));
    nodes.emplace_back("high-pass", Node("ハイパスフィルタ"_sj).Float("freq", 500.0f).Float("qFactor", 2.0f));
    nodes.emplace_back("band-pass",
                       Node("バンドパスフィルタ"_sj).Float("freq", 2000.0f).Float("bandwidth", 0.5f));
    nodes.emplace_back(
        "equalizer",
        Node("イコライザ"_sj).Float("freq", 3000.0f).Float("qFactor", 1.0f).Float("ratio", 0.5f));
    nodes.emplace_back("all-pass", Node("オールパスフィルタ"_sj).Int("delayTime", 7).Float("a", 0.7f));
    // 40 ms is 1764 frames, longer than the first block of 1234, so its echoes are heard only in
    // the second. The short comb's 132 frames repeat many times within one block.
    nodes.emplace_back("comb", Node("コムフィルタ"_sj).Int("delayTime", 40).Float("feedbackRatio", 0.7f));
    nodes.emplace_back("short comb",
                       Node("コムフィルタ"_sj).Int("delayTime", 3).Float("feedbackRatio", -0.5f));
    nodes.emplace_back("multi-comb", Node("マルチコムフィルタ"_sj)
                                         .Array("tapL", {11, 37})
                                         .Array("tapR", {23})
                                         .Float("inputRatio", 0.3f)
                                         .Float("feedbackRatio", 0.8f));
    nodes.emplace_back("multi-tap", Node("マルチタップディレイ"_sj)
                                        .Array("tapL", {0, 5, 31})
                                        .Array("tapR", {17})
                                        .Float("delaySignalRatio", 0.4f));
    nodes.emplace_back("gain", Node("ゲイン"_sj).Float("ratio", 0.3f));
    Node reverb = Node("リバーブ"_sj).Float("reverbSignalRatio", 0.3f);
    reverb.Child("reverb",
                 Node()
                     .Child(Node("コムフィルタ"_sj).Int("delayTime", 29).Float("feedbackRatio", 0.8f))
                     .Child(Node("オールパスフィルタ"_sj).Int("delayTime", 5).Float("a", 0.7f)));
    reverb.Child("earlyReflection",
                 Node().Child(Node("マルチタップディレイ"_sj).Array("tapL", {13}).Array("tapR", {19})));
    nodes.emplace_back("reverb", std::move(reverb));

    const auto left = Noise(3000, 1);
    const auto right = Noise(3000, 2);
    for (auto& [name, node] : nodes) {
        auto whole = Make(node);
        // A second instance is needed, because the first one's delay lines are filled by its run.
        auto parts = Make(node);
        ASSERT_TRUE(whole && parts) << name;
        auto wl = left;
        auto wr = right;
        whole->ProcessStereo(wl, wr, 3000);
        std::vector<float> pl(left.begin(), left.begin() + 1234);
        std::vector<float> pr(right.begin(), right.begin() + 1234);
        std::vector<float> ql(left.begin() + 1234, left.end());
        std::vector<float> qr(right.begin() + 1234, right.end());
        // The room equals the block's length, so no tail is appended between the blocks. A larger
        // room would lengthen the first part and shift the second.
        parts->ProcessStereo(pl, pr, 1234);
        parts->ProcessStereo(ql, qr, 1766);
        pl.insert(pl.end(), ql.begin(), ql.end());
        pr.insert(pr.end(), qr.begin(), qr.end());
        // Compared without tolerance: where the input is split must not change even the rounding.
        EXPECT_EQ(pl, wl) << name;
        EXPECT_EQ(pr, wr) << name;
    }
}

}  // namespace
