// The translation of Direct3D shaders into the device's GLSL: what the text promises the device (vertex
// attributes by semantic, blocks and samplers by name, what is refused and why). Whether the pixels come out
// right is GameShaders' business, on the real device.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/shader_translator.h"

namespace {

using platform::shader::SBindingPlan;
using platform::shader::SSemantic;
using platform::shader::Stage;

// An attribute's place in the list is the location its GLSL input must get: POSITION 0, COLOR1 4,
// TEXCOORD1 6, BLENDINDICES 8, BLENDWEIGHT 9. Reordering the list breaks the expected locations
// below. The third field marks integer data, set for BLENDINDICES alone.
SBindingPlan MeshVertexPlan()
{
    SBindingPlan plan;
    plan.stage = Stage::Vertex;
    for (int i = 0; i < 4; ++i) {
        plan.blocks[i] = "VSConstants" + std::to_string(i);
    }
    // Upper limits in bytes for the registers b0 to b3. The last one holds 320 matrices of 64
    // bytes, 20480 in all.
    plan.blockBytes[0] = 112;
    plan.blockBytes[1] = 384;
    plan.blockBytes[2] = 12288;
    plan.blockBytes[3] = 20480;
    plan.attributes = {{"POSITION", 0, false},   {"NORMAL", 0, false},   {"TANGENT", 0, false},
                       {"COLOR", 0, false},      {"COLOR", 1, false},    {"TEXCOORD", 0, false},
                       {"TEXCOORD", 1, false},   {"TEXCOORD", 2, false}, {"BLENDINDICES", 0, true},
                       {"BLENDWEIGHT", 0, false}};
    return plan;
}

// Names a block for b0 only, with room for 13 float4 (13 * 16 = 208). The refusal cases lean on
// both limits: one shader uses b2, another needs 256 bytes in b0.
SBindingPlan PixelPlan()
{
    SBindingPlan plan;
    plan.stage = Stage::Pixel;
    plan.blocks[0] = "PSConstants0";
    plan.blockBytes[0] = 208;
    return plan;
}

// Put before the vertex sources that define vs. Its three matrices take 192 bytes in b1, within
// the plan's 384.
constexpr char kVertexHead[] = R"(
cbuffer DrawConstants : register(b1) { float4x4 World; float4x4 WorldView; float4x4 WorldViewProjection; };
struct VS_OUTPUT { float4 pos : SV_Position; float2 uv : TEXCOORD0; float4 colour : COLOR0; };
)";

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

TEST(ShaderTranslator, VertexInputsTakeTheirDeclarationsAttributeBySemanticNotByOrder)
{
    // Declared in an order of their own; each must land on the declaration's attribute of its semantic.
    const std::string source = std::string(kVertexHead) + R"(
VS_OUTPUT vs(float4 weights : BLENDWEIGHT, float2 uv1 : TEXCOORD1, float4 colour : COLOR1,
             uint4 bones : BLENDINDICES, float3 position : POSITION)
{
    VS_OUTPUT o;
    o.pos = mul(float4(position, 1), WorldViewProjection) * weights.x + float(bones.y);
    o.uv = uv1;
    o.colour = colour;
    return o;
}
)";
    std::string glsl;
    std::string log;
    ASSERT_TRUE(platform::shader::TranslateHlsl(source, "vs", MeshVertexPlan(), glsl, log)) << log;
    // The newline is part of the match, so a version line with a profile after the number would
    // fail. It ends the block names below in the same way.
    EXPECT_TRUE(Contains(glsl, "#version 330\n")) << glsl;
    // The location comes from the plan, but the width comes from the shader: position is the last
    // parameter and still gets location 0, as the vec3 it was declared.
    EXPECT_TRUE(Contains(glsl, "layout(location = 0) in vec3 in_POSITION0;")) << glsl;
    EXPECT_TRUE(Contains(glsl, "layout(location = 4) in vec4 in_COLOR1;")) << glsl;
    EXPECT_TRUE(Contains(glsl, "layout(location = 6) in vec2 in_TEXCOORD1;")) << glsl;
    // The plan marks this attribute as integers and the shader reads uint4, so the input must be
    // an unsigned vector; reading it as floats is refused further down.
    EXPECT_TRUE(Contains(glsl, "layout(location = 8) in uvec4 in_BLENDINDICES0;")) << glsl;
    EXPECT_TRUE(Contains(glsl, "layout(location = 9) in vec4 in_BLENDWEIGHT0;")) << glsl;
    // The source calls this buffer DrawConstants. The block takes the plan's name for register b1
    // instead, since the device finds blocks by name.
    EXPECT_TRUE(Contains(glsl, "uniform VSConstants1\n")) << glsl;
    // Varyings are named by semantic, so that the pixel shader of the same semantics links with it.
    EXPECT_TRUE(Contains(glsl, "out vec2 vary_TEXCOORD0;")) << glsl;
    EXPECT_TRUE(Contains(glsl, "out vec4 vary_COLOR0;")) << glsl;
}

TEST(ShaderTranslator, PixelShadersSampleTheStageOfTheirRegisterAndSeeATopDownPosition)
{
    const std::string source = R"(
cbuffer PixelConstants : register(b0) { float4 LightDirection; float4 LightColour1; };
Texture2D Picture : register(t3);
SamplerState PictureSampler : register(s3);
struct VS_OUTPUT { float4 pos : SV_Position; float2 uv : TEXCOORD0; float4 colour : COLOR0; };
float4 ps(VS_OUTPUT i) : SV_Target
{
    return Picture.Sample(PictureSampler, i.uv) * LightColour1 * i.colour + i.pos.y;
}
)";
    std::string glsl;
    std::string log;
    ASSERT_TRUE(platform::shader::TranslateHlsl(source, "ps", PixelPlan(), glsl, log)) << log;
    // The texture at t3 and its separate sampler at s3 become one GLSL sampler, named after the
    // register and not after Picture.
    EXPECT_TRUE(Contains(glsl, "uniform sampler2D Texture3;")) << glsl;
    EXPECT_TRUE(Contains(glsl, "uniform PSConstants0\n")) << glsl;
    EXPECT_TRUE(Contains(glsl, "in vec2 vary_TEXCOORD0;")) << glsl;
    // The window's rows count from the bottom: the device's FragCoordFlip turns them back.
    EXPECT_TRUE(Contains(glsl, "uniform vec2 FragCoordFlip;")) << glsl;
    // With origin_upper_left GLSL itself would count rows from the top, and the flip would then
    // turn them a second time.
    EXPECT_FALSE(Contains(glsl, "origin_upper_left")) << glsl;
    // Both searches return their first hit, so equal positions mean that the first gl_FragCoord in
    // the text is the one combined with FragCoordFlip, not a raw read.
    EXPECT_EQ(glsl.find("gl_FragCoord"), glsl.find("gl_FragCoord.x, FragCoordFlip")) << glsl;
}

TEST(ShaderTranslator, AnArrayBlockLargerThanTheDeviceTakesIsCutToWhatFits)
{
    SBindingPlan plan = MeshVertexPlan();
    // Room for 16384 / 64 = 256 matrices, while the shader declares 320. The array is shortened
    // instead of the shader being refused, unlike the mixed block of 256 bytes against 208 in the
    // refusal test. The shader reads element id * 5 + 2, so ids up to 50 (element 252) stay inside
    // the shortened array.
    plan.blockBytes[3] = 16384;
    const std::string source = std::string(kVertexHead) + R"(
cbuffer InstanceConstants : register(b3) { float4x4 Instances[320]; };
VS_OUTPUT vs(float3 position : POSITION, uint id : SV_InstanceID)
{
    VS_OUTPUT o;
    o.pos = mul(float4(position, 1), Instances[id * 5 + 2]);
    o.uv = 0;
    o.colour = 1;
    return o;
}
)";
    std::string glsl;
    std::string log;
    ASSERT_TRUE(platform::shader::TranslateHlsl(source, "vs", plan, glsl, log)) << log;
    EXPECT_TRUE(Contains(glsl, "Instances[256];")) << glsl;
    EXPECT_TRUE(Contains(glsl, "gl_InstanceID")) << glsl;
    EXPECT_FALSE(Contains(glsl, "BaseInstance")) << "Direct3D counts instances from 0 in every draw";
}

TEST(ShaderTranslator, WhatTheEngineCannotFeedIsRefusedWithItsReason)
{
    struct Case {
        const char* what;
        Stage stage;
        const char* source;
        // Compared with the whole log, so rewording a message in the translator means changing it
        // here too.
        const char* reason;
    };
    // The numbers in the reasons follow from the sources: float4 a[12] and a float4x4 make 192 +
    // 64 = 256 bytes against the plan's 208, and t9 lies past t7, the last register with a texture
    // stage. BLENDINDICES is in the plan, so reading it as float4 fails on its type and not on its
    // name.
    const Case cases[] = {
        {"a semantic the declaration lacks", Stage::Vertex,
         "float4 vs(float3 p : POSITION, float2 uv : TEXCOORD5) : SV_Position { return float4(p.xy + uv, 0, "
         "1); }",
         "the vertex input TEXCOORD5 is not in the vertex declaration"},
        {"bone indices read as floats", Stage::Vertex,
         "float4 vs(float3 p : POSITION, float4 b : BLENDINDICES) : SV_Position { return float4(p, b.x); }",
         "the vertex input BLENDINDICES0 is read as floats; the vertex declaration gives integers"},
        {"a constant buffer nobody fills", Stage::Pixel,
         "cbuffer Extra : register(b2) { float4 c; }; float4 ps() : SV_Target { return c; }",
         "constant buffer b2 is not one the engine fills for it"},
        {"a block larger than the engine's buffer", Stage::Pixel,
         "cbuffer P : register(b0) { float4 a[12]; float4x4 m; }; float4 ps() : SV_Target { return a[1] + "
         "m[0]; }",
         "constant buffer b0 holds 256 bytes, more than the engine's 208"},
        {"a texture beyond the stages", Stage::Pixel,
         "Texture2D t : register(t9); SamplerState s : register(s0);"
         "float4 ps(float4 p : SV_Position) : SV_Target { return t.Sample(s, p.xy); }",
         "a texture register beyond t7, which has no texture stage"},
        {"one texture under two samplers", Stage::Pixel,
         "Texture2D t : register(t0); SamplerState a : register(s0); SamplerState b : register(s1);"
         "float4 ps(float4 p : SV_Position) : SV_Target { return t.Sample(a, p.xy) + t.Sample(b, p.yx); }",
         "texture t0 is sampled with two samplers"},
        {"an unordered-access view", Stage::Pixel,
         "RWTexture2D<float4> u : register(u1);"
         "float4 ps(float4 p : SV_Position) : SV_Target { u[uint2(p.xy)] = 1; return 0; }",
         "it uses unordered-access views or other resources OpenGL 3.3 does not have"},
    };
    for (const Case& c : cases) {
        std::string glsl;
        std::string log;
        // The stage picks the plan here and the entry point below; a case whose function is not
        // named vs or ps to match would fail for a missing entry point instead of its own reason.
        const SBindingPlan plan = c.stage == Stage::Vertex ? MeshVertexPlan() : PixelPlan();
        EXPECT_FALSE(platform::shader::TranslateHlsl(c.source, c.stage == Stage::Vertex ? "vs" : "ps", plan,
                                                     glsl, log))
            << c.what;
        EXPECT_EQ(log, c.reason) << c.what;
        // glsl starts empty in each round, so this shows that a refused shader leaves no partial
        // text behind.
        EXPECT_TRUE(glsl.empty()) << c.what;
    }
}

TEST(ShaderTranslator, HlslThatDoesNotCompileGivesTheCompilersLog)
{
    std::string glsl;
    std::string log;
    EXPECT_FALSE(platform::shader::TranslateHlsl("float4 ps() : SV_Target { return undeclared; }", "ps",
                                                 PixelPlan(), glsl, log));
    EXPECT_TRUE(Contains(log, "undeclared")) << log;
    // This source is valid by itself, but its function is main: the entry point asked for must
    // exist, with no falling back to another.
    EXPECT_FALSE(platform::shader::TranslateHlsl("float4 main() : SV_Target { return 0; }", "ps", PixelPlan(),
                                                 glsl, log));
    EXPECT_TRUE(Contains(log, "Entry point not found")) << log;
}

// The development folder's text is the option lines, "shader_vs_output.fx" and the main file: a message
// names the file and the line a developer finds it on, not the line of the text put together.
TEST(ShaderTranslator, HlslMessagesNameThePieceAndItsOwnLine)
{
    using platform::shader::SSourcePart;
    std::string options;
    for (int i = 0; i < 17; ++i) {
        options += "static int nOption" + std::to_string(i) + "\t= 0;\r\n";
    }
    // Nine lines, the last one running on into the main file when `open` is set.
    const auto output = [](const std::string& last) {
        std::string text = "// the stages' hand-over\r\n";
        for (int i = 2; i <= 8; ++i) {
            text += "static const float4 Hand" + std::to_string(i) + " = 0;\r\n";
        }
        return text + last;
    };
    // `bad` on line `at` of forty lines, the rest comments.
    const auto main = [](int at, const std::string& bad, const std::string& first = "// line 1\r\n") {
        std::string text = first;
        for (int line = 2; line <= 40; ++line) {
            text += line == at ? bad + "\r\n" : "// line " + std::to_string(line) + "\r\n";
        }
        return text + "float4 ps() : SV_Target { return Colour; }\r\n";
    };
    // For the case whose error lies elsewhere: it defines Colour, so the main file adds no error
    // of its own.
    const std::string good = "static const float4 Colour = 1;";
    struct Case {
        const char* what;
        std::vector<SSourcePart> parts;
        const char* expected;  // in the log; empty: it compiles
    };
    const Case cases[] = {
        {"an error on line 40 of the main file, 66 of the whole text",
         {{"(option lines)", options},
          {"shader_vs_output.fx", output("\r\n")},
          {"Shader_PS.fx", main(40, "static const float4 Colour = undeclared;")}},
         "ERROR: Shader_PS.fx:40: 'undeclared'"},
        {"an error in the hand-over file",
         {{"(option lines)", options},
          {"shader_vs_output.fx", output("static const float4 Broken = missing;\r\n")},
          {"Shader_PS.fx", main(2, good)}},
         "ERROR: shader_vs_output.fx:9: 'missing'"},
        {"a line running on from one file into the next",
         {{"(option lines)", options},
          {"shader_vs_output.fx", output("static const float4 Col")},
          {"Shader_PS.fx", main(5, "// nothing", "our = 1;\r\n")}},
         ""},
        {"an error after a line that ran on",
         {{"(option lines)", options},
          {"shader_vs_output.fx", output("static const float4 Col")},
          {"Shader_PS.fx", main(7, "float4 Other = undeclared;", "our = 1;\r\n")}},
         "ERROR: Shader_PS.fx:7: 'undeclared'"},
        {"pieces without names",
         {{"", options}, {"", output("\r\n")}, {"", main(40, "static const float4 Colour = undeclared;")}},
         "ERROR: 2:40: 'undeclared'"},
    };
    for (const Case& c : cases) {
        std::string glsl;
        std::string log;
        const bool compiled = platform::shader::TranslateHlsl(c.parts, "ps", PixelPlan(), glsl, log);
        if (*c.expected == '\0') {
            EXPECT_TRUE(compiled) << c.what << ": " << log;
            EXPECT_TRUE(Contains(glsl, "void main()")) << c.what;
            continue;
        }
        EXPECT_FALSE(compiled) << c.what;
        // Only a part of the log is matched, as the compiler may add words after the quoted name.
        EXPECT_TRUE(Contains(log, c.expected)) << c.what << ": " << log;
        EXPECT_FALSE(Contains(log, ":66:")) << c.what << ": " << log;
    }
}

TEST(ShaderTranslator, ByteCodeThatIsNoShaderIsRefused)
{
    // There are bytes to read here, so the refusal has to come from what they hold, not from
    // missing input as in the second call.
    const std::vector<uint8_t> junk(64, 0xAB);
    std::string glsl;
    std::string reason;
    EXPECT_FALSE(platform::shader::TranslateByteCode(junk.data(), junk.size(), PixelPlan(), glsl, reason));
    EXPECT_FALSE(reason.empty());
    EXPECT_FALSE(platform::shader::TranslateByteCode(nullptr, 0, PixelPlan(), glsl, reason));
    // reason still holds the first refusal's text when the second call starts; the exact match
    // shows that it is replaced, not added to.
    EXPECT_EQ(reason, "no byte code");
}

TEST(ShaderTranslator, SemanticsSplitIntoNameAndIndex)
{
    struct Case {
        const char* text;
        const char* name;
        uint32_t index;
    };
    // The name comes back in capitals, so it can match a plan's names whatever the shader's
    // spelling. The index is the whole run of digits at the end (color12 gives 12, not 2) and 0
    // when there is none.
    const Case cases[] = {{"TEXCOORD1", "TEXCOORD", 1},
                          {"Position", "POSITION", 0},
                          {"color12", "COLOR", 12},
                          {"SV_Target0", "SV_TARGET", 0}};
    for (const Case& c : cases) {
        const SSemantic semantic = platform::shader::ParseSemantic(c.text);
        EXPECT_EQ(semantic.name, c.name) << c.text;
        EXPECT_EQ(semantic.index, c.index) << c.text;
    }
}

}  // namespace
