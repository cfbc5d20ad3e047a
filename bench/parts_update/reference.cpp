/*
 * Runs one frame over the array in three passes: keys, sort, fold. Parents stand before their
 * children, so a single forward pass finds each parent's depth or state already done. The fold
 * comes last, so the keys of a frame use the states folded in the frame before.
 */
#include "reference.h"

#include <algorithm>

#include "parts/core/projection.h"

namespace bench {

void ReferenceFrame(std::vector<SPlainPart>& parts, std::vector<int32_t>& order)
{
    order.resize(parts.size());
    for (size_t i = 0; i < parts.size(); ++i) {
        SPlainPart& p = parts[i];
        // Depth adds up down the tree: z 3 under a parent whose globalZ is 5 gives 8.
        p.globalZ = p.z + (p.parent >= 0 ? parts[static_cast<size_t>(p.parent)].globalZ : 0);
        float x = 0, y = 0;
        partsengine::ProjectToScreen(x, y, 0, 0, p.state.transform.matrix, p.state.GetProjection());
        p.screenX = partsengine::SaturateToInt(x);
        p.screenY = partsengine::SaturateToInt(y);
        order[i] = static_cast<int32_t>(i);
    }
    std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
        const SPlainPart& l = parts[static_cast<size_t>(a)];
        const SPlainPart& r = parts[static_cast<size_t>(b)];
        if (l.globalZ != r.globalZ) {
            return l.globalZ < r.globalZ;
        }
        if (l.screenY != r.screenY) {
            return l.screenY < r.screenY;
        }
        return l.screenX < r.screenX;
    });
    const partsengine::SPartsDrawState root;
    for (SPlainPart& p : parts) {
        p.state = p.parent >= 0 ? parts[static_cast<size_t>(p.parent)].state : root;
        p.state.Combine(p.parameters);
    }
}

}  // namespace bench
