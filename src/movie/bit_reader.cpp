/*
 * Rounds the position up to a whole byte and reads 32 bits low byte first, unlike the MSB-first
 * bit reads.
 */
#include "movie/bit_reader.h"

namespace qmov {

uint32_t CBitReader::ReadAlignedUInt32()
{
    position_ = (position_ + 7) & ~static_cast<uint64_t>(7);
    const uint64_t byte = position_ >> 3;
    uint32_t value = 0;
    for (uint64_t i = 0; i < 4 && byte + i < size_; ++i) {
        value |= static_cast<uint32_t>(data_[byte + i]) << (8 * i);
    }
    position_ += 32;
    return value;
}

}  // namespace qmov
