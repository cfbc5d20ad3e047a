// The frame's work done over a plain array: the parts in pre-order with their
// parent's index, folded, keyed and sorted.
#pragma once

#include <cstdint>
#include <vector>

#include "parts/core/draw_state.h"

namespace bench {

struct SPlainPart {
    int32_t parent = -1;  // index of an earlier part, -1 under the root
    int32_t z = 0;
    partsengine::SPartsDrawParameters parameters;
    partsengine::SPartsDrawState state;
    int32_t globalZ = 0, screenY = 0, screenX = 0;
};

// Keys from the states of the frame before, then the sort, then the fold.
void ReferenceFrame(std::vector<SPlainPart>& parts, std::vector<int32_t>& order);

}  // namespace bench
