// The prefix codes of the picture bit stream: macroblock types, motion,
// skip runs, coded block patterns, DC sizes and run/level coefficients.
#pragma once

#include <cstdint>

#include "movie/bit_reader.h"
#include "movie/vlc_table.h"

namespace qmov {

// Macroblock type flags.
inline constexpr int kMacroblockIntra = 1;
inline constexpr int kMacroblockPattern = 2;
inline constexpr int kMacroblockBackward = 4;
inline constexpr int kMacroblockForward = 8;
inline constexpr int kMacroblockQuantiser = 16;

int ReadIMacroblockType(CBitReader& reader);
int ReadPMacroblockType(CBitReader& reader);
int ReadBMacroblockType(CBitReader& reader);

// The new value of one vector component coded against its predictor, in
// half-sample units, wrapped into -16 << r .. (16 << r) - 1.
int32_t ReadMotionComponent(CBitReader& reader, unsigned residualSize, int32_t predictor);

// The number of skipped macroblocks after the current one. False when the
// count exceeds limit, so that escape chains from the file stay bounded.
bool ReadSkipCount(CBitReader& reader, uint32_t limit, uint32_t& count);

// Bit 5 stands for block 0, bit 0 for block 5.
int ReadCodedBlockPattern(CBitReader& reader);

int32_t ReadLumaDcDifferential(CBitReader& reader);
int32_t ReadChromaDcDifferential(CBitReader& reader);

struct SCoefficientCode {
    bool endOfBlock = false;
    int32_t run = 0;
    int32_t level = 0;
};

// The run/level codes with their sign bit: a symbol of 0 or more is
// run << 8 | the level's low byte; the others are below.
const CVlcTable& CoefficientTable();
inline constexpr int16_t kCoefficientEndOfBlock = -2;
inline constexpr int16_t kCoefficientEscape = -3;
// The code of a symbol below 0 (an escape reads its fields).
SCoefficientCode FinishOtherCoefficient(CBitReader& reader, int symbol);

// Any run/level code, end of block or escape, read with the table that
// CoefficientTable() gives: a block's loop looks the table up once instead
// of once a coefficient. Inline: blocks read one for each coefficient.
inline SCoefficientCode ReadCoefficientWith(CBitReader& reader, const CVlcTable& table)
{
    const int symbol = table.Decode(reader);
    SCoefficientCode code;
    if (symbol >= 0) {
        code.run = symbol >> 8;
        code.level = static_cast<int8_t>(static_cast<uint8_t>(symbol & 0xFF));
        return code;
    }
    if (symbol == kCoefficientEndOfBlock) {
        code.endOfBlock = true;
        return code;
    }
    return FinishOtherCoefficient(reader, symbol);
}

inline SCoefficientCode ReadNextCoefficient(CBitReader& reader)
{
    return ReadCoefficientWith(reader, CoefficientTable());
}
// The first code of a non-intra block, where a leading 0 bit means run 0,
// level +-1 instead of end of block.
SCoefficientCode ReadFirstCoefficient(CBitReader& reader);

}  // namespace qmov
