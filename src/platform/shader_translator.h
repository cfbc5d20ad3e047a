// Direct3D shaders for the OpenGL device: shader-model-4/5 byte code (through vkd3d-shader) and HLSL source
// (through glslang's HLSL front end) become SPIR-V, which SPIRV-Cross writes out as GLSL 3.30 core that
// meets the device the way our own GLSL does (docs/shaders3d.md, "A game's own shaders").
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::shader {

enum class Stage { Vertex, Pixel };

// Constant-buffer registers b0-b13, as Direct3D numbers them.
inline constexpr int kConstantRegisters = 14;
// Texture and sampler registers the device has stages for (t0-t7, s0-s7).
inline constexpr int kTextureRegisters = 8;

struct SSemantic {
    std::string name;  // upper case, as Direct3D compares them
    uint32_t index = 0;
    // For a vertex declaration's element: its values reach the shader as integers.
    bool integer = false;
};

// How a translated shader meets the engine's bindings.
struct SBindingPlan {
    Stage stage = Stage::Vertex;
    // The uniform block the engine fills for constant-buffer register N; empty where it binds none there,
    // so that a shader reading that register is refused.
    std::string blocks[kConstantRegisters];
    // The bytes the engine binds for each register (its buffer's size, or the device's block limit when
    // that is smaller; 0: not checked). A block made of one array longer than that is cut to what fits;
    // any other block that does not fit is refused.
    int blockBytes[kConstantRegisters] = {};
    // The vertex declaration's elements in attribute order (vertex stage only): element i is attribute i.
    std::vector<SSemantic> attributes;
};

// Byte code in a DXBC container that the engine's container check has accepted. False with the reason.
bool TranslateByteCode(const uint8_t* code, size_t size, const SBindingPlan& plan, std::string& glsl,
                       std::string& reason);

// HLSL source with its entry point (shader model 4/5 syntax). False with the compiler's log or the reason.
bool TranslateHlsl(const std::string& source, const std::string& entryPoint, const SBindingPlan& plan,
                   std::string& glsl, std::string& log);

// One piece of a source put together from several (generated lines, then files), under the name the
// compiler's messages give it.
struct SSourcePart {
    std::string name;
    std::string text;
};

// The pieces compiled as one text (a line may run on from one piece into the next); each message of the
// log names its piece and the line there, "ERROR: shader_ps.fx:40: ...", so a file's lines count from its
// own start. Pieces without a name are numbered from 0.
bool TranslateHlsl(const std::vector<SSourcePart>& parts, const std::string& entryPoint,
                   const SBindingPlan& plan, std::string& glsl, std::string& log);

// "TEXCOORD1" -> TEXCOORD, 1 (upper case; a name without trailing digits has index 0).
SSemantic ParseSemantic(const std::string& text);

}  // namespace platform::shader
