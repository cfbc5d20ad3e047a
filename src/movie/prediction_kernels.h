// The 8x8 sample kernels of motion compensation. Each kernel is one routine
// per half-sample code (or pair of codes), chosen once per block, so no
// sample loop tests a flag. Nothing here checks bounds: the caller keeps
// the block and every reference sample read inside the planes.
#pragma once

#include <cstdint>

namespace qmov {

// code = h + 2 * v for a half-sample step right (h) and down (v).
using AddPredictionKernel = void (*)(int16_t* destination, const int16_t* reference, int32_t stride);
using AddAveragedPredictionKernel = void (*)(int16_t* destination, const int16_t* referenceA,
                                             const int16_t* referenceB, int32_t stride);

// Indexed by the code.
extern const AddPredictionKernel kAddPredictionKernels[4];
// Indexed by 4 * first code + second code.
extern const AddAveragedPredictionKernel kAddAveragedPredictionKernels[16];

void CopyBlockKernel(int16_t* destination, const int16_t* reference, int32_t stride);

}  // namespace qmov
