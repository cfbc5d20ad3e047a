// One 8x8 block: coefficient codes, dequantisation and the transform.
#pragma once

#include <cstdint>

#include "movie/bit_reader.h"

namespace qmov {

struct SScanLevel {
    uint8_t position;  // zigzag scan position, 0 to 63
    int16_t level;
};

// The coded coefficients of one block in scan order. Reading and
// reconstruction are apart so that an encoder rebuilds its pictures with
// exactly the arithmetic the decoder uses.
struct SBlockLevels {
    int count = 0;
    SScanLevel items[64];
};

// Values above 2047 become 2047, below -2048 become -2048; others that are
// even move one step away from zero (0 becomes -1).
int32_t ApplyRangeAndOddRule(int32_t v);
int32_t DequantiseIntra(int32_t level, int32_t quantiserScale, int32_t matrixEntry);
int32_t DequantiseInter(int32_t level, int32_t quantiserScale, int32_t matrixEntry);

// False when a run moves the scan position to 64 or beyond.
bool ReadIntraBlockLevels(CBitReader& reader, SBlockLevels& levels);
bool ReadInterBlockLevels(CBitReader& reader, SBlockLevels& levels);

// dc is the intra DC value (8 times the DC predictor); matrix is indexed by
// natural position.
void ReconstructIntraBlock(const SBlockLevels& levels, int32_t quantiserScale, int32_t dc,
                           const uint8_t* matrix, int16_t out[64]);
void ReconstructInterBlock(const SBlockLevels& levels, int32_t quantiserScale, const uint8_t* matrix,
                           int16_t out[64]);

bool DecodeIntraBlock(int16_t out[64], CBitReader& reader, int32_t quantiserScale, int32_t dc,
                      const uint8_t* matrix);
bool DecodeInterBlock(int16_t out[64], CBitReader& reader, int32_t quantiserScale, const uint8_t* matrix);

}  // namespace qmov
