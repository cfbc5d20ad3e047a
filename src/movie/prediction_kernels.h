// The sample kernels of motion compensation, over 8 x 8 blocks and, for the
// four luma blocks of a macroblock at once, over 16 x 16 (each sample is
// computed from its own inputs only, so one 16 x 16 call equals the four
// 8 x 8 calls). Each kernel is one routine per half-sample code (or pair of
// codes), chosen once per block, so no sample loop tests a flag. Nothing
// here checks bounds: the caller keeps the block and every reference sample
// read inside the planes, and the destination apart from the references.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "movie/processor_features.h"

namespace qmov {

// code = h + 2 * v for a half-sample step right (h) and down (v).
using AddPredictionKernel = void (*)(int16_t* destination, const int16_t* reference, int32_t stride);
using AddAveragedPredictionKernel = void (*)(int16_t* destination, const int16_t* referenceA,
                                             const int16_t* referenceB, int32_t stride);

// The same, storing the prediction plus a residual instead of adding to
// the destination. The residual is held as 8 x 8 blocks of 64 samples (for
// 16 x 16, the top-left, top-right, bottom-left and bottom-right quarters
// one after another); nullptr stands for a residual of zeros.
using StorePredictionKernel = void (*)(int16_t* destination, const int16_t* reference, int32_t stride,
                                       const int16_t* residual);
using StoreAveragedPredictionKernel = void (*)(int16_t* destination, const int16_t* referenceA,
                                               const int16_t* referenceB, int32_t stride,
                                               const int16_t* residual);

// Both chroma blocks of a macroblock at once: the Cb and Cr planes share
// their stride and the displacement of their reference, so one call stores
// the 8 x 8 prediction plus residual of each, as the store kernels would.
using StoreChromaKernel = void (*)(int16_t* cb, int16_t* cr, const int16_t* referenceCb,
                                   const int16_t* referenceCr, int32_t stride, const int16_t* residualCb,
                                   const int16_t* residualCr);
using StoreAveragedChromaKernel = void (*)(int16_t* cb, int16_t* cr, const int16_t* referenceCbA,
                                           const int16_t* referenceCrA, const int16_t* referenceCbB,
                                           const int16_t* referenceCrB, int32_t stride,
                                           const int16_t* residualCb, const int16_t* residualCr);

struct SPredictionKernels {
    // Indexed by the code.
    std::array<AddPredictionKernel, 4> one;
    std::array<AddPredictionKernel, 4> one16;
    // Indexed by 4 * first code + second code.
    std::array<AddAveragedPredictionKernel, 16> two;
    std::array<AddAveragedPredictionKernel, 16> two16;
    std::array<StorePredictionKernel, 4> store;
    std::array<StorePredictionKernel, 4> store16;
    std::array<StoreAveragedPredictionKernel, 16> storeTwo;
    std::array<StoreAveragedPredictionKernel, 16> storeTwo16;
    std::array<StoreChromaKernel, 4> storeChroma;
    std::array<StoreAveragedChromaKernel, 16> storeTwoChroma;
};

// Plain C++, the definition of the arithmetic.
extern const SPredictionKernels kPlainPredictionKernels;
// What the decoder uses: the first of PredictionKernelSets that the
// processor supports, chosen before main. Every set gives the same samples
// for every input.
extern const SPredictionKernels kPredictionKernels;

// A set of kernels this build has: on x86-64 SSE2 with the 16 x 16 kernels
// of AVX2, SSE2 alone (which every such processor has), then the plain
// set. feature names the processor feature it needs, nullptr for none.
struct SPredictionKernelSet {
    const char* name;
    const SPredictionKernels* kernels;
    const char* feature;
};

// Widest first.
std::span<const SPredictionKernelSet> PredictionKernelSets();
bool PredictionKernelSetSupported(const SPredictionKernelSet& set, ProcessorFeatureTest has = ProcessorHas);
// The first set that a processor with the features supports.
const SPredictionKernels& ChoosePredictionKernels(ProcessorFeatureTest has);

void CopyBlockKernel(int16_t* destination, const int16_t* reference, int32_t stride);

}  // namespace qmov
