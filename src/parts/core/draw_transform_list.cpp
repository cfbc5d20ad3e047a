/*
 * Places a flat layer from an explicit list of levels that can still be changed after the first
 * build. BuildFromLayer collects the chain, blanks what is not inherited and folds the rest;
 * MergeFrom overlays chosen values of another list and folds again. The transform in drawState is
 * derived from the records, so changing a record by hand has no effect until ComputeTransform's
 * result is stored there.
 */
#include "parts/core/draw_transform_list.h"

#include <algorithm>

#include "parts/core/projection.h"

namespace partsengine {

void CDrawTransformList::Reset()
{
    drawState = SPartsDrawState();
    records.clear();
}

SDrawTransform CDrawTransformList::ComputeTransform() const
{
    SDrawTransform t;
    t.InitScreen();
    const CProjection& projection = drawState.GetProjection();
    for (const SDrawTransformRecord& r : records) {
        t.Combine(projection, r.x, r.y, r.scaleX, r.scaleY, r.rotationX, r.rotationY, r.rotationZ, r.originX,
                  r.originY, r.flipX, r.flipY);
    }
    return t;
}

void CDrawTransformList::BuildFromLayer(const IDrawTransformChain& layer, const SPartsDrawState& base,
                                        const SDrawInheritance& inherit)
{
    records.clear();
    layer.AppendTransformChain(records);
    // The chain arrives innermost first, but folding needs each parent before its child.
    std::reverse(records.begin(), records.end());
    for (SDrawTransformRecord& r : records) {
        r.flipX = r.flipX && inherit.flipX != 0;
        r.flipY = r.flipY && inherit.flipY != 0;
        if (inherit.position == 0) {
            r.x = r.y = 0;
        }
        if (inherit.origin == 0) {
            r.originX = r.originY = 0;
        }
        if (inherit.rotation == 0) {
            r.rotationX = r.rotationY = r.rotationZ = 0;
        }
        if (inherit.scale == 0) {
            r.scaleX = r.scaleY = 1.0f;
        }
    }
    // The base goes in first, because ComputeTransform takes the projection from drawState.
    drawState = base;
    drawState.ResetWithTransform(ComputeTransform(), inherit.alpha != 0, inherit.add != 0,
                                 inherit.multiply != 0, inherit.blend != 0);
}

void CDrawTransformList::MergeFrom(const CDrawTransformList& other, const SDrawInheritance& inherit)
{
    const size_t n = other.records.size();
    const size_t m = records.size();
    // With no levels on either side the draw state is left alone too, colours included.
    if (n == 0 && m == 0) {
        return;
    }
    // Both chains end at the same innermost level.
    if (n > m) {
        // With 3 records there and 1 here, 2 neutral ones go in front, so the innermost levels
        // still line up.
        records.insert(records.begin(), n - m, SDrawTransformRecord{});
    }
    // Outer levels that only this list has keep their values.
    const size_t common = std::min(n, m);
    for (size_t k = 1; k <= common; ++k) {
        SDrawTransformRecord& own = records[records.size() - k];
        const SDrawTransformRecord& from = other.records[n - k];
        if (inherit.flipX == 1) {
            own.flipX = from.flipX;
        }
        if (inherit.flipY == 1) {
            own.flipY = from.flipY;
        }
        if (inherit.position == 1) {
            own.x = from.x;
            own.y = from.y;
        }
        if (inherit.origin == 1) {
            own.originX = from.originX;
            own.originY = from.originY;
        }
        if (inherit.rotation == 1) {
            own.rotationX = from.rotationX;
            own.rotationY = from.rotationY;
            own.rotationZ = from.rotationZ;
        }
        if (inherit.scale == 1) {
            own.scaleX = from.scaleX;
            own.scaleY = from.scaleY;
        }
    }
    drawState.CopySelected(other.drawState, ComputeTransform(), inherit.alpha == 1, inherit.add == 1,
                           inherit.multiply == 1, inherit.blend == 1);
}

}  // namespace partsengine
