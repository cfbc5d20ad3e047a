/*
 * Builds a fixed set of small vertex and pixel shaders, each in two hand-written forms: HLSL
 * source text and an instruction stream that is written out as DXBC. For each shader one function
 * assembles the resources, signatures and program, and a second composes the HLSL and passes both
 * to Finish, which makes the final record. The constant buffer descriptions feed both forms, so
 * names and sizes come from one place. The instructions and the HLSL bodies are not derived from
 * each other, so a change to one needs the same change in the other. Register numbers must also
 * agree between a signature, its declarations and the instructions.
 */
#include "game_shader_fixtures.h"

#include <utility>

namespace gameshaders {

namespace {

using dxbcasm::BindConstantBuffer;
using dxbcasm::BindSampler;
using dxbcasm::BindTexture2D;
using dxbcasm::CB;
using dxbcasm::ConstantBuffer;
using dxbcasm::Float4;
using dxbcasm::Float4x4;
using dxbcasm::Imm;
using dxbcasm::ImmU;
using dxbcasm::InputElement;
using dxbcasm::Null;
using dxbcasm::O;
using dxbcasm::OutputElement;
using dxbcasm::ProgramWriter;
using dxbcasm::R;
using dxbcasm::S;
using dxbcasm::ShaderType;
using dxbcasm::T;
using dxbcasm::V;

// ---- The constant buffers, one description for the RDEF and the HLSL text.

ConstantBuffer DrawConstantsBuffer()
{
    // The draw constants count registers, and a register is 16 bytes, hence the factor on each
    // offset. HlslBuffer writes no offsets, so the list must stay in register order and without
    // gaps for the HLSL packing to arrive at the same places.
    return {"DrawConstants",
            draw::kBytes,
            {Float4x4("World", 16 * draw::kWorld), Float4x4("WorldView", 16 * draw::kWorldView),
             Float4x4("WorldViewProjection", 16 * draw::kWorldViewProjection),
             Float4x4("WorldShadow", 16 * draw::kWorldShadow),
             Float4x4("WorldViewProjectionTexture", 16 * draw::kWorldViewProjectionTexture),
             Float4("DrawColour", 16 * draw::kColour), Float4("AddColour", 16 * draw::kAddColour),
             Float4("UVScroll", 16 * draw::kUVScroll), Float4("SceneValues", 16 * draw::kSceneValues)}};
}

// The bones lie in one flat float4 array rather than an array of structs. The skinned shader finds
// a bone by multiplying its index by a literal 3, in the instructions and in the HLSL, so
// bones::kRegistersPerBone has to stay equal to that.
ConstantBuffer BonePaletteBuffer()
{
    return {"BonePalette",
            bones::kBytes,
            {Float4("Bones", 0, static_cast<uint16_t>(bones::kBones * bones::kRegistersPerBone))}};
}

// One flat matrix array for the whole draw: block n begins at element n * 5, so block 2 begins at
// matrix 10, which is register 40.
ConstantBuffer InstanceConstantsBuffer()
{
    // Five matrices per block, as DrawConstants' first five.
    return {"InstanceConstants",
            instances::kBytes,
            {Float4x4("Instances", 0, static_cast<uint16_t>(instances::kBlocks * 5))}};
}

ConstantBuffer PixelConstantsBuffer()
{
    // The mesh pixel shader reads only LightColour1, but the whole layout is described. What
    // stands before that variable decides where HLSL places it: one float4 precedes it, so it
    // falls in register 1.
    return {
        "PixelConstants",
        pixel::kBytes,
        {Float4("LightDirection", 16 * pixel::kLightDirection),
         Float4("LightColour1", 16 * pixel::kLightColour1), Float4("LightColour2", 16 * pixel::kLightColour2),
         Float4("LightColour3", 16 * pixel::kLightColour3), Float4("ToneCurve", 16 * pixel::kToneCurve),
         Float4("ToneTerms", 16 * pixel::kToneTerms), Float4("Camera", 16 * pixel::kCamera),
         Float4("TextureFactors", 16 * pixel::kTextureFactors), Float4("Surface", 16 * pixel::kSurface),
         Float4("Shadow", 16 * pixel::kShadow), Float4("Specular", 16 * pixel::kSpecular),
         Float4("SoftFog", 16 * pixel::kSoftFog), Float4("Flags", 16 * pixel::kFlags)}};
}

ConstantBuffer ShadowMatrixBuffer()
{
    return {"ShadowMatrix", shadow::kMatrixBytes, {Float4x4("WorldViewProjection", 0)}};
}

ConstantBuffer AlphaReferenceBuffer()
{
    return {"AlphaReference", shadow::kAlphaReferenceBytes, {Float4("Reference", 0)}};
}

ConstantBuffer FilterToScreenBuffer()
{
    return {"FilterToScreen", filter::kToScreenBytes, {Float4("ToScreen", 0)}};
}

ConstantBuffer FilterConstantsBuffer()
{
    return {"FilterConstants",
            filter::kConstantsBytes,
            {Float4("Taps", 0, static_cast<uint16_t>(filter::kConstantsRegisters))}};
}

// Writes the cbuffer declaration for a described buffer. Variables are placed by their order
// alone, since no packoffset is written. Both types used here fill whole registers, so a float4
// that follows a single float4x4 at register 0 lands in register 4.
std::string HlslBuffer(const ConstantBuffer& buffer, uint32_t slot)
{
    std::string text = "cbuffer " + buffer.name + " : register(b" + std::to_string(slot) + ")\n{\n";
    for (const dxbcasm::Variable& variable : buffer.variables) {
        // There are only two outcomes: whatever is not a column matrix is written as float4. A
        // variable of another type in a buffer description would need its own case here.
        text += variable.typeClass == dxbcasm::kClassMatrixColumns ? "    float4x4 " : "    float4 ";
        text += variable.name;
        // An element count of 0 marks a plain variable, which gets no brackets. An array of 12
        // named Bones becomes "float4 Bones[12];".
        if (variable.elements != 0) {
            text += "[" + std::to_string(variable.elements) + "]";
        }
        text += ";\n";
    }
    return text + "};\n";
}

// Slot 0 here has to match the BindTexture2D, BindSampler, DclTexture2D and DclSampler calls of
// the pixel shaders that use this text.
const char* const kStageZero = "Texture2D Texture0 : register(t0);\nSamplerState Sampler0 : register(s0);\n";

// What the mesh vertex shaders hand the pixel shader.
std::vector<dxbcasm::SignatureElement> MeshVertexOutputs()
{
    // The register numbers matter to the mesh pixel shader, whose input signature repeats them:
    // position in 0, texture coordinate in 1. kMeshVertexOutput is the same layout as HLSL and
    // must change along with it.
    return {OutputElement("SV_Position", 0, 0, "xyzw", dxbcasm::kComponentFloat, dxbcasm::kSvPosition),
            OutputElement("TEXCOORD", 0, 1, "xy")};
}

const char* const kMeshVertexOutput =
    "struct VSOutput\n{\n    float4 Position : SV_Position;\n    float2 TexCoord : TEXCOORD0;\n};\n";

// dcl_globalFlags, the draw constants and the position and texture-coordinate registers that (a), (c) and
// (d) share.
void MeshVertexHead(ProgramWriter& p)
{
    // Only the flags are written here. The constant buffers differ between the three shaders, so
    // each declares its own between this call and MeshVertexRegisters.
    p.DclGlobalFlags(dxbcasm::kRefactoringAllowed);
}

// Declares v0 and v1 as the callers' input signatures list them. Further inputs, such as the bone
// indices or the instance id, are declared by the caller from register 2 on.
void MeshVertexRegisters(ProgramWriter& p)
{
    p.DclInput(0, "xyz");
    p.DclInput(1, "xy");
}

void MeshVertexOutputDeclarations(ProgramWriter& p)
{
    p.DclOutputSiv(0, "xyzw", dxbcasm::kSvPosition);
    p.DclOutput(1, "xy");
}

// o0 = position × the matrix at registers base .. base + 3 of cbN (relative to r[relative].x when given).
void TransformToOutput(ProgramWriter& p, const dxbcasm::Operand& position, uint32_t slot, uint32_t base,
                       const dxbcasm::Operand* relative = nullptr)
{
    // With column matrices each register holds one column, so a row vector times the matrix is one
    // dot product per register, and product i gives output component i. This is what mul(vector,
    // matrix) means in the HLSL text. The position needs a valid w, since dp4 reads four
    // components.
    const char* components[4] = {"x", "y", "z", "w"};
    for (uint32_t i = 0; i < 4; ++i) {
        // The relative form adds the run-time index to base + i. With an index of 40 and i = 1 it
        // reads register 40 + base + 1.
        const dxbcasm::Operand row = relative != nullptr ? CB(slot, *relative, base + i) : CB(slot, base + i);
        p.Dp4(O(0).Mask(components[i]), position, row);
    }
}

// Turns the assembled parts and the HLSL text into the finished record. The stage flag comes from
// the program itself, but the profile is taken as given, so "vs_4_0" or "ps_5_0" must match the
// type and version the caller gave its ProgramWriter.
SGameShader Finish(std::string name, uint32_t key, std::string profile, std::string hlsl,
                   const SGameShaderParts& parts)
{
    SGameShader shader;
    shader.name = std::move(name);
    shader.key = key;
    shader.vertex = parts.program.Type() == ShaderType::Vertex;
    shader.profile = std::move(profile);
    shader.hlsl = std::move(hlsl);
    shader.dxbc = dxbcasm::WriteShader(parts.parts, parts.program);
    return shader;
}

}  // namespace

// ---- (a) mesh vertex shader

SGameShaderParts MeshVertexShaderParts()
{
    SGameShaderParts out;
    out.parts.resources.buffers = {DrawConstantsBuffer()};
    out.parts.resources.bindings = {BindConstantBuffer("DrawConstants", draw::kSlot)};
    out.parts.inputs = {InputElement("POSITION", 0, 0, "xyz"), InputElement("TEXCOORD", 0, 1, "xy")};
    out.parts.outputs = MeshVertexOutputs();
    // p refers to the program inside out, so what is written through it below is part of the
    // returned value. The assignment comes first because it replaces whatever program out held.
    ProgramWriter& p = out.program = ProgramWriter(ShaderType::Vertex, 4, 0);
    MeshVertexHead(p);
    // The declaration counts registers while the buffer description counts bytes, hence the
    // division by 16.
    p.DclConstantBuffer(draw::kSlot, draw::kBytes / 16);
    MeshVertexRegisters(p);
    MeshVertexOutputDeclarations(p);
    p.DclTemps(1);
    p.Mov(R(0).Mask("xyz"), V(0).Swizzle("xyzx"));
    // The vertex supplies only xyz. Setting w to 1 makes the fourth element of each matrix column,
    // the translation, count in full; with 0 the mesh would ignore it.
    p.Mov(R(0).Mask("w"), Imm(1.0f));
    TransformToOutput(p, R(0), draw::kSlot, draw::kWorldViewProjection);
    // A swizzle names four components, but the mask keeps only the first two, so the trailing "xx"
    // is filler.
    p.Mov(O(1).Mask("xy"), V(1).Swizzle("xyxx"));
    p.Ret();
    return out;
}

// The HLSL twin of MeshVertexShaderParts. The float4(input.Position, 1.0) here corresponds to the
// two moves into r0 there, and the mul to the four dot products of TransformToOutput.
SGameShader MeshVertexShader()
{
    const std::string hlsl = HlslBuffer(DrawConstantsBuffer(), draw::kSlot) +
                             "struct VSInput\n{\n    float3 Position : POSITION;\n"
                             "    float2 TexCoord : TEXCOORD0;\n};\n" +
                             kMeshVertexOutput +
                             "VSOutput main(VSInput input)\n{\n    VSOutput output;\n"
                             "    output.Position = mul(float4(input.Position, 1.0), WorldViewProjection);\n"
                             "    output.TexCoord = input.TexCoord;\n    return output;\n}\n";
    return Finish("mesh_vs", kMeshVertexKey, "vs_4_0", hlsl, MeshVertexShaderParts());
}

// ---- (b) mesh pixel shader

SGameShaderParts MeshPixelShaderParts()
{
    SGameShaderParts out;
    out.parts.resources.buffers = {PixelConstantsBuffer()};
    out.parts.resources.bindings = {BindSampler("Sampler0", 0), BindTexture2D("Texture0", 0),
                                    BindConstantBuffer("PixelConstants", pixel::kSlot)};
    // The position stays in the signature so that it lines up with the vertex shader's outputs.
    // Its read mask is cleared and it has no DclInputPs, because no instruction uses v0.
    dxbcasm::SignatureElement position =
        InputElement("SV_Position", 0, 0, "xyzw", dxbcasm::kComponentFloat, dxbcasm::kSvPosition);
    position.readWriteMask = 0;  // not read
    out.parts.inputs = {position, InputElement("TEXCOORD", 0, 1, "xy")};
    out.parts.outputs = {OutputElement("SV_Target", 0, 0, "xyzw")};
    ProgramWriter& p = out.program = ProgramWriter(ShaderType::Pixel, 4, 0);
    p.DclGlobalFlags(dxbcasm::kRefactoringAllowed);
    p.DclConstantBuffer(pixel::kSlot, pixel::kBytes / 16);
    p.DclSampler(0);
    p.DclTexture2D(0);
    p.DclInputPs(1, "xy");
    p.DclOutput(0, "xyzw");
    p.DclTemps(1);
    p.Sample(R(0), V(1).Swizzle("xyxx"), T(0), S(0));
    // Only the colour is multiplied by the light; alpha is copied unchanged by the next
    // instruction. A texel of (0.5, 0.5, 0.5, 0.8) under a light of (1, 0.5, 0) gives (0.5, 0.25,
    // 0, 0.8).
    p.Mul(O(0).Mask("xyz"), R(0).Swizzle("xyzx"), CB(pixel::kSlot, pixel::kLightColour1).Swizzle("xyzx"));
    p.Mov(O(0).Mask("w"), R(0).Swizzle("w"));
    p.Ret();
    return out;
}

SGameShader MeshPixelShader()
{
    const std::string hlsl = HlslBuffer(PixelConstantsBuffer(), pixel::kSlot) + kStageZero +
                             "struct PSInput\n{\n    float4 Position : SV_Position;\n"
                             "    float2 TexCoord : TEXCOORD0;\n};\n"
                             "float4 main(PSInput input) : SV_Target\n{\n"
                             "    float4 texel = Texture0.Sample(Sampler0, input.TexCoord);\n"
                             "    return float4(texel.rgb * LightColour1.rgb, texel.a);\n}\n";
    return Finish("mesh_ps", kMeshPixelKey, "ps_4_0", hlsl, MeshPixelShaderParts());
}

// ---- (c) skinned vertex shader

SGameShaderParts SkinnedVertexShaderParts()
{
    SGameShaderParts out;
    out.parts.resources.buffers = {DrawConstantsBuffer(), BonePaletteBuffer()};
    out.parts.resources.bindings = {BindConstantBuffer("DrawConstants", draw::kSlot),
                                    BindConstantBuffer("BonePalette", bones::kSlot)};
    out.parts.inputs = {InputElement("POSITION", 0, 0, "xyz"), InputElement("TEXCOORD", 0, 1, "xy"),
                        InputElement("BLENDINDICES", 0, 2, "xyzw", dxbcasm::kComponentUint),
                        InputElement("BLENDWEIGHT", 0, 3, "xyzw")};
    out.parts.outputs = MeshVertexOutputs();
    ProgramWriter& p = out.program = ProgramWriter(ShaderType::Vertex, 4, 0);
    MeshVertexHead(p);
    p.DclConstantBuffer(draw::kSlot, draw::kBytes / 16);
    // The extra argument is given for the buffers read at a run-time index, this one and
    // InstanceConstants. The draw constants are read at fixed registers and go without it.
    p.DclConstantBuffer(bones::kSlot, bones::kBytes / 16, true);
    MeshVertexRegisters(p);
    p.DclInput(2, "xyzw");
    p.DclInput(3, "xyzw");
    MeshVertexOutputDeclarations(p);
    // r0 holds the position, r1 the four palette offsets, r2 one bone's transformed position and
    // r3 the weighted sum. The count must cover the highest register used.
    p.DclTemps(4);
    p.Mov(R(0).Mask("xyz"), V(0).Swizzle("xyzx"));
    p.Mov(R(0).Mask("w"), Imm(1.0f));
    // r1 = the first palette register of each bone: index × 3.
    p.Imul(Null(), R(1), V(2), ImmU(3, 3, 3, 3));
    const char bone[4] = {'x', 'y', 'z', 'w'};
    // Each bone is three rows of a 3 by 4 matrix, and a dot product with (x, y, z, 1) gives one
    // coordinate per row. A bone index of 5 reads registers 15, 16 and 17.
    for (int k = 0; k < 4; ++k) {
        const dxbcasm::Operand base = R(1).Select(bone[k]);
        p.Dp4(R(2).Mask("x"), R(0), CB(bones::kSlot, base, 0));
        p.Dp4(R(2).Mask("y"), R(0), CB(bones::kSlot, base, 1));
        p.Dp4(R(2).Mask("z"), R(0), CB(bones::kSlot, base, 2));
        const dxbcasm::Operand weight = V(3).Swizzle(std::string(1, bone[k]));
        // The first bone sets r3 and the others add to it, because a temporary register has no
        // defined value before its first write. The weights are used as given: if they add up to
        // less than 1, the point is drawn towards the origin.
        if (k == 0) {
            p.Mul(R(3).Mask("xyz"), R(2).Swizzle("xyzx"), weight);
        } else {
            p.Mad(R(3).Mask("xyz"), R(2).Swizzle("xyzx"), weight, R(3).Swizzle("xyzx"));
        }
    }
    // Only xyz was blended, so w is set to 1 again before the projection, whatever the weights add
    // up to.
    p.Mov(R(3).Mask("w"), Imm(1.0f));
    TransformToOutput(p, R(3), draw::kSlot, draw::kWorldViewProjection);
    p.Mov(O(1).Mask("xy"), V(1).Swizzle("xyxx"));
    p.Ret();
    return out;
}

SGameShader SkinnedVertexShader()
{
    const std::string hlsl =
        HlslBuffer(DrawConstantsBuffer(), draw::kSlot) + HlslBuffer(BonePaletteBuffer(), bones::kSlot) +
        "struct VSInput\n{\n    float3 Position : POSITION;\n    float2 TexCoord : TEXCOORD0;\n"
        "    uint4 BlendIndices : BLENDINDICES0;\n    float4 BlendWeights : BLENDWEIGHT0;\n};\n" +
        kMeshVertexOutput +
        "float3 Skin(uint bone, float4 position)\n{\n    uint b = bone * 3;\n"
        "    return float3(dot(position, Bones[b]), dot(position, Bones[b + 1]), dot(position, Bones[b + "
        "2]));\n"
        "}\n"
        "VSOutput main(VSInput input)\n{\n    VSOutput output;\n"
        "    float4 position = float4(input.Position, 1.0);\n"
        "    float3 skinned = Skin(input.BlendIndices.x, position) * input.BlendWeights.x;\n"
        "    skinned += Skin(input.BlendIndices.y, position) * input.BlendWeights.y;\n"
        "    skinned += Skin(input.BlendIndices.z, position) * input.BlendWeights.z;\n"
        "    skinned += Skin(input.BlendIndices.w, position) * input.BlendWeights.w;\n"
        "    output.Position = mul(float4(skinned, 1.0), WorldViewProjection);\n"
        "    output.TexCoord = input.TexCoord;\n    return output;\n}\n";
    return Finish("skinned_vs", kSkinnedVertexKey, "vs_4_0", hlsl, SkinnedVertexShaderParts());
}

// ---- (d) instanced vertex shader

SGameShaderParts InstancedVertexShaderParts()
{
    SGameShaderParts out;
    out.parts.resources.buffers = {InstanceConstantsBuffer()};
    out.parts.resources.bindings = {BindConstantBuffer("InstanceConstants", instances::kSlot)};
    out.parts.inputs = {
        InputElement("POSITION", 0, 0, "xyz"), InputElement("TEXCOORD", 0, 1, "xy"),
        InputElement("SV_InstanceID", 0, 2, "x", dxbcasm::kComponentUint, dxbcasm::kSvInstanceId)};
    out.parts.outputs = MeshVertexOutputs();
    ProgramWriter& p = out.program = ProgramWriter(ShaderType::Vertex, 4, 0);
    MeshVertexHead(p);
    // The block index is not clamped, so a draw must stay within instances::kBlocks instances.
    p.DclConstantBuffer(instances::kSlot, instances::kBytes / 16, true);
    MeshVertexRegisters(p);
    // The instance id is generated by the input assembler rather than read from a vertex buffer,
    // so it has its own declaration and carries the system value name in the signature too.
    p.DclInputSgv(2, "x", dxbcasm::kSvInstanceId);
    MeshVertexOutputDeclarations(p);
    p.DclTemps(2);
    p.Mov(R(0).Mask("xyz"), V(0).Swizzle("xyzx"));
    p.Mov(R(0).Mask("w"), Imm(1.0f));
    // r1.x = the instance's block: 20 registers each.
    p.Imul(Null(), R(1).Mask("x"), V(2).Swizzle("x"), ImmU(instances::kBlockRegisters));
    const dxbcasm::Operand block = R(1).Select('x');
    // The matrix has the same register within a block as in DrawConstants, so the same constant
    // serves as base. The HLSL picks matrix 2 of the block, which begins at its register 8; the
    // two forms agree only while draw::kWorldViewProjection has that value.
    TransformToOutput(p, R(0), instances::kSlot, draw::kWorldViewProjection, &block);
    p.Mov(O(1).Mask("xy"), V(1).Swizzle("xyxx"));
    p.Ret();
    return out;
}

SGameShader InstancedVertexShader()
{
    const std::string hlsl = HlslBuffer(InstanceConstantsBuffer(), instances::kSlot) +
                             "struct VSInput\n{\n    float3 Position : POSITION;\n"
                             "    float2 TexCoord : TEXCOORD0;\n    uint InstanceId : SV_InstanceID;\n};\n" +
                             kMeshVertexOutput +
                             "VSOutput main(VSInput input)\n{\n    VSOutput output;\n"
                             "    float4x4 worldViewProjection = Instances[input.InstanceId * 5 + 2];\n"
                             "    output.Position = mul(float4(input.Position, 1.0), worldViewProjection);\n"
                             "    output.TexCoord = input.TexCoord;\n    return output;\n}\n";
    return Finish("instanced_vs", kInstancedVertexKey, "vs_4_0", hlsl, InstancedVertexShaderParts());
}

// ---- (e) shadow map

SGameShaderParts ShadowMapVertexShaderParts()
{
    SGameShaderParts out;
    out.parts.resources.buffers = {ShadowMatrixBuffer()};
    out.parts.resources.bindings = {BindConstantBuffer("ShadowMatrix", shadow::kMatrixSlot)};
    out.parts.inputs = {InputElement("POSITION", 0, 0, "xyz"), InputElement("TEXCOORD", 0, 1, "xy")};
    out.parts.outputs = {
        OutputElement("SV_Position", 0, 0, "xyzw", dxbcasm::kComponentFloat, dxbcasm::kSvPosition),
        OutputElement("TEXCOORD", 0, 1, "xy"), OutputElement("TEXCOORD", 1, 2, "x")};
    ProgramWriter& p = out.program = ProgramWriter(ShaderType::Vertex, 4, 0);
    p.DclGlobalFlags(dxbcasm::kRefactoringAllowed);
    p.DclConstantBuffer(shadow::kMatrixSlot, shadow::kMatrixBytes / 16);
    p.DclInput(0, "xyz");
    p.DclInput(1, "xy");
    p.DclOutputSiv(0, "xyzw", dxbcasm::kSvPosition);
    p.DclOutput(1, "xy");
    p.DclOutput(2, "x");
    p.DclTemps(2);
    p.Mov(R(0).Mask("xyz"), V(0).Swizzle("xyzx"));
    p.Mov(R(0).Mask("w"), Imm(1.0f));
    const char* components[4] = {"x", "y", "z", "w"};
    // The transform goes into r1 rather than straight to the output as in TransformToOutput, since
    // z is still to be clamped and then read again with w, and a shader of this model cannot read
    // its output registers back.
    for (uint32_t i = 0; i < 4; ++i) {
        p.Dp4(R(1).Mask(components[i]), R(0), CB(shadow::kMatrixSlot, i));
    }
    // Clamping z to 0 puts geometry in front of the near plane onto it instead of having it
    // clipped away. It comes before both uses of z, so the position and the written depth agree: z
    // = -0.5 gives depth 0, and z = 1 with w = 2 gives 0.5.
    p.Max(R(1).Mask("z"), R(1).Swizzle("z"), Imm(0.0f));
    p.Mov(O(0), R(1));
    p.Mov(O(1).Mask("xy"), V(1).Swizzle("xyxx"));
    p.Div(O(2).Mask("x"), R(1).Swizzle("z"), R(1).Swizzle("w"));
    p.Ret();
    return out;
}

SGameShader ShadowMapVertexShader()
{
    const std::string hlsl =
        HlslBuffer(ShadowMatrixBuffer(), shadow::kMatrixSlot) +
        "struct VSInput\n{\n    float3 Position : POSITION;\n    float2 TexCoord : TEXCOORD0;\n};\n"
        "struct VSOutput\n{\n    float4 Position : SV_Position;\n    float2 TexCoord : TEXCOORD0;\n"
        "    float Depth : TEXCOORD1;\n};\n"
        "VSOutput main(VSInput input)\n{\n    VSOutput output;\n"
        "    float4 clip = mul(float4(input.Position, 1.0), WorldViewProjection);\n"
        "    clip.z = max(clip.z, 0.0);\n    output.Position = clip;\n"
        "    output.TexCoord = input.TexCoord;\n    output.Depth = clip.z / clip.w;\n    return output;\n}\n";
    return Finish("shadowmap_vs", kShadowMapVertexKey, "vs_4_0", hlsl, ShadowMapVertexShaderParts());
}

SGameShaderParts ShadowMapPixelShaderParts()
{
    SGameShaderParts out;
    out.parts.resources.buffers = {AlphaReferenceBuffer()};
    out.parts.resources.bindings = {BindSampler("Sampler0", 0), BindTexture2D("Texture0", 0),
                                    BindConstantBuffer("AlphaReference", shadow::kAlphaReferenceSlot)};
    // As in the mesh pixel shader, the position is listed but not read. The texture coordinate in
    // register 1 and the depth in register 2 match the outputs of ShadowMapVertexShaderParts.
    dxbcasm::SignatureElement position =
        InputElement("SV_Position", 0, 0, "xyzw", dxbcasm::kComponentFloat, dxbcasm::kSvPosition);
    position.readWriteMask = 0;
    out.parts.inputs = {position, InputElement("TEXCOORD", 0, 1, "xy"), InputElement("TEXCOORD", 1, 2, "x")};
    out.parts.outputs = {OutputElement("SV_Target", 0, 0, "xyzw")};
    ProgramWriter& p = out.program = ProgramWriter(ShaderType::Pixel, 4, 0);
    p.DclGlobalFlags(dxbcasm::kRefactoringAllowed);
    p.DclConstantBuffer(shadow::kAlphaReferenceSlot, 1);
    p.DclSampler(0);
    p.DclTexture2D(0);
    p.DclInputPs(1, "xy");
    p.DclInputPs(2, "x");
    p.DclOutput(0, "xyzw");
    p.DclTemps(1);
    p.Sample(R(0), V(1).Swizzle("xyxx"), T(0), S(0));
    // Overwrites the texel's red with the result of the comparison, which is possible because only
    // its alpha is needed. The test is strict: with a reference of 0.5, an alpha of 0.25 is
    // dropped and one of exactly 0.5 is kept.
    p.Lt(R(0).Mask("x"), R(0).Swizzle("w"), CB(shadow::kAlphaReferenceSlot, 0).Swizzle("x"));
    // The true asks for a discard when the value is not zero, and a comparison that holds sets its
    // bits. This matches the HLSL, which discards when alpha is less than the reference.
    p.Discard(R(0).Swizzle("x"), true);
    // The depth goes to all three colour channels, and w is filled with 1 so that the whole output
    // is written.
    p.Mov(O(0).Mask("xyz"), V(2).Swizzle("x"));
    p.Mov(O(0).Mask("w"), Imm(1.0f));
    p.Ret();
    return out;
}

SGameShader ShadowMapPixelShader()
{
    const std::string hlsl = HlslBuffer(AlphaReferenceBuffer(), shadow::kAlphaReferenceSlot) + kStageZero +
                             "struct PSInput\n{\n    float4 Position : SV_Position;\n"
                             "    float2 TexCoord : TEXCOORD0;\n    float Depth : TEXCOORD1;\n};\n"
                             "float4 main(PSInput input) : SV_Target\n{\n"
                             "    float4 texel = Texture0.Sample(Sampler0, input.TexCoord);\n"
                             "    if (texel.a < Reference.x) {\n        discard;\n    }\n"
                             "    return float4(input.Depth, input.Depth, input.Depth, 1.0);\n}\n";
    return Finish("shadowmap_ps", kShadowMapPixelKey, "ps_4_0", hlsl, ShadowMapPixelShaderParts());
}

// ---- (f) filter (model 5.0)

SGameShaderParts FilterVertexShaderParts()
{
    SGameShaderParts out;
    out.parts.resources.buffers = {FilterToScreenBuffer()};
    out.parts.resources.bindings = {BindConstantBuffer("FilterToScreen", filter::kToScreenSlot)};
    out.parts.inputs = {InputElement("POSITION", 0, 0, "xyzw"), InputElement("COLOR", 0, 1, "xyzw"),
                        InputElement("TEXCOORD", 0, 2, "xy")};
    out.parts.outputs = {
        OutputElement("SV_Position", 0, 0, "xyzw", dxbcasm::kComponentFloat, dxbcasm::kSvPosition),
        OutputElement("COLOR", 0, 1, "xyzw"), OutputElement("TEXCOORD", 0, 2, "xy")};
    ProgramWriter& p = out.program = ProgramWriter(ShaderType::Vertex, 5, 0);
    p.DclGlobalFlags(dxbcasm::kRefactoringAllowed);
    p.DclConstantBuffer(filter::kToScreenSlot, 1);
    p.DclInput(0, "xyzw");
    p.DclInput(1, "xyzw");
    p.DclInput(2, "xy");
    p.DclOutputSiv(0, "xyzw", dxbcasm::kSvPosition);
    p.DclOutput(1, "xyzw");
    p.DclOutput(2, "xy");
    // Scales by ToScreen.xy and then adds ToScreen.zw. For a 640 by 480 target, ToScreen could be
    // (2/640, -2/480, -1, 1), which takes the pixel position (320, 240) to the centre (0, 0).
    p.Mad(O(0).Mask("xy"), V(0).Swizzle("xyxx"), CB(filter::kToScreenSlot, 0).Swizzle("xyxx"),
          CB(filter::kToScreenSlot, 0).Swizzle("zwzz"));
    // A swizzle is read by destination position: with the mask "zw" the third and fourth letters
    // count, so z receives z and w receives w.
    p.Mov(O(0).Mask("zw"), V(0).Swizzle("zzzw"));
    // Swaps red and blue and leaves green and alpha, as .bgra does in the HLSL. An input of (1,
    // 0.5, 0, 1) leaves as (0, 0.5, 1, 1).
    p.Mov(O(1), V(1).Swizzle("zyxw"));
    p.Mov(O(2).Mask("xy"), V(2).Swizzle("xyxx"));
    p.Ret();
    return out;
}

SGameShader FilterVertexShader()
{
    const std::string hlsl =
        HlslBuffer(FilterToScreenBuffer(), filter::kToScreenSlot) +
        "struct VSInput\n{\n    float4 Position : POSITION;\n    float4 Colour : COLOR0;\n"
        "    float2 TexCoord : TEXCOORD0;\n};\n"
        "struct VSOutput\n{\n    float4 Position : SV_Position;\n    float4 Colour : COLOR0;\n"
        "    float2 TexCoord : TEXCOORD0;\n};\n"
        "VSOutput main(VSInput input)\n{\n    VSOutput output;\n"
        "    output.Position = float4(input.Position.x * ToScreen.x + ToScreen.z,\n"
        "                             input.Position.y * ToScreen.y + ToScreen.w, input.Position.z,\n"
        "                             input.Position.w);\n"
        "    output.Colour = input.Colour.bgra;\n    output.TexCoord = input.TexCoord;\n    return "
        "output;\n}\n";
    return Finish("filter_vs", kFilterVertexKey, "vs_5_0", hlsl, FilterVertexShaderParts());
}

SGameShaderParts FilterPixelShaderParts()
{
    SGameShaderParts out;
    out.parts.resources.buffers = {FilterConstantsBuffer()};
    out.parts.resources.bindings = {BindSampler("Sampler0", 0), BindTexture2D("Texture0", 0),
                                    BindConstantBuffer("FilterConstants", filter::kConstantsSlot)};
    dxbcasm::SignatureElement position =
        InputElement("SV_Position", 0, 0, "xyzw", dxbcasm::kComponentFloat, dxbcasm::kSvPosition);
    position.readWriteMask = 0;
    // The vertex shader writes a colour that this shader does not use. It keeps its entry, with an
    // empty read mask, so that the texture coordinate stays in register 2.
    dxbcasm::SignatureElement colour = InputElement("COLOR", 0, 1, "xyzw");
    colour.readWriteMask = 0;
    out.parts.inputs = {position, colour, InputElement("TEXCOORD", 0, 2, "xy")};
    out.parts.outputs = {OutputElement("SV_Target", 0, 0, "xyzw")};
    ProgramWriter& p = out.program = ProgramWriter(ShaderType::Pixel, 5, 0);
    p.DclGlobalFlags(dxbcasm::kRefactoringAllowed);
    p.DclConstantBuffer(filter::kConstantsSlot, filter::kConstantsRegisters);
    p.DclSampler(0);
    p.DclTexture2D(0);
    p.DclInputPs(2, "xy");
    p.DclOutput(0, "xyzw");
    p.DclTemps(2);
    for (uint32_t tap = 0; tap < 3; ++tap) {
        // The first tap is sampled straight into r0, which then serves as the running sum; later
        // taps go through r1 and are added. Each sample overwrites the coordinate just computed in
        // the same register.
        const uint32_t temp = tap == 0 ? 0 : 1;
        p.Add(R(temp).Mask("xy"), V(2).Swizzle("xyxx"), CB(filter::kConstantsSlot, tap).Swizzle("xyxx"));
        p.Sample(R(temp), R(temp).Swizzle("xyxx"), T(0), S(0));
        if (tap != 0) {
            p.Add(R(0), R(0), R(1));
        }
    }
    // Makes the sum a plain mean, alpha included: samples of 0.3, 0.6 and 0.9 give 0.6. The factor
    // belongs to the loop's three taps and has to change with their number.
    p.Mul(O(0), R(0), Imm(1.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f));
    p.Ret();
    return out;
}

SGameShader FilterPixelShader()
{
    const std::string hlsl =
        HlslBuffer(FilterConstantsBuffer(), filter::kConstantsSlot) + kStageZero +
        "struct PSInput\n{\n    float4 Position : SV_Position;\n    float4 Colour : COLOR0;\n"
        "    float2 TexCoord : TEXCOORD0;\n};\n"
        "float4 main(PSInput input) : SV_Target\n{\n"
        "    float4 sum = Texture0.Sample(Sampler0, input.TexCoord + Taps[0].xy);\n"
        "    sum += Texture0.Sample(Sampler0, input.TexCoord + Taps[1].xy);\n"
        "    sum += Texture0.Sample(Sampler0, input.TexCoord + Taps[2].xy);\n"
        "    return sum * (1.0 / 3.0);\n}\n";
    return Finish("filter_ps", kFilterPixelKey, "ps_5_0", hlsl, FilterPixelShaderParts());
}

// Writes each shader anew on every call, so a caller that needs the set repeatedly should keep the
// result. A new fixture has to be added to this list by hand to be part of it.
std::vector<SGameShader> AllGameShaders()
{
    return {MeshVertexShader(),      MeshPixelShader(),      SkinnedVertexShader(), InstancedVertexShader(),
            ShadowMapVertexShader(), ShadowMapPixelShader(), FilterVertexShader(),  FilterPixelShader()};
}

}  // namespace gameshaders
