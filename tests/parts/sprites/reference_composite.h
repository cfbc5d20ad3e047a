// The frame the sprite engine should draw, worked out in C++ for the GPU
// tests: each quad is put where the parts camera puts its corners, its
// texture coordinates are interpolated with perspective correction, the texel
// is sampled as the sampler would (nearest, or bilinear with clamped edges),
// coloured by the sprite shader's multiply, add and subtract, and blended by
// its alpha over what is already there. Pixels the reference cannot decide
// (a centre on a quad's edge, a point-sampled coordinate on a texel border)
// are left out of the comparison; the rest must match exactly where an
// opaque point-sampled texel centre lands and within 1 otherwise.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "graphics/surface.h"
#include "parts/core/draw_state.h"
#include "parts/core/projection.h"

namespace spritetest {

struct SReferenceQuad {
    // Top-left, top-right, bottom-left, bottom-right, as the parts camera gives them.
    partsengine::SVertex4 corners[4];
    // The picture's texels at those corners.
    float u[4];
    float v[4];
    ISurface* picture = nullptr;
    bool pointSampling = true;
    int multiply[3] = {255, 255, 255};
    int add[3] = {0, 0, 0};
    int alpha = 255;
    bool clipOn = false;
    int clip[4] = {0, 0, 0, 0};
};

// The quad of a part's local box (left, top, width, height) under its draw
// state, showing the picture's texels (u0, v0) to (u1, v1).
inline SReferenceQuad QuadOf(const partsengine::SPartsDrawState& state, ISurface* picture, float left,
                             float top, float width, float height, float u0, float v0, float u1, float v1)
{
    SReferenceQuad quad;
    const partsengine::SPoint2 box[4] = {
        {left, top}, {left + width, top}, {left, top + height}, {left + width, top + height}};
    partsengine::ProjectQuad(state.transform.matrix, box, state.transform.centreX, state.transform.centreY,
                             quad.corners, state.GetProjection());
    const float us[4] = {u0, u1, u0, u1};
    const float vs[4] = {v0, v0, v1, v1};
    std::copy(us, us + 4, quad.u);
    std::copy(vs, vs + 4, quad.v);
    quad.picture = picture;
    quad.pointSampling = state.textureFiltering == 0;
    std::copy(state.multiply, state.multiply + 3, quad.multiply);
    std::copy(state.add, state.add + 3, quad.add);
    quad.alpha = state.alpha;
    quad.clipOn = state.clipOn;
    quad.clip[0] = state.clip.x;
    quad.clip[1] = state.clip.y;
    quad.clip[2] = state.clip.width;
    quad.clip[3] = state.clip.height;
    return quad;
}

class CReferenceComposite {
public:
    // Over the cleared frame, black.
    CReferenceComposite(int width, int height)
        : width_(width),
          height_(height),
          colour_(static_cast<size_t>(width * height)),
          tolerance_(static_cast<size_t>(width * height), 0)
    {
    }

    void Draw(const SReferenceQuad& quad)
    {
        const double halfW = width_ * 0.5;
        const double halfH = height_ * 0.5;
        std::array<double, 2> p[4];
        double invW[4];
        double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
        for (int i = 0; i < 4; ++i) {
            const auto& c = quad.corners[i];
            invW[i] = 1.0 / c.w;
            p[i] = {c.x * invW[i] * halfW, -c.y * invW[i] * halfH};
            minX = std::min(minX, p[i][0]);
            maxX = std::max(maxX, p[i][0]);
            minY = std::min(minY, p[i][1]);
            maxY = std::max(maxY, p[i][1]);
        }
        // The outline, corner to corner around the quad.
        static constexpr int kRing[4] = {0, 1, 3, 2};
        const int x0 = std::max(0, static_cast<int>(std::floor(minX)) - 1);
        const int x1 = std::min(width_ - 1, static_cast<int>(std::ceil(maxX)) + 1);
        const int y0 = std::max(0, static_cast<int>(std::floor(minY)) - 1);
        const int y1 = std::min(height_ - 1, static_cast<int>(std::ceil(maxY)) + 1);
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                if (quad.clipOn && (x < quad.clip[0] || y < quad.clip[1] ||
                                    x >= quad.clip[0] + quad.clip[2] || y >= quad.clip[1] + quad.clip[3])) {
                    continue;
                }
                const std::array<double, 2> centre = {x + 0.5, y + 0.5};
                // Signed distances to the four edges; the winding decides the inside.
                double nearest = 1e9;
                int positive = 0, negative = 0;
                for (int e = 0; e < 4; ++e) {
                    const auto& a = p[kRing[e]];
                    const auto& b = p[kRing[(e + 1) % 4]];
                    const double dx = b[0] - a[0], dy = b[1] - a[1];
                    const double length = std::hypot(dx, dy);
                    if (length == 0) {
                        continue;
                    }
                    const double d = (dx * (centre[1] - a[1]) - dy * (centre[0] - a[0])) / length;
                    nearest = std::min(nearest, std::fabs(d));
                    (d > 0 ? positive : negative) += 1;
                }
                if (nearest < kEdgeMargin) {
                    Unsure(x, y);
                    continue;
                }
                if (positive != 0 && negative != 0) {
                    continue;
                }
                std::array<double, 2> uv;
                if (!Interpolate(quad, p, invW, centre, uv)) {
                    Unsure(x, y);
                    continue;
                }
                Shade(quad, x, y, uv);
            }
        }
    }

    // Compares every decided pixel with the shot (colour bytes red, green,
    // blue); answers how many were compared.
    int Compare(ISurface* shot, const char* what) const
    {
        int compared = 0, wrong = 0;
        for (int y = 0; y < height_; ++y) {
            for (int x = 0; x < width_; ++x) {
                const int tolerance = tolerance_[Index(x, y)];
                if (tolerance < 0) {
                    continue;
                }
                ++compared;
                const uint8_t* s = shot->GetPixelAddress(x, y);
                const auto& expected = colour_[Index(x, y)];
                for (int c = 0; c < 3; ++c) {
                    const int want = static_cast<int>(std::lround(expected[c] * 255.0));
                    if (std::abs(s[c] - want) > tolerance) {
                        if (++wrong <= 5) {
                            ADD_FAILURE() << what << ": pixel " << x << ", " << y << " channel " << c
                                          << " is " << int(s[c]) << ", the reference " << want;
                        }
                        break;
                    }
                }
            }
        }
        EXPECT_EQ(wrong, 0) << what << ": " << wrong << " of " << compared << " pixels differ";
        return compared;
    }

    // The reference's own value at a pixel, as bytes; -1 where it is undecided.
    std::array<int, 3> At(int x, int y) const
    {
        if (tolerance_[Index(x, y)] < 0) {
            return {-1, -1, -1};
        }
        const auto& c = colour_[Index(x, y)];
        return {static_cast<int>(std::lround(c[0] * 255.0)), static_cast<int>(std::lround(c[1] * 255.0)),
                static_cast<int>(std::lround(c[2] * 255.0))};
    }

private:
    // How close to an edge or a texel border the rasteriser's choice is taken
    // to be open.
    static constexpr double kEdgeMargin = 0.02;

    size_t Index(int x, int y) const { return static_cast<size_t>(y * width_ + x); }
    void Unsure(int x, int y) { tolerance_[Index(x, y)] = -1; }

    // Perspective-correct texture coordinate at the centre, from whichever of
    // the quad's two triangles holds it.
    static bool Interpolate(const SReferenceQuad& quad, const std::array<double, 2> (&p)[4],
                            const double (&invW)[4], const std::array<double, 2>& c,
                            std::array<double, 2>& uv)
    {
        static constexpr int kTriangles[2][3] = {{0, 1, 2}, {2, 1, 3}};
        for (const auto& t : kTriangles) {
            const auto& a = p[t[0]];
            const auto& b = p[t[1]];
            const auto& d = p[t[2]];
            const double area = (b[0] - a[0]) * (d[1] - a[1]) - (b[1] - a[1]) * (d[0] - a[0]);
            if (area == 0) {
                continue;
            }
            const double l1 = ((c[0] - a[0]) * (d[1] - a[1]) - (c[1] - a[1]) * (d[0] - a[0])) / area;
            const double l2 = ((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])) / area;
            const double l0 = 1 - l1 - l2;
            if (l0 < -1e-9 || l1 < -1e-9 || l2 < -1e-9) {
                continue;
            }
            const double w0 = l0 * invW[t[0]], w1 = l1 * invW[t[1]], w2 = l2 * invW[t[2]];
            const double sum = w0 + w1 + w2;
            uv[0] = (w0 * quad.u[t[0]] + w1 * quad.u[t[1]] + w2 * quad.u[t[2]]) / sum;
            uv[1] = (w0 * quad.v[t[0]] + w1 * quad.v[t[1]] + w2 * quad.v[t[2]]) / sum;
            return true;
        }
        return false;
    }

    static std::array<double, 4> Texel(ISurface* picture, int x, int y)
    {
        x = std::clamp(x, 0, picture->GetWidth() - 1);
        y = std::clamp(y, 0, picture->GetHeight() - 1);
        const uint8_t* t = picture->GetPixelAddress(x, y);
        return {t[0] / 255.0, t[1] / 255.0, t[2] / 255.0, picture->HasAlpha() ? t[3] / 255.0 : 1.0};
    }

    void Shade(const SReferenceQuad& quad, int x, int y, const std::array<double, 2>& uv)
    {
        std::array<double, 4> texel{};
        int tolerance = 1;
        if (quad.pointSampling) {
            const double fu = uv[0] - std::floor(uv[0]);
            const double fv = uv[1] - std::floor(uv[1]);
            if (fu < kEdgeMargin || fu > 1 - kEdgeMargin || fv < kEdgeMargin || fv > 1 - kEdgeMargin) {
                Unsure(x, y);
                return;
            }
            texel =
                Texel(quad.picture, static_cast<int>(std::floor(uv[0])), static_cast<int>(std::floor(uv[1])));
            tolerance = std::fabs(fu - 0.5) < kEdgeMargin && std::fabs(fv - 0.5) < kEdgeMargin ? 0 : 1;
        } else {
            const double su = uv[0] - 0.5, sv = uv[1] - 0.5;
            const int tx = static_cast<int>(std::floor(su)), ty = static_cast<int>(std::floor(sv));
            const double fu = su - tx, fv = sv - ty;
            const auto t00 = Texel(quad.picture, tx, ty), t10 = Texel(quad.picture, tx + 1, ty);
            const auto t01 = Texel(quad.picture, tx, ty + 1), t11 = Texel(quad.picture, tx + 1, ty + 1);
            for (int c = 0; c < 4; ++c) {
                texel[c] =
                    (t00[c] * (1 - fu) + t10[c] * fu) * (1 - fv) + (t01[c] * (1 - fu) + t11[c] * fu) * fv;
            }
        }
        // Every add at or below 0 subtracts its size; otherwise the negative ones count as 0.
        const bool subtract = quad.add[0] < 1 && quad.add[1] < 1 && quad.add[2] < 1;
        const double alpha = texel[3] * std::clamp(quad.alpha, 0, 255) / 255.0;
        auto& out = colour_[Index(x, y)];
        for (int c = 0; c < 3; ++c) {
            double value = texel[c] * std::clamp(quad.multiply[c], 0, 255) / 255.0;
            value += subtract ? -std::clamp(-quad.add[c], 0, 255) / 255.0
                              : std::clamp(quad.add[c], 0, 255) / 255.0;
            value = std::clamp(value, 0.0, 1.0);
            out[c] = value * alpha + out[c] * (1 - alpha);
        }
        int& held = tolerance_[Index(x, y)];
        // The blend's own rounding in bytes may differ from the exact mix by 1.
        held = alpha >= 1.0 ? tolerance : (held < 0 ? -1 : std::max({held, tolerance, 1}));
    }

    int width_;
    int height_;
    std::vector<std::array<double, 3>> colour_;
    // -1 where the pixel is not compared.
    std::vector<int> tolerance_;
};

}  // namespace spritetest
