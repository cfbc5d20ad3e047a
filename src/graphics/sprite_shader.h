// The sprite shader set's keys, constants and GLSL. A sprite's pixel shader is
// chosen by a 9-bit key of the colour operations it needs, so that a plain
// sprite runs a one-sample shader; each key is its own program, made from one
// template with a #define per key bit.
#pragma once

#include <cstdint>
#include <string>

namespace graphengined3d11 {

struct SSpriteShaderParam {
    // 0 normal, 1 additive, 2 multiply, 3 screen.
    int blendType = 0;
    bool textureAlpha = false;
    // ARGB; white and opaque changes nothing.
    uint32_t multiplyColour = 0xFFFFFFFFu;
    // ARGB; only the RGB is added (or subtracted).
    uint32_t addColour = 0;
    bool subtract = false;
    bool yuv = false;
    bool alphaClipper = false;
    // Left, top, right, bottom in pixels.
    float clipperRect[4] = {};
    float clipperSize[2] = {};
    bool clipRect = false;
    float clipRectangle[4] = {};
};

// The sixteen floats of the pixel stage's constant buffer, in buffer order.
struct SSpritePixelConstants {
    float mulColor[4];
    // r, g, b, and +1 to add or -1 to subtract.
    float addColor[4];
    float clipAreaRect[4];
    // 1/width, 1/height, left, top of the clipper.
    float alphaClipperSize[4];
};
static_assert(sizeof(SSpritePixelConstants) == 64);

// One byte of a packed colour (bits shift to shift + 7) as 0 to 1, as the sprite shaders' constants hold it.
float ColourChannel(uint32_t colour, int shift);

class CSpriteShader {
public:
    // Key bits.
    static constexpr int kBlendTypeBits = 3;
    static constexpr int kMulAlpha = 4;
    static constexpr int kTextureAlpha = 8;
    static constexpr int kAddColour = 16;
    static constexpr int kMulColour = 32;
    static constexpr int kAlphaClipper = 64;
    static constexpr int kYuv = 128;
    static constexpr int kClipArea = 256;
    static constexpr int kPixelKeyCount = 512;
    // Vertex shader ids: w = 1, and w from TEXCOORD1.x for perspective sprites.
    static constexpr int kVertexShader = 512;
    static constexpr int kPerspectiveVertexShader = 513;

    // The blend type is ORed in unchanged; callers refuse types above 3 first.
    static int PixelShaderKey(const SSpriteShaderParam& param);
    static SSpritePixelConstants PixelConstants(const SSpriteShaderParam& param);
    // The blend state paired with the sprite (0-5), or -1 for an unknown blend type.
    static int BlendState(const SSpriteShaderParam& param);
    // A key no sprite can produce: a clipper without the clip-area bit.
    static bool IsReachableKey(int key);

    // GLSL of a pixel key 0-511 or vertex id 512/513; empty for anything else.
    static std::string ShaderText(int id);
};

}  // namespace graphengined3d11
