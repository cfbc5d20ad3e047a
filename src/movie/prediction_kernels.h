// The sample kernels of motion compensation, over 8 x 8 blocks and, for the
// four luma blocks of a macroblock at once, over 16 x 16 (each sample is
// computed from its own inputs only, so one 16 x 16 call equals the four
// 8 x 8 calls). Each kernel is one routine per half-sample code (or pair of
// codes), chosen once per block, so no sample loop tests a flag. Nothing
// here checks bounds: the caller keeps the block and every reference sample
// read inside the planes, and the destination apart from the references.
#pragma once

#include <cstdint>

namespace qmov {

// code = h + 2 * v for a half-sample step right (h) and down (v).
using AddPredictionKernel = void (*)(int16_t* destination, const int16_t* reference, int32_t stride);
using AddAveragedPredictionKernel = void (*)(int16_t* destination, const int16_t* referenceA,
                                             const int16_t* referenceB, int32_t stride);

// Indexed by the code.
extern const AddPredictionKernel kAddPredictionKernels[4];
extern const AddPredictionKernel kAddPredictionKernels16[4];
// Indexed by 4 * first code + second code.
extern const AddAveragedPredictionKernel kAddAveragedPredictionKernels[16];
extern const AddAveragedPredictionKernel kAddAveragedPredictionKernels16[16];

void CopyBlockKernel(int16_t* destination, const int16_t* reference, int32_t stride);

}  // namespace qmov
