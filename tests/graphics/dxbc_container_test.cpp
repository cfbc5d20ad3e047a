// The DXBC container check (graphics/dxbc_container.h) over the game-shader fixtures, which libvkd3d-shader
// proves valid byte code, and over a table of damaged entries, each refused with its reason.
#include "graphics/dxbc_container.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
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

// Folds the two outcomes of ReadDxbc into one string, so a test can compare a single value.
// "(accepted)" stands for success and anything else is the reason the check wrote. Since reasons
// are often compared by prefix, a row with an empty expected reason would also match "(accepted)",
// which is why such tests compare against that text separately.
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
    // Both readers are asked about the same bytes: the container check first, then the library,
    // whose result of 0 means it took them. EXPECT rather than ASSERT keeps the loop going, so one
    // bad fixture does not hide the others, and SCOPED_TRACE puts the shader's name on each
    // failure.
    for (const gameshaders::SGameShader& shader : gameshaders::AllGameShaders()) {
        SCOPED_TRACE(shader.name);
        dx::SShaderView view;
        std::string reason;
        EXPECT_TRUE(dx::ReadDxbc(shader.dxbc, view, reason)) << reason;
        EXPECT_EQ(view.IsVertex(), shader.vertex);
        std::string log;
        // The flag is tried both ways. The checksum tests below pass false, while the instruction
        // test, which is about translation, passes true, so a fixture has to come through both
        // paths.
        EXPECT_EQ(Vkd3d(shader.dxbc, false, log), 0) << log;
        EXPECT_EQ(Vkd3d(shader.dxbc, true, log), 0) << log;
    }
}

// Pins the fields of the view to exact numbers for one known shader. Each size is an ASSERT
// because the lines after it index into that vector; a short vector then ends the test instead of
// being read out of bounds.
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
    // A component mask has one bit per component from x up, so 0x7 is .xyz: a position of three
    // components.
    EXPECT_EQ(view.inputs[0].mask, 0x7);
    EXPECT_EQ(view.inputs[1].semantic, "TEXCOORD");
    EXPECT_EQ(view.inputs[1].registerIndex, 1u);
    ASSERT_EQ(view.outputs.size(), 2u);
    EXPECT_EQ(view.outputs[0].systemValue, dx::kSvPosition);
    ASSERT_EQ(view.constantBuffers.size(), 1u);
    // The lookup goes by binding slot, not by position in constantBuffers. A slot that nothing is
    // bound to gives a null pointer, hence the ASSERT before the first use.
    const dx::SConstantBufferInfo* draw = view.ConstantBufferAt(gameshaders::draw::kSlot);
    ASSERT_NE(draw, nullptr);
    EXPECT_EQ(draw->name, "DrawConstants");
    EXPECT_EQ(draw->size, gameshaders::draw::kBytes);
    ASSERT_EQ(draw->variables.size(), 9u);
    EXPECT_EQ(draw->variables[2].name, "WorldViewProjection");
    // The fixture counts the matrix's place in registers of four floats, while the resource
    // definitions store byte offsets, so the register number is multiplied by 16.
    EXPECT_EQ(draw->variables[2].offset, 16 * gameshaders::draw::kWorldViewProjection);
    EXPECT_EQ(draw->variables[2].typeClass, 3);  // column-major matrix
    ASSERT_EQ(view.declaredConstantBuffers.size(), 1u);
    EXPECT_EQ(view.declaredConstantBuffers[0].slot, 1u);
    // This size comes from the program's own declaration and is counted in 16-byte vectors: 24 *
    // 16 = 384 bytes, the size the resource definitions give the same buffer.
    EXPECT_EQ(view.declaredConstantBuffers[0].vectors, 24u);
    EXPECT_EQ(view.temps, 1u);
    EXPECT_EQ(view.globalFlags, 1u);
    EXPECT_EQ(view.declaredInputs.size(), 2u);
    EXPECT_EQ(view.declaredOutputs.size(), 2u);
    // The program chunk's data, from its version token on.
    ASSERT_EQ(view.programOffset + view.programSize, shader.dxbc.size());
    // The version token holds the program type in its high half and the model in its low byte:
    // 0x0001 for a vertex shader, then 4 and 0, which agrees with the type, major and minor read
    // above.
    EXPECT_EQ(dxbcasm::ReadWord(shader.dxbc, view.programOffset), 0x00010040u);
    // The second word of the program is its length in words, counting the version and length words
    // themselves. Times 4 it must equal the chunk's byte size, so no slack is left behind the
    // program.
    EXPECT_EQ(dxbcasm::ReadWord(shader.dxbc, view.programOffset + 4) * 4, view.programSize);
}

// Looks up signature elements both by register and by semantic, and compares what the signature
// says with what the program declares. The view is filled twice, so the second read must replace
// the first one's contents; leftovers would break the count of three declared inputs.
TEST(DxbcContainer, InputRegistersNameTheirSemantics)
{
    dx::SShaderView view;
    std::string reason;
    ASSERT_TRUE(dx::ReadDxbc(gameshaders::SkinnedVertexShader().dxbc, view, reason)) << reason;
    const dx::SSignatureElement* indices = view.InputAtRegister(2);
    ASSERT_NE(indices, nullptr);
    EXPECT_EQ(indices->semantic, "BLENDINDICES");
    EXPECT_EQ(indices->componentType, dx::kComponentUint);
    // HLSL semantics do not depend on case, so the lower-case name has to find the element too.
    // The second argument is the semantic index.
    const dx::SSignatureElement* weights = view.FindInput("blendweight", 0);
    ASSERT_NE(weights, nullptr);
    EXPECT_EQ(weights->registerIndex, 3u);
    // The semantic index is part of the key: the shader has a TEXCOORD0, but asking for index 1
    // must give null and not the nearest match.
    EXPECT_EQ(view.FindInput("TEXCOORD", 1), nullptr);
    EXPECT_EQ(view.InputAtRegister(1, 2), nullptr);  // TEXCOORD0 covers .xy only
    // The second argument is a component number, 0 for x. Component 1 (y) lies inside the .xy mask
    // and finds the element, while component 2 (z) on the same register finds nothing.
    EXPECT_NE(view.InputAtRegister(1, 1), nullptr);
    ASSERT_EQ(view.declaredConstantBuffers.size(), 2u);
    // The bone buffer is read with an index held in a register, so no fixed highest vector is
    // known from the code; the declaration says so and the view must carry that on.
    EXPECT_TRUE(view.declaredConstantBuffers[1].dynamicIndexed);
    EXPECT_EQ(view.ConstantBufferAt(gameshaders::bones::kSlot)->variables[0].elements, 768);

    // Reads a second shader into the same view. The element pointers fetched above belong to the
    // earlier contents and are not used after this line.
    ASSERT_TRUE(dx::ReadDxbc(gameshaders::InstancedVertexShader().dxbc, view, reason)) << reason;
    const dx::SSignatureElement* instance = view.FindInput("SV_InstanceID", 0);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->systemValue, dx::kSvInstanceId);
    ASSERT_EQ(view.declaredInputs.size(), 3u);
    // The system value is stored twice, in the signature element checked above and in the
    // program's declaration. The two must agree: a row of PublicValues changes the signature's
    // copy alone and expects the entry to be refused.
    EXPECT_EQ(view.declaredInputs[2].systemValue, dx::kSvInstanceId);
}

// Checks the pixel shader side: textures and samplers appear once as named bindings in the
// resource definitions and once as declarations in the program, and the view keeps both lists
// apart. The second half reads a model 5 shader, whose chunk tag and record sizes differ.
TEST(DxbcContainer, PixelShadersBindTheirTexturesAndSamplers)
{
    dx::SShaderView view;
    std::string reason;
    ASSERT_TRUE(dx::ReadDxbc(gameshaders::MeshPixelShader().dxbc, view, reason)) << reason;
    EXPECT_EQ(view.type, dx::ShaderType::Pixel);
    // The binding type is part of the lookup, because textures and samplers number their slots
    // separately: both a texture and a sampler sit at slot 0 here.
    ASSERT_NE(view.BindingAt(dx::kBindTexture, 0), nullptr);
    EXPECT_EQ(view.BindingAt(dx::kBindTexture, 0)->name, "Texture0");
    EXPECT_EQ(view.BindingAt(dx::kBindTexture, 0)->dimension, dx::kDimensionTexture2D);
    ASSERT_NE(view.BindingAt(dx::kBindSampler, 0), nullptr);
    // Only one sampler is bound, so the next slot must come back null.
    EXPECT_EQ(view.BindingAt(dx::kBindSampler, 1), nullptr);
    ASSERT_EQ(view.declaredResources.size(), 1u);
    EXPECT_EQ(view.declaredResources[0].dimension, dx::kResourceTexture2D);
    EXPECT_EQ(view.declaredResources[0].returnType, dx::kReturnFloat);
    EXPECT_EQ(view.declaredSamplers, std::vector<uint32_t>{0});
    EXPECT_EQ(view.ConstantBufferAt(gameshaders::pixel::kSlot)->size, gameshaders::pixel::kBytes);
    // The file itself stores 0 as the system value of a colour output. The view reports the target
    // by its semantic name, as the test of target, depth and coverage further down shows in
    // detail.
    EXPECT_EQ(view.outputs[0].systemValue, dx::kSvTarget);
    ASSERT_EQ(view.declaredInputs.size(), 1u);
    EXPECT_EQ(view.declaredInputs[0].interpolation, 2u);  // linear

    // Model 5.0 writes SHEX and the longer RDEF.
    ASSERT_TRUE(dx::ReadDxbc(gameshaders::FilterPixelShader().dxbc, view, reason)) << reason;
    EXPECT_EQ(view.major, 5u);
    EXPECT_EQ(view.ConstantBufferAt(0)->variables[0].name, "Taps");
    // A data offset of 0 cannot belong to a real chunk, because the container header occupies the
    // start of the file, so a non-zero result proves that the chunk is there.
    EXPECT_NE(dxbcasm::ChunkDataOffset(gameshaders::FilterPixelShader().dxbc, dx::kTagShex), 0u);
}

// The checksum's tail is laid out one way when fewer than 56 bytes are left over after the last whole
// 64-byte block, another way otherwise: vkd3d checks it over every remainder.
TEST(DxbcContainer, TheChecksumAgreesWithVkd3dOverEveryTailLength)
{
    // One set of parts serves all the lengths; only the padding chunk differs between rounds.
    gameshaders::SGameShaderParts parts = gameshaders::MeshVertexShaderParts();
    // The padding grows by whole words, so the sixteen rounds from 0 to 60 give sixteen different
    // remainders modulo 64, each a multiple of 4, on both sides of the 56-byte limit.
    for (size_t pad = 0; pad < 64; pad += 4) {
        std::vector<dxbcasm::Chunk> chunks = dxbcasm::ShaderChunks(parts.parts, parts.program);
        // The filler goes into a chunk that the check passes over. It is added even when pad is 0,
        // so its chunk header is present in each round and the total grows by exactly four bytes
        // per step.
        chunks.push_back({dxbcasm::Tag("STAT"), std::vector<uint8_t>(pad, 0)});
        const std::vector<uint8_t> bytes = dxbcasm::WriteContainer(chunks);
        // The checksum covers the bytes from 20 on, after the 4-byte magic and the 16-byte
        // checksum itself. The remainder of that length is what picks the tail layout, so it is
        // the number shown when a round fails.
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
    // Byte 10 lies within the stored checksum, bytes 4 to 19. The contents stay intact and only
    // the stored value is wrong, so both readers must really compute the checksum to notice.
    // FixChecksum must not be called here, as it would undo the edit.
    bytes[10] ^= 1;
    EXPECT_EQ(Refusal(bytes), "bad checksum");
    std::string log;
    EXPECT_NE(Vkd3d(bytes, false, log), 0);
}

TEST(DxbcContainer, MagicAndNames)
{
    const std::vector<uint8_t> bytes = gameshaders::MeshPixelShader().dxbc;
    EXPECT_TRUE(dx::LooksLikeDxbc(bytes));
    // Three bytes are fewer than the magic's four, so the length has to be looked at before the
    // bytes are compared.
    EXPECT_FALSE(dx::LooksLikeDxbc(std::vector<uint8_t>{'D', 'X', 'B'}));
    const std::string glsl = "#version 330 core\n";
    // Shader source text must not be taken for byte code; this goes through the overload for a
    // pointer and a length.
    EXPECT_FALSE(dx::LooksLikeDxbc(reinterpret_cast<const uint8_t*>(glsl.data()), glsl.size()));
    EXPECT_STREQ(dx::OpcodeName(54), "mov");
    EXPECT_STREQ(dx::OpcodeName(89), "dcl_constantbuffer");
    // A number without an instruction gives null, which callers rely on to skip it. 0xd3 lies
    // among the low numbers and 0x7FF is the highest value that the 11-bit opcode field can hold,
    // so the lookup has to cope with both gaps and numbers beyond its table.
    EXPECT_EQ(dx::OpcodeName(0xd3), nullptr);
    EXPECT_EQ(dx::OpcodeName(0x7FF), nullptr);
}

// Every instruction the check takes outside blocks, written with each operand layout until the check takes
// one, is one libvkd3d-shader translates: the check's table of opcodes (numbers, operand counts, which
// operand is the texture and which the sampler) agrees with the library's.
TEST(DxbcContainer, EveryInstructionTheCheckTakesIsTranslated)
{
    // Counts the opcodes for which some operand layout was taken. It feeds the lower bound at the
    // end of the test.
    int tried = 0;
    for (uint32_t opcode = 0; opcode < 256; ++opcode) {
        const char* name = dx::OpcodeName(opcode);
        // Numbers without a name are ones the check does not know, and declarations are not
        // executed code, so neither can be tried in the body of a program.
        if (name == nullptr || std::string(name).rfind("dcl", 0) == 0) {
            continue;
        }
        // Each of the four loops below tests this flag, so the search for one opcode stops at the
        // first layout the check takes, and just that layout goes to the library.
        bool taken = false;
        for (int destinations = 0; destinations <= 2 && !taken; ++destinations) {
            for (int sources = 0; sources <= 5 && !taken; ++sources) {
                // Here and for the sampler, -1 means that no source operand plays that part. Both
                // bounds follow the number of sources, so an instruction without sources is still
                // tried once.
                for (int texture = -1; texture < sources && !taken; ++texture) {
                    for (int sampler = -1; sampler < sources && !taken; ++sampler) {
                        // One operand cannot be both texture and sampler. The first half of the
                        // condition lets the pair -1 and -1 through, which is the plain arithmetic
                        // layout.
                        if (texture >= 0 && texture == sampler) {
                            continue;
                        }
                        // A pixel shader of model 5.0 is used because sampling is refused in a
                        // vertex shader and model 5 instructions are refused in model 4; see the
                        // damage table for both.
                        dxbcasm::ProgramWriter p(dxbcasm::ShaderType::Pixel, 5, 0);
                        // Declares everything that the tried operands can name: s0, t0, o0 and the
                        // temporaries r0 and r1. Otherwise a layout would be refused for a missing
                        // declaration and say nothing about the opcode.
                        p.DclSampler(0).DclTexture2D(0).DclOutput(0, "xyzw").DclTemps(2);
                        // Word 0 is a placeholder for the opcode token, which needs the total
                        // length and is filled in once the operands are written.
                        std::vector<uint32_t> tokens{0};
                        for (int i = 0; i < destinations; ++i) {
                            // With two destinations the first is r1 and the second r0, so that the
                            // two results do not land in one register; a single destination is r0.
                            R(destinations == 2 && i == 0 ? 1 : 0).Write(tokens, true);
                        }
                        for (int i = 0; i < sources; ++i) {
                            (i == texture   ? dxbcasm::T(0)
                             : i == sampler ? dxbcasm::S(0)
                                            : R(0))
                                .Write(tokens, false);
                        }
                        // The length in words, opcode token included, goes into the bits from 24
                        // up. For mov (54) with one destination and one source of two words each,
                        // that is 5 words and a token of 0x05000036.
                        tokens[0] = opcode | static_cast<uint32_t>(tokens.size()) << 24;
                        // The move gives the declared output a value and the ret closes the
                        // program, which the check requires as the last instruction.
                        p.Raw(tokens).Mov(dxbcasm::O(0), R(0)).Ret();
                        dxbcasm::ShaderParts parts;
                        parts.outputs = {dxbcasm::OutputElement("SV_Target", 0, 0, "xyzw")};
                        std::vector<dxbcasm::Chunk> chunks = dxbcasm::ShaderChunks(parts, p);
                        // The first chunk holds the resource definitions. With them present, each
                        // declared resource must also be bound there by name; without them t0 and
                        // s0 need only their declarations.
                        chunks.erase(chunks.begin());  // no resource definitions
                        const std::vector<uint8_t> bytes = dxbcasm::WriteContainer(chunks);
                        // A refusal here is not a failure, only a layout that does not suit this
                        // opcode, and the search moves on. An opcode that suits none, such as one
                        // that needs an open block, is simply not counted.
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
    // Keeps the test from passing on nothing: if the check refused all layouts, no EXPECT above
    // would ever run.
    EXPECT_GT(tried, 80);
}

// ---- The format's public values

// A shader of model 4.1 of each type, which no fixture is: the vertex shader adds a constant to its position,
// the pixel shader writes white.
std::vector<uint8_t> Model41(dxbcasm::ShaderType type)
{
    // Signatures and resource definitions go into the parts, code into the writer. The two must
    // describe the same registers, because the check compares them.
    dxbcasm::ShaderParts parts;
    dxbcasm::ProgramWriter p(type, 4, 1);
    if (type == dxbcasm::ShaderType::Vertex) {
        // One float4 fills the 16 bytes of the buffer, which matches the one vector that the
        // program declares for slot 0 below.
        parts.resources.buffers = {{"Offset", 16, {dxbcasm::Float4("Offset", 0)}}};
        parts.resources.bindings = {dxbcasm::BindConstantBuffer("Offset", 0)};
        parts.inputs = {dxbcasm::InputElement("POSITION", 0, 0, "xyzw")};
        parts.outputs = {dxbcasm::OutputElement("SV_Position", 0, 0, "xyzw", dxbcasm::kComponentFloat,
                                                dxbcasm::kSvPosition)};
        p.DclConstantBuffer(0, 1).DclInput(0, "xyzw").DclOutputSiv(0, "xyzw", dxbcasm::kSvPosition);
        p.Add(dxbcasm::O(0), V(0), CB(0, 0));
    } else {
        // The pixel shader reads no inputs and binds nothing, so its resource definitions have no
        // records, yet they still carry the target word that PublicValues looks at.
        parts.outputs = {dxbcasm::OutputElement("SV_Target", 0, 0, "xyzw")};
        p.DclOutput(0, "xyzw").Mov(dxbcasm::O(0), dxbcasm::Imm(1.0f, 1.0f, 1.0f, 1.0f));
    }
    p.Ret();
    return dxbcasm::WriteShader(parts, p);
}

// Where a field lies in an entry, found by following the offsets stored in it.
using Locate = std::function<size_t(const std::vector<uint8_t>&)>;

// For the fields of the container's own header, whose places are fixed; the bytes are ignored and
// taken only to fit the Locate signature.
Locate InContainer(size_t offset)
{
    return [offset](const std::vector<uint8_t>&) { return offset; };
}

// The chunk is looked up when the locator runs, not when it is made, so one locator works on any
// entry, whatever the sizes of the chunks in front.
Locate InChunk(uint32_t tag, size_t offset)
{
    return [tag, offset](const std::vector<uint8_t>& b) { return dxbcasm::ChunkDataOffset(b, tag) + offset; };
}

// Field `offset` of signature element `element` (24 bytes each, after the 8-byte header).
Locate InElement(uint32_t tag, size_t element, size_t offset)
{
    // For example field 20, the mask, of element 1 lies at 8 + 24 + 20 = 52 from the start of the
    // chunk's data.
    return InChunk(tag, 8 + 24 * element + offset);
}

// Field `offset` of the RDEF's binding record `binding` (32 bytes each, from the offset in word 3).
Locate InBinding(size_t binding, size_t offset)
{
    // Offsets stored in the resource definitions count from the start of the chunk's data, so rdef
    // is added again to what is read. Field 12 of binding 1 lies 32 + 12 = 44 bytes past the first
    // record.
    return [binding, offset](const std::vector<uint8_t>& b) {
        const size_t rdef = dxbcasm::ChunkDataOffset(b, dx::kTagRdef);
        return rdef + dxbcasm::ReadWord(b, rdef + 12) + 32 * binding + offset;
    };
}

// Field `offset` of constant-buffer record `buffer` (24 bytes each, from the offset in word 1).
Locate InBuffer(size_t buffer, size_t offset)
{
    // Takes the same route as InBinding, but through the word at byte 4, which points to the
    // constant-buffer records.
    return [buffer, offset](const std::vector<uint8_t>& b) {
        const size_t rdef = dxbcasm::ChunkDataOffset(b, dx::kTagRdef);
        return rdef + dxbcasm::ReadWord(b, rdef + 4) + 24 * buffer + offset;
    };
}

// Field `offset` of variable `variable` of constant buffer `buffer` (24 bytes each, 40 in model 5), or of its
// type record when `type` is set.
Locate InVariable(size_t buffer, size_t variable, size_t offset, bool type = false)
{
    // Follows up to three stored offsets: header to buffer record, buffer record to its variables,
    // and variable to its type record. The capture is by value because the function object
    // outlives this call and its parameters.
    return [=](const std::vector<uint8_t>& b) {
        const size_t rdef = dxbcasm::ChunkDataOffset(b, dx::kTagRdef);
        const size_t record = rdef + dxbcasm::ReadWord(b, rdef + 4) + 24 * buffer;
        // Only the longer header has the RD11 tag at byte 28. The shorter header already ends
        // there, so the word read belongs to whatever comes next and is merely compared with the
        // tag.
        const size_t size = dxbcasm::ReadWord(b, rdef + 28) == dx::kTagRd11 ? 40 : 24;
        // Word 2 of the buffer record points to its variables. In model 4, variable 2 starts 2 *
        // 24 = 48 bytes into that table; in model 5 it would be 80.
        const size_t at = rdef + dxbcasm::ReadWord(b, record + 8) + size * variable;
        // A variable record holds its type's offset at byte 16, again counted from the chunk's
        // start, so the type branch adds rdef and not the record's own place.
        return type ? rdef + dxbcasm::ReadWord(b, at + 16) + offset : at + offset;
    };
}

// Puts a little-endian field of 1, 2 or 4 bytes together, lowest byte first: 00 04 FE FF becomes
// 0xFFFE0400. The caller must have checked that the field lies within the bytes. Each byte is made
// unsigned before the shift, so one of 0x80 or more can move into the top bits without touching
// the sign of an int.
uint32_t ReadField(const std::vector<uint8_t>& bytes, size_t at, int size)
{
    uint32_t value = 0;
    for (int i = 0; i < size; ++i) {
        value |= static_cast<uint32_t>(bytes[at + static_cast<size_t>(i)]) << (8 * i);
    }
    return value;
}

struct SPublicValue {
    const char* field;
    // A function rather than finished bytes: each row builds its own entry when it is tested, so
    // damage done for one row cannot reach the next.
    std::function<std::vector<uint8_t>()> entry;
    // Run on the entry just built, since the place of a field depends on the sizes of the chunks
    // before it.
    Locate where;
    int size;        // bytes: 1, 2 or 4
    uint32_t value;  // as Direct3D's headers and documentation, and libvkd3d-shader, give it
    // Another value, and the start of the check's reason for refusing it; none for a field the check does not
    // read.
    std::optional<uint32_t> wrong = std::nullopt;
    // Compared as a prefix. The default matches any text, so a row that sets a wrong value should
    // also set this, or it would prove no more than that the entry was not accepted.
    const char* refusal = "";
};

std::vector<SPublicValue> PublicValues()
{
    using gameshaders::FilterPixelShader;
    using gameshaders::FilterVertexShader;
    using gameshaders::MeshPixelShader;
    using gameshaders::MeshVertexShader;
    // The short names stand for builders of the fixtures. Each call makes a fresh entry, and the
    // two model 4.1 shaders come from Model41 because no fixture has that model.
    const auto vs = [] { return MeshVertexShader().dxbc; };
    const auto ps = [] { return MeshPixelShader().dxbc; };
    const auto vs5 = [] { return FilterVertexShader().dxbc; };
    const auto ps5 = [] { return FilterPixelShader().dxbc; };
    const auto vs41 = [] { return Model41(dxbcasm::ShaderType::Vertex); };
    const auto ps41 = [] { return Model41(dxbcasm::ShaderType::Pixel); };
    const auto skinned = [] { return gameshaders::SkinnedVertexShader().dxbc; };
    const auto instanced = [] { return gameshaders::InstancedVertexShader().dxbc; };
    const uint32_t isgn = dx::kTagIsgn;
    const uint32_t osgn = dx::kTagOsgn;
    const uint32_t rdef = dx::kTagRdef;
    const uint32_t shdr = dx::kTagShdr;
    const uint32_t shex = dx::kTagShex;
    // The header tag and the record sizes of model 5 share one refusal, because a wrong value in
    // any of the rows using it means that the records cannot be walked at all.
    const char* const layout = "unknown chunk layout: RDEF";
    // Each row reads: label, entry, place, size in bytes, right value, then optionally a wrong
    // value and its refusal. A wrong value is often valid by itself and refused only against
    // another part of the entry. Turning ps_4_0's version token into 0x00010040, a good vs_4_0
    // token, is refused because the resource definitions still name target 0xffff0400.
    return {
        // The container.
        {"magic \"DXBC\"", vs, InContainer(0), 4, 0x43425844, 0x43425858, "no DXBC magic"},
        {"container version", vs, InContainer(20), 4, 1, 2, "unknown container version 2"},
        // RDEF's target: minor, major, and the program type of Direct3D 9's version tokens (D3DVS_VERSION
        // 0xFFFE, D3DPS_VERSION 0xFFFF; geometry 0x4753, hull 0x4853, domain 0x4453, compute 0x4353).
        {"vs_4_0's target", vs, InChunk(rdef, 16), 4, 0xFFFE0400, 0xFFFF0400,
         "RDEF: written for target 0xffff0400, not this program"},
        {"ps_4_0's target", ps, InChunk(rdef, 16), 4, 0xFFFF0400, 0xFFFE0400,
         "RDEF: written for target 0xfffe0400, not this program"},
        {"vs_4_1's target", vs41, InChunk(rdef, 16), 4, 0xFFFE0401, 0x48530401,
         "RDEF: written for target 0x48530401"},
        {"ps_4_1's target", ps41, InChunk(rdef, 16), 4, 0xFFFF0401, 0x44530401,
         "RDEF: written for target 0x44530401"},
        {"vs_5_0's target", vs5, InChunk(rdef, 16), 4, 0xFFFE0500, 0x47530500,
         "RDEF: written for target 0x47530500"},
        {"ps_5_0's target", ps5, InChunk(rdef, 16), 4, 0xFFFF0500, 0x43530500,
         "RDEF: written for target 0x43530500"},
        {"a target of another model", vs, InChunk(rdef, 16), 4, 0xFFFE0400, 0xFFFE0500,
         "RDEF: written for target 0xfffe0500"},
        // Model 5's longer header: "RD11" and the sizes of the header and of each record.
        {"RD11", ps5, InChunk(rdef, 28), 4, 0x31314452, 0x30314452, layout},
        {"model 5 header size", ps5, InChunk(rdef, 32), 4, 60, 28, layout},
        {"model 5 buffer record size", ps5, InChunk(rdef, 36), 4, 24, 28, layout},
        {"model 5 binding record size", ps5, InChunk(rdef, 40), 4, 32, 28, layout},
        {"model 5 variable record size", ps5, InChunk(rdef, 44), 4, 40, 24, layout},
        {"model 5 type record size", ps5, InChunk(rdef, 48), 4, 36, 16, layout},
        {"model 5 member record size", ps5, InChunk(rdef, 52), 4, 12},
        // Bindings: D3D_SHADER_INPUT_TYPE, D3D_RESOURCE_RETURN_TYPE, D3D_SRV_DIMENSION,
        // D3D_SHADER_INPUT_FLAGS.
        {"D3D_SIT_SAMPLER", ps, InBinding(0, 4), 4, 3, 4, "RDEF: binding Sampler0 of unknown type 4"},
        {"D3D_SIT_TEXTURE", ps, InBinding(1, 4), 4, 2, 5, "RDEF: binding Texture0 of unknown type 5"},
        {"D3D_RETURN_TYPE_FLOAT", ps, InBinding(1, 8), 4, 5, 9,
         "RDEF: texture Texture0 of dimension 4 and return type 9"},
        {"D3D_SRV_DIMENSION_TEXTURE2D", ps, InBinding(1, 12), 4, 4, 11,
         "RDEF: texture Texture0 of dimension 11"},
        {"a texture's sample count", ps, InBinding(1, 16), 4, 0xFFFFFFFF},
        {"D3D_SIF_TEXTURE_COMPONENTS of a float4", ps, InBinding(1, 28), 4, 0xC},
        {"D3D_SIT_CBUFFER", ps, InBinding(2, 4), 4, 0, 6, "RDEF: binding PixelConstants of unknown type 6"},
        // Constant buffers, variables and their types.
        {"D3D_CT_CBUFFER", ps, InBuffer(0, 20), 4, 0, 2,
         "RDEF: constant buffer PixelConstants of unknown kind 2"},
        {"D3D_SVF_USED", vs, InVariable(0, 2, 12), 4, 2},
        {"D3D_SVC_MATRIX_COLUMNS", vs, InVariable(0, 2, 0, true), 2, 3, 6,
         "RDEF: variable WorldViewProjection of class 6"},
        {"D3D_SVT_FLOAT", vs, InVariable(0, 2, 2, true), 2, 3},
        {"a float4x4's rows", vs, InVariable(0, 2, 4, true), 2, 4, 5,
         "RDEF: variable WorldViewProjection of class 3 with 5 rows"},
        {"a float4x4's columns", vs, InVariable(0, 2, 6, true), 2, 4},
        {"D3D_SVC_VECTOR", vs, InVariable(0, 5, 0, true), 2, 1},
        {"a float4's rows", vs, InVariable(0, 5, 4, true), 2, 1},
        {"a float4's columns", vs, InVariable(0, 5, 6, true), 2, 4},
        {"an array's elements", skinned, InVariable(1, 0, 8, true), 2, 768},
        {"model 5: no start texture", ps5, InVariable(0, 0, 24), 4, 0xFFFFFFFF},
        {"model 5: no start sampler", ps5, InVariable(0, 0, 32), 4, 0xFFFFFFFF},
        // Signatures: D3D_NAME, D3D_REGISTER_COMPONENT_TYPE, the masks.
        {"a signature's elements at 8", vs, InChunk(isgn, 4), 4, 8, 12, "unknown chunk layout: ISGN"},
        {"D3D_NAME_POSITION out of a vertex shader", vs, InElement(osgn, 0, 8), 4, 1, 3,
         "o0 is not in the output signature as declared"},
        {"D3D_REGISTER_COMPONENT_FLOAT32", vs, InElement(osgn, 0, 12), 4, 3, 0,
         "OSGN: element 0 has unknown component type 0"},
        {"an output's mask", vs, InElement(osgn, 1, 20), 1, 0x3},
        {"an output's components never written", vs, InElement(osgn, 1, 21), 1, 0xC, 0x1C,
         "OSGN: element 1 has mask 0x3 and 0x1c"},
        {"an input's components read", vs, InElement(isgn, 1, 21), 1, 0x3, 0x7,
         "ISGN: element 1 has mask 0x3 and 0x7"},
        {"SV_Target's system value as the compiler writes it", ps, InElement(osgn, 0, 8), 4, 0, 1,
         "o0 is not in the output signature as declared"},
        {"D3D_NAME_POSITION into a pixel shader", ps, InElement(isgn, 0, 8), 4, 1},
        {"D3D_REGISTER_COMPONENT_UINT32", skinned, InElement(isgn, 2, 12), 4, 1, 0,
         "ISGN: element 2 has unknown component type 0"},
        {"D3D_NAME_INSTANCE_ID", instanced, InElement(isgn, 2, 8), 4, 8, 6,
         "v2 is not in the input signature as declared"},
        // The version token: D3D10_SB_TOKENIZED_PROGRAM_TYPE in the high half (pixel 0, vertex 1), then the
        // major and minor versions in four bits each.
        {"vs_4_0's version token", vs, InChunk(shdr, 0), 4, 0x00010040, 0x00020040,
         "unknown shader version 0x00020040"},
        {"ps_4_0's version token", ps, InChunk(shdr, 0), 4, 0x00000040, 0x00010040,
         "RDEF: written for target 0xffff0400, not this program"},
        {"vs_4_1's version token", vs41, InChunk(shdr, 0), 4, 0x00010041},
        {"vs_5_0's version token", vs5, InChunk(shex, 0), 4, 0x00010050, 0x00010051,
         "unknown shader version 0x00010051"},
        {"ps_5_0's version token", ps5, InChunk(shex, 0), 4, 0x00000050},
    };
}

// Every field of the table holds the value the format's public description gives it, in what the writer
// writes; the check takes the entry, and where it reads the field refuses another value.
TEST(DxbcContainer, EachFieldHoldsThePublicValueWrittenAndTaken)
{
    for (const SPublicValue& row : PublicValues()) {
        SCOPED_TRACE(row.field);
        std::vector<uint8_t> bytes = row.entry();
        // Located before the edit, because some rows overwrite a word that the locators themselves
        // read, such as the RD11 tag.
        const size_t at = row.where(bytes);
        // Must stop the test on failure, since ReadField and the edit below index the bytes
        // without a bound of their own.
        ASSERT_LE(at + static_cast<size_t>(row.size), bytes.size());
        EXPECT_EQ(ReadField(bytes, at, row.size), row.value) << "the writer";
        EXPECT_EQ(Refusal(bytes), "(accepted)");
        // Rows without a wrong value end here: their field was written as expected and the entry
        // taken, and nothing is claimed about other values.
        if (!row.wrong) {
            continue;
        }
        // Writes only the bytes of the field, lowest first, so its neighbours keep their values.
        // The one-byte mask 0x1C, for instance, leaves the rest of its word alone.
        for (int i = 0; i < row.size; ++i) {
            bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(*row.wrong >> (8 * i));
        }
        // Without a new checksum, each of these edits would be answered with "bad checksum" before
        // the field itself was looked at.
        dxbcasm::FixChecksum(bytes);
        const std::string reason = Refusal(bytes);
        // rfind with start position 0 can match only at the beginning, so a result of 0 means that
        // the reason starts with the expected text. The tail, such as a word position, is left
        // open.
        EXPECT_EQ(reason.rfind(row.refusal, 0), 0u) << "reason: " << reason;
        EXPECT_NE(reason, "(accepted)");
    }
}

// What the compiler stores 0 for, a pixel shader's SV_Target, SV_Depth and SV_Coverage, the view names as
// Direct3D's reflection names it; depth and coverage have no register (-1), and a depth output declared in
// the program is taken.
TEST(DxbcContainer, APixelShadersTargetDepthAndCoverageAreToldByName)
{
    dxbcasm::ProgramWriter p(dxbcasm::ShaderType::Pixel, 4, 0);
    // The depth output is an operand type of its own with one component and no register index, so
    // it is put together by hand instead of with the O helper.
    dxbcasm::Operand depth;
    depth.type = dxbcasm::kOutputDepth;
    depth.components = 1;
    p.DclOutput(0, "xyzw").Instruction(dxbcasm::kOpDclOutput, {depth}, {});
    p.Mov(dxbcasm::O(0), dxbcasm::Imm(1.0f, 0.0f, 0.0f, 1.0f)).Mov(depth, dxbcasm::Imm(0.5f)).Ret();
    dxbcasm::ShaderParts parts;
    // The depth and coverage elements carry 0xFFFFFFFF where a register number would stand.
    // Coverage is in the signature without being declared in the program, and the entry must still
    // be taken.
    parts.outputs = {dxbcasm::OutputElement("SV_Target", 0, 0, "xyzw"),
                     dxbcasm::OutputElement("SV_Depth", 0, 0xFFFFFFFFu, "x"),
                     dxbcasm::OutputElement("SV_Coverage", 0, 0xFFFFFFFFu, "x", dxbcasm::kComponentUint)};
    const std::vector<uint8_t> bytes = dxbcasm::WriteShader(parts, p);
    // As the compiler writes them: system value 0, never-written .yzw (Direct3D's SV_Depth: mask 0x1, 0xe).
    const size_t osgn = dxbcasm::ChunkDataOffset(bytes, dx::kTagOsgn);
    // Byte 8 of an element is its system value: 0 for all three, so nothing in that field tells
    // them apart and the view has to go by the semantic.
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(dxbcasm::ReadWord(bytes, osgn + 8 + 24 * i + 8), 0u) << i;
    }
    // Bytes 20 and 21 of element 1 are the mask and, for an output, the components never written.
    // Only x exists, so the mask is 0x1 and the other is its complement within four bits, 0xE.
    EXPECT_EQ(bytes[osgn + 8 + 24 + 20], 0x1);
    EXPECT_EQ(bytes[osgn + 8 + 24 + 21], 0xE);
    dx::SShaderView view;
    std::string reason;
    ASSERT_TRUE(dx::ReadDxbc(bytes, view, reason)) << reason;
    ASSERT_EQ(view.outputs.size(), 3u);
    EXPECT_EQ(view.outputs[0].systemValue, dx::kSvTarget);
    EXPECT_EQ(view.outputs[1].systemValue, dx::kSvDepth);
    EXPECT_EQ(view.outputs[2].systemValue, dx::kSvCoverage);
    EXPECT_EQ(view.outputs[1].registerIndex, 0xFFFFFFFFu);
    std::string log;
    EXPECT_EQ(Vkd3d(bytes, true, log), 0) << log;

    // By name only in a pixel shader's outputs, and only on no register.
    dxbcasm::ShaderParts onRegister = parts;
    // The register is free and in range, but a depth output must have none, so the entry is
    // refused. Copying the parts first keeps this change out of the next case.
    onRegister.outputs[1].registerIndex = 1;
    EXPECT_EQ(Refusal(dxbcasm::WriteShader(onRegister, p)), "OSGN: element 1 on register 1");
    dxbcasm::ShaderParts noDepth = parts;
    // Without the exact name the element is an ordinary output, and its 0xFFFFFFFF is then a
    // register number out of range, printed as 4294967295.
    noDepth.outputs[1].semantic = "DEPTH";
    EXPECT_EQ(Refusal(dxbcasm::WriteShader(noDepth, p)), "OSGN: element 1 on register 4294967295");
}

// Extended opcode tokens as the format gives them: texel offsets (type 1) in every model, model 5's resource
// dimension (type 2) and return type (type 3) on its texture instructions only.
TEST(DxbcContainer, ExtendedOpcodeTokensAreTakenWhereTheModelHasThem)
{
    // sample_aoffimmi(1,-1,0) r0.xyzw, v1.xyxx, t0.xyzw, s0: u in bits 9-12, v in 13-16.
    const std::vector<uint32_t> offsets = {0x8a000045, 0x0001e201, 0x001000f2, 0,          0x00101046,
                                           1,          0x00107e46, 0,          0x00106000, 0};
    // sample_indexable(texture2d)(float,float,float,float): texture2d (3) in bits 6-10 of the first token,
    // float (5) four times from bit 6 of the second.
    const std::vector<uint32_t> indexable = {0x8b000045, 0x800000c2, 0x00155543, 0x001000f2, 0, 0x00101046,
                                             1,          0x00107e46, 0,          0x00106000, 0};
    // Wraps the given instruction in a small pixel shader in which all it names is declared, bound
    // and in the signatures: s0, t0, v1.xy, r0 and o0. What remains to be judged is the
    // instruction's own tokens.
    const auto entry = [](uint32_t major, const std::vector<uint32_t>& sample) {
        dxbcasm::ProgramWriter p(dxbcasm::ShaderType::Pixel, major, 0);
        p.DclSampler(0).DclTexture2D(0).DclInputPs(1, "xy").DclOutput(0, "xyzw").DclTemps(1);
        p.Raw(sample).Mov(dxbcasm::O(0), R(0)).Ret();
        dxbcasm::ShaderParts parts;
        parts.resources.bindings = {dxbcasm::BindSampler("Sampler0", 0),
                                    dxbcasm::BindTexture2D("Texture0", 0)};
        parts.inputs = {dxbcasm::InputElement("TEXCOORD", 0, 1, "xy")};
        parts.outputs = {dxbcasm::OutputElement("SV_Target", 0, 0, "xyzw")};
        return dxbcasm::WriteShader(parts, p);
    };
    // Three good pairs: texel offsets in models 4 and 5, and the resource dimension with its
    // return type in model 5. The fourth pair, the latter tokens in model 4, is refused right
    // after the loop.
    for (const auto& [major, tokens] :
         {std::pair{4u, offsets}, std::pair{5u, offsets}, std::pair{5u, indexable}}) {
        SCOPED_TRACE(major);
        const std::vector<uint8_t> bytes = entry(major, tokens);
        EXPECT_EQ(Refusal(bytes), "(accepted)");
        std::string log;
        EXPECT_EQ(Vkd3d(bytes, true, log), 0) << log;
    }
    EXPECT_EQ(Refusal(entry(4, indexable)).rfind("an unknown extended opcode token 0x800000c2", 0), 0u);
    // At most one of each type.
    std::vector<uint32_t> twice = offsets;
    // Adding to the bits from 24 up raises the stored length from 10 to 11 words, to cover the
    // token inserted below. With a stale length the entry could be refused for another reason.
    twice[0] += 1u << 24;
    // The top bit of an extended token says that another one follows. The first is given that bit
    // and the inserted one ends the chain, so the second token is the one named in the refusal,
    // though it is well formed by itself.
    twice[1] |= 1u << 31;
    twice.insert(twice.begin() + 2, 0x0001e201);
    EXPECT_EQ(Refusal(entry(4, twice)).rfind("an unknown extended opcode token 0x0001e201", 0), 0u);
    // Nor an instruction longer than 31 words, of which the translation library reads five bits of the
    // length: the sample with 23 extended tokens.
    std::vector<uint32_t> chained = offsets;
    // The length grows from 10 to 32 words. Read through five bits only, 32 would come out as 0,
    // which is why 31 is the limit.
    chained[0] += 22u << 24;
    // The inserted tokens all have the top bit set, and the original 0x0001e201 behind them lacks
    // it and so ends the chain: 22 + 1 = 23 extended tokens.
    chained.insert(chained.begin() + 1, 22, 0x8001e201);
    // Makes sure that the stored length and the real number of words agree, so that the refusal is
    // about the limit and not about a mismatch.
    ASSERT_EQ(chained.size(), 32u);
    EXPECT_EQ(Refusal(entry(4, chained)).rfind("an instruction of 32 words", 0), 0u);
}

// ---- Damage

struct SDamage {
    const char* name;
    // Builds the damaged entry when its row is tested. Rows that damage something other than the
    // checksum go through helpers that write a matching one.
    std::function<std::vector<uint8_t>()> make;
    const char* reason;  // the start of the reason expected
};

// The starting point of the byte-level damage: a fresh copy on each call, free to be edited.
std::vector<uint8_t> Mesh()
{
    return gameshaders::MeshVertexShader().dxbc;
}

// Keeps the first size bytes and never lengthens the entry. The checksum is left as it was,
// because a cut has to be reported from the sizes before any checksum is worked out.
std::vector<uint8_t> Cut(size_t size)
{
    std::vector<uint8_t> bytes = Mesh();
    bytes.resize(std::min(size, bytes.size()));
    return bytes;
}

// The mesh vertex shader with an edit, checksum made good again.
std::vector<uint8_t> Edited(const std::function<void(std::vector<uint8_t>&)>& edit)
{
    // The order matters: the checksum is computed over the edited bytes, so the check gets past it
    // and has to find the damage itself.
    std::vector<uint8_t> bytes = Mesh();
    edit(bytes);
    dxbcasm::FixChecksum(bytes);
    return bytes;
}

// The mesh vertex shader with extra code in front of its ret (the last instruction).
std::vector<uint8_t> WithCode(const std::function<void(dxbcasm::ProgramWriter&)>& code, bool ret = true)
{
    // Signatures and resource definitions stay those of the fixture; only the program is written
    // anew.
    gameshaders::SGameShaderParts parts = gameshaders::MeshVertexShaderParts();
    dxbcasm::ProgramWriter program(dxbcasm::ShaderType::Vertex, 4, 0);
    const std::vector<uint32_t> tokens = parts.program.Tokens();
    const std::vector<size_t>& starts = parts.program.InstructionStarts();
    // Copies the words from the third up to the last instruction. The first two, version and
    // length, are left out because the new writer supplies its own, and stopping at the last start
    // drops the ret, so the extra code falls inside the program.
    program.Raw(std::vector<uint32_t>(tokens.begin() + 2, tokens.begin() + static_cast<long>(starts.back())));
    code(program);
    // Leaving ret out serves the rows about the program's end: one that lacks the ret, and one
    // whose last instruction claims more words than remain.
    if (ret) {
        program.Ret();
    }
    return dxbcasm::WriteShader(parts.parts, program);
}

// For damage done before writing, such as a wrong slot or a missing signature element. The writer
// then lays out the chunks and computes the checksum around it, so no byte offsets are needed.
std::vector<uint8_t> WithParts(const std::function<void(gameshaders::SGameShaderParts&)>& edit)
{
    gameshaders::SGameShaderParts parts = gameshaders::MeshVertexShaderParts();
    edit(parts);
    return dxbcasm::WriteShader(parts.parts, parts.program);
}

// Start of the program chunk's data. The chunk's header lies just in front: its size 4 bytes
// before and its tag 8 bytes before, which the edits below use. Works for model 4 entries, whose
// program is in SHDR.
size_t ProgramAt(const std::vector<uint8_t>& bytes)
{
    return dxbcasm::ChunkDataOffset(bytes, dx::kTagShdr);
}

std::vector<SDamage> DamageTable()
{
    // Measured once and captured by value, because the row functions run after this function has
    // returned.
    const size_t size = Mesh().size();
    // Each row should have one fault and be refused for that one, so the expected text also pins
    // the order in which the check looks at things. Some texts stop before a number that depends
    // on the fixture's layout.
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
             // Flips one bit near the end and leaves the stored checksum alone, the reverse of the
             // test that changes the checksum and keeps the contents.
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
             // Eight zero bytes are added while the size in the header stays as it was. The
             // expected reason is empty, so any refusal will do, but being accepted will not.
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
             // The header claims 20 chunks while one is written. The table would have to reach
             // byte 32 + 20 * 4 = 112.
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
                 // Renaming the input signature leaves the entry with two output signatures. The
                 // duplicate is what gets reported, not the input signature that is now absent.
                 dxbcasm::WriteWord(b, dxbcasm::ChunkDataOffset(b, dx::kTagIsgn) - 8, dx::kTagOsgn);
             });
         },
         "two OSGN chunks"},
        {"no input signature",
         [] {
             return Edited([](auto& b) {
                 // A tag that the check does not read makes the chunk as good as absent, so the
                 // entry fails for want of an input signature and not for an unknown chunk.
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
                 // Byte 8 is the first word of element 0, the offset of its name within the chunk.
                 // 0x1000 is the 4096 printed in the reason.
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
                 // Two elements of 24 bytes after the 8-byte header put the strings at byte 56.
                 // Everything from there to the chunk's end becomes 'A', so no terminating zero is
                 // left and a reader without a bound would run into the next chunk.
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
                 // Register field of element 1: 8 for the header, 24 for element 0, then 16. The
                 // value 40 is beyond any register a signature may name.
                 dxbcasm::WriteWord(b, dxbcasm::ChunkDataOffset(b, dx::kTagIsgn) + 8 + 24 + 16, 40);
             });
         },
         "ISGN: element 1 on register 40"},
        {"two elements on one register",
         [] {
             return Edited([](auto& b) {
                 // Puts TEXCOORD's .xy onto register 0, where POSITION already has .xyz. Sharing a
                 // register is refused here because the components overlap.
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
             // The last argument overrides the length with 100 words, far more than remain, and no
             // ret is added behind it.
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
                  // Here the length is right for the operands written, but mov takes one source,
                  // so the words of the second are left over.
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
                 // Makes the index of an index relative as well. One level is normal for a
                 // constant buffer; the second is what must be refused.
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
                 // An index held in a register is refused on a temporary, even though the index
                 // itself is a proper single component.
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
                 // A case label has to be an immediate; the row after this one has the same switch
                 // with a literal 3 and a default.
                 p.Instruction(6, {}, {R(0).Select('y')});   // case r0.y
                 p.Break();
                 p.Instruction(23, {}, {});  // endswitch
             });
         },
         "case of a register"},
        {"a switch with its cases",
         [] {
             return WithCode([](auto& p) {
                 // The counterpart that must be taken: the same switch opcodes as in the row
                 // before, with a constant label, so that row's refusal is about the register and
                 // not about switch as such.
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
             // The second word is the block's length and counts both header words, so 5 words
             // leave 3 of data, which do not make up whole vectors of four.
             program.Raw({dxbcasm::kOpCustomData | 3u << 11, 5, 1, 2, 3});
             const std::vector<uint32_t> tokens = parts.program.Tokens();
             // The original program follows from its third word on, ret included, as the new
             // writer has already put down a version and a length.
             program.Raw(std::vector<uint32_t>(tokens.begin() + 2, tokens.end()));
             return dxbcasm::WriteShader(parts.parts, program);
         },
         "custom data of class 3 and 5 words"},
        {"custom data running past the program",
         [] {
             gameshaders::SGameShaderParts parts = gameshaders::MeshVertexShaderParts();
             dxbcasm::ProgramWriter program(dxbcasm::ShaderType::Vertex, 4, 0);
             // A length of 0x40000000 words is 2^32 bytes, which becomes 0 in 32-bit arithmetic,
             // so the bound has to hold without such a product wrapping. The block is the first
             // instruction, hence word 2, just behind version and length.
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
        // Read past by the translation library, which then aborts on an index it takes for a register.
        {"an operand of two extensions",
         [] {
             return WithCode([](auto& p) {
                 // The operand's first token announces an extension by its top bit, and 0x80000041
                 // has that bit too and so announces a second. All 7 words are present, so the
                 // refusal is about the chain and not about the length.
                 p.Raw({dxbcasm::kOpMov | 7u << 24, 0x001000f2, 0, 0x80100e46, 0x80000041, 0x00000041, 0});
             });
         },
         "an unknown operand extension 0x80000041 in mov"},
        {"an immediate cut short",
         [] {
             // The source is an immediate of four values, but the length of 4 words ends right
             // after its token. The values must be bounded by the instruction's end, not by the
             // program's, or the ret behind it would be read as data.
             return WithCode([](auto& p) { p.Raw({dxbcasm::kOpMov | 4u << 24, 0x00100072, 0, 0x00004002}); });
         },
         "an immediate runs past its instruction in mov"},
    };
}

TEST(DxbcContainer, DamagedEntriesAreRefusedWithTheirReason)
{
    // Rows are independent, and a failed EXPECT does not stop the loop, so one run reports all
    // rows that differ.
    for (const SDamage& damage : DamageTable()) {
        SCOPED_TRACE(damage.name);
        const std::vector<uint8_t> bytes = damage.make();
        const std::string reason = Refusal(bytes);
        EXPECT_EQ(reason.rfind(damage.reason, 0), 0u) << "reason: " << reason;
        // Needed for rows whose expected reason is empty or short, since an empty prefix also
        // matches "(accepted)". The one row that is meant to be taken is left out.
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
        // Steps of 7 share no factor with the word size, so the cuts fall at all four positions
        // within a word: 0, 7, 14 and 21 leave 0, 3, 2 and 1. The full size is excluded by the
        // condition, since a complete entry is no cut.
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
    // Works on the caller's bytes in place, so callers hand in a copy that is used for one edit
    // only.
    dxbcasm::FixChecksum(bytes);
    const std::string reason = Refusal(bytes);
    // A refusal without a text would leave whoever reads the log with nothing to go on, so an
    // empty reason fails even though the entry was refused.
    EXPECT_FALSE(reason.empty());
    if (reason != "(accepted)") {
        return false;
    }
    // Printed before the library is called, so that if the call brings the process down, the last
    // line names the edit that did it.
    if (std::getenv("DXBC_TRACE") != nullptr) {
        std::fprintf(stderr, "%s %zu 0x%0*x\n", name.c_str(), at, digits, value);
    }
    std::string log;
    // The result is ignored on purpose of the test's claim: the library may still turn down an
    // entry that the check takes. What counts is that the call returns.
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
        // Starts at 20, behind the magic and the checksum, because a change to the checksum would
        // just be put right again by EditTaken.
        for (size_t at = 20; at < shader.dxbc.size(); ++at) {
            for (uint8_t value :
                 {uint8_t{0x00}, uint8_t{0xFF}, uint8_t{0x7F}, uint8_t(shader.dxbc[at] ^ 1)}) {
                // A fresh copy for each value keeps the edits single; they never add up.
                std::vector<uint8_t> bytes = shader.dxbc;
                // Writing the value already there would test the unchanged fixture and count it as
                // a taken edit.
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
    // Shows that some edits got past the check and reached the library; otherwise that half of the
    // test would have proved nothing.
    EXPECT_GT(taken, 0u);
}

// The same for every word behind the checksum set to values that tend to break readers: counts, offsets
// and register indices of 0, one more or one less, the top bit, all ones.
TEST(DxbcContainer, EveryWordEditIsReadWithinTheBytes)
{
    size_t taken = 0;
    for (const gameshaders::SGameShader& shader : gameshaders::AllGameShaders()) {
        SCOPED_TRACE(shader.name);
        // Goes by whole words from byte 20, which is itself on a word boundary, and stops when
        // fewer than four bytes remain.
        for (size_t at = 20; at + 4 <= shader.dxbc.size(); at += 4) {
            const uint32_t word = dxbcasm::ReadWord(shader.dxbc, at);
            // The sums are unsigned and wrap: a word of 0 minus one becomes 0xFFFFFFFF. Some
            // values may then coincide, which merely repeats an edit. The last two masks flip bits
            // 20 to 23 and bits 12 to 15 and leave the rest of the word as it was.
            for (uint32_t value : {0u, 1u, word + 1, word - 1, word ^ 0x80000000u, 0xFFFFFFFFu, 0x7FFFFFFFu,
                                   word ^ 0x00F00000u, word ^ 0x0000F000u}) {
                std::vector<uint8_t> bytes = shader.dxbc;
                // As in the byte test, a value equal to the present word is no edit and is
                // skipped.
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
    // The same guard as in the byte test: at least one edited entry must have been handed on to
    // the library.
    EXPECT_GT(taken, 0u);
}

}  // namespace
