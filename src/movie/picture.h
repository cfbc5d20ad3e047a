// One decoded movie picture: 16-bit Y, Cb and Cr planes (4:2:0) and the
// operations that write macroblocks and motion-compensated predictions.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

namespace qmov {

enum class EPlane { Y, Cb, Cr };

// The largest picture a movie may have, in samples of the rounded size;
// 4096 x 4096 keeps one picture below 50 MB however the header lies.
inline constexpr uint64_t kMaxPictureSamples = 4096ull * 4096ull;

class CPicture {
public:
    CPicture() = default;
    CPicture(const CPicture&) = delete;
    CPicture& operator=(const CPicture&) = delete;

    // Sizes the planes for a movie of the given size rounded up to
    // multiples of 16, zeroes them and clears both flags. False (and empty
    // planes) beyond kMaxPictureSamples.
    bool Allocate(uint32_t movieWidth, uint32_t movieHeight);

    // These four return false only for a macroblock outside the picture or
    // a reference of another size.
    // Stores the six blocks (four luma quarters, Cb, Cr) of macroblock i.
    bool WriteMacroblock(uint32_t index, const int16_t blocks[6][64]);

    // Adds the prediction of macroblock i from one or two references with
    // vectors in luma half-samples. A reference block that would reach
    // outside its plane is moved to the nearest position inside it.
    bool PredictOneReference(uint32_t index, const CPicture& reference, int32_t vx, int32_t vy);
    bool PredictTwoReferences(uint32_t index, const CPicture& forward, int32_t forwardX, int32_t forwardY,
                              const CPicture& backward, int32_t backwardX, int32_t backwardY);
    bool CopySkippedMacroblock(uint32_t index, const CPicture& reference);

    // WriteMacroblock followed by PredictOneReference or
    // PredictTwoReferences in one pass, with the same samples as a result.
    // Bit 5 - k of coded is clear only where block k is known to be zero
    // (as a coded block pattern says), which spares reading it. False, with
    // nothing written, in the same cases as the predictions.
    bool StorePredictedMacroblock(uint32_t index, const int16_t blocks[6][64], int coded,
                                  const CPicture& reference, int32_t vx, int32_t vy);
    bool StorePredictedMacroblock(uint32_t index, const int16_t blocks[6][64], int coded,
                                  const CPicture& forward, int32_t forwardX, int32_t forwardY,
                                  const CPicture& backward, int32_t backwardX, int32_t backwardY);

    // The kernels over one 8x8 block of one plane. Unchecked: the block and
    // the reference samples read must lie inside the plane.
    void AddPrediction(EPlane plane, int code, int32_t destinationIndex, int32_t stride,
                       const CPicture& reference, int32_t displacement);
    void AddAveragedPrediction(EPlane plane, int selector, int32_t destinationIndex, int32_t stride,
                               const CPicture& referenceA, int32_t displacementA, const CPicture& referenceB,
                               int32_t displacementB);
    void CopyBlock(EPlane plane, int32_t destinationIndex, int32_t stride, const CPicture& reference,
                   int32_t displacement);

    std::vector<int16_t>& Plane(EPlane plane)
    {
        return plane == EPlane::Y ? y : plane == EPlane::Cb ? cb : cr;
    }
    const std::vector<int16_t>& Plane(EPlane plane) const
    {
        return plane == EPlane::Y ? y : plane == EPlane::Cb ? cb : cr;
    }
    uint32_t MacroblockCount() const { return (width / 16) * (height / 16); }
    bool SameSize(const CPicture& other) const { return width == other.width && height == other.height; }

    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<int16_t> y;
    std::vector<int16_t> cb;
    std::vector<int16_t> cr;
    // Written by the decoding thread, read by the displaying one.
    std::atomic<uint8_t> ready{0};
    std::atomic<uint8_t> referenced{0};
};

}  // namespace qmov
