/*
 * Turns a frame into a picture index by whole division and a loop rule, and builds the names of
 * numbered pictures.
 */
#include "parts/animation/flat_picture_sequence.h"

#include <algorithm>

#include "base/path_text.h"
#include "base/string_util.h"

namespace partsengine {

int32_t SelectSequencePicture(int32_t frame, int32_t framesPerPicture, int32_t loopMode, int32_t count)
{
    if (count < 1) {
        return -1;
    }
    // Also keeps a zero framesPerPicture away from the division below.
    if (loopMode == kFlatLoopSingle || count == 1 || framesPerPicture < 1) {
        return 0;
    }
    const int64_t q = std::max(frame, 0) / framesPerPicture;
    if (loopMode == kFlatLoopRepeat || (loopMode == kFlatLoopPingPong && count == 2)) {
        return static_cast<int32_t>(q % count);
    }
    if (loopMode == kFlatLoopPingPong) {
        // The end pictures are not repeated: 4 pictures give a period of 6 and the indices 0, 1,
        // 2, 3, 2, 1.
        const int64_t period = 2 * static_cast<int64_t>(count) - 2;
        const int64_t r = q % period;
        return static_cast<int32_t>(r < count ? r : period - r);
    }
    return static_cast<int32_t>(std::min<int64_t>(q, count - 1));
}

std::string SequencePictureName(const std::string& name, int32_t n)
{
    // For "a.png" and 3 this gives "a_03.png".
    return common::Format("%s_%02d.%s", common::RemoveExtension(name), n, common::GetExtension(name));
}

}  // namespace partsengine
