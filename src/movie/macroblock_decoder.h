// The header and blocks of one macroblock, with the predictors that carry
// from one macroblock to the next within a picture.
#pragma once

#include <cstdint>

#include "movie/bit_reader.h"
#include "movie/qmov_header.h"

namespace qmov {

class CMacroBlockDecoder {
public:
    explicit CMacroBlockDecoder(const SQmovHeader* header) : header_(header) {}
    virtual ~CMacroBlockDecoder() = default;

    // Quantiser scale 1, DC predictors 128, vectors 0, type 0, no skip,
    // blocks zero: the state at the start of every picture.
    void Reset();

    bool DecodeIMacroblock(CBitReader& reader);
    // skipLimit is the number of macroblocks left after this one; a longer
    // skip run fails.
    bool DecodePMacroblock(CBitReader& reader, unsigned forwardResidualSize, uint32_t skipLimit);
    bool DecodeBMacroblock(CBitReader& reader, unsigned forwardResidualSize, unsigned backwardResidualSize,
                           uint32_t skipLimit);

    bool DecodeIntraBlocks(CBitReader& reader);
    bool DecodeCodedBlocks(CBitReader& reader, int pattern);

    void ResetDcPredictors() { dcY = dcCb = dcCr = 128; }
    void ResetVectors() { forwardX = forwardY = backwardX = backwardY = 0; }
    void ClearBlocks();
    void ClearUncodedBlocks();

    int32_t quantiserScale = 1;
    int32_t dcY = 128;
    int32_t dcCb = 128;
    int32_t dcCr = 128;
    // Half-sample units, before any full-sample doubling: the predictors.
    int32_t forwardX = 0;
    int32_t forwardY = 0;
    int32_t backwardX = 0;
    int32_t backwardY = 0;
    int type = 0;
    uint32_t skipCount = 0;
    // Luma top-left, top-right, bottom-left, bottom-right, Cb, Cr.
    alignas(16) int16_t blocks[6][64] = {};
    // Bit 5 - k set: block k was decoded (all six for an intra macroblock,
    // those of the coded block pattern otherwise); none after ClearBlocks.
    // A block whose bit is clear stands for zeros; its samples are zero
    // only after ClearUncodedBlocks (luma blocks beside a coded one always
    // are).
    int coded = 0;

private:
    bool DecodeBlocks(CBitReader& reader, uint32_t skipLimit);

    const SQmovHeader* header_;
};

}  // namespace qmov
