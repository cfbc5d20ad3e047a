// The per-pixel formula of every sprite and transformed-sprite key, and the
// blend states they are paired with, in plain C++: the oracle of the pixel
// tests on a real context.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "graphics/sprite_shader.h"
#include "graphics/transformed_sprite_shader.h"

namespace spriteref {

using Colour = std::array<float, 4>;

inline Colour FromBytes(const uint8_t rgba[4])
{
    return {rgba[0] / 255.0f, rgba[1] / 255.0f, rgba[2] / 255.0f, rgba[3] / 255.0f};
}

// What the sprite pixel shader of the key writes for a texel sampled the same
// at uv and uv x 0.5 (a uniform texture) and a clipper alpha.
inline Colour SpritePixel(int key, const graphengined3d11::SSpritePixelConstants& k, const Colour& texel,
                          float clipperAlpha)
{
    using S = graphengined3d11::CSpriteShader;
    float r = texel[0];
    float g = texel[1];
    float b = texel[2];
    if ((key & S::kYuv) != 0) {
        const float y = texel[0];
        const float u = texel[1];
        const float v = texel[2];
        r = 1.16364f * y - 0.00275f * u + 1.59907f * v - 0.87971f;
        g = 1.16364f * y - 0.39128f * u - 0.81847f * v + 0.53433f;
        b = 1.16364f * y + 2.02626f * u + 0.00177f * v - 1.09726f;
    }
    if ((key & S::kMulColour) != 0) {
        r *= k.mulColor[0];
        g *= k.mulColor[1];
        b *= k.mulColor[2];
    }
    if ((key & S::kAddColour) != 0) {
        r += k.addColor[0] * k.addColor[3];
        g += k.addColor[1] * k.addColor[3];
        b += k.addColor[2] * k.addColor[3];
    }
    float a = texel[3];
    const bool alphaBits = (key & (S::kMulAlpha | S::kTextureAlpha)) != 0;
    if (alphaBits || (key & S::kAlphaClipper) != 0) {
        a = (key & S::kTextureAlpha) != 0 ? texel[3] : 1.0f;
        if ((key & S::kMulAlpha) != 0) {
            a *= k.mulColor[3];
        }
        if ((key & S::kAlphaClipper) != 0) {
            a *= clipperAlpha;
        }
        if (alphaBits && (key & 3) == 2) {
            r = 1 + a * (r - 1);
            g = 1 + a * (g - 1);
            b = 1 + a * (b - 1);
        } else if (alphaBits && (key & 3) == 3) {
            r *= a;
            g *= a;
            b *= a;
        }
    }
    return {r, g, b, a};
}

inline Colour TransformedPixel(int key, const float mulColor[4], const Colour& texel, const Colour& vertex)
{
    using T = graphengined3d11::CTransformedSpriteShader;
    Colour c = {1, 1, 1, 1};
    if ((key & T::kTextured) != 0) {
        c = {texel[0], texel[1], texel[2], (key & T::kTextureAlpha) != 0 ? texel[3] : 1.0f};
    }
    for (int i = 0; i < 3; ++i) {
        c[i] *= (key & T::kVertexColour) != 0 ? vertex[i] : 1.0f;
        c[i] *= (key & T::kMulColour) != 0 ? mulColor[i] : 1.0f;
    }
    c[3] *= (key & T::kVertexAlpha) != 0 ? vertex[3] : 1.0f;
    return c;
}

// The blend states 0-5 on an 8-bit target: the shader's output is clamped
// first, the alpha channel is written as the source's.
inline std::array<int, 4> Blend(int state, Colour src, const Colour& dst)
{
    for (float& v : src) {
        v = std::clamp(v, 0.0f, 1.0f);
    }
    std::array<int, 4> out{};
    for (int i = 0; i < 4; ++i) {
        const float s = src[i];
        const float d = dst[i];
        const float a = src[3];
        float v = s;
        if (i < 3) {
            switch (state) {
                case 1:
                    v = s * a + d * (1 - a);
                    break;
                case 2:
                    v = s + d;
                    break;
                case 3:
                    v = s * a + d;
                    break;
                case 4:
                    v = s * (1 - d) + d;
                    break;
                case 5:
                    v = d * s;
                    break;
                default:
                    break;
            }
        }
        out[i] = static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
    }
    return out;
}

}  // namespace spriteref
