/*
 * Checks how sprite parameters become a shader key, a blend state, the pixel constants and the
 * shader text. The key and the constants are tested apart but describe one draw: a key bit tells
 * the shader which step to take, and the constants hold the numbers that step reads. The calls are
 * static and work on plain values, so no device is made and the tests share no state.
 */
#include "graphics/sprite_shader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graphics/transformed_sprite_shader.h"

namespace {

using graphengined3d11::CSpriteShader;
using graphengined3d11::CTransformedSpriteShader;
using graphengined3d11::SSpritePixelConstants;
using graphengined3d11::SSpriteShaderParam;

TEST(SpriteShaderKeyTest, KeyAndBlendStateFollowTheColourOperations)
{
    // A key and a blend state of -1 mark a refused blend type. The key alone is not enough to
    // detect one: blend type 4 gives key 4, the same number as a translucent multiply colour, and
    // only its blend state of -1 tells the two apart.
    struct Case {
        const char* name;
        SSpriteShaderParam param;
        int key;
        int blendState;
    };
    // Starts from the default parameters and applies one change, so a row shows just what differs
    // from the plain sprite, whose key and blend state are both 0.
    auto param = [](auto change) {
        SSpriteShaderParam p;
        change(p);
        return p;
    };
    // The low two bits are the blend type and the higher bits are added to it: 4 multiply alpha, 8
    // texture alpha, 16 add colour, 32 multiply colour, 64 clipper, 128 YUV, 256 clip area. The
    // last row sets them all: 3 + 4 + 8 + 16 + 32 + 64 + 128 + 256 = 511. Subtraction has no bit,
    // as it travels in the constants.
    const std::vector<Case> cases = {
        {"plain sprite", {}, 0, 0},
        {"translucent multiply colour", param([](auto& p) { p.multiplyColour = 0x80FFFFFFu; }), 4, 1},
        {"multiply alpha 0xFE", param([](auto& p) { p.multiplyColour = 0xFEFFFFFFu; }), 4, 1},
        {"texture alpha", param([](auto& p) { p.textureAlpha = true; }), 8, 1},
        {"add colour alpha only", param([](auto& p) { p.addColour = 0xFF000000u; }), 0, 0},
        {"add colour blue", param([](auto& p) { p.addColour = 0x00000001u; }), 16, 0},
        {"multiply colour rgb", param([](auto& p) { p.multiplyColour = 0xFFFFFFFEu; }), 32, 0},
        {"alpha clipper", param([](auto& p) { p.alphaClipper = true; }), 64 | 256, 1},
        {"clip rectangle", param([](auto& p) { p.clipRect = true; }), 256, 0},
        {"yuv", param([](auto& p) { p.yuv = true; }), 128, 0},
        {"additive opaque", param([](auto& p) { p.blendType = 1; }), 1, 2},
        {"additive translucent", param([](auto& p) {
             p.blendType = 1;
             p.alphaClipper = true;
         }),
         1 | 64 | 256, 3},
        {"multiply without alpha", param([](auto& p) { p.blendType = 2; }), 2, 5},
        {"multiply with texture alpha", param([](auto& p) {
             p.blendType = 2;
             p.textureAlpha = true;
         }),
         2 | 8, 5},
        {"screen", param([](auto& p) { p.blendType = 3; }), 3, 4},
        {"blend type 4", param([](auto& p) { p.blendType = 4; }), 4, -1},
        {"negative blend type", param([](auto& p) { p.blendType = -1; }), -1, -1},
        {"everything", param([](auto& p) {
             p.blendType = 3;
             p.textureAlpha = true;
             p.multiplyColour = 0x10203040u;
             p.addColour = 0x00010000u;
             p.subtract = true;
             p.yuv = true;
             p.alphaClipper = true;
             p.clipRect = true;
         }),
         511, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CSpriteShader::PixelShaderKey(c.param), c.key);
        EXPECT_EQ(CSpriteShader::BlendState(c.param), c.blendState);
    }
}

TEST(SpriteShaderKeyTest, OnlyClipperKeysWithoutTheClipAreaBitAreUnreachable)
{
    // Of the nine key bits two are fixed in an unreachable key, 64 set and 256 clear, which leaves
    // seven free: 128 keys out of 512, hence 384 reachable.
    int reachable = 0;
    for (int key = 0; key < CSpriteShader::kPixelKeyCount; ++key) {
        const bool expected = (key & 64) == 0 || (key & 256) != 0;
        EXPECT_EQ(CSpriteShader::IsReachableKey(key), expected) << key;
        reachable += expected ? 1 : 0;
    }
    EXPECT_EQ(reachable, 384);
    EXPECT_FALSE(CSpriteShader::IsReachableKey(512));
    EXPECT_FALSE(CSpriteShader::IsReachableKey(-1));
}

std::vector<float> Floats(const SSpritePixelConstants& constants)
{
    // The buffer is written as these bytes, so the layout is checked on them.
    std::vector<float> floats(16);
    // The copy takes the size of the struct, not of the vector, so the struct must not grow past
    // 16 floats without enlarging the vector too.
    std::memcpy(floats.data(), &constants, sizeof(constants));
    return floats;
}

TEST(SpriteShaderConstantsTest, SixtyFourBytesInBufferOrder)
{
    // Colours are packed as ARGB but stored as RGBA: 0x80FF4000 becomes 255, 64, 0, 128, times k.
    // The add colour's alpha byte 0x7F does not appear, because its slot carries the sign, -1 for
    // subtract and 1 for add.
    SSpriteShaderParam param;
    param.multiplyColour = 0x80FF4000u;
    param.addColour = 0x7F0102FFu;
    param.subtract = true;
    param.alphaClipper = true;
    const float clipper[4] = {10, 20, 110, 220};
    std::copy(clipper, clipper + 4, param.clipperRect);
    param.clipperSize[0] = 200;
    param.clipperSize[1] = 400;
    const std::vector<float> f = Floats(CSpriteShader::PixelConstants(param));
    const float k = 0.003921569f;
    const std::vector<float> expected = {255 * k, 64 * k, 0,   128 * k, 1 * k,      2 * k,      255 * k, -1,
                                         10,      20,     110, 220,     1.0f / 200, 1.0f / 400, 10,      20};
    // An exact comparison without tolerance, so the expected values multiply by k as written;
    // dividing by 255 could differ in the last bit.
    EXPECT_EQ(f, expected);
    param.subtract = false;
    EXPECT_EQ(Floats(CSpriteShader::PixelConstants(param))[7], 1.0f);
}

TEST(SpriteShaderConstantsTest, ClipAreaIsTheClipperTheClipRectangleOrTheirIntersection)
{
    struct Case {
        const char* name;
        bool clipper;
        bool clip;
        std::vector<float> area;
    };
    // Rectangles are left, top, right, bottom. The intersection takes the larger origin and the
    // smaller end: max(10, 50), max(20, 0), min(110, 300), min(220, 100) gives 50, 20, 110, 100.
    const std::vector<Case> cases = {
        {"clipper only", true, false, {10, 20, 110, 220}},
        {"clip rectangle only", false, true, {50, 0, 300, 100}},
        {"both intersect", true, true, {50, 20, 110, 100}},
        {"neither intersects too", false, false, {50, 20, 110, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SSpriteShaderParam param;
        param.alphaClipper = c.clipper;
        param.clipRect = c.clip;
        const float clipper[4] = {10, 20, 110, 220};
        const float clip[4] = {50, 0, 300, 100};
        std::copy(clipper, clipper + 4, param.clipperRect);
        std::copy(clip, clip + 4, param.clipRectangle);
        const std::vector<float> f = Floats(CSpriteShader::PixelConstants(param));
        EXPECT_EQ(std::vector<float>(f.begin() + 8, f.begin() + 12), c.area);
        // The clipper's own origin, whatever the clip area.
        EXPECT_EQ(f[14], 10);
        EXPECT_EQ(f[15], 20);
    }
}

TEST(SpriteShaderConstantsTest, ClipperOfNoSizeGivesNoInfinity)
{
    // The clipper size keeps its default here, and its reciprocal must come out as 0 in both slots
    // instead of a division by zero.
    SSpriteShaderParam param;
    param.alphaClipper = true;
    const std::vector<float> f = Floats(CSpriteShader::PixelConstants(param));
    EXPECT_EQ(f[12], 0.0f);
    EXPECT_EQ(f[13], 0.0f);
}

TEST(TransformedSpriteShaderTest, KeyBitsAndConstants)
{
    using T = CTransformedSpriteShader;
    // The flags run from the highest bit down, 16, 8, 4, 2, and the colour decides bit 1. Swapping
    // two arguments would still compile, so each flag is tried alone.
    EXPECT_EQ(T::TransformedSpriteKey(false, false, false, false, 0xFFFFFFFFu), 0);
    EXPECT_EQ(T::TransformedSpriteKey(true, false, false, false, 0xFFFFFFFFu), 16);
    EXPECT_EQ(T::TransformedSpriteKey(false, true, false, false, 0xFFFFFFFFu), 8);
    EXPECT_EQ(T::TransformedSpriteKey(false, false, true, false, 0xFFFFFFFFu), 4);
    EXPECT_EQ(T::TransformedSpriteKey(false, false, false, true, 0xFFFFFFFFu), 2);
    // Any difference from opaque white multiplies, the alpha byte included.
    EXPECT_EQ(T::TransformedSpriteKey(false, false, false, false, 0xFEFFFFFFu), 1);
    EXPECT_EQ(T::TransformedSpriteKey(true, true, true, true, 0), 31);

    float toScreen[4];
    // Scale and offset take pixels to clip space with y turned over: at 640 x 480 the pixel (640,
    // 480) gives 640 * 2 / 640 - 1 = 1 and 480 * -2 / 480 + 1 = -1.
    ASSERT_TRUE(T::VertexConstants(640, 480, toScreen));
    EXPECT_EQ(std::vector<float>(toScreen, toScreen + 4),
              (std::vector<float>{2.0f / 640, -2.0f / 480, -1, 1}));
    EXPECT_FALSE(T::VertexConstants(0, 480, toScreen));
    EXPECT_FALSE(T::VertexConstants(640, -1, toScreen));

    float mul[4];
    T::PixelConstants(0x40FF8000u, mul);
    const float k = 0.003921569f;
    EXPECT_EQ(std::vector<float>(mul, mul + 4), (std::vector<float>{255 * k, 128 * k, 0, 64 * k}));
}

TEST(SpriteShaderTextTest, OneDefinePerKeyBitAndNothingOutsideTheIds)
{
    // The newline in the searched text pins the whole blend number. The absent names are searched
    // without it, so a define with any value would be found.
    const std::string text = CSpriteShader::ShaderText(2 | 8 | 256);
    EXPECT_NE(text.find("#define BLEND_TYPE 2\n"), std::string::npos);
    EXPECT_NE(text.find("#define TEXTURE_ALPHA\n"), std::string::npos);
    EXPECT_NE(text.find("#define CLIP_AREA\n"), std::string::npos);
    EXPECT_EQ(text.find("#define MUL_ALPHA"), std::string::npos);
    EXPECT_EQ(text.find("#define YUV"), std::string::npos);
    EXPECT_NE(CSpriteShader::ShaderText(513).find("#define PERSPECTIVE"), std::string::npos);
    EXPECT_EQ(CSpriteShader::ShaderText(512).find("#define PERSPECTIVE"), std::string::npos);
    EXPECT_TRUE(CSpriteShader::ShaderText(514).empty());
    EXPECT_TRUE(CSpriteShader::ShaderText(-1).empty());
    EXPECT_TRUE(CTransformedSpriteShader::ShaderText(33).empty());
    EXPECT_FALSE(CTransformedSpriteShader::ShaderText(32).empty());
}

}  // namespace
