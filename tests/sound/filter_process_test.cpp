/*
 * Checks how sound filters are made from definition nodes: the type name picks the filter, times
 * in milliseconds become frames at the format's rate, and an effect's child nodes become a chain
 * in their order. Most cases build their nodes in memory with the helpers of filtertest, while one
 * parses real definition text to cover quoted entry names. Chains are checked by running single
 * samples through their filters, so a gain's ratio shows which node a filter came from.
 */
#include "sound/filter_process.h"
#include "base/sjis_literal.h"
#include "data/ex_reader_factory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "filter_test_util.h"

using filtertest::Make;
using filtertest::Node;
using namespace tamber;

namespace {

TEST(FilterFactory, EveryTypeNameMakesItsFilterAndNearMissesMakeNone)
{
    const std::vector<std::string> names = {"ローパスフィルタ"_sj,
                                            "ハイパスフィルタ"_sj,
                                            "バンドパスフィルタ"_sj,
                                            "イコライザ"_sj,
                                            "オールパスフィルタ"_sj,
                                            "コムフィルタ"_sj,
                                            "マルチコムフィルタ"_sj,
                                            "マルチタップディレイ"_sj,
                                            "リバーブ"_sj,
                                            "リバーブ（軽量）"_sj,
                                            "ゲイン"_sj,
                                            "リミット"_sj,
                                            "クリップ"_sj,
                                            "ピッチシフト"_sj,
                                            "ピッチ"_sj,
                                            "ピッチデュアル"_sj,
                                            "スピード"_sj,
                                            "タイムストレッチ"_sj};
    for (const auto& name : names) {
        Node node(name);
        EXPECT_TRUE(Make(node)) << name;
        // One trailing space is enough to miss, so type names have to match exactly.
        Node blank(name + " ");
        EXPECT_FALSE(Make(blank)) << name;
    }
    // A node with no type at all and one whose type is an empty text are separate cases, and
    // neither makes a filter.
    Node untyped;
    EXPECT_FALSE(Make(untyped));
    Node empty("");
    EXPECT_FALSE(Make(empty));
    CWaveFormat format;
    filtertest::SetFormat(format, 44100);
    EXPECT_FALSE(CreateFilterProcess(nullptr, &format));
    Node gain("ゲイン"_sj);
    EXPECT_FALSE(CreateFilterProcess(&gain, nullptr));
}

// A missing ratio has to act as 1. The samples are compared exactly, so even a rounding change
// would fail.
TEST(FilterFactory, GainWithoutRatioChangesNothing)
{
    Node node("ゲイン"_sj);
    auto filter = Make(node);
    ASSERT_TRUE(filter);
    std::vector<float> samples = {1.0f, -32768.0f, 12345.5f};
    const auto before = samples;
    filter->Process(samples, 3);
    EXPECT_EQ(samples, before);
}

// Frames are ms * rate / 1000 with the fraction dropped: 10 ms at 22050 is 220.5 and gives 220.
// 60000 ms is the longest time accepted, and negative times give no value. The result is bounded
// as well: 1000 ms at a rate of 100000000 would be 100000000 frames and is refused although the
// time itself is in range.
TEST(FilterFactory, MillisecondsBecomeFramesAtTheFormatsRate)
{
    struct Case {
        std::int32_t ms;
        std::uint32_t rate;
        std::optional<int> frames;
    };
    const Case cases[] = {
        {10, 44100, 441},
        {10, 22050, 220},
        {0, 44100, 0},
        {60000, 44100, 2646000},
        {60001, 44100, std::nullopt},
        {-1, 44100, std::nullopt},
        {INT32_MIN, 44100, std::nullopt},
        {INT32_MAX, 44100, std::nullopt},
        // A rate no sound has still keeps a delay line within bounds.
        {1000, 100000000u, std::nullopt},
    };
    for (const auto& c : cases) {
        CWaveFormat format;
        filtertest::SetFormat(format, c.rate);
        EXPECT_EQ(MillisecondsToFrames(c.ms, &format), c.frames) << c.ms << " ms at " << c.rate;
    }
}

// The length is a number of passes times the delay. The expected passes fit the first power of the
// gain below 1/100: 0.5^6 is 0.0156 and 0.5^7 is 0.0078, hence 7 passes, or 3087 frames for a
// delay of 441. Zero and negative gains count as one pass, while 0.9999, 1 and 2 are expected to
// give 0.
TEST(FilterFactory, FeedbackDecayLengths)
{
    struct Case {
        float gain;
        std::int64_t passes;
    };
    const Case cases[] = {{0.5f, 7}, {0.9f, 44}, {0.9999f, 0}, {0.0f, 1}, {-0.5f, 1}, {1.0f, 0}, {2.0f, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(FeedbackDecayLength(c.gain, 441), c.passes * 441) << c.gain;
    }
    // NaN compares false with everything, so it needs its own check; it counts as a single pass.
    EXPECT_EQ(FeedbackDecayLength(std::nanf(""), 100), 100);
    // Tens of thousands of passes over a long delay stay exact in 64 bits.
    EXPECT_EQ(FeedbackDecayLength(1e-30f, 2000000000), 2000000000);
    // By the same 1/100 measure 0.99 takes 459 passes, about 9.2e11 frames, far more than 32 bits
    // hold.
    EXPECT_GT(FeedbackDecayLength(0.99f, 2000000000), std::int64_t{INT32_MAX});
}

// The middle node's type is not a known filter. It leaves no gap or empty entry, so the second
// gain stands at index 1.
TEST(FilterChainBuilder, KeepsKnownNodesInOrderAndSkipsTheRest)
{
    Node effect;
    effect.Child(Node("ゲイン"_sj).Float("ratio", 2.0f));
    effect.Child(Node("エコー"_sj));
    effect.Child(Node("ゲイン"_sj).Float("ratio", 3.0f));
    CWaveFormat format;
    filtertest::SetFormat(format, 44100);
    const auto chain = BuildFilterChain(&effect, &format);
    ASSERT_EQ(chain.size(), 2u);
    std::vector<float> a = {1.0f};
    // Each filter gets a fresh sample; run one after the other on the same sample, they would give
    // 6 in either order.
    chain[0]->Process(a, 1);
    std::vector<float> b = {1.0f};
    chain[1]->Process(b, 1);
    EXPECT_EQ(a[0], 2.0f);
    EXPECT_EQ(b[0], 3.0f);

    EXPECT_TRUE(BuildFilterChain(nullptr, &format).empty());
    EXPECT_TRUE(BuildFilterChain(&effect, nullptr).empty());
}

// The chain's entries are found by their own names: as paths, a"b would be ab.
TEST(FilterChainBuilder, EntriesAreFoundByTheirOwnNames)
{
    // The two entries differ in their ratio alone. Were the first one looked up as a path, it
    // would land on "ab" and its filter would give 3.0 where 2.0 is expected.
    const std::string text =
        "Effect\n* \"a\\\"b\"\n** 種類 = \"ゲイン\"\n** ratio = 2.0\n* ab\n** 種類 = \"ゲイン\"\n** ratio = 3.0\n"_sj;
    const auto reader =
        exfile::CreateReaderFromText(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    ASSERT_TRUE(reader);
    IEXTreeReader* effect = dynamic_cast<IEXTreeReader*>(reader.Get())->FindEntry("Effect");
    ASSERT_NE(effect, nullptr);
    CWaveFormat format;
    filtertest::SetFormat(format, 44100);
    const auto chain = BuildFilterChain(effect, &format);
    ASSERT_EQ(chain.size(), 2u);
    std::vector<float> first = {1.0f};
    chain[0]->Process(first, 1);
    EXPECT_EQ(first[0], 2.0f);
    EXPECT_EQ(GetFirstEntryRatio(effect), 2.0f);
}

// Taps are given in milliseconds and come back in frames: 10 and 20 become 441 and 882 at 44100. A
// missing array gives an empty list, but one negative tap voids the whole array, so callers can
// tell "no taps" from "bad taps".
TEST(FilterChainBuilder, TapArraysAndTheFirstEntryRatio)
{
    CWaveFormat format;
    filtertest::SetFormat(format, 44100);
    Node node;
    node.Array("tap", {10, 0, 20});
    node.Array("bad", {10, -5});
    EXPECT_EQ(ReadTapArray(&node, "tap", &format), (std::vector<int>{441, 0, 882}));
    EXPECT_EQ(ReadTapArray(&node, "none", &format), std::vector<int>{});
    EXPECT_EQ(ReadTapArray(&node, "bad", &format), std::nullopt);

    // The ratio falls back to 1.0 for a null node, for a node without children and for a first
    // child without a ratio. Later children are not looked at: 0.25 and 0.5 give 0.25.
    EXPECT_EQ(GetFirstEntryRatio(nullptr), 1.0f);
    Node clip;
    EXPECT_EQ(GetFirstEntryRatio(&clip), 1.0f);
    clip.Child(Node("クリップ"_sj).Float("ratio", 0.25f));
    clip.Child(Node("クリップ"_sj).Float("ratio", 0.5f));
    EXPECT_EQ(GetFirstEntryRatio(&clip), 0.25f);
    Node noRatio;
    noRatio.Child(Node("クリップ"_sj));
    EXPECT_EQ(GetFirstEntryRatio(&noRatio), 1.0f);
}

}  // namespace
