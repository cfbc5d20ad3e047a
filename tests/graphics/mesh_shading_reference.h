// The mesh shaders' arithmetic in C++ (docs/shaders3d.md), the oracle of the GPU pixel tests: the vertex
// stage per corner from the same constant-buffer floats the renderer writes, and the pixel stage per pixel
// from the interpolated values.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>

namespace meshref {

// Members start at zero, which the skinning sums in Vertex rely on: they begin with empty vectors
// and add to them.
struct V3 {
    float x = 0, y = 0, z = 0;
};
struct V4 {
    float x = 0, y = 0, z = 0, w = 0;
};

inline V4 operator+(V4 a, V4 b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
}
inline V4 operator-(V4 a, V4 b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
}
inline V4 operator*(V4 a, float s)
{
    return {a.x * s, a.y * s, a.z * s, a.w * s};
}
inline V3 operator+(V3 a, V3 b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline V3 operator-(V3 a, V3 b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline V3 operator*(V3 a, float s)
{
    return {a.x * s, a.y * s, a.z * s};
}
// Multiplies component by component, as for tinting one colour with another; Dot gives the scalar
// product.
inline V3 operator*(V3 a, V3 b)
{
    return {a.x * b.x, a.y * b.y, a.z * b.z};
}
inline float Dot(V3 a, V3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline float Dot(V4 a, V4 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}
// A vector of length zero comes back unchanged instead of being divided by zero, so the result may
// have length 0. Callers that need a direction test the length first and supply their own.
inline V3 Normalise(V3 a)
{
    const float l = std::sqrt(Dot(a, a));
    return l > 0 ? a * (1.0f / l) : a;
}
// Right-handed: Cross({1,0,0}, {0,1,0}) is {0,0,1}. Swapping the arguments flips the sign, and
// with it the bitangent in FromTangentSpace.
inline V3 Cross(V3 a, V3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline V3 Xyz(V4 a)
{
    return {a.x, a.y, a.z};
}
inline float Clamp01(float v)
{
    return std::clamp(v, 0.0f, 1.0f);
}
// t is not clamped: 0 gives a, 1 gives b, and values outside that range run past the ends.
inline V3 Mix(V3 a, V3 b, float t)
{
    return a + (b - a) * t;
}

// A matrix as the shaders see a transposed block: m[column * 4 + row] of the engine's row-vector matrix, so
// a row vector times it is Dot(v, column).
struct Block {
    // Points at 16 floats owned by the caller, which must outlive the Block.
    const float* f;
    V4 Column(int c) const { return {f[c * 4], f[c * 4 + 1], f[c * 4 + 2], f[c * 4 + 3]}; }
    // The translation sits in the fourth float of each column (f[3], f[7], f[11]) and is
    // multiplied by v.w. So w = 1 moves a position, while w = 0 turns a direction without moving
    // it.
    V4 Times(V4 v) const
    {
        return {Dot(v, Column(0)), Dot(v, Column(1)), Dot(v, Column(2)), Dot(v, Column(3))};
    }
};

struct SOptions {
    int shadowMode = 0, bumpMode = 0, specular = 0, fog = 0, lightMap = 0, z = 0, lighting = 0, lapping = 0,
        texture = 0, debug = 0, skinning = 0, grayscale = 0;
    bool alphaTest = false;
};

struct SVertexIn {
    V3 position, normal, tangent;
    V4 colour;
    float uv[2] = {}, uv1[2] = {};
    // Indices count bones, not floats; Vertex multiplies them by 12. They and the weights are read
    // only when skinning is on.
    int bones[4] = {};
    float weights[4] = {};
};

struct SVarying {
    V4 clip, colour, add;
    float uv[2] = {}, uv1[2] = {};
    V3 normal, tangent, worldPos;
    V4 shadowPos, screenPos;
    // A fog of 1 means no fog, since Pixel mixes from the fog colour towards the shaded colour by
    // this value. In the same way an extinction of 1 with a scatter of 0 leaves the colour as it
    // is.
    float depth = 0, fog = 1;
    V3 fogColour, scatter;
    float extinction = 1;

    // Plain linear interpolation, with no perspective correction: t = 0 gives this corner, t = 1
    // gives b. Applied twice it reaches a point inside a triangle. Normals get shorter on the way,
    // so Pixel normalises them again.
    SVarying Lerp(const SVarying& b, float t) const
    {
        // Starts as a copy and then overwrites every field. A new field needs its own line here,
        // or it would silently keep the value of this corner.
        SVarying r = *this;
        r.clip = clip + (b.clip - clip) * t;
        r.colour = colour + (b.colour - colour) * t;
        r.add = add + (b.add - add) * t;
        for (int i = 0; i < 2; ++i) {
            r.uv[i] = uv[i] + (b.uv[i] - uv[i]) * t;
            r.uv1[i] = uv1[i] + (b.uv1[i] - uv1[i]) * t;
        }
        r.normal = normal + (b.normal - normal) * t;
        r.tangent = tangent + (b.tangent - tangent) * t;
        r.worldPos = worldPos + (b.worldPos - worldPos) * t;
        r.shadowPos = shadowPos + (b.shadowPos - shadowPos) * t;
        r.screenPos = screenPos + (b.screenPos - screenPos) * t;
        r.depth = depth + (b.depth - depth) * t;
        r.fog = fog + (b.fog - fog) * t;
        r.fogColour = fogColour + (b.fogColour - fogColour) * t;
        r.scatter = scatter + (b.scatter - scatter) * t;
        r.extinction = extinction + (b.extinction - extinction) * t;
        return r;
    }
};

// The mesh vertex shader without instancing, billboard, sky dome, edge or environment map. `draw` is the
// 96 floats of the draw block (or an instance's 80 and the draw's last 16), `bones` the palette's floats.
inline SVarying Vertex(const SOptions& o, const SVertexIn& in, const float scene[28], const float* block,
                       const float drawValues[16], const float* bones)
{
    V4 position{in.position.x, in.position.y, in.position.z, 1.0f};
    V3 normal = in.normal;
    V3 tangent = in.tangent;
    if (o.skinning != 0) {
        V3 p, n, t;
        for (int k = 0; k < 4; ++k) {
            // A bone takes 12 floats, three rows of four, so bone 2 starts at float 24. The fourth
            // float of a row is its translation: it counts for the position, whose w is 1, and is
            // left out for normal and tangent by Xyz.
            const float* r = bones + in.bones[k] * 12;
            const V4 r0{r[0], r[1], r[2], r[3]}, r1{r[4], r[5], r[6], r[7]}, r2{r[8], r[9], r[10], r[11]};
            const float w = in.weights[k];
            // Weights are used as given and not scaled to a sum of 1; weights adding up to 0.9
            // would pull the point towards the origin.
            p = p + V3{Dot(position, r0), Dot(position, r1), Dot(position, r2)} * w;
            n = n + V3{Dot(in.normal, Xyz(r0)), Dot(in.normal, Xyz(r1)), Dot(in.normal, Xyz(r2))} * w;
            t = t + V3{Dot(in.tangent, Xyz(r0)), Dot(in.tangent, Xyz(r1)), Dot(in.tangent, Xyz(r2))} * w;
        }
        position = {p.x, p.y, p.z, 1.0f};
        normal = n;
        tangent = t;
    }
    // Five matrices of 16 floats fill the first 80 floats. The draw values come through their own
    // pointer because, with instances, they do not follow the matrices in the same block.
    const Block world{block}, worldView{block + 16}, wvp{block + 32}, worldShadow{block + 48},
        wvpt{block + 64};
    SVarying out;
    const V4 viewPos = worldView.Times(position);
    out.clip = wvp.Times(position);
    const V4 draw0{drawValues[0], drawValues[1], drawValues[2], drawValues[3]};
    out.colour = {in.colour.x * draw0.x, in.colour.y * draw0.y, in.colour.z * draw0.z, in.colour.w * draw0.w};
    out.add = {drawValues[4], drawValues[5], drawValues[6], drawValues[7]};
    out.uv[0] = in.uv[0] + drawValues[8];
    out.uv[1] = in.uv[1] + drawValues[9];
    out.uv1[0] = in.uv1[0];
    out.uv1[1] = in.uv1[1];
    // The w of 0 keeps the translation out. Length is not restored here, as Pixel normalises after
    // interpolation.
    out.normal = Xyz(world.Times({normal.x, normal.y, normal.z, 0.0f}));
    out.tangent = Xyz(world.Times({tangent.x, tangent.y, tangent.z, 0.0f}));
    const V4 worldPos = world.Times(position);
    out.worldPos = Xyz(worldPos);
    out.shadowPos = worldShadow.Times(position);
    out.screenPos = wvpt.Times(position);
    const float farPlane = drawValues[13];
    // View depth as a share of the far plane: z = 25 with a far plane of 100 gives 0.25. A far
    // plane of 0 gives 0 instead of a division by zero.
    out.depth = farPlane != 0 ? viewPos.z / farPlane : 0.0f;
    out.fog = 1.0f;
    out.fogColour = {scene[4], scene[5], scene[6]};
    if (o.fog != 0) {
        const float start = drawValues[14];
        // Falls from 1 at the start distance to 0 at the far plane: with start 50 and far plane
        // 100, z = 75 gives 0.5. Equal distances would divide by zero, so they mean no fog.
        out.fog = farPlane != start ? Clamp01((farPlane - viewPos.z) / (farPlane - start)) : 1.0f;
    }
    if (o.lighting != 0) {
        const float s = std::sqrt(Dot(Xyz(viewPos), Xyz(viewPos))) * scene[15];
        out.extinction = std::exp(scene[25] * s);
        const V3 toPoint = Xyz(worldPos) - V3{scene[0], scene[1], scene[2]};
        // The cosine between the line from the scene position to the point and the scene's
        // direction; 0 when the point lies exactly on that position and has no direction.
        const float c =
            Dot(toPoint, toPoint) > 0 ? Dot(Normalise(toPoint), V3{scene[16], scene[17], scene[18]}) : 0;
        const float rayleigh = scene[20] * (1 + c * c);
        // The lower limit keeps the base above zero: pow with 1.5 is not a number for a negative
        // base, and a base of 0 would divide by zero.
        const float mie = scene[23] / std::pow(std::max(scene[22] + scene[21] * c, 0.0001f), 1.5f);
        // Light scattered in grows as extinction falls. At distance 0 extinction is exp(0) = 1, so
        // nothing is added.
        out.scatter =
            (V3{scene[4], scene[5], scene[6]} * rayleigh + V3{scene[8], scene[9], scene[10]} * mie) *
            (scene[24] * (1 - out.extinction));
    }
    return out;
}

// Texture lookups by stage, at a texture coordinate; (0,0,0,0) for a stage the test does not bind.
using Sampler = std::function<V4(int stage, float u, float v)>;

// Applies one rational curve to each channel by itself; at v = 0 it gives de / df - ef. The
// denominator must not become 0 for the values passed in.
inline V3 Filmic(V3 x, const float* p)
{
    const float a = p[18], b = p[19], cb = p[20], de = p[21], df = p[22], ef = p[23];
    auto f = [&](float v) { return (v * (a * v + cb) + de) / (v * (a * v + b) + df) - ef; };
    return {f(x.x), f(x.y), f(x.z)};
}

// Divides by the curve's value at p[17], so an input that reaches p[17] after the scaling by p[16]
// comes out as 1. If that value is not positive the curve is returned unscaled.
inline V3 Tone(V3 x, const float* p)
{
    const float white = Filmic(V3{p[17], p[17], p[17]}, p).x;
    const V3 mapped = Filmic(x * p[16], p);
    return white > 0 ? mapped * (1.0f / white) : mapped;
}

// normal must have length 1, as its share is subtracted from the tangent to make the two
// perpendicular. A mapped normal of {0,0,1} gives back the surface normal. A zero tangent is
// replaced by the x axis as it is.
inline V3 FromTangentSpace(V3 n, V3 normal, V3 tangent)
{
    const V3 t = Dot(tangent, tangent) > 0 ? Normalise(tangent - normal * Dot(normal, tangent)) : V3{1, 0, 0};
    const V3 b = Cross(normal, t);
    return Normalise(t * n.x + b * n.y + normal * n.z);
}

// The pixel colour 0-1, or nothing (`discarded`) when the alpha test throws it away. Without soft fog edge,
// parallax or lapping textures.
inline V4 Pixel(const SOptions& o, const SVarying& in, const float* p, const Sampler& sample, bool& discarded)
{
    discarded = false;
    const float u = in.uv[0], v = in.uv[1];
    V3 normal = Dot(in.normal, in.normal) > 0 ? Normalise(in.normal) : V3{0, 0, 1};
    const V3 toCamera = V3{p[24], p[25], p[26]} - in.worldPos;
    const V3 view = Dot(toCamera, toCamera) > 0 ? Normalise(toCamera) : V3{0, 0, 1};
    if (o.bumpMode >= 1) {
        const V4 t = sample(2, u, v);
        // Stretches texel values from 0..1 to -1..1, so (0.5, 0.5, 1) becomes (0, 0, 1) and leaves
        // the surface normal unchanged.
        normal = FromTangentSpace(V3{t.x * 2 - 1, t.y * 2 - 1, t.z * 2 - 1}, normal, in.tangent);
    }
    V4 colour = in.colour;
    if (o.texture != 0) {
        const V4 t = sample(0, u, v);
        colour = {colour.x * t.x, colour.y * t.y, colour.z * t.z, colour.w * t.w};
    }
    V3 rgb = Xyz(colour);
    if (o.lightMap != 0) {
        rgb = rgb * Xyz(sample(1, in.uv1[0], in.uv1[1]));
    }
    if (o.lighting != 0) {
        const V3 direction{p[0], p[1], p[2]};
        // One of the two light colours at most takes part: with d = -0.5 the surface gets half of
        // p[8..10] and none of p[4..6]. The base light p[12..14] is added in both cases.
        const float d = Dot(normal, direction);
        const V3 light = V3{p[12], p[13], p[14]} + V3{p[4], p[5], p[6]} * std::max(d, 0.0f) +
                         V3{p[8], p[9], p[10]} * std::max(-d, 0.0f);
        rgb = rgb * light;
        if (o.specular != 0) {
            const V3 h = Normalise(direction + view);
            // Added after the multiplication by the light, so the highlight is not tinted by the
            // surface colour. The exponent is p[43] times 32: 0.5 gives 16.
            rgb = rgb + V3{p[40], p[41], p[42]} * std::pow(std::max(Dot(normal, h), 0.0f), p[43] * 32.0f);
        }
        rgb = rgb * in.extinction + in.scatter;
        if (p[48] == 0) {
            rgb = Tone(rgb, p);
        }
    }
    // The tests on both w values come before the division that needs them. Pixels nearer than the
    // split depth p[38] get no shadow from this map.
    if (o.shadowMode != 0 && in.shadowPos.w != 0 && in.clip.w != 0 && in.clip.z / in.clip.w >= p[38]) {
        const V3 s = Xyz(in.shadowPos) * (1.0f / in.shadowPos.w);
        float bias = p[37];
        const V3 light{p[49], p[50], p[51]};
        if (Dot(light, light) > 0) {
            const V3 surface = Dot(in.normal, in.normal) > 0 ? Normalise(in.normal) : V3{0, 0, 1};
            const float c = std::clamp(std::fabs(Dot(surface, light)), 0.1f, 1.0f);
            // Steeper surfaces get a larger bias: the factor is 1 plus the tangent of the angle to
            // the light. It is 1 at c = 1, about 2.73 at c = 0.5 and about 10.95 at the lower
            // limit of 0.1. The surface normal is used, not the bump-mapped one.
            bias *= 1 + std::sqrt(1 - c * c) / c;
        }
        // Points outside the map stay lit, and the range is checked before the lookup. Depth
        // beyond 1 is held at 1 before the comparison.
        if (s.x >= 0 && s.y >= 0 && s.x <= 1 && s.y <= 1 &&
            std::min(s.z, 1.0f) - bias > sample(5, s.x, s.y).x) {
            rgb = rgb * (1 - p[36]);
        }
    }
    // The added colour comes after light, tone curve and shadow, so none of them dims it. Its
    // alpha is not used.
    colour = {rgb.x + in.add.x, rgb.y + in.add.y, rgb.z + in.add.z, colour.w};
    rgb = Xyz(colour);
    if (o.grayscale != 0) {
        const float grey = Dot(rgb, V3{0.299f, 0.587f, 0.114f});
        rgb = Mix(rgb, V3{grey, grey, grey}, p[34]);
    }
    rgb = Mix(in.fogColour, rgb, in.fog);
    colour = {rgb.x, rgb.y, rgb.z, colour.w};
    // Alpha here is vertex alpha times texture alpha; nothing in between changed it. A value equal
    // to p[35] passes.
    if (o.alphaTest && colour.w < p[35]) {
        discarded = true;
        return {};
    }
    if (o.debug == 1) {
        colour = {normal.x * 0.5f + 0.5f, normal.y * 0.5f + 0.5f, normal.z * 0.5f + 0.5f, 1};
    } else if (o.debug == 3) {
        colour = o.texture != 0 ? sample(0, u, v) : in.colour;
    } else if (o.debug == 4) {
        colour = {in.depth, in.depth, in.depth, 1};
    }
    // Comes last, so the depth output wins over any debug view.
    if (o.z != 0) {
        colour = {in.depth, in.depth, in.depth, 1};
    }
    return colour;
}

// The bicubic filter's weights (cubic convolution, a = -1).
inline std::array<float, 4> BicubicWeights(float f)
{
    // The four weights add up to 1, and the outer two are zero or negative. At f = 0 they are 0,
    // 1, 0, 0, the sample itself; at f = 0.5 they are -0.125, 0.625, 0.625, -0.125. The last two
    // mirror the first two with f replaced by 1 - f.
    const float g = 1 - f;
    return {-f * (f - 1) * (f - 1), (f - 1) * (f * f - f - 1), -f * (g * g - g - 1), (f - 1) * f * f};
}

}  // namespace meshref
