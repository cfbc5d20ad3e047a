/*
 * Turns a list of code lengths into prefix codes and spreads the codes over a table that Decode
 * reads in one or two lookups. The constructor first finds how many extra bits each long prefix
 * needs, then appends the sub-tables, then fills the slots. That order matters because the last
 * step finds its sub-table through the links made before it.
 */
#include "movie/vlc_table.h"

#include <algorithm>

namespace qmov {

std::vector<SVlcCode> MakeCanonicalCodes(const std::vector<std::pair<uint8_t, int16_t>>& lengthsAndValues)
{
    std::vector<SVlcCode> codes;
    codes.reserve(lengthsAndValues.size());
    uint32_t code = 0;
    uint8_t length = lengthsAndValues.empty() ? 0 : lengthsAndValues.front().first;
    bool first = true;
    for (const auto& [symbolLength, value] : lengthsAndValues) {
        if (!first) {
            ++code;
        }
        first = false;
        // Lengths must not decrease along the list, or the shift count goes negative. Lengths 2,
        // 2, 3 give 00, 01 and 100.
        code <<= symbolLength - length;
        length = symbolLength;
        codes.push_back({code, length, value});
    }
    return codes;
}

CVlcTable::CVlcTable(const std::vector<SVlcCode>& codes)
{
    entries_.resize(size_t{1} << kPrimaryBits);
    std::vector<uint8_t> subBits(entries_.size(), 0);
    for (const SVlcCode& c : codes) {
        if (c.length > kPrimaryBits) {
            const uint32_t prefix = c.code >> (c.length - kPrimaryBits);
            subBits[prefix] =
                std::max<uint8_t>(subBits[prefix], static_cast<uint8_t>(c.length - kPrimaryBits));
        }
    }
    for (size_t prefix = 0; prefix < subBits.size(); ++prefix) {
        if (subBits[prefix] != 0) {
            entries_[prefix] = {static_cast<int16_t>(entries_.size()), 0, subBits[prefix]};
            entries_.resize(entries_.size() + (size_t{1} << subBits[prefix]));
        }
    }
    for (const SVlcCode& c : codes) {
        if (c.length <= kPrimaryBits) {
            const unsigned spare = kPrimaryBits - c.length;
            const size_t start = static_cast<size_t>(c.code) << spare;
            // The bits after a short code may be anything, so a code of length 7 takes all 4 slots
            // that begin with it.
            for (size_t i = 0; i < (size_t{1} << spare); ++i) {
                entries_[start + i] = {c.value, c.length, 0};
            }
        } else {
            const unsigned extra = c.length - kPrimaryBits;
            const Entry link = entries_[c.code >> extra];
            const unsigned spare = link.subBits - extra;
            const size_t start = static_cast<size_t>(link.value) +
                                 (static_cast<size_t>(c.code & ((1u << extra) - 1)) << spare);
            for (size_t i = 0; i < (size_t{1} << spare); ++i) {
                // This is the full length, first-level bits included, because Decode has skipped
                // nothing when it gets here.
                entries_[start + i] = {c.value, c.length, 0};
            }
        }
    }
}

}  // namespace qmov
