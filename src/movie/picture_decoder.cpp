#include "movie/picture_decoder.h"

#include "movie/bit_reader.h"
#include "movie/movie_codes.h"

namespace qmov {

namespace {

constexpr uint64_t kTimeBits = 32;

}  // namespace

// The header is held by pointer and read again by Reset, so it must outlive this object.
CPictureDecoder::CPictureDecoder(const SQmovHeader* header) : header_(header), macroblock_(header)
{
    Reset();
}

void CPictureDecoder::Reset()
{
    // Rounding up keeps a partial macroblock at the right or bottom edge: a width of 330 gives 345
    // / 16 = 21 columns.
    columns_ = (header_->width + 15) / 16;
    rows_ = (header_->height + 15) / 16;
    count_ = columns_ * rows_;
    DropReferences();
}

void CPictureDecoder::DropReferences()
{
    // The flags are written through the stored pointers, so both pictures must still exist here.
    if (past_ != nullptr) {
        past_->referenced = 0;
    }
    if (future_ != nullptr) {
        future_->referenced = 0;
    }
    past_ = nullptr;
    future_ = nullptr;
}

// The planes are indexed from the macroblock grid alone, so a target of any
// other shape would be written out of bounds.
bool CPictureDecoder::FitsTarget(const CPicture& target) const
{
    // A macroblock has 256 luma samples and 64 in each chroma plane: 320 x 240 has 300
    // macroblocks, so 76800 and 19200 samples.
    const size_t samples = static_cast<size_t>(columns_) * rows_ * 256;
    return target.width == columns_ * 16 && target.height == rows_ * 16 && target.y.size() == samples &&
           target.cb.size() == samples / 4 && target.cr.size() == samples / 4 && &target != past_ &&
           &target != future_;
}

void CPictureDecoder::PromoteFutureToPast()
{
    if (past_ != nullptr) {
        past_->referenced = 0;
    }
    // future_ still names the same picture afterwards, so the caller has to replace it. Otherwise
    // the next promotion would clear the referenced flag of the very picture it keeps.
    past_ = future_;
    if (past_ != nullptr) {
        past_->ready = 1;
    }
}

bool CPictureDecoder::DecodeIPicture(CPicture& target, int32_t& time, const uint8_t* data, size_t size)
{
    // An I picture codes every macroblock, in one bit at the very least after its time. A record
    // shorter than that is no picture, and read as zero codes past its end it would cost a whole
    // picture's work for a few bytes; a record cut later still decodes its missing rest as zeros.
    if (!FitsTarget(target) || static_cast<uint64_t>(size) * 8 < kTimeBits + static_cast<uint64_t>(count_)) {
        // With 300 macroblocks the least is 332 bits, so 41 bytes are refused and 42 pass.
        return false;
    }
    CBitReader reader(data, size);
    time = static_cast<int32_t>(reader.ReadAlignedUInt32());
    macroblock_.Reset();
    for (uint32_t i = 0; i < count_; ++i) {
        if (!macroblock_.DecodeIMacroblock(reader) || !target.WriteMacroblock(i, macroblock_.blocks)) {
            return false;
        }
    }
    PromoteFutureToPast();
    future_ = &target;
    future_->referenced = 1;
    return true;
}

bool CPictureDecoder::DecodePPicture(CPicture& target, int32_t& time, const uint8_t* data, size_t size)
{
    if (future_ == nullptr || !FitsTarget(target)) {
        return false;
    }
    PromoteFutureToPast();
    future_ = nullptr;
    const CPicture& past = *past_;

    CBitReader reader(data, size);
    time = static_cast<int32_t>(reader.ReadAlignedUInt32());
    const bool fullSample = reader.ReadBit();
    const unsigned residualSize = reader.Read(3);
    reader.Skip(4);
    macroblock_.Reset();
    // Full-sample vectors are doubled, so both kinds reach the prediction in one unit.
    const int32_t scale = fullSample ? 2 : 1;

    for (uint32_t i = 0; i < count_; ++i) {
        if (!macroblock_.DecodePMacroblock(reader, residualSize, count_ - i - 1)) {
            return false;
        }
        CMacroBlockDecoder& m = macroblock_;
        if ((m.type & kMacroblockIntra) != 0 ||
            !target.StorePredictedMacroblock(i, m.blocks, m.coded, past, m.forwardX * scale,
                                             m.forwardY * scale)) {
            // Intra, or a reference the prediction cannot use: the blocks alone.
            m.ClearUncodedBlocks();
            // WriteMacroblock is not given the coded flags, so the uncoded blocks had to be
            // cleared first.
            if (!target.WriteMacroblock(i, m.blocks)) {
                return false;
            }
        }
        const uint32_t skipped = macroblock_.skipCount;
        if (skipped != 0) {
            macroblock_.ResetDcPredictors();
            macroblock_.ResetVectors();
            for (uint32_t k = 1; k <= skipped; ++k) {
                target.CopySkippedMacroblock(i + k, past);
            }
            // With i = 4 and three skipped, 5 to 7 are copied and the loop's increment goes on to
            // 8.
            i += skipped;
        }
    }
    future_ = &target;
    future_->referenced = 1;
    return true;
}

bool CPictureDecoder::ReconstructBMacroblock(CPicture& target, uint32_t index, bool forwardFullSample,
                                             bool backwardFullSample)
{
    CMacroBlockDecoder& m = macroblock_;
    if (m.type & kMacroblockIntra) {
        return target.WriteMacroblock(index, m.blocks);
    }
    const int32_t forwardX = m.forwardX * (forwardFullSample ? 2 : 1);
    const int32_t forwardY = m.forwardY * (forwardFullSample ? 2 : 1);
    const int32_t backwardX = m.backwardX * (backwardFullSample ? 2 : 1);
    const int32_t backwardY = m.backwardY * (backwardFullSample ? 2 : 1);
    const bool forward = (m.type & kMacroblockForward) != 0;
    const bool backward = (m.type & kMacroblockBackward) != 0;
    // The blocks and the prediction in one pass; where the prediction has no
    // usable reference, the blocks alone are written and the picture fails.
    bool predicted = false;
    // A macroblock with neither direction flag also comes here and predicts from past_.
    if (!backward) {
        predicted = past_ != nullptr &&
                    target.StorePredictedMacroblock(index, m.blocks, m.coded, *past_, forwardX, forwardY);
    } else if (!forward) {
        predicted = future_ != nullptr &&
                    target.StorePredictedMacroblock(index, m.blocks, m.coded, *future_, backwardX, backwardY);
    } else {
        predicted = past_ != nullptr && future_ != nullptr &&
                    target.StorePredictedMacroblock(index, m.blocks, m.coded, *past_, forwardX, forwardY,
                                                    *future_, backwardX, backwardY);
    }
    if (!predicted) {
        m.ClearUncodedBlocks();
        target.WriteMacroblock(index, m.blocks);
    }
    return predicted;
}

bool CPictureDecoder::DecodeBPicture(CPicture& target, int32_t& time, const uint8_t* data, size_t size)
{
    if (future_ == nullptr || !FitsTarget(target)) {
        return false;
    }
    CBitReader reader(data, size);
    time = static_cast<int32_t>(reader.ReadAlignedUInt32());
    const bool forwardFullSample = reader.ReadBit();
    const unsigned forwardResidualSize = reader.Read(3);
    const bool backwardFullSample = reader.ReadBit();
    const unsigned backwardResidualSize = reader.Read(3);
    macroblock_.Reset();

    for (uint32_t i = 0; i < count_; ++i) {
        if (!macroblock_.DecodeBMacroblock(reader, forwardResidualSize, backwardResidualSize,
                                           count_ - i - 1) ||
            !ReconstructBMacroblock(target, i, forwardFullSample, backwardFullSample)) {
            return false;
        }
        const uint32_t skipped = macroblock_.skipCount;
        if (skipped != 0) {
            macroblock_.ResetDcPredictors();
            macroblock_.ClearBlocks();
            // This holds when the run reaches the last macroblock: of 99, i = 95 with three
            // skipped gives 99.
            if (i + skipped + 1 >= count_) {
                macroblock_.ResetVectors();
            }
            for (uint32_t k = 1; k <= skipped; ++k) {
                if (!ReconstructBMacroblock(target, i + k, forwardFullSample, backwardFullSample)) {
                    return false;
                }
            }
            i += skipped;
        }
    }
    target.ready = 1;
    return true;
}

}  // namespace qmov
