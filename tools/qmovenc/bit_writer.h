// Bit fields of a picture record, most significant bit first.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/file_image.h"

namespace qmovenc {

class CBitWriter {
public:
    // The low count bits of value, 0 <= count <= 32.
    void Write(uint32_t value, int count);
    // Bits written as text, '0' and '1'; any other character is ignored.
    void WriteText(std::string_view bits);
    // Pads to a byte boundary with 0 bits, then four bytes, least
    // significant first: the time stamp that opens every record.
    void WriteAlignedUInt32(uint32_t value);

    // The record, its last byte padded with 0 bits.
    const std::vector<uint8_t>& Bytes() const { return maker_.bytes; }
    uint64_t BitCount() const;

private:
    fileimage::CFileImageBitMaker maker_;
};

}  // namespace qmovenc
