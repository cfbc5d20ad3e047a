// The DXBC writer (tools/dxbcasm): its tokens are the compiler's for the same lines, its containers are laid
// out as the format says, and libvkd3d-shader takes what it writes.
#include "dxbcasm/dxbc_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/dxbc_container.h"
#include "support/vkd3d_check.h"

namespace {

using namespace dxbcasm;

// The tokens of the instructions written after the version and length tokens.
std::vector<uint32_t> Body(const ProgramWriter& p)
{
    const std::vector<uint32_t> tokens = p.Tokens();
    return std::vector<uint32_t>(tokens.begin() + 2, tokens.end());
}

// The tokens below are those the HLSL compiler writes for the same assembly lines.
TEST(DxbcWriter, DeclarationsAreTheCompilersTokens)
{
    ProgramWriter p(ShaderType::Vertex, 4, 0);
    p.DclGlobalFlags(kRefactoringAllowed);
    p.DclConstantBuffer(1, 24);
    p.DclConstantBuffer(2, 768, true);
    p.DclInput(0, "xyz");
    p.DclInputSgv(2, "x", kSvInstanceId);
    p.DclOutputSiv(0, "xyzw", kSvPosition);
    p.DclTemps(1);
    EXPECT_EQ(Body(p),
              (std::vector<uint32_t>{0x0100086a,                                      // dcl_globalFlags
                                     0x04000059, 0x00208e46, 0x00000001, 0x00000018,  // cb1[24]
                                     0x04000859, 0x00208e46, 0x00000002, 0x00000300,  // cb2[768] dynamic
                                     0x0300005f, 0x00101072, 0x00000000,              // v0.xyz
                                     0x04000060, 0x00101012, 0x00000002, 0x00000008,  // v2.x instance_id
                                     0x04000067, 0x001020f2, 0x00000000, 0x00000001,  // o0 position
                                     0x02000068, 0x00000001}));                       // dcl_temps 1
    EXPECT_EQ(p.Tokens()[0], 0x00010040u);                                            // vs_4_0
    EXPECT_EQ(p.Tokens()[1], 2u + 22u);
    EXPECT_EQ(p.ChunkTag(), Tag("SHDR"));

    ProgramWriter ps(ShaderType::Pixel, 5, 0);
    ps.DclSampler(0);
    ps.DclTexture2D(0);
    ps.DclInputPs(1, "xy");
    ps.DclInputPsSiv(0, "xyzw", kSvPosition);
    ps.DclOutput(0, "xyzw");
    EXPECT_EQ(Body(ps),
              (std::vector<uint32_t>{0x0300005a, 0x00106000, 0x00000000,              // s0
                                     0x04001858, 0x00107000, 0x00000000, 0x00005555,  // t0 texture2d
                                     0x03001062, 0x00101032, 0x00000001,              // linear v1.xy
                                     0x04002064, 0x001010f2, 0x00000000, 0x00000001,  // v0 position
                                     0x03000065, 0x001020f2, 0x00000000}));           // o0
    EXPECT_EQ(ps.Tokens()[0], 0x00000050u);                                           // ps_5_0
    EXPECT_EQ(ps.ChunkTag(), Tag("SHEX"));
}

TEST(DxbcWriter, InstructionsAreTheCompilersTokens)
{
    ProgramWriter p(ShaderType::Pixel, 4, 0);
    p.Mov(R(0).Mask("xyz"), V(0).Swizzle("xyzx"));
    p.Mov(R(0).Mask("w"), Imm(1.0f));
    p.Dp4(O(0).Mask("x"), R(0), CB(1, 8));
    p.Sample(R(0), V(1).Swizzle("xyxx"), T(0), S(0));
    p.Mul(R(1), R(0).Neg(), Imm(0.5f, 1.0f, 2.0f, 0.0f));
    p.Sat().Add(O(0), R(0).Abs(), CB(2, R(1).Select('x'), 4));
    p.Discard(R(0).Select('x'));
    p.Ret();
    EXPECT_EQ(Body(p),
              (std::vector<uint32_t>{
                  0x05000036, 0x00100072, 0x00000000, 0x00101246, 0x00000000,  // mov r0.xyz, v0.xyzx
                  0x05000036, 0x00100082, 0x00000000, 0x00004001, 0x3f800000,  // mov r0.w, l(1.0)
                  0x08000011, 0x00102012, 0x00000000, 0x00100e46, 0x00000000,  // dp4 o0.x, r0, cb1[8]
                  0x00208e46, 0x00000001, 0x00000008, 0x09000045, 0x001000f2, 0x00000000,
                  0x00101046, 0x00000001,  // sample
                  0x00107e46, 0x00000000, 0x00106000, 0x00000000, 0x0b000038, 0x001000f2,
                  0x00000001, 0x80100e46, 0x00000041,  // mul r1, -r0, l(...)
                  0x00000000, 0x00004002, 0x3f000000, 0x3f800000, 0x40000000, 0x00000000,
                  0x0b002000, 0x001020f2, 0x00000000, 0x80100e46, 0x00000081,  // add_sat o0, |r0|,
                  0x00000000, 0x06208e46, 0x00000002, 0x00000004, 0x0010000a,  // cb2[r1.x + 4]
                  0x00000001, 0x0304000d, 0x0010000a, 0x00000000,              // discard_nz r0.x
                  0x0100003e}));                                               // ret
    EXPECT_EQ(p.InstructionStarts().front(), 2u);
    EXPECT_EQ(p.InstructionStarts().size(), 8u);
}

// More of the token format (D3D10_SB_*): custom data, an indexable temporary, a system-generated pixel input,
// the depth output, the if/else/loop blocks and the null destination, each set out by hand from the format's
// description of its fields.
TEST(DxbcWriter, TablesBlocksAndSpecialRegistersAreTheFormatsTokens)
{
    ProgramWriter p(ShaderType::Pixel, 4, 0);
    p.DclImmediateConstantBuffer({0x3f800000, 0, 0, 0});
    p.DclIndexableTemp(0, 4, 4);
    p.DclInputPsSgv(2, "x", kSvIsFrontFace);
    Operand depth;
    depth.type = kOutputDepth;
    depth.components = 1;
    p.Instruction(kOpDclOutput, {depth}, {});
    p.DclTemps(2);
    p.If(R(0).Select('x')).Else().Endif();
    p.If(R(0).Select('y'), false).Endif();
    p.Loop().Break().Endloop();
    p.Imul(Null(), R(1), R(0), ImmU(3, 3, 3, 3));
    p.Mov(depth, ICB(R(0).Select('x'), 1).Select('x'));
    p.Ret();
    EXPECT_EQ(Body(p),
              (std::vector<uint32_t>{
                  0x00001835, 0x00000006, 0x3f800000, 0,          0, 0,     // custom data of class 3, 6 words
                  0x04000069, 0x00000000, 0x00000004, 0x00000004,           // dcl_indexableTemp x0[4], 4
                  0x04000063, 0x00101012, 0x00000002, 0x00000009,           // v2.x is_front_face
                  0x02000065, 0x0000c001,                                   // dcl_output oDepth
                  0x02000068, 0x00000002,                                   // dcl_temps 2
                  0x0304001f, 0x0010000a, 0x00000000,                       // if_nz r0.x
                  0x01000012, 0x01000015,                                   // else, endif
                  0x0300001f, 0x0010001a, 0x00000000, 0x01000015,           // if_z r0.y, endif
                  0x01000030, 0x01000002, 0x01000016,                       // loop, break, endloop
                  0x0b000026, 0x0000d000, 0x001000f2, 0x00000001,           // imul null, r1,
                  0x00100e46, 0x00000000, 0x00004002, 3,          3, 3, 3,  //   r0, l(3, 3, 3, 3)
                  0x06000036, 0x0000c001, 0x00d0900a, 0x00000001,           // mov oDepth, icb[r0.x + 1].x
                  0x0010000a, 0x00000000, 0x0100003e}));                    //   (r0.x), ret
    // The check takes them, with the signatures as the compiler writes them, and libvkd3d-shader compiles
    // them.
    ShaderParts parts;
    parts.inputs = {InputElement("SV_IsFrontFace", 0, 2, "x", kComponentUint, kSvIsFrontFace)};
    parts.outputs = {OutputElement("SV_Depth", 0, 0xFFFFFFFFu, "x")};
    const std::vector<uint8_t> bytes = WriteShader(parts, p);
    graphengine::dxbc::SShaderView view;
    std::string reason;
    EXPECT_TRUE(graphengine::dxbc::ReadDxbc(bytes, view, reason)) << reason;
    std::string log;
    EXPECT_EQ(testsupport::Vkd3d(bytes, true, log), 0) << log;
}

TEST(DxbcWriter, TheContainerIsLaidOutAsTheFormatSays)
{
    const std::vector<Chunk> chunks = {{Tag("ISGN"), WriteSignature({})}, {Tag("ABCD"), {1, 2, 3, 4}}};
    const std::vector<uint8_t> bytes = WriteContainer(chunks);
    EXPECT_EQ(ReadWord(bytes, 0), Tag("DXBC"));
    EXPECT_EQ(ReadWord(bytes, 20), 1u);
    EXPECT_EQ(ReadWord(bytes, 24), bytes.size());
    EXPECT_EQ(ReadWord(bytes, 28), 2u);
    EXPECT_EQ(ReadWord(bytes, 32), 40u);
    EXPECT_EQ(ReadWord(bytes, 40), Tag("ISGN"));
    EXPECT_EQ(ReadWord(bytes, 44), 8u);
    EXPECT_EQ(ReadWord(bytes, 36), 56u);
    EXPECT_EQ(ReadWord(bytes, 56), Tag("ABCD"));
    EXPECT_EQ(ChunkDataOffset(bytes, Tag("ABCD")), 64u);
    EXPECT_EQ(ChunkDataOffset(bytes, Tag("SHDR")), 0u);
    uint32_t checksum[4];
    graphengine::dxbc::ComputeDxbcChecksum(bytes.data(), bytes.size(), checksum);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(ReadWord(bytes, 4 + 4 * static_cast<size_t>(i)), checksum[i]);
    }
    ContainerLayout layout;
    layout.checksum = false;
    layout.totalSize = 7;
    layout.chunkCount = 9;
    layout.version = 3;
    const std::vector<uint8_t> damaged = WriteContainer(chunks, layout);
    EXPECT_EQ(ReadWord(damaged, 4), 0u);
    EXPECT_EQ(ReadWord(damaged, 20), 3u);
    EXPECT_EQ(ReadWord(damaged, 24), 7u);
    EXPECT_EQ(ReadWord(damaged, 28), 9u);
}

TEST(DxbcWriter, SignaturesHoldTheirStringsAfterTheElements)
{
    const std::vector<uint8_t> bytes =
        WriteSignature({InputElement("POSITION", 0, 0, "xyz"), InputElement("TEXCOORD", 1, 1, "zw"),
                        InputElement("SV_InstanceID", 0, 2, "x", kComponentUint, kSvInstanceId)});
    EXPECT_EQ(ReadWord(bytes, 0), 3u);
    EXPECT_EQ(ReadWord(bytes, 4), 8u);
    const uint32_t name = ReadWord(bytes, 8 + 24);
    EXPECT_EQ(name, 8u + 72u + 9u);  // after "POSITION\0"
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + name)), "TEXCOORD");
    EXPECT_EQ(ReadWord(bytes, 8 + 24 + 4), 1u);
    EXPECT_EQ(bytes[8 + 24 + 20], 0xC);
    EXPECT_EQ(ReadWord(bytes, 8 + 48 + 8), kSvInstanceId);
    EXPECT_EQ(ReadWord(bytes, 8 + 48 + 12), kComponentUint);
    EXPECT_EQ(bytes.size() % 4, 0u);
}

// A minimal shader of each type and model the engine takes: vkd3d compiles them.
TEST(DxbcWriter, Vkd3dCompilesWhatTheWriterWrites)
{
    for (uint32_t major : {4u, 5u}) {
        ShaderParts vs;
        vs.inputs = {InputElement("POSITION", 0, 0, "xyzw")};
        vs.outputs = {OutputElement("SV_Position", 0, 0, "xyzw", kComponentFloat, kSvPosition)};
        vs.resources.buffers = {{"Constants", 32, {Float4("Offset", 0), Float4("Scale", 16)}}};
        vs.resources.bindings = {BindConstantBuffer("Constants", 0)};
        ProgramWriter p(ShaderType::Vertex, major, 0);
        p.DclConstantBuffer(0, 2);
        p.DclInput(0, "xyzw");
        p.DclOutputSiv(0, "xyzw", kSvPosition);
        p.Add(O(0), V(0), CB(0, 0));
        if (major == 5) {
            p.Rcp(O(0).Mask("w"), V(0).Swizzle("w"));  // opcode 0x81, model 5 only
        }
        p.Ret();
        const std::vector<uint8_t> bytes = WriteShader(vs, p);
        graphengine::dxbc::SShaderView view;
        std::string reason;
        EXPECT_TRUE(graphengine::dxbc::ReadDxbc(bytes, view, reason)) << reason;
        std::string log;
        EXPECT_EQ(testsupport::Vkd3d(bytes, true, log), 0) << log;
    }
}

TEST(DxbcWriter, EditingHelpers)
{
    std::vector<uint8_t> bytes = WriteContainer({{Tag("ISGN"), WriteSignature({})}});
    const std::vector<uint8_t> original = bytes;
    WriteWord(bytes, 44, 0x12345678);
    EXPECT_EQ(ReadWord(bytes, 44), 0x12345678u);
    FixChecksum(bytes);
    EXPECT_NE(ReadWord(bytes, 4), ReadWord(original, 4));
    WriteWord(bytes, 44, 0);  // the signature's element count, as it was
    FixChecksum(bytes);
    EXPECT_EQ(bytes, original);
    // Out of range: nothing happens.
    WriteWord(bytes, bytes.size() - 2, 1);
    EXPECT_EQ(bytes, original);
    EXPECT_EQ(ReadWord(bytes, bytes.size()), 0u);
    EXPECT_EQ(MaskOf("xyzw"), 0xFu);
    EXPECT_EQ(MaskOf("yw"), 0xAu);
    EXPECT_EQ(MaskOf("q"), 0u);
}

}  // namespace
