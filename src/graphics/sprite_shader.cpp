/*
 * Turns a sprite's draw parameters into the key of its pixel shader, the constants that shader
 * reads and the blend state that goes with it. The three are worked out separately from the same
 * parameters and have to agree: a key bit left out compiles away the code that reads its constant.
 * Shader text is assembled from the id alone, so sprites with the same key share one text. Nothing
 * here keeps state, so the functions can be called in any order.
 */
#include "graphics/sprite_shader.h"

#include <algorithm>

namespace graphengined3d11 {

float ColourChannel(uint32_t colour, int shift)
{
    // The factor is 1/255 rounded, so a byte of 0x80 becomes about 0.502.
    constexpr float kByteToFloat = 0.003921569f;
    return static_cast<float>((colour >> shift) & 0xFF) * kByteToFloat;
}

namespace {

// Position is already in clip space; TexCoord1.x is the w of perspective sprites.
const char* const kVertexTemplate = R"(
layout(location = 0) in vec3 Position;
layout(location = 1) in vec2 TexCoord0;
layout(location = 2) in vec2 TexCoord1;
out vec2 vTexCoord;
void main()
{
#ifdef PERSPECTIVE
    gl_Position = vec4(Position, TexCoord1.x);
#else
    gl_Position = vec4(Position, 1.0);
#endif
    vTexCoord = TexCoord0;
}
)";

// The screen position has the upper-left origin and pixel centres at .5, as
// the clip rectangles are given: gl_FragCoord's row as it is on a target, and
// turned over by the device's FragCoordFlip (height, -1) on the window, whose
// rows count from the bottom.
const char* const kPixelTemplate = R"(
uniform sampler2D Texture0;
uniform sampler2D Texture1;
layout(std140) uniform PSConstants0
{
    vec4 MulColor;
    vec4 AddColor;
    vec4 ClipAreaRect;
    vec4 AlphaClipperSize;
};
in vec2 vTexCoord;
layout(location = 0) out vec4 Target;
#if defined(CLIP_AREA) || defined(ALPHA_CLIPPER)
uniform vec2 FragCoordFlip;
vec2 ScreenPosition()
{
    return vec2(gl_FragCoord.x, FragCoordFlip.x + FragCoordFlip.y * gl_FragCoord.y);
}
#endif
void main()
{
#ifdef CLIP_AREA
    vec2 position = ScreenPosition();
    if (position.x < ClipAreaRect.x || position.y < ClipAreaRect.y || position.x >= ClipAreaRect.z ||
        position.y >= ClipAreaRect.w) {
        discard;
    }
#endif
    vec4 sampled = texture(Texture0, vTexCoord);
    vec3 c = sampled.rgb;
#ifdef YUV
    vec4 chroma = texture(Texture0, vTexCoord * 0.5);
    float y = sampled.r;
    float u = chroma.g;
    float v = chroma.b;
    c = vec3(1.16364 * y - 0.00275 * u + 1.59907 * v - 0.87971, 1.16364 * y - 0.39128 * u - 0.81847 * v + 0.53433,
             1.16364 * y + 2.02626 * u + 0.00177 * v - 1.09726);
#endif
#ifdef MUL_COLOUR
    c *= MulColor.rgb;
#endif
#ifdef ADD_COLOUR
    c += AddColor.rgb * AddColor.w;
#endif
#if defined(MUL_ALPHA) || defined(TEXTURE_ALPHA) || defined(ALPHA_CLIPPER)
#ifdef TEXTURE_ALPHA
    float a = sampled.a;
#else
    float a = 1.0;
#endif
#ifdef MUL_ALPHA
    a *= MulColor.a;
#endif
#ifdef ALPHA_CLIPPER
    a *= texture(Texture1, (ScreenPosition() - AlphaClipperSize.zw) * AlphaClipperSize.xy).a;
#endif
#if defined(MUL_ALPHA) || defined(TEXTURE_ALPHA)
#if BLEND_TYPE == 2
    c = 1.0 + a * (c - 1.0);
#elif BLEND_TYPE == 3
    c *= a;
#endif
#endif
#else
    float a = sampled.a;
#endif
    Target = vec4(c, a);
}
)";

}  // namespace

int CSpriteShader::PixelShaderKey(const SSpriteShaderParam& param)
{
    // The type fills bits 0 and 1; a type of 4 would set kMulAlpha instead.
    int key = param.blendType;
    // A normal sprite with texture alpha and a multiply colour of 0x80FFFFFF gets 4 | 8 = 12: its
    // alpha byte is not 0xFF, but its RGB is white and needs no kMulColour.
    key |= (param.multiplyColour >> 24) != 0xFF ? kMulAlpha : 0;
    key |= param.textureAlpha ? kTextureAlpha : 0;
    // The top byte is masked off, so 0xFF000000 adds nothing and sets no bit. Subtracting has no
    // bit either, as it travels in the sign of a constant.
    key |= (param.addColour & 0x00FFFFFFu) != 0 ? kAddColour : 0;
    key |= (param.multiplyColour & 0x00FFFFFFu) != 0x00FFFFFFu ? kMulColour : 0;
    key |= param.alphaClipper ? kAlphaClipper : 0;
    key |= param.yuv ? kYuv : 0;
    // A clipper brings the clip area with it, so pixels outside its rectangle are discarded before
    // its texture is sampled. A clipper alone gives 64 | 256 = 320.
    key |= param.alphaClipper || param.clipRect ? kClipArea : 0;
    return key;
}

SSpritePixelConstants CSpriteShader::PixelConstants(const SSpriteShaderParam& param)
{
    SSpritePixelConstants constants{};
    constants.mulColor[0] = ColourChannel(param.multiplyColour, 16);
    constants.mulColor[1] = ColourChannel(param.multiplyColour, 8);
    constants.mulColor[2] = ColourChannel(param.multiplyColour, 0);
    constants.mulColor[3] = ColourChannel(param.multiplyColour, 24);
    constants.addColor[0] = ColourChannel(param.addColour, 16);
    constants.addColor[1] = ColourChannel(param.addColour, 8);
    constants.addColor[2] = ColourChannel(param.addColour, 0);
    // The shader multiplies the added RGB by this, so one shader serves both adding and
    // subtracting.
    constants.addColor[3] = param.subtract ? -1.0f : 1.0f;
    const float* clipper = param.clipperRect;
    const float* clip = param.clipRectangle;
    if (param.alphaClipper && !param.clipRect) {
        std::copy(clipper, clipper + 4, constants.clipAreaRect);
    } else if (param.clipRect && !param.alphaClipper) {
        std::copy(clip, clip + 4, constants.clipAreaRect);
    } else {
        // With both rectangles this is their overlap: 10 to 50 and 30 to 80 give 30 to 50. If they
        // do not meet, left is not below right and the shader discards every pixel. With neither,
        // the key has no kClipArea and the values go unread.
        constants.clipAreaRect[0] = std::max(clipper[0], clip[0]);
        constants.clipAreaRect[1] = std::max(clipper[1], clip[1]);
        constants.clipAreaRect[2] = std::min(clipper[2], clip[2]);
        constants.clipAreaRect[3] = std::min(clipper[3], clip[3]);
    }
    // A clipper of no size gets factors of 0 rather than infinities; it is
    // sampled at its corner then.
    constants.alphaClipperSize[0] = param.clipperSize[0] != 0.0f ? 1.0f / param.clipperSize[0] : 0.0f;
    constants.alphaClipperSize[1] = param.clipperSize[1] != 0.0f ? 1.0f / param.clipperSize[1] : 0.0f;
    // The shader takes this corner off the screen position before scaling: with left 100 and width
    // 200, x = 200 samples at 0.5.
    constants.alphaClipperSize[2] = clipper[0];
    constants.alphaClipperSize[3] = clipper[1];
    return constants;
}

int CSpriteShader::BlendState(const SSpriteShaderParam& param)
{
    // Alpha is the top byte, so the comparison holds for any alpha under 0xFF, whatever the RGB.
    const bool blends = param.textureAlpha || param.multiplyColour < 0xFF000000u || param.alphaClipper;
    switch (param.blendType) {
        case 0:
            return blends ? 1 : 0;
        case 1:
            return blends ? 3 : 2;
        // Types 2 and 3 have one state each, whatever blends says; the pixel template works
        // multiply and texture alpha into their colour.
        case 2:
            return 5;
        case 3:
            return 4;
        default:
            return -1;
    }
}

bool CSpriteShader::IsReachableKey(int key)
{
    return key >= 0 && key < kPixelKeyCount && ((key & kAlphaClipper) == 0 || (key & kClipArea) != 0);
}

std::string CSpriteShader::ShaderText(int id)
{
    std::string text = "#version 330 core\n";
    if (id == kVertexShader || id == kPerspectiveVertexShader) {
        if (id == kPerspectiveVertexShader) {
            text += "#define PERSPECTIVE\n";
        }
        return text + kVertexTemplate;
    }
    // The vertex ids were handled above because they lie past the pixel keys and would be refused
    // here.
    if (id < 0 || id >= kPixelKeyCount) {
        return {};
    }
    // Defined even for type 0, since the template compares its value. It follows #version, which
    // GLSL wants ahead of any other directive.
    text += "#define BLEND_TYPE " + std::to_string(id & kBlendTypeBits) + "\n";
    static constexpr struct {
        int bit;
        const char* name;
    } kBits[] = {{kMulAlpha, "MUL_ALPHA"},   {kTextureAlpha, "TEXTURE_ALPHA"}, {kAddColour, "ADD_COLOUR"},
                 {kMulColour, "MUL_COLOUR"}, {kAlphaClipper, "ALPHA_CLIPPER"}, {kYuv, "YUV"},
                 {kClipArea, "CLIP_AREA"}};
    // Each name has to match one the template tests. Key 12 defines MUL_ALPHA and TEXTURE_ALPHA.
    for (const auto& bit : kBits) {
        if ((id & bit.bit) != 0) {
            text += std::string("#define ") + bit.name + "\n";
        }
    }
    return text + kPixelTemplate;
}

}  // namespace graphengined3d11
