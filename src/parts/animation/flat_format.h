// Constants of the ".flat" animation file shared by its reader and its writer.
#pragma once

#include <cstdint>

namespace partsengine {

// Every scrambled name and record byte is XORed with this. Chosen once for the
// format; the writer in tools/flatpack uses the same value.
inline constexpr uint8_t kFlatNameKey = 0x6B;

// A packed timeline may state no more unpacked bytes than this, whatever its
// packed size allows: a file of a few kilobytes could otherwise size buffers of
// gigabytes from one header field.
inline constexpr int64_t kMaxFlatTimeLineBytes = 64 * 1024 * 1024;

// Format versions at which fields appear or rules change.
inline constexpr int32_t kFlatVersionMipmapAndRanges = 1;
inline constexpr int32_t kFlatVersionInherit = 2;
inline constexpr int32_t kFlatVersionInheritPosition = 3;
inline constexpr int32_t kFlatVersionPacked = 4;
inline constexpr int32_t kFlatVersionFloatPositions = 5;
inline constexpr int32_t kFlatVersionSharedRandom = 6;
inline constexpr int32_t kFlatVersionOriginType = 8;
inline constexpr int32_t kFlatVersionTextureFilter = 9;
inline constexpr int32_t kFlatVersionInheritOrigin = 10;
inline constexpr int32_t kFlatVersionScrambled = 12;
inline constexpr int32_t kFlatVersionRotationSpread = 14;
inline constexpr int32_t kFlatVersionKeyCounts = 15;

// Library item types.
inline constexpr int32_t kFlatItemPicture = 2;
inline constexpr int32_t kFlatItemSound = 4;
inline constexpr int32_t kFlatItemTimeLine = 5;
inline constexpr int32_t kFlatItemStopMotion = 6;
inline constexpr int32_t kFlatItemEmitter = 7;

// Layer types.
inline constexpr int32_t kFlatLayerDraw = 3;
inline constexpr int32_t kFlatLayerSound = 4;
inline constexpr int32_t kFlatLayerScript = 5;

// Bytes of one draw key record in a file of the given version.
constexpr int32_t FlatDrawKeySize(int32_t version)
{
    return version >= kFlatVersionTextureFilter ? 100 : version >= kFlatVersionOriginType ? 96 : 92;
}

// Zero bytes that follow a field of n bytes.
constexpr int32_t FlatPadding(int64_t n)
{
    return static_cast<int32_t>((4 - n % 4) % 4);
}

}  // namespace partsengine
