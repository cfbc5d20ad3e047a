// What a part inherits when it is drawn: placement, colours, alpha, blend,
// sampling, visibility, clip, alpha clipper and projection. Copied by value
// down the tree each frame.
#pragma once

#include <cstdint>
#include <memory>

#include "base/geometry.h"
#include "parts/core/draw_transform.h"

namespace vosket {
class CSprite;
}

namespace partsengine {

class CGUIComponent;
class CProjection;

struct SIntRect {
    int32_t x = 0, y = 0, width = 0, height = 0;
    bool operator==(const SIntRect&) const = default;
};

// A part's own values, folded into its parent's state.
struct SPartsDrawParameters {
    float x = 0, y = 0;
    float scaleX = 1.0f, scaleY = 1.0f;
    SIntRect displayArea;
    float rotationX = 0, rotationY = 0, rotationZ = 0;
    int32_t originX = 0, originY = 0;
    uint8_t originMode = 1;
    uint8_t flipX = 0, flipY = 0;
    int32_t add[3] = {0, 0, 0};
    int32_t multiply[3] = {255, 255, 255};
    uint8_t drawFilter = 0;
    uint8_t textureFiltering = 1;
    uint8_t textureAddressing = 0;
    int32_t alpha = 255;
    bool visible = true;
    std::shared_ptr<CGUIComponent> alphaClipper;
};

// Where the clip source comes from: a clipper part answers with the engine
// sprite its view offers. Set by the view side; unset, no part offers one.
using ClipSourceQuery = std::shared_ptr<vosket::CSprite> (*)(CGUIComponent& clipper);
void SetClipSourceQuery(ClipSourceQuery query);
// The installed query's answer; empty without one.
std::shared_ptr<vosket::CSprite> QueryClipSource(CGUIComponent& clipper);

// floor(a x b / 255) for 0-255, the way the sprite colours have always been
// multiplied; other values pass through unclamped, saturated at the int range.
int32_t MultiplyColour(int32_t a, int32_t b);

struct SPartsDrawState {
    SPartsDrawState();

    SPartsDrawState& Combine(const SPartsDrawParameters& p);
    void ApplyChild(const SPartsDrawState& child);
    void IntersectClip(const common::CRect& rect);
    void ClearClip();
    // Keeps its own copy, rebuilt only when the parameters change.
    void SetProjection(const CProjection& projection);
    // The state's projection, or the global default.
    const CProjection& GetProjection() const;
    void Translate(float x, float y);
    void ResetWithTransform(const SDrawTransform& t, bool keepAlpha, bool keepAdd, bool keepMultiply,
                            bool keepDrawFilter);
    void CopySelected(const SPartsDrawState& source, const SDrawTransform& t, bool alpha, bool add,
                      bool multiply, bool drawFilter);

    SDrawTransform transform;
    SIntRect displayArea;
    bool clipOn = false;
    SIntRect clip;
    uint8_t originMode = 1;
    int32_t multiply[3] = {255, 255, 255};
    int32_t add[3] = {0, 0, 0};
    uint8_t drawFilter = 0;
    uint8_t textureFiltering = 1;
    uint8_t textureAddressing = 0;
    int32_t alpha = 255;
    bool visible = true;
    bool messageWindowShown = true;
    float messageWindowColourFactor = 1.0f;
    float messageWindowAlphaFactor = 1.0f;
    // Not owned: a part keeps its own state and a control's inner parts keep
    // copies of the control's, so a part clipped by itself (or under a parent
    // it clips) would keep itself, its view and its inner parts alive after its
    // registry let go; a save or a program may name any part as clipper. The
    // state owns the clip source instead, which is all the drawing needs.
    std::weak_ptr<CGUIComponent> alphaClipper;
    std::shared_ptr<vosket::CSprite> alphaClipSource;
    std::shared_ptr<const CProjection> projection;
};

}  // namespace partsengine
