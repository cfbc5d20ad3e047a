#include "base/float_math.h"

#include <cmath>

namespace math {

float Floorf(float value)
{
    if (std::isnan(value) || std::fabs(value) >= 8388608.0f) {
        return value;
    }
    // In range the conversion to an integer is exact and cannot overflow.
    const float truncated = static_cast<float>(static_cast<int>(value));
    if (truncated == value) {
        return value;  // integral already; keeps the sign of a zero
    }
    return truncated > value ? truncated - 1.0f : truncated;
}

}  // namespace math
