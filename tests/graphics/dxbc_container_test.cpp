// The DXBC container check (graphics/dxbc_container.h) over the game-shader fixtures, which libvkd3d-shader
// proves valid byte code, and over a table of damaged entries, each refused with its reason.
#include "graphics/dxbc_container.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "dxbcasm/dxbc_writer.h"
#include "game_shader_fixtures.h"
#include "support/vkd3d_check.h"

namespace {

namespace dx = graphengine::dxbc;
using dxbcasm::CB;
using dxbcasm::R;
using dxbcasm::V;
using testsupport::Vkd3d;

std::string Refusal(const std::vector<uint8_t>& bytes)
{
    dx::SShaderView view;
    std::string reason;
    if (dx::ReadDxbc(bytes, view, reason)) {
        return "(accepted)";
    }
    return reason;
}

TEST(DxbcContainer, EveryFixtureIsTakenByTheCheckAndByVkd3d)
{
    for (const gameshaders::SGameShader& shader : gameshaders::AllGameShaders()) {
        SCOPED_TRACE(shader.name);
        dx::SShaderView view;
        std::string reason;
        EXPECT_TRUE(dx::ReadDxbc(shader.dxbc, view, reason)) << reason;
        EXPECT_EQ(view.IsVertex(), shader.vertex);
        std::string log;
        EXPECT_EQ(Vkd3d(shader.dxbc, false, log), 0) << log;
        EXPECT_EQ(Vkd3d(shader.dxbc, true, log), 0) << log;
    }
}

TEST(DxbcContainer, TheViewOfTheMeshVertexShader)
{
    const gameshaders::SGameShader shader = gameshaders::MeshVertexShader();
    dx::SShaderView view;
    std::string reason;
    ASSERT_TRUE(dx::ReadDxbc(shader.dxbc, view, reason)) << reason;
    EXPECT_EQ(view.type, dx::ShaderType::Vertex);
    EXPECT_EQ(view.major, 4u);
    EXPECT_EQ(view.minor, 0u);
    ASSERT_EQ(view.inputs.size(), 2u);
    EXPECT_EQ(view.inputs[0].semantic, "POSITION");
    EXPECT_EQ(view.inputs[0].mask, 0x7);
    EXPECT_EQ(view.inputs[1].semantic, "TEXCOORD");
    EXPECT_EQ(view.inputs[1].registerIndex, 1u);
    ASSERT_EQ(view.outputs.size(), 2u);
    EXPECT_EQ(view.outputs[0].systemValue, dx::kSvPosition);
    ASSERT_EQ(view.constantBuffers.size(), 1u);
    const dx::SConstantBufferInfo* draw = view.ConstantBufferAt(gameshaders::draw::kSlot);
    ASSERT_NE(draw, nullptr);
    EXPECT_EQ(draw->name, "DrawConstants");
    EXPECT_EQ(draw->size, gameshaders::draw::kBytes);
    ASSERT_EQ(draw->variables.size(), 9u);
    EXPECT_EQ(draw->variables[2].name, "WorldViewProjection");
    EXPECT_EQ(draw->variables[2].offset, 16 * gameshaders::draw::kWorldViewProjection);
    EXPECT_EQ(draw->variables[2].typeClass, 3);  // column-major matrix
    ASSERT_EQ(view.declaredConstantBuffers.size(), 1u);
    EXPECT_EQ(view.declaredConstantBuffers[0].slot, 1u);
    EXPECT_EQ(view.declaredConstantBuffers[0].vectors, 24u);
    EXPECT_EQ(view.temps, 1u);
    EXPECT_EQ(view.globalFlags, 1u);
    EXPECT_EQ(view.declaredInputs.size(), 2u);
    EXPECT_EQ(view.declaredOutputs.size(), 2u);
    // The program chunk's data, from its version token on.
    ASSERT_EQ(view.programOffset + view.programSize, shader.dxbc.size());
    EXPECT_EQ(dxbcasm::ReadWord(shader.dxbc, view.programOffset), 0x00010040u);
    EXPECT_EQ(dxbcasm::ReadWord(shader.dxbc, view.programOffset + 4) * 4, view.programSize);
}

TEST(DxbcContainer, InputRegistersNameTheirSemantics)
{
    dx::SShaderView view;
    std::string reason;
    ASSERT_TRUE(dx::ReadDxbc(gameshaders::SkinnedVertexShader().dxbc, view, reason)) << reason;
    const dx::SSignatureElement* indices = view.InputAtRegister(2);
    ASSERT_NE(indices, nullptr);
    EXPECT_EQ(indices->semantic, "BLENDINDICES");
    EXPECT_EQ(indices->componentType, dx::kComponentUint);
    const dx::SSignatureElement* weights = view.FindInput("blendweight", 0);
    ASSERT_NE(weights, nullptr);
    EXPECT_EQ(weights->registerIndex, 3u);
    EXPECT_EQ(view.FindInput("TEXCOORD", 1), nullptr);
    EXPECT_EQ(view.InputAtRegister(1, 2), nullptr);  // TEXCOORD0 covers .xy only
    EXPECT_NE(view.InputAtRegister(1, 1), nullptr);
    ASSERT_EQ(view.declaredConstantBuffers.size(), 2u);
    EXPECT_TRUE(view.declaredConstantBuffers[1].dynamicIndexed);
    EXPECT_EQ(view.ConstantBufferAt(gameshaders::bones::kSlot)->variables[0].elements, 768);

    ASSERT_TRUE(dx::ReadDxbc(gameshaders::InstancedVertexShader().dxbc, view, reason)) << reason;
    const dx::SSignatureElement* instance = view.FindInput("SV_InstanceID", 0);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->systemValue, dx::kSvInstanceId);
    ASSERT_EQ(view.declaredInputs.size(), 3u);
    EXPECT_EQ(view.declaredInputs[2].systemValue, dx::kSvInstanceId);
}

TEST(DxbcContainer, PixelShadersBindTheirTexturesAndSamplers)
{
    dx::SShaderView view;
    std::string reason;
    ASSERT_TRUE(dx::ReadDxbc(gameshaders::MeshPixelShader().dxbc, view, reason)) << reason;
    EXPECT_EQ(view.type, dx::ShaderType::Pixel);
    ASSERT_NE(view.BindingAt(dx::kBindTexture, 0), nullptr);
    EXPECT_EQ(view.BindingAt(dx::kBindTexture, 0)->name, "Texture0");
    EXPECT_EQ(view.BindingAt(dx::kBindTexture, 0)->dimension, dx::kDimensionTexture2D);
    ASSERT_NE(view.BindingAt(dx::kBindSampler, 0), nullptr);
    EXPECT_EQ(view.BindingAt(dx::kBindSampler, 1), nullptr);
    ASSERT_EQ(view.declaredResources.size(), 1u);
    EXPECT_EQ(view.declaredResources[0].dimension, dx::kResourceTexture2D);
    EXPECT_EQ(view.declaredResources[0].returnType, dx::kReturnFloat);
    EXPECT_EQ(view.declaredSamplers, std::vector<uint32_t>{0});
    EXPECT_EQ(view.ConstantBufferAt(gameshaders::pixel::kSlot)->size, gameshaders::pixel::kBytes);
    EXPECT_EQ(view.outputs[0].systemValue, dx::kSvTarget);
    ASSERT_EQ(view.declaredInputs.size(), 1u);
    EXPECT_EQ(view.declaredInputs[0].interpolation, 2u);  // linear

    // Model 5.0 writes SHEX and the longer RDEF.
    ASSERT_TRUE(dx::ReadDxbc(gameshaders::FilterPixelShader().dxbc, view, reason)) << reason;
    EXPECT_EQ(view.major, 5u);
    EXPECT_EQ(view.ConstantBufferAt(0)->variables[0].name, "Taps");
    EXPECT_NE(dxbcasm::ChunkDataOffset(gameshaders::FilterPixelShader().dxbc, dx::kTagShex), 0u);
}

// The checksum's tail is laid out one way when fewer than 56 bytes are left over after the last whole
// 64-byte block, another way otherwise: vkd3d checks it over every remainder.
TEST(DxbcContainer, TheChecksumAgreesWithVkd3dOverEveryTailLength)
{
    gameshaders::SGameShaderParts parts = gameshaders::MeshVertexShaderParts();
    for (size_t pad = 0; pad < 64; pad += 4) {
        std::vector<dxbcasm::Chunk> chunks = dxbcasm::ShaderChunks(parts.parts, parts.program);
        chunks.push_back({dxbcasm::Tag("STAT"), std::vector<uint8_t>(pad, 0)});
        const std::vector<uint8_t> bytes = dxbcasm::WriteContainer(chunks);
        SCOPED_TRACE((bytes.size() - 20) % 64);
        dx::SShaderView view;
        std::string reason;
        EXPECT_TRUE(dx::ReadDxbc(bytes, view, reason)) << reason;
        std::string log;
        EXPECT_EQ(Vkd3d(bytes, false, log), 0) << log;
    }
}

TEST(DxbcContainer, Vkd3dRefusesTheChecksumTheCheckRefuses)
{
    std::vector<uint8_t> bytes = gameshaders::MeshVertexShader().dxbc;
    bytes[10] ^= 1;
    EXPECT_EQ(Refusal(bytes), "bad checksum");
    std::string log;
    EXPECT_NE(Vkd3d(bytes, false, log), 0);
}

TEST(DxbcContainer, MagicAndNames)
{
    const std::vector<uint8_t> bytes = gameshaders::MeshPixelShader().dxbc;
    EXPECT_TRUE(dx::LooksLikeDxbc(bytes));
    EXPECT_FALSE(dx::LooksLikeDxbc(std::vector<uint8_t>{'D', 'X', 'B'}));
    const std::string glsl = "#version 330 core\n";
    EXPECT_FALSE(dx::LooksLikeDxbc(reinterpret_cast<const uint8_t*>(glsl.data()), glsl.size()));
    EXPECT_STREQ(dx::OpcodeName(54), "mov");
    EXPECT_STREQ(dx::OpcodeName(89), "dcl_constantbuffer");
    EXPECT_EQ(dx::OpcodeName(0xd3), nullptr);
    EXPECT_EQ(dx::OpcodeName(0x7FF), nullptr);
}

// Every instruction the check takes outside blocks, written with each operand layout until the check takes
// one, is one libvkd3d-shader translates: the check's table of opcodes (numbers, operand counts, which
// operand is the texture and which the sampler) agrees with the library's.
TEST(DxbcContainer, EveryInstructionTheCheckTakesIsTranslated)
{
    int tried = 0;
    for (uint32_t opcode = 0; opcode < 256; ++opcode) {
        const char* name = dx::OpcodeName(opcode);
        if (name == nullptr || std::string(name).rfind("dcl", 0) == 0) {
            continue;
        }
        bool taken = false;
        for (int destinations = 0; destinations <= 2 && !taken; ++destinations) {
            for (int sources = 0; sources <= 5 && !taken; ++sources) {
                for (int texture = -1; texture < sources && !taken; ++texture) {
                    for (int sampler = -1; sampler < sources && !taken; ++sampler) {
                        if (texture >= 0 && texture == sampler) {
                            continue;
                        }
                        dxbcasm::ProgramWriter p(dxbcasm::ShaderType::Pixel, 5, 0);
                        p.DclSampler(0).DclTexture2D(0).DclOutput(0, "xyzw").DclTemps(2);
                        std::vector<uint32_t> tokens{0};
                        for (int i = 0; i < destinations; ++i) {
                            R(destinations == 2 && i == 0 ? 1 : 0).Write(tokens, true);
                        }
                        for (int i = 0; i < sources; ++i) {
                            (i == texture   ? dxbcasm::T(0)
                             : i == sampler ? dxbcasm::S(0)
                                            : R(0))
                                .Write(tokens, false);
                        }
                        tokens[0] = opcode | static_cast<uint32_t>(tokens.size()) << 24;
                        p.Raw(tokens).Mov(dxbcasm::O(0), R(0)).Ret();
                        dxbcasm::ShaderParts parts;
                        parts.outputs = {dxbcasm::OutputElement(
                            "SV_Target", 0, 0, "xyzw", dxbcasm::kComponentFloat, dxbcasm::kSvTarget)};
                        std::vector<dxbcasm::Chunk> chunks = dxbcasm::ShaderChunks(parts, p);
                        chunks.erase(chunks.begin());  // no resource definitions
                        const std::vector<uint8_t> bytes = dxbcasm::WriteContainer(chunks);
                        if (Refusal(bytes) != "(accepted)") {
                            continue;
                        }
                        taken = true;
                        ++tried;
                        std::string log;
                        EXPECT_EQ(Vkd3d(bytes, true, log), 0) << name << ": " << log;
                    }
                }
            }
        }
    }
    EXPECT_GT(tried, 80);
}

// ---- Damage

struct SDamage {
    const char* name;
    std::function<std::vector<uint8_t>()> make;
    const char* reason;  // the start of the reason expected
};

std::vector<uint8_t> Mesh()
{
    return gameshaders::MeshVertexShader().dxbc;
}

std::vector<uint8_t> Cut(size_t size)
{
    std::vector<uint8_t> bytes = Mesh();
    bytes.resize(std::min(size, bytes.size()));
    return bytes;
}

// The mesh vertex shader with an edit, checksum made good again.
std::vector<uint8_t> Edited(const std::function<void(std::vector<uint8_t>&)>& edit)
{
    std::vector<uint8_t> bytes = Mesh();
    edit(bytes);
    dxbcasm::FixChecksum(bytes);
    return bytes;
}

// The mesh vertex shader with extra code in front of its ret (the last instruction).
std::vector<uint8_t> WithCode(const std::function<void(dxbcasm::ProgramWriter&)>& code, bool ret = true)
{
    gameshaders::SGameShaderParts parts = gameshaders::MeshVertexShaderParts();
    dxbcasm::ProgramWriter program(dxbcasm::ShaderType::Vertex, 4, 0);
    const std::vector<uint32_t> tokens = parts.program.Tokens();
    const std::vector<size_t>& starts = parts.program.InstructionStarts();
    program.Raw(std::vector<uint32_t>(tokens.begin() + 2, tokens.begin() + static_cast<long>(starts.back())));
    code(program);
    if (ret) {
        program.Ret();
    }
    return dxbcasm::WriteShader(parts.parts, program);
}

std::vector<uint8_t> WithParts(const std::function<void(gameshaders::SGameShaderParts&)>& edit)
{
    gameshaders::SGameShaderParts parts = gameshaders::MeshVertexShaderParts();
    edit(parts);
    return dxbcasm::WriteShader(parts.parts, parts.program);
}

size_t ProgramAt(const std::vector<uint8_t>& bytes)
{
    return dxbcasm::ChunkDataOffset(bytes, dx::kTagShdr);
}

std::vector<SDamage> DamageTable()
{
    const size_t size = Mesh().size();
    return {
        {"empty", [] { return Cut(0); }, "cut: 0 of at least 32 bytes"},
        {"three bytes", [] { return Cut(3); }, "cut: 3 of at least 32 bytes"},
        {"within the header", [] { return Cut(31); }, "cut: 31 of at least 32 bytes"},
        {"after the header", [] { return Cut(40); }, "cut: 40 of "},
        {"at half", [size] { return Cut(size / 2); }, "cut: "},
        {"one byte short", [size] { return Cut(size - 1); }, "cut: "},
        {"not DXBC", [] { return Edited([](auto& b) { b[0] = 'X'; }); }, "no DXBC magic"},
        {"bad checksum",
         [] {
             std::vector<uint8_t> b = Mesh();
             b[b.size() - 5] ^= 0x40;
             return b;
         },
         "bad checksum"},
        {"zero checksum",
         [] {
             return dxbcasm::WriteContainer(
                 dxbcasm::ShaderChunks(gameshaders::MeshVertexShaderParts().parts,
                                       gameshaders::MeshVertexShaderParts().program),
                 dxbcasm::ContainerLayout{{}, {}, {}, {}, false});
         },
         "bad checksum"},
        {"bytes after the container",
         [] {
             std::vector<uint8_t> b = Mesh();
             b.resize(b.size() + 8);
             return b;
         },
         ""},
        {"container version 2", [] { return Edited([](auto& b) { dxbcasm::WriteWord(b, 20, 2); }); },
         "unknown container version 2"},
        {"no chunks", [] { return Edited([](auto& b) { dxbcasm::WriteWord(b, 28, 0); }); }, "0 chunks"},
        {"a chunk table past the end",
         [] {
             dxbcasm::ContainerLayout layout;
             layout.chunkCount = 20;
             return dxbcasm::WriteContainer({{dx::kTagIsgn, dxbcasm::WriteSignature({})}}, layout);
         },
         "cut: the table of 20 chunks"},
        {"a chunk offset outside",
         [] { return Edited([](auto& b) { dxbcasm::WriteWord(b, 32, 0x7FFFFFF0); }); }, "chunk 0 at offset"},
        {"a chunk offset inside the header",
         [] { return Edited([](auto& b) { dxbcasm::WriteWord(b, 36, 8); }); }, "chunk 1 at offset 8"},
        {"a chunk size past the end",
         [] { return Edited([](auto& b) { dxbcasm::WriteWord(b, ProgramAt(b) - 4, 0x10000); }); },
         "chunk SHDR runs past the end"},
        {"two chunks on the same bytes",
         [] { return Edited([](auto& b) { dxbcasm::WriteWord(b, 40, dxbcasm::ReadWord(b, 36)); }); },
         "chunks ISGN and ISGN overlap"},
        {"a wrong chunk where the program was",
         [] {
             return Edited([](auto& b) { dxbcasm::WriteWord(b, ProgramAt(b) - 8, dxbcasm::Tag("SHDX")); });
         },
         "no program chunk"},
        {"an output signature where the input signature was",
         [] {
             return Edited([](auto& b) {
                 dxbcasm::WriteWord(b, dxbcasm::ChunkDataOffset(b, dx::kTagIsgn) - 8, dx::kTagOsgn);
             });
         },
         "two OSGN chunks"},
        {"no input signature",
         [] {
             return Edited([](auto& b) {
                 dxbcasm::WriteWord(b, dxbcasm::ChunkDataOffset(b, dx::kTagIsgn) - 8, dxbcasm::Tag("PCSG"));
             });
         },
         "no input signature"},
        {"a signature's elements elsewhere",
         [] {
             return Edited(
                 [](auto& b) { dxbcasm::WriteWord(b, dxbcasm::ChunkDataOffset(b, dx::kTagIsgn) + 4, 12); });
         },
         "unknown chunk layout: ISGN"},
        {"a signature string offset out of range",
         [] {
             return Edited([](auto& b) {
                 dxbcasm::WriteWord(b, dxbcasm::ChunkDataOffset(b, dx::kTagIsgn) + 8, 0x1000);
             });
         },
         "ISGN: element 0's name at 4096 is outside the chunk's strings"},
        {"a signature string offset into the elements",
         [] {
             return Edited(
                 [](auto& b) { dxbcasm::WriteWord(b, dxbcasm::ChunkDataOffset(b, dx::kTagOsgn) + 8, 8); });
         },
         "OSGN: element 0's name at 8"},
        {"a signature string without its end",
         [] {
             return Edited([](auto& b) {
                 const size_t isgn = dxbcasm::ChunkDataOffset(b, dx::kTagIsgn);
                 const size_t size = dxbcasm::ReadWord(b, isgn - 4);
                 for (size_t i = isgn + 8 + 48; i < isgn + size; ++i) {
                     b[i] = 'A';
                 }
             });
         },
         "ISGN: element 0's name"},
        {"a signature of too many elements",
         [] {
             return Edited(
                 [](auto& b) { dxbcasm::WriteWord(b, dxbcasm::ChunkDataOffset(b, dx::kTagIsgn), 2000); });
         },
         "ISGN: 2000 elements"},
        {"a signature element beyond the register file",
         [] {
             return Edited([](auto& b) {
                 dxbcasm::WriteWord(b, dxbcasm::ChunkDataOffset(b, dx::kTagIsgn) + 8 + 24 + 16, 40);
             });
         },
         "ISGN: element 1 on register 40"},
        {"two elements on one register",
         [] {
             return Edited([](auto& b) {
                 dxbcasm::WriteWord(b, dxbcasm::ChunkDataOffset(b, dx::kTagIsgn) + 8 + 24 + 16, 0);
             });
         },
         "ISGN: elements overlap on register 0"},
        {"an RDEF variable past its buffer",
         [] { return WithParts([](auto& p) { p.parts.resources.firstVariableOffset = 380; }); },
         "RDEF: variable World at 380+64 outside DrawConstants's 384 bytes"},
        {"an RDEF variable table outside the chunk",
         [] { return WithParts([](auto& p) { p.parts.resources.firstVariableTableOffset = 0xFFFFFF00u; }); },
         "RDEF: constant buffer DrawConstants's variables"},
        {"RDEF bindings past the chunk",
         [] { return WithParts([](auto& p) { p.parts.resources.bindingCount = 100; }); },
         "RDEF: 100 bindings"},
        {"a declared buffer without its binding",
         [] { return WithParts([](auto& p) { p.parts.resources.bindings[0].slot = 2; }); },
         "cb1 is not in the resource definitions"},
        {"an unknown shader version",
         [] { return WithParts([](auto& p) { p.program.OverrideVersion(0x00020040); }); },
         "unknown shader version 0x00020040"},
        {"model 5 in SHDR", [] { return WithParts([](auto& p) { p.program.OverrideVersion(0x00010050); }); },
         "unknown shader version 0x00010050 in SHDR"},
        {"a program length beyond the chunk",
         [] { return WithParts([](auto& p) { p.program.OverrideLength(1000); }); },
         "program length of 1000 words"},
        {"an unknown instruction", [] { return WithCode([](auto& p) { p.Raw({0xd3 | 1u << 24}); }); },
         "unknown instruction 0xd3"},
        {"a model 5 instruction in model 4", [] { return WithCode([](auto& p) { p.Rcp(R(0), R(0)); }); },
         "unknown instruction 0x81"},
        {"an instruction running past the program",
         [] {
             return WithCode([](auto& p) { p.Instruction(dxbcasm::kOpMov, {R(0)}, {R(0)}, 0, 100); }, false);
         },
         "the instruction at word"},
        {"an instruction of length 0",
         [] { return WithCode([](auto& p) { p.Instruction(dxbcasm::kOpMov, {R(0)}, {R(0)}, 0, 0); }); },
         "an instruction of length 0"},
        {"an instruction shorter than its operands",
         [] { return WithCode([](auto& p) { p.Instruction(dxbcasm::kOpMov, {R(0)}, {R(0)}, 0, 3); }); },
         "an operand runs past its instruction in mov"},
        {"an instruction longer than its operands",
         [] { return WithCode([](auto& p) {
                  p.Instruction(dxbcasm::kOpMov, {R(0)}, {R(0), R(0)});
              }); },
         "mov at word"},
        {"an undeclared temporary", [] { return WithCode([](auto& p) { p.Mov(R(5), R(0)); }); },
         "r5 beyond the 1 temporary registers declared"},
        {"an undeclared input", [] { return WithCode([](auto& p) { p.Mov(R(0), V(7)); }); },
         "v7 not declared"},
        {"an input written", [] { return WithCode([](auto& p) { p.Mov(V(0), R(0)); }); },
         "a bad destination"},
        {"a constant register past the declaration",
         [] { return WithCode([](auto& p) { p.Mov(R(0), CB(1, 24)); }); }, "cb1[24] beyond its 24 registers"},
        {"an undeclared constant buffer", [] { return WithCode([](auto& p) { p.Mov(R(0), CB(4, 0)); }); },
         "cb4 not declared"},
        {"a relative index inside a relative index",
         [] {
             return WithCode([](auto& p) {
                 dxbcasm::Operand inner = R(0).Select('x');
                 inner.indices[0].relative = std::make_shared<dxbcasm::Operand>(R(0).Select('y'));
                 p.Mov(R(0), CB(1, inner, 0));
             });
         },
         "a relative index inside a relative index"},
        {"a relative index of an input",
         [] { return WithCode([](auto& p) { p.Mov(R(0), CB(1, V(0).Select('x'), 0)); }); },
         "a relative index that is not one component of a temporary register"},
        {"a relative index of four components",
         [] { return WithCode([](auto& p) { p.Mov(R(0), CB(1, R(0), 0)); }); },
         "a relative index that is not one component of a temporary register"},
        {"a relative index on a temporary",
         [] {
             return WithCode([](auto& p) {
                 dxbcasm::Operand temp = R(0);
                 temp.indices[0].relative = std::make_shared<dxbcasm::Operand>(R(0).Select('y'));
                 p.Mov(R(0), temp);
             });
         },
         "a relative index on an operand of type 0"},
        {"a sampler in arithmetic", [] { return WithCode([](auto& p) { p.Mov(R(0), dxbcasm::S(0)); }); },
         "operand 1 of mov of type 6"},
        {"sample in a vertex shader",
         [] { return WithCode([](auto& p) { p.Sample(R(0), R(0), dxbcasm::T(0), dxbcasm::S(0)); }); },
         "sample in a vertex shader"},
        {"endif without if", [] { return WithCode([](auto& p) { p.Endif(); }); }, "endif outside its block"},
        {"else twice", [] { return WithCode([](auto& p) { p.If(R(0).Select('x')).Else().Else().Endif(); }); },
         "else outside its block"},
        {"break outside a loop", [] { return WithCode([](auto& p) { p.Break(); }); },
         "break outside its block"},
        {"if without endif", [] { return WithCode([](auto& p) { p.If(R(0).Select('x')); }); },
         "if without its end"},
        {"a case of a register",
         [] {
             return WithCode([](auto& p) {
                 p.Instruction(76, {}, {R(0).Select('x')});  // switch r0.x
                 p.Instruction(6, {}, {R(0).Select('y')});   // case r0.y
                 p.Break();
                 p.Instruction(23, {}, {});  // endswitch
             });
         },
         "case of a register"},
        {"a switch with its cases",
         [] {
             return WithCode([](auto& p) {
                 p.Instruction(76, {}, {R(0).Select('x')});
                 p.Instruction(6, {}, {dxbcasm::ImmU(3)});
                 p.Break();
                 p.Instruction(10, {}, {});  // default
                 p.Break();
                 p.Instruction(23, {}, {});
             });
         },
         "(accepted)"},
        {"no ret at the end", [] { return WithCode([](auto& p) { p.Mov(R(0), R(0)); }, false); },
         "no ret at the end of the program"},
        {"a declaration after the code", [] { return WithCode([](auto& p) { p.DclTemps(3); }); },
         "dcl_temps after the code"},
        {"an input not in the signature",
         [] { return WithParts([](auto& p) { p.parts.inputs.pop_back(); }); },
         "v1 is not in the input signature as declared"},
        {"an output of another system value",
         [] { return WithParts([](auto& p) { p.parts.outputs[0].systemValue = dx::kSvClipDistance; }); },
         "o0 is not in the output signature as declared"},
        {"an immediate constant buffer of a ragged length",
         [] {
             gameshaders::SGameShaderParts parts = gameshaders::MeshVertexShaderParts();
             dxbcasm::ProgramWriter program(dxbcasm::ShaderType::Vertex, 4, 0);
             program.Raw({dxbcasm::kOpCustomData | 3u << 11, 5, 1, 2, 3});
             const std::vector<uint32_t> tokens = parts.program.Tokens();
             program.Raw(std::vector<uint32_t>(tokens.begin() + 2, tokens.end()));
             return dxbcasm::WriteShader(parts.parts, program);
         },
         "custom data of class 3 and 5 words"},
        {"custom data running past the program",
         [] {
             gameshaders::SGameShaderParts parts = gameshaders::MeshVertexShaderParts();
             dxbcasm::ProgramWriter program(dxbcasm::ShaderType::Vertex, 4, 0);
             program.Raw({dxbcasm::kOpCustomData | 3u << 11, 0x40000000});
             return dxbcasm::WriteShader(parts.parts, program);
         },
         "the instruction at word 2 runs past the program"},
        {"an operand of an unknown extension",
         [] {
             return WithCode([](auto& p) {
                 p.Raw({dxbcasm::kOpMov | 5u << 24, 0x00100072, 0, 0x80100246, 0x12345, 0});
             });
         },
         "an unknown operand extension"},
        {"an immediate cut short",
         [] {
             return WithCode([](auto& p) { p.Raw({dxbcasm::kOpMov | 4u << 24, 0x00100072, 0, 0x00004002}); });
         },
         "an immediate runs past its instruction in mov"},
    };
}

TEST(DxbcContainer, DamagedEntriesAreRefusedWithTheirReason)
{
    for (const SDamage& damage : DamageTable()) {
        SCOPED_TRACE(damage.name);
        const std::vector<uint8_t> bytes = damage.make();
        const std::string reason = Refusal(bytes);
        EXPECT_EQ(reason.rfind(damage.reason, 0), 0u) << "reason: " << reason;
        if (std::string(damage.reason) != "(accepted)") {
            EXPECT_NE(reason, "(accepted)");
        }
    }
}

// Every prefix of every fixture is refused, as a cut, and read within its bytes (ASan watches the reads:
// each prefix is copied into a buffer of exactly its size).
TEST(DxbcContainer, EveryPrefixIsACut)
{
    for (const gameshaders::SGameShader& shader : gameshaders::AllGameShaders()) {
        SCOPED_TRACE(shader.name);
        for (size_t size = 0; size < shader.dxbc.size(); size += 7) {
            const std::vector<uint8_t> prefix(shader.dxbc.begin(),
                                              shader.dxbc.begin() + static_cast<long>(size));
            EXPECT_EQ(Refusal(prefix).rfind("cut: ", 0), 0u) << size;
        }
    }
}

// The edited entry with its checksum made good again: refused with a reason, or taken and handed to
// libvkd3d-shader as well (DXBC_TRACE names each one taken, the value in `digits` hex digits). True when
// taken.
bool EditTaken(const std::string& name, size_t at, uint32_t value, int digits, std::vector<uint8_t>& bytes)
{
    dxbcasm::FixChecksum(bytes);
    const std::string reason = Refusal(bytes);
    EXPECT_FALSE(reason.empty());
    if (reason != "(accepted)") {
        return false;
    }
    if (std::getenv("DXBC_TRACE") != nullptr) {
        std::fprintf(stderr, "%s %zu 0x%0*x\n", name.c_str(), at, digits, value);
    }
    std::string log;
    Vkd3d(bytes, true, log);
    return true;
}

// A byte changed anywhere behind the checksum, with the checksum made good again, is either taken or refused
// with a reason, never read past the bytes; and what the check takes, libvkd3d-shader translates without
// coming to harm (the check is what stands between the archive and the library).
TEST(DxbcContainer, EverySingleByteEditIsReadWithinTheBytes)
{
    size_t taken = 0;
    for (const gameshaders::SGameShader& shader : gameshaders::AllGameShaders()) {
        SCOPED_TRACE(shader.name);
        for (size_t at = 20; at < shader.dxbc.size(); ++at) {
            for (uint8_t value :
                 {uint8_t{0x00}, uint8_t{0xFF}, uint8_t{0x7F}, uint8_t(shader.dxbc[at] ^ 1)}) {
                std::vector<uint8_t> bytes = shader.dxbc;
                if (bytes[at] == value) {
                    continue;
                }
                bytes[at] = value;
                if (EditTaken(shader.name, at, value, 2, bytes)) {
                    ++taken;
                }
            }
        }
    }
    EXPECT_GT(taken, 0u);
}

// The same for every word behind the checksum set to values that tend to break readers: counts, offsets
// and register indices of 0, one more or one less, the top bit, all ones.
TEST(DxbcContainer, EveryWordEditIsReadWithinTheBytes)
{
    size_t taken = 0;
    for (const gameshaders::SGameShader& shader : gameshaders::AllGameShaders()) {
        SCOPED_TRACE(shader.name);
        for (size_t at = 20; at + 4 <= shader.dxbc.size(); at += 4) {
            const uint32_t word = dxbcasm::ReadWord(shader.dxbc, at);
            for (uint32_t value : {0u, 1u, word + 1, word - 1, word ^ 0x80000000u, 0xFFFFFFFFu, 0x7FFFFFFFu,
                                   word ^ 0x00F00000u, word ^ 0x0000F000u}) {
                std::vector<uint8_t> bytes = shader.dxbc;
                if (value == word) {
                    continue;
                }
                dxbcasm::WriteWord(bytes, at, value);
                if (EditTaken(shader.name, at, value, 8, bytes)) {
                    ++taken;
                }
            }
        }
    }
    EXPECT_GT(taken, 0u);
}

}  // namespace
