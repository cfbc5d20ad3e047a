#include "movie/macroblock_decoder.h"

#include <cstring>

#include "movie/block_decoder.h"
#include "movie/movie_codes.h"

namespace qmov {

namespace {

// The DC predictors add differentials from the file without bound; wrapping
// keeps a hostile run of them defined, and the range rule then clamps the DC
// value they give.
int32_t WrappingAdd(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

int32_t DcValue(int32_t predictor)
{
    return static_cast<int32_t>(8u * static_cast<uint32_t>(predictor));
}

}  // namespace

void CMacroBlockDecoder::Reset()
{
    quantiserScale = 1;
    ResetDcPredictors();
    ResetVectors();
    type = 0;
    skipCount = 0;
    ClearBlocks();
}

void CMacroBlockDecoder::ClearBlocks()
{
    std::memset(blocks, 0, sizeof(blocks));
    coded = 0;
}

void CMacroBlockDecoder::ClearUncodedBlocks()
{
    for (int k = 0; k < 6; ++k) {
        if ((coded & (32 >> k)) == 0) {
            std::memset(blocks[k], 0, sizeof(blocks[k]));
        }
    }
}

bool CMacroBlockDecoder::DecodeIntraBlocks(CBitReader& reader)
{
    for (int k = 0; k < 4; ++k) {
        dcY = WrappingAdd(dcY, ReadLumaDcDifferential(reader));
        if (!DecodeIntraBlock(blocks[k], reader, quantiserScale, DcValue(dcY), header_->intraMatrix)) {
            return false;
        }
    }
    dcCb = WrappingAdd(dcCb, ReadChromaDcDifferential(reader));
    if (!DecodeIntraBlock(blocks[4], reader, quantiserScale, DcValue(dcCb), header_->intraMatrix)) {
        return false;
    }
    dcCr = WrappingAdd(dcCr, ReadChromaDcDifferential(reader));
    return DecodeIntraBlock(blocks[5], reader, quantiserScale, DcValue(dcCr), header_->intraMatrix);
}

bool CMacroBlockDecoder::DecodeCodedBlocks(CBitReader& reader, int pattern)
{
    for (int k = 0; k < 6; ++k) {
        if ((pattern & (32 >> k)) != 0 &&
            !DecodeInterBlock(blocks[k], reader, quantiserScale, header_->nonIntraMatrix)) {
            return false;
        }
    }
    return true;
}

// What follows the type and vectors of a predicted macroblock. Every block is
// then either decoded whole or cleared: an intra macroblock decodes all six, a
// coded one those in its pattern.
bool CMacroBlockDecoder::DecodeBlocks(CBitReader& reader, uint32_t skipLimit)
{
    int pattern = 0;
    if (type & kMacroblockPattern) {
        pattern = ReadCodedBlockPattern(reader);
    }
    if (type & kMacroblockQuantiser) {
        quantiserScale = static_cast<int32_t>(reader.Read(5));
    }
    if (!ReadSkipCount(reader, skipLimit, skipCount)) {
        return false;
    }
    if (type & kMacroblockIntra) {
        coded = 63;
        return DecodeIntraBlocks(reader);
    }
    coded = pattern;
    // A prediction reads the luma blocks together whenever one is coded, and
    // each chroma block only when it is: only luma blocks beside a coded one
    // are cleared. ClearUncodedBlocks clears the rest for other readers.
    if ((pattern & 0x3C) != 0) {
        for (int k = 0; k < 4; ++k) {
            if ((pattern & (32 >> k)) == 0) {
                std::memset(blocks[k], 0, sizeof(blocks[k]));
            }
        }
    }
    ResetDcPredictors();
    return DecodeCodedBlocks(reader, pattern);
}

bool CMacroBlockDecoder::DecodeIMacroblock(CBitReader& reader)
{
    type = ReadIMacroblockType(reader);
    if (type & kMacroblockQuantiser) {
        quantiserScale = static_cast<int32_t>(reader.Read(5));
    }
    skipCount = 0;
    coded = 63;
    return DecodeIntraBlocks(reader);
}

bool CMacroBlockDecoder::DecodePMacroblock(CBitReader& reader, unsigned forwardResidualSize,
                                           uint32_t skipLimit)
{
    type = ReadPMacroblockType(reader);
    if (type < 0) {
        return false;
    }
    if (type & kMacroblockForward) {
        forwardX = ReadMotionComponent(reader, forwardResidualSize, forwardX);
        forwardY = ReadMotionComponent(reader, forwardResidualSize, forwardY);
    } else {
        ResetVectors();
    }
    return DecodeBlocks(reader, skipLimit);
}

bool CMacroBlockDecoder::DecodeBMacroblock(CBitReader& reader, unsigned forwardResidualSize,
                                           unsigned backwardResidualSize, uint32_t skipLimit)
{
    type = ReadBMacroblockType(reader);
    if (type < 0) {
        return false;
    }
    if (type & kMacroblockForward) {
        forwardX = ReadMotionComponent(reader, forwardResidualSize, forwardX);
        forwardY = ReadMotionComponent(reader, forwardResidualSize, forwardY);
    }
    if (type & kMacroblockBackward) {
        backwardX = ReadMotionComponent(reader, backwardResidualSize, backwardX);
        backwardY = ReadMotionComponent(reader, backwardResidualSize, backwardY);
    }
    if ((type & (kMacroblockForward | kMacroblockBackward)) == 0) {
        ResetVectors();
    }
    return DecodeBlocks(reader, skipLimit);
}

}  // namespace qmov
