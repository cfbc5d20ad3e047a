// The prefix codes of the picture bit stream, read from hand-written bits.
#include "movie/movie_codes.h"

#include <gtest/gtest.h>

#include <string>

#include "bit_text.h"
#include "movie/bit_reader.h"

namespace qmov {
namespace {

using movietest::Bits;

// One code as text and the number its reader must return. Spaces in the text only set the parts of
// a code apart. The value is an int, so the same table type serves type codes, patterns, signed
// differentials and skip counts.
struct SCodeCase {
    const char* bits;
    int value;
};

// Each case's code must be consumed exactly: a marker bit 1 follows it
// padded with zeros, so an over- or under-read shows up.
template <typename Read>
void ExpectCodes(const std::vector<SCodeCase>& cases, Read read)
{
    for (const SCodeCase& c : cases) {
        const std::vector<uint8_t> data = Bits(std::string(c.bits) + "1");
        CBitReader reader(data.data(), data.size());
        EXPECT_EQ(read(reader), c.value) << c.bits;
        // The marker is left out of this count, so the reader must stop right in front of it.
        EXPECT_EQ(reader.GetPosition(), movietest::CountBits(c.bits)) << c.bits;
        EXPECT_TRUE(reader.ReadBit()) << c.bits;
    }
}

// A type value is a sum of bits: 1 intra, 2 coded pattern, 4 backward, 8 forward, 16 new
// quantiser. So 26 is 16 + 8 + 2, a forward macroblock with a pattern and its own quantiser.
TEST(MovieCodesTest, MacroblockTypes)
{
    ExpectCodes({{"0", 1}, {"1", 17}}, ReadIMacroblockType);
    // These eight codes fill the whole code space (1/2 + 1/4 + 1/8 + 3/32 + 2/64 = 1), so any bits
    // at all decode to some type and a damaged stream has to be caught elsewhere.
    ExpectCodes({{"0", 10},
                 {"10", 2},
                 {"110", 8},
                 {"11100", 1},
                 {"11101", 26},
                 {"11110", 18},
                 {"111110", 17},
                 {"111111", 24}},
                ReadPMacroblockType);
    // The same bits mean other types here: 11101 is 30 in a B picture but 26 in a P picture, so
    // the reader must match the picture kind.
    ExpectCodes({{"00", 14},
                 {"01", 12},
                 {"100", 6},
                 {"101", 4},
                 {"1100", 10},
                 {"1101", 8},
                 {"11100", 1},
                 {"11101", 30},
                 {"111100", 28},
                 {"111101", 22},
                 {"1111100", 20},
                 {"1111101", 26},
                 {"1111110", 24},
                 {"1111111", 17}},
                ReadBMacroblockType);
}

// The pattern has one bit for each of the six blocks, and 4 stands for block 3 alone. Two codes
// give 63, the short 110011 and the eight ones, so a value does not lead back to a single code.
TEST(MovieCodesTest, CodedBlockPatternGoldenCodes)
{
    ExpectCodes({{"000", 60},
                 {"0010", 4},
                 {"01100", 1},
                 {"110000", 3},
                 {"1101000", 5},
                 {"11100000", 7},
                 {"11111011", 58},
                 {"111111000", 27},
                 {"111111101", 59},
                 {"11111111", 63},
                 {"0011", 8},
                 {"110011", 63}},
                ReadCodedBlockPattern);
}

TEST(MovieCodesTest, DcDifferentials)
{
    // Size code, then size bits: top bit 1 is the value, else value - (2^size - 1).
    ExpectCodes({{"100", 0},
                 {"00 1", 1},
                 {"00 0", -1},
                 {"01 10", 2},
                 {"01 00", -3},
                 {"101 111", 7},
                 {"101 000", -7},
                 {"111110 1000000", 64},
                 {"111111 11111111", 255},
                 {"111111 00000000", -255}},
                ReadLumaDcDifferential);
    // Chroma has its own size codes: 00 is size 0 here but size 1 for luma. In the last row seven
    // ones mean size 8, and the size bits 00000001 have a clear top bit, giving 1 - 255 = -254.
    ExpectCodes({{"00", 0},
                 {"01 1", 1},
                 {"10 01", -2},
                 {"110 100", 4},
                 {"1110 0000", -15},
                 {"1111110 1111111", 127},
                 {"1111111 10000000", 128},
                 {"1111111 00000001", -254}},
                ReadChromaDcDifferential);
}

// Eight ones are an escape that adds 35 and is followed by another code, which may be an escape
// too. So 11111111 100 is 35 + 1 = 36, and two escapes before a 0 give 70. Without an escape the
// largest count is 34.
TEST(MovieCodesTest, SkipCounts)
{
    ExpectCodes({{"0", 0},
                 {"100", 1},
                 {"101", 2},
                 {"1100", 3},
                 {"1101", 4},
                 {"11100", 5},
                 {"11101", 6},
                 {"1111000", 7},
                 {"1111001", 8},
                 {"11110100", 9},
                 {"11111001", 14},
                 {"1111101000", 15},
                 {"1111111011", 34},
                 {"11111111 100", 36},
                 {"11111111 11111111 0", 70}},
                [](CBitReader& r) {
                    uint32_t count = 0;
                    // The reader reports success and hands the count back by reference, so it is
                    // wrapped to fit ExpectCodes. The limit of 1000 is far above the largest case,
                    // 70, and plays no part here.
                    EXPECT_TRUE(ReadSkipCount(r, 1000, count));
                    return static_cast<int>(count);
                });
}

TEST(MovieCodesTest, SkipCountBeyondLimitFails)
{
    // Three escapes and a 0 make 3 * 35 = 105, one more than the limit of 104 passed below.
    const std::vector<uint8_t> escapes = Bits("11111111 11111111 11111111 0");
    CBitReader reader(escapes.data(), escapes.size());
    uint32_t count = 0;
    EXPECT_FALSE(ReadSkipCount(reader, 104, count));
    // An escape chain as long as the data stays bounded by the limit.
    std::vector<uint8_t> endless(4096, 0xFF);
    CBitReader endlessReader(endless.data(), endless.size());
    // Each 0xFF byte is one escape. The sum passes 10000 at the 286th (286 * 35 = 10010), while
    // all 4096 would add up to 143360.
    EXPECT_FALSE(ReadSkipCount(endlessReader, 10000, count));
}

struct SMotionCase {
    const char* bits;
    unsigned r;
    int predictor;
    int value;
};

// A non-zero magnitude m with low bits b changes the predictor by ((m - 1) << r) + b + 1, negated
// when the sign bit is 1. The sum then wraps into -(16 << r) to (16 << r) - 1. In the last row m
// is 8, so the result is (7 << 7) + 0 + 1 = 897.
TEST(MovieCodesTest, MotionComponents)
{
    const SMotionCase cases[] = {
        {"0", 0, 5, 5},                      // magnitude 0 keeps the predictor
        {"10 0", 0, 0, 1},                   // magnitude 1, positive
        {"10 1", 0, 3, 2},                   // magnitude 1, negative
        {"111111111 1", 0, 0, -16},          // magnitude 16, sign 1
        {"111111111 1", 0, -4, 12},          // -20 wraps to 12
        {"10 0", 0, 15, -16},                // 16 wraps to -16
        {"1110 0 01", 2, 0, 10},             // ((3 - 1) << 2) + 1 + 1
        {"111111111 0 11", 2, 0, 64 - 128},  // 64 is past 63: wraps to -64
        {"111111111 1 11", 2, 0, -64},
        {"111100 1 10", 2, 1, -14},
        {"11111010 0 0000000", 7, 0, 897},
    };
    for (const SMotionCase& c : cases) {
        // No marker bit is added here, so the position check below is what shows a wrong number of
        // bits read.
        const std::vector<uint8_t> data = Bits(c.bits);
        CBitReader reader(data.data(), data.size());
        EXPECT_EQ(ReadMotionComponent(reader, c.r, c.predictor), c.value) << c.bits << " r=" << c.r;
        EXPECT_EQ(reader.GetPosition(), movietest::CountBits(c.bits)) << c.bits;
    }
}

// Expected result of one coefficient code. Where endOfBlock is true, run and level are just
// fillers.
struct SCoefficientCase {
    const char* bits;
    bool endOfBlock;
    int run;
    int level;
};

// Both coefficient readers share one signature, so a plain function pointer is enough. The
// position is not compared here; the marker bit has to show that reading stopped at the right
// place.
void ExpectCoefficients(const std::vector<SCoefficientCase>& cases, SCoefficientCode (*read)(CBitReader&))
{
    for (const SCoefficientCase& c : cases) {
        const std::vector<uint8_t> data = Bits(std::string(c.bits) + "1");
        CBitReader reader(data.data(), data.size());
        const SCoefficientCode code = read(reader);
        EXPECT_EQ(code.endOfBlock, c.endOfBlock) << c.bits;
        // An end of block carries no coefficient, so the reader may leave anything in run and
        // level.
        if (!c.endOfBlock) {
            EXPECT_EQ(code.run, c.run) << c.bits;
            EXPECT_EQ(code.level, c.level) << c.bits;
        }
        EXPECT_TRUE(reader.ReadBit()) << c.bits << " read too few or too many bits";
    }
}

// The last bit of a row is the sign, 1 for negative: 1010 is run 0, level 2, and the 1 after it
// makes -2. The end of block, 00, has no sign. The six-bit row begins at 110111 because 110110 is
// the escape prefix.
TEST(MovieCodesTest, CoefficientCodesAtEachLengthsFirstCode)
{
    // The first code of every length, from the format's table, then a sign.
    ExpectCoefficients({{"00", true, 0, 0},
                        {"01 0", false, 0, 1},
                        {"01 1", false, 0, -1},
                        {"100 0", false, 1, 1},
                        {"1010 1", false, 0, -2},
                        {"1011 0", false, 2, 1},
                        {"11000 0", false, 0, 3},
                        {"11010 0", false, 4, 1},
                        {"110111 0", false, 1, 2},
                        {"111010 1", false, 7, -1},
                        {"1110110 0", false, 0, 4},
                        {"11110100 0", false, 0, 5},
                        {"11111011 0", false, 13, 1},
                        {"1111110000 0", false, 0, 7},
                        {"111111100000 0", false, 0, 8},
                        {"1111111100000 0", false, 0, 12},
                        {"11111111100000 0", false, 0, 16},
                        {"11111111101111 1", false, 0, -31},
                        {"111111111100000 0", false, 0, 32},
                        {"111111111101001 0", false, 1, 8},
                        {"111111111111111 0", false, 31, 1}},
                       ReadNextCoefficient);
}

// After 110110 come six bits of run and an eight-bit two's complement level, so 11111011 is -5.
// Two level bytes announce a second byte: after 00000000 it is the level itself (200), after
// 10000000 it is the level plus 256 (56 - 256 = -200). A level of 0 can therefore be written and
// is passed on.
TEST(MovieCodesTest, EscapeLevelForms)
{
    ExpectCoefficients({{"110110 000011 00000101", false, 3, 5},
                        {"110110 000000 11111011", false, 0, -5},
                        {"110110 111111 00000000 11001000", false, 63, 200},
                        {"110110 000001 10000000 00111000", false, 1, 56 - 256},
                        {"110110 000001 00000000 00000000", false, 1, 0},
                        {"110110 000010 01111111", false, 2, 127}},
                       ReadNextCoefficient);
}

// The bits 00, an end of block for ReadNextCoefficient, are run 0, level +1 here. Using the wrong
// reader for the first code would end the block at once.
TEST(MovieCodesTest, FirstCoefficientOfNonIntraBlock)
{
    // A leading 0 is run 0, level +-1; codes starting with 1 are unchanged.
    ExpectCoefficients(
        {{"0 0", false, 0, 1}, {"0 1", false, 0, -1}, {"100 0", false, 1, 1}, {"1010 1", false, 0, -2}},
        ReadFirstCoefficient);
}

TEST(MovieCodesTest, BitsPastTheEndReadAsZero)
{
    const std::vector<uint8_t> data = Bits("1");
    CBitReader reader(data.data(), data.size());
    // The one byte held is 0x80, and the remaining 16 bits of the request are filled with zeros
    // below it.
    EXPECT_EQ(reader.Read(24), 0x800000u);
    EXPECT_EQ(reader.Read(24), 0u);
    EXPECT_EQ(ReadPMacroblockType(reader), 10);  // a run of zeros is the one-bit code
    // A null pointer with size 0 is a valid empty input, so the reader must check the size before
    // it touches the data.
    CBitReader empty(nullptr, 0);
    EXPECT_EQ(empty.ReadAlignedUInt32(), 0u);
}

TEST(MovieCodesTest, AlignedUInt32SkipsToTheByteBoundary)
{
    // Bits are taken from the top of each byte, but the aligned value is little-endian: 78 56 34
    // 12 is 0x12345678. The first aligned read drops the seven bits left in 0x80; the second
    // starts on a byte boundary already and skips nothing.
    const std::vector<uint8_t> data = {0x80, 0x78, 0x56, 0x34, 0x12, 0xAB, 0xCD};
    CBitReader reader(data.data(), data.size());
    EXPECT_EQ(reader.Read(1), 1u);
    EXPECT_EQ(reader.ReadAlignedUInt32(), 0x12345678u);
    // Fewer than four bytes left: the missing high bytes are 0.
    EXPECT_EQ(reader.ReadAlignedUInt32(), 0xCDABu);
}

}  // namespace
}  // namespace qmov
