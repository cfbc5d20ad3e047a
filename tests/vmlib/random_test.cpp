/*
 * Pins down the two random number generators and the global functions that draw from them. CMTRand
 * is compared with known words and with std::mt19937. CMSequenceRand is checked by its own
 * properties: the recurrence between blocks of 521 words, the refill count, seeding and rewinding.
 * The last test goes through the global instances, which are shared state, so it destroys them
 * both at its start and at its end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "base/m_sequence_rand.h"
#include "vmlib/random/mt_rand.h"
#include "vmlib/random/random_generators.h"

namespace {

// Advances the caller's generator by n words, so two calls in a row return consecutive stretches
// of one stream.
std::vector<std::uint32_t> Draw(math::CMSequenceRand& rand, int n)
{
    std::vector<std::uint32_t> words(n);
    for (auto& w : words) {
        w = rand.NextWord();
    }
    return words;
}

TEST(MTRand, UnseededDrawsTheReferenceStreamOfSeed5489)
{
    math::CMTRand rand;
    EXPECT_EQ(rand.Next(), 3499211612u);
    EXPECT_EQ(rand.Next(), 581869302u);
    EXPECT_EQ(rand.Next(), 3890346734u);
}

TEST(MTRand, ExplicitSeedsFollowTheReferenceGenerator)
{
    // std::mt19937 is the standard's own MT19937 with the same initialisation;
    // 2000 draws cross three regenerations of the state block.
    for (std::uint32_t seed : {0u, 1u, 5489u, 19650218u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(seed);
        math::CMTRand rand;
        rand.Seed(seed);
        std::mt19937 reference(seed);
        for (int i = 0; i < 2000; ++i) {
            ASSERT_EQ(rand.Next(), reference()) << "draw " << i;
        }
    }
}

TEST(MTRand, TenThousandthWordOfTheDefaultStream)
{
    math::CMTRand rand;
    std::uint32_t word = 0;
    for (int i = 0; i < 10000; ++i) {
        word = rand.Next();
    }
    EXPECT_EQ(word, 4123659995u);
}

TEST(MTRand, ReseedingRestartsTheStream)
{
    math::CMTRand rand;
    rand.Seed(42);
    const std::uint32_t first = rand.Next();
    rand.Next();
    rand.Seed(42);
    EXPECT_EQ(rand.Next(), first);
}

TEST(MSequenceRand, UnseededDrawsAreZero)
{
    math::CMSequenceRand rand;
    // 1200 draws cross two refills, at draws 522 and 1043; XOR over an all-zero block can only
    // give zeros again.
    for (int i = 0; i < 1200; ++i) {
        ASSERT_EQ(rand.NextWord(), 0u);
    }
}

TEST(MSequenceRand, SameSeedSameStreamOtherSeedOtherStream)
{
    math::CMSequenceRand a, b, c;
    a.Seed(1234);
    b.Seed(1234);
    c.Seed(1235);
    const auto wordsA = Draw(a, 1500);
    EXPECT_EQ(wordsA, Draw(b, 1500));
    EXPECT_NE(wordsA, Draw(c, 1500));
    EXPECT_EQ(a.GetSeed(), 1234u);
}

TEST(MSequenceRand, TheRefillCountsFromTheFirstDrawAfterTheWarmUp)
{
    math::CMSequenceRand rand;
    rand.Seed(7);
    EXPECT_EQ(rand.GetRefillCount(), 0);
    // 521 draws use up exactly the block that seeding left ready, and the 522nd forces the first
    // refill.
    Draw(rand, 521);
    EXPECT_EQ(rand.GetRefillCount(), 0);
    rand.NextWord();
    EXPECT_EQ(rand.GetRefillCount(), 1);
}

TEST(MSequenceRand, ConsecutiveBlocksFollowTheTrinomialRecurrence)
{
    // x^521 + x^32 + 1: word i of a block is word i of the previous block XOR the
    // word 32 places back in the stream.
    math::CMSequenceRand rand;
    rand.Seed(99);
    const auto previous = Draw(rand, 521);
    const auto next = Draw(rand, 521);
    for (int i = 0; i < 521; ++i) {
        // For i < 32 the word 32 places back still lies in the previous block: i = 0 needs
        // previous[521 - 32] = previous[489], while i = 32 needs next[0].
        const std::uint32_t back = i < 32 ? previous[i + 489] : next[i - 32];
        ASSERT_EQ(next[i], previous[i] ^ back) << "word " << i;
    }
}

TEST(MSequenceRand, RewindReplaysFromTheFirstDrawAfterSeeding)
{
    // The counts rewind from the very start, from inside the first block, from exactly its end,
    // from just past a refill and from several refills on.
    for (int drawn : {0, 1, 521, 522, 3000}) {
        SCOPED_TRACE(drawn);
        math::CMSequenceRand rand;
        rand.Seed(0xCAFEBABEu);
        const auto expected = Draw(rand, 1100);
        rand.Seed(0xCAFEBABEu);
        Draw(rand, drawn);
        rand.Rewind();
        EXPECT_EQ(rand.GetRefillCount(), 0);
        EXPECT_EQ(Draw(rand, 1100), expected);
    }
}

TEST(MSequenceRand, FloatsStayWithinTheClosedUnitRange)
{
    math::CMSequenceRand rand;
    rand.Seed(5);
    float low = 1.0f, high = 0.0f;
    for (int i = 0; i < 5000; ++i) {
        const float f = rand.NextFloat();
        ASSERT_GE(f, 0.0f);
        // 1.0 itself has to be allowed: a word such as 0xFFFFFFFF divided by 2^32 rounds up to
        // 1.0f when narrowed to float.
        ASSERT_LE(f, 1.0f);
        low = std::min(low, f);
        high = std::max(high, f);
    }
    EXPECT_LT(low, 0.01f);
    EXPECT_GT(high, 0.99f);
}

TEST(RandomGenerators, CreationGivesUnseededGeneratorsThatTheMathDrawsUse)
{
    math::DestroyRandomGenerators();
    EXPECT_EQ(math::NextMSequenceInt(), 0);
    EXPECT_EQ(math::GetGlobalMTRand(), nullptr);

    ASSERT_TRUE(CreateRandomGenerators());
    ASSERT_NE(math::GetGlobalMSequenceRand(), nullptr);
    ASSERT_NE(math::GetGlobalMTRand(), nullptr);
    EXPECT_EQ(math::GetGlobalMTRand()->Next(), 3499211612u);
    EXPECT_EQ(math::NextMSequenceInt(), 0);

    math::GetGlobalMSequenceRand()->Seed(77);
    math::CMSequenceRand reference;
    reference.Seed(77);
    for (int i = 0; i < 600; ++i) {
        const std::uint32_t word = reference.NextWord();
        // Both calls consume one word of the same stream, so the reference advances once per turn.
        // The int drops the top bit; the float is the word over 2^32. 600 turns also cross a
        // refill.
        if (i % 2 == 0) {
            ASSERT_EQ(math::NextMSequenceInt(), static_cast<std::int32_t>(word & 0x7FFFFFFFu));
        } else {
            ASSERT_EQ(math::NextMSequenceFloat(), static_cast<float>(word / 4294967296.0));
        }
    }

    // A second creation starts over from unseeded generators.
    ASSERT_TRUE(CreateRandomGenerators());
    EXPECT_EQ(math::GetGlobalMTRand()->Next(), 3499211612u);
    // Clock seeds give no predictable words, so these calls are run without checking what follows.
    math::ReseedMSequenceFromClock();
    math::ReseedMTFromClock();
    math::DestroyRandomGenerators();
}

}  // namespace
