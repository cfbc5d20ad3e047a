/*
 * Folds a chain of placements into one drawing transform, and edits such a chain in place by an
 * emitter's inherit flags. Each flag governs one part of the placement: 0 makes it neutral, 1
 * overwrites it from the current chain, and another value leaves the stored one alone. The two
 * editing functions act on different flag values, so they can run in either order.
 */
#include "parts/animation/flat_transform_list.h"

#include "parts/animation/flat_emitter_data.h"

namespace partsengine {

SDrawTransform BuildFlatTransform(const FlatTransformList& list, const CProjection& projection)
{
    SDrawTransform transform;
    transform.InitScreen();
    // Order matters, because each entry is combined onto the result of those before it. An empty
    // list gives the plain screen transform.
    for (const SFlatTransformEntry& e : list) {
        transform.Combine(projection, e.x, e.y, e.scaleX, e.scaleY, e.rotationX, e.rotationY, e.rotationZ,
                          e.originX, e.originY, e.flipX, e.flipY);
    }
    return transform;
}

void DropUninherited(FlatTransformList& list, const CFlatEmitterData& emitter)
{
    for (SFlatTransformEntry& e : list) {
        if (emitter.inheritPosition == 0) {
            e.x = e.y = 0;
        }
        if (emitter.inheritOrigin == 0) {
            e.originX = e.originY = 0;
        }
        if (emitter.inheritRotation == 0) {
            e.rotationX = e.rotationY = e.rotationZ = 0;
        }
        if (emitter.inheritScale == 0) {
            // The neutral scale is 1; a zero would flatten whatever is combined with it.
            e.scaleX = e.scaleY = 1.0f;
        }
        if (emitter.inheritReverseLR == 0) {
            e.flipX = false;
        }
        if (emitter.inheritReverseTB == 0) {
            e.flipY = false;
        }
    }
}

void TakeFollowed(FlatTransformList& list, const FlatTransformList& current, const CFlatEmitterData& emitter)
{
    // Entries are paired by index, so lists of unequal length would pair different levels or read
    // past the end.
    if (list.size() != current.size()) {
        return;
    }
    for (size_t i = 0; i < list.size(); ++i) {
        SFlatTransformEntry& e = list[i];
        const SFlatTransformEntry& now = current[i];
        if (emitter.inheritPosition == 1) {
            e.x = now.x;
            e.y = now.y;
        }
        if (emitter.inheritOrigin == 1) {
            e.originX = now.originX;
            e.originY = now.originY;
        }
        if (emitter.inheritRotation == 1) {
            e.rotationX = now.rotationX;
            e.rotationY = now.rotationY;
            e.rotationZ = now.rotationZ;
        }
        if (emitter.inheritScale == 1) {
            e.scaleX = now.scaleX;
            e.scaleY = now.scaleY;
        }
        if (emitter.inheritReverseLR == 1) {
            e.flipX = now.flipX;
        }
        if (emitter.inheritReverseTB == 1) {
            e.flipY = now.flipY;
        }
    }
}

}  // namespace partsengine
