// The scaled integer inverse transform of the movie decoder and its tables.
#pragma once

#include <cstdint>
#include <span>

#include "movie/processor_features.h"

namespace qmov {

// Scan position -> natural index (row * 8 + column).
extern const uint8_t kZigzag[64];

// 32 * s(u) * s(v) rounded, s(0) = 1, s(k) = sqrt(2) * cos(k * pi / 16):
// the transform expects its input already multiplied by these.
extern const int32_t kPrescale[64];

// Columns first, then rows; outputs are (y + 128) / 256 truncated, not
// clamped. Arithmetic wraps at 32 bits, so hostile coefficients give
// defined (if meaningless) samples.
void InverseDct(const int32_t coefficients[64], int16_t out[64]);

// The plain C++ definition of the same; every other form gives the same
// samples for every input.
void InverseDctPlain(const int32_t coefficients[64], int16_t out[64]);

using InverseDctKernel = void (*)(const int32_t coefficients[64], int16_t out[64]);

// One form of the transform this build has: on x86-64 AVX2, SSE4.1 and
// SSE2 (which every such processor has), then the plain one. feature names
// the processor feature it needs, nullptr for none.
struct SInverseDctForm {
    const char* name;
    InverseDctKernel kernel;
    const char* feature;
};

// Widest first; InverseDct runs the first that the processor supports.
std::span<const SInverseDctForm> InverseDctForms();
bool InverseDctFormSupported(const SInverseDctForm& form, ProcessorFeatureTest has = ProcessorHas);
// The first form a processor with the features has supports, and the one
// chosen so for this processor.
InverseDctKernel ChooseInverseDct(ProcessorFeatureTest has);
InverseDctKernel InverseDctInUse();

}  // namespace qmov
