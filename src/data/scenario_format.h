// Layout of a compiled scenario function: a byte head, then a zlib body that
// inflates to one bit stream. The character mask and the filler rule are the
// archive's own (data/qpa_format.h).
#pragma once

#include <cstdint>

#include "base/zlib_compressor.h"
#include "data/qpa_format.h"

namespace advengine {

inline constexpr char kCompiledTag[] = "SF  ";
inline constexpr std::int32_t kCompiledVersion = 1;
// Tag with its 0 byte, version, packed size, unpacked size.
inline constexpr std::uint32_t kCompiledHeadSize = 5 + 4 + 4 + 4;

inline constexpr int kBodyLeadBits = 6;
inline constexpr int kAttributeCountBits = 5;
inline constexpr int kLineCodeBits = 5;

// An unpacked size beyond what the packed bytes could inflate to, or beyond
// this cap, is refused before anything is allocated for it. Every line and
// value becomes an object many times its few bits, so their counts have caps
// of their own far above any written function.
inline constexpr std::uint32_t kMaxCompiledBodySize = 16u << 20;
inline constexpr std::int32_t kMaxCompiledLines = 1 << 20;
inline constexpr std::int32_t kMaxCallArguments = 1 << 16;

// A scenario text file larger than this reads as unreadable: its tokens and line
// table would take several times its size.
inline constexpr std::uint32_t kMaxScenarioTextSize = 16u << 20;

constexpr bool CompiledBodySizeIsPlausible(std::uint64_t unpacked, std::uint64_t packed)
{
    return unpacked <= kMaxCompiledBodySize && grendo::CanInflateTo(unpacked, packed);
}

}  // namespace advengine
