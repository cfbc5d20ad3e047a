/*
 * Folds a part's own values into the state it inherits, so that the result can be handed on as the
 * parent state of its children. Combine works on a copy of the parent's state and takes raw
 * parameters, while ApplyChild takes a state that is already built. Both multiply colours and
 * alpha and leave the placement to SDrawTransform. The clip source query is one pointer for the
 * whole process; until it is installed, an alpha clipper yields no sprite.
 */
#include "parts/core/draw_state.h"

#include <algorithm>

#include "parts/core/gui_component.h"
#include "parts/core/projection.h"

namespace partsengine {

namespace {

ClipSourceQuery g_clipSourceQuery = nullptr;

// Adds in 64 bits, since signed 32-bit overflow is undefined: INT32_MAX plus 1 stays INT32_MAX.
int32_t SaturateSum(int32_t a, int32_t b)
{
    const int64_t sum = static_cast<int64_t>(a) + b;
    return static_cast<int32_t>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
}

std::shared_ptr<vosket::CSprite> AskClipSource(const std::shared_ptr<CGUIComponent>& clipper)
{
    return clipper ? clipper->GetClipSource() : nullptr;
}

uint8_t FilterOf(uint8_t parent, uint8_t own)
{
    return own != 0 ? own : parent;
}

}  // namespace

void SetClipSourceQuery(ClipSourceQuery query)
{
    g_clipSourceQuery = query;
}

std::shared_ptr<vosket::CSprite> QueryClipSource(CGUIComponent& clipper)
{
    return g_clipSourceQuery != nullptr ? g_clipSourceQuery(clipper) : nullptr;
}

int32_t MultiplyColour(int32_t a, int32_t b)
{
    // The product is taken in 64 bits before it becomes a float. The factor lies just above 1/255,
    // so 255 x 128 does not end up below 128 and lose one.
    const float product = static_cast<float>(static_cast<int64_t>(a) * b);
    return SaturateToInt(product * 0.003921568859368563f);
}

SPartsDrawState::SPartsDrawState()
{
    transform.InitScreen();
}

SPartsDrawState& SPartsDrawState::Combine(const SPartsDrawParameters& p)
{
    for (int i = 0; i < 3; ++i) {
        multiply[i] = MultiplyColour(multiply[i], p.multiply[i]);
        add[i] = SaturateSum(add[i], p.add[i]);
    }
    alpha = MultiplyColour(alpha, p.alpha);
    visible = visible && p.visible;
    drawFilter = FilterOf(drawFilter, p.drawFilter);
    // Filtering can only be switched off on the way down; once 0 it stays 0. Addressing can only
    // be forced to 1, and other values keep the inherited one.
    textureFiltering = p.textureFiltering != 0 ? textureFiltering : 0;
    textureAddressing = p.textureAddressing == 1 ? 1 : textureAddressing;
    originMode = p.originMode;
    displayArea = p.displayArea;
    if (p.alphaClipper) {
        alphaClipper = p.alphaClipper;
    }
    // Asked again on each call, even for an inherited clipper: if that part is gone, lock gives
    // nothing and the source becomes empty.
    alphaClipSource = AskClipSource(alphaClipper.lock());
    transform.Combine(GetProjection(), p.x, p.y, p.scaleX, p.scaleY, p.rotationX, p.rotationY, p.rotationZ,
                      p.originX, p.originY, p.flipX != 0, p.flipY != 0);
    return *this;
}

// The child's clip rectangle, projection and message window values are not taken over, and its
// clip source is used as found instead of being asked for again.
void SPartsDrawState::ApplyChild(const SPartsDrawState& c)
{
    for (int i = 0; i < 3; ++i) {
        multiply[i] = MultiplyColour(c.multiply[i], multiply[i]);
        add[i] = SaturateSum(add[i], c.add[i]);
    }
    alpha = MultiplyColour(c.alpha, alpha);
    visible = visible && c.visible;
    drawFilter = FilterOf(drawFilter, c.drawFilter);
    textureFiltering = c.textureFiltering != 0 ? textureFiltering : 0;
    textureAddressing = c.textureAddressing == 1 ? 1 : textureAddressing;
    displayArea = c.displayArea;
    originMode = c.originMode;
    if (!c.alphaClipper.expired()) {
        alphaClipper = c.alphaClipper;
    }
    if (c.alphaClipSource) {
        alphaClipSource = c.alphaClipSource;
    }
    transform.CombineTransform(c.transform);
}

void SPartsDrawState::IntersectClip(const common::CRect& r)
{
    if (!clipOn) {
        clipOn = true;
        clip = {r.pos.x, r.pos.y, r.size.cx, r.size.cy};
        return;
    }
    // 64-bit: a corner far out must not wrap into view.
    const int64_t x = std::max<int64_t>(clip.x, r.pos.x);
    const int64_t y = std::max<int64_t>(clip.y, r.pos.y);
    const int64_t right = std::min<int64_t>(static_cast<int64_t>(clip.x) + clip.width,
                                            static_cast<int64_t>(r.pos.x) + r.size.cx);
    const int64_t bottom = std::min<int64_t>(static_cast<int64_t>(clip.y) + clip.height,
                                             static_cast<int64_t>(r.pos.y) + r.size.cy);
    auto narrow = [](int64_t v) {
        return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    };
    // Rectangles that do not meet give a negative size: x 0 with width 10 against x 20 leaves
    // width -10.
    clip = {narrow(x), narrow(y), narrow(right - x), narrow(bottom - y)};
}

void SPartsDrawState::ClearClip()
{
    clipOn = false;
    clip = {};
    alphaClipper.reset();
    alphaClipSource.reset();
}

void SPartsDrawState::SetProjection(const CProjection& q)
{
    // An equal projection keeps the shared object; a different one gets a new object, so states
    // holding the old one are not changed.
    if (projection && projection->SameAs(q)) {
        return;
    }
    projection = std::make_shared<const CProjection>(q);
}

const CProjection& SPartsDrawState::GetProjection() const
{
    return projection ? *projection : GetDefaultProjection();
}

void SPartsDrawState::Translate(float x, float y)
{
    transform.Translate(GetProjection(), x, y);
}

// Values not kept go back to what changes nothing when folded: 255 for multiply and alpha, 0 for
// add and filter.
void SPartsDrawState::ResetWithTransform(const SDrawTransform& t, bool keepAlpha, bool keepAdd,
                                         bool keepMultiply, bool keepDrawFilter)
{
    for (int i = 0; i < 3; ++i) {
        if (!keepMultiply) {
            multiply[i] = 255;
        }
        if (!keepAdd) {
            add[i] = 0;
        }
    }
    if (!keepDrawFilter) {
        drawFilter = 0;
    }
    if (!keepAlpha) {
        alpha = 255;
    }
    transform = t;
}

void SPartsDrawState::CopySelected(const SPartsDrawState& source, const SDrawTransform& t, bool copyAlpha,
                                   bool copyAdd, bool copyMultiply, bool copyDrawFilter)
{
    for (int i = 0; i < 3; ++i) {
        if (copyAdd) {
            add[i] = source.add[i];
        }
        if (copyMultiply) {
            multiply[i] = source.multiply[i];
        }
    }
    if (copyAlpha) {
        alpha = source.alpha;
    }
    if (copyDrawFilter) {
        drawFilter = source.drawFilter;
    }
    transform = t;
}

}  // namespace partsengine
