// Layout constants and limits of the binary form of external definition data.
#pragma once

#include <cstdint>

namespace exfile {

inline constexpr char kBinaryHeadTag[4] = {'H', 'E', 'A', 'D'};
inline constexpr char kBinaryDataTag[4] = {'D', 'A', 'T', 'A'};
inline constexpr char kBinarySignature[4] = {'E', 'X', 'T', 'F'};
inline constexpr std::int32_t kBinaryVersion = 1;
inline constexpr std::uint32_t kBinaryHeadBodySize = 12;

// Limits that keep hostile sizes from driving allocations or the stack.
inline constexpr std::uint32_t kMaxUnpackedSize = 512u * 1024u * 1024u;
// Tables inside arrays inside trees, and tree levels, each count one.
inline constexpr int kMaxNesting = 256;
// Rows without cells take no bytes, so their number needs a cap of its own: all
// the tables of one file together hold at most this many, and one more for each
// byte of its record data.
inline constexpr std::int64_t kEmptyRowSlack = 1 << 16;

}  // namespace exfile
