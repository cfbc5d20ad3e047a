// Coefficient decoding, dequantisation and the inverse transform of one block.
#include "movie/block_decoder.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <numbers>
#include <random>

#include "bit_text.h"
#include "movie/inverse_dct.h"

namespace qmov {
namespace {

using movietest::Bits;

const uint8_t* Flat(uint8_t value)
{
    static uint8_t matrices[256][64];
    std::fill(matrices[value], matrices[value] + 64, value);
    return matrices[value];
}

// The textbook inverse transform in double precision, on dequantised
// coefficients (before the prescale).
void ReferenceIdct(const double f[64], double out[64])
{
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            double s = 0;
            for (int u = 0; u < 8; ++u) {
                for (int v = 0; v < 8; ++v) {
                    const double cu = u == 0 ? std::sqrt(0.5) : 1.0;
                    const double cv = v == 0 ? std::sqrt(0.5) : 1.0;
                    s += cu * cv * f[u * 8 + v] * std::cos((2 * y + 1) * u * std::numbers::pi / 16) *
                         std::cos((2 * x + 1) * v * std::numbers::pi / 16);
                }
            }
            out[y * 8 + x] = s / 4;
        }
    }
}

double Scale(int k)
{
    return k == 0 ? 1.0 : std::sqrt(2.0) * std::cos(k * std::numbers::pi / 16);
}

TEST(BlockDecoderTest, PrescaleTableMatchesItsDefinition)
{
    EXPECT_EQ(kPrescale[0], 32);
    EXPECT_EQ(kPrescale[1], 44);
    EXPECT_EQ(kPrescale[9], 62);
    EXPECT_EQ(kPrescale[63], 2);
    for (int n = 0; n < 64; ++n) {
        EXPECT_EQ(kPrescale[n], std::lround(32 * Scale(n / 8) * Scale(n % 8))) << n;
    }
    const int32_t row0[8] = {32, 44, 42, 38, 32, 25, 17, 9};
    for (int v = 0; v < 8; ++v) {
        EXPECT_EQ(kPrescale[v], row0[v]);
        EXPECT_EQ(kPrescale[v * 8], row0[v]) << "the table is symmetric";
    }
}

TEST(BlockDecoderTest, RangeAndOddRule)
{
    const std::pair<int32_t, int32_t> cases[] = {
        {0, -1},        {1, 1},         {2, 3},         {-4, -5},     {-3, -3},
        {2046, 2047},   {2047, 2047},   {2048, 2047},   {5000, 2047}, {-2048, -2049},
        {-2047, -2047}, {-2046, -2047}, {-5000, -2048}, {1024, 1025}};
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(ApplyRangeAndOddRule(in), out) << in;
    }
}

TEST(BlockDecoderTest, DequantisationExamples)
{
    EXPECT_EQ(DequantiseIntra(1, 1, 1), -1);     // (2 * 1 * 1 * 1) / 16 = 0, made odd
    EXPECT_EQ(DequantiseIntra(-3, 4, 16), -25);  // -24 made odd
    EXPECT_EQ(DequantiseIntra(3, 5, 16), 31);
    EXPECT_EQ(DequantiseInter(-1, 2, 16), -7);  // (-3 * 2 * 16) / 16 = -6, made odd
    EXPECT_EQ(DequantiseInter(1, 10, 16), 31);
    EXPECT_EQ(DequantiseInter(0, 8, 16), -9);  // an escape level of 0 counts as negative
    EXPECT_EQ(DequantiseIntra(255, 31, 255), 2047);
    EXPECT_EQ(DequantiseInter(-256, 31, 255), -2048);
    EXPECT_EQ(DequantiseIntra(-7, 3, 5), -13);  // -210 / 16 truncates toward zero
}

TEST(BlockDecoderTest, IntraBlockWithOnlyDcFillsWithTheDcOverEight)
{
    const std::vector<uint8_t> endOfBlock = Bits("00");
    const std::pair<int32_t, int16_t> cases[] = {
        {1024, 128}, {0, 0}, {-40, -5}, {8 * 255, 255}, {80000, 255}};
    for (const auto& [dc, sample] : cases) {
        CBitReader reader(endOfBlock.data(), endOfBlock.size());
        int16_t out[64];
        ASSERT_TRUE(DecodeIntraBlock(out, reader, 1, dc, Flat(16)));
        for (int16_t s : out) {
            ASSERT_EQ(s, sample) << dc;
        }
    }
    // The transform gives the same for a lone DC coefficient.
    int32_t coefficients[64] = {32800};
    int16_t out[64];
    InverseDct(coefficients, out);
    for (int16_t s : out) {
        EXPECT_EQ(s, 128);
    }
}

TEST(BlockDecoderTest, IntraAcLevelLandsAtItsZigzagPosition)
{
    // Run 1 level 1 from position 1: scan position 2, natural index 8 (row 1).
    const std::vector<uint8_t> bits = Bits("100 0 | 00");
    CBitReader reader(bits.data(), bits.size());
    SBlockLevels levels;
    ASSERT_TRUE(ReadIntraBlockLevels(reader, levels));
    ASSERT_EQ(levels.count, 1);
    EXPECT_EQ(levels.items[0].position, 2);
    EXPECT_EQ(kZigzag[2], 8);
}

TEST(BlockDecoderTest, NonIntraFirstCodeWithRunIsTransformedNotFilled)
{
    // 1000: run 1, level +1 at scan position 1 (natural index 1): a
    // horizontal cosine, the same on every row and odd around the middle.
    const std::vector<uint8_t> bits = Bits("100 0 | 00");
    CBitReader reader(bits.data(), bits.size());
    int16_t out[64];
    ASSERT_TRUE(DecodeInterBlock(out, reader, 8, Flat(16)));
    double f[64] = {};
    f[1] = DequantiseInter(1, 8, 16);
    double expected[64];
    ReferenceIdct(f, expected);
    for (int i = 0; i < 64; ++i) {
        EXPECT_NEAR(out[i], expected[i], 2.0) << i;
        EXPECT_EQ(out[i], out[i % 8]) << "row " << i / 8;
    }
    EXPECT_GT(out[0], out[7]);
}

TEST(BlockDecoderTest, NonIntraDcOnlyBlockIsFilled)
{
    // 0 0: run 0, level +1 at index 0: ((2 + 1) * 31 * 16) / 16 = 93,
    // 93 * 32 / 256 = 11 everywhere.
    const std::vector<uint8_t> bits = Bits("0 0 | 00");
    CBitReader reader(bits.data(), bits.size());
    int16_t out[64];
    ASSERT_TRUE(DecodeInterBlock(out, reader, 31, Flat(16)));
    for (int16_t s : out) {
        EXPECT_EQ(s, 11);
    }
}

TEST(BlockDecoderTest, RunsPastTheLastPositionFail)
{
    int16_t out[64];
    // Intra blocks start at position 1: run 63 reaches 64.
    const std::vector<uint8_t> intra = Bits("110110 111111 00000001 | 00");
    CBitReader intraReader(intra.data(), intra.size());
    EXPECT_FALSE(DecodeIntraBlock(out, intraReader, 1, 1024, Flat(16)));
    // Non-intra blocks start at 0: run 63 is the last position, one more fails.
    const std::vector<uint8_t> inter = Bits("110110 111111 00000001 | 00");
    CBitReader interReader(inter.data(), inter.size());
    EXPECT_TRUE(DecodeInterBlock(out, interReader, 1, Flat(16)));
    const std::vector<uint8_t> tooLong = Bits("110110 111111 00000001 | 01 0 | 00");
    CBitReader tooLongReader(tooLong.data(), tooLong.size());
    EXPECT_FALSE(DecodeInterBlock(out, tooLongReader, 1, Flat(16)));
}

// The prescale table is rounded to integers (its last entry is 2 for
// 1.84), so the reference is fed what the table really encodes; what is
// left is the butterfly's own rounding, whose final truncation toward zero
// alone costs up to one on negative samples. A wrong constant or sign is
// off by tens.
TEST(BlockDecoderTest, TransformAgreesWithTheTextbookTransform)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int> level(-60, 60);
    std::uniform_int_distribution<int> position(0, 63);
    for (int trial = 0; trial < 200; ++trial) {
        int32_t coefficients[64] = {};
        double f[64] = {};
        const int terms = 1 + trial % 12;
        for (int t = 0; t < terms; ++t) {
            const int n = position(random);
            const int32_t v = ApplyRangeAndOddRule(level(random) * 9);
            coefficients[n] = v * kPrescale[n];
            f[n] = coefficients[n] / (32 * Scale(n / 8) * Scale(n % 8));
        }
        int16_t out[64];
        InverseDct(coefficients, out);
        double expected[64];
        ReferenceIdct(f, expected);
        for (int i = 0; i < 64; ++i) {
            ASSERT_NEAR(out[i], expected[i], 2.0) << "trial " << trial << " sample " << i;
        }
    }
}

TEST(BlockDecoderTest, HostileCoefficientsWrapInsteadOfOverflowing)
{
    // The sanitizer build stops on any signed overflow; extreme inputs must
    // pass through both butterflies with defined results.
    const int32_t extremes[] = {INT32_MAX, INT32_MIN, 2047 * 62, -2048 * 62};
    for (int32_t a : extremes) {
        for (int32_t b : extremes) {
            int32_t coefficients[64];
            for (int i = 0; i < 64; ++i) {
                coefficients[i] = (i % 3 == 0) ? a : b;
            }
            int16_t out[64];
            InverseDct(coefficients, out);
            int16_t again[64];
            for (int i = 0; i < 64; ++i) {
                coefficients[i] = (i % 3 == 0) ? a : b;
            }
            InverseDct(coefficients, again);
            EXPECT_EQ(0, std::memcmp(out, again, sizeof(out)));
        }
    }
    // Every dequantised coefficient at its largest, through the decoder.
    SBlockLevels levels;
    levels.count = 63;
    for (int p = 1; p < 64; ++p) {
        levels.items[p - 1] = {static_cast<uint8_t>(p), static_cast<int16_t>(p % 2 ? 255 : -256)};
    }
    int16_t out[64];
    ReconstructIntraBlock(levels, 31, INT32_MAX, Flat(255), out);
    ReconstructInterBlock(levels, 31, Flat(255), out);
}

}  // namespace
}  // namespace qmov
