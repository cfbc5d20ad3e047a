// A software picture of what a transition shows: triangles in clip space drawn from two screens with point
// or bilinear sampling, vertex alpha blending and an optional depth test, and the pixels a geometric edge
// makes uncertain.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace transitionref {

// Pixels are stored row by row with row 0 at the top. Colour sits in channels 0 to 2 and alpha in
// channel 3. At does no range check, so callers clamp their coordinates first, as Sample does.
struct SPicture {
    int width = 0;
    int height = 0;
    std::vector<std::array<float, 4>> pixels;

    SPicture(int w, int h, std::array<float, 4> fill) : width(w), height(h), pixels(size_t(w) * h, fill) {}
    std::array<float, 4>& At(int x, int y) { return pixels[size_t(y) * width + x]; }
    const std::array<float, 4>& At(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

// Clip-space position, texture coordinates and the vertex alpha 0-1.
struct SVertex {
    float x, y, z, w;
    float u, v;
    float alpha;
};

// One draw call's input. The picture behind texture is not owned and must be set before any
// triangle covers a pixel, because Draw dereferences it there. Without depthTest the order of the
// triangles decides which one shows.
struct SDraw {
    const SPicture* texture = nullptr;
    bool linear = false;
    bool vertexAlpha = false;
    bool depthTest = false;
    std::vector<std::array<SVertex, 3>> triangles;
};

inline std::array<float, 4> Sample(const SPicture& texture, float u, float v, bool linear)
{
    // Coordinates outside the picture repeat its border texel.
    const auto texel = [&](int x, int y) {
        return texture.At(std::clamp(x, 0, texture.width - 1), std::clamp(y, 0, texture.height - 1));
    };
    if (!linear) {
        return texel(static_cast<int>(std::floor(u * texture.width)),
                     static_cast<int>(std::floor(v * texture.height)));
    }
    // Texel centres lie at half coordinates, hence the shift by 0.5. With width 4, u = 0.125 gives
    // s = 0, which is texel 0 alone, while u = 0.5 gives s = 1.5, an equal mix of texels 1 and 2.
    const float s = u * texture.width - 0.5f;
    const float t = v * texture.height - 0.5f;
    // The floor matters below zero: u = 0 gives s = -0.5, so x0 = -1 and fx = 0.5, whereas a plain
    // cast would give 0 and a negative weight.
    const int x0 = static_cast<int>(std::floor(s));
    const int y0 = static_cast<int>(std::floor(t));
    const float fx = s - x0;
    const float fy = t - y0;
    std::array<float, 4> result{};
    for (int c = 0; c < 4; ++c) {
        const float top = texel(x0, y0)[c] * (1 - fx) + texel(x0 + 1, y0)[c] * fx;
        const float bottom = texel(x0, y0 + 1)[c] * (1 - fx) + texel(x0 + 1, y0 + 1)[c] * fx;
        result[c] = top * (1 - fy) + bottom * fy;
    }
    return result;
}

// Cuts a triangle by the plane where a·(x, y, z, w) >= 0 holds.
inline std::vector<SVertex> ClipPolygon(const std::vector<SVertex>& in, float a, float b, float c, float d)
{
    std::vector<SVertex> out;
    const auto distance = [&](const SVertex& v) { return a * v.x + b * v.y + c * v.z + d * v.w; };
    // Walks the outline edge by edge, keeping each corner on the inner side and adding a point
    // wherever an edge crosses the plane, so corner order survives. A triangle that loses one
    // corner comes out with four points. Empty input never enters the loop, so the modulo by zero
    // is not reached.
    for (size_t i = 0; i < in.size(); ++i) {
        const SVertex& p = in[i];
        const SVertex& q = in[(i + 1) % in.size()];
        const float dp = distance(p);
        const float dq = distance(q);
        if (dp >= 0) {
            out.push_back(p);
        }
        if ((dp >= 0) != (dq >= 0)) {
            // Exactly one of the two distances is negative here, so the divisor cannot be zero.
            // With dp = 3 and dq = -1, t is 0.75, three quarters of the way from p to q. Mixing
            // happens before the division by w, where all attributes are still linear.
            const float t = dp / (dp - dq);
            const auto mix = [&](float x, float y) { return x + t * (y - x); };
            out.push_back({mix(p.x, q.x), mix(p.y, q.y), mix(p.z, q.z), mix(p.w, q.w), mix(p.u, q.u),
                           mix(p.v, q.v), mix(p.alpha, q.alpha)});
        }
    }
    return out;
}

class CRasteriser {
public:
    CRasteriser(int width, int height, std::array<float, 4> clear)
        : picture(width, height, clear),
          uncertain(size_t(width) * height, false),
          depth(size_t(width) * height, 1.0f)
    {
    }

    // Resets colour and depth but leaves the uncertain marks, which keep adding up over the life
    // of the object.
    void Clear(std::array<float, 4> colour)
    {
        std::fill(picture.pixels.begin(), picture.pixels.end(), colour);
        std::fill(depth.begin(), depth.end(), 1.0f);
    }

    // Works in two passes: the triangles first settle one winning colour, alpha and depth per
    // pixel in scratch buffers, and only then is the target changed. A pixel centre on the seam of
    // two triangles passes the test of both, yet is blended once.
    void Draw(const SDraw& draw)
    {
        struct SScreen {
            float x, y, z, invW, uw, vw, aw;
        };
        std::vector<std::array<SScreen, 3>> screens;
        for (const auto& triangle : draw.triangles) {
            std::vector<SVertex> polygon(triangle.begin(), triangle.end());
            // The three cuts keep z >= 0, z <= w and w >= 0, so depth after the division lies in 0
            // to 1. The sides are not cut, since the clamped pixel bounds below drop whatever is
            // off-screen.
            polygon = ClipPolygon(polygon, 0, 0, 1, 0);
            polygon = ClipPolygon(polygon, 0, 0, -1, 1);
            polygon = ClipPolygon(polygon, 0, 0, 0, 1);
            // Splits the clipped polygon into a fan around corner 0: four corners give (0, 1, 2)
            // and (0, 2, 3). Fewer than three corners give nothing.
            for (size_t i = 1; i + 1 < polygon.size(); ++i) {
                std::array<SScreen, 3> s;
                const SVertex* corners[3] = {&polygon[0], &polygon[i], &polygon[i + 1]};
                for (int k = 0; k < 3; ++k) {
                    const SVertex& v = *corners[k];
                    const float invW = 1.0f / v.w;
                    // Maps -1 to 1 onto pixels and turns y over, so y/w = 1 lands on the top row.
                    // The attributes are stored divided by w because in that form they vary
                    // linearly across the screen.
                    s[k] = {(v.x * invW + 1.0f) * picture.width / 2.0f,
                            (1.0f - v.y * invW) * picture.height / 2.0f,
                            v.z * invW,
                            invW,
                            v.u * invW,
                            v.v * invW,
                            v.alpha * invW};
                }
                screens.push_back(s);
            }
        }
        // Needs all triangles of the draw at once, otherwise a seam between two of them would
        // count as an outer edge.
        MarkEdges(screens);
        // 2.0 lies beyond every possible depth and means that nothing has landed on the pixel yet.
        // The 1.5 check in the second pass relies on it.
        std::vector<float> drawDepth(depth.size(), 2.0f);
        std::vector<float> secondDepth(depth.size(), 2.0f);
        std::vector<std::array<float, 4>> colours(depth.size());
        std::vector<float> alphas(depth.size(), 0.0f);
        for (const auto& s : screens) {
            const float area = Edge(s[0], s[1], s[2].x, s[2].y);
            // Skips slivers that would make the division by area meaningless. Dividing by the
            // signed area makes the weights positive inside for either winding, so no triangle is
            // culled for facing away.
            if (std::fabs(area) < 1e-6f) {
                continue;
            }
            const int x0 = std::max(0, static_cast<int>(std::floor(std::min({s[0].x, s[1].x, s[2].x}))));
            const int x1 =
                std::min(picture.width - 1, static_cast<int>(std::ceil(std::max({s[0].x, s[1].x, s[2].x}))));
            const int y0 = std::max(0, static_cast<int>(std::floor(std::min({s[0].y, s[1].y, s[2].y}))));
            const int y1 =
                std::min(picture.height - 1, static_cast<int>(std::ceil(std::max({s[0].y, s[1].y, s[2].y}))));
            for (int y = y0; y <= y1; ++y) {
                for (int x = x0; x <= x1; ++x) {
                    const float px = x + 0.5f;
                    const float py = y + 0.5f;
                    const float b0 = Edge(s[1], s[2], px, py) / area;
                    const float b1 = Edge(s[2], s[0], px, py) / area;
                    const float b2 = Edge(s[0], s[1], px, py) / area;
                    if (b0 < 0 || b1 < 0 || b2 < 0) {
                        continue;
                    }
                    const size_t i = size_t(y) * picture.width + x;
                    const float z = b0 * s[0].z + b1 * s[1].z + b2 * s[2].z;
                    if (draw.depthTest) {
                        // Equal depth passes, so a later triangle at the same depth replaces the
                        // earlier one. A rejected depth is still remembered: 0.5 followed by
                        // 0.5001 leaves secondDepth at 0.5001, close enough to mark the pixel
                        // uncertain.
                        if (z > depth[i] + 1e-7f || z >= drawDepth[i] + 1e-7f) {
                            secondDepth[i] = std::min(secondDepth[i], z);
                            continue;
                        }
                        // The surface being replaced becomes a candidate for second nearest. For
                        // the first hit this is the 2.0 marker and changes nothing.
                        secondDepth[i] = std::min(secondDepth[i], drawDepth[i]);
                    }
                    const float invW = b0 * s[0].invW + b1 * s[1].invW + b2 * s[2].invW;
                    // Dividing by the interpolated 1/w restores perspective. Halfway between u =
                    // 0, w = 1 and u = 1, w = 3, the sums are 1/6 and 2/3, giving u = 0.25 rather
                    // than 0.5.
                    const float u = (b0 * s[0].uw + b1 * s[1].uw + b2 * s[2].uw) / invW;
                    const float v = (b0 * s[0].vw + b1 * s[1].vw + b2 * s[2].vw) / invW;
                    alphas[i] = (b0 * s[0].aw + b1 * s[1].aw + b2 * s[2].aw) / invW;
                    colours[i] = Sample(*draw.texture, u, v, draw.linear);
                    drawDepth[i] = z;
                }
            }
        }
        for (size_t i = 0; i < depth.size(); ++i) {
            if (drawDepth[i] > 1.5f) {
                continue;
            }
            if (draw.depthTest) {
                // Two surfaces this close could be drawn in either order.
                if (std::fabs(secondDepth[i] - drawDepth[i]) < 2e-4f) {
                    uncertain[i] = true;
                }
                depth[i] = drawDepth[i];
            }
            auto& target = picture.pixels[i];
            if (draw.vertexAlpha) {
                const float a = alphas[i];
                for (int c = 0; c < 3; ++c) {
                    target[c] = colours[i][c] * a + target[c] * (1 - a);
                }
                // Alpha is replaced, not blended, and scaled to 0-255; the texture's own alpha
                // plays no part in this branch.
                target[3] = a * 255.0f;
            } else {
                target = colours[i];
            }
        }
    }

    SPicture picture;
    // One flag per pixel, indexed like picture.pixels. Draw only ever sets flags.
    std::vector<bool> uncertain;
    std::vector<float> depth;

private:
    template <class S>
    static float Edge(const S& a, const S& b, float x, float y)
    {
        // Twice the signed area of a, b and the point: zero on the line, with a sign that tells
        // the side. For a = (0, 0), b = (4, 0) and the point (0, 2) it is 8.
        return (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
    }

    // Pixels within a pixel of an outer edge that does not lie on the pixel grid: the rasteriser's rule
    // for those is not the reference's.
    template <class S>
    void MarkEdges(const std::vector<std::array<S, 3>>& triangles)
    {
        struct SSegment {
            float x0, y0, x1, y1;
        };
        std::vector<SSegment> edges;
        for (const auto& t : triangles) {
            for (int k = 0; k < 3; ++k) {
                const S& a = t[k];
                const S& b = t[(k + 1) % 3];
                edges.push_back({a.x, a.y, b.x, b.y});
            }
        }
        // Compares both directions, since two neighbours may walk their common edge opposite ways.
        const auto same = [](const SSegment& a, const SSegment& b) {
            const auto near = [](float p, float q) { return std::fabs(p - q) < 1e-3f; };
            return (near(a.x0, b.x0) && near(a.y0, b.y0) && near(a.x1, b.x1) && near(a.y1, b.y1)) ||
                   (near(a.x0, b.x1) && near(a.y0, b.y1) && near(a.x1, b.x0) && near(a.y1, b.y0));
        };
        // A vertical or horizontal edge on a whole coordinate is half a pixel from the nearest
        // centres, so coverage there is not in doubt.
        const auto onGrid = [](float p) { return std::fabs(p - std::round(p)) < 1e-3f; };
        // A segment the same as s starts within the tolerance of one of s's ends: the edges by the cell of
        // their start, cells ten times the tolerance wide (far off-screen ends share the outermost cell),
        // searched in the cells around both of s's ends (a wave or an explosion has thousands of edges).
        const auto cell = [](float x, float y, int dx, int dy) {
            // The clamp comes before the cast so that huge coordinates still fit an int32_t, with
            // room for the offset d.
            const auto index = [](float p, int d) {
                return static_cast<uint32_t>(
                    static_cast<int32_t>(std::clamp(std::floor(p * 100.0f), -1e9f, 1e9f)) + d);
            };
            return static_cast<uint64_t>(index(x, dx)) << 32 | index(y, dy);
        };
        std::unordered_map<uint64_t, std::vector<size_t>> byStart;
        for (size_t e = 0; e < edges.size(); ++e) {
            byStart[cell(edges[e].x0, edges[e].y0, 0, 0)].push_back(e);
        }
        const auto sharedBy = [&](size_t e, float x, float y) {
            // Two starts within tolerance can straddle a cell border: 3.2099 falls in cell 320 and
            // 3.2101 in cell 321.
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const auto found = byStart.find(cell(x, y, dx, dy));
                    if (found == byStart.end()) {
                        continue;
                    }
                    for (size_t f : found->second) {
                        // An edge always matches itself, so it has to be left out.
                        if (f != e && same(edges[e], edges[f])) {
                            return true;
                        }
                    }
                }
            }
            return false;
        };
        for (size_t e = 0; e < edges.size(); ++e) {
            const SSegment& s = edges[e];
            // A twin running the same way starts at this edge's start, a reversed one at its end,
            // so both ends are looked up.
            const bool inner = sharedBy(e, s.x0, s.y0) || sharedBy(e, s.x1, s.y1);
            const bool gridLine = (std::fabs(s.x0 - s.x1) < 1e-3f && onGrid(s.x0)) ||
                                  (std::fabs(s.y0 - s.y1) < 1e-3f && onGrid(s.y0));
            const float length = std::hypot(s.x1 - s.x0, s.y1 - s.y0);
            // Near-zero lengths must go as well, because length squared is a divisor below.
            if (inner || gridLine || length < 1e-4f) {
                continue;
            }
            const int x0 = std::max(0, static_cast<int>(std::floor(std::min(s.x0, s.x1) - 2)));
            const int x1 = std::min(picture.width - 1, static_cast<int>(std::ceil(std::max(s.x0, s.x1) + 2)));
            const int y0 = std::max(0, static_cast<int>(std::floor(std::min(s.y0, s.y1) - 2)));
            const int y1 =
                std::min(picture.height - 1, static_cast<int>(std::ceil(std::max(s.y0, s.y1) + 2)));
            for (int y = y0; y <= y1; ++y) {
                for (int x = x0; x <= x1; ++x) {
                    const float px = x + 0.5f - s.x0;
                    const float py = y + 0.5f - s.y0;
                    const float dx = s.x1 - s.x0;
                    const float dy = s.y1 - s.y0;
                    // The clamp keeps the nearest point on the segment itself. For an edge from
                    // (0, 0.3) to (4, 0.3), the centre (4.5, 0.5) is about 0.54 from the end and
                    // is marked, while (5.5, 0.5) is about 1.51 away and is not.
                    const float t = std::clamp((px * dx + py * dy) / (length * length), 0.0f, 1.0f);
                    if (std::hypot(px - t * dx, py - t * dy) < 1.0f) {
                        uncertain[size_t(y) * picture.width + x] = true;
                    }
                }
            }
        }
    }
};

}  // namespace transitionref
