// The sample movie: frames that show their own number as large seven-segment
// digits under a moving bar, a sound track that clicks once a second, and the
// reader that tells a shown picture's number back from its luma.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "qmovenc/frame.h"

namespace qmovenc {

inline constexpr uint32_t kSampleWidth = 640;
inline constexpr uint32_t kSampleHeight = 360;
inline constexpr uint32_t kSampleFramesPerSecond = 25;
inline constexpr uint32_t kSampleSeconds = 10;
// Frame numbers are drawn with this many digits, leading zeros included.
inline constexpr int kSampleDigits = 4;

// Frame `index` of a numbered movie of the given size (at least 64 x 48).
void MakeSampleFrame(uint32_t index, uint32_t width, uint32_t height, SFrame& frame);

// The number a picture made by MakeSampleFrame shows, read from its luma
// (any sample layout, through `luma`); -1 when a digit is no digit.
int ReadSampleNumber(const std::function<int(uint32_t x, uint32_t y)>& luma, uint32_t width, uint32_t height);

// A mono 16-bit 22050 Hz WAVE file of the given length, silent but for a
// short click at the start of every second.
std::vector<uint8_t> MakeClickWave(uint32_t milliseconds);

}  // namespace qmovenc
