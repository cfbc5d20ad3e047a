// A game's own Direct3D shaders for the mesh renderer: byte code from "Data\\Shader.slk" and HLSL from the
// development folder, translated to GLSL that reads the renderer's blocks, texture stages and vertex
// attributes the way the Direct3D shader reads its registers and semantics (docs/shaders3d.md).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/shader_translator.h"

namespace graphengined3d11 {

// The contract of a key's shader with the renderer: the block filled for each constant-buffer register of
// its path (cut to the device's block limit), and for a vertex shader the attributes of its declaration.
platform::shader::SBindingPlan GameShaderPlan(uint32_t key, bool vertex, int maxBlockBytes);

// An archive entry of byte code: checked whole, then translated. False with the reason.
bool TranslateGameShader(uint32_t key, bool vertex, const std::vector<uint8_t>& entry, int maxBlockBytes,
                         std::string& glsl, std::string& reason);

// HLSL source of the development folder (option lines, "shader_vs_output.fx", the main file, each named
// as the log should call it), compiled at the entry point "vs" or "ps". False with the compiler's log.
bool CompileGameShader(uint32_t key, bool vertex, const std::vector<platform::shader::SSourcePart>& source,
                       int maxBlockBytes, std::string& glsl, std::string& log);

}  // namespace graphengined3d11
