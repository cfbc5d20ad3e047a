// A game's own 3-D shaders, as "Data\\Shader.slk" and the "Shader" development folder would bring them,
// made here from source: for each fixture the DXBC container written by tools/dxbcasm's writer and the
// equivalent HLSL text (same behaviour, same registers, same semantics). They follow the engine's real
// contract: the constant buffers at the slots the mesh renderer binds them, with the fields where
// CMeshRenderer (src/graphics/mesh_renderer.cpp) writes them, and the semantics of the engine's vertex
// declarations (graphengined3d11's element codes). Each fixture carries the mesh renderer's key it stands
// for, so an archive entry of that id serves it.
//
// Registers: a constant buffer is an array of 16-byte registers; register i holds floats 4i..4i+3 of what
// the renderer writes (D3D's packing: every field below is a float4 or a float4x4, so none straddles a
// register). Matrices are written transposed by the engine, which is what HLSL's default column-major
// packing reads back as the same matrix: mul(float4(p, 1), WorldViewProjection) is the engine's row-vector
// product, and in the byte code that is dp4 against registers 8, 9, 10 and 11 of DrawConstants.
//
// The fixtures and their behaviour (p = float4(POSITION, 1); "texel" = stage 0 sampled at TEXCOORD0):
//   (a) MeshVertexShader, key 0x13 (mesh, nTexture), vs_4_0:
//       SV_Position = p × DrawConstants.WorldViewProjection; TEXCOORD0 = TEXCOORD0.
//   (b) MeshPixelShader, key 0x17 (mesh, nTexture), ps_4_0:
//       SV_Target = (texel.rgb × PixelConstants.LightColour1.rgb, texel.a)
//       (LightColour1 = light values 11, 12, 13).
//   (c) SkinnedVertexShader, key 0x4013 (mesh, nTexture, nVertexOperation), vs_4_0:
//       q.xyz = Σk BLENDWEIGHT[k] × (p·Bones[3b], p·Bones[3b+1], p·Bones[3b+2]) with b = BLENDINDICES[k],
//       q.w = 1; SV_Position = q × DrawConstants.WorldViewProjection; TEXCOORD0 passed.
//   (d) InstancedVertexShader, key 0x2000013 (mesh, nTexture, DRAWINSTANCING), vs_4_0:
//       SV_Position = p × the WorldViewProjection of instance block SV_InstanceID of InstanceConstants
//       (registers 20 × id + 8 … + 11); TEXCOORD0 passed.
//   (e) ShadowMapVertexShader, key 0x2, vs_4_0: c = p × ShadowMatrix, c.z = max(c.z, 0);
//       SV_Position = c; TEXCOORD0 = TEXCOORD0; TEXCOORD1.x = c.z / c.w.
//       ShadowMapPixelShader, key 0x1000006 (shadow map, ALPHATEST), ps_4_0: discards a pixel whose
//       texel.a < AlphaReference.x; otherwise SV_Target = (d, d, d, 1), d = TEXCOORD1.x.
//   (f) FilterVertexShader, key 0x1, vs_5_0 (a SHEX program): SV_Position = (x × ToScreen.x + ToScreen.z,
//       y × ToScreen.y + ToScreen.w, z, w) of POSITION (four floats); COLOR0 = COLOR0.bgra; TEXCOORD0 passed.
//       FilterPixelShader, key 0x45 (the shade-off file "ps_shadeoff3.fx"), ps_5_0: SV_Target = the mean
//       of stage 0 sampled at TEXCOORD0 + FilterConstants.Taps[i].xy for i = 0, 1, 2.
// The vertex shaders (a)-(d) hand the pixel shader (b) the same outputs (SV_Position in o0, TEXCOORD0.xy in
// o1), so any of them draws with (b); (e) and (f) are pairs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dxbcasm/dxbc_writer.h"

namespace gameshaders {

// ---- The engine's constant buffers: slot, size and the register of each field.

// SceneConstants, vertex slot 0, 112 bytes (SceneConstants() of the renderer).
namespace scene {
inline constexpr uint32_t kSlot = 0;
inline constexpr uint32_t kBytes = 112;
inline constexpr uint32_t kCamera = 0;            // render values 0, 1, 1 (sic), 0
inline constexpr uint32_t kScatterColour1 = 1;    // light values 27, 28, 29, 0
inline constexpr uint32_t kScatterColour2 = 2;    // light values 30, 31, 32, 0
inline constexpr uint32_t kScatterValues = 3;     // light values 20, 21, 22, 1 / light value 23
inline constexpr uint32_t kScatterDirection = 4;  // light values 24-26 normalised, 0
inline constexpr uint32_t kScatterTerms = 5;  // l20 × 0.5890486, −2 l22, l22² + 1, (1 − l22)² l21 × 0.7853982
inline constexpr uint32_t kExtinction = 6;  // 1 / (l20 + l21), −(l20 + l21), 0, 0
}  // namespace scene

// DrawConstants, vertex slot 1, 384 bytes: the matrix block, then four registers of draw values.
namespace draw {
inline constexpr uint32_t kSlot = 1;
inline constexpr uint32_t kBytes = 384;
inline constexpr uint32_t kWorld = 0;                        // registers 0-3
inline constexpr uint32_t kWorldView = 4;                    // 4-7
inline constexpr uint32_t kWorldViewProjection = 8;          // 8-11
inline constexpr uint32_t kWorldShadow = 12;                 // 12-15
inline constexpr uint32_t kWorldViewProjectionTexture = 16;  // 16-19
inline constexpr uint32_t kColour = 20;                      // colour r, g, b (or the edge colour), alpha
inline constexpr uint32_t kAddColour = 21;                   // add colour r, g, b, a
inline constexpr uint32_t kUVScroll = 22;                    // u, v, 0, 0
inline constexpr uint32_t kSceneValues = 23;                 // scene value 1, far plane, scene value 2, 0
}  // namespace draw

// BonePalette, vertex slot 2, 12288 bytes: 256 bones of three registers, the bone matrix's first three
// columns (register 3b + r = column r of bone b's matrix).
namespace bones {
inline constexpr uint32_t kSlot = 2;
inline constexpr uint32_t kBytes = 12288;
inline constexpr uint32_t kRegistersPerBone = 3;
inline constexpr uint32_t kBones = 256;
}  // namespace bones

// InstanceConstants, vertex slot 3, 20480 bytes: 64 blocks of 20 registers, each laid out as DrawConstants'
// registers 0-19 (block i starts at register 20 i).
namespace instances {
inline constexpr uint32_t kSlot = 3;
inline constexpr uint32_t kBytes = 20480;
inline constexpr uint32_t kBlockRegisters = 20;
inline constexpr uint32_t kBlocks = 64;
}  // namespace instances

// PixelConstants, pixel slot 0, 208 bytes (PixelConstants() of the renderer).
namespace pixel {
inline constexpr uint32_t kSlot = 0;
inline constexpr uint32_t kBytes = 208;
inline constexpr uint32_t kLightDirection = 0;  // −(light values 8-10) normalised, 0
inline constexpr uint32_t kLightColour1 = 1;    // light values 11, 12, 13, 0
inline constexpr uint32_t kLightColour2 = 2;    // light values 14, 15, 16, 0
inline constexpr uint32_t kLightColour3 = 3;    // light values 17, 18, 19, 0
inline constexpr uint32_t kToneCurve = 4;       // light values 0, 1, 2, 3
inline constexpr uint32_t kToneTerms = 5;       // l4 × l3, l6 × l5, l7 × l5, l6 / l7
inline constexpr uint32_t kCamera = 6;          // render values 0, 1, 2, 5 (camera x, y, z, far plane)
inline constexpr uint32_t kTextureFactors = 7;  // draw values 39, 40, 41, 42
inline constexpr uint32_t kSurface = 8;         // draw values 34, 35, 51, the alpha reference
inline constexpr uint32_t kShadow = 9;          // shadow strength, bias, split, 0
inline constexpr uint32_t kSpecular = 10;       // draw values 43, 44, 45, power / power-table exponent
inline constexpr uint32_t kSoftFog = 11;        // render value 17, its reciprocal, 0, 0
inline constexpr uint32_t kFlags = 12;          // constant flag (1 or 0), light direction x, y, z
}  // namespace pixel

// The shadow-map draw.
namespace shadow {
inline constexpr uint32_t kMatrixSlot = 0;  // ShadowMatrix, vertex, 64 bytes: W × V × P
inline constexpr uint32_t kMatrixBytes = 64;
inline constexpr uint32_t kBoneSlot = 1;      // ShadowBonePalette, vertex, 12288 bytes (as bones)
inline constexpr uint32_t kInstanceSlot = 3;  // ShadowInstanceMatrices, vertex, 4096 bytes: 64 × 4
inline constexpr uint32_t kInstanceBytes = 4096;
inline constexpr uint32_t kAlphaReferenceSlot = 0;  // AlphaReference, pixel, 16 bytes: (reference, 0, 0, 0)
inline constexpr uint32_t kAlphaReferenceBytes = 16;
}  // namespace shadow

// The filter passes.
namespace filter {
inline constexpr uint32_t kToScreenSlot = 0;  // FilterToScreen, vertex, 16 bytes: 2 / w, −2 / h, −1, 1
inline constexpr uint32_t kToScreenBytes = 16;
inline constexpr uint32_t kConstantsSlot = 0;  // FilterConstants, pixel, 512 bytes: 32 registers
inline constexpr uint32_t kConstantsBytes = 512;
inline constexpr uint32_t kConstantsRegisters = 32;
}  // namespace filter

// ---- The fixtures

// The mesh renderer's keys the fixtures stand for (CMeshRenderer::VertexShaderKey / PixelShaderKey).
inline constexpr uint32_t kMeshVertexKey = 0x13;
inline constexpr uint32_t kMeshPixelKey = 0x17;
inline constexpr uint32_t kSkinnedVertexKey = 0x4013;
inline constexpr uint32_t kInstancedVertexKey = 0x2000013;
inline constexpr uint32_t kShadowMapVertexKey = 0x2;
inline constexpr uint32_t kShadowMapPixelKey = 0x1000006;
inline constexpr uint32_t kFilterVertexKey = 0x1;
inline constexpr uint32_t kFilterPixelKey = 0x45;

struct SGameShader {
    std::string name;  // "mesh_vs", "mesh_ps", "skinned_vs", ...
    uint32_t key = 0;  // the renderer's key, the id of its archive entry
    bool vertex = true;
    std::string profile;  // "vs_4_0", "ps_4_0", "vs_5_0", "ps_5_0"
    std::string hlsl;     // entry point "main"
    std::vector<uint8_t> dxbc;
};

SGameShader MeshVertexShader();
SGameShader MeshPixelShader();
SGameShader SkinnedVertexShader();
SGameShader InstancedVertexShader();
SGameShader ShadowMapVertexShader();
SGameShader ShadowMapPixelShader();
SGameShader FilterVertexShader();
SGameShader FilterPixelShader();
// All of them, in the order above.
std::vector<SGameShader> AllGameShaders();

// The parts of a fixture's container, for tests that damage one piece and write it again: the program and
// the signatures and resource definitions that WriteShader puts around it.
struct SGameShaderParts {
    dxbcasm::ShaderParts parts;
    dxbcasm::ProgramWriter program{dxbcasm::ShaderType::Vertex};
};
SGameShaderParts MeshVertexShaderParts();
SGameShaderParts MeshPixelShaderParts();
SGameShaderParts SkinnedVertexShaderParts();
SGameShaderParts InstancedVertexShaderParts();
SGameShaderParts ShadowMapVertexShaderParts();
SGameShaderParts ShadowMapPixelShaderParts();
SGameShaderParts FilterVertexShaderParts();
SGameShaderParts FilterPixelShaderParts();

}  // namespace gameshaders
