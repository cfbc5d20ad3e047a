// Everything the 3-D renderer draws: the interface it orders and draws through, pass by pass.
#pragma once

#include <cstdint>

#include "graphics/graph_engine_interface.h"

namespace lumboengine {

class CRenderParam;
class CShadowMapBuffer;
class CSphereVolume;

// The passes of a frame, in the order the renderer draws them.
enum PassType : int {
    kPassOpaque = 0,
    // The outline of objects with the edge option.
    kPassEdge = 1,
    // Depth only, of translucent meshes that ask for it.
    kPassTranslucentDepth = 2,
    kPassZMap = 3,
    kPassTranslucent = 4,
    kPassAdditive = 5,
    // Debug lines drawn over everything.
    kPassOverlay = 6,
};

class IDrawInstance {
public:
    // Draws what of the instance belongs to the pass; true when it has nothing for it. False means a
    // graph-engine failure and stops the pass.
    virtual bool Draw(int passType, CRenderParam& render, IGraphEngine* engine) = 0;
    // Draws the instance's shadow casters into the map being rendered; true when it has none.
    virtual bool DrawShadow(CShadowMapBuffer& shadowMap, IGraphEngine* engine) = 0;
    virtual bool IsTranslucent() = 0;
    // Projected depth, larger is farther; compared only between translucent instances.
    virtual float GetDepth() = 0;
    // The resource drawing switches (level 0 the light map, 1 the colour texture), 0 for none: opaque
    // instances are ordered so that equal resources follow each other.
    virtual uintptr_t GetBatchKey(int level) = 0;
    // Whether the bounding sphere joins the volume the shadow maps are fitted to.
    virtual bool CastsShadow() = 0;
    virtual const CSphereVolume& GetBoundingSphere() = 0;
    virtual ~IDrawInstance() = default;
};

}  // namespace lumboengine
