// Two-level lookup table for the prefix codes of the movie bit stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "movie/bit_reader.h"

namespace qmov {

struct SVlcCode {
    uint32_t code;   // right-aligned bits
    uint8_t length;  // 1 to 24
    int16_t value;
};

// Canonical code assignment over symbols listed by length: the first symbol
// gets the all-zero code of its length, each next one the previous code plus
// one, shifted left once per step up in length.
std::vector<SVlcCode> MakeCanonicalCodes(const std::vector<std::pair<uint8_t, int16_t>>& lengthsAndValues);

class CVlcTable {
public:
    static constexpr int16_t kInvalid = -1;

    // Codes must be prefix-free. Bit strings that start no code decode as
    // kInvalid and consume one bit.
    explicit CVlcTable(const std::vector<SVlcCode>& codes);

    int Decode(CBitReader& reader) const
    {
        const uint32_t bits = reader.Peek();
        const Entry& first = entries_[bits >> (32 - kPrimaryBits)];
        if (first.length != 0) {
            reader.Skip(first.length);
            return first.value;
        }
        const Entry& second =
            entries_[static_cast<size_t>(first.value) + ((bits << kPrimaryBits) >> (32 - first.subBits))];
        reader.Skip(second.length);
        return second.value;
    }

private:
    static constexpr unsigned kPrimaryBits = 9;

    // length 0 marks a link: value is the sub-table's first entry.
    struct Entry {
        int16_t value = kInvalid;
        uint8_t length = 1;
        uint8_t subBits = 0;
    };
    std::vector<Entry> entries_;
};

}  // namespace qmov
