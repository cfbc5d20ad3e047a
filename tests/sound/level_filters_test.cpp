/*
 * Checks the reverb, clip and limit filters on small blocks of float samples against values worked
 * out from their parameters. A Node describes the filter, Make builds it, and Process or
 * ProcessStereo changes the vectors in place. The last argument of those calls caps how long a
 * block may grow: the block's own length cuts the tail off, a larger one lets it be appended. Node
 * times are in milliseconds, so 10 ms is 441 frames at 44100 Hz.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "base/sjis_literal.h"
#include "filter_test_util.h"
#include "sound/filter_process.h"

using filtertest::Make;
using filtertest::Node;
using namespace tamber;

namespace {

// Sawtooth from -48 to 48 times step that repeats every 97 samples. 441 is not a multiple of 97,
// so a wrong delay shows up as wrong values.
std::vector<float> Ramp(std::size_t count, float step)
{
    std::vector<float> samples(count);
    for (std::size_t i = 0; i < count; ++i) {
        // The cast to int comes before the subtraction because i is unsigned: 0 - 48 would wrap to
        // a huge value.
        samples[i] = step * static_cast<float>(static_cast<int>(i % 97) - 48);
    }
    return samples;
}

TEST(ReverbFilters, WithoutSubChainsTheWetPathsAreTheDrySoundDelayed)
{
    const float r = 0.25f;
    const std::size_t d = 441;
    for (const bool light : {false, true}) {
        Node node = Node(light ? "リバーブ（軽量）"_sj : "リバーブ"_sj)
                        .Int("preDelay", 10)
                        .Float("reverbSignalRatio", r);
        auto filter = Make(node);
        ASSERT_TRUE(filter->IsStereoOnly());
        const auto input = Ramp(2000, 100.0f);
        auto left = input;
        auto right = input;
        filter->ProcessStereo(left, right, 2000);
        ASSERT_EQ(left.size(), 2000u);
        // The light variant adds one delayed copy, the full one two. At i = 441 the input is 500
        // and input[0] is -4800, so the full reverb gives 0.75 * 500 - 2 * 0.25 * 4800 = -2025 and
        // the light one -825.
        const double paths = light ? 1.0 : 2.0;
        for (std::size_t i = 0; i < left.size(); ++i) {
            const double wet = i < d ? 0.0 : paths * r * input[i - d];
            const double expected = (1.0 - r) * input[i] + wet;
            ASSERT_NEAR(left[i], expected, 1e-3) << light << " " << i;
            ASSERT_EQ(left[i], right[i]);
        }
        // The pre-delay is its tail; a mono call does nothing.
        EXPECT_EQ(filter->GetTailLength(100), 441);
        auto mono = input;
        filter->Process(mono, 5000);
        EXPECT_EQ(mono, input);
    }
}

TEST(ReverbFilters, PreDelayLongerThanTheBlockOnlyScales)
{
    // 100 ms is 4410 frames, far past the 3 given, so no wet sample arrives and only the dry
    // factor 1 - 0.5 shows.
    Node node = Node("リバーブ"_sj).Int("preDelay", 100).Float("reverbSignalRatio", 0.5f);
    auto filter = Make(node);
    std::vector<float> left = {100.0f, -50.0f, 30.0f};
    std::vector<float> right = {1.0f, 2.0f, 3.0f};
    filter->ProcessStereo(left, right, 3);
    EXPECT_EQ(left, (std::vector<float>{50.0f, -25.0f, 15.0f}));
    EXPECT_EQ(right, (std::vector<float>{0.5f, 1.0f, 1.5f}));
}

TEST(ReverbFilters, NoWetRatioLeavesTheDrySoundButStillLengthens)
{
    Node node = Node("リバーブ"_sj).Int("preDelay", 10);
    auto filter = Make(node);
    std::vector<float> left(100, 7.0f);
    std::vector<float> right(100, -7.0f);
    filter->ProcessStereo(left, right, 100000);
    ASSERT_EQ(left.size(), 541u);
    ASSERT_EQ(right.size(), 541u);
    for (std::size_t i = 0; i < 541; ++i) {
        ASSERT_EQ(left[i], i < 100 ? 7.0f : 0.0f);
        ASSERT_EQ(right[i], i < 100 ? -7.0f : 0.0f);
    }
}

TEST(ReverbFilters, TailIsTheLongestSubFilterPlusThePreDelay)
{
    Node node = Node("リバーブ"_sj).Int("preDelay", 10).Float("reverbSignalRatio", 0.5f);
    node.Child("reverb",
               Node().Child(Node("コムフィルタ"_sj).Int("delayTime", 10).Float("feedbackRatio", 0.5f)));
    // The 100 ms tap alone lasts 4410 frames. Adding the comb's tail to it would exceed the
    // expected value, so only the longer of the two chains may count.
    node.Child("earlyReflection", Node().Child(Node("マルチタップディレイ"_sj).Array("tapL", {100})));
    auto filter = Make(node);
    EXPECT_EQ(filter->GetTailLength(0), 4410 + 441);
}

TEST(LevelFilters, ClipBoundsToTheFractionOfFullScale)
{
    Node node = Node("クリップ"_sj).Float("ratio", 0.5f);
    auto filter = Make(node);
    std::vector<float> samples = {32767.0f, -32768.0f, 16383.0f, -16384.0f, 0.0f};
    filter->Process(samples, 5);
    // Half of 32767 is 16383.5 on both sides, so 16383 passes untouched while -16384 is just cut.
    EXPECT_EQ(samples, (std::vector<float>{16383.5f, -16383.5f, 16383.0f, -16383.5f, 0.0f}));
    // 8-bit data has a full scale of 127.
    auto eight = Make(node, 44100, 8);
    std::vector<float> small = {100.0f, -100.0f};
    eight->Process(small, 2);
    EXPECT_EQ(small, (std::vector<float>{63.5f, -63.5f}));
}

TEST(LevelFilters, LimitCatchesAnOvershootAndReleasesOverTheReturnTime)
{
    Node node = Node("リミット"_sj).Float("ratio", 1.0f).Int("returnTime", 10);
    auto filter = Make(node);
    std::vector<float> samples(600, 1000.0f);
    samples[0] = 40000.0f;
    // At full scale but not above it, so it must not restart the recovery begun by the first
    // sample.
    samples[1] = -32767.0f;
    filter->Process(samples, 600);
    EXPECT_NEAR(samples[0], 32767.0f, 0.01f);
    const double g0 = 32767.0 / 40000.0;
    // The gain grows by a constant factor per frame, such that 441 steps lead from g0, about
    // 0.819, back to 1.
    const double step = 1.0 / std::pow(g0, 1.0 / 441.0);
    EXPECT_NEAR(samples[1], -32767.0 * g0 * step, 0.05);
    for (std::size_t k = 2; k < 441; ++k) {
        ASSERT_NEAR(samples[k], 1000.0 * g0 * std::pow(step, static_cast<double>(k)), 0.05) << k;
        ASSERT_LT(samples[k], 1000.0f);
    }
    // Frames 441 to 444 stay unchecked, since rounding may bring the gain to exactly 1 slightly
    // late.
    for (std::size_t k = 445; k < 600; ++k) {
        ASSERT_EQ(samples[k], 1000.0f) << k;
    }
    // Within full scale nothing changes, and every call starts at unity gain.
    std::vector<float> quiet = {32767.0f, -32767.0f, 5.0f};
    filter->Process(quiet, 3);
    EXPECT_EQ(quiet, (std::vector<float>{32767.0f, -32767.0f, 5.0f}));
}

TEST(LevelFilters, LimitWithoutReturnTimeRecoversAtOnce)
{
    Node node = Node("リミット"_sj).Int("returnTime", 0);
    auto filter = Make(node);
    std::vector<float> samples = {-65534.0f, 1000.0f, 1000.0f};
    filter->Process(samples, 3);
    EXPECT_EQ(samples, (std::vector<float>{-32767.0f, 1000.0f, 1000.0f}));
}

TEST(LevelFilters, StereoLimitLowersBothChannelsWhenOneOvershoots)
{
    Node node = Node("リミット"_sj).Int("returnTime", 10);
    auto filter = Make(node);
    std::vector<float> left(10, 1000.0f);
    std::vector<float> right(10, 0.0f);
    right[0] = 65534.0f;
    filter->ProcessStereo(left, right, 10);
    EXPECT_FLOAT_EQ(right[0], 32767.0f);
    // One gain serves both channels: 32767 / 65534 = 0.5, applied here to a left sample well
    // within range.
    EXPECT_FLOAT_EQ(left[0], 500.0f);
    EXPECT_GT(left[1], 500.0f);
    EXPECT_LT(left[1], 1000.0f);
}

TEST(LevelFilters, LimitAtOrBelowZeroGivesSilence)
{
    for (const float ratio : {0.0f, -1.0f}) {
        Node node = Node("リミット"_sj).Float("ratio", ratio);
        auto filter = Make(node);
        ASSERT_TRUE(filter);
        // The zeros matter: a gain taken as limit over peak would be 0 / 0 for them, and a NaN
        // would fail the comparison.
        std::vector<float> left = {1000.0f, -5.0f, 0.0f};
        std::vector<float> right = {3.0f, 0.0f, -40000.0f};
        auto mono = left;
        filter->Process(mono, 3);
        filter->ProcessStereo(left, right, 3);
        EXPECT_EQ(mono, std::vector<float>(3, 0.0f)) << ratio;
        EXPECT_EQ(left, std::vector<float>(3, 0.0f)) << ratio;
        EXPECT_EQ(right, std::vector<float>(3, 0.0f)) << ratio;
    }
}

}  // namespace
