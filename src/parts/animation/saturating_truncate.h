// A float held to int32's range and truncated toward zero; NaN gives 0.
#pragma once

#include <cstdint>
#include <limits>

namespace partsengine {

inline int32_t SaturatingTruncate(float value)
{
    if (value != value) {
        return 0;
    }
    if (value >= 2147483647.0f) {
        return std::numeric_limits<int32_t>::max();
    }
    if (value <= -2147483648.0f) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(value);
}

}  // namespace partsengine
