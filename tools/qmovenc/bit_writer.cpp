/*
 * Turns numbers, text and time stamps into one bit stream held in maker_, highest bit first, and
 * reports its exact length.
 */
#include "qmovenc/bit_writer.h"

namespace qmovenc {

void CBitWriter::Write(uint32_t value, int count)
{
    while (count > 0) {
        const int chunk = count >= 8 ? 8 : count;
        count -= chunk;
        maker_.WriteBits(static_cast<uint8_t>((value >> count) & ((1u << chunk) - 1)), chunk);
    }
}

void CBitWriter::WriteText(std::string_view bits)
{
    for (char c : bits) {
        if (c == '0' || c == '1') {
            maker_.WriteBits(c == '1' ? 1 : 0, 1);
        }
    }
}

void CBitWriter::WriteAlignedUInt32(uint32_t value)
{
    if (maker_.bitCount != 0) {
        maker_.WriteBits(0, 8 - maker_.bitCount);
    }
    for (int i = 0; i < 4; ++i) {
        maker_.WriteByte(static_cast<uint8_t>(value >> (8 * i)));
    }
}

uint64_t CBitWriter::BitCount() const
{
    const uint64_t bytes = maker_.bytes.size();
    // With bitCount not 0 the last byte is partly filled: 3 bytes and bitCount 5 give 2 * 8 + 5 =
    // 21 bits.
    return maker_.bitCount == 0 ? bytes * 8 : (bytes - 1) * 8 + static_cast<uint64_t>(maker_.bitCount);
}

}  // namespace qmovenc
