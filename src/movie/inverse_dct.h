// The scaled integer inverse transform of the movie decoder and its tables.
#pragma once

#include <cstdint>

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

// The plain C++ definition of the same; InverseDct runs SSE2 on x86-64 and
// gives the same samples for every input.
void InverseDctPlain(const int32_t coefficients[64], int16_t out[64]);

}  // namespace qmov
