/*
 * Supplies the GLSL text and constants for sprites whose vertices are given in pixels.
 * TransformedSpriteKey packs the drawing options into a key, and ShaderText turns each set bit
 * into a define ahead of one shared pixel template. VertexConstants and PixelConstants fill the
 * four floats of the blocks VSConstants0 and PSConstants0. Nothing is stored between calls.
 */
#include "graphics/transformed_sprite_shader.h"

#include "graphics/sprite_shader.h"

namespace graphengined3d11 {

namespace {

const char* const kTransformedVertexTemplate = R"(
layout(location = 0) in vec4 Position;
layout(location = 1) in vec4 Colour;
layout(location = 2) in vec2 TexCoord;
layout(std140) uniform VSConstants0 { vec4 ToScreen; };
out vec4 vColour;
out vec2 vTexCoord;
void main()
{
    gl_Position = vec4(Position.x * ToScreen.x + ToScreen.z, Position.y * ToScreen.y + ToScreen.w, Position.z,
                       Position.w);
    vColour = Colour;
    vTexCoord = TexCoord;
}
)";

// Texture alpha counts only for a textured key; MulColor's alpha is never used.
const char* const kTransformedPixelTemplate = R"(
uniform sampler2D Texture0;
layout(std140) uniform PSConstants0 { vec4 MulColor; };
in vec4 vColour;
in vec2 vTexCoord;
layout(location = 0) out vec4 Target;
void main()
{
    vec3 c = vec3(1.0);
    float a = 1.0;
#ifdef TEXTURED
    vec4 sampled = texture(Texture0, vTexCoord);
    c = sampled.rgb;
#ifdef TEXTURE_ALPHA
    a = sampled.a;
#endif
#endif
#ifdef VERTEX_COLOUR
    c *= vColour.rgb;
#endif
#ifdef VERTEX_ALPHA
    a *= vColour.a;
#endif
#ifdef MUL_COLOUR
    c *= MulColor.rgb;
#endif
    Target = vec4(c, a);
}
)";

}  // namespace

// A textured, vertex-coloured sprite with colour 0xFF808080 gets 16 + 8 + 1 = 25. Opaque white
// leaves the multiply out; a colour that differs from it in alpha alone still sets the bit, though
// it multiplies by 1.
int CTransformedSpriteShader::TransformedSpriteKey(bool textured, bool vertexColour, bool vertexAlpha,
                                                   bool textureAlpha, uint32_t colour)
{
    return (textured ? kTextured : 0) | (vertexColour ? kVertexColour : 0) |
           (vertexAlpha ? kVertexAlpha : 0) | (textureAlpha ? kTextureAlpha : 0) |
           (colour != 0xFFFFFFFFu ? kMulColour : 0);
}

bool CTransformedSpriteShader::VertexConstants(int width, int height, float toScreen[4])
{
    if (width < 1 || height < 1) {
        return false;
    }
    // For 800 x 600, x = 800 maps to 800 * 0.0025 - 1 = 1 and y = 600 to -1. The y scale is
    // negative because pixel rows run down while clip space runs up.
    toScreen[0] = 2.0f / static_cast<float>(width);
    toScreen[1] = -2.0f / static_cast<float>(height);
    toScreen[2] = -1.0f;
    toScreen[3] = 1.0f;
    return true;
}

void CTransformedSpriteShader::PixelConstants(uint32_t colour, float mulColor[4])
{
    mulColor[0] = ColourChannel(colour, 16);
    mulColor[1] = ColourChannel(colour, 8);
    mulColor[2] = ColourChannel(colour, 0);
    mulColor[3] = ColourChannel(colour, 24);
}

std::string CTransformedSpriteShader::ShaderText(int id)
{
    // GLSL wants the version directive ahead of all other code, so the defines are added after it.
    std::string text = "#version 330 core\n";
    if (id == kVertexShader) {
        return text + kTransformedVertexTemplate;
    }
    // The vertex id equals the pixel key count, so it has to be handled before this range check.
    if (id < 0 || id >= kPixelKeyCount) {
        return {};
    }
    static constexpr struct {
        int bit;
        const char* name;
    } kBits[] = {{kMulColour, "MUL_COLOUR"},
                 {kTextureAlpha, "TEXTURE_ALPHA"},
                 {kVertexAlpha, "VERTEX_ALPHA"},
                 {kVertexColour, "VERTEX_COLOUR"},
                 {kTextured, "TEXTURED"}};
    for (const auto& bit : kBits) {
        if ((id & bit.bit) != 0) {
            text += std::string("#define ") + bit.name + "\n";
        }
    }
    return text + kTransformedPixelTemplate;
}

}  // namespace graphengined3d11
