// A small writer of DXBC containers (Direct3D shader-model-4/5 byte code), for the tests and the fuzz
// seeds: the project makes its byte-code fixtures from source here instead of keeping blobs.
//
// A program is written like an assembly listing, one builder call per line:
//
//     dxbcasm::ProgramWriter p(dxbcasm::ShaderType::Vertex, 4, 0);        // vs_4_0
//     p.DclGlobalFlags(dxbcasm::kRefactoringAllowed);
//     p.DclConstantBuffer(1, 24);                                          // dcl_constantbuffer cb1[24]
//     p.DclInput(0, "xyz");                                                // dcl_input v0.xyz
//     p.DclOutputSiv(0, "xyzw", dxbcasm::kSvPosition);                     // dcl_output_siv o0.xyzw,
//     position p.DclTemps(1); p.Mov(R(0).Mask("xyz"), V(0).Swizzle("xyzx"));                       // mov
//     r0.xyz, v0.xyzx p.Mov(R(0).Mask("w"), Imm(1.0f));                                    // mov r0.w,
//     l(1.0) p.Dp4(O(0).Mask("x"), R(0), CB(1, 8));                               // dp4 o0.x, r0.xyzw,
//     cb1[8].xyzw p.Mul(R(1), CB(2, R(0).Select('x'), 4), V(1).Swizzle("xxxx"));      // cb2[r0.x + 4]
//     p.Ret();
//
// and the container is put together from the program, the signatures and the resource definitions:
//
//     dxbcasm::ShaderParts parts;  (signatures, RDEF, program)
//     std::vector<uint8_t> bytes = dxbcasm::WriteShader(parts);
//
// An operand left without a selection is written as a destination's full mask (.xyzw) or a source's
// identity swizzle (.xyzw). Damaged programs and containers are as easy: Raw() writes any tokens,
// Instruction() any opcode with any operands, ContainerWriter takes any chunk and can override the
// version, size, count and checksum fields, and the helpers at the end cut, break and re-checksum bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "graphics/dxbc_container.h"

namespace dxbcasm {

// Program types, as the version token numbers them.
using graphengine::dxbc::ShaderType;

// Operand types (D3D10_SB_OPERAND_TYPE).
enum RegisterType : uint32_t {
    kTemp = 0,
    kInput = 1,
    kOutput = 2,
    kIndexableTemp = 3,
    kImmediate32 = 4,
    kImmediate64 = 5,
    kSampler = 6,
    kResource = 7,
    kConstantBuffer = 8,
    kImmediateConstantBuffer = 9,
    kLabel = 10,
    kInputPrimitiveId = 11,
    kOutputDepth = 12,
    kNull = 13,
};

// Opcodes by name, as the engine's check numbers them.
using graphengine::dxbc::Opcode;
using enum graphengine::dxbc::Opcode;

// dcl_globalFlags bits (as they stand in the opcode token, already shifted).
inline constexpr uint32_t kRefactoringAllowed = 1u << 11;

// Names of the _sgv/_siv declarations (D3D10_SB_NAME), and the signatures' system values (D3D_NAME);
// the same numbers for these.
inline constexpr uint32_t kSvUndefined = 0;
inline constexpr uint32_t kSvPosition = 1;
inline constexpr uint32_t kSvVertexId = 6;
inline constexpr uint32_t kSvInstanceId = 8;
inline constexpr uint32_t kSvIsFrontFace = 9;
// A pixel shader's SV_Target, SV_Depth and SV_Coverage outputs have none: the compiler writes kSvUndefined
// for them and they are told by name.

// Signature component types.
inline constexpr uint32_t kComponentUint = 1;
inline constexpr uint32_t kComponentSint = 2;
inline constexpr uint32_t kComponentFloat = 3;

// Pixel-shader input interpolation (D3D10_SB_INTERPOLATION_MODE).
inline constexpr uint32_t kInterpolationConstant = 1;
inline constexpr uint32_t kInterpolationLinear = 2;
inline constexpr uint32_t kInterpolationLinearNoPerspective = 4;

// dcl_resource dimensions (D3D10_SB_RESOURCE_DIMENSION) and return types.
inline constexpr uint32_t kResourceTexture2D = 3;
inline constexpr uint32_t kReturnFloat = 5;

// A component mask from "xyzw" letters (any subset, in order), 0 for a bad letter.
uint32_t MaskOf(std::string_view components);

// One operand, with everything that goes into its tokens.
struct Operand {
    enum class Selection { Default, None, Mask, Swizzle, Select1 };
    struct Index {
        uint32_t value = 0;
        std::shared_ptr<const struct Operand> relative;  // register + value when set
    };

    uint32_t type = kTemp;
    // Components: 0, 1 or 4 (the token's count field 0, 1, 2).
    uint32_t components = 4;
    Selection selection = Selection::Default;
    uint32_t mask = 0xF;      // Mask: bits xyzw
    uint32_t swizzle = 0xE4;  // Swizzle: two bits per component, 0xE4 = .xyzw
    uint32_t select = 0;      // Select1: 0-3
    std::vector<Index> indices;
    std::vector<uint32_t> immediate;  // Immediate32: 1 or 4 values
    uint32_t modifier = 0;            // 1 neg, 2 abs, 3 -abs (an extended operand token)

    Operand Mask(std::string_view components) const;
    Operand Swizzle(std::string_view components) const;  // 1-4 letters; a shorter one repeats its last
    Operand Select(char component) const;
    Operand Neg() const;
    Operand Abs() const;
    // The tokens of the operand; `destination` picks what Default means.
    void Write(std::vector<uint32_t>& out, bool destination) const;
};

// Registers.
Operand R(uint32_t index);                    // r#
Operand V(uint32_t index);                    // v#
Operand O(uint32_t index);                    // o#
Operand X(uint32_t array, uint32_t element);  // x#[n]
Operand CB(uint32_t slot, uint32_t element);  // cbN[element]
// cbN[relative + offset]; the relative operand is a one-component selection, e.g. R(0).Select('x').
Operand CB(uint32_t slot, const Operand& relative, uint32_t offset);
Operand ICB(const Operand& relative, uint32_t offset);  // icb[relative + offset]
Operand T(uint32_t slot);                               // tN
Operand S(uint32_t slot);                               // sN
Operand Null();
Operand Imm(float x);
Operand Imm(float x, float y, float z, float w);
Operand ImmU(uint32_t x);
Operand ImmU(uint32_t x, uint32_t y, uint32_t z, uint32_t w);
Operand ImmI(int32_t x);

// A shader program (the SHDR or SHEX chunk's data).
class ProgramWriter {
public:
    ProgramWriter(ShaderType type, uint32_t major = 4, uint32_t minor = 0);

    ShaderType Type() const { return type_; }
    uint32_t Major() const { return major_; }
    uint32_t Minor() const { return minor_; }

    // Declarations.
    ProgramWriter& DclGlobalFlags(uint32_t flags);
    ProgramWriter& DclConstantBuffer(uint32_t slot, uint32_t vectors, bool dynamicIndexed = false);
    ProgramWriter& DclSampler(uint32_t slot, uint32_t mode = 0);
    ProgramWriter& DclResource(uint32_t slot, uint32_t dimension, uint32_t returnType = kReturnFloat);
    ProgramWriter& DclTexture2D(uint32_t slot) { return DclResource(slot, kResourceTexture2D); }
    ProgramWriter& DclInput(uint32_t reg, std::string_view mask);
    ProgramWriter& DclInputSgv(uint32_t reg, std::string_view mask, uint32_t name);
    ProgramWriter& DclInputSiv(uint32_t reg, std::string_view mask, uint32_t name);
    ProgramWriter& DclInputPs(uint32_t reg, std::string_view mask,
                              uint32_t interpolation = kInterpolationLinear);
    ProgramWriter& DclInputPsSgv(uint32_t reg, std::string_view mask, uint32_t name);
    ProgramWriter& DclInputPsSiv(uint32_t reg, std::string_view mask, uint32_t name,
                                 uint32_t interpolation = kInterpolationLinearNoPerspective);
    ProgramWriter& DclOutput(uint32_t reg, std::string_view mask);
    ProgramWriter& DclOutputSgv(uint32_t reg, std::string_view mask, uint32_t name);
    ProgramWriter& DclOutputSiv(uint32_t reg, std::string_view mask, uint32_t name);
    ProgramWriter& DclTemps(uint32_t count);
    ProgramWriter& DclIndexableTemp(uint32_t reg, uint32_t count, uint32_t components = 4);
    // dcl_immediateConstantBuffer: 4 values per register.
    ProgramWriter& DclImmediateConstantBuffer(const std::vector<uint32_t>& values);

    // Saturates the next instruction's result (_sat).
    ProgramWriter& Sat();

    // Arithmetic.
    ProgramWriter& Mov(const Operand& dst, const Operand& src);
    ProgramWriter& Movc(const Operand& dst, const Operand& cond, const Operand& a, const Operand& b);
    ProgramWriter& Add(const Operand& dst, const Operand& a, const Operand& b);
    ProgramWriter& Mul(const Operand& dst, const Operand& a, const Operand& b);
    ProgramWriter& Div(const Operand& dst, const Operand& a, const Operand& b);
    ProgramWriter& Mad(const Operand& dst, const Operand& a, const Operand& b, const Operand& c);
    ProgramWriter& Dp2(const Operand& dst, const Operand& a, const Operand& b);
    ProgramWriter& Dp3(const Operand& dst, const Operand& a, const Operand& b);
    ProgramWriter& Dp4(const Operand& dst, const Operand& a, const Operand& b);
    ProgramWriter& Min(const Operand& dst, const Operand& a, const Operand& b);
    ProgramWriter& Max(const Operand& dst, const Operand& a, const Operand& b);
    ProgramWriter& Rsq(const Operand& dst, const Operand& src);
    ProgramWriter& Sqrt(const Operand& dst, const Operand& src);
    ProgramWriter& Frc(const Operand& dst, const Operand& src);
    ProgramWriter& Lt(const Operand& dst, const Operand& a, const Operand& b);
    ProgramWriter& Ge(const Operand& dst, const Operand& a, const Operand& b);
    ProgramWriter& Ftoi(const Operand& dst, const Operand& src);
    ProgramWriter& Ftou(const Operand& dst, const Operand& src);
    ProgramWriter& Itof(const Operand& dst, const Operand& src);
    ProgramWriter& Utof(const Operand& dst, const Operand& src);
    ProgramWriter& Iadd(const Operand& dst, const Operand& a, const Operand& b);
    ProgramWriter& Ishl(const Operand& dst, const Operand& a, const Operand& b);
    ProgramWriter& Imad(const Operand& dst, const Operand& a, const Operand& b, const Operand& c);
    // imul hi, lo, a, b (hi is usually Null()).
    ProgramWriter& Imul(const Operand& high, const Operand& low, const Operand& a, const Operand& b);
    // Model 5.0.
    ProgramWriter& Rcp(const Operand& dst, const Operand& src);
    // Texturing: sample dst, address, tN, sN.
    ProgramWriter& Sample(const Operand& dst, const Operand& address, const Operand& texture,
                          const Operand& sampler);
    ProgramWriter& SampleL(const Operand& dst, const Operand& address, const Operand& texture,
                           const Operand& sampler, const Operand& lod);
    // Flow control; `nonZero` picks _nz (true) or _z.
    ProgramWriter& Discard(const Operand& test, bool nonZero = true);
    ProgramWriter& If(const Operand& test, bool nonZero = true);
    ProgramWriter& Else();
    ProgramWriter& Endif();
    ProgramWriter& Loop();
    ProgramWriter& Endloop();
    ProgramWriter& Break();
    ProgramWriter& Breakc(const Operand& test, bool nonZero = true);
    ProgramWriter& Ret();

    // Any instruction: the opcode, its opcode-specific control bits (11-23, already shifted), destination
    // operands then sources. The length token field is computed unless `length` is given.
    ProgramWriter& Instruction(uint32_t opcode, std::initializer_list<Operand> destinations,
                               std::initializer_list<Operand> sources, uint32_t controls = 0,
                               std::optional<uint32_t> length = std::nullopt);
    // Tokens as they are, as one instruction.
    ProgramWriter& Raw(std::vector<uint32_t> tokens);

    // The length token's value instead of the real length (damage).
    void OverrideLength(uint32_t words) { lengthOverride_ = words; }
    // The version token instead of the one the type and model make.
    void OverrideVersion(uint32_t token) { versionOverride_ = token; }

    // Version token, length token, instructions.
    std::vector<uint32_t> Tokens() const;
    std::vector<uint8_t> Bytes() const;
    // Where each instruction starts, in words from the version token.
    const std::vector<size_t>& InstructionStarts() const { return starts_; }
    // The chunk tag this program goes in: SHDR for model 4, SHEX for 5.
    uint32_t ChunkTag() const;

private:
    ProgramWriter& Op(uint32_t opcode, std::initializer_list<Operand> destinations,
                      std::initializer_list<Operand> sources, uint32_t controls = 0);
    ProgramWriter& Declare(uint32_t opcode, uint32_t controls, const Operand& operand,
                           std::initializer_list<uint32_t> extra);

    ShaderType type_;
    uint32_t major_;
    uint32_t minor_;
    bool saturateNext_ = false;
    std::vector<uint32_t> body_;
    std::vector<size_t> starts_;
    std::optional<uint32_t> lengthOverride_;
    std::optional<uint32_t> versionOverride_;
};

// ---- Signatures (ISGN, OSGN)

struct SignatureElement {
    std::string semantic;
    uint32_t semanticIndex = 0;
    uint32_t systemValue = kSvUndefined;
    uint32_t componentType = kComponentFloat;
    uint32_t registerIndex = 0;
    uint8_t mask = 0xF;
    // Inputs: the components read; outputs: the components never written.
    uint8_t readWriteMask = 0;
};

// The element of a register: mask from letters; an input reads all of them, an output writes all of them
// (its mask of components never written holds those outside the element, as the compiler writes it).
SignatureElement InputElement(std::string semantic, uint32_t index, uint32_t reg, std::string_view mask,
                              uint32_t componentType = kComponentFloat, uint32_t systemValue = kSvUndefined);
SignatureElement OutputElement(std::string semantic, uint32_t index, uint32_t reg, std::string_view mask,
                               uint32_t componentType = kComponentFloat, uint32_t systemValue = kSvUndefined);

struct SignatureLayout {
    // Written in place of the computed values when set (damage).
    std::optional<uint32_t> count;
    std::optional<uint32_t> elementsOffset;   // normally 8
    std::optional<uint32_t> firstNameOffset;  // the first element's name offset
};
std::vector<uint8_t> WriteSignature(const std::vector<SignatureElement>& elements,
                                    const SignatureLayout& layout = {});

// ---- Resource definitions (RDEF)

// Variable classes and types (D3D_SHADER_VARIABLE_CLASS, _TYPE).
inline constexpr uint16_t kClassScalar = 0;
inline constexpr uint16_t kClassVector = 1;
inline constexpr uint16_t kClassMatrixRows = 2;
inline constexpr uint16_t kClassMatrixColumns = 3;
inline constexpr uint16_t kTypeInt = 2;
inline constexpr uint16_t kTypeFloat = 3;
inline constexpr uint16_t kTypeUint = 19;
inline constexpr uint32_t kVariableUsed = 2;

struct Variable {
    std::string name;
    uint32_t offset = 0;  // bytes
    uint32_t size = 0;    // bytes
    uint32_t flags = kVariableUsed;
    uint16_t typeClass = kClassVector;
    uint16_t type = kTypeFloat;
    uint16_t rows = 1;
    uint16_t columns = 4;
    uint16_t elements = 0;
    std::string typeName;  // model 5's type name ("float4", "float4x4"); made from the fields when empty
};
// float4 NAME (16 bytes), float4 NAME[count] (16 × count), float4x4 NAME (column-major, 64 bytes),
// float4x4 NAME[count].
Variable Float4(std::string name, uint32_t offset, uint16_t count = 0);
Variable Float4x4(std::string name, uint32_t offset, uint16_t count = 0);

struct ConstantBuffer {
    std::string name;
    uint32_t size = 0;  // bytes
    std::vector<Variable> variables;
};

// Binding types and RDEF dimensions.
inline constexpr uint32_t kBindConstantBuffer = 0;
inline constexpr uint32_t kBindTexture = 2;
inline constexpr uint32_t kBindSampler = 3;
inline constexpr uint32_t kDimensionTexture2D = 4;  // D3D_SRV_DIMENSION, not dcl_resource's numbering

struct Binding {
    std::string name;
    uint32_t type = kBindConstantBuffer;
    uint32_t returnType = 0;
    uint32_t dimension = 0;
    uint32_t samples = 0;
    uint32_t slot = 0;
    uint32_t count = 1;
    uint32_t flags = 0;
};
Binding BindConstantBuffer(std::string name, uint32_t slot);
Binding BindTexture2D(std::string name, uint32_t slot);  // float4 (return float, 4 components)
Binding BindSampler(std::string name, uint32_t slot);

struct ResourceDefinitions {
    std::vector<ConstantBuffer> buffers;
    std::vector<Binding> bindings;
    std::string creator = "veyra dxbcasm";
    uint32_t compileFlags = 0;
    // Written in place of the computed offsets when set (damage): the first variable's offset, relative to
    // its buffer's start; the first buffer's variable-table offset.
    std::optional<uint32_t> firstVariableOffset;
    std::optional<uint32_t> firstVariableTableOffset;
    std::optional<uint32_t> bindingCount;
};
// The RDEF of a program of that type and model (model 5 writes the longer RD11 layout).
std::vector<uint8_t> WriteResourceDefinitions(const ResourceDefinitions& rdef, ShaderType type,
                                              uint32_t major, uint32_t minor);

// ---- The container

struct Chunk {
    uint32_t tag = 0;
    std::vector<uint8_t> data;
};

struct ContainerLayout {
    // Written in place of the computed values when set (damage).
    std::optional<uint32_t> version;  // normally 1
    std::optional<uint32_t> totalSize;
    std::optional<uint32_t> chunkCount;
    std::optional<uint32_t> magic;  // normally "DXBC"
    bool checksum = true;           // false leaves the checksum zero
};

// Header, chunk offsets, chunks, checksum.
std::vector<uint8_t> WriteContainer(const std::vector<Chunk>& chunks, const ContainerLayout& layout = {});

// A whole shader: RDEF, ISGN, OSGN and the program, in that order (as the compiler writes them).
struct ShaderParts {
    ResourceDefinitions resources;
    std::vector<SignatureElement> inputs;
    std::vector<SignatureElement> outputs;
};
std::vector<uint8_t> WriteShader(const ShaderParts& parts, const ProgramWriter& program);
// The chunks WriteShader puts together, for a test that changes one of them.
std::vector<Chunk> ShaderChunks(const ShaderParts& parts, const ProgramWriter& program);

// The four-character tag.
constexpr uint32_t Tag(const char (&name)[5])
{
    return static_cast<uint32_t>(static_cast<uint8_t>(name[0])) |
           static_cast<uint32_t>(static_cast<uint8_t>(name[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(name[2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(name[3])) << 24;
}

// ---- Editing written containers (damage)

// Writes the checksum of the bytes into them (after an edit, so the damage reaches past the checksum).
void FixChecksum(std::vector<uint8_t>& container);
// Where the first chunk of that tag has its data (after its tag and size); 0 when there is none.
size_t ChunkDataOffset(const std::vector<uint8_t>& container, uint32_t tag);
// The 32-bit word at a byte offset, read and written little-endian.
uint32_t ReadWord(const std::vector<uint8_t>& bytes, size_t offset);
void WriteWord(std::vector<uint8_t>& bytes, size_t offset, uint32_t value);

}  // namespace dxbcasm
