/*
 * Turns the coded bits of an 8x8 block into 64 output values in two steps. The Read functions
 * collect run and level pairs from the bit reader into a list in scan order; the Reconstruct
 * functions dequantise them, move them to natural order, prescale them and run the inverse
 * transform. The Decode functions join both. Reconstruction works in one coefficient array per
 * thread, which must be all zero again when a block is done.
 */
#include "movie/block_decoder.h"

#include "movie/inverse_dct.h"
#include "movie/movie_codes.h"

namespace qmov {

namespace {

// Runs are at most 63 and levels from an escape at most 255 in size, so the
// position check before storing keeps the list within its 64 slots.
bool AddLevel(SBlockLevels& levels, int32_t& position, const SCoefficientCode& code)
{
    // The run skips zero coefficients: from position 1, a run of 3 stores at 4 and leaves 5 as the
    // next position.
    position += code.run;
    if (position >= 64) {
        return false;
    }
    levels.items[levels.count++] = {static_cast<uint8_t>(position), static_cast<int16_t>(code.level)};
    ++position;
    return true;
}

// The coefficients after the first, up to the end of the block.
bool ReadLevelsToEnd(CBitReader& reader, SBlockLevels& levels, int32_t position)
{
    const CVlcTable& table = CoefficientTable();
    for (;;) {
        const SCoefficientCode code = ReadCoefficientWith(reader, table);
        if (code.endOfBlock) {
            return true;
        }
        if (!AddLevel(levels, position, code)) {
            return false;
        }
    }
}

void FillOrTransform(const int32_t coefficients[64], bool dcOnly, int16_t out[64])
{
    if (dcOnly) {
        // Truncates toward zero without the 128 that InverseDctPlain adds before dividing, so a
        // coefficient of 200 gives 0 here and 1 there.
        const int16_t value = static_cast<int16_t>(coefficients[0] / 256);
        for (int i = 0; i < 64; ++i) {
            out[i] = value;
        }
        return;
    }
    InverseDct(coefficients, out);
}

}  // namespace

namespace {

// Inlined into the reconstruction loops, which run them for every level.
[[gnu::always_inline]] inline int32_t RangeAndOddRule(int32_t v)
{
    if (v > 2047) {
        return 2047;
    }
    if (v < -2048) {
        return -2048;
    }
    if ((v & 1) == 0) {
        return v > 0 ? v + 1 : v - 1;
    }
    return v;
}

[[gnu::always_inline]] inline int32_t IntraLevel(int32_t level, int32_t quantiserScale, int32_t matrixEntry)
{
    // The division truncates toward zero before the odd rule: level 3, scale 8 and entry 16 give
    // 48, then 49.
    return RangeAndOddRule(2 * level * quantiserScale * matrixEntry / 16);
}

[[gnu::always_inline]] inline int32_t InterLevel(int32_t level, int32_t quantiserScale, int32_t matrixEntry)
{
    const int32_t sign = level > 0 ? 1 : -1;
    // The sign adds half a step away from zero: level 1, scale 8 and entry 16 give 24, then 25,
    // and level -1 gives -25.
    return RangeAndOddRule((2 * level + sign) * quantiserScale * matrixEntry / 16);
}

}  // namespace

int32_t ApplyRangeAndOddRule(int32_t v)
{
    return RangeAndOddRule(v);
}

int32_t DequantiseIntra(int32_t level, int32_t quantiserScale, int32_t matrixEntry)
{
    return IntraLevel(level, quantiserScale, matrixEntry);
}

int32_t DequantiseInter(int32_t level, int32_t quantiserScale, int32_t matrixEntry)
{
    return InterLevel(level, quantiserScale, matrixEntry);
}

bool ReadIntraBlockLevels(CBitReader& reader, SBlockLevels& levels)
{
    levels.count = 0;
    // Scan position 0 is left out, because the DC value reaches ReconstructIntraBlock as its own
    // argument.
    int32_t position = 1;
    return ReadLevelsToEnd(reader, levels, position);
}

bool ReadInterBlockLevels(CBitReader& reader, SBlockLevels& levels)
{
    levels.count = 0;
    int32_t position = 0;
    // The first coefficient has its own reader and no end-of-block test here, so a successful read
    // holds at least one level.
    if (!AddLevel(levels, position, ReadFirstCoefficient(reader))) {
        return false;
    }
    return ReadLevelsToEnd(reader, levels, position);
}

namespace {

// A zeroed coefficient array per thread: only the entries a block sets are
// written, and they are cleared again after the transform, instead of
// zeroing 64 entries for every block.
int32_t* ZeroCoefficients()
{
    thread_local int32_t coefficients[64] = {};
    return coefficients;
}

void ClearEntries(int32_t* coefficients, const SBlockLevels& levels)
{
    // ReconstructIntraBlock writes entry 0 without listing it, so it is cleared apart from the
    // list.
    coefficients[0] = 0;
    for (int i = 0; i < levels.count; ++i) {
        coefficients[kZigzag[levels.items[i].position]] = 0;
    }
}

}  // namespace

void ReconstructIntraBlock(const SBlockLevels& levels, int32_t quantiserScale, int32_t dc,
                           const uint8_t* matrix, int16_t out[64])
{
    int32_t* coefficients = ZeroCoefficients();
    // The factor 32 is kPrescale[0]. A dc of 1024 becomes 1025, then 32800, and alone fills the
    // block with 128.
    coefficients[0] = RangeAndOddRule(dc) * 32;
    for (int i = 0; i < levels.count; ++i) {
        const int n = kZigzag[levels.items[i].position];
        coefficients[n] = IntraLevel(levels.items[i].level, quantiserScale, matrix[n]) * kPrescale[n];
    }
    FillOrTransform(coefficients, levels.count == 0, out);
    ClearEntries(coefficients, levels);
}

void ReconstructInterBlock(const SBlockLevels& levels, int32_t quantiserScale, const uint8_t* matrix,
                           int16_t out[64])
{
    int32_t* coefficients = ZeroCoefficients();
    int lastIndex = 0;
    for (int i = 0; i < levels.count; ++i) {
        const int n = kZigzag[levels.items[i].position];
        coefficients[n] = InterLevel(levels.items[i].level, quantiserScale, matrix[n]) * kPrescale[n];
        // Scan positions only rise, so this ends at 0 only when the sole level is the DC one.
        lastIndex = n;
    }
    FillOrTransform(coefficients, lastIndex == 0, out);
    ClearEntries(coefficients, levels);
}

bool DecodeIntraBlock(int16_t out[64], CBitReader& reader, int32_t quantiserScale, int32_t dc,
                      const uint8_t* matrix)
{
    SBlockLevels levels;
    // On failure `out` is left untouched.
    if (!ReadIntraBlockLevels(reader, levels)) {
        return false;
    }
    ReconstructIntraBlock(levels, quantiserScale, dc, matrix, out);
    return true;
}

bool DecodeInterBlock(int16_t out[64], CBitReader& reader, int32_t quantiserScale, const uint8_t* matrix)
{
    SBlockLevels levels;
    if (!ReadInterBlockLevels(reader, levels)) {
        return false;
    }
    ReconstructInterBlock(levels, quantiserScale, matrix, out);
    return true;
}

}  // namespace qmov
