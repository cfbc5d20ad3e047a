/*
 * Turns the prefix codes of the picture stream into numbers. Each reader looks up a symbol in its
 * own table, a function-local static built on the first call and shared from then on, and then
 * reads whatever raw bits the symbol calls for, such as a sign, a residual or escape fields. The
 * reader's position is the only state carried between calls, so fields must be read in exactly
 * stream order. Short tables are written out as code, length and value; the pattern and
 * coefficient tables list symbols by length and get their codes from MakeCanonicalCodes.
 */
#include "movie/movie_codes.h"

#include <utility>
#include <vector>

#include "movie/vlc_table.h"

namespace qmov {

namespace {

// Negative, so it can't be taken for a real count; the table's own counts run from 0 to 34.
constexpr int16_t kSkipEscape = -2;
// One more than the longest run a single code gives, so each total has one spelling: 34 is a plain
// code, 35 is an escape followed by the code for 0.
constexpr uint32_t kSkipEscapeAddend = 35;

// Coefficient symbols pack run and level as run << 6 | level.
constexpr int16_t RunLevel(int run, int level)
{
    // The level has six bits, so it must stay below 64; the largest listed below is 40. Run 1,
    // level 2 packs to 66.
    return static_cast<int16_t>(run << 6 | level);
}

// With the sign: run << 8 | the level's low byte, never negative.
constexpr int16_t SignedRunLevel(int run, int level)
{
    // Run 1, level -2 gives 256 | 254 = 510; unpacking takes 510 >> 8 = 1 and reads the low byte
    // 254 as a signed -2. Keeping the result at 0 or more leaves the negative values free for end
    // of block and escape.
    return static_cast<int16_t>(run << 8 | (level & 0xFF));
}

// The values in the three type tables are sums of the kMacroblock flags: 17 is intra (1) with a
// new quantiser scale (16).
const CVlcTable& ITypeTable()
{
    static const CVlcTable table({{0b0, 1, 1}, {0b1, 1, 17}});
    return table;
}

// As an example of the sums, 26 is quantiser 16 + forward 8 + pattern 2. Type 8 has a vector but
// no pattern, so DecodeBlocks then treats the macroblock as having no coded blocks.
const CVlcTable& PTypeTable()
{
    static const CVlcTable table({{0b0, 1, 10},
                                  {0b10, 2, 2},
                                  {0b110, 3, 8},
                                  {0b11100, 5, 1},
                                  {0b11101, 5, 26},
                                  {0b11110, 5, 18},
                                  {0b111110, 6, 17},
                                  {0b111111, 6, 24}});
    return table;
}

const CVlcTable& BTypeTable()
{
    static const CVlcTable table({{0b00, 2, 14},
                                  {0b01, 2, 12},
                                  {0b100, 3, 6},
                                  {0b101, 3, 4},
                                  {0b1100, 4, 10},
                                  {0b1101, 4, 8},
                                  {0b11100, 5, 1},
                                  {0b11101, 5, 30},
                                  {0b111100, 6, 28},
                                  {0b111101, 6, 22},
                                  {0b1111100, 7, 20},
                                  {0b1111101, 7, 26},
                                  {0b1111110, 7, 24},
                                  {0b1111111, 7, 17}});
    return table;
}

// Gives the magnitude only, 0 to 16; ReadMotionComponent reads the sign and the residual that
// follow a nonzero one.
const CVlcTable& MotionTable()
{
    static const CVlcTable table = [] {
        std::vector<SVlcCode> codes = {{0b0, 1, 0},        {0b10, 2, 1},       {0b110, 3, 2},
                                       {0b1110, 4, 3},     {0b111100, 6, 4},   {0b1111010, 7, 5},
                                       {0b1111011, 7, 6},  {0b1111100, 7, 7},  {0b11111010, 8, 8},
                                       {0b11111011, 8, 9}, {0b11111100, 8, 10}};
        // Magnitudes 11 to 16 take consecutive nine-bit codes, ending at 111111111 for 16.
        for (int16_t m = 11; m <= 16; ++m) {
            codes.push_back({0b111111010u + static_cast<uint32_t>(m - 11), 9, m});
        }
        return CVlcTable(codes);
    }();
    return table;
}

const CVlcTable& SkipTable()
{
    static const CVlcTable table = [] {
        std::vector<SVlcCode> codes = {{0b0, 1, 0},       {0b100, 3, 1},
                                       {0b101, 3, 2},     {0b1100, 4, 3},
                                       {0b1101, 4, 4},    {0b11100, 5, 5},
                                       {0b11101, 5, 6},   {0b1111000, 7, 7},
                                       {0b1111001, 7, 8}, {0b11111111, 8, kSkipEscape}};
        for (int16_t n = 9; n <= 14; ++n) {
            codes.push_back({0b11110100u + static_cast<uint32_t>(n - 9), 8, n});
        }
        // Runs 15 to 34 take consecutive ten-bit codes, the last being 1111111011. The next value
        // would begin with the eight ones of the escape, so the range can't grow without breaking
        // the prefix rule.
        for (int16_t n = 15; n <= 34; ++n) {
            codes.push_back({0b1111101000u + static_cast<uint32_t>(n - 15), 10, n});
        }
        return CVlcTable(codes);
    }();
    return table;
}

// Holds the patterns 1 to 63 and no 0: a macroblock without coded blocks is signalled by a type
// that lacks the pattern flag.
const CVlcTable& PatternTable()
{
    static const CVlcTable table = [] {
        // Symbols grouped by code length. Canonical codes depend on the lengths and on the order
        // of symbols within a length, so reordering a group changes which bits mean which pattern.
        // The shortest code goes to 60, binary 111100, which is all four luma blocks and no
        // chroma.
        const std::vector<std::pair<uint8_t, std::vector<int16_t>>> groups = {
            {3, {60}},
            {4, {4, 8, 16, 32}},
            {5, {1, 2, 12, 20, 28, 40, 44, 48, 52, 56, 61, 62}},
            {6, {3, 24, 36, 63}},
            {7, {5, 6, 9, 10, 17, 18, 33, 34}},
            {8, {7,  11, 13, 14, 15, 19, 21, 22, 23, 25, 26, 29, 30, 35,
                 37, 38, 41, 42, 43, 45, 46, 49, 50, 51, 53, 54, 57, 58}},
            {9, {27, 31, 39, 47, 55, 59}},
        };
        std::vector<std::pair<uint8_t, int16_t>> symbols;
        for (const auto& [length, patterns] : groups) {
            for (int16_t p : patterns) {
                symbols.emplace_back(length, p);
            }
        }
        std::vector<SVlcCode> codes = MakeCanonicalCodes(symbols);
        // The one eight-bit code the canonical run leaves free.
        codes.push_back({0b11111111, 8, 63});
        return CVlcTable(codes);
    }();
    return table;
}

const CVlcTable& LumaDcSizeTable()
{
    static const CVlcTable table({{0b100, 3, 0},
                                  {0b00, 2, 1},
                                  {0b01, 2, 2},
                                  {0b101, 3, 3},
                                  {0b110, 3, 4},
                                  {0b1110, 4, 5},
                                  {0b11110, 5, 6},
                                  {0b111110, 6, 7},
                                  {0b111111, 6, 8}});
    return table;
}

const CVlcTable& ChromaDcSizeTable()
{
    static const CVlcTable table({{0b00, 2, 0},
                                  {0b01, 2, 1},
                                  {0b10, 2, 2},
                                  {0b110, 3, 3},
                                  {0b1110, 4, 4},
                                  {0b11110, 5, 5},
                                  {0b111110, 6, 6},
                                  {0b1111110, 7, 7},
                                  {0b1111111, 7, 8}});
    return table;
}

// Reads size bits whose top bit tells the sign. With size 3, 101 is 5 and stays 5, while 010 is 2
// and becomes 2 - 7 = -5. So size 3 covers -7 to -4 and 4 to 7, and smaller values belong to
// smaller sizes. Size 0 reads no bits and means no change.
int32_t ReadDcDifferential(CBitReader& reader, int size)
{
    if (size <= 0) {
        return 0;
    }
    const int32_t bits = static_cast<int32_t>(reader.Read(static_cast<unsigned>(size)));
    if (bits & (1 << (size - 1))) {
        return bits;
    }
    return bits - ((1 << size) - 1);
}

}  // namespace

const CVlcTable& CoefficientTable()
{
    static const CVlcTable table = [] {
        std::vector<std::pair<uint8_t, int16_t>> symbols;
        // Appends in the order given. The order of these calls and of the values within them is
        // part of the format, because the canonical codes are assigned from it.
        auto add = [&symbols](uint8_t length, std::initializer_list<int16_t> values) {
            for (int16_t v : values) {
                symbols.emplace_back(length, v);
            }
        };
        add(2, {kCoefficientEndOfBlock, RunLevel(0, 1)});
        add(3, {RunLevel(1, 1)});
        add(4, {RunLevel(0, 2), RunLevel(2, 1)});
        add(5, {RunLevel(0, 3), RunLevel(3, 1), RunLevel(4, 1)});
        add(6, {kCoefficientEscape, RunLevel(1, 2), RunLevel(5, 1), RunLevel(6, 1), RunLevel(7, 1)});
        add(7, {RunLevel(0, 4), RunLevel(2, 2), RunLevel(8, 1), RunLevel(9, 1)});
        add(8, {RunLevel(0, 5), RunLevel(0, 6), RunLevel(1, 3), RunLevel(3, 2), RunLevel(10, 1),
                RunLevel(11, 1), RunLevel(12, 1), RunLevel(13, 1)});
        add(10, {RunLevel(0, 7), RunLevel(1, 4), RunLevel(2, 3), RunLevel(4, 2), RunLevel(5, 2),
                 RunLevel(14, 1), RunLevel(15, 1), RunLevel(16, 1)});
        add(12,
            {RunLevel(0, 8), RunLevel(0, 9), RunLevel(0, 10), RunLevel(0, 11), RunLevel(1, 5), RunLevel(2, 4),
             RunLevel(3, 3), RunLevel(4, 3), RunLevel(6, 2), RunLevel(7, 2), RunLevel(8, 2), RunLevel(17, 1),
             RunLevel(18, 1), RunLevel(19, 1), RunLevel(20, 1), RunLevel(21, 1)});
        add(13,
            {RunLevel(0, 12), RunLevel(0, 13), RunLevel(0, 14), RunLevel(0, 15), RunLevel(1, 6),
             RunLevel(1, 7), RunLevel(2, 5), RunLevel(3, 4), RunLevel(5, 3), RunLevel(9, 2), RunLevel(10, 2),
             RunLevel(22, 1), RunLevel(23, 1), RunLevel(24, 1), RunLevel(25, 1), RunLevel(26, 1)});
        for (int level = 16; level <= 31; ++level) {
            symbols.emplace_back(14, RunLevel(0, level));
        }
        for (int level = 32; level <= 40; ++level) {
            symbols.emplace_back(15, RunLevel(0, level));
        }
        for (int level = 8; level <= 18; ++level) {
            symbols.emplace_back(15, RunLevel(1, level));
        }
        symbols.emplace_back(15, RunLevel(6, 3));
        for (int run = 11; run <= 16; ++run) {
            symbols.emplace_back(15, RunLevel(run, 2));
        }
        for (int run = 27; run <= 31; ++run) {
            symbols.emplace_back(15, RunLevel(run, 1));
        }
        // The sign bit after a run/level code goes into the table: one code a
        // bit longer for each sign, so a coefficient takes one look-up.
        std::vector<SVlcCode> codes;
        for (const SVlcCode& c : MakeCanonicalCodes(symbols)) {
            // End of block and escape carry no sign bit, so their codes go in unchanged.
            if (c.value < 0) {
                codes.push_back(c);
                continue;
            }
            const int run = c.value >> 6;
            const int level = c.value & 63;
            const uint8_t length = static_cast<uint8_t>(c.length + 1);
            // The appended bit is the sign, 0 for plus and 1 for minus. The longest codes grow
            // from 15 to 16 bits.
            codes.push_back({c.code << 1, length, SignedRunLevel(run, level)});
            codes.push_back({c.code << 1 | 1, length, SignedRunLevel(run, -level)});
        }
        return CVlcTable(codes);
    }();
    return table;
}

// ReadCoefficientWith settles run/level symbols and end of block itself and passes on the rest.
// Both are handled here as well, so the function gives the same result for a caller that hands
// over a symbol straight from the table.
SCoefficientCode FinishOtherCoefficient(CBitReader& reader, int symbol)
{
    SCoefficientCode code;
    if (symbol == kCoefficientEndOfBlock) {
        code.endOfBlock = true;
        return code;
    }
    if (symbol == kCoefficientEscape) {
        code.run = static_cast<int32_t>(reader.Read(6));
        const uint32_t field = reader.Read(8);
        // Levels from -127 to 127 other than 0 fit the first byte: 246 is -10. The two byte values
        // left over, 0 and 128, announce a second byte for larger levels: 0 then 200 gives 200,
        // and 128 then 100 gives 100 - 256 = -156.
        if (field == 0) {
            code.level = static_cast<int32_t>(reader.Read(8));
        } else if (field == 128) {
            code.level = static_cast<int32_t>(reader.Read(8)) - 256;
        } else {
            code.level = static_cast<int8_t>(static_cast<uint8_t>(field));
        }
        return code;
    }
    if (symbol == CVlcTable::kInvalid) {
        // No code starts here: the table took one bit, and the sign that a
        // run/level code would carry follows, as if the symbol had been
        // run -1, level 63.
        code.run = -1;
        code.level = reader.ReadBit() ? -63 : 63;
        return code;
    }
    code.run = symbol >> 8;
    code.level = static_cast<int8_t>(static_cast<uint8_t>(symbol & 0xFF));
    return code;
}

int ReadIMacroblockType(CBitReader& reader)
{
    return ITypeTable().Decode(reader);
}

int ReadPMacroblockType(CBitReader& reader)
{
    return PTypeTable().Decode(reader);
}

int ReadBMacroblockType(CBitReader& reader)
{
    return BTypeTable().Decode(reader);
}

int32_t ReadMotionComponent(CBitReader& reader, unsigned residualSize, int32_t predictor)
{
    const int32_t magnitude = MotionTable().Decode(reader);
    // A zero magnitude has no sign or residual bits after it, so nothing more may be read.
    if (magnitude <= 0) {
        return predictor;
    }
    // The sign bit and the residual's 0 to 7 bits, from one look at the
    // stream.
    const uint32_t bits = reader.Peek();
    reader.Skip(1 + residualSize);
    const bool negative = (bits >> 31) != 0;
    // The left shift drops the sign bit and the right shift keeps the next residualSize bits. Size
    // 0 is split off because shifting a 32-bit value by 32 is undefined.
    const int32_t residual = residualSize == 0 ? 0 : static_cast<int32_t>((bits << 1) >> (32 - residualSize));
    // Magnitude 3 with residual size 2 and residual 1 gives (2 << 2) + 1 + 1 = 10.
    const int32_t size = ((magnitude - 1) << residualSize) + residual + 1;
    int32_t value = predictor + (negative ? -size : size);
    // The size is at most range, so for a predictor already within the range one correction is
    // enough. With residual size 2 the range is 64: predictor 60 plus 10 is 70, above 63, and
    // wraps to 70 - 128 = -58.
    const int32_t range = 16 << residualSize;
    if (value < -range) {
        value += 2 * range;
    } else if (value > range - 1) {
        value -= 2 * range;
    }
    return value;
}

// Adds 35 for each escape until a plain code ends the run: an escape and then 5 give 40. On
// failure count holds the partial sum and must not be used.
bool ReadSkipCount(CBitReader& reader, uint32_t limit, uint32_t& count)
{
    count = 0;
    for (;;) {
        const int code = SkipTable().Decode(reader);
        if (code != kSkipEscape) {
            count += static_cast<uint32_t>(code);
            return count <= limit;
        }
        count += kSkipEscapeAddend;
        // Checked after every escape, so a long chain stops early and the sum can't wrap past 32
        // bits to a small count.
        if (count > limit) {
            return false;
        }
    }
}

int ReadCodedBlockPattern(CBitReader& reader)
{
    return PatternTable().Decode(reader);
}

// The size code comes first and its bits follow. Luma and chroma differ only in the size table, so
// the wrong reader would lose the place in the stream.
int32_t ReadLumaDcDifferential(CBitReader& reader)
{
    return ReadDcDifferential(reader, LumaDcSizeTable().Decode(reader));
}

int32_t ReadChromaDcDifferential(CBitReader& reader)
{
    return ReadDcDifferential(reader, ChromaDcSizeTable().Decode(reader));
}

SCoefficientCode ReadFirstCoefficient(CBitReader& reader)
{
    // An inter block reached through the pattern isn't empty, so end of block isn't needed as its
    // first code. Run 0, level 1 shrinks to 0 plus a sign bit: 00 is +1 and 01 is -1. A leading 1
    // is left unread for the ordinary table.
    if ((reader.Peek() & 0x80000000u) == 0) {
        reader.Skip(1);
        SCoefficientCode code;
        code.level = reader.ReadBit() ? -1 : 1;
        return code;
    }
    return ReadNextCoefficient(reader);
}

}  // namespace qmov
