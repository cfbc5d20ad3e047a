// Writes the seed corpus of the DXBC container fuzz target with the DXBC writer: every game-shader fixture,
// and programs that reach the parts of the check the fixtures do not: model 4.1, blocks and loops, an
// immediate constant buffer, indexable temporaries, texel offsets, a depth output, a stripped container
// without resource definitions, an unknown chunk, and a few damaged ones.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "dxbcasm/dxbc_writer.h"
#include "game_shader_fixtures.h"

namespace {

using namespace dxbcasm;

void Write(const std::string& folder, const std::string& name, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(folder + "/" + name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// vs_4_1 with blocks, a loop over an immediate constant buffer, a switch and an indexable temporary; no RDEF.
std::vector<uint8_t> FlowProgram()
{
    ProgramWriter p(ShaderType::Vertex, 4, 1);
    p.DclImmediateConstantBuffer({0x3f800000, 0, 0, 0, 0, 0x3f800000, 0, 0});
    p.DclInput(0, "xyzw");
    p.DclInputSgv(1, "x", kSvVertexId);
    p.DclOutputSiv(0, "xyzw", kSvPosition);
    p.DclTemps(2);
    p.DclIndexableTemp(0, 4, 4);
    p.Mov(R(0), V(0));
    p.Mov(R(1).Mask("x"), ImmU(0));
    p.Loop();
    p.Instruction(kOpIge, {R(1).Mask("y")}, {R(1).Select('x'), ImmU(2)});
    p.Breakc(R(1).Select('y'));
    p.Add(R(0), R(0), ICB(R(1).Select('x'), 0));
    p.Mov(X(0, 0), R(0));
    p.Iadd(R(1).Mask("x"), R(1).Select('x'), ImmU(1));
    p.Endloop();
    p.If(V(1).Select('x'), false);
    p.Mov(R(0).Mask("w"), Imm(1.0f));
    p.Else();
    p.Sat().Mov(R(0).Mask("w"), X(0, 0).Swizzle("w"));
    p.Endif();
    p.Instruction(76, {}, {R(1).Select('x')});  // switch r1.x
    p.Instruction(6, {}, {ImmU(1)});            // case 1
    p.Mov(R(0).Mask("x"), Imm(0.5f));
    p.Break();
    p.Instruction(10, {}, {});  // default
    p.Break();
    p.Instruction(23, {}, {});  // endswitch
    p.Mov(O(0), R(0));
    p.Ret();
    ShaderParts parts;
    parts.inputs = {InputElement("POSITION", 0, 0, "xyzw"),
                    InputElement("SV_VertexID", 0, 1, "x", kComponentUint, kSvVertexId)};
    parts.outputs = {OutputElement("SV_Position", 0, 0, "xyzw", kComponentFloat, kSvPosition)};
    std::vector<Chunk> chunks = ShaderChunks(parts, p);
    chunks.erase(chunks.begin());  // stripped of its resource definitions
    chunks.push_back({Tag("STAT"), std::vector<uint8_t>(116, 0)});
    return WriteContainer(chunks);
}

// ps_4_0 with texel offsets, sample_l, a depth output and a front-face input.
std::vector<uint8_t> DepthProgram()
{
    ProgramWriter p(ShaderType::Pixel, 4, 0);
    p.DclSampler(1);
    p.DclTexture2D(2);
    p.DclInputPs(1, "xy");
    p.DclInputPsSgv(2, "x", kSvIsFrontFace);
    p.DclOutput(0, "xyzw");
    Operand depth;
    depth.type = kOutputDepth;
    depth.components = 1;
    p.Instruction(kOpDclOutput, {depth}, {});
    p.DclTemps(1);
    // sample_aoffimmi(1,-1,0): an extended opcode token (type 1, u = 1, v = -1, w = 0).
    p.Raw({kOpSample | 10u << 24 | 1u << 31, 0x0001e201, 0x001000f2, 0, 0x00101046, 1, 0x00107e46, 2,
           0x00106000, 1});
    p.SampleL(R(0), V(1).Swizzle("xyxx"), T(2), S(1), Imm(0.0f));
    p.Movc(O(0), V(2).Select('x'), R(0), Imm(0.0f, 0.0f, 0.0f, 1.0f));
    p.Mov(depth, R(0).Select('x'));
    p.Ret();
    ShaderParts parts;
    parts.resources.bindings = {BindSampler("Sampler1", 1), BindTexture2D("Texture2", 2)};
    parts.inputs = {InputElement("TEXCOORD", 0, 1, "xy"),
                    InputElement("SV_IsFrontFace", 0, 2, "x", kComponentUint, kSvIsFrontFace)};
    parts.outputs = {OutputElement("SV_Target", 0, 0, "xyzw"),
                     OutputElement("SV_Depth", 0, 0xFFFFFFFFu, "x")};
    return WriteShader(parts, p);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: fuzz_dxbc_container_seeds FOLDER\n", stderr);
        return 2;
    }
    const std::string folder = argv[1];
    for (const gameshaders::SGameShader& shader : gameshaders::AllGameShaders()) {
        Write(folder, shader.name + ".dxbc", shader.dxbc);
    }
    Write(folder, "flow_vs_4_1.dxbc", FlowProgram());
    Write(folder, "depth_ps.dxbc", DepthProgram());
    std::vector<uint8_t> cut = gameshaders::MeshPixelShader().dxbc;
    cut.resize(cut.size() / 2);
    Write(folder, "cut.dxbc", cut);
    gameshaders::SGameShaderParts parts = gameshaders::SkinnedVertexShaderParts();
    parts.program.Raw({0xd3 | 1u << 24});
    Write(folder, "unknown_instruction.dxbc", WriteShader(parts.parts, parts.program));
    return 0;
}
