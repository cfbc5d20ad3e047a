// A delay line of power-of-two size, so that every index is a mask.
#pragma once

#include <cstdint>
#include <vector>

namespace tamber {

struct SRingBuffer {
    // A requested length of 0 still gets one slot, so no index meets an empty line.
    explicit SRingBuffer(std::uint32_t length) : length(length)
    {
        while (size < length) {
            size <<= 1;
        }
        mask = size - 1;
        samples.assign(size, 0.0f);
    }

    std::uint32_t writeIndex = 0;
    std::uint32_t length;
    std::uint32_t size = 1;
    std::uint32_t mask = 0;
    std::vector<float> samples;
};

}  // namespace tamber
