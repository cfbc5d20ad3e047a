/*
 * Blends or slides a new screen over an old one for a progress p from 0 to 1. Init sizes the
 * vertex sets first_ and second_ and, where one layer stands still, fills and uploads it once.
 * DrawAt then rewrites the moving set, uploads it and draws the back layer before the front one.
 * Init must have succeeded first, and a failed step stops the ones after it and makes DrawAt
 * answer false.
 */
#include "graphics/transition_flat.h"

#include <algorithm>
#include <cmath>

namespace viewtrans {

namespace {

// Strips start 16 pixels apart and are 15, 14, down to 1 pixels wide. The last starts 14 * 16 =
// 224 pixels past the edge, which is the 224 in BlindEdge.
constexpr int kStrips = 15;
constexpr float kParked = -1024.0f;

int FadeAlpha(float p)
{
    // Truncates, so 0.5 gives 127; the clamp holds the alpha in a byte if p strays slightly
    // outside 0 to 1.
    return std::clamp(static_cast<int>(p * 255.0f), 0, 255);
}

// A strip across the other axis from `start` to `end` along the effect's axis, showing the new screen at
// its own place.
void WriteAxisQuad(STransformedVertex* v, bool vertical, int start, int end, int width, int height)
{
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    const float a = static_cast<float>(start);
    const float b = static_cast<float>(end);
    if (vertical) {
        WriteQuadList(v, 0.0f, a, w, b, 0.0f, a / h, 1.0f, b / h, kOpaqueWhite);
    } else {
        WriteQuadList(v, a, 0.0f, b, h, a / w, 0.0f, b / w, 1.0f, kOpaqueWhite);
    }
}

// The fringe of strips and the solid part behind it; answers the vertices written.
int WriteBlinds(STransformedVertex* v, bool vertical, int q, int length, int width, int height)
{
    // With q = 32 and length 800 the strips cover 32-47, 48-62 and so on to 256-257, and the solid
    // part covers 0-32. At most 15 strips and one solid quad of 6 vertices each are written, which
    // is the 96 vertices the blind's Init asks for.
    int written = 0;
    for (int k = 0; k < kStrips; ++k) {
        const int start = q + 16 * k;
        // While q is negative, strips that start before the axis are dropped whole. None is cut at
        // the low end, because q is a multiple of 16 and a strip is narrower than that.
        if (start < 0 || start >= length) {
            continue;
        }
        const int end = std::min(start + kStrips - k, length);
        WriteAxisQuad(v + written, vertical, start, end, width, height);
        written += 6;
    }
    if (q > 0) {
        WriteAxisQuad(v + written, vertical, 0, std::min(length, q), width, height);
        written += 6;
    }
    return written;
}

// Collapses the unused tail of the set to a single point off the screen. The set has a fixed size,
// so quads left from an earlier frame would otherwise be drawn again; triangles without area draw
// nothing.
void Park(STransformedVertex* v, int from, int count)
{
    for (int i = from; i < count; ++i) {
        v[i] = {kParked, kParked, 0.5f, 1.0f, kOpaqueWhite, 0.0f, 0.0f};
    }
}

}  // namespace

int BlindEdge(int length, float p)
{
    // Adding 15 before the division rounds up to a multiple of 16. For length 800, p = 0.5 gives
    // 527, then 512, then an edge of 288; p = 1 gives 1024 - 224 = 800. Length 600 ends at 608,
    // past the end, so the solid part covers everything.
    const int reach = static_cast<int>(static_cast<float>(length + 224) * p) + 15;
    return reach / 16 * 16 - 224;
}

bool CDXTransitionCrossFade::Init(IGraphEngine* engine, int width, int height)
{
    return MakeSets(engine, width, height, 4, 4) && WriteFullScreenQuad(second_) && second_.Upload();
}

bool CDXTransitionCrossFade::DrawAt(IGraphEngine* engine, IRenderTexture* newScreen,
                                    IRenderTexture* oldScreen, float p)
{
    STransformedVertex* v = first_.Transformed();
    if (v == nullptr) {
        return false;
    }
    // The new screen lies on top and its alpha grows with p, 63 at p = 0.25, over the old screen
    // that Init laid out once.
    WriteQuadStrip(v, 0.0f, 0.0f, static_cast<float>(width_), static_cast<float>(height_),
                   WhiteWithAlpha(FadeAlpha(p)));
    return first_.Upload() && DrawTarget(engine, oldScreen, second_, 0, false, true) &&
           DrawTarget(engine, newScreen, first_, 0, true, true);
}

bool CDXTransitionBlind::Init(IGraphEngine* engine, int width, int height)
{
    return MakeSets(engine, width, height, 96, 4) && WriteFullScreenQuad(second_) && second_.Upload();
}

bool CDXTransitionBlind::DrawAt(IGraphEngine* engine, IRenderTexture* newScreen, IRenderTexture* oldScreen,
                                float p)
{
    STransformedVertex* v = first_.Transformed();
    if (v == nullptr) {
        return false;
    }
    const int length = vertical_ ? height_ : width_;
    const int written = WriteBlinds(v, vertical_, BlindEdge(length, p), length, width_, height_);
    Park(v, written, first_.Count());
    return first_.Upload() && DrawTarget(engine, oldScreen, second_, 0, false, true) &&
           DrawTarget(engine, newScreen, first_, 0, false, false);
}

bool CDXTransitionBlindTBLR::Init(IGraphEngine* engine, int width, int height)
{
    // Room for both axes at once: 15 strips and one solid quad each, 32 quads of 6 vertices.
    return MakeSets(engine, width, height, 192, 4) && WriteFullScreenQuad(second_) && second_.Upload();
}

bool CDXTransitionBlindTBLR::DrawAt(IGraphEngine* engine, IRenderTexture* newScreen,
                                    IRenderTexture* oldScreen, float p)
{
    STransformedVertex* v = first_.Transformed();
    if (v == nullptr) {
        return false;
    }
    const int qx = BlindEdge(width_, p);
    const int qy = BlindEdge(height_, p);
    int written = 0;
    for (int k = 0; k < kStrips; ++k) {
        const int x = qx + 16 * k;
        if (x < 0 || x >= width_) {
            continue;
        }
        WriteAxisQuad(v + written, false, x, std::min(x + kStrips - k, width_), width_, height_);
        written += 6;
        const int y = qy + 16 * k;
        if (y >= 0 && y < height_) {
            WriteAxisQuad(v + written, true, y, std::min(y + kStrips - k, height_), width_, height_);
            written += 6;
        }
    }
    // The solid column and row overlap near the top-left corner. Both show the new screen at its
    // own place, so the overlap changes nothing.
    if (qx > 0) {
        WriteAxisQuad(v + written, false, 0, std::min(width_, qx), width_, height_);
        written += 6;
    }
    if (qy > 0) {
        WriteAxisQuad(v + written, true, 0, std::min(height_, qy), width_, height_);
        written += 6;
    }
    Park(v, written, first_.Count());
    return first_.Upload() && DrawTarget(engine, oldScreen, second_, 0, false, true) &&
           DrawTarget(engine, newScreen, first_, 0, false, false);
}

bool CDXTransitionSoftWipe::Init(IGraphEngine* engine, int width, int height)
{
    return MakeSets(engine, width, height, 6, 4) && WriteFullScreenQuad(second_) && second_.Upload();
}

bool CDXTransitionSoftWipe::DrawAt(IGraphEngine* engine, IRenderTexture* newScreen, IRenderTexture* oldScreen,
                                   float p)
{
    STransformedVertex* v = first_.Transformed();
    if (v == nullptr) {
        return false;
    }
    const int length = vertical_ ? height_ : width_;
    // a is the band's front and q its back, 254 pixels behind. For length 800, p = 0.1 gives a =
    // 105, q = 0 and a band fading from 105 to 0; p = 0.5 gives a = 527, q = 273 and a full band
    // from 255 to 0.
    const int a = static_cast<int>(static_cast<float>(length + 254) * p);
    const int q = std::max(0, a - 254);
    const int startAlpha = a < 254 ? a : 255;
    int band = 0;
    int endAlpha = 0;
    if (a > length) {
        // The front has run off the end, so the band is cut there and its outer alpha is what the
        // fade has reached at that point. For length 800 and p = 0.9, q is 694, the band 106 and
        // the outer alpha 149.
        band = length - q;
        endAlpha = 255 - band;
    } else {
        band = a < 254 ? a : 254;
    }
    int edges[3] = {0, q, q + band};
    // The solid part runs from the first colour to the second. While startAlpha is below 255, q is
    // 0 and that part has no area, so its gradient does not show.
    const uint32_t colours[3] = {kOpaqueWhite, WhiteWithAlpha(startAlpha), WhiteWithAlpha(endAlpha)};
    if (!fromLowEnd_) {
        // The same distances measured from the far end: at p = 0.5 and length 800 the edges are
        // 800, 527 and 273.
        edges[0] = length;
        edges[1] = length - q;
        edges[2] = length - q - band;
    }
    const float w = static_cast<float>(width_);
    const float h = static_cast<float>(height_);
    // The engine culls back faces: each edge's two ends are ordered so the strip turns clockwise on the
    // screen whichever way the band runs.
    const bool inOrder = vertical_ == fromLowEnd_;
    for (int i = 0; i < 3; ++i) {
        const float at = static_cast<float>(edges[i]);
        STransformedVertex ends[2];
        if (vertical_) {
            ends[0] = {0.0f, at, 0.5f, 1.0f, colours[i], 0.0f, at / h};
            ends[1] = {w, at, 0.5f, 1.0f, colours[i], 1.0f, at / h};
        } else {
            ends[0] = {at, 0.0f, 0.5f, 1.0f, colours[i], at / w, 0.0f};
            ends[1] = {at, h, 0.5f, 1.0f, colours[i], at / w, 1.0f};
        }
        v[2 * i] = ends[inOrder ? 0 : 1];
        v[2 * i + 1] = ends[inOrder ? 1 : 0];
    }
    return first_.Upload() && DrawTarget(engine, oldScreen, second_, 0, false, true) &&
           DrawTarget(engine, newScreen, first_, 0, true, true);
}

bool CDXTransitionStretchLR::Init(IGraphEngine* engine, int width, int height)
{
    // Both quads change with p, so there is nothing to upload yet.
    return MakeSets(engine, width, height, 4, 4);
}

bool CDXTransitionStretchLR::DrawAt(IGraphEngine* engine, IRenderTexture* newScreen,
                                    IRenderTexture* oldScreen, float p)
{
    STransformedVertex* left = first_.Transformed();
    STransformedVertex* right = second_.Transformed();
    if (left == nullptr || right == nullptr) {
        return false;
    }
    // x is the seam between the two pictures. At width 800 and p = 0.25 the new screen fills the
    // left 200 pixels, or, with newFromRight_, the right 200 from x = 600.
    const int x = static_cast<int>(static_cast<float>(width_) * (newFromRight_ ? 1.0f - p : p));
    const float h = static_cast<float>(height_);
    WriteQuadStrip(left, 0.0f, 0.0f, static_cast<float>(x), h, kOpaqueWhite);
    WriteQuadStrip(right, static_cast<float>(x), 0.0f, static_cast<float>(width_ - x), h, kOpaqueWhite);
    return first_.Upload() && second_.Upload() &&
           DrawTarget(engine, newFromRight_ ? newScreen : oldScreen, second_, 1, false, true) &&
           DrawTarget(engine, newFromRight_ ? oldScreen : newScreen, first_, 1, false, true);
}

bool CDXTransitionZoomInCrossFade::Init(IGraphEngine* engine, int width, int height)
{
    // The sets swap roles here: the still new screen is first_ at the back, and the growing old
    // screen is second_ in front.
    return MakeSets(engine, width, height, 4, 4) && WriteFullScreenQuad(first_) && first_.Upload();
}

bool CDXTransitionZoomInCrossFade::DrawAt(IGraphEngine* engine, IRenderTexture* newScreen,
                                          IRenderTexture* oldScreen, float p)
{
    STransformedVertex* v = second_.Transformed();
    if (v == nullptr) {
        return false;
    }
    const float w = static_cast<float>(width_);
    const float h = static_cast<float>(height_);
    // The margin added on each side is half of what the shrunken size loses. At width 800 and p =
    // 0.5, shrink is 0.75, gx is 100 and the quad is 1000 wide with alpha 128. The floor of 1
    // pixel keeps the quad just under double size at p = 1.
    const float shrink = 1.0f - p * p;
    const float gy = (h - std::max(h * shrink, 1.0f)) / 2.0f;
    const float gx = (w - std::max(w * shrink, 1.0f)) / 2.0f;
    WriteQuadStrip(v, -gx, -gy, w + 2.0f * gx, h + 2.0f * gy, WhiteWithAlpha(255 - FadeAlpha(p)));
    return second_.Upload() && DrawTarget(engine, newScreen, first_, 0, false, true) &&
           DrawTarget(engine, oldScreen, second_, 1, true, true);
}

}  // namespace viewtrans
