/*
 * Turns macroblock types, motion, skip counts, block patterns and coefficients into
 * variable-length codes and sends them to a CBitWriter. The larger tables give the first code of
 * each length group; Assign counts up from it and fills a map that is built on first use and then
 * only read. The writers keep no state between calls, so the caller sets the stream order and ends
 * a block's coefficients with WriteEndOfBlock itself.
 */
#include "qmovenc/stream_codes.h"

#include <cstdlib>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

namespace qmovenc {

namespace {

// Leading zeros add to the length but not to the bits: "0010" gives bits 2 and length 4, so the
// two must travel together.
SCode FromText(std::string_view text)
{
    SCode code;
    for (char c : text) {
        code.bits = code.bits << 1 | (c == '1' ? 1u : 0u);
        ++code.length;
    }
    return code;
}

void Put(CBitWriter& w, const SCode& code)
{
    w.Write(code.bits, code.length);
}

// One length group of a canonical table: its first code, as the format
// lists it, and its symbols in order.
template <typename Symbol>
struct SGroup {
    const char* firstCode;
    std::vector<Symbol> symbols;
};

template <typename Symbol>
std::map<Symbol, SCode> Assign(const std::vector<SGroup<Symbol>>& groups)
{
    std::map<Symbol, SCode> codes;
    for (const auto& group : groups) {
        SCode code = FromText(group.firstCode);
        for (const Symbol& s : group.symbols) {
            codes[s] = code;
            // Codes of a group are consecutive numbers of equal length: from 11000 its three
            // symbols get 11000, 11001 and 11010. The order of the symbols therefore decides their
            // codes.
            ++code.bits;
        }
    }
    return codes;
}

using RunLevel = std::pair<int, int>;
// Negative runs keep these two markers apart from real run/level pairs in the same map.
const RunLevel kEndOfBlock{-1, 0};
const RunLevel kEscape{-2, 0};

const std::map<RunLevel, SCode>& CoefficientCodes()
{
    static const std::map<RunLevel, SCode> codes = [] {
        // The order of these loops is the code order. The 32 pairs use up the low five bits, from
        // (0, 32) with ten ones and five zeros to (31, 1) with fifteen ones.
        std::vector<RunLevel> fifteen;
        for (int level = 32; level <= 40; ++level) {
            fifteen.emplace_back(0, level);
        }
        for (int level = 8; level <= 18; ++level) {
            fifteen.emplace_back(1, level);
        }
        fifteen.emplace_back(6, 3);
        for (int run = 11; run <= 16; ++run) {
            fifteen.emplace_back(run, 2);
        }
        for (int run = 27; run <= 31; ++run) {
            fifteen.emplace_back(run, 1);
        }
        std::vector<RunLevel> fourteen;
        for (int level = 16; level <= 31; ++level) {
            fourteen.emplace_back(0, level);
        }
        return Assign<RunLevel>({
            {"00", {kEndOfBlock, {0, 1}}},
            {"100", {{1, 1}}},
            {"1010", {{0, 2}, {2, 1}}},
            {"11000", {{0, 3}, {3, 1}, {4, 1}}},
            {"110110", {kEscape, {1, 2}, {5, 1}, {6, 1}, {7, 1}}},
            {"1110110", {{0, 4}, {2, 2}, {8, 1}, {9, 1}}},
            {"11110100", {{0, 5}, {0, 6}, {1, 3}, {3, 2}, {10, 1}, {11, 1}, {12, 1}, {13, 1}}},
            {"1111110000", {{0, 7}, {1, 4}, {2, 3}, {4, 2}, {5, 2}, {14, 1}, {15, 1}, {16, 1}}},
            {"111111100000",
             {{0, 8},
              {0, 9},
              {0, 10},
              {0, 11},
              {1, 5},
              {2, 4},
              {3, 3},
              {4, 3},
              {6, 2},
              {7, 2},
              {8, 2},
              {17, 1},
              {18, 1},
              {19, 1},
              {20, 1},
              {21, 1}}},
            {"1111111100000",
             {{0, 12},
              {0, 13},
              {0, 14},
              {0, 15},
              {1, 6},
              {1, 7},
              {2, 5},
              {3, 4},
              {5, 3},
              {9, 2},
              {10, 2},
              {22, 1},
              {23, 1},
              {24, 1},
              {25, 1},
              {26, 1}}},
            {"11111111100000", fourteen},
            {"111111111100000", fifteen},
        });
    }();
    return codes;
}

const std::map<int, SCode>& PatternCodes()
{
    static const std::map<int, SCode> codes = Assign<int>({
        {"000", {60}},
        {"0010", {4, 8, 16, 32}},
        {"01100", {1, 2, 12, 20, 28, 40, 44, 48, 52, 56, 61, 62}},
        {"110000", {3, 24, 36, 63}},
        {"1101000", {5, 6, 9, 10, 17, 18, 33, 34}},
        {"11100000", {7,  11, 13, 14, 15, 19, 21, 22, 23, 25, 26, 29, 30, 35,
                      37, 38, 41, 42, 43, 45, 46, 49, 50, 51, 53, 54, 57, 58}},
        {"111111000", {27, 31, 39, 47, 55, 59}},
    });
    return codes;
}

// Indexed by magnitude class 0 to 16, without the sign.
const char* const kMotionCodes[17] = {"0",         "10",        "110",       "1110",      "111100",
                                      "1111010",   "1111011",   "1111100",   "11111010",  "11111011",
                                      "11111100",  "111111010", "111111011", "111111100", "111111101",
                                      "111111110", "111111111"};

const char* const kLumaDcSizeCodes[9] = {"100",  "00",    "01",     "101",   "110",
                                         "1110", "11110", "111110", "111111"};
const char* const kChromaDcSizeCodes[9] = {"00",    "01",     "10",      "110",    "1110",
                                           "11110", "111110", "1111110", "1111111"};

void WriteDcDifferential(CBitWriter& w, int32_t difference, const char* const sizeCodes[9])
{
    const int32_t magnitude = std::abs(difference);
    int size = 0;
    // Counts the bits the magnitude needs: 0 gives 0, 5 gives 3, 255 gives 8. The limit of 8 keeps
    // the index inside the nine size codes.
    while (size < 8 && (1 << size) <= magnitude) {
        ++size;
    }
    w.WriteText(sizeCodes[size]);
    if (size > 0) {
        // A negative difference is stored with a top bit of 0 and a positive one with 1, so no
        // sign bit is needed: at size 3, 5 becomes 101 and -5 becomes -5 + 8 - 1 = 2, or 010.
        const int32_t bits = difference > 0 ? difference : difference + (1 << size) - 1;
        w.Write(static_cast<uint32_t>(bits), size);
    }
}

}  // namespace

bool FindCoefficientCode(int run, int level, SCode& code)
{
    const auto& codes = CoefficientCodes();
    const auto it = codes.find({run, level});
    if (it == codes.end()) {
        return false;
    }
    code = it->second;
    return true;
}

// Pattern 0 has no entry and at() throws for it, so ask only when some block is coded.
SCode CodedBlockPatternCode(int pattern)
{
    return PatternCodes().at(pattern);
}

void WriteIMacroblockType(CBitWriter& w, int type)
{
    w.Write(type == 17 ? 1 : 0, 1);
}

// An unknown type leaves the writer untouched.
bool WritePMacroblockType(CBitWriter& w, int type)
{
    static const std::map<int, const char*> codes = {{10, "0"},      {2, "10"},     {8, "110"},
                                                     {1, "11100"},   {26, "11101"}, {18, "11110"},
                                                     {17, "111110"}, {24, "111111"}};
    const auto it = codes.find(type);
    if (it == codes.end()) {
        return false;
    }
    w.WriteText(it->second);
    return true;
}

bool WriteBMacroblockType(CBitWriter& w, int type)
{
    static const std::map<int, const char*> codes = {
        {14, "00"},      {12, "01"},      {6, "100"},      {4, "101"},     {10, "1100"},
        {8, "1101"},     {1, "11100"},    {30, "11101"},   {28, "111100"}, {22, "111101"},
        {20, "1111100"}, {26, "1111101"}, {24, "1111110"}, {17, "1111111"}};
    const auto it = codes.find(type);
    if (it == codes.end()) {
        return false;
    }
    w.WriteText(it->second);
    return true;
}

// One correction is enough when value and predictor both lie in -range .. range - 1. With
// residualSize 0, going from -10 to 15 gives 25, which becomes -7; adding that to -10 gives -17,
// which wraps back to 15.
int32_t MotionDelta(int32_t value, int32_t predictor, unsigned residualSize)
{
    const int32_t range = 16 << residualSize;
    int32_t delta = value - predictor;
    if (delta < -range) {
        delta += 2 * range;
    } else if (delta > range - 1) {
        delta -= 2 * range;
    }
    return delta;
}

void WriteMotionDelta(CBitWriter& w, int32_t delta, unsigned residualSize)
{
    if (delta == 0) {
        w.WriteText(kMotionCodes[0]);
        return;
    }
    // Taking 1 off the magnitude lets the extreme -16 << r still fit class 16. Delta -7 with
    // residualSize 1 gives size 6, class (6 >> 1) + 1 = 4, then sign bit 1 and the low bit 0.
    const int32_t size = std::abs(delta) - 1;
    w.WriteText(kMotionCodes[(size >> residualSize) + 1]);
    w.Write(delta < 0 ? 1 : 0, 1);
    w.Write(static_cast<uint32_t>(size) & ((1u << residualSize) - 1), static_cast<int>(residualSize));
}

void WriteSkipCount(CBitWriter& w, uint32_t count)
{
    // Eight ones stand for 35 skips, and a code below 35 follows even when nothing is left: 35
    // becomes 11111111 and 0, 40 becomes 11111111 and 11100.
    while (count >= 35) {
        w.WriteText("11111111");
        count -= 35;
    }
    static const char* const kShort[9] = {"0",     "100",   "101",     "1100",   "1101",
                                          "11100", "11101", "1111000", "1111001"};
    if (count <= 8) {
        w.WriteText(kShort[count]);
    } else if (count <= 14) {
        w.Write(0b11110100u + (count - 9), 8);
    } else {
        // The largest code here, for 34, is 1111111011, so none begins with the eight ones that
        // mean 35 more.
        w.Write(0b1111101000u + (count - 15), 10);
    }
}

void WriteCodedBlockPattern(CBitWriter& w, int pattern)
{
    Put(w, CodedBlockPatternCode(pattern));
}

void WriteLumaDcDifferential(CBitWriter& w, int32_t difference)
{
    WriteDcDifferential(w, difference, kLumaDcSizeCodes);
}

void WriteChromaDcDifferential(CBitWriter& w, int32_t difference)
{
    WriteDcDifferential(w, difference, kChromaDcSizeCodes);
}

void WriteCoefficient(CBitWriter& w, int run, int level, bool first)
{
    const int magnitude = std::abs(level);
    // In this form 00 means level 1, while elsewhere 00 is the end of block. A wrong value of
    // first therefore makes the block unreadable.
    if (first && run == 0 && magnitude == 1) {
        w.Write(0, 1);
        w.Write(level < 0 ? 1 : 0, 1);
        return;
    }
    SCode code;
    if (FindCoefficientCode(run, magnitude, code)) {
        Put(w, code);
        w.Write(level < 0 ? 1 : 0, 1);
        return;
    }
    // The run is written raw in 6 bits, so it must be 0 to 63. Levels -127 to 127 fit one two's
    // complement byte, which leaves the bytes 0 and 128 free to announce a second one: 200 is
    // written as 0, 200 and -200 as 128, 56.
    Put(w, CoefficientCodes().at(kEscape));
    w.Write(static_cast<uint32_t>(run), 6);
    if (level >= 128) {
        w.Write(0, 8);
        w.Write(static_cast<uint32_t>(level), 8);
    } else if (level <= -128) {
        w.Write(128, 8);
        w.Write(static_cast<uint32_t>(level + 256), 8);
    } else {
        w.Write(static_cast<uint32_t>(level) & 0xFF, 8);
    }
}

void WriteEndOfBlock(CBitWriter& w)
{
    Put(w, CoefficientCodes().at(kEndOfBlock));
}

}  // namespace qmovenc
