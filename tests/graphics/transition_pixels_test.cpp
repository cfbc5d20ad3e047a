// Every transition effect drawn on a real context, as the sprite engine drives it, against a software
// picture of what the effect shows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/math3d.h"
#include "cgconv/picture_writers.h"
#include "graphics/graph_engine.h"
#include "graphics/software_surface.h"
#include "graphics/transition_mesh.h"
#include "graphics/view_transition.h"
#include "support/gpu_engine_fixture.h"
#include "support/output_path.h"
#include "transition_reference.h"

namespace {

using math3d::SMatrix44;
using math3d::SVector3;
using transitionref::SPicture;
using transitionref::SVertex;

constexpr int kSceneWidth = 96;
constexpr int kSceneHeight = 64;
constexpr float kDegrees = 0.017453292f;

// Two screens of distinct gradients with a little texel noise, so a texel off by one shows.
uint8_t Noise(int x, int y, int salt)
{
    // A multiplicative hash: the product wraps in unsigned arithmetic, its top byte is the best
    // mixed one, and the mask keeps 0 to 15. It depends on the arguments alone, so the uploaded
    // texture and the reference see the same noise.
    return static_cast<uint8_t>(((static_cast<uint32_t>(x * 37 + y * 91 + salt) * 2654435761u) >> 24) & 15);
}
std::array<uint8_t, 4> OldTexel(int x, int y)
{
    // The factors keep the sums inside a byte for this scene size: red reaches at most 40 + 2 * 95
    // + 15 = 245 and green 30 + 3 * 63 + 15 = 234. A larger scene would wrap and break the
    // gradient.
    return {static_cast<uint8_t>(40 + 2 * x + Noise(x, y, 1)),
            static_cast<uint8_t>(30 + 3 * y + Noise(x, y, 2)), 200, 255};
}
std::array<uint8_t, 4> NewTexel(int x, int y)
{
    // Red falls where the old screen's rises, and green is constant where the old screen's blue
    // is, so a pixel tells which screen it came from. The lowest red is 230 - 190 - 15 = 25.
    return {static_cast<uint8_t>(230 - 2 * x - Noise(x, y, 3)), 90,
            static_cast<uint8_t>(220 - 3 * y + Noise(x, y, 4)), 255};
}

template <class F>
SPicture ScenePicture(F texel)
{
    SPicture picture(kSceneWidth, kSceneHeight, {0, 0, 0, 0});
    for (int y = 0; y < kSceneHeight; ++y) {
        for (int x = 0; x < kSceneWidth; ++x) {
            const auto t = texel(x, y);
            // Channels stay on the 0 to 255 scale as floats, the scale of the bytes read back
            // later.
            picture.At(x, y) = {float(t[0]), float(t[1]), float(t[2]), float(t[3])};
        }
    }
    return picture;
}

// ---- the effects as the reference sees them

struct SPicturePair {
    // Borrowed pointers that are handed on into the draws, so the pictures must outlive the list
    // an effect function returns.
    const SPicture* oldScreen;
    const SPicture* newScreen;
};

SVertex Pixel(float x, float y, float u, float v, float alpha = 1.0f)
{
    // Pixel edges to clip space with y turned over: (0, 0) becomes (-1, 1), (48, 32) the centre
    // and (96, 64) becomes (1, -1). With w at 1 there is no perspective.
    return {x * 2.0f / kSceneWidth - 1.0f, 1.0f - y * 2.0f / kSceneHeight, 0.5f, 1.0f, u, v, alpha};
}

// A rectangle from (x0, y0) to (x1, y1) showing the texture from (s0, t0) to (s1, t1), with an alpha at
// each end along x or y.
void Rect(transitionref::SDraw& draw, float x0, float y0, float x1, float y1, float s0, float t0, float s1,
          float t1, float alpha0 = 1.0f, float alpha1 = 1.0f, bool alongY = false)
{
    // The first digit is the x side and the second the y side. A ramp along x gives the two left
    // corners alpha0, a ramp along y the two top ones; the bottom right corner has alpha1 in both.
    const float a00 = alpha0;
    const float a10 = alongY ? alpha0 : alpha1;
    const float a01 = alongY ? alpha1 : alpha0;
    const float a11 = alpha1;
    const SVertex tl = Pixel(x0, y0, s0, t0, a00);
    const SVertex tr = Pixel(x1, y0, s1, t0, a10);
    const SVertex bl = Pixel(x0, y1, s0, t1, a01);
    const SVertex br = Pixel(x1, y1, s1, t1, a11);
    draw.triangles.push_back({tl, tr, bl});
    draw.triangles.push_back({tr, br, bl});
}

transitionref::SDraw Whole(const SPicture* screen, bool linear = false, float alpha = 1.0f,
                           bool vertexAlpha = false)
{
    transitionref::SDraw draw;
    draw.texture = screen;
    draw.linear = linear;
    draw.vertexAlpha = vertexAlpha;
    Rect(draw, 0, 0, kSceneWidth, kSceneHeight, 0, 0, 1, 1, alpha, alpha);
    return draw;
}

float ByteAlpha(int value)
{
    return static_cast<float>(value) / 255.0f;
}

int BlindsEdge(int length, float p)
{
    // The leading edge in steps of 16 pixels, from -224 at progress 0 to the full length at 1. For
    // 96 pixels at 0.5: 320 * 0.5 = 160, already a multiple of 16, less 224 gives -64. The 224 is
    // the lead of the last strip, 14 * 16, which therefore starts at pixel 0 when the effect
    // begins.
    return (static_cast<int>((length + 224) * p) + 15) / 16 * 16 - 224;
}

void BlindAxis(transitionref::SDraw& draw, bool vertical, int start, int end)
{
    // Texture coordinates come from the same positions as the corners, so a strip uncovers the new
    // screen in place and does not move it.
    const float a = float(start);
    const float b = float(end);
    if (vertical) {
        Rect(draw, 0, a, kSceneWidth, b, 0, a / kSceneHeight, 1, b / kSceneHeight);
    } else {
        Rect(draw, a, 0, b, kSceneHeight, a / kSceneWidth, 0, b / kSceneWidth, 1);
    }
}

std::vector<transitionref::SDraw> Blinds(const SPicturePair& s, float p, bool rows, bool columns)
{
    transitionref::SDraw strips;
    strips.texture = s.newScreen;
    const int qx = BlindsEdge(kSceneWidth, p);
    const int qy = BlindsEdge(kSceneHeight, p);
    // Strip k starts 16 * k past the edge and is 15 - k pixels wide, so the strips thin out ahead
    // of the edge and the old screen shows in the gaps. With both axes on, a column strip that
    // lies off the picture also passes over the row strip of the same k.
    for (int k = 0; k < 15; ++k) {
        if (columns) {
            const int x = qx + 16 * k;
            if (x < 0 || x >= kSceneWidth) {
                continue;
            }
            BlindAxis(strips, false, x, std::min(x + 15 - k, kSceneWidth));
        }
        const int y = qy + 16 * k;
        if (rows && y >= 0 && y < kSceneHeight) {
            BlindAxis(strips, true, y, std::min(y + 15 - k, kSceneHeight));
        }
    }
    // Everything behind the edge is solid. At progress 1 the edge equals the length, so this one
    // rectangle covers the whole screen.
    if (columns && qx > 0) {
        BlindAxis(strips, false, 0, std::min(kSceneWidth, qx));
    }
    if (rows && qy > 0) {
        BlindAxis(strips, true, 0, std::min(kSceneHeight, qy));
    }
    return {Whole(s.oldScreen), strips};
}

std::vector<transitionref::SDraw> SoftWipe(const SPicturePair& s, float p, bool vertical, bool fromLow)
{
    const int length = vertical ? kSceneHeight : kSceneWidth;
    // The front travels the length plus a 254-pixel ramp, with alpha falling by one per pixel. At
    // 96 pixels and 0.25, a is 87: nothing is opaque yet and alpha runs from 87 at the edge to 0
    // at pixel 87. At 0.75, a is 262: q = 8 pixels are opaque, then alpha falls from 255 to 167
    // over the other 88.
    const int a = static_cast<int>((length + 254) * p);
    const int q = std::max(0, a - 254);
    const int d = a < 254 ? a : 255;
    const int b = a > length ? length - q : (a < 254 ? a : 254);
    const int end = a > length ? 255 - b : 0;
    transitionref::SDraw wipe;
    wipe.texture = s.newScreen;
    wipe.vertexAlpha = true;
    // Coming from the far side, from is greater than to. The ends are sorted and their alphas
    // swapped with them, so the rectangle keeps its corner order and the texture is not mirrored.
    const auto band = [&](int from, int to, float alphaFrom, float alphaTo) {
        const float lo = float(std::min(from, to));
        const float hi = float(std::max(from, to));
        const float alphaLo = from < to ? alphaFrom : alphaTo;
        const float alphaHi = from < to ? alphaTo : alphaFrom;
        if (vertical) {
            Rect(wipe, 0, lo, kSceneWidth, hi, 0, lo / kSceneHeight, 1, hi / kSceneHeight, alphaLo, alphaHi,
                 true);
        } else {
            Rect(wipe, lo, 0, hi, kSceneHeight, lo / kSceneWidth, 0, hi / kSceneWidth, 1, alphaLo, alphaHi);
        }
    };
    if (fromLow) {
        band(0, q, 1.0f, ByteAlpha(d));
        band(q, q + b, ByteAlpha(d), ByteAlpha(end));
    } else {
        band(length, length - q, 1.0f, ByteAlpha(d));
        band(length - q, length - q - b, ByteAlpha(d), ByteAlpha(end));
    }
    return {Whole(s.oldScreen), wipe};
}

std::vector<transitionref::SDraw> Stretch(const SPicturePair& s, float p, bool newFromRight)
{
    // The dividing line is cut to a whole pixel, and each screen is squeezed entirely into its
    // side. At 0.25 with the new screen from the right, x = 96 * 0.75 = 72, so the new screen gets
    // the last 24 columns. At either end one side has no width and draws nothing.
    const float x = float(static_cast<int>(kSceneWidth * (newFromRight ? 1 - p : p)));
    transitionref::SDraw right;
    right.texture = newFromRight ? s.newScreen : s.oldScreen;
    right.linear = true;
    Rect(right, x, 0, kSceneWidth, kSceneHeight, 0, 0, 1, 1);
    transitionref::SDraw left;
    left.texture = newFromRight ? s.oldScreen : s.newScreen;
    left.linear = true;
    Rect(left, 0, 0, x, kSceneHeight, 0, 0, 1, 1);
    return {right, left};
}

std::vector<transitionref::SDraw> Zoom(const SPicturePair& s, float p)
{
    // The old screen grows past the target while it fades. At 0.5 shrink is 0.75, so gx = (96 -
    // 72) / 2 = 12, gy = (64 - 48) / 2 = 8 and alpha is 255 - 127 = 128. The floor of one pixel
    // limits the growth as progress nears 1, where alpha is 0 and the new screen remains.
    const float shrink = 1 - p * p;
    const float gy = (kSceneHeight - std::max(kSceneHeight * shrink, 1.0f)) / 2;
    const float gx = (kSceneWidth - std::max(kSceneWidth * shrink, 1.0f)) / 2;
    const float alpha = ByteAlpha(255 - std::clamp(static_cast<int>(p * 255), 0, 255));
    transitionref::SDraw old;
    old.texture = s.oldScreen;
    old.linear = true;
    old.vertexAlpha = true;
    Rect(old, -gx, -gy, kSceneWidth + gx, kSceneHeight + gy, 0, 0, 1, 1, alpha, alpha);
    return {Whole(s.newScreen), old};
}

std::vector<transitionref::SDraw> Wave(const SPicturePair& s, float p, float factor, bool rolling)
{
    const int alpha = static_cast<int>(p * 255);
    const int d = rolling ? static_cast<int>(kSceneHeight * p) : 0;
    const float amplitude = kSceneWidth * factor;
    // The swing is zero at both ends and largest in the middle, so the effect starts and finishes
    // on straight pictures.
    const float envelope = p < 0.5f ? 2 * p : 2 * (1 - p);
    const float phase = p * 25.132742f;
    transitionref::SDraw old;
    old.texture = s.oldScreen;
    old.vertexAlpha = true;
    transitionref::SDraw fresh;
    fresh.texture = s.newScreen;
    fresh.vertexAlpha = true;
    for (int g = 0; g < kSceneHeight; ++g) {
        // Rolling moves the source row, not the drawn one, and wraps at the bottom. At progress 1,
        // d is the full height and every row is back in its own place.
        const int r = (g + d) % kSceneHeight;
        // Both truncations belong to the formula. The angle is divided as integers, so row 1 of 64
        // gives 11 degrees and not 11.25, and the shift is cut to whole pixels, so a row moves
        // without blending neighbouring texels.
        const float oldShift = float(static_cast<int>(
            std::sin(float(720 * g / kSceneHeight) * kDegrees + phase) * amplitude * envelope));
        const float newShift = float(static_cast<int>(
            std::sin(float(360 * g / kSceneHeight) * kDegrees + phase + 1.5707964f) * amplitude * envelope));
        // Three copies side by side make a shifted row wrap around: the part pushed out on one
        // side comes in on the other. The largest factor used is 0.5, a shift of at most 48
        // pixels, so one copy on each side is enough.
        for (int copy = -1; copy <= 1; ++copy) {
            const float offset = float(copy * kSceneWidth);
            Rect(old, oldShift + offset, g, oldShift + offset + kSceneWidth, g + 1, 0,
                 float(r) / kSceneHeight, 1, float(r + 1) / kSceneHeight, ByteAlpha(255 - alpha),
                 ByteAlpha(255 - alpha));
            Rect(fresh, newShift + offset, g, newShift + offset + kSceneWidth, g + 1, 0,
                 float(r) / kSceneHeight, 1, float(r + 1) / kSceneHeight, ByteAlpha(alpha), ByteAlpha(alpha));
        }
    }
    return {old, fresh};
}

std::vector<transitionref::SDraw> Star(const SPicturePair& s, float p, bool grow, bool six)
{
    const float h = grow ? p : 1 - p;
    const float step = six ? 60.0f : 72.0f;
    const float a = step * kDegrees;
    const int hw = kSceneWidth / 2;
    const int hh = kSceneHeight / 2;
    // The tips lie on a circle around the centre whose radius follows h squared, so a growing star
    // starts slowly. At h = 1 the five-pointed one has max(32 / cos 72, 48 * tan 72), about 148
    // pixels.
    const float radius = std::max(hh / std::cos(a), hw * std::tan(a)) * h * h;
    // With y pointing down, 270 degrees is straight up. The star makes one full turn, so the first
    // tip points up at both ends.
    const float rotation = h * 360 + 270;
    std::array<std::array<float, 2>, 7> points{};
    for (int i = 0; i < (six ? 6 : 5); ++i) {
        const float angle = (rotation + i * step) * kDegrees;
        points[i] = {std::cos(angle) * radius + hw, std::sin(angle) * radius + hh};
    }
    // The crossing of a0-a1 with b0-b1 as a point of a0-a1, a0 when they miss; then kept on a straight c0-c1.
    const auto crossing = [](auto a0, auto a1, auto b0, auto b1, auto c0, auto c1) {
        const float dax = a1[0] - a0[0], day = a1[1] - a0[1];
        const float dbx = b1[0] - b0[0], dby = b1[1] - b0[1];
        // A zero here means parallel lines, and the first point is kept rather than dividing by
        // zero. Otherwise t runs along the first line and u along the second, and both must lie in
        // 0 to 1 for the segments to meet.
        const float den = dax * dby - day * dbx;
        std::array<float, 2> point = a0;
        if (den != 0) {
            const float sx = b0[0] - a0[0], sy = b0[1] - a0[1];
            const float t = (sx * dby - sy * dbx) / den;
            const float u = (sx * day - sy * dax) / den;
            if (t >= 0 && t <= 1 && u >= 0 && u <= 1) {
                point = {a0[0] + t * dax, a0[1] + t * day};
            }
        }
        if (c0[0] == c1[0]) {
            point[0] = c0[0];
        } else if (c0[1] == c1[1]) {
            point[1] = c0[1];
        }
        return point;
    };
    // The six-pointed star is two overlapping triangles, tips 0, 2, 4 and 1, 3, 5. The
    // five-pointed one needs two inner corners as well: point 5 where 2-4 meets 1-3, and point 6
    // where 0-3 meets 2-4. Four triangles then fill it.
    std::vector<int> order = {0, 2, 4, 1, 3, 5};
    if (!six) {
        points[5] = crossing(points[2], points[4], points[1], points[3], points[1], points[3]);
        points[6] = crossing(points[0], points[3], points[2], points[4], points[2], points[4]);
        order = {0, 2, 5, 3, 0, 5, 6, 1, 3, 4, 1, 6};
    }
    transitionref::SDraw star;
    star.texture = grow ? s.newScreen : s.oldScreen;
    for (size_t i = 0; i < order.size(); i += 3) {
        std::array<SVertex, 3> triangle;
        for (int k = 0; k < 3; ++k) {
            const auto& point = points[order[i + k]];
            // The texture follows the position on the screen, so the star is a window onto a still
            // picture. Overlapping triangles therefore write the same texels twice.
            triangle[k] = Pixel(point[0], point[1], point[0] / kSceneWidth, point[1] / kSceneHeight);
        }
        star.triangles.push_back(triangle);
    }
    return {Whole(grow ? s.oldScreen : s.newScreen), star};
}

std::vector<transitionref::SDraw> Spin(const SPicturePair& s, float p, bool shrinkOld, bool negative)
{
    const float scale = shrinkOld ? 1 - p : p;
    const float angle = p * (negative ? -6.2831855f : 6.2831855f);
    const float hw = float(kSceneWidth / 2);
    const float hh = float(kSceneHeight / 2);
    const float corners[4][2] = {{-hw, -hh}, {hw, -hh}, {-hw, hh}, {hw, hh}};
    SVertex v[4];
    for (int i = 0; i < 4; ++i) {
        // Turned about the centre in pixels, not in clip space, where the unequal sides would skew
        // the picture. At 0.5 the screen is upside down at half size. At scale 0 the four corners
        // meet in the centre and nothing is drawn.
        const float x = (corners[i][0] * std::cos(angle) - corners[i][1] * std::sin(angle)) * scale + hw;
        const float y = (corners[i][0] * std::sin(angle) + corners[i][1] * std::cos(angle)) * scale + hh;
        v[i] = Pixel(x, y, float(i % 2), float(i / 2));
    }
    transitionref::SDraw turned;
    turned.texture = shrinkOld ? s.oldScreen : s.newScreen;
    turned.linear = true;
    turned.triangles = {{v[0], v[1], v[2]}, {v[1], v[3], v[2]}};
    return {Whole(shrinkOld ? s.newScreen : s.oldScreen), turned};
}

SVertex Clip(const SVector3& position, const SMatrix44& projection, float u, float v)
{
    float c[4];
    for (int column = 0; column < 4; ++column) {
        // A row vector times the matrix, so the translation sits in row 3. The result is not
        // divided by w: the rasteriser needs w for the perspective of the texture.
        c[column] = position.x * projection(0, column) + position.y * projection(1, column) +
                    position.z * projection(2, column) + projection(3, column);
    }
    return {c[0], c[1], c[2], c[3], u, v, 1.0f};
}

std::vector<transitionref::SDraw> Card(const SPicturePair& s, float p, bool aboutX, bool reversed)
{
    const SMatrix44 projection = viewtrans::TransitionProjection(10.0f, 100.0f);
    const float q = reversed ? 1 - p : p;
    // The angle rises to 90 degrees at the middle, jumps to -90 and returns to 0; q = 0.25 gives
    // 45 and q = 0.75 gives -45. The card is edge-on at the jump, where the texture also changes,
    // so the new screen is not seen mirrored.
    const float angle = q < 0.5f ? q * 180 : (1 - q) * -180;
    const SMatrix44 turn = aboutX ? SMatrix44::RotationX(angle) : SMatrix44::RotationY(angle);
    // The projected depth of a point 55 units away. Unprojecting the screen corners at that depth
    // gives a card that fills the target exactly when its angle is 0.
    const float o = (projection(2, 2) * 55 + projection(3, 2)) / (projection(2, 3) * 55 + projection(3, 3));
    SVertex v[4];
    for (int i = 0; i < 4; ++i) {
        const float x = float(i % 2) * kSceneWidth;
        const float y = float(i / 2) * kSceneHeight;
        const SVector3 view =
            SVector3{2 * x / kSceneWidth - 1, 1 - 2 * y / kSceneHeight, o}.Transform(projection.Inverse());
        // The corners are turned with z at 0, about the card's own middle, and pushed back by 55
        // only afterwards. In the other order the card would swing around the camera.
        SVector3 turned = SVector3{view.x, view.y, 0}.Transform(turn);
        turned.z += 55;
        v[i] = Clip(turned, projection, float(i % 2), float(i / 2));
    }
    transitionref::SDraw card;
    card.texture = p < 0.5f ? s.oldScreen : s.newScreen;
    card.linear = true;
    card.triangles = {{v[0], v[1], v[2]}, {v[1], v[3], v[2]}};
    return {card};
}

std::vector<transitionref::SDraw> Explosion(const SPicturePair& s, float p,
                                            const viewtrans::CDXTransitionPolyExplosion& effect)
{
    SMatrix44 projection = viewtrans::TransitionProjection(1.0f, 1000.0f);
    projection(2, 2) = 1.001001f;
    projection(3, 2) = -1.001001f;
    // With the two terms set above, a depth of 0.999 lies about 500 units away. So close to 1 a
    // small change in either term moves this distance a lot.
    const float z0 = SVector3{-1, 1, 0.999f}.Transform(projection.Inverse()).z;
    // Turning and flight both follow the square of the progress, so at 0.5 a piece has made a
    // quarter of its movement.
    const float t = p * p;
    transitionref::SDraw pieces;
    pieces.texture = s.oldScreen;
    pieces.linear = true;
    // Flying pieces can pass in front of each other, so depth and not list order decides which one
    // shows.
    pieces.depthTest = true;
    for (const auto& piece : effect.Pieces()) {
        // The pieces are read from the effect because they are random; only their movement is
        // worked out anew here. Vertices are local to the piece, so both turns come before the
        // translation to its centre.
        const SMatrix44 move = SMatrix44::Multiply(
            SMatrix44::Multiply(SMatrix44::RotationY(t * piece.turnY), SMatrix44::RotationX(t * piece.turnX)),
            SMatrix44::Translation(piece.centre[0], piece.centre[1], z0 + t * piece.depthSpeed));
        std::array<SVertex, 3> triangle;
        for (int k = 0; k < 3; ++k) {
            const auto& vertex = piece.vertices[k];
            const SVector3 world =
                SVector3{vertex.local[0], vertex.local[1], vertex.local[2]}.Transform(move);
            triangle[k] = Clip(world, projection, vertex.u, vertex.v);
        }
        pieces.triangles.push_back(triangle);
    }
    return {Whole(s.newScreen), pieces};
}

struct SCase {
    int type;
    const char* name;
};

// The name becomes part of the test's name and of the picture files, so it has to be unique and
// keep to letters, digits and underscores. A new type also needs a branch in Reference.
constexpr SCase kCases[] = {
    {1, "crossfade"},
    {7, "blinds_tb"},
    {8, "blinds_lr"},
    {9, "blinds_tblr"},
    {12, "wipe_top"},
    {13, "wipe_bottom"},
    {45, "wipe_left"},
    {46, "wipe_right"},
    {43, "stretch_left"},
    {44, "stretch_right"},
    {48, "zoom"},
    {39, "wave_rolling"},
    {54, "wave_rolling_quarter"},
    {55, "wave_rolling_eighth"},
    {56, "wave_rolling_sixteenth"},
    {58, "wave_quarter"},
    {59, "wave_eighth"},
    {2, "crossfade_type2"},
    {57, "wave"},
    {60, "wave_sixteenth"},
    {14, "star5_grow"},
    {15, "star5_shrink"},
    {16, "star6_grow"},
    {17, "star6_shrink"},
    {20, "spin_shrink_negative"},
    {21, "spin_grow_negative"},
    {22, "spin_shrink"},
    {23, "spin_grow"},
    {25, "card_y"},
    {26, "card_y_reversed"},
    {28, "card_x_reversed"},
    {29, "card_x"},
    {34, "explosion"},
};

std::vector<transitionref::SDraw> Reference(int type, const SPicturePair& s, float p,
                                            viewtrans::CDXTransitionType* effect)
{
    // A type without a branch gives no draws, so its reference would be the bare background.
    switch (type) {
        case 1:
        case 2:
            return {Whole(s.oldScreen),
                    Whole(s.newScreen, false, ByteAlpha(static_cast<int>(p * 255)), true)};
        case 7:
            return Blinds(s, p, true, false);
        case 8:
            return Blinds(s, p, false, true);
        case 9:
            return Blinds(s, p, true, true);
        case 12:
        case 13:
            return SoftWipe(s, p, true, type == 12);
        case 45:
        case 46:
            return SoftWipe(s, p, false, type == 45);
        case 43:
        case 44:
            return Stretch(s, p, type == 44);
        case 48:
            return Zoom(s, p);
        case 39:
            return Wave(s, p, 0.5f, true);
        case 54:
        case 55:
        case 56:
            // Each following type halves the swing: 54 gives 0.25, 55 gives 0.125 and 56 gives
            // 0.0625. The waves without rolling start one step earlier, with 57 at 0.5.
            return Wave(s, p, 0.5f / float(1 << (type - 53)), true);
        case 57:
        case 58:
        case 59:
        case 60:
            return Wave(s, p, 0.5f / float(1 << (type - 57)), false);
        case 14:
        case 15:
        case 16:
        case 17:
            return Star(s, p, type == 14 || type == 16, type >= 16);
        case 20:
        case 21:
        case 22:
        case 23:
            // The types pair up in two ways: 20 and 22 shrink the old screen, 20 and 21 turn the
            // negative way.
            return Spin(s, p, type == 20 || type == 22, type <= 21);
        case 25:
        case 26:
        case 28:
        case 29:
            return Card(s, p, type >= 28, type == 26 || type == 28);
        case 34:
            // The result of the cast is used unchecked, so the running effect must really be the
            // explosion, as it is after Start with 34.
            return Explosion(s, p, *dynamic_cast<viewtrans::CDXTransitionPolyExplosion*>(effect));
        default:
            return {};
    }
}

// ---- the real thing

common::CInterfacePtr<ISurface> SurfaceFromPicture(const SPicture& picture)
{
    auto* surface = new surfacefactory::CSurface();
    // An EXPECT, because an ASSERT cannot return from a function that has a result.
    EXPECT_TRUE(surface->Create(picture.width, picture.height, surfacefactory::SurfaceKind::ColourAndAlpha));
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            for (int c = 0; c < 4; ++c) {
                surface->GetPixelAddress(x, y)[c] = static_cast<uint8_t>(picture.At(x, y)[c]);
            }
        }
    }
    return common::CInterfacePtr<ISurface>(surface);
}

class TransitionPixelsTest : public ::testing::TestWithParam<SCase> {
protected:
    void SetUp() override
    {
        VEYRA_NEED_GPU(gpu_.Open(kSceneWidth, kSceneHeight));
        engine_ = gpu_.Engine();
        for (auto [picture, texture] :
             {std::pair{&oldPicture_, &oldTexture_}, std::pair{&newPicture_, &newTexture_}}) {
            const auto surface = SurfaceFromPicture(*picture);
            texture->Reset(engine_->CreateTexture());
            ASSERT_TRUE((*texture)->CreateFromSurface(surface.Get(), false));
        }
        quad_.Reset(engine_->CreateVertexBuffer());
        const int declaration[] = {0, 4, 6};
        ASSERT_TRUE(quad_->CreateDynamic(4, declaration, 3, 0));
        auto* v = static_cast<viewtrans::STransformedVertex*>(quad_->Lock());
        ASSERT_NE(v, nullptr);
        // A quad over the whole target in opaque white, so drawing a scene copies its texture
        // without changing a colour.
        viewtrans::WriteQuadStrip(v, 0, 0, kSceneWidth, kSceneHeight, viewtrans::kOpaqueWhite);
        ASSERT_TRUE(quad_->Unlock());
        screen_.Reset(engine_->CreateRenderTarget());
        ASSERT_TRUE(screen_->Create(kSceneWidth, kSceneHeight, 1, 1, 0, 1));
        result_ = SurfaceFromPicture(SPicture(kSceneWidth, kSceneHeight, {0, 0, 0, 0}));
        transition_ = new viewtrans::CDXTransition();
    }
    void TearDown() override
    {
        // The device may be absent or a step of SetUp may have failed, and then the transition was
        // never made. What was made is let go before the device closes.
        if (transition_ != nullptr) {
            transition_->Release();
        }
        oldTexture_.Reset();
        newTexture_.Reset();
        quad_.Reset();
        screen_.Reset();
        gpu_.Close();
    }

    // A scene as a sprite would draw it: the picture over the whole target.
    bool DrawScene(ITexture* texture)
    {
        return texture->Bind(0, 0, 0, 1) &&
               engine_->SetTransformedShader(true, false, false, false, false, viewtrans::kOpaqueWhite) &&
               quad_->Bind() && quad_->DrawTriangleStrip();
    }

    // One frame of the sprite view at the progress, drawn into the screen target and read back.
    void Frame(float p)
    {
        // The order matters: both scenes are captured afresh in each frame, then the transition
        // combines them into the screen target, and the pixels are read once the scene has ended.
        transition_->SetProgress(p);
        ASSERT_TRUE(engine_->BeginScene());
        ASSERT_TRUE(transition_->BeginOldScene());
        ASSERT_TRUE(DrawScene(oldTexture_.Get()));
        ASSERT_TRUE(transition_->EndOldScene());
        ASSERT_TRUE(transition_->BeginNewScene());
        ASSERT_TRUE(DrawScene(newTexture_.Get()));
        ASSERT_TRUE(transition_->EndNewScene());
        ASSERT_TRUE(screen_->BeginRender());
        ASSERT_TRUE(transition_->Draw(engine_));
        ASSERT_TRUE(screen_->EndRender());
        ASSERT_TRUE(engine_->EndScene());
        ASSERT_TRUE(screen_->ReadBack(result_.Get()));
    }

    void WritePng(const std::string& name, const SPicture& picture)
    {
        const std::filesystem::path dir = testsupport::OutputPath("transition_pixels");
        std::filesystem::create_directories(dir);
        auto surface = SurfaceFromPicture(picture);
        std::vector<uint8_t> bytes;
        // A picture is only an aid after a failure, so one that cannot be encoded is left out
        // without failing the test again.
        if (cgconv::EncodePNG(*surface.Get(), bytes)) {
            std::ofstream((dir / (name + ".png")).string(), std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()),
                       static_cast<std::streamsize>(bytes.size()));
        }
    }

    // Compares the frame with the reference; on a difference writes the three pictures.
    void Compare(int type, const char* name, float p)
    {
        transitionref::CRasteriser reference(kSceneWidth, kSceneHeight, {0, 0, 0, 255});
        const SPicturePair scene{&oldPicture_, &newPicture_};
        // The effect gets the raw progress but the reference the clamped one, so 1.5 has to look
        // like 1. That is the whole check of the tests outside the range.
        const float used = std::clamp(p, 0.0f, 1.0f);
        // A card does not fill the target while it turns, so background pixels are compared too,
        // alpha included. For these types the background is transparent black, not opaque black.
        if (type == 25 || type == 26 || type == 28 || type == 29) {
            reference.Clear({0, 0, 0, 0});
        }
        for (const transitionref::SDraw& draw : Reference(type, scene, used, transition_->Effect())) {
            reference.Draw(draw);
        }
        SPicture result(kSceneWidth, kSceneHeight, {0, 0, 0, 0});
        SPicture difference(kSceneWidth, kSceneHeight, {0, 0, 0, 255});
        int wrong = 0;
        int compared = 0;
        std::string first;
        for (int y = 0; y < kSceneHeight; ++y) {
            for (int x = 0; x < kSceneWidth; ++x) {
                const uint8_t* pixel = result_->GetPixelAddress(x, y);
                result.At(x, y) = {float(pixel[0]), float(pixel[1]), float(pixel[2]), float(pixel[3])};
                // Pixels the reference cannot decide are left out of the count and shown dark blue
                // in the difference picture.
                if (reference.uncertain[size_t(y) * kSceneWidth + x]) {
                    difference.At(x, y) = {0, 0, 128, 255};
                    continue;
                }
                ++compared;
                bool same = true;
                for (int c = 0; c < 4; ++c) {
                    const float expected = std::round(reference.picture.At(x, y)[c]);
                    const float delta = std::fabs(expected - pixel[c]);
                    // Alpha has no channel of its own in the opaque difference picture, so it
                    // shares red and the larger of the two wins. Differences are magnified by 32:
                    // the tolerated 2 shows as 64, and 8 or more is full brightness.
                    difference.At(x, y)[c == 3 ? 0 : c] =
                        std::max(difference.At(x, y)[c == 3 ? 0 : c], std::min(255.0f, delta * 32));
                    same = same && delta <= 2.0f;
                }
                // The counter goes up for every wrong pixel, but only the first one is described.
                // It sits behind the && so that matching pixels do not count.
                if (!same && wrong++ == 0) {
                    first = ::testing::PrintToString(
                                std::vector<int>{x, y, pixel[0], pixel[1], pixel[2], pixel[3]}) +
                            " expected " + ::testing::PrintToString(reference.picture.At(x, y));
                }
            }
        }
        // Most of the picture must be compared, or the test proves little; the explosion's 128 pieces leave
        // less away from their edges.
        EXPECT_GT(compared, kSceneWidth * kSceneHeight / (type == 34 ? 5 : 2)) << name << " p " << p;
        EXPECT_EQ(wrong, 0) << name << " p " << p << ": first at " << first;
        if (wrong != 0) {
            // Progress is written in hundredths, so the frame at 0.25 of the zoom gives
            // zoom_25_reference, zoom_25_result and zoom_25_difference.
            const std::string stem = std::string(name) + "_" + std::to_string(static_cast<int>(p * 100));
            WritePng(stem + "_reference", reference.picture);
            WritePng(stem + "_result", result);
            WritePng(stem + "_difference", difference);
        }
    }

    testsupport::GpuEngine gpu_;
    // Borrowed from gpu_ and valid only until it closes, so it is not released here.
    graphengined3d11::CGraphEngine* engine_ = nullptr;
    // The same pictures feed the textures on the device and the reference, so a difference can
    // come only from the drawing and the read-back.
    SPicture oldPicture_ = ScenePicture(OldTexel);
    SPicture newPicture_ = ScenePicture(NewTexel);
    common::CInterfacePtr<ITexture> oldTexture_;
    common::CInterfacePtr<ITexture> newTexture_;
    common::CInterfacePtr<IVertexBuffer> quad_;
    common::CInterfacePtr<IRenderTexture> screen_;
    common::CInterfacePtr<ISurface> result_;
    viewtrans::CDXTransition* transition_ = nullptr;
};

TEST_P(TransitionPixelsTest, MatchesTheReference)
{
    // Without a device the engine and the transition may be null, and the calls below would go
    // through them.
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    const SCase& c = GetParam();
    ASSERT_TRUE(transition_->Init(engine_, kSceneWidth, kSceneHeight, 0));
    ASSERT_TRUE(transition_->Start(c.type));
    // The same pieces on every run, so a failure can be repeated.
    if (auto* explosion = dynamic_cast<viewtrans::CDXTransitionPolyExplosion*>(transition_->Effect())) {
        explosion->SetSeed(5);
        // Run again after the seed is set, so that the pieces the reference reads are made from
        // it.
        ASSERT_TRUE(explosion->Init(engine_, kSceneWidth, kSceneHeight));
    }
    for (float p : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) {
        // A failed ASSERT inside Frame returns only from Frame. Without this check the picture of
        // the previous progress would be compared.
        ASSERT_NO_FATAL_FAILURE(Frame(p));
        Compare(c.type, c.name, p);
    }
}

// Outside 0 .. 1 the wipes, the wave and the cross-fade show what they show at the nearest end.
class TransitionPixelsOutsideTest : public TransitionPixelsTest {};

TEST_P(TransitionPixelsOutsideTest, ProgressOutsideTheRangeShowsTheNearestEnd)
{
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    const SCase& c = GetParam();
    ASSERT_TRUE(transition_->Init(engine_, kSceneWidth, kSceneHeight, 0));
    ASSERT_TRUE(transition_->Start(c.type));
    // One value on each side of the range; the reference is drawn at 0 for the first and at 1 for
    // the second.
    for (float p : {-0.1f, 1.5f}) {
        ASSERT_NO_FATAL_FAILURE(Frame(p));
        Compare(c.type, c.name, p);
    }
}

constexpr SCase kOutsideCases[] = {
    {1, "crossfade"}, {45, "wipe_left"}, {12, "wipe_top"}, {39, "wave_rolling"}};

// The derived class exists so that this shorter list can be bound to its own test; on the base
// class the list would run the in-range test again.
INSTANTIATE_TEST_SUITE_P(Effects, TransitionPixelsOutsideTest, ::testing::ValuesIn(kOutsideCases),
                         [](const ::testing::TestParamInfo<SCase>& info) {
                             return std::string(info.param.name);
                         });

INSTANTIATE_TEST_SUITE_P(Effects, TransitionPixelsTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
