// The transformed-sprite shader set's keys, constants and GLSL: vertices in
// pixels with a colour each, optionally textured (transitions, the main
// view's picture and menus).
#pragma once

#include <cstdint>
#include <string>

namespace graphengined3d11 {

class CTransformedSpriteShader {
public:
    // Key bits.
    static constexpr int kMulColour = 1;
    static constexpr int kTextureAlpha = 2;
    static constexpr int kVertexAlpha = 4;
    static constexpr int kVertexColour = 8;
    static constexpr int kTextured = 16;
    static constexpr int kPixelKeyCount = 32;
    static constexpr int kVertexShader = 32;

    static int TransformedSpriteKey(bool textured, bool vertexColour, bool vertexAlpha, bool textureAlpha,
                                    uint32_t colour);
    // ToScreen: pixels to clip space, pixel (0, 0) the top-left corner. False
    // for a size below 1.
    static bool VertexConstants(int width, int height, float toScreen[4]);
    // MulColor r, g, b, a of the ARGB colour.
    static void PixelConstants(uint32_t colour, float mulColor[4]);

    // GLSL of a pixel key 0-31 or the vertex id 32; empty for anything else.
    static std::string ShaderText(int id);
};

}  // namespace graphengined3d11
