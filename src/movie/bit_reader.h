// MSB-first bit reader over one frame record of a movie.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qmov {

// Bits past the end of the data read as 0, so a truncated record decodes to
// zero codes instead of running off its buffer; callers bound their loops by
// the picture's own macroblock and coefficient counts.
class CBitReader {
public:
    CBitReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    // The next 32 bits, left-aligned; the position does not move.
    uint32_t Peek() const
    {
        const size_t byte = position_ >> 3;
        const unsigned shift = static_cast<unsigned>(position_ & 7);
        uint64_t window = 0;
        if (byte + 8 <= size_) {
            std::memcpy(&window, data_ + byte, 8);
            if constexpr (std::endian::native == std::endian::little) {
                window = __builtin_bswap64(window);
            }
        } else {
            for (size_t i = 0; i < 8; ++i) {
                window = (window << 8) | (byte + i < size_ ? data_[byte + i] : 0u);
            }
        }
        return static_cast<uint32_t>((window << shift) >> 32);
    }

    void Skip(unsigned count) { position_ += count; }

    // 0 to 24 bits as an unsigned value.
    uint32_t Read(unsigned count)
    {
        if (count == 0) {
            return 0;
        }
        const uint32_t value = Peek() >> (32 - count);
        position_ += count;
        return value;
    }

    bool ReadBit() { return Read(1) != 0; }

    uint32_t ReadAlignedUInt32();

    uint64_t GetPosition() const { return position_; }
    bool IsPastEnd() const { return position_ > static_cast<uint64_t>(size_) * 8; }

private:
    const uint8_t* data_;
    size_t size_;
    uint64_t position_ = 0;
};

}  // namespace qmov
