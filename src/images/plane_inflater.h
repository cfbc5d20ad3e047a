// Inflates one zlib-packed plane piece by piece, so a decoder can consume it without holding it whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace decodecg {

// Reading the plane in pieces answers exactly what one whole-buffer inflate of `plane_size` bytes
// into a zeroed buffer would: a complete stream that ends early leaves zeros behind it, while a
// damaged or cut stream, or one holding more than `plane_size` bytes, fails.
class CPlaneInflater {
public:
    CPlaneInflater(const uint8_t* source, int32_t source_size, int64_t plane_size);
    ~CPlaneInflater();
    CPlaneInflater(const CPlaneInflater&) = delete;
    CPlaneInflater& operator=(const CPlaneInflater&) = delete;

    // The next `count` bytes of the plane; false on any failure, or when they lie past the plane.
    bool Read(uint8_t* destination, size_t count);
    // True once every byte of the plane was read and the stream held nothing more.
    bool Finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace decodecg
