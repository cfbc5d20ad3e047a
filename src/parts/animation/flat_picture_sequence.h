// Which picture of a stop motion's numbered sequence shows at a frame, and the
// names of the sequence's pictures.
#pragma once

#include <cstdint>
#include <string>

namespace partsengine {

// Stop motion loop modes.
inline constexpr int32_t kFlatLoopClamp = 0;
inline constexpr int32_t kFlatLoopRepeat = 1;
inline constexpr int32_t kFlatLoopPingPong = 2;
inline constexpr int32_t kFlatLoopSingle = 3;

// The index of the picture shown at a frame of a sequence of count pictures,
// each shown framesPerPicture frames; -1 without pictures. Loop modes the
// format does not know clamp like mode 0, so no mode can index past the list.
int32_t SelectSequencePicture(int32_t frame, int32_t framesPerPicture, int32_t loopMode, int32_t count);

// The n-th picture after name in its sequence: "base_NN.ext" (two digits at least).
std::string SequencePictureName(const std::string& name, int32_t n);

}  // namespace partsengine
