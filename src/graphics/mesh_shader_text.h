// The text side of the mesh renderer's shaders: the option lines a key sets, the files of each key, and our
// own GLSL for every key.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace graphengined3d11 {

// Key bits 0-1.
enum MeshShaderCategory : uint32_t {
    kNoShader = 0,
    kFilterShader = 1,
    kShadowMapShader = 2,
    kMeshShader = 3
};
inline constexpr uint32_t kPixelShaderBit = 1u << 2;
inline constexpr uint32_t kAlphaTestBit = 1u << 24;
inline constexpr uint32_t kDrawInstancingBit = 1u << 25;
inline constexpr uint32_t kSoftFogEdgeBit = 1u << 16;
inline constexpr uint32_t kSkinningBit = 1u << 14;

// The instance blocks a shader reads in one block when the device allows every one of them.
inline constexpr int kInstanceBlocks = 64;
inline constexpr int kInstanceBlockBytes = 320;

// The filter pixel shaders' files by index (1-13); null outside.
const char* FilterShaderFile(int index);
// The index of a filter file, 0 when it is not in the table.
int FilterShaderIndex(const std::string& file);

// "Filter", "ShadowMap" or "Renderer" for a key's category; null for category 0.
const char* MeshShaderFolder(uint32_t key);
// The main file of a key; empty when the key has none.
std::string MeshShaderMainFile(uint32_t key, bool vertex);
// What every GLSL text starts with: the version, and "static" made a plain constant for the option lines.
inline constexpr char kMeshShaderPrologue[] = "#version 330 core\r\n#define static const\r\n";
// The option lines of a key, then its defines.
std::string GenerateShaderSource(uint32_t key);
// Prologue, option lines and, when the device reads fewer instance blocks than the buffer holds, their
// count; then the source without its "#version" lines (the prologue has the one a text may have).
std::string ComposeMeshShader(uint32_t key, const std::string& source, int instanceBlocks = kInstanceBlocks);

// Our GLSL files, by folder and name.
bool BuiltInMeshShaderFile(const std::string& folder, const std::string& name, std::string& text);
// Every file as (folder "\\" name, text) as the development folder holds it: behind the line that marks
// it GLSL (kGlslFileHead).
std::vector<std::pair<std::string, std::string>> BuiltInMeshShaderFiles();
// The first line of a GLSL file of the development folder; a folder of HLSL has no such line.
inline constexpr char kGlslFileHead[] = "#version 330 core\r\n";
// A development folder's source (its "shader_vs_output.fx", then the main file) is GLSL when, after blank
// space and "//" comment lines, it starts with "#version"; otherwise it is HLSL.
bool IsGlslSource(const std::string& source);
// The built-in text of a key: the folder's "shader_vs_output.fx" and the main file behind the key's lines;
// empty for a key that has no shader.
std::string BuiltInMeshShader(uint32_t key, bool vertex, int instanceBlocks = kInstanceBlocks);
// An archive entry that is GLSL source rather than another API's byte code: text that starts, after
// blank space, with "#version" and holds no zero byte before its trailing zeros.
bool IsGlslText(const std::vector<uint8_t>& bytes, std::string& text);

}  // namespace graphengined3d11
