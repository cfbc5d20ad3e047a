// The DXBC container of Direct3D shader-model-4/5 byte code, as an entry of a game's "Data\\Shader.slk"
// shader archive holds it, checked whole before any library sees it, and read into a view of what the
// translation needs: the shader's type and model, its input and output signatures, the constant buffers,
// textures and samplers it binds with their registers, and where its program lies.
//
// The translation library (vkd3d-shader) is not hardened against hostile input, so this check is what
// keeps a damaged or forged entry from crashing it: every count, offset, size and string is checked
// against the bytes that hold it, and the program is walked token by token, every operand of every
// instruction included, before the library is handed the entry.
//
// Container layout (little-endian 32-bit words unless said otherwise):
//   0   "DXBC"
//   4   checksum, 16 bytes (ComputeDxbcChecksum over the bytes from offset 20 to the end)
//   20  1
//   24  total size in bytes (= the entry's size)
//   28  chunk count, then one offset per chunk (from the container's first byte)
//   chunk: four-character tag, size of the data that follows, data
// Chunks read: RDEF (resource definitions), ISGN and OSGN (signatures), SHDR (model 4.x) or SHEX (5.0);
// other chunks (STAT, SFI0, debug data...) are passed over once their offset and size are checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace graphengine::dxbc {

constexpr uint32_t FourCC(char a, char b, char c, char d)
{
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) |
           static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24;
}

inline constexpr uint32_t kTagDxbc = FourCC('D', 'X', 'B', 'C');
inline constexpr uint32_t kTagRdef = FourCC('R', 'D', 'E', 'F');
inline constexpr uint32_t kTagIsgn = FourCC('I', 'S', 'G', 'N');
inline constexpr uint32_t kTagOsgn = FourCC('O', 'S', 'G', 'N');
inline constexpr uint32_t kTagShdr = FourCC('S', 'H', 'D', 'R');
inline constexpr uint32_t kTagShex = FourCC('S', 'H', 'E', 'X');
// The RDEF header of model 5 carries this tag after its creator offset.
inline constexpr uint32_t kTagRd11 = FourCC('R', 'D', '1', '1');

inline constexpr size_t kHeaderSize = 32;
inline constexpr size_t kChecksumOffset = 4;
// The checksum covers the bytes from here to the end.
inline constexpr size_t kChecksumStart = 20;
inline constexpr uint32_t kContainerVersion = 1;

// Limits of this check (a real shader stays far below each; anything past them is refused).
inline constexpr uint32_t kMaxContainerSize = 4u << 20;
inline constexpr uint32_t kMaxChunks = 32;
inline constexpr uint32_t kMaxSignatureElements = 32;
inline constexpr uint32_t kMaxBindings = 128;
inline constexpr uint32_t kMaxVariables = 1024;

// Program types, the high half of the version token (D3D10_SB_TOKENIZED_PROGRAM_TYPE).
enum class ShaderType : uint32_t { Pixel = 0, Vertex = 1 };

// The program type in the high half of the RDEF's target word, numbered as Direct3D 9's version tokens
// number them (D3DVS_VERSION 0xFFFE, D3DPS_VERSION 0xFFFF), the later stages by two letters: "GS", "HS",
// "DS" and "CS" read backwards. Not the version token's numbers.
enum RdefProgramType : uint32_t {
    kRdefVertex = 0xFFFE,
    kRdefPixel = 0xFFFF,
    kRdefGeometry = 0x4753,
    kRdefHull = 0x4853,
    kRdefDomain = 0x4453,
    kRdefCompute = 0x4353,
};
// The RDEF's target word of a program: its type above, the major version in bits 8-15, the minor in 0-7.
constexpr uint32_t RdefTarget(ShaderType type, uint32_t major, uint32_t minor)
{
    return (type == ShaderType::Pixel ? kRdefPixel : kRdefVertex) << 16 | (major & 0xFF) << 8 |
           (minor & 0xFF);
}

// System values as a signature names them (D3D_NAME); the declarations' names (dcl_input_siv and the
// like) use the same numbers for 0-10.
enum SystemValue : uint32_t {
    kSvUndefined = 0,
    kSvPosition = 1,
    kSvClipDistance = 2,
    kSvCullDistance = 3,
    kSvRenderTargetArrayIndex = 4,
    kSvViewportArrayIndex = 5,
    kSvVertexId = 6,
    kSvPrimitiveId = 7,
    kSvInstanceId = 8,
    kSvIsFrontFace = 9,
    kSvSampleIndex = 10,
    kSvTarget = 64,
    kSvDepth = 65,
    kSvCoverage = 66,
};

// A signature element's component type (D3D_REGISTER_COMPONENT_TYPE).
enum ComponentType : uint32_t {
    kComponentUnknown = 0,
    kComponentUint = 1,
    kComponentSint = 2,
    kComponentFloat = 3
};

// RDEF binding types (D3D_SHADER_INPUT_TYPE): the ones a vertex or pixel shader of model 4/5 binds.
enum BindingType : uint32_t {
    kBindConstantBuffer = 0,
    kBindTextureBuffer = 1,
    kBindTexture = 2,
    kBindSampler = 3,
};

// Resource dimensions as the RDEF numbers them (D3D_SRV_DIMENSION).
enum ResourceDimension : uint32_t {
    kDimensionUnknown = 0,
    kDimensionBuffer = 1,
    kDimensionTexture1D = 2,
    kDimensionTexture1DArray = 3,
    kDimensionTexture2D = 4,
    kDimensionTexture2DArray = 5,
    kDimensionTexture2DMS = 6,
    kDimensionTexture2DMSArray = 7,
    kDimensionTexture3D = 8,
    kDimensionTextureCube = 9,
    kDimensionTextureCubeArray = 10,
};

// Resource dimensions as dcl_resource numbers them (D3D10_SB_RESOURCE_DIMENSION): not the RDEF's numbers.
enum ProgramResourceDimension : uint32_t {
    kResourceUnknown = 0,
    kResourceBuffer = 1,
    kResourceTexture1D = 2,
    kResourceTexture2D = 3,
    kResourceTexture2DMS = 4,
    kResourceTexture3D = 5,
    kResourceTextureCube = 6,
    kResourceTexture1DArray = 7,
    kResourceTexture2DArray = 8,
    kResourceTexture2DMSArray = 9,
    kResourceTextureCubeArray = 10,
};

// Resource return types, of RDEF bindings and of dcl_resource's four components (D3D_RESOURCE_RETURN_TYPE).
enum ReturnType : uint32_t {
    kReturnUnorm = 1,
    kReturnSnorm = 2,
    kReturnSint = 3,
    kReturnUint = 4,
    kReturnFloat = 5,
};

// One element of an input (ISGN) or output (OSGN) signature.
struct SSignatureElement {
    std::string semantic;  // as stored, e.g. "POSITION", "TEXCOORD", "SV_Position"
    uint32_t semanticIndex = 0;
    // D3D_NAME. A pixel shader's outputs SV_Target, SV_Depth and SV_Coverage, which the compiler stores as 0,
    // are given kSvTarget, kSvDepth and kSvCoverage, as Direct3D's reflection gives them.
    uint32_t systemValue = kSvUndefined;
    uint32_t componentType = kComponentUnknown;
    uint32_t registerIndex = 0;  // -1 for a pixel shader's depth and coverage outputs
    uint8_t mask = 0;            // components of the register the element occupies, bit 0 = x
    // Input: the components the shader reads (within `mask`). Output: the components of the register it
    // never writes (those outside `mask` included).
    uint8_t readWriteMask = 0;
};

// A variable of a constant buffer's description (RDEF).
struct SVariable {
    std::string name;
    uint32_t offset = 0;  // bytes from the buffer's start
    uint32_t size = 0;    // bytes
    uint32_t flags = 0;   // D3D_SHADER_VARIABLE_FLAGS (2 = used)
    // Its type (D3D_SHADER_VARIABLE_CLASS and _TYPE): class 0 scalar, 1 vector, 2 matrix rows, 3 matrix
    // columns; type 1 bool, 2 int, 3 float, 19 uint.
    uint16_t typeClass = 0;
    uint16_t type = 0;
    uint16_t rows = 0;
    uint16_t columns = 0;
    uint16_t elements = 0;  // array length, 0 when not an array
};

// A constant buffer's description, with the register its binding names.
struct SConstantBufferInfo {
    std::string name;
    uint32_t slot = 0;  // bN; kNoSlot when no binding of the RDEF names the buffer
    uint32_t size = 0;  // bytes, a multiple of 16
    std::vector<SVariable> variables;
};
inline constexpr uint32_t kNoSlot = 0xFFFFFFFFu;

// A bound resource of the RDEF: constant buffer bN, texture tN or sampler sN.
struct SBinding {
    std::string name;
    uint32_t type = kBindConstantBuffer;
    uint32_t returnType = 0;  // textures: D3D_RESOURCE_RETURN_TYPE (5 float)
    uint32_t dimension = kDimensionUnknown;
    uint32_t samples = 0;
    uint32_t slot = 0;
    uint32_t count = 1;
    uint32_t flags = 0;
};

// What the program's declarations say.
struct SDeclaredConstantBuffer {
    uint32_t slot = 0;
    uint32_t vectors = 0;  // 16-byte registers
    bool dynamicIndexed = false;
};
struct SDeclaredResource {
    uint32_t slot = 0;
    uint32_t dimension = kResourceUnknown;  // ProgramResourceDimension
    uint32_t returnType = 0;                // of the x component (1 unorm, 2 snorm, 3 sint, 4 uint, 5 float)
};
// dcl_input, dcl_input_sgv/siv, dcl_input_ps(_sgv/_siv), dcl_output(_sgv/_siv).
struct SDeclaredRegister {
    uint32_t opcode = 0;
    uint32_t registerIndex = 0;
    uint8_t mask = 0;
    uint32_t systemValue = kSvUndefined;  // the declaration's name, for the _sgv/_siv forms
    uint32_t interpolation = 0;           // pixel-shader inputs (1 constant, 2 linear, 4 noperspective...)
};

// The checked container.
struct SShaderView {
    ShaderType type = ShaderType::Vertex;
    uint32_t major = 0;
    uint32_t minor = 0;
    std::vector<SSignatureElement> inputs;
    std::vector<SSignatureElement> outputs;
    bool hasResourceDefinitions = false;  // an RDEF chunk was there (the translation does not need one)
    std::vector<SBinding> bindings;       // the RDEF's bound resources, in its order
    std::vector<SConstantBufferInfo> constantBuffers;
    // The program.
    size_t programOffset = 0;       // of the SHDR/SHEX chunk's data (its version token) in the container
    size_t programSize = 0;         // bytes, = 4 × the length token
    uint32_t instructionCount = 0;  // declarations included
    uint32_t globalFlags = 0;
    uint32_t temps = 0;
    std::vector<SDeclaredConstantBuffer> declaredConstantBuffers;
    std::vector<uint32_t> declaredSamplers;
    std::vector<SDeclaredResource> declaredResources;
    std::vector<SDeclaredRegister> declaredInputs;
    std::vector<SDeclaredRegister> declaredOutputs;

    bool IsVertex() const { return type == ShaderType::Vertex; }
    // The input signature's element on that register (and, when a component is given, covering it); null
    // when none. This is how vertex attributes are bound by semantic: the translation names an input by its
    // register.
    const SSignatureElement* InputAtRegister(uint32_t registerIndex, int component = -1) const;
    const SSignatureElement* OutputAtRegister(uint32_t registerIndex, int component = -1) const;
    // By semantic (compared without regard to case, as Direct3D does) and index; null when none.
    const SSignatureElement* FindInput(std::string_view semantic, uint32_t index) const;
    const SSignatureElement* FindOutput(std::string_view semantic, uint32_t index) const;
    // The RDEF description of the buffer bound at bN; null when none.
    const SConstantBufferInfo* ConstantBufferAt(uint32_t slot) const;
    // The RDEF binding of a type at a slot; null when none.
    const SBinding* BindingAt(uint32_t bindingType, uint32_t slot) const;
};

// The container's checksum: a variant of MD5 over the bytes from offset 20 to the end (the length words of
// its last block are laid out differently from MD5's). `size` is the whole container's; below 20 the result
// is all zero.
void ComputeDxbcChecksum(const uint8_t* data, size_t size, uint32_t out[4]);

// Whether the bytes start with the container's magic "DXBC" (nothing else is looked at).
bool LooksLikeDxbc(const uint8_t* data, size_t size);
bool LooksLikeDxbc(const std::vector<uint8_t>& bytes);

// Checks a whole archive entry and fills the view. On failure it answers false, the view is unspecified,
// and `reason` holds a short English reason, for the debug line "the key and the reason", e.g.
// "cut: 120 of 512 bytes", "bad checksum", "unknown chunk layout: ISGN", "unknown instruction 0xd3 at word
// 14". Only vertex and pixel shaders of models 4.0, 4.1 and 5.0 pass.
bool ReadDxbc(const uint8_t* data, size_t size, SShaderView& view, std::string& reason);
bool ReadDxbc(const std::vector<uint8_t>& bytes, SShaderView& view, std::string& reason);

// Program opcodes (D3D10_SB_OPCODE_TYPE and D3D11's additions) by name: the ones the walk treats on
// their own, and the ones the tools' writer and the fixtures write by name.
enum Opcode : uint32_t {
    kOpAdd = 0,
    kOpAnd = 1,
    kOpBreak = 2,
    kOpBreakc = 3,
    kOpCase = 6,
    kOpContinue = 7,
    kOpContinuec = 8,
    kOpDefault = 10,
    kOpDiscard = 13,
    kOpDiv = 14,
    kOpDp2 = 15,
    kOpDp3 = 16,
    kOpDp4 = 17,
    kOpElse = 18,
    kOpEndif = 21,
    kOpEndloop = 22,
    kOpEndswitch = 23,
    kOpEq = 24,
    kOpExp = 25,
    kOpFrc = 26,
    kOpFtoi = 27,
    kOpFtou = 28,
    kOpGe = 29,
    kOpIadd = 30,
    kOpIf = 31,
    kOpIeq = 32,
    kOpIge = 33,
    kOpIlt = 34,
    kOpImad = 35,
    kOpImul = 38,
    kOpIshl = 41,
    kOpItof = 43,
    kOpLd = 45,
    kOpLog = 47,
    kOpLoop = 48,
    kOpLt = 49,
    kOpMad = 50,
    kOpMin = 51,
    kOpMax = 52,
    kOpCustomData = 53,
    kOpMov = 54,
    kOpMovc = 55,
    kOpMul = 56,
    kOpNe = 57,
    kOpNop = 58,
    kOpRet = 62,
    kOpRsq = 68,
    kOpSample = 69,
    kOpSampleL = 72,
    kOpSqrt = 75,
    kOpSwitch = 76,
    kOpUtof = 86,
    kOpDclResource = 88,
    kOpDclConstantBuffer = 89,
    kOpDclSampler = 90,
    kOpDclInput = 95,
    kOpDclInputSgv = 96,
    kOpDclInputSiv = 97,
    kOpDclInputPs = 98,
    kOpDclInputPsSgv = 99,
    kOpDclInputPsSiv = 100,
    kOpDclOutput = 101,
    kOpDclOutputSgv = 102,
    kOpDclOutputSiv = 103,
    kOpDclTemps = 104,
    kOpDclIndexableTemp = 105,
    kOpDclGlobalFlags = 106,
    kOpRcp = 129,  // model 5.0
};

// The name of a program opcode ("mov", "dcl_constantbuffer"...); null for one outside the known set.
const char* OpcodeName(uint32_t opcode);

}  // namespace graphengine::dxbc
