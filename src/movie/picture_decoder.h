// Decodes the frame records of a movie into pictures and keeps the two
// reference pictures that P and B pictures predict from.
#pragma once

#include <cstddef>
#include <cstdint>

#include "movie/macroblock_decoder.h"
#include "movie/picture.h"
#include "movie/qmov_header.h"

namespace qmov {

class CPictureDecoder {
public:
    explicit CPictureDecoder(const SQmovHeader* header);
    virtual ~CPictureDecoder() = default;

    // Takes the macroblock grid from the header and drops both references.
    void Reset();
    // Clears the referenced flag of both references and forgets them.
    void DropReferences();

    // The target must be sized for the header's picture (CPicture::Allocate)
    // and must not be one of the references. On failure the target is
    // partly written.
    bool DecodeIPicture(CPicture& target, int32_t& time, const uint8_t* data, size_t size);
    bool DecodePPicture(CPicture& target, int32_t& time, const uint8_t* data, size_t size);
    bool DecodeBPicture(CPicture& target, int32_t& time, const uint8_t* data, size_t size);

    // Writes the macroblock decoder's blocks as macroblock i and adds the
    // prediction its type and vectors ask for.
    bool ReconstructBMacroblock(CPicture& target, uint32_t index, bool forwardFullSample,
                                bool backwardFullSample);

    CPicture* PastReference() const { return past_; }
    CPicture* FutureReference() const { return future_; }
    uint32_t MacroblockCount() const { return count_; }

private:
    bool FitsTarget(const CPicture& target) const;
    void PromoteFutureToPast();

    const SQmovHeader* header_;
    uint32_t columns_ = 0;
    uint32_t rows_ = 0;
    uint32_t count_ = 0;
    CPicture* past_ = nullptr;
    CPicture* future_ = nullptr;
    CMacroBlockDecoder macroblock_;
};

}  // namespace qmov
