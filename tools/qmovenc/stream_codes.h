// The encoder's side of the movie bit stream codes. The tables here are
// written from the format's own code lists and first codes, apart from the
// decoder's canonical construction, so that a fault in either shows up as a
// round trip that does not match.
#pragma once

#include <cstdint>

#include "qmovenc/bit_writer.h"

namespace qmovenc {

struct SCode {
    uint32_t bits = 0;
    int length = 0;
};

// The code of a run/level pair (level > 0), without its sign bit; false
// when the pair has none and must be escaped.
bool FindCoefficientCode(int run, int level, SCode& code);
// The code of a coded block pattern 1..63 (63 has two; this gives the
// shorter).
SCode CodedBlockPatternCode(int pattern);

void WriteIMacroblockType(CBitWriter& w, int type);
// False for a type the picture kind does not have.
bool WritePMacroblockType(CBitWriter& w, int type);
bool WriteBMacroblockType(CBitWriter& w, int type);

// delta: the difference from the predictor, already wrapped into
// -16 << r .. (16 << r) - 1.
void WriteMotionDelta(CBitWriter& w, int32_t delta, unsigned residualSize);
// The delta that takes predictor to value under the decoder's wrap.
int32_t MotionDelta(int32_t value, int32_t predictor, unsigned residualSize);

void WriteSkipCount(CBitWriter& w, uint32_t count);
void WriteCodedBlockPattern(CBitWriter& w, int pattern);
// |difference| <= 255.
void WriteLumaDcDifferential(CBitWriter& w, int32_t difference);
void WriteChromaDcDifferential(CBitWriter& w, int32_t difference);

// One run/level pair with its sign, or an escape; first selects the short
// form of run 0, level +-1 that opens a non-intra block. level is nonzero,
// -256..255.
void WriteCoefficient(CBitWriter& w, int run, int level, bool first);
void WriteEndOfBlock(CBitWriter& w);

}  // namespace qmovenc
